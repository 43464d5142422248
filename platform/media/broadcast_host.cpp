// The broadcast graph's helper process: the frames both sides speak and the helper's request loop.
#include "platform/media/broadcast_host.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/utf.h"
#include "platform/media/heaps.h"

namespace wce::media {
namespace broadcastwire {

// Sends header and payload as one gathered message, so a small frame normally costs one system
// call. Returns false with nothing sent when the payload exceeds kMaxPayload, because ReadFrame
// would refuse it at the other end. Concurrent callers on one descriptor must lock around the
// whole call, since a frame may take several sends.
bool WriteFrame(int fd, Op op, const void* payload, std::size_t bytes) {
    if (bytes > kMaxPayload) return false;
    FrameHeader h{static_cast<std::uint32_t>(op), static_cast<std::uint32_t>(bytes)};
    iovec parts[2] = {{&h, sizeof h}, {const_cast<void*>(payload), bytes}};
    // An empty payload leaves the second part out, so its pointer may be null.
    int count = bytes ? 2 : 1;
    iovec* at = parts;
    while (count > 0) {
        msghdr m{};
        m.msg_iov = at;
        m.msg_iovlen = static_cast<std::size_t>(count);
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error; without it SIGPIPE would by
        // default end the process.
        const ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Steps past the parts sent in full, then trims the one cut short. With an 8-byte header
        // and 4 bytes of payload, a send of 10 uses up the header, leaves 2, and moves the payload
        // part on by 2 with 2 bytes still to go.
        std::size_t left = static_cast<std::size_t>(n);
        while (count > 0 && left >= at->iov_len) {
            left -= at->iov_len;
            ++at;
            --count;
        }
        if (count > 0) {
            at->iov_base = static_cast<char*>(at->iov_base) + left;
            at->iov_len -= left;
        }
    }
    return true;
}

namespace {
// Loops because a stream socket may return fewer bytes than asked. End of stream gives false even
// part way through, so a truncated frame never passes as whole.
bool ReadAll(int fd, void* to, std::size_t bytes) {
    auto* p = static_cast<std::uint8_t*>(to);
    while (bytes > 0) {
        const ssize_t n = ::read(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace

bool ReadFrame(int fd, FrameHeader* header, std::vector<std::uint8_t>* payload) {
    // The length is checked before the resize, so a bad header cannot cause a huge allocation.
    if (!ReadAll(fd, header, sizeof *header) || header->bytes > kMaxPayload) return false;
    payload->resize(header->bytes);
    return header->bytes == 0 || ReadAll(fd, payload->data(), header->bytes);
}

}  // namespace broadcastwire

namespace {

using broadcastwire::Op;

void HostLog(const std::string& s) { OutputDebugStringW(FromUtf8("[BROADCAST] " + s + "\r\n").c_str()); }

// A request's fixed-size arguments, read in order; false when the payload is not exactly them.
class Args {
public:
    // Keeps a reference, so the payload must outlive this object.
    explicit Args(const std::vector<std::uint8_t>& p) : p_(p) {}
    template <typename T>
    bool Take(T* v) {
        // The subtraction cannot wrap, because at_ only advances after this check and so stays
        // within the size.
        if (p_.size() - at_ < sizeof(T)) return false;
        // Copied rather than cast, since the payload bytes need not be aligned for T.
        std::memcpy(v, p_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool Done() const { return at_ == p_.size(); }

private:
    const std::vector<std::uint8_t>& p_;
    std::size_t at_ = 0;
};

// Collects values as raw bytes without padding or type tags. Callers name fixed-width types so
// that the layout matches what the Op list promises.
class Reply {
public:
    void Put(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    template <typename T>
    void Put(T v) {
        Put(&v, sizeof v);
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Serves one request into `out` (its HRESULT first); false for a malformed one.
bool Serve(BroadcastGraph& g, Op op, const std::vector<std::uint8_t>& payload, Reply* out) {
    Args a(payload);
    HRESULT hr = S_OK;
    // Results are gathered apart from the reply, because the HRESULT must come first but is known
    // only after the call.
    Reply data;
    switch (op) {
        case Op::kEnableVideo: {
            std::uint32_t on = 0;
            if (!a.Take(&on) || !a.Done()) return false;
            hr = g.EnableVideo(on ? TRUE : FALSE);
            break;
        }
        case Op::kGetDls: {
            if (!a.Done()) return false;
            WCHAR label[128] = {};
            hr = g.GetDLS(label);
            // On failure the reply is the HRESULT alone, so the player has to check it before
            // expecting a label.
            if (SUCCEEDED(hr)) data.Put(label, sizeof label);
            break;
        }
        case Op::kGetSls: {
            std::uint32_t size = 0;
            // The size limit is tested before the buffer is allocated from it.
            if (!a.Take(&size) || !a.Done() || size > kSlsBufferBytes) return false;
            std::vector<BYTE> buffer(size);
            hr = g.GetSLS(buffer.data(), size);
            if (SUCCEEDED(hr)) {
                // The buffer's used part: the header and the picture's length.
                std::uint32_t length = 0;
                std::memcpy(&length, buffer.data() + 4, 4);
                data.Put(buffer.data(), 8u + length);
            }
            break;
        }
        case Op::kSetVolumeFactor: {
            std::int32_t gain = 0;
            if (!a.Take(&gain) || !a.Done()) return false;
            hr = g.SetVolumeFactor(gain);
            break;
        }
        case Op::kPutVolume: {
            std::int32_t v = 0;
            if (!a.Take(&v) || !a.Done()) return false;
            hr = g.PutVolume(v);
            break;
        }
        case Op::kPrepareVideo:
            if (!a.Done()) return false;
            hr = g.PrepareVideo();
            break;
        case Op::kShowVideo:
            if (!a.Done()) return false;
            hr = g.ShowVideo();
            break;
        case Op::kHideVideo:
            if (!a.Done()) return false;
            hr = g.HideVideo();
            break;
        case Op::kIsVideoShown:
            if (!a.Done()) return false;
            data.Put<std::uint32_t>(g.IsVideoShown() ? 1 : 0);
            break;
        case Op::kSetDestination: {
            std::int32_t l = 0, t = 0, r = 0, b = 0;
            if (!a.Take(&l) || !a.Take(&t) || !a.Take(&r) || !a.Take(&b) || !a.Done()) return false;
            hr = g.SetDestination(RECT{l, t, r, b});
            break;
        }
        case Op::kRun:
            if (!a.Done()) return false;
            hr = g.Run();
            break;
        case Op::kStop:
            if (!a.Done()) return false;
            hr = g.Stop();
            break;
        case Op::kGetState: {
            std::uint32_t timeout = 0;
            if (!a.Take(&timeout) || !a.Done()) return false;
            int state = kGraphStopped;
            // This wait holds up the request loop: later requests and deliveries stay in the
            // socket until it returns.
            hr = g.GetState(timeout, &state);
            // The state is sent even when the call fails, and is kGraphStopped if the graph left
            // it untouched.
            data.Put<std::int32_t>(state);
            break;
        }
        case Op::kFramesShown:
            if (!a.Done()) return false;
            data.Put<std::uint32_t>(g.FramesShown());
            break;
        case Op::kVideoSize: {
            if (!a.Done()) return false;
            int w = 0, h = 0;
            g.VideoSize(&w, &h);
            data.Put<std::int32_t>(w);
            data.Put<std::int32_t>(h);
            break;
        }
        // Also catches the helper's own codes, such as kReply, sent the wrong way. kDeliver does
        // not get here because the loop handles it first.
        default: return false;
    }
    out->Put<std::int32_t>(hr);
    out->Put(data.Bytes().data(), data.Bytes().size());
    return true;
}

}  // namespace

int RunBroadcastHost(int fd, int mode) {
    // Before GStreamer starts its first thread: one arena, fixed thresholds, the graph's plugins only.
    KeepHeapsSmall();
    BroadcastPluginsOnly();
    std::mutex writeMu;  // the reply of the loop below and the events of the graph's threads
    auto write = [&](Op op, const void* p, std::size_t n) {
        // Held for the whole frame, otherwise an event could land in the middle of a partly sent
        // reply.
        std::lock_guard lk(writeMu);
        return broadcastwire::WriteFrame(fd, op, p, n);
    };
    // The callback borrows write and writeMu, so the graph must be destroyed before them; being
    // declared later ensures that on the early return too. It is live while the graph is built, so
    // a kEvent can precede kReady.
    auto graph = CreateBroadcastGraphHere(mode, [&](long code) {
        const std::int32_t c = static_cast<std::int32_t>(code);
        write(Op::kEvent, &c, sizeof c);
    });
    const std::int32_t ready = graph ? S_OK : E_FAIL;
    // A failed build is still reported through kReady before exit code 1. If only the write fails,
    // the player has gone and the result is 0.
    if (!write(Op::kReady, &ready, sizeof ready) || !graph) return graph ? 0 : 1;

    broadcastwire::FrameHeader h{};
    std::vector<std::uint8_t> payload;
    int result = 0;
    while (broadcastwire::ReadFrame(fd, &h, &payload)) {
        const Op op = static_cast<Op>(h.op);
        // Gets no reply, not even on failure: replies carry no request number and are matched by
        // order, so an extra one would be taken for the next request's answer.
        if (op == Op::kDeliver) {
            graph->Deliver(payload.data(), static_cast<DWORD>(payload.size()));
            continue;
        }
        Reply out;
        if (!Serve(*graph, op, payload, &out)) {
            HostLog("malformed request " + std::to_string(h.op) + "; ending");
            result = 2;
            break;
        }
        if (!write(Op::kReply, out.Bytes().data(), out.Bytes().size())) break;
    }
    graph.reset();  // stops the graph and lets go of the overlay plane and the mixer
    return result;
}

std::string BroadcastHostPath() {
    Dl_info info{};
    // Looks up the loaded file that contains this function. A library at /opt/x/libm.so gives
    // /opt/x/broadcast-host, a name without a slash gives ./broadcast-host, and a failed lookup
    // gives the bare file name.
    if (!::dladdr(reinterpret_cast<void*>(&RunBroadcastHost), &info) || !info.dli_fname) return "broadcast-host";
    std::string self = info.dli_fname;
    const auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/broadcast-host";
}

}  // namespace wce::media
