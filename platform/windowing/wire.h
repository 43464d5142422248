// Encoding and checked decoding of the window server's frames (see protocol.h), and the socket name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "platform/windowing/protocol.h"

namespace wce::wm {

class Writer {
public:
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void I32(std::int32_t v) { Raw(&v, 4); }
    void U64(std::uint64_t v) { Raw(&v, 8); }
    void I64(std::int64_t v) { Raw(&v, 8); }
    void Rect(const RECT& r) {
        I32(r.left);
        I32(r.top);
        I32(r.right);
        I32(r.bottom);
    }
    void Text(const std::u16string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        Raw(s.data(), s.size() * 2);
    }
    void Blob(const void* p, std::size_t n) {
        U32(static_cast<std::uint32_t>(n));
        Raw(p, n);
    }
    void Raw(const void* p, std::size_t n) {
        if (n == 0) return;
        std::size_t at = buf.size();
        buf.resize(at + n);
        std::memcpy(buf.data() + at, p, n);
    }
    std::vector<std::uint8_t> buf;
};

// Every getter returns false (and the reader stays failed) when the payload runs short or a count
// is out of range; callers check ok() once at the end or each call as they go.
class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool U32(std::uint32_t* v) { return Raw(v, 4); }
    bool I32(std::int32_t* v) { return Raw(v, 4); }
    bool U64(std::uint64_t* v) { return Raw(v, 8); }
    bool I64(std::int64_t* v) { return Raw(v, 8); }
    bool Rect(RECT* r) { return I32(&r->left) && I32(&r->top) && I32(&r->right) && I32(&r->bottom); }
    bool Text(std::u16string* s, std::uint32_t maxUnits = kMaxText) {
        std::uint32_t n = 0;
        if (!U32(&n) || n > maxUnits || n * 2ull > n_ - off_) return Fail();
        s->resize(n);
        return Raw(s->data(), n * 2ull);
    }
    bool Blob(std::vector<std::uint8_t>* b, std::uint32_t maxBytes = kMaxPayload) {
        std::uint32_t n = 0;
        if (!U32(&n) || n > maxBytes || n > n_ - off_) return Fail();
        b->resize(n);
        return Raw(b->data(), n);
    }
    bool Raw(void* out, std::size_t n) {
        if (!ok_ || n > n_ - off_) return Fail();
        if (n) std::memcpy(out, p_ + off_, n);
        off_ += n;
        return true;
    }
    bool ok() const { return ok_; }
    bool AtEnd() const { return ok_ && off_ == n_; }

private:
    bool Fail() {
        ok_ = false;
        return false;
    }
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t off_ = 0;
    bool ok_ = true;
};

// The abstract socket address of this device root's server (sun_path[0] == 0), and its length.
std::string SocketName();
// The shared memory name of the composed screen of this device root's server (what ScreenName
// answers; programs of the root know it without asking).
std::string ScreenShmName();

// The identity of the program behind a host path such as "/proc/<pid>/exe" (wce::ProgramIdentityOf):
// an installed program's device path, a signed image's signed path, "\<file name>" for a program
// outside the root (a test or a host tool), else the unchecked mark and its path; empty when the
// link cannot be read.
std::u16string ExecutableDevicePath(const std::string& procExeLink);

// One sendmsg of the bytes with a descriptor travelling with the first of them (SCM_RIGHTS); what
// sendmsg returns.
ssize_t SendWithFd(int fd, const void* p, std::size_t n, int passFd, int flags);
// Which of the sockets hang up (the reading end of their peer is gone), looked at in one poll.
std::vector<bool> HangingUp(const std::vector<int>& fds);
// Erases the entries of a map whose socket, fdOf(value), hangs up, calling gone(value) first.
template <class Map, class FdOf, class Gone>
void EraseHungUp(Map& map, FdOf fdOf, Gone gone) {
    std::vector<int> fds;
    fds.reserve(map.size());
    for (const auto& e : map) fds.push_back(fdOf(e.second));
    const std::vector<bool> hung = HangingUp(fds);
    std::size_t i = 0;
    for (auto it = map.begin(); it != map.end(); ++i) {
        if (!hung[i]) {
            ++it;
            continue;
        }
        gone(it->second);
        it = map.erase(it);
    }
}
// Writes all the bytes to a blocking socket; false when the peer is gone.
bool WriteBytes(int fd, const void* p, std::size_t n);
// Writes a whole frame to a blocking socket; false when the peer is gone.
bool WriteFrame(int fd, std::uint16_t type, std::uint32_t seq, const std::vector<std::uint8_t>& payload);
// Reads one whole frame from a blocking socket; false on end of stream, error or an oversized frame.
bool ReadFrame(int fd, FrameHeader* h, std::vector<std::uint8_t>* payload);

}  // namespace wce::wm
