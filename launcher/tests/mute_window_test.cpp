// The mute notice: a framed box in the middle of the screen with notice 22 or 23 for one second,
// the second text at once when the key is pressed again, hidden one second after the last.
#include <gtest/gtest.h>

#include "common/ipc/names.h"
#include "launcher/tests/screens_support.h"
#include "platform/core/clock.h"

namespace {

class MuteNotice : public screens::Suite {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.Open());
        ASSERT_TRUE(frame.m_cMuteWnd.Create(&frame));
        frame.m_cMuteWnd.ShowWindow(SW_HIDE);
    }
    screens::TestFrame frame;
};

TEST_F(MuteNotice, BoxWithTheTextForOneSecondFromTheLastPress) {
    CMuteWnd& w = frame.m_cMuteWnd;
    ASSERT_TRUE(w.IsCreated());
    WCHAR title[32] = {};
    w.GetWindowText(title, 32);
    EXPECT_EQ(std::u16string(title), hu::ipc::kWndLauncherPopup);
    RECT rc{};
    w.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, 142);
    EXPECT_EQ(rc.top, 123);
    EXPECT_EQ(rc.right, 658);
    EXPECT_EQ(rc.bottom, 357);
    EXPECT_FALSE(w.IsWindowVisible());
    EXPECT_FALSE(w.m_edc.IsValid()) << "no surface is kept for a box nobody sees";

    // Codes other than 22 and 23 show nothing.
    frame.ShowMuteNotice(MSG_EMPTY);
    EXPECT_FALSE(w.IsWindowVisible());

    frame.ShowMuteNotice(MSG_MUTE_ON);
    EXPECT_TRUE(w.IsWindowVisible());
    EXPECT_EQ(w.m_nKind, MSG_MUTE_ON);
    EXPECT_EQ(std::u16string(w.m_szText), u"음소거 상태로 변경되었습니다.");
    // Kept up while the screen is read: on a loaded machine its second could pass first.
    w.KillTimer(TIMER_MUTEWND_HIDE);
    const std::uint16_t orange = screens::Rgb565(255, 65, 0), inside = screens::Rgb565(41, 48, 57);
    std::vector<std::uint16_t> px;
    ASSERT_TRUE(screens::Pump([&] {
        px = screens::Screen();
        return screens::At(px, 143, 124) == orange && screens::At(px, 150, 131) == inside;
    }));
    // The frame is 4 pixels wide; one line of white text in the middle.
    EXPECT_EQ(screens::At(px, 145, 240), orange);
    EXPECT_EQ(screens::At(px, 146, 240), inside);
    EXPECT_GT(screens::CountNotIn(px, RECT{150, 225, 650, 255}, inside), 50);
    EXPECT_EQ(screens::CountNotIn(px, RECT{150, 131, 650, 205}, inside), 0);
    screens::SaveScreenshot("mute_notice");

    // Pressed again half a second later: the other text at once, a second from then (it goes with a
    // timer of a second started beside it, however late a loaded machine runs both).
    screens::PumpFor(500);
    const DWORD second = ::GetTickCount();
    frame.ShowMuteNotice(MSG_MUTE_OFF);
    screens::TimerBeside beside(1000);
    EXPECT_EQ(std::u16string(w.m_szText), u"음소거 상태가 해제되었습니다.");
    EXPECT_TRUE(screens::Pump([&] { return !w.IsWindowVisible(); }));
    const DWORD hidden = ::GetTickCount();
    EXPECT_GE(hidden - second, 900u);
    const DWORD due = beside.WaitFired();
    EXPECT_LT(static_cast<int>(hidden - due), 500) << "hidden after " << hidden - second << " ms, a second's timer ran after "
                                                   << due - second;
    EXPECT_FALSE(w.m_edc.IsValid()) << "the surface goes with the box";

    // Shown again: the box is drawn whole on a new surface.
    frame.ShowMuteNotice(MSG_MUTE_ON);
    w.KillTimer(TIMER_MUTEWND_HIDE);
    ASSERT_TRUE(screens::Pump([&] {
        px = screens::Screen();
        return screens::At(px, 143, 124) == orange && screens::At(px, 150, 131) == inside;
    }));
    EXPECT_EQ(screens::At(px, 145, 240), orange);
    EXPECT_GT(screens::CountNotIn(px, RECT{150, 225, 650, 255}, inside), 50);
    EXPECT_EQ(screens::CountNotIn(px, RECT{150, 131, 650, 205}, inside), 0);

    w.Close();
    EXPECT_FALSE(w.IsCreated());
    EXPECT_EQ(w.m_nKind, -1);
    EXPECT_TRUE(screens::Pump([&] { return !::IsWindow(w.m_hWnd) || w.m_hWnd == nullptr; }));
}

}  // namespace
