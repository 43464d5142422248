// "DMB1:", the simulated T-DMB tuner: power, tuning, the error counters, and reads of the FIC or of
// one sub-channel from the ETI recording devicectl fed the tuned frequency, paced at 24 ms a frame
// from the moment of tuning and looping. Every handle is a separate stream: the select code sent
// on it decides what its reads give.
#include "platform/devices/dmb_tuner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/devices/device_block.h"
#include "platform/devices/dmb_ioctl.h"
#include "platform/devices/eti.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

// Turns the time since tuning into frames of a looping recording and hands them to readers in
// whole units. The tuner's power, tuning, feeds and selections live in the device block under
// kernel::Lock; loaded recordings and stream cursors are per process in Local, under its mutex.
// Where both locks are held the mutex comes first, as in Read, so code holding kernel::Lock must
// not take the mutex. A program powers on and initialises before it may tune or select. The Dmb
// functions at the end change feeds from outside, and raise feedGen so that loaded recordings are
// replaced.
constexpr std::uint64_t kFrameNs = 24'000'000;
// What a reader that slept may still catch up, in frames (10 s): a busy device's reader thread can be
// kept from running for over a second, and that alone loses nothing; one that slept longer loses
// the rest, as a tuner's buffer overruns.
constexpr std::uint64_t kCatchUpFrames = 10'000'000'000 / kFrameNs;
// These values index kUnit, kStreamName and both stream arrays, so their orders must agree.
constexpr int kFic = 0, kVideo = 1, kAudio = 2, kData = 3;
// Read gives whole multiples of these sizes: a video read of 1000 bytes gets at most 5 * 188 =
// 940.
constexpr std::size_t kUnit[kDmbStreams] = {32, 188, 128, 128};
const char* const kStreamName[kDmbStreams] = {"fic", "video", "audio", "data"};

// Tuning times are stored and compared later, so the clock must be steady; a step of the wall
// clock would shift the position of every stream.
std::uint64_t NowNs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Power counts only while the process that switched it on lives. The start time goes with the pid
// so that a reused pid does not pass for the owner.
bool PowerOn(const DmbTuner& t) { return t.power && Alive(t.ownerPid, t.ownerStart); }

// A recording loaded in this process.
struct Recording {
    std::uint32_t feedGen = 0;
    std::vector<std::uint8_t> bytes;
    // Empty when the recording could not be read or was refused; the entry is kept so that it is
    // not tried again until the next feed.
    std::vector<eti::Frame> frames;
};

// What this process's streams are doing.
struct LocalStream {
    void* owner = nullptr;        // the handle that selected it
    std::uint32_t serial = 0;     // raised by every select and deselect
    std::uint32_t subChId = 0;
    std::uint32_t tuneGen = 0;    // the tuning its cursor belongs to
    std::uint64_t nextFrame = 0;  // frames since tuning
    // Received but unread bytes; between reads this may hold part of a unit.
    std::vector<std::uint8_t> pending;
};

// One slot for each kind of stream in the process, so a second handle that selects the same kind
// takes it over from the first.
struct Local {
    std::mutex mu;
    std::condition_variable cv;
    std::map<std::uint32_t, Recording> recordings;
    LocalStream streams[kDmbStreams];
};

Local& L() {
    static Local* l = new Local;  // outlives reader threads at exit
    return *l;
}

