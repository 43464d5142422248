// A serial port whose far end goes away: the reader waits (no event comes, a read waits out its
// time-out), and a new device published for the port is read again through the same handle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/devices/comm.h"

namespace {

// The far end of a port: a pseudo-terminal's master, its slave named in the port table.
struct Peer {
    int master = -1;
    bool Open(int port) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
        struct termios t;
        if (::tcgetattr(master, &t) != 0) return false;
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        return wce::SetComHostDevice(port, ::ptsname(master)) == ERROR_SUCCESS;
    }
    void Close() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    ~Peer() { Close(); }
};

bool Eventually(const std::function<bool()>& pred, int ms = 60000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

TEST(Comm, AGoneLineWaitsAndANewDeviceForThePortIsReadAgain) {
    Peer first;
    ASSERT_TRUE(first.Open(7));
    HANDLE port = CreateFileW(u"COM7:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = CBR_9600;
    ASSERT_TRUE(SetCommState(port, &dcb));
    COMMTIMEOUTS to{MAXDWORD, 0, 5, 0, 0};  // as the GPS reader sets it
    ASSERT_TRUE(SetCommTimeouts(port, &to));
    ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));

    // The GPS reader's loop: wait for bytes, read them all.
    std::mutex mu;
    std::string got;
    std::atomic<int> events{0}, emptyEvents{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            DWORD ev = 0;
            if (!WaitCommEvent(port, &ev, nullptr)) continue;
            if (!(ev & EV_RXCHAR)) continue;
            ++events;
            DWORD n = 0, total = 0;
            char buf[256];
            do {
                n = 0;
                ReadFile(port, buf, sizeof buf, &n, nullptr);
                total += n;
                std::lock_guard<std::mutex> g(mu);
                got.append(buf, n);
            } while (n > 0);
            if (!total) ++emptyEvents;
        }
    });
    auto text = [&] {
        std::lock_guard<std::mutex> g(mu);
        return got;
    };

    EXPECT_EQ(::write(first.master, "one,", 4), 4);
    EXPECT_TRUE(Eventually([&] { return text() == "one,"; })) << text();
    // The far end goes (the port is cleared as a replay does when it ends).
    first.Close();
    wce::SetComHostDevice(7, "");

    // A new receiver on the port: read through the same handle.
    Peer second;
    EXPECT_TRUE(second.Open(7));
    EXPECT_EQ(::write(second.master, "two", 3), 3);
    EXPECT_TRUE(Eventually([&] { return text() == "one,two"; })) << text();
    // No event ever came without bytes: the gone line was never taken for a line with input.
    EXPECT_EQ(emptyEvents.load(), 0) << events.load() << " events";

    stop = true;
    SetCommMask(port, 0);  // ends the reader's wait
    reader.join();
    CloseHandle(port);
    wce::SetComHostDevice(7, "");
}
