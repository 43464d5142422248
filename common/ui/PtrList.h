// CEPList: a doubly linked list of untyped data pointers; the list never owns the data.
#pragma once

#include "platform/core/types.h"

struct CEPListNode {
    void* data = nullptr;
    CEPListNode* prev = nullptr;
    CEPListNode* next = nullptr;
};

class CEPList {
public:
    CEPList() = default;
    virtual ~CEPList();
    CEPList(const CEPList&) = delete;
    CEPList& operator=(const CEPList&) = delete;

    // Appends after the tail; returns the new node (NULL when memory runs out).
    CEPListNode* AddTail(void* data);
    // The node at index, walking from the nearer end; NULL outside 0..count-1. To visit every node,
    // follow the links from GetHead() instead.
    CEPListNode* GetAt(int index) const;
    // The data at index, or NULL outside the list.
    void* GetDataAt(int index) const;
    // Unlink and free the head (tail) node and return its data; NULL on an empty list.
    void* RemoveHead();
    void* RemoveTail();
    // Unlinks and frees a node of this list and returns its data.
    void* RemoveNode(CEPListNode* node);
    // Data of the removed node, NULL when index is out of range.
    void* RemoveAt(int index);
    // Frees every node (the data is not touched).
    void RemoveAll();
    // Exchanges two distinct nodes of this list; FALSE for NULL or identical nodes.
    BOOL SwapNode(CEPListNode* a, CEPListNode* b);
    // FALSE with fewer than 2 nodes, i == j or an index out of range.
    BOOL SwapAt(int i, int j);

    int GetCount() const { return m_nCount; }
    CEPListNode* GetHead() const { return m_pHead; }
    CEPListNode* GetTail() const { return m_pTail; }

private:
    CEPListNode* m_pHead = nullptr;
    CEPListNode* m_pTail = nullptr;
    int m_nCount = 0;
};
