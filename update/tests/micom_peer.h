// A micro-controller boot loader on a pseudo-terminal named as "COM3:": answers the space with its
// prompt, 'e' with the erase report, 'u' with "Download", takes the file and says "Ok"; records 'g'.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/devices/comm.h"

namespace hu::update::test {

// Plays the device end of a serial boot dialogue: the constructor opens a pseudo-terminal and
// starts a thread, which polls the master end and answers byte by byte until the destructor stops
// it. The received file is shared with the test under a mutex, the flags as atomics, so both can
// be read while the thread runs.
class BootLoaderPeer {
public:
    enum class Fault { None, Prompt, Erase, Download };

    BootLoaderPeer(std::size_t fileSize, Fault fault = Fault::None) : size_(fileSize), fault_(fault) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        // An early return leaves ok_ false and no thread started, which is why the destructor
        // tests joinable() and master_.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        // Raw mode stops the terminal from echoing bytes, holding them until a line ends or
        // translating newlines.
        struct termios t;
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        ok_ = wce::SetComHostDevice(3, ::ptsname(master_)) == ERROR_SUCCESS;
        thread_ = std::thread([this] { Run(); });
    }
    ~BootLoaderPeer() {
        stop_ = true;
        // Joined before the close, so Run() never polls a closed descriptor.
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) ::close(master_);
        wce::SetComHostDevice(3, "");
    }
    bool ok() const { return ok_; }
    std::string Received() {
        std::lock_guard lk(mu_);
        return data_;
    }
    bool GotGo() const { return go_; }

private:
    void Say(const char* s) { (void)!::write(master_, s, std::strlen(s)); }
    void Run() {
        enum { Idle, Data } state = Idle;
        while (!stop_) {
            struct pollfd p{master_, POLLIN, 0};
            // The 50 ms timeout lets the loop notice stop_ when no bytes arrive.
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[256];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buf[i];
                if (state == Data) {
                    std::lock_guard lk(mu_);
                    data_ += c;
                    if (c == '\n') Say(".");
                    // With a size of 3, "ab\n" draws "." and then "\r\nOk"; later bytes, even in
                    // the same buffer, are commands again.
                    if (data_.size() == size_) {
                        Say("\r\nOk");
                        state = Idle;
                    }
                    continue;
                }
                if (c == ' ') Say(fault_ == Fault::Prompt ? "\r\n?" : "\r\nBoot>");
                if (c == 'e') Say(fault_ == Fault::Erase ? "........FFailed" : "........F\r\nErase done");
                if (c == 'u') {
                    Say(fault_ == Fault::Download ? "\r\nNo" : "\r\nDownload");
                    if (fault_ != Fault::Download) state = Data;
                }
                if (c == 'g') go_ = true;
            }
        }
    }

    std::size_t size_;
    Fault fault_;
    int master_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false}, go_{false};
    std::mutex mu_;
    std::string data_;
    std::thread thread_;
};

}  // namespace hu::update::test
