// The power pop-up: the picture and texts of modes 0, 2, 3 and 4 at their places, the rules by
// which the launcher opens it, the countdowns that end in a power-off, and taps that cancel or
// power off at once. The device's actions are recorded, never done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/PopUpDlgPwr.h"
#include "launcher/PowerOff.h"
#include "launcher/tests/screens_support.h"

namespace {

using screens::At;
using screens::SurfaceAt;

class RecordingActions final : public IPowerOffActions {
public:
    std::vector<std::string> steps;
    void Broadcast(UINT message) override { steps.push_back("broadcast " + std::to_string(message)); }
    void StartEnding() override { steps.push_back("Ending.exe"); }
    void AudioMessage(UINT message) override { steps.push_back("audio " + std::to_string(message)); }
    void Sleep(DWORD ms) override { steps.push_back("sleep " + std::to_string(ms)); }
    void Suspend() override { steps.push_back("suspend"); }
};

const std::vector<std::string> kUpToSuspend = {"broadcast 1319", "broadcast 1314", "Ending.exe", "audio 20497",
                                               "audio 20503",    "sleep 3000",     "suspend"};

class PowerPopUp : public screens::Suite {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.Open());
        frame.m_pPopUpDlgPwr = new CPopUpDlgPwr(nullptr);
        ASSERT_TRUE(frame.m_pPopUpDlgPwr->Create(IDD_POPUP_PWR, nullptr));
        frame.m_pPopUpDlgPwr->SetPowerOffActions(&actions);
    }
    void TearDown() override {
        frame.m_pPopUpDlgPwr->ClosePopUp();
        screens::PumpFor(50);
    }
    CPopUpDlgPwr& Pop() { return *frame.m_pPopUpDlgPwr; }
    // Shows a kind and stops its real timer: the test gives the ticks itself.
    int Open(int kind) {
        const int r = frame.ShowBattModePopup(kind);
        Pop().StopTimer();
        return r;
    }
    void Tick() { Pop().SendMessage(WM_TIMER, TIMER_POPUP_PWR, 0); }
    std::vector<std::uint16_t> ShownScreen() {
        std::vector<std::uint16_t> px;
        screens::Pump([&] {
            px = screens::Screen();
            return At(px, 113, 65) == screens::Rgb565(255, 65, 0);
        });
        screens::PumpFor(100);
        return screens::Screen();
    }
    // Pixels of a screen rectangle that are not the pop-up's inside colour.
    static int Ink(const std::vector<std::uint16_t>& px, RECT rc) { return screens::CountNotIn(px, rc, screens::Rgb565(41, 48, 57)); }

    screens::TestFrame frame;
    RecordingActions actions;
};