// Fails above 256 MiB, and when the file ends before the size fstat gave; an empty file succeeds
// with no bytes. On failure *out may be partly filled.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0 && st.st_size <= 256 * 1024 * 1024;
    if (ok) {
        out->resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (ok && got < out->size()) {
            ssize_t n = ::read(fd, out->data() + got, out->size() - got);
            if (n <= 0) ok = false;
            else got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

// The recording of a frequency as this process has it (loaded again after a new feed); null when
// nothing (sound) is fed. Called with L().mu held.
const Recording* RecordingOf(std::uint32_t khz, std::uint32_t feedGen, bool fed) {
    auto& recs = L().recordings;
    // Dropping the entry also frees the recording's memory once its feed is cleared.
    if (!fed) {
        recs.erase(khz);
        return nullptr;
    }
    auto it = recs.find(khz);
    // The same feedGen means the file was already tried, whether it loaded or was refused. The
    // pointer returned is good only while the mutex is held, since a later call may replace or
    // erase the entry.
    if (it != recs.end() && it->second.feedGen == feedGen) return it->second.frames.empty() ? nullptr : &it->second;
    Recording r;
    r.feedGen = feedGen;
    std::string why;
    if (!ReadWhole(DmbRecordingPath(khz), &r.bytes)) why = "cannot be read";
    else why = eti::CheckRecording(r.bytes.data(), r.bytes.size());
    if (why.empty()) {
        // This steps by whole frames with no check of its own, relying on CheckRecording having
        // accepted the bytes.
        for (std::size_t off = 0; off < r.bytes.size(); off += eti::kFrameSize) {
            eti::Frame f;
            eti::ParseFrame(r.bytes.data() + off, eti::kFrameSize, &f);
            r.frames.push_back(f);
        }
    } else {
        DeviceLog("DMB1", "recording of " + std::to_string(khz) + " kHz refused: " + why);
        r.bytes.clear();
    }
    auto& slot = recs[khz] = std::move(r);
    return slot.frames.empty() ? nullptr : &slot;
}

class DmbDevice : public SimDevice {
public:
    DmbDevice() : SimDevice("DMB1") {}
    ~DmbDevice() override { Unbind(); }

    // The handle's value exists only after AddHandle has taken the device, so the opener sets it
    // afterwards; StillOpen depends on it.
    void SetHandle(HANDLE h) { handle_ = h; }

    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override;
    BOOL Read(void* buffer, DWORD toRead, DWORD* read) override;

private:
    // For requests that were understood: the call returns TRUE even when the status is 1, so
    // callers must look at the returned word. Fail is for malformed requests.
    BOOL Status(DWORD* returned, DWORD status) {
        *returned = status;
        return TRUE;
    }
    BOOL Fail(DWORD code, DWORD* returned, const char* why) {
        *returned = 1;
        return Refuse(code, why);
    }
    void Select(int kind, std::uint32_t subChId);
    void Deselect(int kind);
    void Unbind();
    // Comparing the object as well means a handle value reused for another device does not count
    // as still open.
    bool StillOpen() const { return LookupStreamDevice(handle_).get() == this; }
    // Moves the frames received since the stream's cursor into its pending bytes.
    static void Receive(int kind, const DmbTuner& t, std::uint64_t now);

    HANDLE handle_ = nullptr;
    // -1 until a select; Read uses it to tell a handle that waits for its select from one that has
    // a stream.
    int kind_ = -1;
    // The stream's serial at this handle's select; once the two differ, the selection has ended.
    std::uint32_t serial_ = 0;
};

// The stream starts at the present, not at the start of the recording: one second after tuning,
// 1,000,000,000 / 24,000,000 gives 41, so frames 0 to 40 are skipped. Generation and tuning time
// are read under one lock so that they belong together; if the tuner is tuned again before the
// second half runs, Receive sees the older generation and restarts the cursor.
void DmbDevice::Select(int kind, std::uint32_t subChId) {
    std::uint64_t now = NowNs();
    std::uint32_t gen;
    std::uint64_t at;
    {
        kernel::Lock lock;
        DmbTuner& t = Block()->dmb;
        t.streams[kind].selected = 1;
        t.streams[kind].subChId = subChId;
        t.streams[kind].bytes = 0;
        gen = t.tuneGen;
        at = t.tunedAtNs;
    }
    std::lock_guard lk(L().mu);
    // A handle has one stream at a time. A reader still waiting on the previous one ends when it
    // sees kind_ change.
    Unbind();
    LocalStream& s = L().streams[kind];
    s.owner = this;
    // Ends reads under an earlier selection of this kind, including those of another handle.
    ++s.serial;
    s.subChId = subChId;
    s.tuneGen = gen;
    s.nextFrame = now > at ? (now - at) / kFrameNs : 0;
    s.pending.clear();
    kind_ = kind;
    serial_ = s.serial;
    L().cv.notify_all();
}

// Works on the kind, whichever handle selected it. The selecting handle keeps its kind_ and old
// serial, so its further reads end with ERROR_OPERATION_ABORTED until it selects again, instead of
// waiting.
void DmbDevice::Deselect(int kind) {
    {
        kernel::Lock lock;
        DmbTuner& t = Block()->dmb;
        t.streams[kind].selected = 0;
    }
    std::lock_guard lk(L().mu);
    LocalStream& s = L().streams[kind];
    s.owner = nullptr;
    ++s.serial;
    s.pending.clear();
    L().cv.notify_all();
}

// Called with L().mu held (or from the destructor).
void DmbDevice::Unbind() {
    // Another handle may have taken the stream since; its ownership is then left alone.
    if (kind_ >= 0 && L().streams[kind_].owner == this) L().streams[kind_].owner = nullptr;
    kind_ = -1;
}

// Needs the mutex held; t is a copy of the block's state, so a recording can be loaded here
// without holding the kernel lock.
void DmbDevice::Receive(int kind, const DmbTuner& t, std::uint64_t now) {
    LocalStream& s = L().streams[kind];
    if (s.tuneGen != t.tuneGen) {  // tuned again: the recording starts over
        s.tuneGen = t.tuneGen;
        s.nextFrame = 0;
        s.pending.clear();
    }
    const std::uint64_t done = now > t.tunedAtNs ? (now - t.tunedAtNs) / kFrameNs : 0;  // whole frames received
    const int row = DmbFreqIndex(t.tunedKhz);
    const bool on = PowerOn(t);
    const Recording* rec = on && row >= 0 ? RecordingOf(t.tunedKhz, t.feeds[row].feedGen, t.feeds[row].fed) : nullptr;
    if (!rec) {
        if (!on) L().recordings.clear();  // powered off by another process: nothing to serve
        // With nothing received the cursor still moves with the clock, so a later feed does not
        // deliver a backlog for the silent time.
        s.nextFrame = std::max(s.nextFrame, done);
        return;
    }
    // The limit is 416 frames: with the cursor at 100 and 1000 frames done, the cursor jumps to
    // 584.
    if (done > s.nextFrame + kCatchUpFrames) s.nextFrame = done - kCatchUpFrames;
    // Stops adding frames once 64 KiB are pending; the cursor stays where it is, so the next call
    // goes on from there and nothing is lost.
    for (; s.nextFrame < done && s.pending.size() < 65536; ++s.nextFrame) {
        // The recording loops: with 1000 frames, frame 2500 since tuning is frame 500 of the file.
        const std::size_t i = static_cast<std::size_t>(s.nextFrame % rec->frames.size());
        const std::uint8_t* f = rec->bytes.data() + i * eti::kFrameSize;
        const eti::Frame& fr = rec->frames[i];
        if (kind == kFic) {
            s.pending.insert(s.pending.end(), f + fr.ficOffset, f + fr.ficOffset + eti::kFicSize);
        } else {
            std::size_t n = 0;
            const std::uint8_t* p = eti::StreamBytes(f, fr, static_cast<int>(s.subChId), &n);
            // A frame without the sub-channel adds nothing but still takes its 24 ms.
            if (p) s.pending.insert(s.pending.end(), p, p + n);
        }
    }
}

// Blocks until at least one whole unit is there, then returns what fits without waiting to fill
// the buffer. It has no timeout: it ends with data, a too small buffer, a closed handle or a
// changed selection.
BOOL DmbDevice::Read(void* buffer, DWORD toRead, DWORD* read) {
    if (read) *read = 0;
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::unique_lock lk(L().mu);
    // Remembered at entry so that a select or deselect made during the wait is noticed.
    std::uint32_t serial = serial_;
    int kind = kind_;
    for (;;) {
        // A read that began before its handle's select reads what the select chose (the reader
        // threads start before their select code is sent); a deselect or another select ends it.
        if (kind < 0 && kind_ >= 0) {
            kind = kind_;
            serial = serial_;
        }
        if (!StillOpen() || (kind >= 0 && (kind_ != kind || L().streams[kind].serial != serial))) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return FALSE;
        }
        std::uint64_t now = NowNs();
        std::uint64_t wakeAt = now + kFrameNs;
        if (kind >= 0) {
            DmbTuner t;
            {
                kernel::Lock lock;
                // Copied so that the kernel lock is free while Receive may be reading a file.
                t = Block()->dmb;
            }
            Receive(kind, t, now);
            LocalStream& s = L().streams[kind];
            const std::size_t unit = kUnit[kind];
            // Whole units only: a video read of 1000 bytes with 600 pending takes min(5, 3) * 188
            // = 564, and the other 36 wait for the rest of their packet.
            const std::size_t n = std::min<std::size_t>(toRead / unit, s.pending.size() / unit) * unit;
            if (n > 0) {
                std::memcpy(buffer, s.pending.data(), n);
                s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(n));
                if (read) *read = static_cast<DWORD>(n);
                kernel::Lock lock;
                Block()->dmb.streams[kind].bytes += n;
                return TRUE;
            }
            // Such a buffer could never take a unit, so the read would wait for ever. The test
            // comes only now because the unit depends on the selected kind.
            if (toRead < unit) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
            // Wakes at the next frame boundary counted from tuning, not a full frame from now: 100
            // ms after tuning, four frames are done and the fifth ends at 120 ms, so the wait is
            // 20 ms.
            if (t.tunedAtNs && now >= t.tunedAtNs)
                wakeAt = t.tunedAtNs + ((now - t.tunedAtNs) / kFrameNs + 1) * kFrameNs;
        }
        // The mutex is released during the wait so that selects and power off can get in. A
        // timeout, a notification and a spurious wake all go back to the checks at the top; the
        // short wait also bounds how late a closed handle is noticed.
        L().cv.wait_for(lk, std::chrono::nanoseconds(wakeAt - now));
    }
}

