// The watch threads: the AV detection and "SYNC LOCK" handling (InputSignal, broadcasts, the camera
// viewer's start handed to the frame, "EVENT_AFTER_REARCAM"), the threads on the named events and
// their end, the clock text and thread, day and night by month, the day/night backlight, the
// speed-dependent volume, and the start-up storage notifications.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/LaunFunction.h"
#include "launcher/StorageNotice.h"
#include "launcher/tests/func_fakes.h"
#include "launcher/tests/func_util.h"
#include "platform/afx/afxwin.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/windowing/tests/support.h"

namespace {

using functest::FakeFrameSide;
using functest::FakeSystemIo;
using functest::RegDword;
using functest::Msgs;

// Drives CLaunFunction with FakeSystemIo and FakeFrameSide in the places of the system and the
// frame, and checks what comes out: registry values, broadcasts reaching a listener window,
// messages and timers noted by the fakes, and mixer levels. The pure tests call functions with no
// fixture; the others build on Watch, which resets the registry and the message log before each
// test. Many tests call a handler on their own thread. Others start the real watcher threads,
// signal named events and wait for an effect before they go on.
constexpr const char16_t* kCamvista = u"Software\\Vantelric\\Camvista";

// Year and day are fixed, since the tests vary only month, hour and minute. The month is not
// checked, so that impossible ones can be passed on purpose.
SYSTEMTIME At(int month, int hour, int minute) {
    SYSTEMTIME t{};
    t.wYear = 2013;
    t.wMonth = static_cast<WORD>(month);
    t.wDay = 7;
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    return t;
}

// The table holds clock times as hhmm numbers, and both ends belong to the day. For January, 7:46
// is night, 7:47 and 17:25 are day, and 17:26 is night again.
TEST(WatchPure, DayAndNightByMonth) {
    struct Daylight {
        int from, until;
    } table[12] = {{747, 1725}, {736, 1755}, {703, 1826}, {619, 1826}, {538, 1921}, {513, 1947},
                   {514, 1957}, {535, 1921}, {601, 1902}, {627, 1815}, {656, 1735}, {727, 1714}};
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        const Daylight& d = table[m - 1];
        auto night = [&](int hhmm, int delta) {
            // The shift is made in minutes, because hhmm numbers do not count on evenly across an
            // hour. 747 becomes 467 minutes, less one is 466, which is passed on as 7:46.
            int minutes = hhmm / 100 * 60 + hhmm % 100 + delta;
            return CLaunFunction::IsNightTime(At(m, minutes / 60, minutes % 60)) != FALSE;
        };
        EXPECT_TRUE(night(d.from, -1));
        EXPECT_FALSE(night(d.from, 0));
        EXPECT_FALSE(night(d.until, 0));
        EXPECT_TRUE(night(d.until, 1));
        EXPECT_TRUE(night(0, 0));
        EXPECT_TRUE(night(2359, 0));
        EXPECT_FALSE(night(1200, 0));
    }
    // A month outside 1 to 12 has no daylight times and counts as day, even at midnight, which is
    // night in all twelve real months.
    for (int bad : {0, 13, 255}) EXPECT_FALSE(CLaunFunction::IsNightTime(At(bad, 0, 0))) << bad;
}

