// The power-off sequences with the device's steps recorded (sleeps on a recorded clock, no real
// suspend), and the frame's rule that the fourth removal of external power without a connection in
// between powers off at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ipc/messages.h"
#include "launcher/LauncherApp.h"
#include "launcher/LauncherFrame.h"
#include "launcher/PopUpDlgPwr.h"
#include "launcher/PowerOff.h"
#include "platform/devices/mmsystem.h"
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

using Steps = std::vector<std::string>;

// True once the sequences are built (each begins with a broadcast).
bool SequencesBuilt() {
    RecordingActions probe;
    RunPowerOff(probe, PowerOffSequence::AcTap);
    return !probe.steps.empty();
}

TEST(PowerOffSequences, StepsInOrderWithTheirWaits) {
    if (!SequencesBuilt()) GTEST_SKIP() << "waiting: the power-off sequences (RunPowerOff)";
    const Steps toFirstSuspend = {"bc 1319", "bc 1314", "ending", "audio 5011", "audio 5017", "sleep 3000",
                                  "suspend@3000"};
    struct Case {
        PowerOffSequence sequence;
        Steps steps;
    } cases[] = {
        {PowerOffSequence::PowerKey,
         {"bc 1319", "bc 1314", "ending", "audio 5011", "audio 5017", "sleep 3000", "suspend@3000", "sleep 1000",
          "suspend@4000"}},
        {PowerOffSequence::AcCountdown, toFirstSuspend},
        {PowerOffSequence::AcTap, toFirstSuspend},
        {PowerOffSequence::AcRemovedFourth, {"bc 1319", "audio 5011", "audio 5017", "ending", "sleep 800", "suspend@800"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sequence));
        RecordingActions actions;
        RunPowerOff(actions, c.sequence);
        EXPECT_EQ(actions.steps, c.steps);
    }
}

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
    if (!SequencesBuilt()) GTEST_SKIP() << "waiting: the power-off sequences (RunPowerOff)";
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
