// CEKeyMap: the key-focus table's records kept in a pointer list.
#include "launcher/KeyMap.h"

CEKeyMap::~CEKeyMap() { RemoveAll(); }

int CEKeyMap::AddItem(int left, int up, int right, int down) {
    // TODO(frame): append a record; its index.
    (void)left;
    (void)up;
    (void)right;
    (void)down;
    return -1;
}

int CEKeyMap::GetLeft(int item) const {
    // TODO(frame): the record's neighbour; 0 outside the list.
    (void)item;
    return 0;
}

int CEKeyMap::GetUp(int item) const {
    // TODO(frame): as GetLeft.
    (void)item;
    return 0;
}

int CEKeyMap::GetRight(int item) const {
    // TODO(frame): as GetLeft.
    (void)item;
    return 0;
}

int CEKeyMap::GetDown(int item) const {
    // TODO(frame): as GetLeft.
    (void)item;
    return 0;
}

void CEKeyMap::RemoveAll() {
    // TODO(frame): free the records.
    m_list.RemoveAll();
}
