// devicectl tap: each run is a tap of its own, also right after another on the same place of a
// window that takes double clicks.
#include <gtest/gtest.h>

#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/tests/devicectl_run.h"

namespace {

using dctest::Devicectl;

class TapVerb : public wmtest::ServerSuite {};

TEST_F(TapVerb, TapsOneAfterAnotherOnOnePlaceAreNoDoubleClick) {
    wmtest::RegisterRecorder(u"TapVerbDbl", CS_DBLCLKS);
    HWND w = wmtest::MakeWindow(u"TapVerbDbl", u"pad", WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 300}, nullptr,
                                WS_EX_TOPMOST);
    ASSERT_NE(w, nullptr);
    wmtest::ClearLog();
    for (int i = 0; i < 3; ++i) {
        const dctest::Result r = Devicectl("tap 200 200");
        ASSERT_EQ(r.code, 0) << r.out;
    }
    ASSERT_TRUE(wmtest::PumpUntil([&] { return wmtest::Count(WM_LBUTTONUP, w) == 3; }));
    EXPECT_EQ(wmtest::Count(WM_LBUTTONDOWN, w), 3);
    EXPECT_EQ(wmtest::Count(WM_LBUTTONDBLCLK, w), 0);
    ::DestroyWindow(w);
}

}  // namespace
