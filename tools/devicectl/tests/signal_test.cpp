// devicectl signal: each hardware event reaches a window titled "Launcher" as the platform's notice
// (or sets its named event, or the registry), and the device's state follows.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/devices/platform_events.h"
#include "platform/devices/power.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"
#include "tools/devicectl/tests/devicectl_run.h"

namespace {

using dctest::Devicectl;
using namespace wmtest;

// Each test starts with a hidden recorder window titled "Launcher", which the notices are looked
// for on, and with the platform's events held open in events_ so that a test can open them by
// name.
class Signals : public ServerSuite {
protected:
    // The log and the handlers outlast a single test, so both are emptied before the window
    // exists. If the window cannot be made, the ASSERT skips the events and the test body, but
    // TearDown still runs, with events_ empty.
    void SetUp() override {
        RegisterRecorder(u"SigRec");
        ClearLog();
        ClearHandlers();
        launcher_ = MakeWindow(u"SigRec", u"Launcher", WS_POPUP, RECT{0, 0, 10, 10});
        ASSERT_NE(launcher_, nullptr);
        events_ = wce::dev::CreatePlatformEvents();
    }
    void TearDown() override {
        // A test left early by an ASSERT can leave a handler that refers to a local variable
        // already gone, so the handlers go before the window does.
        ClearHandlers();
        DestroyWindow(launcher_);
        for (HANDLE h : events_) CloseHandle(h);
    }
    HWND launcher_ = nullptr;
    std::vector<HANDLE> events_;
};

TEST_F(Signals, NoticesReachTheLauncherWindowFromTheSystem) {
    // The order of the rows matters to the checks after the loop, which read what the last signal
    // of each kind left: the line on, light level 10, the jack out. For light and earjack the
    // wParam carries the value, as in "light 5" giving 5 and "earjack in" giving 1.
    struct Case {
        const char* args;
        UINT msg;
        WPARAM wParam;
    } cases[] = {
        {"signal ac off", 13570, 0},        {"signal ac off", 13570, 0},  // every removal, also repeated
        {"signal ac on", 13569, 0},         {"signal battery critical", 29969, 0},
        {"signal light 5", 13571, 5},       {"signal light 0", 13571, 0},
        {"signal light 10", 13571, 10},     {"signal powerkey long", 13825, 0},
        {"signal touchlock on", 13826, 0},  {"signal touchlock off", 13827, 0},
        {"signal earjack in", 1223, 1},     {"signal earjack out", 1223, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ClearLog();
        // Starts as a value other than the expected 0, so a handler that never ran cannot pass for
        // the system.
        DWORD sender = 0xFFFFFFFF;
        OnMessage(c.msg, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            sender = wce::GetMessageSenderProcessId();
            return DefWindowProcW(h, m, w, l);
        });
        auto r = Devicectl(c.args);
        ASSERT_EQ(r.code, 0) << r.out;
        ASSERT_TRUE(PumpUntil([&] { return Has(c.msg, launcher_); })) << r.out;
        auto log = Log();
        for (auto& s : log) {
            if (s.msg == c.msg) {
                EXPECT_EQ(s.wp, c.wParam);
            }
        }
        // The log was cleared for this row, so the second "ac off" must bring a notice of its own,
        // and no row may bring two.
        EXPECT_EQ(Count(c.msg, launcher_), 1);
        EXPECT_EQ(sender, 0u) << "the notices come from the system, whose sender id is 0";
        ClearHandlers();
    }
    // The line and battery as the programs read them, and the jack in the registry.
    SYSTEM_POWER_STATUS_EX2 s{};
    GetSystemPowerStatusEx2(&s, sizeof s, TRUE);
    EXPECT_EQ(s.ACLineStatus, AC_LINE_ONLINE);
    // The default 7 tells a missing value from the 0 that "earjack out" stores.
    EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"EarJack", 7), 0u);
    EXPECT_NE(Devicectl("state").out.find("light sensor: 10"), std::string::npos);
}

TEST_F(Signals, EventsAndTheirDataAndTheLineState) {
    HANDLE key = OpenEventW(EVENT_ALL_ACCESS, FALSE, wce::dev::kEventPowerKey);
    HANDLE detect = OpenEventW(EVENT_ALL_ACCESS, FALSE, wce::dev::kEventAvInDetect);
    HANDLE sync = OpenEventW(EVENT_ALL_ACCESS, FALSE, wce::dev::kEventSyncLock);
    ASSERT_TRUE(key && detect && sync);
    EXPECT_EQ(Devicectl("signal powerkey short").code, 0);
    EXPECT_EQ(WaitForSingleObject(key, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(Devicectl("signal rearcam on").code, 0);
    EXPECT_EQ(WaitForSingleObject(detect, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(GetEventData(detect), 1u);
    EXPECT_EQ(WaitForSingleObject(sync, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(GetEventData(sync), 0x11u);
    EXPECT_NE(Devicectl("state").out.find("AV signal: rear camera"), std::string::npos);
    // The rear camera has not been signalled off here: the same event's data goes from 1 to 3.
    EXPECT_EQ(Devicectl("signal avin on").code, 0);
    EXPECT_EQ(WaitForSingleObject(detect, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(GetEventData(detect), 3u);
    for (HANDLE h : {key, detect, sync}) CloseHandle(h);

    EXPECT_EQ(Devicectl("signal ac off").code, 0);
    SYSTEM_POWER_STATUS_EX2 s{};
    GetSystemPowerStatusEx2(&s, sizeof s, TRUE);
    EXPECT_EQ(s.ACLineStatus, AC_LINE_OFFLINE);
    EXPECT_EQ(Devicectl("signal ac on").code, 0);

    // Wrong usage ends with code 2: no event, no value, a word the event does not take ("earjack"
    // takes in or out), or a light level such as 7.
    for (const char* bad : {"signal", "signal ac", "signal ac maybe", "signal light 7", "signal battery low",
                            "signal wake now", "signal earjack on"})
        EXPECT_EQ(Devicectl(bad).code, 2) << bad;
}

TEST_F(Signals, WakeEndsASuspend) {
    // The suspend call returns only after the wake, so it runs on its own thread, and the flag
    // both threads use is atomic.
    std::atomic<bool> returned{false};
    std::thread sleeper([&] {
        SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, POWER_FORCE);
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([] { return Devicectl("state").out.find("power: suspended") != std::string::npos; }));
    // Checked only once the state says suspended, so a false flag means the call is still waiting,
    // not that the thread has yet to start.
    EXPECT_FALSE(returned);
    auto r = Devicectl("signal wake");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("the unit wakes"), std::string::npos) << r.out;
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }));
    sleeper.join();
    // The count covers the device's suspends so far, so 1 holds only if nothing suspended it
    // before this test.
    EXPECT_NE(Devicectl("state").out.find("power: on (suspends 1)"), std::string::npos);
}

}  // namespace
