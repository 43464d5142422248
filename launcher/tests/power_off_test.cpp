// The power-off sequences in order, with their waits measured on a clock of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc/messages.h"
#include "launcher/LauncherDefs.h"
#include "launcher/PowerOff.h"
#include "platform/devices/power.h"
#include "platform/devices/state_text.h"
#include "platform/windowing/tests/support.h"

namespace {

// Records every step with the time it happens at; Sleep only moves the clock on.
class RecordingActions final : public IPowerOffActions {
public:
    struct Step {
        DWORD at;
        std::string what;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> steps;
    DWORD now = 0;

    void Broadcast(UINT message) override { steps.push_back({now, "broadcast " + std::to_string(message)}); }
    void StartEnding() override { steps.push_back({now, "Ending.exe"}); }
    void AudioMessage(UINT message) override { steps.push_back({now, "audio " + std::to_string(message)}); }
    void Sleep(DWORD ms) override { now += ms; }
    void Suspend() override { steps.push_back({now, "suspend"}); }
};

using Step = RecordingActions::Step;

TEST(PowerOff, SequencesInOrderWithTheirWaits) {
    const std::vector<Step> upToSuspend = {
        {0, "broadcast 1319"}, {0, "broadcast 1314"}, {0, "Ending.exe"},
        {0, "audio 20497"},    {0, "audio 20503"},    {3000, "suspend"},
    };
    std::vector<Step> powerKey = upToSuspend;
    powerKey.push_back({4000, "suspend"});  // again, a second after the first suspend returned
    struct Case {
        const char* name;
        PowerOffSequence sequence;
        std::vector<Step> expected;
        DWORD endsAt;
    } cases[] = {
        {"A: power-key countdown ended", PowerOffSequence::PowerKey, powerKey, 4000},
        {"B: external-power countdown ended", PowerOffSequence::AcCountdown, upToSuspend, 3000},
        {"C: tap while external power is gone", PowerOffSequence::AcTap, upToSuspend, 3000},
        {"fourth removal of external power",
         PowerOffSequence::AcRemovedFourth,
         {{0, "broadcast 1319"}, {0, "audio 20497"}, {0, "audio 20503"}, {0, "Ending.exe"}, {800, "suspend"}},
         800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingActions actions;
        RunPowerOff(actions, c.sequence);
        EXPECT_EQ(actions.steps, c.expected);
        EXPECT_EQ(actions.now, c.endsAt);
    }
    static_assert(WM_LAUN_POWEROFF == 1319 && WM_LAUN_POWEROFF_FINAL == 1314);
    static_assert(WODM_LAUN_MUTE_ON == 0x5011 && WODM_LAUN_EXT_SPEAKER_LEVEL == 0x5017);
}

// The device's own actions: the broadcasts reach other windows in order, the mixer is muted, the
// unit suspends and the sequence goes on only once it wakes. Ending.exe is not installed here: a
// debug line, and the sequence goes on.
class DevicePowerOff : public wmtest::ServerSuite {};

TEST_F(DevicePowerOff, BroadcastsMutesAndSuspendsUntilTheUnitWakes) {
    wmtest::RegisterRecorder(u"poweroff-rec");
    HWND peer = wmtest::MakeWindow(u"poweroff-rec", u"peer", WS_POPUP, RECT{0, 0, 10, 10});
    ASSERT_NE(peer, nullptr);
    wmtest::ClearLog();
    std::atomic<bool> done{false};
    std::thread off([&] {
        RunPowerOff(DevicePowerOffActions(), PowerOffSequence::AcTap);
        done = true;
    });
    ASSERT_TRUE(wmtest::PumpUntil([] { return wce::dev::DeviceSuspended(); }, 8000));
    ASSERT_TRUE(wmtest::PumpUntil([&] { return wmtest::Has(WM_LAUN_POWEROFF_FINAL, peer); }));
    std::vector<UINT> order;
    for (const auto& seen : wmtest::Log())
        if (seen.hwnd == peer && (seen.msg == WM_LAUN_POWEROFF || seen.msg == WM_LAUN_POWEROFF_FINAL)) order.push_back(seen.msg);
    EXPECT_EQ(order, (std::vector<UINT>{WM_LAUN_POWEROFF, WM_LAUN_POWEROFF_FINAL}));
    EXPECT_NE(wce::dev::SoundStateText().find("audio mute: on"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "the sequence waits for the unit to wake";
    EXPECT_TRUE(wce::dev::WakeDevice());
    off.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(wce::dev::DeviceSuspended());
    ::DestroyWindow(peer);
}

}  // namespace
