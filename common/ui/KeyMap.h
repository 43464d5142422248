// CEKeyMap: a key-focus table, one {left, up, right, down} record per item, the
// record's position being its item index.
#pragma once

#include "common/ui/PtrList.h"
#include "platform/core/types.h"

struct KEYMAPITEM {
    int left;
    int up;
    int right;
    int down;
};

class CEKeyMap {
public:
    CEKeyMap() = default;
    ~CEKeyMap();
    CEKeyMap(const CEKeyMap&) = delete;
    CEKeyMap& operator=(const CEKeyMap&) = delete;

    // Appends a record; returns its index.
    int AddItem(int left, int up, int right, int down);
    // The neighbour of item in that direction; 0 for an item index at or beyond the count.
    int GetLeft(int item) const;
    int GetUp(int item) const;
    int GetRight(int item) const;
    int GetDown(int item) const;
    // The neighbour of item for an arrow key (VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN); 0 for an item
    // outside 0..count-1 or any other key.
    int GetNext(int item, UINT vk) const;
    int GetCount() const { return m_list.GetCount(); }
    // Frees the records.
    void RemoveAll();

private:
    CEPList m_list;  // KEYMAPITEM*, owned
};
