// Power: the line and battery status follow the signals, and a suspend darkens the display and
// returns only when another process wakes the unit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/devices/mmsystem.h"
#include "platform/devices/power.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/system.h"
#include "tests/support/child.h"

namespace {

// Polls every 5 ms until the predicate holds or the time runs out. The predicate is tried before
// the clock is looked at, so one that already holds returns without sleeping, and one that comes
// true during the last sleep still counts. The steady clock keeps a change of the wall time from
// stretching or cutting the wait.
bool WaitUntil(const std::function<bool()>& pred, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

SYSTEM_POWER_STATUS_EX2 Status() {
    SYSTEM_POWER_STATUS_EX2 s{};
    EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, TRUE), sizeof s);
    return s;
}

TEST(Power, LineAndBatteryFollowTheSignals) {
    SYSTEM_POWER_STATUS_EX2 s = Status();
    EXPECT_EQ(s.ACLineStatus, AC_LINE_ONLINE);
    EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_HIGH);
    EXPECT_EQ(s.BatteryLifePercent, 100);

    // The steps build on each other: the battery turns critical while the line is off, and the
    // line's return must clear that flag as well. It also puts back the state the test began with.
    wce::dev::SetExternalPower(false);
    EXPECT_EQ(Status().ACLineStatus, AC_LINE_OFFLINE);
    wce::dev::SetBatteryCritical();
    s = Status();
    EXPECT_EQ(s.ACLineStatus, AC_LINE_OFFLINE);
    EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_CRITICAL);
    wce::dev::SetExternalPower(true);
    s = Status();
    EXPECT_EQ(s.ACLineStatus, AC_LINE_ONLINE);
    EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_HIGH);

    // A shorter record gets only its bytes; none gets nothing.
    std::uint8_t two[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // With room for 2 bytes the call reports 2 and writes only those: byte 0 becomes the line
    // status, while byte 2 keeps its 0xEE filler.
    EXPECT_EQ(GetSystemPowerStatusEx2(reinterpret_cast<PSYSTEM_POWER_STATUS_EX2>(two), 2, FALSE), 2u);
    EXPECT_EQ(two[0], AC_LINE_ONLINE);
    EXPECT_EQ(two[2], 0xEE);
    EXPECT_EQ(GetSystemPowerStatusEx2(nullptr, 56, FALSE), 0u);
}

TEST(Power, OnlySuspendAndOnAreKnown) {
    EXPECT_EQ(SetSystemPowerState(nullptr, POWER_STATE_ON, 0), static_cast<DWORD>(ERROR_SUCCESS));
    // The name alone causes this refusal, since the same state and force flag with a null name do
    // suspend in the next test.
    EXPECT_EQ(SetSystemPowerState(u"suspend", POWER_STATE_SUSPEND, POWER_FORCE), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(SetSystemPowerState(nullptr, 0x00800000u, POWER_FORCE), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(wce::dev::DeviceSuspended());
}

// The exit code carries the answer to the parent: 0 when this call woke the unit, 1 when there was
// nothing to wake.
HU_CHILD(wake) { return wce::dev::WakeDevice() ? 0 : 1; }

TEST(Power, SuspendLastsUntilAnotherProcessWakesTheUnit) {
    std::string err;
    int server = 0;
    ASSERT_TRUE(wce::wm::StartServer("headless", &err, &server, {}, 5000, true)) << err;

    // The power-off sequence mutes the driver and silences the external speaker; the settings keep
    // sound on at level 13.
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\Volume", u"Volume", 13), 0u);
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"Mute", 0), 0u);
    // Driver and settings now disagree: the driver is muted with the external level at 0, the
    // registry says unmuted at 13. Only then can the values read after the wake show that the
    // settings were applied again.
    ASSERT_EQ(waveOutMessage(reinterpret_cast<HWAVEOUT>(0), WODM_SET_MUTE_ON, 0, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutMessage(reinterpret_cast<HWAVEOUT>(0), WODM_SET_EXT_VOLUME, 0, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(wce::sound::Snapshot().mute, 1u);

    // The suspend call blocks, so it runs on a thread of its own. The flag is atomic because this
    // thread polls it meanwhile; the plain result is read only after the join. 99 stands for "not
    // yet set", so a success cannot be there by accident.
    std::atomic<bool> returned{false};
    DWORD result = 99;
    std::thread sleeper([&] {
        result = SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, POWER_FORCE);
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([] { return wce::dev::DeviceSuspended(); }));
    EXPECT_TRUE(WaitUntil([] { return !wce::wm::DisplayPowered(); })) << "the display goes dark";
    // A call that wrongly comes back right after suspending gets 100 ms to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned) << "the call returns only after a wake";

    auto waker = hu::StartChild("wake");
    EXPECT_EQ(waker.Wait(), 0);
    ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
    sleeper.join();
    EXPECT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(wce::dev::DeviceSuspended());
    EXPECT_TRUE(wce::wm::DisplayPowered());
    EXPECT_FALSE(wce::dev::WakeDevice()) << "a second wake finds the unit awake";
    // The driver woke with the stored levels: sound on, the external speaker back.
    const wce::sound::MixerShared mixer = wce::sound::Snapshot();
    EXPECT_EQ(mixer.mute, 0u);
    EXPECT_EQ(mixer.speakerLevel, 13u);
    EXPECT_EQ(mixer.extLevel, 13u);

    wce::wm::StopServer();
    int status;
    // waitpid gives 0 while the server still runs, so 200 rounds of 10 ms allow it about two
    // seconds to leave by itself.
    for (int i = 0; i < 200 && ::waitpid(server, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(server, SIGKILL);
    ::waitpid(server, &status, 0);
}

}  // namespace
