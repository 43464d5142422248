// The framework's collections: CArray, CList and CMap templates and their common typed forms
// (CStringArray, CPtrArray, CDWordArray, CUIntArray, CPtrList, CStringList, CMapStringToPtr...).
#pragma once

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "platform/afx/afxobj.h"
#include "platform/core/cstring.h"

// An iteration position in a CList or CMap; NULL marks the end.
struct __POSITION {};
using POSITION = __POSITION*;
// Puts the framework's collection interface over std::vector, std::list and std::map. CArray
// checks its indexes, while CList and CMap are walked through a POSITION that becomes null at the
// end. A CList position points to a node owned by the list; a CMap position is just a number cast
// to a pointer and must not be dereferenced. This marker starts a CMap walk, because null already
// means the end.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

// A growable array. Out-of-range reads give a default value and out-of-range writes are ignored
// (with a debug line), rather than corrupting memory as an unchecked index would.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_data.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    void SetSize(INT_PTR newSize, INT_PTR /*growBy*/ = -1) {
        // A negative size empties the array, and added elements get their default value. The
        // growth hint is unused since the vector manages its own capacity.
        m_data.resize(newSize < 0 ? 0 : static_cast<std::size_t>(newSize));
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() { m_data.clear(); }

    const TYPE& GetAt(INT_PTR i) const { return Valid(i) ? m_data[static_cast<std::size_t>(i)] : Dummy(); }
    TYPE& ElementAt(INT_PTR i) { return Valid(i) ? m_data[static_cast<std::size_t>(i)] : Dummy(); }
    void SetAt(INT_PTR i, ARG_TYPE v) {
        if (Valid(i)) m_data[static_cast<std::size_t>(i)] = v;
    }
    const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
    TYPE& operator[](INT_PTR i) { return ElementAt(i); }
    const TYPE* GetData() const { return m_data.data(); }
    TYPE* GetData() { return m_data.data(); }

    // Sets the element, growing the array when the index is past its end.
    void SetAtGrow(INT_PTR i, ARG_TYPE v) {
        if (i < 0) return;
        // Setting index 5 in an array of 2 grows it to 6 and leaves 2 to 4 at their defaults.
        // Growing can move the elements, so pointers from GetData must be fetched again.
        if (i >= GetSize()) m_data.resize(static_cast<std::size_t>(i) + 1);
        m_data[static_cast<std::size_t>(i)] = v;
    }
    INT_PTR Add(ARG_TYPE v) {
        m_data.push_back(v);
        return GetSize() - 1;
    }
    INT_PTR Append(const CArray& other) {
        // The old size is the index at which the first appended element lands.
        INT_PTR first = GetSize();
        m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
        return first;
    }
    void Copy(const CArray& other) { m_data = other.m_data; }
    // Inserts count copies at i (past the end grows the array first).
    void InsertAt(INT_PTR i, ARG_TYPE v, INT_PTR count = 1) {
        if (i < 0 || count <= 0) return;
        // An index equal to the size needs no growth. Inserting 2 copies at 5 into an array of 3
        // first resizes it to 5, then ends with 7 elements.
        if (i > GetSize()) m_data.resize(static_cast<std::size_t>(i));
        m_data.insert(m_data.begin() + i, static_cast<std::size_t>(count), v);
    }
    void RemoveAt(INT_PTR i, INT_PTR count = 1) {
        if (i < 0 || count <= 0 || i >= GetSize()) return;
        // Cuts the range at the array's end: RemoveAt(3, 10) on 5 elements removes 3 and 4.
        INT_PTR end = std::min(GetSize(), i + count);
        m_data.erase(m_data.begin() + i, m_data.begin() + end);
    }

private:
    bool Valid(INT_PTR i) const { return i >= 0 && i < GetSize(); }
    // Gives one spare element per thread and array type, reset on each call so that an earlier
    // stray write is not read back. Two references obtained this way on one thread are the same
    // object.
    static TYPE& Dummy() {
        static thread_local TYPE d{};
        d = TYPE{};
        return d;
    }
    std::vector<TYPE> m_data;
};