BOOL DmbDevice::IoControl(DWORD code, const void* in, DWORD, void*, DWORD, DWORD* returned) {
    // Copied with memcpy because the caller's buffer need not be aligned.
    auto u32 = [&](std::uint32_t* v) {
        if (!in) return false;
        std::memcpy(v, in, 4);
        return true;
    };
    switch (code) {
        // The calling process becomes the owner, whose end switches the tuner off as PowerOn sees
        // it.
        case DMB_POWERON: {
            kernel::Lock lock;
            DmbTuner& t = Block()->dmb;
            t.power = 1;
            t.ownerPid = static_cast<std::int32_t>(::getpid());
            t.ownerStart = kernel::SelfStartTime();
            return Status(returned, 0);
        }
        case DMB_POWEROFF: {
            {
                kernel::Lock lock;
                DmbTuner& t = Block()->dmb;
                t.power = 0;
                t.initialised = 0;
                t.tunedKhz = 0;
                // A new generation makes cursors in other processes start over; this process's
                // streams are ended directly below, after the kernel lock is released.
                ++t.tuneGen;
                for (auto& s : t.streams) s.selected = 0;
            }
            std::lock_guard lk(L().mu);
            for (auto& s : L().streams) {
                s.owner = nullptr;
                ++s.serial;
                // Swapping with an empty vector gives the memory back, which clear() would not.
                std::vector<std::uint8_t>().swap(s.pending);
            }
            // The recordings this process read are loaded again at the next tuning; a tuner that
            // is off keeps none of them in the process.
            L().recordings.clear();
            L().cv.notify_all();
            return Status(returned, 0);
        }
        case DMB_INIT:
        case DMB_PROBE: {
            kernel::Lock lock;
            DmbTuner& t = Block()->dmb;
            if (!PowerOn(t)) return Status(returned, 1);
            // DMB_PROBE shares the path but only reports whether DMB_INIT has been done.
            if (code == DMB_INIT) t.initialised = 1;
            return Status(returned, t.initialised ? 0 : 1);
        }
        case DMB_DEINIT: {
            kernel::Lock lock;
            Block()->dmb.initialised = 0;
            return Status(returned, 0);
        }
        case DMB_TUNER_SELECT: {
            std::uint32_t v;
            if (!u32(&v)) return Fail(code, returned, "needs the tuner number");
            kernel::Lock lock;
            const DmbTuner& t = Block()->dmb;
            // Nothing is stored: the answer only says whether tuner 1 is ready.
            return Status(returned, PowerOn(t) && t.initialised && v == 1 ? 0 : 1);
        }
        case DMB_TUNER_SET: {
            std::uint32_t khz;
            if (!u32(&khz)) return Fail(code, returned, "needs the frequency");
            kernel::Lock lock;
            DmbTuner& t = Block()->dmb;
            if (!PowerOn(t) || !t.initialised) return Status(returned, 1);
            // Frequencies outside the band are accepted here, and the scan status then reports no
            // multiplex. Tuning to the same frequency again also raises the generation, which
            // restarts the recording.
            t.tunedKhz = khz;
            t.tunedAtNs = NowNs();
            ++t.tuneGen;
            return Status(returned, 0);
        }
        case IOCTL_DMB_SCAN_STATUS: {
            DmbTuner t;
            {
                kernel::Lock lock;
                t = Block()->dmb;
            }
            const int row = DmbFreqIndex(t.tunedKhz);
            if (!PowerOn(t) || row < 0) return Status(returned, 1);
            std::lock_guard lk(L().mu);
            // Loads the recording if needed, so status 0 means it was read and passed its check,
            // not just that the feed flag is set.
            return Status(returned, RecordingOf(t.tunedKhz, t.feeds[row].feedGen, t.feeds[row].fed) ? 0 : 1);
        }
        case DMB_REG_GET:
        case DMB_REG_READ:
        case DMB_REG_WRITE: {
            if (!in) return Fail(code, returned, "needs the register record");
            // The read codes answer in the record itself.
            auto* rec = static_cast<DmbRegRecord*>(const_cast<void*>(in));
            kernel::Lock lock;
            DmbTuner& t = Block()->dmb;
            if (!PowerOn(t)) return Status(returned, 1);
            const int row = DmbFreqIndex(t.tunedKhz);
            if (code == DMB_REG_WRITE) {
                if (rec->address != DMB_REG_CONTROL) return Fail(code, returned, "no such register to write");
                t.control = rec->value;
                return Status(returned, 0);
            }
            // The counters go by the feed flag alone and do not load the recording, unlike the
            // scan status.
            const bool receiving = row >= 0 && t.feeds[row].fed;
            switch (rec->address) {
                case DMB_REG_CONTROL: rec->value = t.control; break;
                case DMB_REG_BITS: rec->value = receiving ? t.feeds[row].bits : 0; break;
                case DMB_REG_ERRORS: rec->value = receiving ? t.feeds[row].errors : 0; break;
                default: return Fail(code, returned, "no such register");
            }
            return Status(returned, 0);
        }
        case DMB_FIC_SELECT:
        case DMB_VIDEO_SELECT:
        case DMB_AUDIO_SELECT:
        case DMB_DATA_SELECT: {
            const int kind = code == DMB_FIC_SELECT ? kFic : code == DMB_VIDEO_SELECT ? kVideo : code == DMB_AUDIO_SELECT ? kAudio : kData;
            std::uint32_t sub = 0;
            if (kind != kFic && !u32(&sub)) return Fail(code, returned, "needs the sub-channel id");
            // Sub-channel ids are six bits wide, hence 0 to 63; the FIC has none and keeps 0.
            if (sub > 63) return Fail(code, returned, "sub-channel id above 63");
            {
                // This lock must end before Select, which takes the mutex; holding it there would
                // reverse the order Read uses.
                kernel::Lock lock;
                const DmbTuner& t = Block()->dmb;
                if (!PowerOn(t) || !t.initialised) return Status(returned, 1);
            }
            Select(kind, sub);
            return Status(returned, 0);
        }
        case DMB_FIC_DESELECT:
        case DMB_VIDEO_DESELECT:
        case DMB_AUDIO_DESELECT:
        case DMB_DATA_DESELECT: {
            const int kind = code == DMB_FIC_DESELECT ? kFic : code == DMB_VIDEO_DESELECT ? kVideo : code == DMB_AUDIO_DESELECT ? kAudio : kData;
            Deselect(kind);
            return Status(returned, 0);
        }
        default:
            return Fail(code, returned, "unknown code");
    }
}

