// Serial ports over host ttys and pseudo-terminals: open, state, time-outs, events, reads and writes.
#include "platform/devices/comm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/core/devices_hook.h"
#include "platform/core/devroot.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

// Runs COM ports as stream devices over host character devices. OpenComPort turns the name into a
// number, reads the host path from a one-line table file, locks the line, makes it raw and puts a
// ComPort behind a handle; the Comm functions at the end find that object again and forward to it.
// Blocking calls sleep in poll, and a pipe wakes event waiters. When the far end goes, Read or
// WaitEvent marks the port gone, inotify watches for a change, and a new device is put under the
// same descriptor number.
BOOL Fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

// Uses the steady clock, so a change of the system time neither shortens nor stretches a running
// time-out.
std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A result of 0 marks a rate outside this table, which SetState refuses.
speed_t SpeedOf(DWORD baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
    }
}

// The reverse of SpeedOf. On 0 GetState falls back to the rate in the stored DCB.
DWORD BaudOf(speed_t s) {
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

// Opens the host device behind a port as a serial line: a character device with terminal settings,
// not shared, raw. -1 with the error set.
int OpenLine(const std::string& host, struct termios* tOut) {
    // O_NOCTTY keeps the line from becoming the controlling terminal. O_NONBLOCK keeps the open
    // from waiting for a carrier and makes later calls answer EAGAIN, on which the loops in Read
    // and Write depend.
    int fd = ::open(host.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return -1;
    }
    struct stat st;
    struct termios t;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || tcgetattr(fd, &t) != 0) {
        ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);  // not a serial device
        return -1;
    }
    // The lock is advisory: it keeps out other openers that also use flock, such as a second
    // OpenLine, and not a program that ignores it. It lasts until the last descriptor of this open
    // is closed.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return -1;
    }
    // These are the settings as found. Raw mode is set by the callers, OpenComPort and
    // ReopenLocked.
    if (tOut) *tOut = t;
    return fd;
}

