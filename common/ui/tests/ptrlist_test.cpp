// Tests of CEPList: adding, indexing, removing and swapping nodes, with the links checked both ways.
#include <gtest/gtest.h>

#include <vector>

#include "common/ui/PtrList.h"

namespace {

// Each element equals its own index, so a node's data can be checked as a pointer or as a number.
// The lists under test hold addresses into this array, and the expected sequences depend on its
// values staying as they are here.
int g_values[8] = {0, 1, 2, 3, 4, 5, 6, 7};

void Fill(CEPList* l, int n) {
    for (int i = 0; i < n; ++i) l->AddTail(&g_values[i]);
}

// The values walking forwards, after checking the backward walk gives the same in reverse.
std::vector<int> Values(const CEPList& l) {
    std::vector<int> fwd, back;
    for (CEPListNode* n = l.GetHead(); n; n = n->next) fwd.push_back(*static_cast<int*>(n->data));
    // Inserting at the front puts the backward walk into head-to-tail order too, so the two
    // vectors compare directly. A removal or swap that mended next but forgot prev shows up here.
    for (CEPListNode* n = l.GetTail(); n; n = n->prev) back.insert(back.begin(), *static_cast<int*>(n->data));
    EXPECT_EQ(fwd, back) << "forward and backward links disagree";
    EXPECT_EQ(static_cast<int>(fwd.size()), l.GetCount());
    if (l.GetHead()) {
        EXPECT_EQ(l.GetHead()->prev, nullptr);
    }
    if (l.GetTail()) {
        EXPECT_EQ(l.GetTail()->next, nullptr);
    }
    return fwd;
}

TEST(PtrList, AddGetAndBounds) {
    CEPList l;
    EXPECT_EQ(l.GetHead(), nullptr);
    EXPECT_EQ(l.GetTail(), nullptr);
    EXPECT_EQ(l.GetCount(), 0);
    Fill(&l, 3);
    EXPECT_EQ(Values(l), (std::vector<int>{0, 1, 2}));
    // Indices run from 0 to count - 1, so with three nodes both -1 and 3 give null. The count of 3
    // at the end shows that the refused removals took nothing out.
    EXPECT_EQ(l.GetAt(-1), nullptr);
    EXPECT_EQ(l.GetAt(3), nullptr);
    EXPECT_EQ(l.GetAt(2)->data, &g_values[2]);
    EXPECT_EQ(l.RemoveAt(-1), nullptr);
    EXPECT_EQ(l.RemoveAt(3), nullptr);
    EXPECT_EQ(l.GetCount(), 3);
}

TEST(PtrList, RemovalsKeepLinks) {
    struct Case {
        const char* name;
        int size;
        int removeAt;  // -2 head, -3 tail, else index
        std::vector<int> expect;
    };
    const Case cases[] = {
        {"tail of one", 1, -3, {}},   {"head of one", 1, -2, {}},     {"head", 4, -2, {1, 2, 3}},
        {"tail", 4, -3, {0, 1, 2}},   {"inner", 4, 2, {0, 1, 3}},     {"index 0", 4, 0, {1, 2, 3}},
        {"last index", 4, 3, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CEPList l;
        Fill(&l, c.size);
        void* data = c.removeAt == -2 ? l.RemoveHead() : c.removeAt == -3 ? l.RemoveTail() : l.RemoveAt(c.removeAt);
        // The index the removed node had: for the tail of four it is 4 - 1 = 3, so the removal
        // must hand back &g_values[3].
        int idx = c.removeAt == -2 ? 0 : c.removeAt == -3 ? c.size - 1 : c.removeAt;
        EXPECT_EQ(data, &g_values[idx]);
        EXPECT_EQ(Values(l), c.expect);
        if (c.expect.empty()) {
            EXPECT_EQ(l.GetHead(), nullptr);
            EXPECT_EQ(l.GetTail(), nullptr);
        }
        // The list goes on working after the removal.
        l.AddTail(&g_values[7]);
        std::vector<int> after = c.expect;
        after.push_back(7);
        EXPECT_EQ(Values(l), after);
    }
}

// The list does not own what it points to. The same pointer goes in twice, so a RemoveAll that
// freed data would free it twice; the 42 is still readable and the caller deletes it.
TEST(PtrList, RemoveAllLeavesDataAlone) {
    int* owned = new int(42);
    CEPList l;
    l.AddTail(owned);
    l.AddTail(owned);
    l.RemoveAll();
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_EQ(l.GetHead(), nullptr);
    EXPECT_EQ(*owned, 42);
    delete owned;
}

TEST(PtrList, SwapAt) {
    struct Case {
        int size, i, j;
        bool ok;
        std::vector<int> expect;
    };
    // Neighbours are swapped in both argument orders because they link to each other, and end
    // nodes because the head or tail must move with them. In {5, 1, 3} node 2 stays between the
    // two: 0 3 2 1 4. Equal or out-of-range indices are refused and leave the order alone.
    const Case cases[] = {
        {2, 0, 1, true, {1, 0}},           {2, 1, 0, true, {1, 0}},
        {3, 1, 1, false, {0, 1, 2}},       {3, 0, 5, false, {0, 1, 2}},
        {3, -1, 0, false, {0, 1, 2}},      {1, 0, 0, false, {0}},
        {5, 0, 4, true, {4, 1, 2, 3, 0}},  {5, 4, 0, true, {4, 1, 2, 3, 0}},
        {5, 1, 2, true, {0, 2, 1, 3, 4}},  {5, 3, 2, true, {0, 1, 3, 2, 4}},
        {5, 1, 3, true, {0, 3, 2, 1, 4}},  {5, 3, 4, true, {0, 1, 2, 4, 3}},
        {5, 0, 1, true, {1, 0, 2, 3, 4}},  {5, 0, 2, true, {2, 1, 0, 3, 4}},
        {5, 4, 2, true, {0, 1, 4, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << ": " << c.i << "<->" << c.j);
        CEPList l;
        Fill(&l, c.size);
        EXPECT_EQ(l.SwapAt(c.i, c.j) != FALSE, c.ok);
        EXPECT_EQ(Values(l), c.expect);
    }
}

}  // namespace