TEST(WatchPure, ClockTexts) {
    struct {
        int hour, minute;
        const char16_t* text;
    } cases[] = {{0, 5, u"00:05 AM"},  {0, 0, u"00:00 AM"},  {11, 59, u"11:59 AM"},
                 {12, 30, u"12:30 AM"}, {12, 0, u"12:00 AM"}, {13, 5, u"01:05 PM"},
                 {23, 59, u"11:59 PM"}, {22, 10, u"10:10 PM"}};
    for (auto& c : cases) {
        WCHAR out[16];
        CLaunFunction::FormatClockText(At(1, c.hour, c.minute), out, 16);
        EXPECT_EQ(std::u16string(out), c.text) << c.hour << ":" << c.minute;
    }
    // Six units hold five characters and the terminator, so "01:05 PM" is cut to "01:05". The
    // filling of x would show up in the comparison if the terminator were left out.
    WCHAR small[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    CLaunFunction::FormatClockText(At(1, 13, 5), small, 6);
    EXPECT_EQ(std::u16string(small), u"01:05");
    WCHAR none[1] = {u'x'};
    // With a size of 0 there is no room even for a terminator, so nothing may be written.
    CLaunFunction::FormatClockText(At(1, 13, 5), none, 0);
    EXPECT_EQ(none[0], u'x');
}

// Each step is tried on both sides of its edge: 59 gives no target (-1), 60 and 79 give 16, 80
// gives 18, and from 100 on it stays at 20. A speed of -1 gives no target either.
TEST(WatchPure, SpeedVolumeTargets) {
    struct {
        int speed, target;
    } cases[] = {{-1, -1}, {0, -1}, {59, -1}, {60, 16}, {79, 16}, {80, 18}, {99, 18}, {100, 20}, {250, 20}};
    for (auto& c : cases) EXPECT_EQ(CLaunFunction::SpeedVolumeTarget(c.speed), c.target) << c.speed;
}

// Storage notifications as the platform writes them: {class, reserved, attached, name bytes, name}.
std::vector<unsigned char> Notice(bool attached, const std::u16string& name, int nameBytes = INT32_MIN,
                                  std::size_t pad = 2) {
    // The header is 28 bytes: the first 20 stay zero here, the attached flag is at 20, the name's
    // length in bytes at 24, and the name follows at 28.
    std::vector<unsigned char> m(28, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        // Numbers are written lowest byte first, as are the name's characters below.
        for (int i = 0; i < 4; ++i) m[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put(20, attached ? 1 : 0);
    // INT32_MIN asks for the true length, 10 bytes for "SDMMC". Another value goes in as given,
    // even a negative one, so a test can claim a length that does not fit the name.
    put(24, static_cast<std::uint32_t>(nameBytes != INT32_MIN ? nameBytes : static_cast<int>(name.size() * 2)));
    for (char16_t c : name) {
        m.push_back(static_cast<unsigned char>(c));
        m.push_back(static_cast<unsigned char>(c >> 8));
    }
    // The padding acts as the name's terminator and is not counted in the true length.
    m.insert(m.end(), pad, 0);
    return m;
}

TEST(WatchPure, StorageNoticeReader) {
    StorageNotice n;
    auto parse = [&](const std::vector<unsigned char>& m) { return ParseStorageNotice(m.data(), m.size(), &n); };
    ASSERT_TRUE(parse(Notice(true, u"SDMMC")));
    EXPECT_TRUE(n.attached);
    EXPECT_EQ(n.name, u"SDMMC");
    ASSERT_TRUE(parse(Notice(false, u"USB Disk")));
    EXPECT_FALSE(n.attached);
    EXPECT_EQ(n.name, u"USB Disk");
    // The 14 bytes are the 10 of the name and the 4 of zero padding, so the reader has to stop at
    // the first zero character rather than trust the length.
    ASSERT_TRUE(parse(Notice(true, u"SDMMC", 14, 4)));  // a length that counts the terminator ends there
    EXPECT_EQ(n.name, u"SDMMC");
    EXPECT_FALSE(parse(Notice(true, u"SDMMC", 11)));       // odd
    EXPECT_FALSE(parse(Notice(true, u"SDMMC", -2)));       // negative
    // Without padding the message has 28 + 10 = 38 bytes, so a name of 64 bytes would run beyond
    // its end.
    EXPECT_FALSE(parse(Notice(true, u"SDMMC", 64, 0)));    // past the message
    EXPECT_FALSE(parse(std::vector<unsigned char>(27)));  // shorter than the header
    // The length is truthful here, 80 bytes of name in a message of 110, so only the size itself
    // can be the ground for refusal.
    EXPECT_FALSE(parse(Notice(true, std::u16string(40, u'a'))));  // longer than a message may be
    EXPECT_FALSE(ParseStorageNotice(nullptr, 40, &n));
}

// The common ground of the tests with state: a CLaunFunction joined to both fakes, and one window
// that records the broadcasts.
class Watch : public wmtest::ServerSuite {
protected:
    void SetUp() override {
        functest::ClearLauncherRegistry();
        wmtest::RegisterRecorder(u"FuncWatchRec");
        // The window is static and made only once, so the later tests, those of SpeedVolume
        // included, listen with the same one.
        if (!listener) listener = wmtest::MakeWindow(u"FuncWatchRec", u"watch-listener", WS_POPUP, RECT{0, 0, 10, 10});
        fm.SetSystemIo(&io);
        fm.SetFrameSide(&side);
        fm.LoadProgramTable();
        // Messages still on their way from the window's creation or an earlier test are let in
        // first and then dropped, so that the test begins with an empty log.
        wmtest::Pump(50);
        wmtest::ClearLog();
    }
    static Msgs Arrived() { return functest::AvBroadcasts(listener); }
    // The launcher's broadcasts that arrived, in order: waits for the `expected` count, then a little
    // longer for any beyond it.
    static Msgs Seen(std::size_t expected) {
        wmtest::PumpUntil([&] { return Arrived().size() >= expected; }, 10000);
        wmtest::Pump(50);
        Msgs out = Arrived();
        // Emptying the log makes each call report only what came since the last one. When 0 is
        // expected, the first wait ends at once and the 50 ms alone look for unwanted broadcasts.
        wmtest::ClearLog();
        return out;
    }

    static HWND listener;
    FakeSystemIo io;
    FakeFrameSide side;
    // Declared after the fakes, so that it is destroyed before them: it holds their addresses, and
    // its threads may use them until its destructor has ended them.
    CLaunFunction fm;
};
HWND Watch::listener = nullptr;

// One row of the two event tables. The broadcasts are compared in order and with their parameters;
// cameraStart is looked at only in the detection table.
struct AvCase {
    const char* name;
    DWORD data;
    DWORD autoStart;
    bool firstCheckPending;
    bool gamesRun;
    DWORD inputSignal;  // 0xFF: not written
    Msgs broadcasts;
    bool cameraStart;
};

const std::pair<WPARAM, LPARAM> On{1, 0}, Off{0, 0}, Key{1, 4}, Black{1, 3};

// The data tells the source: 1 is the camera, 3 and 5 are an AV input, 0 is no signal. The
// viewer's start is posted only with automatic start on, the first check done and no games
// running. While the check is pending or the games run, the camera's signal is not written or
// broadcast, but the key notice still goes out. An AV input is not held back by the pending check.
TEST_F(Watch, DetectionEventTable) {
    const AvCase cases[] = {
        {"camera, automatic start", 1, 1, false, false, 1,
         {{WM_LAUN_REARCAM_SIGNAL, On}, {WM_LAUN_AVIN_NOTIFY, Key}}, true},
        {"camera while the games run", 1, 1, false, true, 0xFF, {{WM_LAUN_AVIN_NOTIFY, Key}}, false},
        {"camera before the first check", 1, 1, true, false, 0xFF, {{WM_LAUN_AVIN_NOTIFY, Key}}, false},
        {"camera without automatic start", 1, 0, false, false, 1,
         {{WM_LAUN_REARCAM_SIGNAL, On}, {WM_LAUN_AVIN_NOTIFY, Key}}, false},
        {"AV input", 3, 1, false, false, 1, {{WM_LAUN_REARCAM_SIGNAL, On}, {WM_LAUN_AVIN_NOTIFY, Key}}, false},
        {"AV input before the first check", 5, 1, true, false, 1,
         {{WM_LAUN_REARCAM_SIGNAL, On}, {WM_LAUN_AVIN_NOTIFY, Key}}, false},
        {"signal gone", 0, 1, false, false, 0, {{WM_LAUN_REARCAM_SIGNAL, Off}, {WM_LAUN_AVIN_NOTIFY, Black}}, false},
        {"signal gone without automatic start", 0, 0, false, false, 0, {{WM_LAUN_REARCAM_SIGNAL, Off}}, false},
    };
    for (const AvCase& c : cases) {
        SCOPED_TRACE(c.name);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, kCamvista, u"AutoStart", c.autoStart);
        // No handler writes 0xFF in these rows, so finding it afterwards means that the value was
        // left alone.
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, kCamvista, u"InputSignal", 0xFF);
        fm.m_bFirstCheckAVlSync = c.firstCheckPending;
        io.processes = c.gamesRun ? std::vector<std::u16string>{u"Gamedeck.exe"} : std::vector<std::u16string>{};
        // The fake keeps adding to this list, so it is emptied for the count below to cover this
        // row only.
        side.posted.clear();
        fm.OnAVDetect(c.data);
        EXPECT_EQ(RegDword(kCamvista, u"InputSignal"), c.inputSignal);
        EXPECT_EQ(Seen(c.broadcasts.size()), c.broadcasts);
        EXPECT_EQ(side.Count(WM_LAUN_REARCAM_START), c.cameraStart ? 1 : 0);
        EXPECT_TRUE(side.started.empty());  // the worker never starts a program itself
    }
}

TEST_F(Watch, AfterRearCamEventMadeForTheCameraAndSetWhenTheSignalGoes) {
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kCamvista, u"AutoStart", 1);
    fm.m_bFirstCheckAVlSync = FALSE;
    // A manual-reset event that starts out set: looking at it does not clear it, so the time-out
    // below can only come from a reset inside OnAVDetect.
    HANDLE after = CreateEventW(nullptr, TRUE, TRUE, hu::ipc::kEventAfterRearCam);  // left set from before
    ASSERT_NE(after, nullptr);
    fm.OnAVDetect(1);
    // Reset for the camera viewer, which sets it when it is done.
    EXPECT_EQ(WaitForSingleObject(after, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_NE(fm.m_hAfterRearCamEvent, nullptr);
    // The frame's thread waiting for it goes on when the signal goes.
    std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(after, 5000), static_cast<DWORD>(WAIT_OBJECT_0)); });
    fm.OnAVDetect(0);
    waiter.join();
    CloseHandle(after);
}

