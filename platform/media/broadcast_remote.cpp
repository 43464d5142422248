// The player's side of the broadcast graph: starts the graph's helper process and forwards the
// graph's calls to it; keeps the event queue and the notify window in the player's process.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/debug.h"
#include "platform/core/utf.h"
#include "platform/media/broadcast.h"
#include "platform/media/broadcast_host.h"
#include "platform/windowing/winuser.h"

// Starts the helper process that holds the play graph and stands in for that graph on the player's
// side. Create makes a socket pair, spawns the helper, waits for its ready frame and only then
// hands the socket to a RemoteGraph. Requests go out from the calling threads, while one reader
// thread takes in replies and events, waking the waiting caller or filling the event queue.
// callMu_ is taken before mu_ or writeMu_, and those two are not held together. Once the reader
// ends, dead_ stays set and further requests through Call fail.
extern char** environ;

namespace wce::media {
namespace {

using broadcastwire::Op;

void RemoteLog(const std::string& s) { OutputDebugStringW(FromUtf8("[BROADCAST] " + s + "\r\n").c_str()); }

constexpr HRESULT kAbort = static_cast<HRESULT>(0x80004004);  // E_ABORT

class RemoteGraph final : public BroadcastGraph {
public:
    // The thread starts in the body, when all members exist; reader_ is declared ahead of mu_ and
    // cv_, so starting it in the initializer list would let ReadLoop use them too early.
    RemoteGraph(int mode, int fd, pid_t pid) : mode_(mode), fd_(fd), pid_(pid) {
        reader_ = std::thread([this] { ReadLoop(); });
    }
    ~RemoteGraph() override {
        {
            // Set before the shutdown, so that ReadLoop finds it when the socket ends and queues
            // no abort event.
            std::lock_guard lk(mu_);
            closing_ = true;
        }
        // The helper reads the end of its requests, closes its graph and ends; its end closes the
        // socket and ends the reader.
        ::shutdown(fd_, SHUT_WR);
        // The socket stays open until the reader is joined; closed earlier, its descriptor number
        // could be reused while ReadLoop still reads from it.
        reader_.join();
        ::close(fd_);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    int Mode() const override { return mode_; }
    HRESULT Deliver(const BYTE* bytes, DWORD count) override {
        if (!bytes || count == 0) return S_OK;
        // Held across all pieces, so no other frame falls between them: a buffer of two and a half
        // pieces goes out as three frames in a row. No reply is awaited, so S_OK means written to
        // the socket, not processed.
        std::lock_guard lk(writeMu_);
        for (DWORD at = 0; at < count;) {
            const DWORD n = std::min<DWORD>(count - at, broadcastwire::kDeliverPiece);
            if (!broadcastwire::WriteFrame(fd_, Op::kDeliver, bytes + at, n)) return E_FAIL;
            at += n;
        }
        return S_OK;
    }
    HRESULT EnableVideo(BOOL on) override {
        const std::uint32_t v = on ? 1 : 0;
        return Call(Op::kEnableVideo, &v, sizeof v);
    }
    HRESULT GetDLS(WCHAR* buffer128) override {
        std::vector<std::uint8_t> out;
        const HRESULT hr = Call(Op::kGetDls, nullptr, 0, &out);
        if (FAILED(hr)) return hr;
        // The reply must fill the caller's 128 characters exactly; the last is then forced to
        // zero, so the text is terminated whatever was sent.
        if (out.size() != 128 * sizeof(WCHAR)) return E_FAIL;
        std::memcpy(buffer128, out.data(), out.size());
        buffer128[127] = 0;
        return S_OK;
    }
    HRESULT GetSLS(BYTE* buffer, DWORD size) override {
        if (!buffer) return E_POINTER;
        const std::uint32_t asked = std::min<DWORD>(size, kSlsBufferBytes);
        std::vector<std::uint8_t> out;
        const HRESULT hr = Call(Op::kGetSls, &asked, sizeof asked, &out);
        if (FAILED(hr)) return hr;
        std::uint32_t length = 0;
        if (out.size() >= 8) std::memcpy(&length, out.data() + 4, 4);
        // The length at offset 4 counts the bytes after the 8-byte head, so a 20-byte reply must
        // say 12. A reply larger than asked is refused too, so a size under 8 cannot succeed.
        if (out.size() < 8 || out.size() > asked || length != out.size() - 8) return E_FAIL;
        std::memcpy(buffer, out.data(), out.size());
        return S_OK;
    }
    HRESULT SetVolumeFactor(int gain) override {
        const std::int32_t v = gain;
        return Call(Op::kSetVolumeFactor, &v, sizeof v);
    }
    HRESULT PutVolume(long hundredthsDb) override {
        if (hundredthsDb > 0 || hundredthsDb < -10000) return E_INVALIDARG;
        const std::int32_t v = static_cast<std::int32_t>(hundredthsDb);
        const HRESULT hr = Call(Op::kPutVolume, &v, sizeof v);
        // Kept only once the helper has accepted it, so a refused value leaves the old one and
        // Volume needs no round trip.
        if (SUCCEEDED(hr)) volume_ = hundredthsDb;
        return hr;
    }
    long Volume() const override { return volume_; }
    HRESULT PrepareVideo() override { return Call(Op::kPrepareVideo, nullptr, 0); }
    HRESULT ShowVideo() override { return Call(Op::kShowVideo, nullptr, 0); }
    HRESULT HideVideo() override { return Call(Op::kHideVideo, nullptr, 0); }
    BOOL IsVideoShown() const override {
        std::vector<std::uint8_t> out;
        std::uint32_t v = 0;
        if (SUCCEEDED(Call(Op::kIsVideoShown, nullptr, 0, &out)) && out.size() == 4) std::memcpy(&v, out.data(), 4);
        return v ? TRUE : FALSE;
    }
    HRESULT SetDestination(const RECT& screen) override {
        const std::int32_t r[4] = {static_cast<std::int32_t>(screen.left), static_cast<std::int32_t>(screen.top),
                                   static_cast<std::int32_t>(screen.right), static_cast<std::int32_t>(screen.bottom)};
        return Call(Op::kSetDestination, r, sizeof r);
    }
    HRESULT Run() override { return Call(Op::kRun, nullptr, 0); }
    HRESULT Stop() override { return Call(Op::kStop, nullptr, 0); }
    // The state is set to stopped first, so a failed call still leaves a defined value. The
    // timeout goes to the helper; the wait inside Call has no limit of its own and holds back
    // other requests meanwhile.
    HRESULT GetState(DWORD timeoutMs, int* state) override {
        *state = kGraphStopped;
        const std::uint32_t t = timeoutMs;
        std::vector<std::uint8_t> out;
        const HRESULT hr = Call(Op::kGetState, &t, sizeof t, &out);
        if (FAILED(hr)) return hr;
        if (out.size() != 4) return E_FAIL;
        std::int32_t s = 0;
        std::memcpy(&s, out.data(), 4);
        *state = s;
        return hr;
    }
    HRESULT SetNotifyWindow(HWND hwnd, UINT msg, LONG_PTR instance) override {
        std::lock_guard lk(mu_);
        notify_ = hwnd;
        msg_ = msg;
        instance_ = instance;
        return S_OK;
    }
    HRESULT GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, DWORD) override {
        std::lock_guard lk(mu_);
        // Does not wait: an empty queue answers at once, so a caller can drain it in a loop until
        // this result.
        if (events_.empty()) return kAbort;
        *code = events_.front();
        *p1 = *p2 = 0;
        events_.pop_front();
        return S_OK;
    }
    HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT ReconnectAudio() override { return S_OK; }  // the audio branch follows format changes itself
    std::uint32_t FramesShown() const override {
        std::vector<std::uint8_t> out;
        std::uint32_t v = 0;
        if (SUCCEEDED(Call(Op::kFramesShown, nullptr, 0, &out)) && out.size() == 4) std::memcpy(&v, out.data(), 4);
        return v;
    }
    void VideoSize(int* width, int* height) const override {
        std::vector<std::uint8_t> out;
        std::int32_t wh[2] = {0, 0};
        if (SUCCEEDED(Call(Op::kVideoSize, nullptr, 0, &out)) && out.size() == sizeof wh)
            std::memcpy(wh, out.data(), sizeof wh);
        *width = wh[0];
        *height = wh[1];
    }

private:
    // One request and its reply; E_FAIL once the helper is gone.
    HRESULT Call(Op op, const void* args, std::size_t bytes, std::vector<std::uint8_t>* out = nullptr) const {
        std::lock_guard call(callMu_);
        {
            std::lock_guard lk(mu_);
            if (dead_) return E_FAIL;
            // Cleared before the request is written: a reply may arrive before the wait below
            // begins, and clearing later could erase it and leave the caller waiting.
            replied_ = false;
        }
        {
            // mu_ is free during the write, so the reader can keep queueing events while the
            // socket is full.
            std::lock_guard lk(writeMu_);
            if (!broadcastwire::WriteFrame(fd_, op, args, bytes)) return E_FAIL;
        }
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return replied_ || dead_; });
        if (!replied_) return E_FAIL;
        std::int32_t hr = E_FAIL;
        if (reply_.size() < 4) return E_FAIL;
        std::memcpy(&hr, reply_.data(), 4);
        // The first four bytes are the HRESULT and the rest is the answer: an 8-byte reply leaves
        // 4 bytes in out. It is copied even when hr is a failure.
        if (out) out->assign(reply_.begin() + 4, reply_.end());
        return hr;
    }