TEST_F(PowerPopUp, ModesDrawTheirPictureAndTextsAtTheirPlaces) {
    WCHAR title[32] = {};
    Pop().GetWindowText(title, 32);
    EXPECT_EQ(std::u16string(title), hu::ipc::kWndLauncherPopup);
    EXPECT_FALSE(Pop().IsWindowVisible());

    // Power key: the icon, two lines and the countdown in orange.
    ASSERT_EQ(Open(3), 1);
    RECT rc{};
    Pop().GetWindowRect(&rc);
    EXPECT_EQ(rc.left, 112);
    EXPECT_EQ(rc.top, 64);
    EXPECT_EQ(rc.right, 688);
    EXPECT_EQ(rc.bottom, 416);
    auto px = ShownScreen();
    screens::SaveScreenshot("power_mode3");
    EXPECT_EQ(At(px, 115, 67), screens::Rgb565(255, 65, 0));
    EXPECT_EQ(At(px, 117, 69), screens::Rgb565(41, 48, 57));
    EXPECT_GT(Ink(px, RECT{181, 137, 281, 237}), 100);  // the icon
    EXPECT_GT(Ink(px, RECT{284, 164, 592, 189}), 50);   // "잠시 후 전원을 종료합니다."
    EXPECT_GT(Ink(px, RECT{284, 199, 614, 221}), 50);   // "화면을 터치하면 종료가 취소됩니다."
    const RECT countdown{276, 289, 523, 308};
    EXPECT_GT(Ink(px, countdown), 20);
    EXPECT_EQ(Ink(px, RECT{120, 320, 680, 405}), 0);    // nothing below the countdown
    EXPECT_EQ(Pop().m_nSecondsLeft, 5);
    // A tick redraws only the countdown line.
    Tick();
    EXPECT_EQ(Pop().m_nSecondsLeft, 4);
    std::vector<std::uint16_t> after;
    EXPECT_TRUE(screens::Pump([&] {
        after = screens::Screen();
        for (int y = countdown.top; y < countdown.bottom; ++y)
            for (int x = countdown.left; x < countdown.right; ++x)
                if (At(after, x, y) != At(px, x, y)) return true;
        return false;
    }));
    for (int y : {150, 200, 260})
        for (int x = 120; x < 680; x += 7) ASSERT_EQ(At(after, x, y), At(px, x, y)) << x << "," << y;
    Pop().ShowWindow(SW_HIDE);
    Pop().SetMode(PWR_MODE_NONE, 0, 0);

    // External power removed: the picture copied at (188, 182), the countdown in grey below it.
    ASSERT_EQ(Open(0), 1);
    px = ShownScreen();
    screens::SaveScreenshot("power_mode0");
    ASSERT_TRUE(Pop().m_edcIcon.IsValid());
    for (POINT p : {POINT{10, 10}, POINT{214, 75}, POINT{427, 149}})
        EXPECT_EQ(At(px, 188 + p.x, 182 + p.y), SurfaceAt(Pop().m_edcIcon, p.x, p.y));
    EXPECT_GT(Ink(px, RECT{175, 105, 631, 167}), 100);  // two lines
    EXPECT_GT(Ink(px, RECT{175, 354, 631, 373}), 20);   // "3초 후 전원 꺼짐"
    EXPECT_EQ(Pop().m_nSecondsLeft, 3);
    Pop().ShowWindow(SW_HIDE);
    Pop().SetMode(PWR_MODE_NONE, 0, 0);

    // External power connected: the icon blended at (171, 177), two lines beside it.
    ASSERT_EQ(Open(2), 1);
    px = ShownScreen();
    screens::SaveScreenshot("power_mode2");
    EXPECT_GT(Ink(px, RECT{171, 177, 271, 277}), 100);
    EXPECT_GT(Ink(px, RECT{274, 199, 603, 224}), 50);
    EXPECT_GT(Ink(px, RECT{274, 233, 603, 255}), 50);
    EXPECT_EQ(Ink(px, RECT{120, 290, 680, 405}), 0);

    // Power-saving mode: the picture at (188, 218), clipped by the pop-up's bottom edge.
    ASSERT_EQ(Open(4), 1);
    px = ShownScreen();
    screens::SaveScreenshot("power_mode4");
    EXPECT_GT(Ink(px, RECT{175, 105, 631, 133}), 50);  // "절전 모드로 전환합니다."
    EXPECT_GT(Ink(px, RECT{178, 149, 224, 169}), 10);  // "[권장]"
    EXPECT_GT(Ink(px, RECT{231, 149, 631, 199}), 50);
    for (POINT p : {POINT{10, 10}, POINT{200, 100}, POINT{10, 197}})
        EXPECT_EQ(At(px, 188 + p.x, 218 + p.y), SurfaceAt(Pop().m_edcIcon, p.x, p.y));
    // The notice closes itself: one tick, hidden and released, no power-off.
    Tick();
    EXPECT_FALSE(Pop().IsWindowVisible());
    EXPECT_EQ(Pop().m_nMode, PWR_MODE_NONE);
    EXPECT_TRUE(actions.steps.empty());
}

TEST_F(PowerPopUp, PowerKeyCountdownEndsInSequenceA) {
    ASSERT_EQ(Open(3), 1);
    // A second press changes nothing, nor does a removal of external power (it waits).
    Tick();
    EXPECT_EQ(frame.ShowBattModePopup(3), 0);
    EXPECT_EQ(frame.ShowBattModePopup(0), 0);
    EXPECT_TRUE(frame.m_bBattPopupPending);
    EXPECT_EQ(Pop().m_nMode, PWR_MODE_POWER_KEY);
    EXPECT_EQ(Pop().m_nSecondsLeft, 4);
    // Connected again: the countdown runs on and the pending removal is dropped.
    EXPECT_EQ(frame.ShowBattModePopup(2), 0);
    EXPECT_FALSE(frame.m_bBattPopupPending);
    for (int left = 3; left >= 1; --left) {
        Tick();
        EXPECT_EQ(Pop().m_nSecondsLeft, left);
        EXPECT_TRUE(actions.steps.empty());
    }
    Tick();  // shows 0, then the device goes down
    std::vector<std::string> a = kUpToSuspend;
    a.insert(a.end(), {"sleep 1000", "suspend"});
    EXPECT_EQ(actions.steps, a);
    EXPECT_FALSE(Pop().IsWindowVisible());
    EXPECT_EQ(Pop().m_nMode, PWR_MODE_NONE);
}