// Bit 0x10 marks the camera and bit 0x01 a signal in sync, so 0x11 is the camera in sync and 0x00
// an AV input out of sync. Losing the camera is broadcast as WM_LAUN_REARCAM_OFF, losing an AV
// input as WM_LAUN_REARCAM_SIGNAL with zeros. With automatic start on, the camera in sync changes
// nothing here.
TEST_F(Watch, SyncLockTable) {
    const AvCase cases[] = {
        {"camera in sync, automatic start", 0x11, 1, false, false, 0xFF, {}, false},
        {"camera in sync, no automatic start", 0x11, 0, false, false, 1, {{WM_LAUN_REARCAM_SIGNAL, On}}, false},
        {"camera in sync before the first check", 0x11, 0, true, false, 0xFF, {}, false},
        {"camera out of sync", 0x10, 1, false, false, 0, {{WM_LAUN_REARCAM_OFF, Off}}, false},
        {"AV input in sync", 0x01, 1, true, false, 1, {{WM_LAUN_REARCAM_SIGNAL, On}}, false},
        {"AV input out of sync", 0x00, 1, false, false, 0, {{WM_LAUN_REARCAM_SIGNAL, Off}}, false},
    };
    for (const AvCase& c : cases) {
        SCOPED_TRACE(c.name);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, kCamvista, u"AutoStart", c.autoStart);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, kCamvista, u"InputSignal", 0xFF);
        fm.m_bFirstCheckAVlSync = c.firstCheckPending;
        fm.OnAVSyncLock(c.data);
        EXPECT_EQ(RegDword(kCamvista, u"InputSignal"), c.inputSignal);
        EXPECT_EQ(Seen(c.broadcasts.size()), c.broadcasts);
    }
}

