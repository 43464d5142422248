// The player's helpers: font heights, the top bar's clock, pop-up geometry, advert layouts.
#include <gtest/gtest.h>

#include "players/dmb/player/TDmbUtil.h"

TEST(TDmbUtil, PointFontHeight) { EXPECT_EQ(PointFontHeight(10, 96), -13); }
