// The function manager on the unit's simulated drivers rather than fakes: the guide line on
// "PIC1:", the channel on "TVP1:", the AV watchers on the platform's named events and its signals,
// the start-up storage notifications through a real queue, and the recorder link on "MTK1:" with
// the platform's peer playing the recorder. Processes and windows go through the real look-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc/gps_record.h"
#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/BBoxStream.h"
#include "launcher/LaunFunction.h"
#include "launcher/tests/func_fakes.h"
#include "launcher/tests/func_util.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "platform/devices/blackbox.h"
#include "platform/devices/msgqueue.h"
#include "platform/devices/platform_events.h"
#include "platform/devices/pnp.h"
#include "platform/devices/state_text.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

// A program of the table as the census sees it: this test binary installed under the program's
// name, showing a window of the given title (none for "-") until it is ended.
HU_CHILD(table_program) {
    if (!args.empty() && args[0] != "-") {
        std::u16string title(args[0].begin(), args[0].end());
        wmtest::RegisterRecorder(u"FuncTableProgram");
        wmtest::MakeWindow(u"FuncTableProgram", title.c_str(), WS_POPUP, RECT{0, 0, 10, 10});
    }
    return wmtest::RunLoop(30000);
}

namespace {

using functest::FakeFrameSide;
using functest::RegDword;
using functest::Msgs;

constexpr const char16_t* kCamvista = u"Software\\Vantelric\\Camvista";

bool StateHas(const std::string& text) { return wce::dev::DriverStateText().find(text) != std::string::npos; }

class DeviceLinks : public wmtest::ServerSuite {
protected:
    void SetUp() override {
        functest::ClearLauncherRegistry();
        wmtest::RegisterRecorder(u"FuncLinksRec");
        if (!listener) listener = wmtest::MakeWindow(u"FuncLinksRec", u"links-listener", WS_POPUP, RECT{0, 0, 10, 10});
        fm.SetFrameSide(&side);
        fm.LoadProgramTable();
        wmtest::Pump(50);
        wmtest::ClearLog();
    }
    // The launcher's AV broadcasts that arrived, sorted (two watchers post them): once `expected`
    // have come, and a little longer for any that should not.
    static Msgs SeenSorted(std::size_t expected) {
        auto seen = [] { return functest::AvBroadcasts(listener); };
        wmtest::PumpUntil([&] { return seen().size() >= expected; });
        wmtest::Pump(150);
        Msgs out = seen();
        wmtest::ClearLog();
        std::sort(out.begin(), out.end());
        return out;
    }
    static HWND listener;
    FakeFrameSide side;
    CLaunFunction fm;
};
HWND DeviceLinks::listener = nullptr;

TEST_F(DeviceLinks, GuideLineAndChannelReachTheDrivers) {
    EXPECT_EQ(fm.InitRearCamGuideLine(), 1);
    EXPECT_TRUE(StateHas("guide line on")) << wce::dev::DriverStateText();
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"CamGuideLine", 0);
    EXPECT_EQ(fm.InitRearCamGuideLine(), 1);
    EXPECT_TRUE(StateHas("guide line off")) << wce::dev::DriverStateText();
    EXPECT_TRUE(fm.SetChannel(7));
    EXPECT_TRUE(StateHas("TVP1: channel 7")) << wce::dev::DriverStateText();
}