TEST_F(Watch, FirstCameraCheckRunsOnce) {
    HANDLE detect = CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventAvInDetect);
    HANDLE sync = CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventSyncLock);
    // This only attaches the value to the event and does not signal it, so the watcher thread
    // stays asleep and what follows is the work of the first check.
    SetEventData(detect, 1);
    ASSERT_EQ(fm.StartWatchAVSignal(), 1);
    EXPECT_EQ(fm.FirstCheckRearCamSignalOnce(), 1);
    ASSERT_EQ(side.started.size(), 1u);
    // The first check starts the viewer itself, through the frame's side, whereas the watcher's
    // handler only posts a request for it.
    EXPECT_EQ(side.started[0], (std::pair<int, std::u16string>{PROG_CAMVISTA, u"AV_AUTORUN"}));
    EXPECT_EQ(RegDword(kCamvista, u"InputSignal"), 1u);
    EXPECT_EQ(Seen(1), (Msgs{{WM_LAUN_REARCAM_SIGNAL, On}}));
    EXPECT_EQ(fm.FirstCheckRearCamSignalOnce(), 0);  // only the first call looks
    EXPECT_EQ(side.started.size(), 1u);
    EXPECT_TRUE(fm.EndWatchAVSignal());
    EXPECT_TRUE(fm.EndWatchAVEvent());
    CloseHandle(detect);
    CloseHandle(sync);

    // Without automatic start only the value is written; without a signal nothing.
    CLaunFunction other;
    // Having looked once is remembered per object, so a second object is needed to see the check
    // run again.
    other.SetFrameSide(&side);
    detect = CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventAvInDetect);
    SetEventData(detect, 3);
    other.StartWatchAVSignal();
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kCamvista, u"AutoStart", 0);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kCamvista, u"InputSignal", 0);
    EXPECT_EQ(other.FirstCheckRearCamSignalOnce(), 0);
    EXPECT_EQ(RegDword(kCamvista, u"InputSignal"), 1u);
    // The fake is shared by both objects and was not emptied, so the 1 is still the first object's
    // start.
    EXPECT_EQ(side.started.size(), 1u);
    other.EndWatchAVSignal();
    other.EndWatchAVEvent();
    CloseHandle(detect);
}

