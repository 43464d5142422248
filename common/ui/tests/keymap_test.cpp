// The key-focus table: neighbours by arrow key, and 0 for items and keys outside it.
#include <gtest/gtest.h>

#include "common/ui/KeyMap.h"

namespace {

TEST(KeyMap, GetNextFollowsTheArrowKeysAndGivesZeroOutside) {
    CEKeyMap map;
    EXPECT_EQ(map.AddItem(10, 9, 5, 1), 0);
    EXPECT_EQ(map.AddItem(10, 0, 5, 2), 1);
    EXPECT_EQ(map.AddItem(4, 4, 6, 0), 2);
    struct Case {
        int item;
        UINT vk;
        int want;
    } cases[] = {
        {0, 37, 10}, {0, 38, 9}, {0, 39, 5}, {0, 40, 1},  // left, up, right, down
        {2, 37, 4},  {2, 40, 0}, {1, 38, 0},
        {3, 37, 0},  // an index equal to the count
        {-1, 39, 0}, {0, 13, 0}, {0, 36, 0}, {0, 41, 0}, {1, 215, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(map.GetNext(c.item, c.vk), c.want) << c.item << " key " << c.vk;
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetNext(0, 37), 0);
}

}  // namespace