// One open port. It owns the line, both pipe ends and the inotify descriptor, and closes them in
// its destructor. Several threads may be inside it at once, for example one in WaitEvent while
// another calls SetMask.
class ComPort : public StreamDevice {
public:
    ComPort(int fd, int wakeRead, int wakeWrite, DWORD access, int port)
        : fd_(fd), wakeRead_(wakeRead), wakeWrite_(wakeWrite), access_(access), port_(port) {
        dcb_.DCBlength = sizeof(DCB);
        dcb_.fBinary = 1;
        dcb_.fDtrControl = 1;
        dcb_.fRtsControl = 1;
        dcb_.XonChar = 0x11;
        dcb_.XoffChar = 0x13;
    }
    ~ComPort() override {
        ::close(fd_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
        if (watch_ >= 0) ::close(watch_);
    }

    // Merges two sources: rate, byte size, parity and stop bits come from the terminal, the
    // remaining fields from the DCB last given to SetState, or from the constructor's defaults.
    BOOL GetState(DCB* out) {
        struct termios t;
        if (tcgetattr(fd_, &t) != 0) return Fail(ErrorFromErrno(errno));
        std::lock_guard<std::mutex> g(lock_);
        DCB d = dcb_;
        d.DCBlength = sizeof(DCB);
        d.BaudRate = BaudOf(cfgetospeed(&t));
        // The line may run at a rate the table lacks; the stored value is then reported, which is
        // 0 until SetState has succeeded once.
        if (d.BaudRate == 0) d.BaudRate = dcb_.BaudRate;
        switch (t.c_cflag & CSIZE) {
        case CS5: d.ByteSize = 5; break;
        case CS6: d.ByteSize = 6; break;
        case CS7: d.ByteSize = 7; break;
        default: d.ByteSize = 8; break;
        }
        d.Parity = !(t.c_cflag & PARENB) ? NOPARITY : (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
        d.fParity = (t.c_cflag & PARENB) ? 1 : 0;
        d.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
        *out = d;
        return TRUE;
    }

    // Only rate, byte size, parity and stop bits reach the terminal; the other DCB fields are just
    // remembered for GetState. Parity kinds above EVENPARITY are refused. Nothing is stored unless
    // the terminal took the settings.
    BOOL SetState(const DCB& d) {
        speed_t sp = SpeedOf(d.BaudRate);
        if (!sp || d.ByteSize < 5 || d.ByteSize > 8 || d.Parity > EVENPARITY ||
            (d.StopBits != ONESTOPBIT && d.StopBits != TWOSTOPBITS))
            return Fail(ERROR_INVALID_PARAMETER);
        struct termios t;
        if (tcgetattr(fd_, &t) != 0) return Fail(ErrorFromErrno(errno));
        cfsetispeed(&t, sp);
        cfsetospeed(&t, sp);
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        // ByteSize was checked to be 5 to 8, so the index stays within 0 to 3; 7 bits gives index
        // 2, CS7.
        t.c_cflag = (t.c_cflag & ~CSIZE) | sizes[d.ByteSize - 5];
        t.c_cflag &= ~(PARENB | PARODD | CSTOPB);
        if (d.Parity == ODDPARITY) t.c_cflag |= PARENB | PARODD;
        if (d.Parity == EVENPARITY) t.c_cflag |= PARENB;
        if (d.StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
        if (tcsetattr(fd_, TCSANOW, &t) != 0) return Fail(ErrorFromErrno(errno));
        std::lock_guard<std::mutex> g(lock_);
        // Kept as the starting point for ReopenLocked when a new device takes over.
        settings_ = t;
        hasSettings_ = true;
        dcb_ = d;
        dcb_.DCBlength = sizeof(DCB);
        return TRUE;
    }

    COMMTIMEOUTS Timeouts() {
        std::lock_guard<std::mutex> g(lock_);
        return timeouts_;
    }
    void SetTimeouts(const COMMTIMEOUTS& t) {
        std::lock_guard<std::mutex> g(lock_);
        timeouts_ = t;
    }

    // The order matters. WaitEvent reads the generation before the mask, so a change between its
    // two reads still shows as a new generation. The byte goes last, or a waiter could drain it,
    // find the generation unchanged and sleep on. If the pipe is full the write fails without
    // harm, since the bytes in it already wake the reader.
    void SetMask(DWORD mask) {
        mask_.store(mask);
        generation_.fetch_add(1);
        char b = 1;
        [[maybe_unused]] auto r = ::write(wakeWrite_, &b, 1);
    }
    DWORD Mask() const { return mask_.load(); }

    // Blocks until a byte can be read or SetMask is called. The second case returns TRUE with no
    // events, even if the mask set is the same as before. EV_RXCHAR is the one event reported;
    // with other bits alone the wait ends only through SetMask or an error.
    BOOL WaitEvent(DWORD* events) {
        std::uint64_t gen = generation_.load();
        DWORD mask = mask_.load();
        if (mask == 0) {
            if (events) *events = 0;
            return Fail(ERROR_INVALID_PARAMETER);
        }
        for (;;) {
            // A line whose far end is gone is not polled (its hang-up would answer at once): the
            // wait is then for a wake-up or for the line to come back.
            const bool gone = gone_.load();
            // poll skips negative descriptors, so the set switches between line and inotify: while
            // gone it is -1, wakeRead_, watch_. The line stays in the set even with no events
            // asked for, because poll reports a hang-up anyway.
            struct pollfd p[3] = {{gone ? -1 : fd_, static_cast<short>((mask & EV_RXCHAR) ? POLLIN : 0), 0},
                                  {wakeRead_, POLLIN, 0},
                                  {gone ? watch_ : -1, POLLIN, 0}};
            int r;
            {
                BlockingScope blocked;
                r = ::poll(p, 3, -1);
            }
            ThreadPausePoint();
            if (r < 0) {
                if (errno == EINTR) continue;
                if (events) *events = 0;
                return Fail(ErrorFromErrno(errno));
            }
            if (p[1].revents & POLLIN) {
                char buf[64];
                // Empties the pipe, or the next poll would return at once. The read end is
                // non-blocking, so the loop ends when nothing is left.
                while (::read(wakeRead_, buf, sizeof buf) > 0) {
                }
                // An unchanged generation means the byte came from ReopenLocked: the wait goes on,
                // and the next round polls the reopened line.
                if (generation_.load() != gen) {
                    if (events) *events = 0;
                    return TRUE;
                }
            }
            if (p[2].revents & POLLIN) {
                TryReopen();
                continue;
            }
            if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                // Bytes that came before the far end went are still read; then the line is gone.
                if ((mask & EV_RXCHAR) && Waiting() > 0) {
                    if (events) *events = EV_RXCHAR;
                    return TRUE;
                }
                LineGone();
                continue;
            }
            if ((p[0].revents & POLLIN) && (mask & EV_RXCHAR)) {
                if (events) *events = EV_RXCHAR;
                return TRUE;
            }
        }
    }

    // No line errors are tracked, so errors is set to 0. A queue size the host cannot tell counts
    // as 0, and the call still succeeds.
    BOOL Status(DWORD* errors, COMSTAT* stat) {
        if (errors) *errors = 0;
        if (stat) {
            int in = 0, out = 0;
            if (ioctl(fd_, FIONREAD, &in) != 0) in = 0;
            if (ioctl(fd_, TIOCOUTQ, &out) != 0) out = 0;
            stat->fFlags = 0;
            stat->cbInQue = static_cast<DWORD>(in < 0 ? 0 : in);
            stat->cbOutQue = static_cast<DWORD>(out < 0 ? 0 : out);
        }
        return TRUE;
    }

    // The abort flags act like the clear flags and drop queued bytes. With none of the four flags
    // q stays -1, and the call succeeds without touching the line.
    BOOL Purge(DWORD flags) {
        int q = -1;
        if ((flags & (PURGE_RXCLEAR | PURGE_RXABORT)) && (flags & (PURGE_TXCLEAR | PURGE_TXABORT)))
            q = TCIOFLUSH;
        else if (flags & (PURGE_RXCLEAR | PURGE_RXABORT))
            q = TCIFLUSH;
        else if (flags & (PURGE_TXCLEAR | PURGE_TXABORT))
            q = TCOFLUSH;
        if (q >= 0 && tcflush(fd_, q) != 0) return Fail(ErrorFromErrno(errno));
        return TRUE;
    }

    // Reads follow the port's time-outs: MAXDWORD/0/0 returns at once with what is there; a read
    // interval of MAXDWORD with a total time-out returns as soon as bytes arrived or the total time
    // ran out; otherwise the total and interval time-outs apply as usual (0 means none). On a line
    // whose far end is gone a read waits out its time-out (the line may come back meanwhile) and
    // returns what it has; with no time-out it returns at once.
    BOOL Read(void* buffer, DWORD toRead, DWORD* read) override {
        if (read) *read = 0;
        if (!(access_ & (GENERIC_READ | GENERIC_ALL))) return Fail(ERROR_ACCESS_DENIED);
        if (toRead && !buffer) return Fail(ERROR_INVALID_PARAMETER);
        COMMTIMEOUTS to = Timeouts();
        const bool immediate = to.ReadIntervalTimeout == MAXDWORD && to.ReadTotalTimeoutMultiplier == 0 &&
                               to.ReadTotalTimeoutConstant == 0;
        // Computed in 64 bits, since the product can exceed a DWORD. With multiplier 10, constant
        // 500 and 100 bytes asked for, the total is 1500 ms.
        const std::uint64_t total = static_cast<std::uint64_t>(to.ReadTotalTimeoutMultiplier) * toRead +
                                    to.ReadTotalTimeoutConstant;
        // Capped at 2^30 ms, about 12 days, so that the time left fits the int that poll takes. A
        // deadline of 0 stands for no total time-out.
        const std::int64_t deadline = total ? NowMs() + static_cast<std::int64_t>(std::min<std::uint64_t>(total, 1u << 30)) : 0;
        DWORD got = 0;
        auto* p = static_cast<unsigned char*>(buffer);
        std::int64_t lastByte = 0;
        while (got < toRead) {
            ssize_t r = gone_.load() ? -1 : ::read(fd_, p + got, toRead - got);
            if (r > 0) {
                got += static_cast<DWORD>(r);
                lastByte = NowMs();
                continue;
            }
            // errno counts only after a negative result. A read of 0 bytes means an empty line
            // here, as VMIN and VTIME are 0, and goes on to the wait below like EAGAIN.
            const bool hungUp = gone_.load() || (r < 0 && errno == EIO);
            if (!hungUp && r < 0 && errno == EINTR) continue;
            if (!hungUp && r < 0 && errno != EAGAIN) {
                if (read) *read = got;
                return Fail(ErrorFromErrno(errno));
            }
            if (hungUp && !gone_.load()) LineGone();
            // Nothing more for now.
            if (immediate) break;
            if (to.ReadIntervalTimeout == MAXDWORD && got > 0) break;
            int wait = -1;
            std::int64_t now = NowMs();
            if (deadline) {
                if (now >= deadline) break;
                wait = static_cast<int>(deadline - now);
            }
            // The interval runs only once a byte has arrived. With an interval of 50, the last
            // byte at 1000 and now 1020, 30 ms are left, and they are used if the total time-out
            // leaves more or is not set.
            if (got > 0 && to.ReadIntervalTimeout && to.ReadIntervalTimeout != MAXDWORD) {
                std::int64_t left = lastByte + to.ReadIntervalTimeout - now;
                if (left <= 0) break;
                if (wait < 0 || left < wait) wait = static_cast<int>(left);
            }
            if (gone_.load()) {
                // With neither a total nor a running interval time-out nothing would bound the
                // wait, so the read ends with what it has.
                if (wait < 0) break;
                // No peer: wait out the time-out without spinning, reading again if the line comes back.
                struct pollfd w = {watch_, POLLIN, 0};
                int n;
                {
                    BlockingScope blocked;
                    n = ::poll(&w, 1, wait);
                }
                ThreadPausePoint();
                // A folder change does not extend the read: the deadline was fixed at the start,
                // and the loop checks it again if the line is still gone.
                if (n > 0) TryReopen();
                continue;
            }
            struct pollfd pf = {fd_, POLLIN, 0};
            {
                BlockingScope blocked;
                ::poll(&pf, 1, wait);
            }
            ThreadPausePoint();
        }
        if (read) *read = got;
        return TRUE;
    }

    // Sends until all bytes are taken or the total time-out ends, which still returns TRUE, so
    // callers must compare written with toWrite. It does not consult gone_ or start a reopen; a
    // host error other than EINTR or EAGAIN fails the call, with the bytes sent so far in written.
    BOOL Write(const void* buffer, DWORD toWrite, DWORD* written) override {
        if (written) *written = 0;
        if (!(access_ & (GENERIC_WRITE | GENERIC_ALL))) return Fail(ERROR_ACCESS_DENIED);
        if (toWrite && !buffer) return Fail(ERROR_INVALID_PARAMETER);
        COMMTIMEOUTS to = Timeouts();
        const std::uint64_t total = static_cast<std::uint64_t>(to.WriteTotalTimeoutMultiplier) * toWrite +
                                    to.WriteTotalTimeoutConstant;
        // As in Read: 0 means no limit, and the cap keeps the wait within an int.
        const std::int64_t deadline = total ? NowMs() + static_cast<std::int64_t>(std::min<std::uint64_t>(total, 1u << 30)) : 0;
        DWORD done = 0;
        auto* p = static_cast<const unsigned char*>(buffer);
        while (done < toWrite) {
            ssize_t w = ::write(fd_, p + done, toWrite - done);
            if (w > 0) {
                done += static_cast<DWORD>(w);
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno != EAGAIN) {
                if (written) *written = done;
                return Fail(ErrorFromErrno(errno));
            }
            int wait = -1;
            if (deadline) {
                std::int64_t now = NowMs();
                if (now >= deadline) break;  // time-out: TRUE with the count written
                wait = static_cast<int>(deadline - now);
            }
            // The host's output queue is full; sleep until it has room or the deadline comes.
            struct pollfd pf = {fd_, POLLOUT, 0};
            {
                BlockingScope blocked;
                ::poll(&pf, 1, wait);
            }
            ThreadPausePoint();
        }
        if (written) *written = done;
        return TRUE;
    }

private:
    // Bytes waiting to be read.
    int Waiting() {
        int n = 0;
        // A failed query counts as nothing waiting, so WaitEvent goes on to mark the line gone.
        return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : 0;
    }

    // The far end went away (a pseudo-terminal whose master closed, a device unplugged): from now on
    // the port waits for the port table or the device's folder to change, and then takes the
    // device the table names, as if the receiver were plugged in again.
    void LineGone() {
        std::lock_guard<std::mutex> g(reopenMu_);
        // Read and WaitEvent may notice the loss at the same time; the second to get the mutex
        // finds the work done.
        if (gone_.load()) return;
        if (watch_ < 0) {
            watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (watch_ >= 0) {
                // The folder must exist, because inotify cannot watch a missing path.
                std::filesystem::create_directories(SystemDir() + "/comm");
                ::inotify_add_watch(watch_, (SystemDir() + "/comm").c_str(),
                                    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE);
                std::string host = ComHostDevice(port_);
                // For /dev/pts/5 this gives /dev/pts, where a returning device node would appear.
                std::string folder = host.substr(0, host.rfind('/'));
                if (!folder.empty()) ::inotify_add_watch(watch_, folder.c_str(), IN_CREATE | IN_ATTRIB);
            }
        }
        // The watches are in place before the table is read, so a change in between is not missed.
        // The flag is set before the attempt because ReopenLocked clears it on success.
        gone_ = true;
        ReopenLocked();  // the table may name a new device already
    }

    void TryReopen() {
        std::lock_guard<std::mutex> g(reopenMu_);
        char buf[4096];
        // Events left unread would make each later poll return at once. Draining comes before the
        // attempt, so a change during it raises a new event and another try.
        while (watch_ >= 0 && ::read(watch_, buf, sizeof buf) > 0) {
        }
        if (gone_.load()) ReopenLocked();
    }

    // Takes the device the port table names now in place of the dead line (same descriptor number,
    // so that no other thread's call is left with a closed one); the line's settings are kept.
    void ReopenLocked() {
        // The caller holds reopenMu_. If the open or the dup2 fails, gone_ stays true and the next
        // folder change brings another attempt.
        struct termios t;
        int fd = OpenLine(ComHostDevice(port_), &t);
        if (fd < 0) return;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Starts from what SetState last applied, or from the device's own settings if it was
            // never called with success.
            if (hasSettings_) t = settings_;
        }
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
        // dup2 closes the dead line and puts the new one under the number fd_ in a single step, so
        // the number is never free for another open to take.
        if (::dup2(fd, fd_) < 0) {
            ::close(fd);
            return;
        }
        ::close(fd);
        ::flock(fd_, LOCK_EX | LOCK_NB);
        gone_ = false;
        // A waiter polls the new line from now on.
        char b = 1;
        [[maybe_unused]] auto r = ::write(wakeWrite_, &b, 1);
    }

    int fd_;
    // The two ends of the wake-up pipe: SetMask and ReopenLocked write to it, WaitEvent polls and
    // empties it.
    int wakeRead_;
    int wakeWrite_;
    DWORD access_;
    int port_;
    // Read without a lock by the loops, changed only with reopenMu_ held.
    std::atomic<bool> gone_{false};
    // Serializes loss and reopening. ReopenLocked takes lock_ while this is held, so code holding
    // lock_ must not take this one.
    std::mutex reopenMu_;
    int watch_ = -1;  // inotify: the port table's folder and the device's, while the line is gone
    struct termios settings_ {};
    // Until this is true settings_ is all zeros and must not be applied.
    bool hasSettings_ = false;
    // Guards dcb_, timeouts_, settings_ and hasSettings_. It is not held during a wait, so
    // settings can be read and changed while another thread blocks in Read.
    std::mutex lock_;
    DCB dcb_{};
    COMMTIMEOUTS timeouts_{};
    std::atomic<DWORD> mask_{0};
    // Counts SetMask calls, so a waiter can tell a new mask from a reopened line.
    std::atomic<std::uint64_t> generation_{0};
};

// Gives null with ERROR_INVALID_HANDLE also when the handle belongs to another kind of device. The
// shared pointer keeps the port and its descriptors alive until the caller's operation ends, even
// if the handle is closed meanwhile.
std::shared_ptr<ComPort> LookupPort(HANDLE h) {
    auto dev = LookupStreamDevice(h);
    auto port = std::dynamic_pointer_cast<ComPort>(dev);
    if (!port) SetLastError(ERROR_INVALID_HANDLE);
    return port;
}

// Registers the opener for both name forms when the library is loaded.
const bool g_registered = [] {
    // Both forms go to the same opener, as ComPortNumber strips the longer prefix itself.
    RegisterDeviceOpener(u"COM", OpenComPort);
    RegisterDeviceOpener(u"\\\\.\\COM", OpenComPort);
    return true;
}();

}  // namespace