// The watchers on the platform's named events, from signal to effect, and their end.
TEST_F(Watch, WatchersFollowTheNamedEventsAndEndWhenAsked) {
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kCamvista, u"AutoStart", 0);
    HANDLE detect = CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventAvInDetect);
    HANDLE sync = CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventSyncLock);
    ASSERT_EQ(fm.StartWatchAVSignal(), 1);
    // While the first check is pending the handlers hold back some camera events; clearing the
    // mark puts the watchers into their normal running state.
    fm.m_bFirstCheckAVlSync = FALSE;

    // The two watchers are threads of their own: the order of their broadcasts follows the order of
    // the signals only when the first watcher is done before the second signal.
    SetEventData(detect, 3);
    // The data has to be attached before the signal, because the watcher may wake and read it at
    // once.
    SetEvent(detect);
    EXPECT_TRUE(wmtest::WaitUntil([] { return RegDword(kCamvista, u"InputSignal") == 1; }));
    EXPECT_EQ(Seen(2), (Msgs{{WM_LAUN_REARCAM_SIGNAL, On}, {WM_LAUN_AVIN_NOTIFY, Key}}));
    SetEventData(sync, 0x10);
    SetEvent(sync);
    EXPECT_TRUE(wmtest::WaitUntil([] { return RegDword(kCamvista, u"InputSignal") == 0; }));
    EXPECT_EQ(Seen(1), (Msgs{{WM_LAUN_REARCAM_OFF, Off}}));

    // Each ends by itself when woken (TRUE), not by the end of the wait for it.
    EXPECT_TRUE(fm.EndWatchAVSignal());
    EXPECT_TRUE(fm.EndWatchAVEvent());
    EXPECT_EQ(fm.m_pThreadAVSignal, nullptr);
    EXPECT_EQ(fm.m_hAVDetectEvent, nullptr);
    EXPECT_EQ(fm.m_hSyncLockEvent, nullptr);
    // Nothing listens any more.
    SetEventData(detect, 3);
    SetEvent(detect);
    wmtest::Pump(100);
    // The 0 comes from the sync step above. A watcher still alive would have turned the 3 into a
    // 1.
    EXPECT_EQ(RegDword(kCamvista, u"InputSignal"), 0u);
    EXPECT_FALSE(fm.EndWatchAVSignal());  // no thread left
    CloseHandle(detect);
    CloseHandle(sync);
}

TEST_F(Watch, TripComputerUnitsWatchTheirOwnEvent) {
    // This value makes the object take the trip computer's event for its detection event. The
    // usual one is not created here, so the start can succeed only through the other.
    wce::reg::SetString(HKEY_CURRENT_USER, u"SOFTWARE\\Tripdial", u"TRIP_COM_VER", u"TFT-1");
    HANDLE trip = CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventRearCamTrip);
    ASSERT_EQ(fm.StartWatchAVSignal(), 1);  // "SYNC LOCK" missing: the signal watcher alone
    EXPECT_NE(fm.m_pThreadAVSignal, nullptr);
    EXPECT_EQ(fm.m_pThreadAVEvent, nullptr);
    fm.m_bFirstCheckAVlSync = FALSE;
    SetEventData(trip, 0);
    SetEvent(trip);
    // The 7 is what RegDword gives for a missing value, so a 0 can only have been written by the
    // watcher.
    EXPECT_TRUE(wmtest::WaitUntil([] { return RegDword(kCamvista, u"InputSignal", 7) == 0; }));
    EXPECT_TRUE(fm.EndWatchAVSignal());
    CloseHandle(trip);
    // No detection event at all: no signal watcher.
    CLaunFunction none;
    none.SetFrameSide(&side);
    // The trip event's handle was closed above and no other detection event was made, so there is
    // nothing to watch.
    EXPECT_EQ(none.StartWatchAVSignal(), 0);
    EXPECT_EQ(none.m_pThreadAVSignal, nullptr);
}

TEST_F(Watch, DestructionEndsRunningWatchers) {
    HANDLE detect = CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventAvInDetect);
    HANDLE sync = CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventSyncLock);
    // Made outside the block so that it outlives the object whose threads sleep through it.
    FakeSystemIo sleepy;
    sleepy.realSleep = true;
    {
        CLaunFunction local;
        local.SetFrameSide(&side);
        local.SetSystemIo(&sleepy);
        // The speed thread arms its timer only while automatic volume is not turned off, and that
        // timer is the sign of life awaited below.
        local.m_bAutoVolumeOff = FALSE;
        local.StartWatchAVSignal();
        local.StartWatchSpeedVolume();
        local.StartGPSLog();
        local.ResumeGPSLog();
        EXPECT_TRUE(wmtest::WaitUntil([&] { return side.TimerCount(TIMER_SPEED_VOLUME) > 0; }));  // running
        EXPECT_NE(local.m_pThreadAVSignal, nullptr);
        EXPECT_NE(local.m_pThreadGPSLog, nullptr);
    }
    // Getting here at all is the main result: the destructor came back with the watchers running.
    // The timers noted earlier are still in the fake, which the object does not own.
    EXPECT_GT(side.TimerCount(TIMER_SPEED_VOLUME), 0);
    CloseHandle(detect);
    CloseHandle(sync);
}