// Registration happens during static initialisation. A custom opener is used because each device
// has to learn its own handle; raw is used only after AddHandle succeeded and holds the object.
const bool g_registered = [] {
    RegisterDeviceOpener(u"DMB1:", [](std::u16string_view, DWORD, DWORD, DWORD, DWORD) -> HANDLE {
        auto dev = std::make_shared<DmbDevice>();
        DmbDevice* raw = dev.get();
        HANDLE h = AddHandle(std::move(dev));
        if (!h) return INVALID_HANDLE_VALUE;
        raw->SetHandle(h);
        SetLastError(ERROR_SUCCESS);
        return h;
    });
    return true;
}();

}  // namespace

std::string DmbRecordingPath(std::uint32_t khz) { return SystemDir() + "/dmb/" + std::to_string(khz) + ".eti"; }

int DmbFreqIndex(std::uint32_t khz) {
    for (int i = 0; i < kDmbFreqs; ++i) {
        // Three frequencies to a 6 MHz channel, 1728 kHz apart: index 4 is 175280 + 6000 + 1728 =
        // 183008.
        const std::uint32_t f = 175280u + 6000u * static_cast<std::uint32_t>(i / 3) + 1728u * static_cast<std::uint32_t>(i % 3);
        if (f == khz) return i;
    }
    return -1;
}

