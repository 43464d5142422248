// CEPList: node management of the library's pointer list.
#include "common/ui/PtrList.h"

#include <new>
#include <utility>

CEPList::~CEPList() { RemoveAll(); }

CEPListNode* CEPList::AddTail(void* data) {
    auto* n = new (std::nothrow) CEPListNode;
    if (!n) return nullptr;
    n->data = data;
    n->prev = m_pTail;
    if (m_pTail)
        m_pTail->next = n;
    else
        m_pHead = n;
    m_pTail = n;
    ++m_nCount;
    return n;
}

CEPListNode* CEPList::GetAt(int index) const {
    if (index < 0 || index >= m_nCount) return nullptr;
    // From the nearer end: the last rows of a long list cost no more than the first.
    if (index > m_nCount / 2) {
        CEPListNode* n = m_pTail;
        for (int i = m_nCount - 1; n && i > index; --i) n = n->prev;
        return n;
    }
    CEPListNode* n = m_pHead;
    while (n && index-- > 0) n = n->next;
    return n;
}

void* CEPList::GetDataAt(int index) const {
    CEPListNode* n = GetAt(index);
    return n ? n->data : nullptr;
}

void* CEPList::RemoveHead() {
    CEPListNode* n = m_pHead;
    if (!n) return nullptr;
    m_pHead = n->next;
    if (m_pHead)
        m_pHead->prev = nullptr;
    else
        m_pTail = nullptr;
    void* data = n->data;
    delete n;
    --m_nCount;
    return data;
}

void* CEPList::RemoveTail() {
    CEPListNode* n = m_pTail;
    if (!n) return nullptr;
    m_pTail = n->prev;
    if (m_pTail)
        m_pTail->next = nullptr;
    else
        m_pHead = nullptr;
    void* data = n->data;
    delete n;
    --m_nCount;
    return data;
}

void* CEPList::RemoveNode(CEPListNode* node) {
    if (!node) return nullptr;
    if (node == m_pHead) return RemoveHead();
    if (node == m_pTail) return RemoveTail();
    node->prev->next = node->next;
    node->next->prev = node->prev;
    void* data = node->data;
    delete node;
    --m_nCount;
    return data;
}

void* CEPList::RemoveAt(int index) {
    CEPListNode* n = GetAt(index);
    return n ? RemoveNode(n) : nullptr;
}

void CEPList::RemoveAll() {
    while (m_pHead) RemoveHead();
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
}

BOOL CEPList::SwapNode(CEPListNode* a, CEPListNode* b) {
    if (!a || !b || a == b) return FALSE;
    if (b->next == a) std::swap(a, b);  // adjacent nodes are handled as a directly before b
    CEPListNode* aPrev = a->prev;
    CEPListNode* aNext = a->next;
    CEPListNode* bPrev = b->prev;
    CEPListNode* bNext = b->next;
    if (aNext == b) {
        // ... aPrev, a, b, bNext ...  ->  ... aPrev, b, a, bNext ...
        b->prev = aPrev;
        b->next = a;
        a->prev = b;
        a->next = bNext;
    } else {
        b->prev = aPrev;
        b->next = aNext;
        a->prev = bPrev;
        a->next = bNext;
        if (aNext) aNext->prev = b;
        if (bPrev) bPrev->next = a;
    }
    // Outer links: whatever preceded a now precedes b, whatever followed b now follows a.
    if (aPrev)
        aPrev->next = b;
    else
        m_pHead = b;
    if (bNext)
        bNext->prev = a;
    else
        m_pTail = a;
    // In the non-adjacent case b's old neighbours also changed sides.
    if (aNext != b) {
        if (!bPrev) m_pHead = a;
        if (!aNext) m_pTail = b;
    }
    return TRUE;
}

BOOL CEPList::SwapAt(int i, int j) {
    if (m_nCount < 2 || i == j) return FALSE;
    CEPListNode* a = GetAt(i);
    CEPListNode* b = GetAt(j);
    if (!a || !b) return FALSE;
    return SwapNode(a, b);
}