TEST_F(Watch, ClockThreadTicksIntoTheFrameAndEnds) {
    FakeSystemIo sleepy;
    sleepy.realSleep = true;
    fm.SetSystemIo(&sleepy);
    // As the frame's start-up makes it: suspended, deleting itself.
    fm.m_pThreadTime = AfxBeginThread(CLaunFunction::ThreadWatchTimeProc, &fm, THREAD_PRIORITY_BELOW_NORMAL, 0,
                                      CREATE_SUSPENDED);
    ASSERT_NE(fm.m_pThreadTime, nullptr);
    // The exit flag must be down before the thread is resumed, or the thread could see it and end
    // without a tick.
    fm.m_bTimeExit = FALSE;
    // Whatever its name says, this is the call that sets the suspended clock thread going.
    fm.ResumeWatchSDCard();
    fm.ResumeWatchSDCard();  // a second resume changes nothing
    EXPECT_TRUE(wmtest::WaitUntil([&] { return side.Count(WM_LAUN_CLOCK_TICK) >= 2; }, 5000));
    SYSTEMTIME now;
    GetLocalTime(&now);
    {
        // The clock thread writes these fields of the fake, so they are read under its lock.
        std::lock_guard<std::mutex> g(side.mu);
        EXPECT_EQ(side.clock.wHour, now.wHour);
        EXPECT_GE(side.clockStores, 2);
    }
    WCHAR expected[16];
    // The text is compared with the time the object stored for itself, not with the time read
    // above, so a minute that turns in between does no harm.
    CLaunFunction::FormatClockText(fm.m_stCurTime, expected, 16);
    EXPECT_EQ(std::u16string(fm.m_szClockText), std::u16string(expected));
    EXPECT_TRUE(fm.EndWatchSTime());
    EXPECT_EQ(fm.m_pThreadTime, nullptr);
    EXPECT_FALSE(fm.EndWatchSTime());

    // One that was never resumed ends too.
    fm.m_pThreadTime = AfxBeginThread(CLaunFunction::ThreadWatchTimeProc, &fm, THREAD_PRIORITY_BELOW_NORMAL, 0,
                                      CREATE_SUSPENDED);
    fm.m_bTimeExit = FALSE;
    // A suspended thread cannot see the exit flag by itself; TRUE here shows that the end also
    // reaches a thread which never ran.
    EXPECT_TRUE(fm.EndWatchSTime());

    // The frame closing ends it and no tick is posted after.
    fm.m_pThreadTime = AfxBeginThread(CLaunFunction::ThreadWatchTimeProc, &fm, THREAD_PRIORITY_BELOW_NORMAL, 0,
                                      CREATE_SUSPENDED);
    fm.m_bTimeExit = FALSE;
    fm.ResumeWatchSDCard();
    side.closing = true;
    const int ticks = side.Count(WM_LAUN_CLOCK_TICK);
    EXPECT_TRUE(fm.EndWatchSTime());
    // One more tick is allowed for a pass that was already past its look at the closing flag when
    // the count was taken.
    EXPECT_LE(side.Count(WM_LAUN_CLOCK_TICK), ticks + 1);
}

// The clock is valid once either hive marks it; without a mark HKLM gets a 0, and keeps it.
TEST_F(Watch, ClockValidityMarks) {
    // Stands for a value that is not there, both in the set-up, where it is then not written, and
    // as RegDword's answer for a missing one.
    constexpr DWORD kNone = 0xFFFFFFFFu;
    const char16_t* key = u"Software\\Vantelric";
    const struct {
        DWORD user, machine;
        bool valid;
        DWORD machineAfter;
    } cases[] = {
        {kNone, kNone, false, 0}, {kNone, 0, false, 0}, {0, 0, false, 0},
        {1, kNone, true, kNone},  {0, 1, true, 1},      {kNone, 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "HKCU " << c.user << ", HKLM " << c.machine);
        // Both hives are emptied first, since a mark left by the row before would decide this one.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            HKEY k = nullptr;
            if (::RegOpenKeyExW(root, key, 0, 0, &k) == ERROR_SUCCESS) {
                ::RegDeleteValueW(k, u"ValidTime");
                ::RegCloseKey(k);
            }
        }
        if (c.user != kNone) wce::reg::SetDword(HKEY_CURRENT_USER, key, u"ValidTime", c.user);
        if (c.machine != kNone) wce::reg::SetDword(HKEY_LOCAL_MACHINE, key, u"ValidTime", c.machine);
        // The first call may write the 0 to HKLM; the second shows that finding this 0 does not
        // change the answer or the value.
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(fm.m_cGps.IsValidTime(), c.valid);
            EXPECT_EQ(RegDword(key, u"ValidTime", kNone), c.machineAfter);
        }
    }
    wce::reg::SetDword(HKEY_CURRENT_USER, key, u"ValidTime", 0);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, key, u"ValidTime", 0);
}

