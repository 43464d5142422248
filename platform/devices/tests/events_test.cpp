// The platform's named events: created in their power-on state, and the AV signals' event data as a
// program waiting in another process sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/devices/platform_events.h"
#include "tests/support/child.h"

namespace {

using namespace wce::dev;

class PlatformEvents : public ::testing::Test {
protected:
    void SetUp() override { held_ = CreatePlatformEvents(); }
    void TearDown() override {
        for (HANDLE h : held_) CloseHandle(h);
    }
    std::vector<HANDLE> held_;
};

TEST_F(PlatformEvents, ExistAtPowerOnState) {
    EXPECT_EQ(held_.size(), 9u);
    // The names as the programs open them, written out rather than taken from the platform's header.
    for (const WCHAR* name : {u"AV IN DETECT", u"RCAM_EVENT_TRIP", u"SYNC LOCK", u"EVENT_POWERKEY_PRESSED",
                              u"EVENT_NAME_MICOM_UPDATE", u"JackInterruptEvent", u"BackLightLevelChangeEvent",
                              u"PowerManager/ActivityTimer/SystemActivity"}) {
        HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_EQ(GetEventData(h), 0u);
        CloseHandle(h);
    }
    HANDLE remocon = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVENT_NAME_REMOCON_ENABLE");
    ASSERT_NE(remocon, nullptr);
    EXPECT_EQ(WaitForSingleObject(remocon, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(remocon, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "manual reset: stays set";
    CloseHandle(remocon);

    PressPowerKey();
    HANDLE key = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVENT_POWERKEY_PRESSED");
    EXPECT_EQ(WaitForSingleObject(key, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(key, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "auto reset: one press, one wake";
    CloseHandle(key);

    // A player's activity ping: open, EventModify(EVENT_SET), close; the event is auto-reset.
    HANDLE activity = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"PowerManager/ActivityTimer/SystemActivity");
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(EventModify(activity, EVENT_SET));
    EXPECT_EQ(WaitForSingleObject(activity, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(activity, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(activity);
}

// A program's AV watcher: waits for one signal of the event and ends with 100 + the event's data.
HU_CHILD(av_watcher) {
    std::u16string name(args.at(0).begin(), args.at(0).end());
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
    if (!h) return 1;
    if (WaitForSingleObject(h, 10000) != WAIT_OBJECT_0) return 2;
    DWORD data = GetEventData(h);
    CloseHandle(h);
    return data < 100 ? static_cast<int>(100 + data) : 3;
}

TEST_F(PlatformEvents, AvSignalsCarryTheirDataToAnotherProcess) {
    struct Step {
        const char* what;
        void (*signal)(bool);
        bool on;
        DWORD detect, sync;
    } steps[] = {
        // Detection data: 1 the rear camera, other odd values the AV input; "SYNC LOCK": bit 4 the
        // rear camera, bit 0 a signal in sync (the numbers the programs test, written out).
        {"rear camera on", SignalRearCamera, true, 1, 0x11},
        {"rear camera off", SignalRearCamera, false, 0, 0x10},
        {"AV input on", SignalAvInput, true, 3, 0x01},
        {"AV input off", SignalAvInput, false, 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // Each watcher takes its one wake whether it waits before or after the signal (auto reset).
        auto detect = hu::StartChild("av_watcher", {"AV IN DETECT"});
        auto trip = hu::StartChild("av_watcher", {"RCAM_EVENT_TRIP"});
        auto sync = hu::StartChild("av_watcher", {"SYNC LOCK"});
        s.signal(s.on);
        EXPECT_EQ(detect.Wait(), static_cast<int>(100 + s.detect));
        EXPECT_EQ(trip.Wait(), static_cast<int>(100 + s.detect));
        EXPECT_EQ(sync.Wait(), static_cast<int>(100 + s.sync));
    }
    // The first check of a starting program reads the data without waiting: it stays.
    SignalRearCamera(true);
    HANDLE detect = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"AV IN DETECT");
    EXPECT_EQ(GetEventData(detect), 1u);
    CloseHandle(detect);
}

}  // namespace
