// The wait-cursor module: the frames programs animate (resource 101, 10 frames).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/afx/spinres/spinres.h"

TEST(Spinres, TenDistinctFramesOfResource101) {
    std::set<std::vector<std::uint32_t>> distinct;
    // Whole pixel arrays go into the set, so two identical frames would merge and make its final
    // size fall short of the frame count.
    for (int f = 0; f < SPINRES_FRAMES; ++f) {
        int w = 0, h = 0;
        const std::uint32_t* px = SpinresCursorFrame(SPINRES_WAIT_CURSOR, f, &w, &h);
        ASSERT_NE(px, nullptr);
        ASSERT_EQ(w, 32);
        ASSERT_EQ(h, 32);
        std::vector<std::uint32_t> v(px, px + w * h);
        // The top byte of a pixel is its alpha; index 0 is the top left corner.
        EXPECT_EQ(v[0] >> 24, 0u);                      // corners are clear
        EXPECT_NE(v[static_cast<std::size_t>(16 * 32 + 16)] >> 24, 255u);  // and so is the centre
        distinct.insert(v);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(SPINRES_FRAMES));
    // Valid frames run from 0 to SPINRES_FRAMES - 1, and a refused request may pass null for the
    // size pointers.
    EXPECT_EQ(SpinresCursorFrame(SPINRES_WAIT_CURSOR, SPINRES_FRAMES, nullptr, nullptr), nullptr);
    EXPECT_EQ(SpinresCursorFrame(SPINRES_WAIT_CURSOR, -1, nullptr, nullptr), nullptr);
    EXPECT_EQ(SpinresCursorFrame(102, 0, nullptr, nullptr), nullptr);
}