TEST_F(Watch, DayNightBacklight) {
    const char16_t* backlight = u"ControlPanel\\BackLight";
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"ValidTime", 1);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"DayBright", 9);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"NightBright", 3);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"HandChangeBright", 6);
    // Mode 1 follows day and night. In January the day runs from 7:47 to 17:25, so 20:00 calls for
    // the night level, 3.
    fm.m_nLCDBKLChangeMode = 1;
    fm.ApplyAutoBrightness(At(1, 20, 0), FALSE);
    EXPECT_EQ(RegDword(backlight, u"ACBacklightLevel"), 3u);
    EXPECT_EQ(fm.m_nBrightDecision, 1);
    // Applied only on a change between day and night.
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, backlight, u"ACBacklightLevel", 8);
    fm.ApplyAutoBrightness(At(1, 21, 0), FALSE);
    EXPECT_EQ(RegDword(backlight, u"ACBacklightLevel"), 8u);
    fm.ApplyAutoBrightness(At(1, 7, 47), FALSE);
    EXPECT_EQ(RegDword(backlight, u"ACBacklightLevel"), 9u);
    // Held by the frame, or without a valid clock: nothing.
    side.held = true;
    // Day was applied last, so 23:00 would be a change to level 3; that the 9 stays is due to the
    // hold alone.
    fm.ApplyAutoBrightness(At(1, 23, 0), FALSE);
    EXPECT_EQ(RegDword(backlight, u"ACBacklightLevel"), 9u);
    side.held = false;
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"ValidTime", 0);
    fm.ApplyAutoBrightness(At(1, 23, 0), FALSE);
    EXPECT_EQ(RegDword(backlight, u"ACBacklightLevel"), 9u);
    // Manual: the hand level, only when forced; the light sensor: nothing here.
    fm.m_nLCDBKLChangeMode = 0;
    fm.ApplyAutoBrightness(At(1, 23, 0), FALSE);
    EXPECT_EQ(RegDword(backlight, u"ACBacklightLevel"), 9u);
    fm.ApplyAutoBrightness(At(1, 23, 0), TRUE);
    EXPECT_EQ(RegDword(backlight, u"ACBacklightLevel"), 6u);
    fm.m_nLCDBKLChangeMode = 2;
    // Noon and forced, this would give 9 in mode 1 and 6 in manual mode. To tell "nothing" from a
    // new write of the hand level, note that only a change to another level would show here.
    fm.ApplyAutoBrightness(At(1, 12, 0), TRUE);
    EXPECT_EQ(RegDword(backlight, u"ACBacklightLevel"), 6u);
}

class SpeedVolume : public Watch {
protected:
    void SetUp() override {
        Watch::SetUp();
        // The receiver's speed is only read while the launcher holds the port; these tests give it.
        io.processes = {};
    }
    // Gives the registry and the mixer the same level and drops an earlier automatic one, so each
    // case starts from the user's own setting.
    void User(DWORD level, DWORD minSpeed = 60) {
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\Volume", u"Volume", level);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"MinSpeed", minSpeed);
        fm.ResumeWatchSpeedVolume();  // reads MinSpeed and clears the auto level
        fm.SetSpeakerVolume(static_cast<int>(level), FALSE);
    }
    // The level really in force in the mixer. The automatic volume changes this one, while the
    // registry keeps the user's.
    static DWORD Driver() { return wce::sound::Snapshot().speakerLevel; }
};