using CStringArray = CArray<CString, LPCTSTR>;
using CPtrArray = CArray<void*, void*>;
using CObArray = CArray<CObject*, CObject*>;
using CDWordArray = CArray<DWORD, DWORD>;
using CUIntArray = CArray<UINT, UINT>;
using CWordArray = CArray<WORD, WORD>;
using CByteArray = CArray<BYTE, BYTE>;

// A doubly linked list; positions stay valid until their element is removed.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
    using Impl = std::list<TYPE>;
    using It = typename Impl::iterator;

public:
    CList() = default;
    // Each node holds an iterator into this very list, so nodes could not serve a copy.
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_list.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_list.empty(); }
    // The head and tail accessors need a non-empty list, as do RemoveHead and RemoveTail; check
    // IsEmpty first.
    TYPE& GetHead() { return m_list.front(); }
    TYPE& GetTail() { return m_list.back(); }
    const TYPE& GetHead() const { return m_list.front(); }
    const TYPE& GetTail() const { return m_list.back(); }

    POSITION AddHead(ARG_TYPE v) {
        m_list.push_front(v);
        return Track(m_list.begin());
    }
    POSITION AddTail(ARG_TYPE v) {
        m_list.push_back(v);
        return Track(std::prev(m_list.end()));
    }
    TYPE RemoveHead() {
        // Copied out first, because RemoveAt destroys the element.
        TYPE v = m_list.front();
        RemoveAt(PosOf(m_list.begin()));
        return v;
    }
    TYPE RemoveTail() {
        TYPE v = m_list.back();
        RemoveAt(PosOf(std::prev(m_list.end())));
        return v;
    }
    void RemoveAll() {
        m_list.clear();
        m_nodes.clear();
    }

    POSITION GetHeadPosition() const { return m_list.empty() ? nullptr : PosOf(m_list.begin()); }
    POSITION GetTailPosition() const { return m_list.empty() ? nullptr : PosOf(std::prev(m_list.end())); }
    // Returns the element at pos and moves pos to the following one, or to null after the last.
    // The caller may then remove the returned element and go on, since pos already belongs to
    // another node. pos must not be null on entry.
    TYPE& GetNext(POSITION& pos) {
        It it = Node(pos)->it;
        auto next = std::next(it);
        pos = next == m_list.end() ? nullptr : PosOf(next);
        return *it;
    }
    TYPE& GetPrev(POSITION& pos) {
        It it = Node(pos)->it;
        pos = it == m_list.begin() ? nullptr : PosOf(std::prev(it));
        return *it;
    }
    TYPE& GetAt(POSITION pos) { return *Node(pos)->it; }
    void SetAt(POSITION pos, ARG_TYPE v) { *Node(pos)->it = v; }
    void RemoveAt(POSITION pos) {
        auto* n = Node(pos);
        m_list.erase(n->it);
        // The iterator is invalid after the erase above, so the node is found by the stored
        // address, which is compared but not read through.
        m_nodes.erase(n->key);
    }
    POSITION InsertBefore(POSITION pos, ARG_TYPE v) {
        // A null position means the front here and the back in InsertAfter.
        if (!pos) return AddHead(v);
        return Track(m_list.insert(Node(pos)->it, v));
    }
    POSITION InsertAfter(POSITION pos, ARG_TYPE v) {
        if (!pos) return AddTail(v);
        return Track(m_list.insert(std::next(Node(pos)->it), v));
    }
    POSITION Find(ARG_TYPE v, POSITION after = nullptr) const {
        // The search starts behind `after`, so passing the last hit finds the next duplicate. The
        // const_cast is needed because nodes store non-const iterators.
        auto it = after ? std::next(Node(after)->it) : const_cast<Impl&>(m_list).begin();
        for (; it != m_list.end(); ++it)
            if (*it == v) return PosOf(it);
        return nullptr;
    }
    POSITION FindIndex(INT_PTR index) const {
        if (index < 0 || index >= GetCount()) return nullptr;
        // Steps from the head, so the cost grows with the index.
        return PosOf(std::next(const_cast<Impl&>(m_list).begin(), index));
    }

