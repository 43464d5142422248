// The GPS chain driven by a window, as the launcher's frame will drive it: the reader thread posts
// WM_LAUN_GPS_RECEIVED to the window, whose handler parses and publishes the shared record.
#include <gtest/gtest.h>

#include <atomic>

#include "common/ipc/gps_record.h"
#include "common/ipc/messages.h"
#include "launcher/gps/gps_function.h"
#include "launcher/gps/tests/gps_test_util.h"
#include "platform/core/clock.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"

namespace {

// Sends three sentences through a pseudo-terminal and follows them to the shared record. The
// sink's notice becomes a message posted to the window, HarnessProc passes it to OnGpsReceived
// while the test pumps messages, and a separate reader object then fetches the published values.
// Host answers the GPS code's questions with fixed values and puts its timers on the same window.
// The harness must be complete before the port is connected, and the port is disconnected before
// the window goes.
struct Host : ILaunGpsHost {
    HWND frame = nullptr;
    bool CheckProgStatus(int) override { return false; }
    bool IsTdmbRunning() override { return false; }
    DWORD UseAutoVolume() override { return 0; }
    DWORD ContivoOnOff() override { return 0; }
    DWORD UseAutoScan() override { return 0; }
    void SetFrameTimer(UINT id, UINT ms) override { SetTimer(frame, id, ms, nullptr); }
    void KillFrameTimer(UINT id) override { KillTimer(frame, id); }
    void ResumeGpsLogThread() override {}
    void SuspendGpsLogThread() override {}
    void SendGpsToBlackBox(const GpsDataToMem&) override {}
    bool SendClockToBlackBox() override { return true; }
};

// The harness frame: the reader thread's notices become posted messages to it.
struct Harness : IGpsReceivedSink {
    HWND hwnd = nullptr;
    CLaunGpsFunction* fn = nullptr;
    std::atomic<int> handled{0};
    // Posting returns without waiting for the handler, so the parsing happens on the thread that
    // pumps the window's messages, not on the caller's.
    void PostGpsReceived() override { PostMessageW(hwnd, WM_LAUN_GPS_RECEIVED, 0, 0); }
};

// The window procedure has no other way to the test's local objects. It is still null while the
// window is being created, hence the checks in HarnessProc.
Harness* g_harness = nullptr;

LRESULT CALLBACK HarnessProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_LAUN_GPS_RECEIVED && g_harness && g_harness->fn) {
        g_harness->fn->OnGpsReceived(wp, lp);
        ++g_harness->handled;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class GpsWindow : public wmtest::ServerSuite {};

TEST_F(GpsWindow, ReaderThreadPostsToTheFrameWhichPublishesTheRecord) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HarnessProc;
    wc.lpszClassName = u"GpsHarness";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND frame = CreateWindowExW(0, u"GpsHarness", u"Launcher", WS_POPUP, 0, 0, 800, 480, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(frame, nullptr);

    gpstest::PtyPort pty(7);
    Host host;
    host.frame = frame;
    Harness harness;
    harness.hwnd = frame;
    // Declared after host and harness, so it is destroyed before the objects it points to.
    CLaunGpsFunction fn(&host);
    harness.fn = &fn;
    g_harness = &harness;
    ASSERT_EQ(fn.ConnectGPSPort(&harness, TRUE, 7, 9600), 1);

    pty.Write(gpstest::WithChecksum("GPGGA,010203,3730.0000,N,12700.0000,E,1,08,0.9,50.0,M,20.0,M,,") + "\r\n" +
              gpstest::WithChecksum("GPGSA,A,3,01,02,03,04,05,06,,,,,,,1.5,0.9,1.2") + "\r\n" +
              gpstest::WithChecksum("GPRMC,010203,A,3730.0000,N,12700.0000,E,10.0,90.0,070812,,") + "\r\n");
    // RMC is sent last, so its count shows that the whole batch has arrived.
    ASSERT_TRUE(wmtest::PumpUntil([&] { return fn.Parser().m_dwRMCCount >= 1; }, 5000));
    EXPECT_GT(harness.handled.load(), 0);

    COdolinePlus_DeamonGPS reader;
    GpsDataToMem r{};
    ASSERT_TRUE(reader.ReadGpsData(&r));
    EXPECT_EQ(r.present, 1u);
    // 3730.0000 is 37 degrees and 30 minutes, and 30 / 60 makes 37.5. The speed of 10.0 knots
    // times 1.852 is 18.52 km/h, and the date 070812, day first, becomes 20120807.
    EXPECT_FLOAT_EQ(r.latitude, 37.5f);
    EXPECT_FLOAT_EQ(r.longitude, 127.0f);
    EXPECT_NEAR(r.speed, 18.52f, 1e-3f);
    EXPECT_EQ(r.date, 20120807u);

    // Disconnecting comes first, while the window and the harness can still take a late notice.
    // Clearing the pointer then keeps the window procedure from reaching locals that are about to
    // end.
    EXPECT_NE(fn.DisconnectGPSPort(TRUE), 0);
    g_harness = nullptr;
    DestroyWindow(frame);
}

}  // namespace
