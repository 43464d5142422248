// The COM-port layer over a pseudo-terminal and CGpsPort's open, set-up, reader thread and ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "launcher/gps/gps_port.h"
#include "launcher/gps/port_io.h"
#include "launcher/gps/tests/gps_test_util.h"
#include "platform/core/handles.h"
#include "platform/devices/comm.h"

using namespace std::chrono_literals;

namespace {

struct CountingSink : IGpsReceivedSink {
    std::atomic<int> posts{0};
    void PostGpsReceived() override { ++posts; }
};

HANDLE OpenCom(const char16_t* name) {
    return launcher_gps::PortCreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
}

template <class F>
bool WaitFor(F cond, std::chrono::milliseconds limit = 5000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

TEST(ComPort, NamesAndErrors) {
    EXPECT_EQ(wce::ComPortNumber(u"COM7:"), 7);
    EXPECT_EQ(wce::ComPortNumber(u"com7:"), 7);
    EXPECT_EQ(wce::ComPortNumber(u"\\\\.\\COM10:"), 10);
    EXPECT_EQ(wce::ComPortNumber(u"COM7"), 0);
    EXPECT_EQ(wce::ComPortNumber(u"COM:"), 0);
    EXPECT_EQ(wce::ComPortNumber(u"COMx:"), 0);

    EXPECT_EQ(OpenCom(u"COM7:"), INVALID_HANDLE_VALUE);  // not configured
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A regular file named as the port is refused.
    EXPECT_EQ(wce::SetComHostDevice(8, "/etc/hostname"), 0u);
    EXPECT_EQ(OpenCom(u"COM8:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(wce::SetComHostDevice(8, "relative/path"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Non-port handles are refused by the communication calls.
    DCB dcb{};
    EXPECT_FALSE(GetCommState(nullptr, &dcb));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(ComPort, StateTimeoutsSharingAndIo) {
    gpstest::PtyPort pty(7);
    HANDLE h = OpenCom(u"COM7:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(OpenCom(u"COM7:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    DCB dcb{};
    ASSERT_TRUE(GetCommState(h, &dcb));
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    ASSERT_TRUE(SetCommState(h, &dcb));
    DCB back{};
    ASSERT_TRUE(GetCommState(h, &back));
    EXPECT_EQ(back.BaudRate, 9600u);
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.Parity, NOPARITY);
    EXPECT_EQ(back.StopBits, ONESTOPBIT);
    dcb.ByteSize = 9;
    EXPECT_FALSE(SetCommState(h, &dcb));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    COMMTIMEOUTS to{MAXDWORD, 0, 5, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(h, &to));
    COMMTIMEOUTS got{};
    ASSERT_TRUE(GetCommTimeouts(h, &got));
    EXPECT_EQ(got.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(got.ReadTotalTimeoutConstant, 5u);

    // An empty port returns within the read time-out with nothing.
    char buf[256];
    DWORD n = 99;
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(launcher_gps::PortReadFile(h, buf, sizeof buf, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);

    // Bytes pass unchanged in both directions (CR stays CR, NUL stays NUL).
    pty.Write("$A\r\n\x01");
    ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
    DWORD ev = 0;
    ASSERT_TRUE(WaitCommEvent(h, &ev, nullptr));
    EXPECT_EQ(ev, static_cast<DWORD>(EV_RXCHAR));
    COMSTAT st{};
    ASSERT_TRUE(ClearCommError(h, nullptr, &st));
    EXPECT_EQ(st.cbInQue, 5u);
    ASSERT_TRUE(launcher_gps::PortReadFile(h, buf, sizeof buf, &n));
    EXPECT_EQ(std::string(buf, n), std::string("$A\r\n\x01"));
    const char out[] = "x\r\n";
    ASSERT_TRUE(launcher_gps::PortWriteFile(h, out, sizeof out, &n));
    EXPECT_EQ(n, sizeof out);
    EXPECT_EQ(pty.Read(2000), std::string(out, sizeof out));

    // SetCommMask from another thread ends a wait with an event mask of 0.
    std::atomic<bool> done{false};
    DWORD woke = 123;
    std::thread waiter([&] {
        WaitCommEvent(h, &woke, nullptr);
        done = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done);
    SetCommMask(h, 0);
    waiter.join();
    EXPECT_EQ(woke, 0u);
    // With a mask of 0 a wait fails at once instead of blocking.
    EXPECT_FALSE(WaitCommEvent(h, &woke, nullptr));
    EXPECT_TRUE(CloseHandle(h));
    HANDLE again = OpenCom(u"COM7:");
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST(GpsPort, RingCountsAndDropsWhenFull) {
    CGpsPort port;
    EXPECT_EQ(port.GetCount(), 0);
    unsigned char b = 0;
    EXPECT_EQ(port.Pop(&b), 0);
    for (int i = 0; i < 4095; ++i) ASSERT_EQ(port.Push(static_cast<unsigned char>(i)), 1);
    EXPECT_EQ(port.GetCount(), 4095);
    EXPECT_EQ(port.Push(0xAA), 0);
    ASSERT_EQ(port.Pop(&b), 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(port.Push(0xBB), 1);  // wraps around
    EXPECT_EQ(port.GetCount(), 4095);
    for (int i = 1; i < 4095; ++i) ASSERT_EQ(port.Pop(&b), 1);
    ASSERT_EQ(port.Pop(&b), 1);
    EXPECT_EQ(b, 0xBB);
    EXPECT_EQ(port.GetCount(), 0);
}

TEST(GpsPort, OpenSendsSetupAndReaderFillsRing) {
    gpstest::PtyPort pty(7);
    CGpsPort port;
    CountingSink sink;
    port.SetOwner(&sink);
    EXPECT_EQ(port.ClosePort(), 0);  // not open: nothing to do
    ASSERT_EQ(port.Open(7), 0u);
    std::string setup;
    const std::string want = std::string("$PPLMB,1,1\r\n") + '\0' + "$PPLMB,2,1\r\n" + '\0' + "$PPLMC,80,4\r\n" + '\0' +
                             "$PPLMB,6,1\r\n" + '\0';
    ASSERT_TRUE(WaitFor([&] {
        setup += pty.Read(50);
        return setup.size() >= want.size();
    }));
    EXPECT_EQ(setup, want);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port.Handle(), &dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);

    pty.Write("$GPRMC,1*00\r\n");
    ASSERT_TRUE(WaitFor([&] { return port.GetCount() == 13 && sink.posts > 0; }));

    // A burst above the ring's capacity fills the ring; the rest waits in the port until the ring
    // is drained, and none of it is lost.
    unsigned char b;
    while (port.Pop(&b)) {
    }
    port.SetOwner(nullptr);
    std::string burst;
    for (int i = 0; i < 6000; ++i) burst += static_cast<char>('a' + i % 26);
    pty.Write(burst);
    ASSERT_TRUE(WaitFor([&] { return port.GetCount() == 4095; }, 60s));
    std::string taken;
    EXPECT_TRUE(WaitFor(
        [&] {
            while (port.Pop(&b)) taken += static_cast<char>(b);
            return taken.size() >= burst.size();
        },
        60s));
    EXPECT_EQ(taken, burst);

    // Opening again closes first and restarts the reader; the ring starts empty.
    ASSERT_EQ(port.Open(7), 0u);
    EXPECT_EQ(port.GetCount(), 0);
    EXPECT_NE(port.ClosePort(), 0);
    EXPECT_FALSE(port.IsConnected());
    EXPECT_EQ(port.ClosePort(), 0);
}

TEST(GpsPort, HighPortNumbersUseTheLongName) {
    gpstest::PtyPort pty(10);
    CGpsPort port;
    EXPECT_EQ(port.Open(10), 0u);  // reaches COM10 only through "\\.\COM10:"
    EXPECT_EQ(port.Open(11), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(port.IsConnected());
}

TEST(GpsPort, CloseEndsTheReaderWhenThePeerIsGone) {
    auto pty = std::make_unique<gpstest::PtyPort>(7);
    CGpsPort port;
    ASSERT_EQ(port.Open(7), 0u);
    pty.reset();  // both other ends closed: the port hangs up
    std::this_thread::sleep_for(100ms);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(port.ClosePort(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}
