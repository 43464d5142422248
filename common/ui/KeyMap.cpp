// CEKeyMap: the key-focus table's records kept in a pointer list.
#include "common/ui/KeyMap.h"

// Keeps heap-allocated records in the order they were added, so that a record's position is its
// item number; the lookups fetch it through ItemAt, and RemoveAll frees the records.
CEKeyMap::~CEKeyMap() { RemoveAll(); }

int CEKeyMap::AddItem(int left, int up, int right, int down) {
    auto* item = new KEYMAPITEM{left, up, right, down};
    if (!m_list.AddTail(item)) {
        delete item;
        return -1;
    }
    return m_list.GetCount() - 1;
}

namespace {

const KEYMAPITEM* ItemAt(const CEPList& list, int item) {
    return static_cast<const KEYMAPITEM*>(list.GetDataAt(item));
}

}  // namespace

int CEKeyMap::GetLeft(int item) const {
    const KEYMAPITEM* k = ItemAt(m_list, item);
    return k ? k->left : 0;
}

int CEKeyMap::GetUp(int item) const {
    const KEYMAPITEM* k = ItemAt(m_list, item);
    return k ? k->up : 0;
}

int CEKeyMap::GetRight(int item) const {
    const KEYMAPITEM* k = ItemAt(m_list, item);
    return k ? k->right : 0;
}

int CEKeyMap::GetDown(int item) const {
    const KEYMAPITEM* k = ItemAt(m_list, item);
    return k ? k->down : 0;
}

// For a record {3, 1, 5, 2}, key 39 gives 5. A stored neighbour may also be 0, so 0 alone does not
// prove a missing item.
int CEKeyMap::GetNext(int item, UINT vk) const {
    const KEYMAPITEM* k = ItemAt(m_list, item);
    if (!k) return 0;
    switch (vk) {
    case 37: return k->left;
    case 38: return k->up;
    case 39: return k->right;
    case 40: return k->down;
    default: return 0;
    }
}

void CEKeyMap::RemoveAll() {
    // Records are deleted before the nodes, which are still needed to reach them.
    for (CEPListNode* n = m_list.GetHead(); n; n = n->next) delete static_cast<KEYMAPITEM*>(n->data);
    m_list.RemoveAll();
}