// Returns 1 to 999, or 0 for a name that is not a port. The colon is required and letter case is
// ignored: \\.\com12: loses its prefix, the digits between the letters and the colon are 12, and
// the result is 12. COM0: and COM01: give 0 because of the leading zero.
int ComPortNumber(std::u16string_view name) {
    if (name.size() >= 4 && name.substr(0, 4) == u"\\\\.\\") name.remove_prefix(4);
    if (name.size() < 5 || name.back() != u':') return 0;
    auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (up(name[0]) != u'C' || up(name[1]) != u'O' || up(name[2]) != u'M') return 0;
    std::u16string_view digits = name.substr(3, name.size() - 4);
    if (digits.empty() || digits.size() > 3 || digits[0] == u'0') return 0;
    int n = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return 0;
        n = n * 10 + (c - u'0');
    }
    return n;
}

std::string ComTablePath(int port) { return SystemDir() + "/comm/COM" + std::to_string(port); }

// Reads the table file anew on each call, so the next open or reopen sees a changed entry. Only
// the first line counts, without trailing blanks or carriage return; an absent entry gives an
// empty string.
std::string ComHostDevice(int port) {
    if (port <= 0) return {};
    std::ifstream in(ComTablePath(port));
    std::string s;
    if (!in || !std::getline(in, s)) return {};
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// An empty path removes the entry, and removing an absent one is a success. Otherwise the path
// must be absolute and on one line, since ComHostDevice reads just one. Whether the device exists
// is not checked here; OpenLine finds that out.
DWORD SetComHostDevice(int port, const std::string& hostPath) {
    if (port <= 0 || port > 999) return ERROR_INVALID_PARAMETER;
    std::error_code ec;
    std::string path = ComTablePath(port);
    if (hostPath.empty()) {
        std::filesystem::remove(path, ec);
        return ERROR_SUCCESS;
    }
    if (hostPath.front() != '/' || hostPath.find('\n') != std::string::npos ||
        hostPath.find('\0') != std::string::npos)
        return ERROR_INVALID_PARAMETER;
    std::filesystem::create_directories(SystemDir() + "/comm", ec);
    // Written aside and then renamed, so a reader meets the old entry or the new one, never half a
    // line. The pid keeps two processes from sharing a temporary file, and the rename is an event
    // that LineGone watches for.
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return ERROR_ACCESS_DENIED;
        out << hostPath << '\n';
        if (!out.flush()) return ERROR_WRITE_FAULT;
    }
    std::filesystem::rename(tmp, path, ec);
    return ec ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// The line is opened for both directions whatever access says; the port keeps access, and Read and
// Write check it on each call.
HANDLE OpenComPort(std::u16string_view name, DWORD access, DWORD share, DWORD disposition, DWORD) {
    (void)share;  // serial ports are never shared
    int port = ComPortNumber(name);
    if (!port) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string host = ComHostDevice(port);
    if (host.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    struct termios t;
    int fd = OpenLine(host, &t);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    // Raw bytes in both directions: no line editing, no CR/LF translation, no echo.
    cfmakeraw(&t);
    // CLOCAL ignores the modem control lines, so a missing carrier does not count as a hang-up;
    // CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // With both at 0 a read returns at once with what is there; the waiting is done by poll in
    // Read.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    int pipes[2];
    // Non-blocking at both ends: the drain loop in WaitEvent must stop on an empty pipe, and
    // SetMask must not hang on a full one.
    if (::pipe2(pipes, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Taken before the close, which may change errno.
        DWORD err = ErrorFromErrno(errno);
        ::close(fd);
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    // From here the port owns the three descriptors; its destructor closes them when the last
    // reference goes.
    HANDLE h = AddHandle(std::make_shared<ComPort>(fd, pipes[0], pipes[1], access, port));
    if (!h) return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return h;
}

}  // namespace wce

using namespace wce;

// As in the functions below that look up a port, the handle is checked before the other pointer,
// so a bad handle with a null dcb reports ERROR_INVALID_HANDLE.
BOOL GetCommState(HANDLE h, LPDCB dcb) {
    auto p = LookupPort(h);
    if (!p) return FALSE;
    if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
    return p->GetState(dcb);
}

BOOL SetCommState(HANDLE h, const DCB* dcb) {
    auto p = LookupPort(h);
    if (!p) return FALSE;
    if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
    return p->SetState(*dcb);
}

BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
    auto p = LookupPort(h);
    if (!p) return FALSE;
    if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
    *timeouts = p->Timeouts();
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE h, const COMMTIMEOUTS* timeouts) {
    auto p = LookupPort(h);
    if (!p) return FALSE;
    if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
    p->SetTimeouts(*timeouts);
    return TRUE;
}

// Also ends a WaitCommEvent that is blocked on this port in another thread.
BOOL SetCommMask(HANDLE h, DWORD mask) {
    auto p = LookupPort(h);
    if (!p) return FALSE;
    p->SetMask(mask);
    return TRUE;
}

BOOL GetCommMask(HANDLE h, LPDWORD mask) {
    auto p = LookupPort(h);
    if (!p) return FALSE;
    if (!mask) return Fail(ERROR_INVALID_PARAMETER);
    *mask = p->Mask();
    return TRUE;
}

// There is no overlapped form: the call blocks its thread. A null eventMask is accepted, and the
// caller then learns only that the wait ended.
BOOL WaitCommEvent(HANDLE h, LPDWORD eventMask, LPOVERLAPPED overlapped) {
    if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
    auto p = LookupPort(h);
    if (!p) return FALSE;
    return p->WaitEvent(eventMask);
}

// Either pointer may be null, and that part is then left out.
BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat) {
    auto p = LookupPort(h);
    if (!p) return FALSE;
    return p->Status(errors, stat);
}

BOOL PurgeComm(HANDLE h, DWORD flags) {
    auto p = LookupPort(h);
    if (!p) return FALSE;
    return p->Purge(flags);
}