// Returns an empty string on success, otherwise the reason. The recording is checked before
// anything is written, so a refused file leaves the earlier feed as it was.
std::string DmbFeed(std::uint32_t khz, const std::string& hostFile) {
    const int row = DmbFreqIndex(khz);
    if (row < 0) return std::to_string(khz) + " kHz is not a frequency of the band";
    std::vector<std::uint8_t> bytes;
    if (!ReadWhole(hostFile, &bytes)) return "cannot read " + hostFile;
    std::string why = eti::CheckRecording(bytes.data(), bytes.size());
    if (!why.empty()) return "not an ETI(NI) mode I recording: " + why;
    const std::string dir = SystemDir() + "/dmb";
    ::mkdir(dir.c_str(), 0700);
    // Written beside the target and renamed over it, so a process loading the recording finds the
    // old file or the new one, not a half-written one.
    const std::string path = DmbRecordingPath(khz), tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot write " + tmp;
    std::size_t put = 0;
    while (put < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    const bool ok = put == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return "cannot write " + path;
    }
    kernel::Lock lock;
    DmbFeedRow& f = Block()->dmb.feeds[row];
    f.fed = 1;
    f.frames = static_cast<std::uint32_t>(bytes.size() / eti::kFrameSize);
    // Raised only after the rename; sooner, a process could load the old file and keep it under
    // the new generation.
    ++f.feedGen;
    return {};
}