private:
    // Each element's position is a small node that remembers its iterator.
    struct PosNode : __POSITION {
        It it;
        const TYPE* key;
    };
    // Registers a new element under its address. std::list does not move its elements, so the
    // address and the iterator hold until removal. Whatever inserts into m_list must call this, or
    // PosOf throws from at().
    POSITION Track(It it) {
        auto node = std::make_unique<PosNode>();
        node->it = it;
        node->key = &*it;
        POSITION p = node.get();
        m_nodes[&*it] = std::move(node);
        return p;
    }
    POSITION PosOf(It it) const { return m_nodes.at(&*it).get(); }
    POSITION PosOf(typename Impl::const_iterator it) const { return m_nodes.at(&*it).get(); }
    // The cast is unchecked: p must be a live, non-null position from a list of this type.
    static PosNode* Node(POSITION p) { return static_cast<PosNode*>(p); }

    Impl m_list;
    // Owns the nodes behind the positions handed out, one per element of m_list.
    std::map<const TYPE*, std::unique_ptr<PosNode>> m_nodes;
};

using CPtrList = CList<void*, void*>;
using CObList = CList<CObject*, CObject*>;
using CStringList = CList<CString, LPCTSTR>;

// A map from keys to values, iterated in key order.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
    // Keys need only operator<; two keys of which neither is less count as the same key.
    struct Less {
        bool operator()(const KEY& a, const KEY& b) const { return a < b; }
    };
    using Impl = std::map<KEY, VALUE, Less>;

public:
    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_map.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_map.empty(); }
    BOOL Lookup(ARG_KEY key, VALUE& out) const {
        auto it = m_map.find(KEY(key));
        // On a miss, out keeps its former value.
        if (it == m_map.end()) return FALSE;
        out = it->second;
        return TRUE;
    }
    // Adds a default value when the key is missing, so use Lookup to test for a key without
    // changing the map.
    VALUE& operator[](ARG_KEY key) { return m_map[KEY(key)]; }
    void SetAt(ARG_KEY key, ARG_VALUE v) { m_map[KEY(key)] = v; }
    BOOL RemoveKey(ARG_KEY key) { return m_map.erase(KEY(key)) > 0; }
    void RemoveAll() { m_map.clear(); }
    // Does nothing, as a std::map has no hash table to size.
    void InitHashTable(UINT, BOOL = TRUE) {}

    POSITION GetStartPosition() const { return m_map.empty() ? nullptr : BEFORE_START_POSITION; }
    // Iteration: positions count elements from 1 in key order.
    void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
        // With 3 entries the marker reads index 0 and leaves position 1, position 1 reads index 1
        // and leaves 2, and position 2 reads the last entry and leaves null.
        auto index = pos == BEFORE_START_POSITION ? 0 : reinterpret_cast<std::uintptr_t>(pos);
        // Counts from the beginning on each call, so adding or removing a smaller key during a
        // walk shifts what the position refers to. pos must not be null.
        auto it = std::next(m_map.begin(), static_cast<std::ptrdiff_t>(index));
        key = it->first;
        value = it->second;
        pos = index + 1 >= m_map.size() ? nullptr : reinterpret_cast<POSITION>(index + 1);
    }

private:
    Impl m_map;
};

using CMapStringToPtr = CMap<CString, LPCTSTR, void*, void*>;
using CMapStringToString = CMap<CString, LPCTSTR, CString, LPCTSTR>;
using CMapPtrToPtr = CMap<void*, void*, void*, void*>;
using CMapWordToPtr = CMap<WORD, WORD, void*, void*>;