    void ReadLoop() {
        broadcastwire::FrameHeader h{};
        std::vector<std::uint8_t> payload;
        bool orderly = false;
        while (broadcastwire::ReadFrame(fd_, &h, &payload)) {
            const Op op = static_cast<Op>(h.op);
            if (op == Op::kEvent && payload.size() == 4) {
                std::int32_t code = 0;
                std::memcpy(&code, payload.data(), 4);
                Event(code);
            } else if (op == Op::kReply && payload.size() >= 4) {
                std::lock_guard lk(mu_);
                reply_ = std::move(payload);
                payload = {};
                replied_ = true;
                cv_.notify_all();
            } else {
                RemoteLog("the graph's process sent a malformed frame");
                break;
            }
        }
        // Every way out of the loop, a malformed frame included, comes here to wake a waiting
        // Call, which would otherwise wait for good.
        std::lock_guard lk(mu_);
        dead_ = true;
        orderly = closing_;
        cv_.notify_all();
        if (!orderly) {
            RemoteLog("the graph's process ended");
            QueueLocked(kEcErrorAbort);
        }
    }

    // The caller holds mu_. The newest 64 codes are kept, so a 65th drops the oldest. The message
    // carries no code; its receiver fetches it with GetEvent and may find fewer events than
    // messages.
    void QueueLocked(long code) {
        events_.push_back(code);
        if (events_.size() > 64) events_.pop_front();
        if (notify_) PostMessageW(notify_, msg_, 0, instance_);
    }
    void Event(long code) {
        std::lock_guard lk(mu_);
        QueueLocked(code);
    }