// 0 clears every frequency. The error counts set for a row stay.
std::string DmbClear(std::uint32_t khz) {
    if (khz != 0 && DmbFreqIndex(khz) < 0) return std::to_string(khz) + " kHz is not a frequency of the band";
    for (int i = 0; i < kDmbFreqs; ++i) {
        std::uint32_t f;
        {
            kernel::Lock lock;
            DmbFeedRow& feed = Block()->dmb.feeds[i];
            f = feed.khz;
            // Leaving the block here also releases the lock, which is taken anew for each row so
            // that it is not held during unlink.
            if (khz != 0 && f != khz) continue;
            feed.fed = 0;
            feed.frames = 0;
            ++feed.feedGen;
        }
        ::unlink(DmbRecordingPath(f).c_str());
    }
    return {};
}

// Works with or without a feed; feedGen stays, since the recording itself has not changed.
std::string DmbSetBer(std::uint32_t khz, std::uint32_t errors, std::uint32_t bits) {
    const int row = DmbFreqIndex(khz);
    if (row < 0) return std::to_string(khz) + " kHz is not a frequency of the band";
    if (errors > bits) return "more errors than bits";
    kernel::Lock lock;
    DmbFeedRow& f = Block()->dmb.feeds[row];
    f.errors = errors;
    f.bits = bits;
    return {};
}

std::size_t DmbRecordingBytesHeld() {
    std::lock_guard lk(L().mu);
    std::size_t n = 0;
    // Capacity rather than size, to count the memory really held; pending stream bytes are not
    // included.
    for (const auto& [khz, r] : L().recordings) n += r.bytes.capacity() + r.frames.capacity() * sizeof(eti::Frame);
    return n;
}

std::string DmbStatusText() {
    DmbTuner t;
    {
        kernel::Lock lock;
        t = Block()->dmb;
    }
    const bool on = PowerOn(t);
    const int row = DmbFreqIndex(t.tunedKhz);
    const bool lock = on && row >= 0 && t.feeds[row].fed;
    char line[160];
    std::snprintf(line, sizeof line, "power=%s tuned=%u lock=%d\n", on ? "on" : "off", on ? t.tunedKhz : 0u, lock ? 1 : 0);
    std::string out = line;
    for (const auto& f : t.feeds) {
        // Rows with no feed and the default error counts are left out.
        if (!f.fed && f.errors == 1 && f.bits == 100000) continue;
        std::snprintf(line, sizeof line, "feed %u fed=%u frames=%u errors=%u bits=%u\n", f.khz, f.fed, f.frames, f.errors, f.bits);
        out += line;
    }
    for (int k = 0; k < kDmbStreams; ++k) {
        // Selection flags can outlast an owner that ended without powering off, so they count only
        // while the power is on.
        const bool sel = on && t.streams[k].selected;
        std::snprintf(line, sizeof line, "stream %s selected=%d subch=%u bytes=%llu\n", kStreamName[k], sel ? 1 : 0,
                      t.streams[k].subChId, static_cast<unsigned long long>(t.streams[k].bytes));
        out += line;
    }
    return out;
}

}  // namespace wce::dev
