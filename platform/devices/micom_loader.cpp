// The micro-controller's boot loader peer on a pseudo-terminal published as "COM3:".
#include "platform/devices/micom_loader.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/kernel.h"
#include "platform/devices/comm.h"
#include "platform/devices/device_block.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {

// Sets up the pseudo-terminal, then publishes it, then starts the thread. Each early return leaves
// ok_ false and no thread running, and the destructor closes whichever descriptors were opened.
MicomBootLoader::MicomBootLoader(const Options& o) : opt_(o) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || !::ptsname(master_)) return;
    pty_ = ::ptsname(master_);
    // The other end stays open while the loader runs: the port opened and closed by the update
    // never leaves the pseudo-terminal hung up, and no byte is changed on its way (raw).
    slave_ = ::open(pty_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios t;
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) return;
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ok_ = SetComHostDevice(kMicomPort, pty_) == ERROR_SUCCESS;
    if (ok_) thread_ = std::thread([this] { Run(); });
}

MicomBootLoader::~MicomBootLoader() {
    // Run() looks at stop_ at least every 50 ms while the line is idle. The join comes before the
    // closes, so the thread never polls a closed descriptor.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // Withdraws the port only while it still names this pseudo-terminal; a path set by someone
    // else since then stays.
    if (ok_ && ComHostDevice(kMicomPort) == pty_) SetComHostDevice(kMicomPort, "");
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

std::string MicomBootLoader::Received() {
    std::lock_guard lk(mu_);
    return data_;
}

void MicomBootLoader::Say(const char* s) { (void)!::write(master_, s, std::strlen(s)); }

void MicomBootLoader::Run() {
    while (!stop_) {
        struct pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) Take(buf[i]);
    }
}

void MicomBootLoader::Take(char c) {
    // In data mode each byte belongs to the file, so 'e' or 'g' inside it is not a command.
    if (data_mode_) {
        bool end = false;
        {
            std::lock_guard lk(mu_);
            data_ += c;
            if (opt_.fileSize) end = data_.size() == opt_.fileSize;
        }
        if (c == '\n') {
            Say(".");
            while (!line_.empty() && line_.back() == '\r') line_.pop_back();
            // The end record counts only once its newline has come, with trailing carriage returns
            // removed: ":00000001FF\r\n" ends the file.
            if (!opt_.fileSize) end = line_ == ":00000001FF";
            line_.clear();
        } else {
            line_ += c;
        }
        if (end) {
            // done_ is set before "Ok" goes out, so a peer that has read "Ok" finds Downloaded()
            // true. With Fault::Ok the download still counts as done.
            data_mode_ = false;
            done_ = true;
            if (opt_.fault != Fault::Ok) Say("\r\nOk");
        }
        return;
    }
    switch (c) {
        case ' ':
            Say(opt_.fault == Fault::Prompt ? "\r\n?" : "\r\nBoot>");
            break;
        case 'e':
            Say(opt_.fault == Fault::Erase ? "........FFailed" : "........F\r\nErase done");
            break;
        case 'u':
            Say(opt_.fault == Fault::Download ? "\r\nNo" : "\r\nDownload");
            if (opt_.fault != Fault::Download) {
                // The lock is for data_, which Received() copies from other threads; line_ and
                // data_mode_ belong to the loader's thread.
                std::lock_guard lk(mu_);
                data_.clear();
                line_.clear();
                data_mode_ = true;
                done_ = false;
            }
            break;
        case 'g':
            Go();
            break;
        default:
            break;
    }
}

void MicomBootLoader::Go() {
    if (opt_.setVersion) {
        // The lock ends with this block, before RequestUnitRestart() takes it for itself.
        kernel::Lock lock;
        DeviceBlock* b = Block();
        b->picRegs[2] = opt_.version[0];
        b->picRegs[4] = opt_.version[1];
        b->picRegs[6] = opt_.version[2];
    }
    DeviceLog("COM3", "boot loader: the new firmware starts");
    if (opt_.restartOnGo) RequestUnitRestart();
    // Set last: whoever sees GotGo() true finds the version registers already written.
    go_ = true;
}

}  // namespace wce::dev
