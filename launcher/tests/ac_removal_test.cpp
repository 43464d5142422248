// The frame's rule that the fourth removal of external power without a connection in between
// powers the unit off at once, with the device's steps recorded (no real suspend).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ipc/messages.h"
#include "launcher/LauncherApp.h"
#include "launcher/LauncherFrame.h"
#include "launcher/PopUpDlgPwr.h"
#include "launcher/PowerOff.h"
#include "platform/windowing/tests/support.h"

namespace {

// Each step as text; Sleep advances a clock of its own instead of waiting.
class RecordingActions final : public IPowerOffActions {
public:
    std::vector<std::string> steps;
    DWORD clockMs = 0;
    void Broadcast(UINT message) override { steps.push_back("bc " + std::to_string(message)); }
    void StartEnding() override { steps.push_back("ending"); }
    void AudioMessage(UINT message) override {
        char buf[16];
        std::snprintf(buf, sizeof buf, "audio %X", message);
        steps.push_back(buf);
    }
    void Sleep(DWORD ms) override {
        clockMs += ms;
        steps.push_back("sleep " + std::to_string(ms));
    }
    void Suspend() override { steps.push_back("suspend@" + std::to_string(clockMs)); }
};

class FourthRemoval : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        RegisterLauncherResources();
        InitLauncherUiOptions();
    }
    void SetUp() override {
        ::InitializeCriticalSection(&frame_.m_csStartup);
        frame_.m_pPopUpDlgPwr = new CPopUpDlgPwr(nullptr);
        ASSERT_TRUE(frame_.m_pPopUpDlgPwr->Create(IDD_POPUP_PWR, nullptr));
        frame_.m_pPopUpDlgPwr->SetPowerOffActions(&actions_);
    }
    void TearDown() override {
        frame_.m_pPopUpDlgPwr->ClosePopUp();
        ::DeleteCriticalSection(&frame_.m_csStartup);
    }
    CLauncherFrame frame_;
    RecordingActions actions_;
};

TEST_F(FourthRemoval, PowersOffAtOnceAndAConnectionStartsTheCountAgain) {
    for (int i = 0; i < 3; ++i) frame_.OnAcDetached();
    EXPECT_TRUE(actions_.steps.empty());
    frame_.OnAcAttached();
    for (int i = 0; i < 3; ++i) frame_.OnAcDetached();
    EXPECT_TRUE(actions_.steps.empty()) << "a connection in between starts the count again";
    frame_.OnAcDetached();
    ASSERT_FALSE(actions_.steps.empty());
    EXPECT_EQ(actions_.steps.front(), "bc 1319");
    EXPECT_EQ(actions_.steps.back(), "suspend@800");
}

}  // namespace