    const int mode_;
    const int fd_;
    const pid_t pid_;
    std::thread reader_;
    std::atomic<long> volume_{-10000};
    mutable std::mutex callMu_;   // one request at a time waits for its reply
    mutable std::mutex writeMu_;  // a frame is written whole
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    mutable bool replied_ = false;
    mutable std::vector<std::uint8_t> reply_;
    bool dead_ = false;
    bool closing_ = false;
    std::deque<long> events_;
    HWND notify_ = nullptr;
    UINT msg_ = 0;
    LONG_PTR instance_ = 0;
};

}  // namespace

std::unique_ptr<BroadcastGraph> BroadcastGraph::Create(int mode) {
    if (mode != 1 && mode != 2) return nullptr;
    int fds[2];
    // Close-on-exec keeps the player's end out of the helper, which would otherwise hold it open
    // itself and miss the end of its requests if the player died.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        RemoteLog(std::string("cannot make the graph's socket: ") + std::strerror(errno));
        return nullptr;
    }
    const std::string path = BroadcastHostPath();
    const std::string modeArg = std::to_string(mode);
    const char* argv[] = {path.c_str(), "--fd", "3", "--mode", modeArg.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);  // the copy at 3 is kept across exec
    // Whatever the calling thread blocks or ignores, the helper starts with no signal blocked and
    // every one at its default.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &fa, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // posix_spawn returns its error number, hence rc and not errno in the log.
    if (rc != 0) {
        RemoteLog("cannot start " + path + ": " + std::strerror(rc));
        ::close(fds[0]);
        return nullptr;
    }
    // The helper answers once its graph is built (or could not be).
    broadcastwire::FrameHeader h{};
    std::vector<std::uint8_t> payload;
    std::int32_t ready = E_FAIL;
    // Read here, before the reader thread exists, because ReadLoop would take a ready frame for a
    // malformed one. A closed socket or any other frame leaves ready at E_FAIL.
    if (broadcastwire::ReadFrame(fds[0], &h, &payload) && static_cast<Op>(h.op) == Op::kReady && payload.size() == 4)
        std::memcpy(&ready, payload.data(), 4);
    // On failure the player's end is closed before the wait, so a helper still reading requests
    // sees their end.
    if (ready != S_OK) {
        RemoteLog("the graph's process could not build the play graph");
        ::close(fds[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return nullptr;
    }
    return std::make_unique<RemoteGraph>(mode, fds[0], pid);
}

}  // namespace wce::media