TEST_F(PowerPopUp, TapCancelsThePowerKeyCountdownAndAPendingRemovalFollows) {
    ASSERT_EQ(Open(3), 1);
    EXPECT_EQ(frame.ShowBattModePopup(0), 0);
    ASSERT_TRUE(screens::Pump([&] { return Pop().IsWindowVisible() != FALSE; }));
    // A release outside the pop-up is swallowed.
    Pop().PostMessage(WM_LBUTTONUP, 0, static_cast<LPARAM>(MAKELONG(700, 30)));
    screens::PumpFor(100);
    EXPECT_EQ(Pop().m_nMode, PWR_MODE_POWER_KEY);
    EXPECT_TRUE(actions.steps.empty());
    // Inside: cancelled, and the launcher hears of it.
    screens::Tap(400, 240);
    EXPECT_TRUE(screens::Pump([&] { return !actions.steps.empty(); }));
    EXPECT_EQ(actions.steps, std::vector<std::string>{"broadcast 1310"});
    EXPECT_FALSE(Pop().IsWindowVisible());
    EXPECT_EQ(Pop().m_nMode, PWR_MODE_NONE);
    // The window procedure then shows the removal that came meanwhile, with a fresh countdown.
    ASSERT_TRUE(frame.m_bBattPopupPending);
    EXPECT_EQ(Open(0), 1);
    EXPECT_EQ(Pop().m_nMode, PWR_MODE_AC_REMOVED);
    EXPECT_EQ(Pop().m_nSecondsLeft, 3);
}

TEST_F(PowerPopUp, ExternalPowerCountdownRestartsEndsInBAndATapPowersOffAtOnce) {
    ASSERT_EQ(Open(0), 1);
    Tick();
    EXPECT_EQ(Pop().m_nSecondsLeft, 2);
    // Another removal restarts the countdown; a power key during it changes nothing.
    ASSERT_EQ(Open(0), 1);
    EXPECT_EQ(Pop().m_nSecondsLeft, 3);
    EXPECT_EQ(frame.ShowBattModePopup(3), 0);
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(actions.steps, kUpToSuspend);
    EXPECT_FALSE(Pop().IsWindowVisible());

    actions.steps.clear();
    ASSERT_EQ(Open(0), 1);
    ASSERT_TRUE(screens::Pump([&] { return Pop().IsWindowVisible() != FALSE; }));
    screens::Tap(400, 240);
    EXPECT_TRUE(screens::Pump([&] { return !Pop().IsWindowVisible(); }));
    EXPECT_EQ(actions.steps, kUpToSuspend);
    EXPECT_EQ(Pop().m_nMode, PWR_MODE_NONE);
}

TEST_F(PowerPopUp, PowerSavingNoticeStopsThePowerKeyCountdown) {
    ASSERT_EQ(Open(3), 1);
    Tick();
    ASSERT_EQ(Open(4), 1);
    EXPECT_EQ(Pop().m_nMode, PWR_MODE_SAVING);
    EXPECT_EQ(Pop().m_nVariant, 1);
    Tick();
    EXPECT_FALSE(Pop().IsWindowVisible());
    for (int i = 0; i < 6; ++i) Tick();
    EXPECT_TRUE(actions.steps.empty());
    // Kind 1 opens nothing.
    EXPECT_EQ(frame.ShowBattModePopup(1), 1);
    EXPECT_FALSE(Pop().IsWindowVisible());
}

TEST_F(PowerPopUp, AutomaticSwitchFormOfTheRemovalAsksForThePowerSavingNotice) {
    Pop().SetMode(PWR_MODE_AC_REMOVED, 5000, 1);
    Pop().DrawPopUp();
    Pop().StopTimer();
    Pop().ShowWindow(SW_SHOW);
    EXPECT_EQ(Pop().m_nSecondsLeft, 5);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(actions.steps, std::vector<std::string>{"broadcast 1304"});
    EXPECT_FALSE(Pop().IsWindowVisible());
}

}  // namespace