TEST_F(DeviceLinks, WatchersFollowThePlatformsSignals) {
    std::vector<HANDLE> events = wce::dev::CreatePlatformEvents();  // as the device host holds them
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kCamvista, u"AutoStart", 1);
    ASSERT_EQ(fm.StartWatchAVSignal(), 1);
    ASSERT_NE(fm.m_pThreadAVEvent, nullptr);
    fm.m_bFirstCheckAVlSync = FALSE;
    const std::pair<WPARAM, LPARAM> on{1, 0}, off{0, 0}, key{1, 4}, black{1, 3};

    // AV input: both watchers report it.
    wce::dev::SignalAvInput(true);
    EXPECT_TRUE(wmtest::PumpUntil([] { return wmtest::Count(WM_LAUN_REARCAM_SIGNAL) >= 2; }));
    EXPECT_EQ(SeenSorted(3),
              (Msgs{{WM_LAUN_AVIN_NOTIFY, key}, {WM_LAUN_REARCAM_SIGNAL, on}, {WM_LAUN_REARCAM_SIGNAL, on}}));
    EXPECT_EQ(RegDword(kCamvista, u"InputSignal"), 1u);

    // The rear camera: the viewer's start is handed to the frame; "SYNC LOCK" leaves it to that.
    wce::dev::SignalRearCamera(true);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return side.Count(WM_LAUN_REARCAM_START) == 1; }));
    EXPECT_EQ(SeenSorted(2), (Msgs{{WM_LAUN_AVIN_NOTIFY, key}, {WM_LAUN_REARCAM_SIGNAL, on}}));
    HANDLE after = OpenEventW(EVENT_ALL_ACCESS, FALSE, hu::ipc::kEventAfterRearCam);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(WaitForSingleObject(after, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // The camera goes: everything reported, and a waiter for the viewer goes on.
    wce::dev::SignalRearCamera(false);
    EXPECT_EQ(WaitForSingleObject(after, wmtest::kWaitLimitMs), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(wmtest::PumpUntil([] { return wmtest::Count(WM_LAUN_REARCAM_OFF) >= 1; }));
    EXPECT_EQ(SeenSorted(3),
              (Msgs{{WM_LAUN_AVIN_NOTIFY, black}, {WM_LAUN_REARCAM_SIGNAL, off}, {WM_LAUN_REARCAM_OFF, off}}));
    EXPECT_EQ(RegDword(kCamvista, u"InputSignal"), 0u);
    CloseHandle(after);

    EXPECT_TRUE(fm.EndWatchAVSignal());
    EXPECT_TRUE(fm.EndWatchAVEvent());
    for (HANDLE h : events) CloseHandle(h);
}

TEST_F(DeviceLinks, StartUpNotificationsThroughAQueue) {
    functest::InsertCard();
    MSGQUEUEOPTIONS o{sizeof(MSGQUEUEOPTIONS), 0, 0, 96, TRUE};
    HANDLE queue = CreateMsgQueue(nullptr, &o);
    ASSERT_NE(queue, nullptr);
    HANDLE request = RequestDeviceNotifications(nullptr, queue, TRUE);  // the card present now is announced
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(WaitForSingleObject(queue, 3000), static_cast<DWORD>(WAIT_OBJECT_0));
    fm.ReadStorageNotifications(queue, nullptr);
    EXPECT_EQ(side.Count(WM_LAUN_SDCARD_FOUND), 1);
    // Out and in again during the watch: handled once a run.
    wce::dev::AnnounceVolume(u"SDMMC", false);
    wce::dev::AnnounceVolume(u"SDMMC", true);
    EXPECT_EQ(WaitForSingleObject(queue, 3000), static_cast<DWORD>(WAIT_OBJECT_0));
    fm.ReadStorageNotifications(queue, nullptr);
    EXPECT_EQ(side.Count(WM_LAUN_SDCARD_FOUND), 1);
    EXPECT_NE(WaitForSingleObject(queue, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // all read
    StopDeviceNotifications(request);
    CloseMsgQueue(queue);
    functest::RemoveCard();
}

// Starts this binary as the program at a device path, with a window titled `title` ("-": none).
PROCESS_INFORMATION StartAs(const std::u16string& devicePath, const std::string& title) {
    std::string host;
    EXPECT_EQ(wce::MapPath(devicePath, wce::PathMust::ParentExist, &host), 0u);
    std::filesystem::copy_file("/proc/self/exe", host, std::filesystem::copy_options::overwrite_existing);
    std::u16string line = u"--child table_program " + std::u16string(title.begin(), title.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(devicePath.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    return pi;
}

TEST_F(DeviceLinks, CensusAndEndingOfRealPrograms) {
    functest::PutFile(u"\\ResidentFlash\\Movara\\Movara.exe");
    functest::PutFile(u"\\ResidentFlash\\TripDic\\TripDic.exe");
    EXPECT_EQ(fm.CheckProgStatus(PROG_MOVARA), 0);
    EXPECT_TRUE(fm.KillProcess(u"Movara.exe"));  // nothing of that name: nothing to do

    PROCESS_INFORMATION movara = StartAs(u"\\ResidentFlash\\Movara\\Movara.exe", "-");
    EXPECT_TRUE(wmtest::WaitUntil([&] { return fm.CheckProgStatus(PROG_MOVARA) == 1; }));
    EXPECT_EQ(fm.CountRunningPrograms(TRUE), 1);
    EXPECT_TRUE(fm.m_Programs[PROG_MOVARA].bRunning);
    EXPECT_TRUE(fm.KillProcess(u"MOVARA.EXE"));
    EXPECT_EQ(WaitForSingleObject(movara.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(fm.CheckProgStatus(PROG_MOVARA), 0);

    // Entry 2 goes by its window; a window's owner can be ended by the title.
    HWND own = wmtest::MakeWindow(u"FuncLinksRec", u"Telvisto", WS_POPUP, RECT{0, 0, 10, 10});
    EXPECT_EQ(fm.CheckProgStatus(PROG_TELVISTO), 1);
    DestroyWindow(own);
    EXPECT_EQ(fm.CheckProgStatus(PROG_TELVISTO), 0);
    PROCESS_INFORMATION trip = StartAs(u"\\ResidentFlash\\TripDic\\TripDic.exe", "TRIP_DIC");
    ASSERT_NE(wmtest::WaitWindow(u"TRIP_DIC"), nullptr);
    EXPECT_TRUE(fm.KillWindowProcess(u"TRIP_DIC"));
    EXPECT_EQ(WaitForSingleObject(trip.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_FALSE(fm.KillWindowProcess(u"TRIP_DIC"));  // gone
    for (PROCESS_INFORMATION* pi : {&movara, &trip}) {
        CloseHandle(pi->hProcess);
        CloseHandle(pi->hThread);
    }
}

class RecorderLink : public DeviceLinks {
protected:
    void SetUp() override {
        DeviceLinks::SetUp();
        GetLocalTime(&saved);
        fm.SetSystemIo(&io);  // the ticks and the program census; the link itself is the driver's
    }
    void TearDown() override {
        fm.DisconnectBlackBox();
        SetLocalTime(&saved);
    }
    functest::FakeSystemIo io;
    SYSTEMTIME saved{};
};

TEST_F(RecorderLink, FeedAndClockReachThePeerAndAGoneRecorderDropsTheLink) {
    EXPECT_EQ(fm.ConnectBlackBox(), 0);  // no recorder fitted
    EXPECT_FALSE(fm.IsBlackBoxLinked());

    auto peer = std::make_unique<wce::dev::BoxPeer>(wce::dev::BoxPeerOptions{});
    std::string err;
    ASSERT_TRUE(peer->Listen(&err)) << err;
    peer->Start();
    ASSERT_EQ(fm.ConnectBlackBox(), 1);
    EXPECT_TRUE(fm.IsBlackBoxLinked());

    // A record of today, published: the GPS message; then the clock once.
    SYSTEMTIME t{2013, 8, 3, 7, 10, 20, 30, 0};
    ASSERT_TRUE(SetLocalTime(&t));
    unsigned char fix[136] = {};
    std::int32_t date = 20130807, longitude = 127 * 360000;
    std::memcpy(fix + 20, &longitude, 4);
    std::memcpy(fix + 40, &date, 4);
    ASSERT_TRUE(fm.SetNaviGpsData(fix, sizeof fix));
    EXPECT_TRUE(fm.SendClockToBlackBox());
    auto frames = peer->Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].command, wce::dev::kBoxGps);
    ASSERT_EQ(frames[0].payload.size(), 28u);
    GpsDataToMem sent{};
    std::memcpy(&sent, frames[0].payload.data(), 28);
    EXPECT_FLOAT_EQ(sent.longitude, 127.0f);
    EXPECT_EQ(sent.date, 20130807u);
    EXPECT_EQ(frames[1].command, wce::dev::kBoxPing);
    EXPECT_EQ(frames[2].command, wce::dev::kBoxClock);
    EXPECT_EQ(std::string(frames[2].payload.begin(), frames[2].payload.begin() + 16), "2013/08/07 - 10:");
    for (const auto& f : frames) EXPECT_TRUE(f.accepted);

    // The recorder goes away: four failed exchanges drop the link and its marker.
    peer.reset();
    GpsDataToMem r{};
    for (int i = 0; i < 12 && fm.IsBlackBoxLinked(); ++i) {
        io.tick += 900;
        fm.SendGpsToBlackBox(r);
    }
    EXPECT_FALSE(fm.IsBlackBoxLinked());
    EXPECT_FALSE(fm.m_cBBoxStream.IsOpen());
}

}  // namespace
