// The programs' side of "MTK1:" and "UBH1:": a connection to the recorder's peer. Writes pass as
// they are; reads hand out whole reply frames, checked for their length, one piece at a time.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/core/files.h"
#include "platform/core/threads.h"
#include "platform/devices/blackbox.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

constexpr int kReplyWaitMs = 1000;  // a read gives up when the recorder says nothing for this long

std::int64_t NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

BOOL Fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

class BoxLinkDevice : public SimDevice {
public:
    BoxLinkDevice(BoxLink link, int fd) : SimDevice(BoxLinkName(link)), fd_(fd) {}
    ~BoxLinkDevice() override { ::close(fd_); }

    BOOL Write(const void* buffer, DWORD toWrite, DWORD* written) override {
        if (written) *written = 0;
        if (toWrite && !buffer) return Fail(ERROR_INVALID_PARAMETER);
        std::lock_guard<std::mutex> g(mu_);
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        DWORD done = 0;
        while (done < toWrite) {
            ssize_t w = ::send(fd_, p + done, toWrite - done, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EAGAIN) {
                struct pollfd pf = {fd_, POLLOUT, 0};
                ::poll(&pf, 1, 100);
                continue;
            }
            if (w <= 0) {
                if (written) *written = done;
                return Fail(ERROR_DEVICE_NOT_CONNECTED);  // the recorder is gone
            }
            done += static_cast<DWORD>(w);
        }
        if (written) *written = done;
        return TRUE;
    }

    // Gives what is left of the last reply frame, or waits for the next one (up to a second; TRUE with
    // nothing read when none comes).
    BOOL Read(void* buffer, DWORD toRead, DWORD* read) override {
        if (read) *read = 0;
        if (toRead && !buffer) return Fail(ERROR_INVALID_PARAMETER);
        std::lock_guard<std::mutex> g(mu_);
        if (pending_.empty() && toRead) {
            DWORD err = ReceiveFrame();
            if (err != ERROR_SUCCESS) return Fail(err);
        }
        DWORD n = static_cast<DWORD>(std::min<std::size_t>(toRead, pending_.size()));
        std::copy(pending_.begin(), pending_.begin() + n, static_cast<std::uint8_t*>(buffer));
        pending_.erase(pending_.begin(), pending_.begin() + n);
        if (read) *read = n;
        return TRUE;
    }

private:
    // Receives exactly n bytes before the deadline; ERROR_SUCCESS, ERROR_TIMEOUT or a link error, with
    // *got the bytes that came.
    DWORD ReceiveExactly(std::uint8_t* p, std::size_t n, std::int64_t deadline, std::size_t* gotOut = nullptr) {
        std::size_t local = 0;
        std::size_t& got = gotOut ? *gotOut : local;
        got = 0;
        while (got < n) {
            std::int64_t left = deadline - NowMs();
            if (left <= 0) return ERROR_TIMEOUT;
            struct pollfd pf = {fd_, POLLIN, 0};
            int r;
            {
                BlockingScope blocked;
                r = ::poll(&pf, 1, static_cast<int>(left));
            }
            ThreadPausePoint();
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) continue;
            ssize_t k = ::recv(fd_, p + got, n - got, MSG_DONTWAIT);
            if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (k <= 0) return ERROR_DEVICE_NOT_CONNECTED;
            got += static_cast<std::size_t>(k);
        }
        return ERROR_SUCCESS;
    }

    // Throws away whatever the recorder has sent so far (after garbage).
    void Drain() {
        std::uint8_t buf[1024];
        while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }

    DWORD ReceiveFrame() {
        std::int64_t deadline = NowMs() + kReplyWaitMs;
        BoxHeader h{};
        std::size_t got = 0;
        DWORD err = ReceiveExactly(reinterpret_cast<std::uint8_t*>(&h), sizeof h, deadline, &got);
        if (err == ERROR_TIMEOUT && got == 0) return ERROR_SUCCESS;  // nothing came: an empty read
        if (err == ERROR_TIMEOUT) {
            DeviceLog(Name(), "the recorder sent " + std::to_string(got) + " bytes of a header: dropped");
            Drain();
            return ERROR_INVALID_DATA;
        }
        if (err != ERROR_SUCCESS) return err;
        if (h.length > kBoxMaxPayload) {
            DeviceLog(Name(), "the recorder sent a frame announcing " + std::to_string(h.length) + " bytes: dropped");
            Drain();
            return ERROR_INVALID_DATA;
        }
        std::vector<std::uint8_t> payload(h.length);
        if (h.length) {
            err = ReceiveExactly(payload.data(), h.length, NowMs() + kReplyWaitMs);
            if (err != ERROR_SUCCESS) {
                DeviceLog(Name(), "the recorder's frame ended short: dropped");
                Drain();
                return err == ERROR_TIMEOUT ? ERROR_INVALID_DATA : err;
            }
        }
        const auto* hp = reinterpret_cast<const std::uint8_t*>(&h);
        pending_.insert(pending_.end(), hp, hp + sizeof h);
        pending_.insert(pending_.end(), payload.begin(), payload.end());
        return ERROR_SUCCESS;
    }

    int fd_;
    std::mutex mu_;
    std::deque<std::uint8_t> pending_;
};

std::shared_ptr<StreamDevice> Connect(BoxLink link) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    std::string name = BoxSocketName(link);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.data(), name.size());
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);  // no recorder is fitted
        return nullptr;
    }
    return std::make_shared<BoxLinkDevice>(link, fd);
}

const bool g_registered = [] {
    RegisterSimDevice(u"MTK1:", [] { return Connect(BoxLink::Mtk); });
    RegisterSimDevice(u"UBH1:", [] { return Connect(BoxLink::Ubh); });
    return true;
}();

}  // namespace
}  // namespace wce::dev