// The steps of a case build on each other. With level 18, 70 km/h has the target 16, which is
// lower and so ignored; 100 raises to 20; back at 70 the 20 stays, because a raise is undone only
// below the minimum speed; 30 brings back 18. With a minimum of 30, 45 km/h likewise keeps the 16
// reached at 60, and 29 returns to 12.
TEST_F(SpeedVolume, RaisedWithSpeedAndBackBelowTheMinimum) {
    struct Step {
        int speed;
        DWORD driver;
    };
    struct Case {
        const char* name;
        DWORD user, minSpeed;
        std::vector<Step> steps;
    } cases[] = {
        {"70 km/h with level 18 changes nothing", 18, 60, {{70, 18}, {100, 20}, {70, 20}, {30, 18}}},
        {"70 km/h with level 12", 12, 60, {{70, 16}, {85, 18}, {120, 20}, {59, 12}}},
        {"between the minimum and 59 nothing", 12, 30, {{45, 12}, {59, 12}, {60, 16}, {45, 16}, {29, 12}}},
        {"level 20 is never raised or lowered", 20, 60, {{100, 20}, {10, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        User(c.user, c.minSpeed);
        for (const Step& s : c.steps) {
            fm.ApplySpeedVolume(s.speed);
            EXPECT_EQ(Driver(), s.driver) << s.speed << " km/h";
            EXPECT_EQ(RegDword(u"ControlPanel\\Volume", u"Volume"), c.user);  // the user's level stays
        }
    }
}

TEST_F(SpeedVolume, ExternalSpeakerFollowsUnlessTurnedOff) {
    User(10);
    fm.SetExtVolume(10, FALSE);
    fm.ApplySpeedVolume(80);
    EXPECT_EQ(wce::sound::Snapshot().extLevel, 18u);
    User(10);
    // Both levels go back to 10, or the 18 of the first half could pass for a result of the
    // second.
    fm.SetExtVolume(10, FALSE);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"AUTOExtSpeaker", 0);
    fm.ApplySpeedVolume(80);
    EXPECT_EQ(Driver(), 18u);
    EXPECT_EQ(wce::sound::Snapshot().extLevel, 10u);
}

TEST_F(SpeedVolume, ReceiverSpeedNeedsThePortOrTheNavigationsLastSpeed) {
    User(10);
    fm.ApplySpeedVolume(90);
    EXPECT_EQ(Driver(), 18u);
    // The navigation program runs: its last speed stays and is applied.
    User(10);
    io.processes = {u"Tarvo.exe"};
    fm.ApplySpeedVolume(-1);
    // The -1 carries no speed and must not overwrite the stored 90, whose target is the 18 seen
    // next.
    EXPECT_EQ(fm.m_nSpeed.load(), 90);
    EXPECT_EQ(Driver(), 18u);
    // Neither runs and the port is not held: nothing.
    User(10);
    io.processes = {};
    fm.ApplySpeedVolume(-1);
    EXPECT_EQ(Driver(), 10u);
}

TEST_F(SpeedVolume, ThreadArmsTheFrameTimerWhileWanted) {
    io.realSleep = true;
    fm.m_bAutoVolumeOff = FALSE;
    ASSERT_EQ(fm.StartWatchSpeedVolume(), 1);
    EXPECT_TRUE(wmtest::WaitUntil([&] { return side.TimerCount(TIMER_SPEED_VOLUME) >= 2; }, 3000));
    {
        std::lock_guard<std::mutex> g(side.mu);
        EXPECT_EQ(side.timers.back(), (std::pair<UINT, UINT>{TIMER_SPEED_VOLUME, 50}));
    }
    // Each pass looks at the flags, may arm the timer, then sleeps 500 ms. On battery: the pass under
    // way may still arm it once; the passes after it (two whole ones awaited) do not.
    fm.m_bBatteryMode = TRUE;
    int n = side.TimerCount(TIMER_SPEED_VOLUME);
    DWORD slept = io.sleptMs;
    // The wait counts the thread's own sleep, not the clock, so a slow machine only makes it
    // longer. Of the three sleeps of 500 ms, the first may belong to the pass under way; the other
    // two close whole passes.
    EXPECT_TRUE(wmtest::WaitUntil([&] { return io.sleptMs >= slept + 1500; }, 30000));
    EXPECT_LE(side.TimerCount(TIMER_SPEED_VOLUME), n + 1);
    // Suspended: the thread stops at its next sleep, so at most the pass under way arms it.
    fm.m_bBatteryMode = FALSE;
    fm.SuspendWatchSpeedVolume();
    n = side.TimerCount(TIMER_SPEED_VOLUME);
    slept = io.sleptMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));  // three passes' time, with nothing to wait for
    EXPECT_LE(side.TimerCount(TIMER_SPEED_VOLUME), n + 1);
    // A sleep already begun may still be added to the sum, but not a second one.
    EXPECT_LE(io.sleptMs.load(), slept + 500);
    fm.ResumeWatchSpeedVolume();
    EXPECT_TRUE(wmtest::WaitUntil([&] { return side.TimerCount(TIMER_SPEED_VOLUME) > n; }, 3000));
    fm.SuspendWatchSpeedVolume();
    fm.EndWatchSpeedVolume();  // ends a suspended thread too
    EXPECT_EQ(fm.m_pThreadSpeedVolume, nullptr);
}

TEST_F(Watch, StartUpStorageNoticesHandTheCardToTheFrameOnce) {
    // Only the last two fit: the others have another name, a card that is gone, an odd length, or
    // a name that merely begins with "SDMMC".
    io.notifications = {Notice(true, u"USB Disk"), Notice(false, u"SDMMC"), Notice(true, u"SDMMC", 11),
                        Notice(true, u"SDMMCX"), Notice(true, u"SDMMC"), Notice(true, u"SDMMC")};
    fm.ReadStorageNotifications(nullptr, nullptr);
    // The queue is read to its end even though the card was already found at the fifth notice.
    EXPECT_TRUE(io.notifications.empty());
    EXPECT_EQ(side.Count(WM_LAUN_SDCARD_FOUND), 1);
    // Having handed over the card is remembered between calls, so a later notice posts nothing
    // more.
    io.notifications = {Notice(true, u"SDMMC")};
    fm.ReadStorageNotifications(nullptr, nullptr);
    EXPECT_EQ(side.Count(WM_LAUN_SDCARD_FOUND), 1);
}

}  // namespace
