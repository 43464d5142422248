// The mixer engine of one process: outputs, the mixing thread and the callback thread.
#include "platform/devices/sound/engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/devices/sound/capture.h"
#include "platform/devices/sound/log.h"
#include "platform/devices/sound/resampler.h"
#include "platform/devices/sound/sink.h"
#include "platform/devices/sound/wav.h"

namespace wce::sound {
namespace {

// Mixes the open outputs of a process into fixed periods and returns each buffer to its owner once
// played. Callers queue buffers on an output; the mixing thread pulls frames through that output's
// resampler, sums the outputs, applies level and mute, and hands the period to the capture file
// and the sink. Finished buffers are then marked done, and the owners' notifications run in order
// on a second thread. One mutex guards the outputs; it is not held during the sink write or while
// a notification runs. Both threads start on first need and end in Shutdown.
struct Buf {
    WAVEHDR* hdr = nullptr;           // the program's buffer, or nullptr for a copy
    std::vector<std::uint8_t> copy;
    // For a copied buffer this points into `copy`. Moving a Buf keeps the vector's storage and so
    // the pointer; copying a Buf would leave it pointing into the original, so buffers are passed
    // between the lists by move.
    const std::uint8_t* data = nullptr;
    std::size_t len = 0;    // whole blocks to play
    std::size_t pos = 0;
    std::size_t bytes = 0;  // counted in the output's queued bytes
};

// One open output. A buffer goes from queue to finishing and then back to its owner, and its bytes
// stay in queuedBytes until that last step. Both frame counters count source frames at the
// output's own rate; unreported is the part not yet added to the shared state.
struct Out {
    std::uint32_t id = 0;
    OutputKind kind = OutputKind::WaveOut;
    WAVEFORMATEX fmt{};
    Notify notify;
    int slot = -1;
    std::uint32_t seq = 0;
    std::deque<Buf> queue;      // not fully mixed yet
    std::deque<Buf> finishing;  // fully mixed; done once the sink has taken the period
    std::size_t queuedBytes = 0;
    DWORD volume = 0xFFFFFFFFu;
    bool stoppedEarly = false;
    Resampler rs;  // to the mixing rate, with this output's own history
    std::uint64_t played = 0;
    std::uint64_t unreported = 0;
};

// Runs the owners' notifications in order on one thread of the process.
class Dispatcher {
public:
    // Returns a ticket, the number of calls posted so far. Calls run one at a time in posting
    // order, so ticket 7 is served once delivered_ reaches 7. After Stop nothing is accepted and
    // the ticket is 0, for which WaitDelivered returns at once.
    std::uint64_t Post(std::function<void()> fn) {
        std::lock_guard<std::mutex> lk(mu_);
        if (stop_) return 0;
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        q_.push_back(std::move(fn));
        ++posted_;
        cv_.notify_all();
        return posted_;
    }
    // Waits until the ticket's call has run (at once on the dispatcher thread itself).
    void WaitDelivered(std::uint64_t ticket) {
        // A callback that waited here on its own thread would block the only thread able to serve
        // the ticket.
        if (ticket == 0 || OnThread()) return;
        std::unique_lock<std::mutex> lk(mu_);
        done_.wait(lk, [&] { return delivered_ >= ticket || stop_; });
    }
    bool OnThread() const { return std::this_thread::get_id() == id_.load(); }
    void Stop() {
        {
            std::lock_guard<std::mutex> lk(mu_);
            stop_ = true;
            cv_.notify_all();
            done_.notify_all();
        }
        // The thread cannot join itself, so a Stop that comes from a callback only sets the flag.
        if (thread_.joinable() && !OnThread()) thread_.join();
    }

private:
    void Run() {
        id_ = std::this_thread::get_id();
        std::unique_lock<std::mutex> lk(mu_);
        for (;;) {
            cv_.wait(lk, [&] { return stop_ || !q_.empty(); });
            // Calls still queued at this point are discarded, not run.
            if (stop_) return;
            auto fn = std::move(q_.front());
            q_.pop_front();
            // The call runs without the lock, so that it can post further calls and others can
            // post meanwhile. It counts as delivered only after it has returned.
            lk.unlock();
            fn();
            lk.lock();
            ++delivered_;
            done_.notify_all();
        }
    }
    std::mutex mu_;
    std::condition_variable cv_, done_;
    std::deque<std::function<void()>> q_;
    std::uint64_t posted_ = 0, delivered_ = 0;
    bool stop_ = false;
    std::thread thread_;
    std::atomic<std::thread::id> id_{};
};

// The shared settings one period is mixed with.
struct Settings {
    DWORD speaker = 20, headset = 14, mute = 0, deviceVolume = 0xFFFFFFFFu;
    SinkKind sink = SinkKind::Null;
    std::uint32_t captureGen = 0;
    std::string captureDir;
};

// Copies the settings under one lock so that a period is mixed with a consistent set. The folder
// is copied only on request, because this runs every period and the folder matters only when the
// capture generation changes.
Settings ReadSettings(bool withDir) {
    Settings st;
    MixerShared* s = State();
    StateLock lock;
    st.speaker = s->speakerLevel;
    st.headset = s->headsetLevel;
    st.mute = s->mute;
    st.deviceVolume = s->deviceVolume;
    st.sink = static_cast<SinkKind>(s->sink);
    st.captureGen = s->captureGen;
    // The length is bounded by the field's size, in case the text fills it without a terminator.
    if (withDir) st.captureDir.assign(s->captureDir, strnlen(s->captureDir, sizeof s->captureDir));
    return st;
}

std::uint32_t NextCaptureSeq() {
    MixerShared* s = State();
    StateLock lock;
    return ++s->captureSeq;
}

void PublishRoute(Route r, bool dual) {
    MixerShared* s = State();
    StateLock lock;
    s->earJack = r == Route::Speaker ? 0 : 1;
    s->dualSndOut = dual ? 1 : 0;
}

// Reads one source frame, moving finished buffers to the finishing list.
bool ReadFrame(Out& o, float f[2]) {
    const std::size_t block = o.fmt.nBlockAlign;
    while (!o.queue.empty()) {
        Buf& b = o.queue.front();
        // A buffer with no whole block fails this test at once and goes to the finishing list
        // without giving a frame, so its owner still gets it back.
        if (b.pos + block <= b.len) {
            const std::uint8_t* p = b.data + b.pos;
            if (o.fmt.wBitsPerSample == 8) {
                // Unsigned 8-bit samples are centred and scaled to the 16-bit range: 0 gives
                // -32768, 128 gives 0 and 255 gives 32512. A mono sample goes to both sides.
                f[0] = (static_cast<float>(p[0]) - 128.0f) * 256.0f;
                f[1] = o.fmt.nChannels == 2 ? (static_cast<float>(p[1]) - 128.0f) * 256.0f : f[0];
            } else {
                f[0] = static_cast<float>(static_cast<std::int16_t>(p[0] | p[1] << 8));
                f[1] = o.fmt.nChannels == 2 ? static_cast<float>(static_cast<std::int16_t>(p[2] | p[3] << 8)) : f[0];
            }
            b.pos += block;
            ++o.played;
            ++o.unreported;
            // The buffer is moved with its last frame, not at the next read, so it is returned
            // with the period that used that frame.
            if (b.pos + block > b.len) {
                o.finishing.push_back(std::move(b));
                o.queue.pop_front();
            }
            return true;
        }
        o.finishing.push_back(std::move(b));
        o.queue.pop_front();
    }
    return false;
}

// Renders up to one period of the output at the mixing rate into dst (stereo); returns the frames
// rendered (fewer when its data ran out).
int Render(Out& o, float* dst) {
    return o.rs.Process(dst, kPeriodFrames, [&o](float f[2]) { return ReadFrame(o, f); });
}

float VolumeFactor(DWORD word, bool right) { return static_cast<float>(right ? word >> 16 : word & 0xFFFFu) / 65535.0f; }

}  // namespace

// State behind the engine. `mu` guards the outputs, the route and the stop flag, and methods
// ending in Locked expect it to be held. Post takes the dispatcher's own lock while `mu` is held;
// the reverse order does not occur, because the dispatcher runs its calls unlocked.
struct Engine::Impl {
    std::mutex mu;
    std::condition_variable wake;     // the mixer waits for data
    std::condition_variable changed;  // owners wait for buffers to be done
    std::map<std::uint32_t, std::unique_ptr<Out>> outs;
    std::uint32_t nextId = 0x100;
    bool stop = false;
    std::thread mixer;
    Dispatcher disp;
    Route route = Route::Speaker;  // as read at the last open or by the mixer's poll

    // Used by the mixing thread only.
    std::unique_ptr<Sink> sink;
    SinkKind sinkKind = SinkKind::Null;
    bool sdlRefused = false;
    CaptureFile capture;
    std::uint32_t captureGen = 0;
    bool captureKnown = false;
    bool captureFailed = false;  // the folder could not be written: not tried again until it changes
    std::string captureDir;

    // An output with empty lists still counts while its resampler is active, so that the mixer
    // goes on until the resampler is done too.
    bool AnyDataLocked() const {
        for (auto& [id, o] : outs)
            if (!o->queue.empty() || !o->finishing.empty() || o->rs.Active()) return true;
        return false;
    }

    // Returns finished buffers to their owners (lock held).
    void AnnounceLocked(Out& o) {
        while (!o.finishing.empty()) {
            Buf b = std::move(o.finishing.front());
            o.finishing.pop_front();
            // The full length is taken off, including a partial block that was never played, to
            // match what was added on queueing.
            o.queuedBytes -= b.bytes;
            if (b.hdr) {
                std::atomic_ref<DWORD> flags(b.hdr->dwFlags);
                // The flag is set before the notification is posted, so a callback finds the
                // header done. From here on the program may reuse the header, so just its address
                // is passed on. The atomic store is for a program that polls the flag from its own
                // thread.
                flags.store((flags.load() & ~WHDR_INQUEUE) | WHDR_DONE);
            }
            if (o.notify) {
                Notify n = o.notify;
                WAVEHDR* h = b.hdr;
                std::uint32_t id = o.id;
                disp.Post([n, id, h] { n(id, WOM_DONE, h); });
            }
        }
    }

    void ReportPlayedLocked(Out& o) {
        if (!o.unreported) return;
        AddPlayed(o.seq, o.unreported);
        o.unreported = 0;
    }

    // Picks the sink for the coming stretch of sound; Run calls it when data arrives after an idle
    // time, not every period. HU_AUDIO set to "sdl" or "null" overrides the setting, and other
    // values are ignored. A failed SDL start is remembered, so later stretches go straight to the
    // null sink until something other than SDL is wanted.
    void ChooseSink(SinkKind setting) {
        SinkKind want = setting;
        if (const char* env = std::getenv("HU_AUDIO")) {
            if (std::strcmp(env, "sdl") == 0) want = SinkKind::Sdl;
            else if (std::strcmp(env, "null") == 0) want = SinkKind::Null;
        }
        if (want != SinkKind::Sdl) sdlRefused = false;
        if (want == SinkKind::Sdl && sdlRefused) want = SinkKind::Null;
        // An unchanged choice keeps the existing sink open.
        if (sink && want == sinkKind) return;
        sink.reset();
        if (want == SinkKind::Sdl) {
            std::string why;
            sink = MakeSdlSink(kMixRate, &why);
            if (!sink) {
                Log("SDL audio unavailable (%s); playing into the null sink", why.c_str());
                sdlRefused = true;
                want = SinkKind::Null;
            }
        }
        if (!sink) sink = MakeNullSink(kMixRate);
        sinkKind = want;
    }

    void UpdateCapture(const Settings& st) {
        // captureKnown forces the first read even if the shared generation is still 0, the value
        // captureGen starts with.
        if (captureKnown && st.captureGen == captureGen) return;
        capture.Close();
        captureGen = st.captureGen;
        captureKnown = true;
        captureFailed = false;
        captureDir = ReadSettings(true).captureDir;
    }

    // The outer loop sleeps until there is data and then prepares the route and sink; the inner
    // loop mixes one period per pass until the outputs have been quiet long enough. The lock is
    // held for rendering and for returning buffers, and dropped for shared settings, file work and
    // the sink, so that owners can queue in the meantime.
    void Run() {
        std::vector<float> acc(kPeriodFrames * 2), tmp(kPeriodFrames * 2);
        std::vector<std::int16_t> pcm(kPeriodFrames * 2);
        std::unique_lock<std::mutex> lk(mu);
        for (;;) {
            wake.wait(lk, [&] { return stop || AnyDataLocked(); });
            if (stop) break;
            lk.unlock();
            bool dual = false;
            Route r = ReadRoute(&dual);
            PublishRoute(r, dual);
            Settings st = ReadSettings(false);
            ChooseSink(st.sink);
            sink->Begin();
            lk.lock();
            route = r;
            int idle = 0;
            int sinceRoute = 0;
            while (!stop) {
                lk.unlock();
                st = ReadSettings(false);
                UpdateCapture(st);
                bool poll = ++sinceRoute >= 25;  // the earphone and dual-output settings, every 250 ms
                if (poll) {
                    sinceRoute = 0;
                    r = ReadRoute(&dual);
                    PublishRoute(r, dual);
                }
                lk.lock();
                if (poll) route = r;
                // Open may have stored a newer route since the last poll; taking it here applies
                // it to this period.
                r = route;
                std::fill(acc.begin(), acc.end(), 0.0f);
                int produced = 0;
                for (auto& [id, o] : outs) {
                    if (o->queue.empty() && !o->rs.Active()) continue;
                    int n = Render(*o, tmp.data());
                    float l = VolumeFactor(o->volume, false), rr = VolumeFactor(o->volume, true);
                    for (int i = 0; i < n; ++i) {
                        // The sum is kept in floating point and limited only after the gain: two
                        // samples of 20000 make 40000, which a gain of 0.5 brings to 20000 without
                        // clipping.
                        acc[2 * i] += tmp[2 * i] * l;
                        acc[2 * i + 1] += tmp[2 * i + 1] * rr;
                    }
                    // The longest output decides how much of the period is sound; the rest of it
                    // is zeros.
                    produced = std::max(produced, n);
                }
                lk.unlock();

                DWORD level = r == Route::Speaker ? st.speaker : st.headset;
                // Mute only zeroes the gain. Buffers are still consumed and returned at the usual
                // pace.
                double g = st.mute ? 0.0 : LevelGain(level);
                float gl = static_cast<float>(g) * VolumeFactor(st.deviceVolume, false);
                float gr = static_cast<float>(g) * VolumeFactor(st.deviceVolume, true);
                for (int i = 0; i < kPeriodFrames; ++i) {
                    for (int c = 0; c < 2; ++c) {
                        float v = std::nearbyint(acc[2 * i + c] * (c ? gr : gl));
                        // Sums beyond 16 bits are held at the limits, so 40000 becomes 32767 and
                        // does not wrap to a negative sample.
                        pcm[2 * i + c] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
                    }
                }
                // The file is opened at the first period with sound, so an output that is open but
                // quiet creates none.
                if (produced > 0 && !capture.IsOpen() && !captureDir.empty() && !captureFailed)
                    captureFailed = !capture.Open(captureDir, NextCaptureSeq(), kMixRate);
                if (capture.IsOpen()) {
                    capture.Write(pcm.data(), produced);
                    // The unfilled part of the period is counted as silence, which keeps the
                    // timing right if more sound follows.
                    capture.Silence(kPeriodFrames - produced);
                }
                sink->Write(pcm.data(), kPeriodFrames);

                // Buffers are returned only now that the sink has taken their last samples. The
                // outputs are walked afresh, because some may have been opened or closed while the
                // lock was free.
                lk.lock();
                for (auto& [id, o] : outs) {
                    AnnounceLocked(*o);
                    ReportPlayedLocked(*o);
                }
                changed.notify_all();
                if (produced > 0) {
                    idle = 0;
                } else if (++idle >= kGracePeriods && !AnyDataLocked()) {
                    break;
                }
            }
            lk.unlock();
            capture.Close();
            lk.lock();
        }
    }
};

Engine::Engine() : impl_(new Impl) {}

Engine& Engine::Get() {
    // The engine is not deleted, so a call made late during exit still finds the object; Shutdown
    // only ends its threads and outputs.
    static Engine* engine = [] {
        // What the threads use at exit is set up before the exit handler is registered, so that
        // it is torn down only after the handler has stopped them.
        (void)State();
        (void)ReadRoute();
        (void)DebugLogPath();
        auto* e = new Engine();
        std::atexit([] { Engine::Get().Shutdown(); });
        return e;
    }();
    return *engine;
}

// Claims a place in the shared output table first and then adds the output under the lock. Once
// the place is claimed, a refusal has to release it, as the stop check does.
MMRESULT Engine::Open(const OpenParams& p, std::uint32_t* id) {
    if (!CheckPcmFormat(p.format)) return WAVERR_BADFORMAT;
    Route route = ReadRoute();
    std::uint32_t seq = 0;
    int slot = AcquireOutput(p.kind, p.name, p.format, route, &seq);
    if (slot < 0) return MMSYSERR_ALLOCATED;
    auto o = std::make_unique<Out>();
    o->kind = p.kind;
    o->fmt = p.format;
    o->fmt.cbSize = 0;
    o->notify = p.notify;
    o->slot = slot;
    o->seq = seq;
    o->rs.Setup(static_cast<int>(p.format.nSamplesPerSec), kMixRate);
    std::lock_guard<std::mutex> lk(impl_->mu);
    if (impl_->stop) {
        ReleaseOutput(slot, seq, PlayState::Stopped);
        return MMSYSERR_NOTENABLED;
    }
    impl_->route = route;
    o->id = impl_->nextId++;
    *id = o->id;
    if (o->notify) {
        Notify n = o->notify;
        std::uint32_t oid = o->id;
        // Posted under the lock, before the output can be found by its id, so WOM_OPEN comes ahead
        // of any WOM_DONE for it.
        impl_->disp.Post([n, oid] { n(oid, WOM_OPEN, nullptr); });
    }
    impl_->outs[o->id] = std::move(o);
    // The mixing thread starts with the first output, so a process that plays nothing has none.
    if (!impl_->mixer.joinable()) impl_->mixer = std::thread([this] { impl_->Run(); });
    return MMSYSERR_NOERROR;
}

// Queues the program's own memory without copying it: the header and its data must stay valid
// until WHDR_DONE is set.
MMRESULT Engine::QueueHeader(std::uint32_t id, WAVEHDR* hdr) {
    std::lock_guard<std::mutex> lk(impl_->mu);
    auto it = impl_->outs.find(id);
    if (it == impl_->outs.end()) return MMSYSERR_INVALHANDLE;
    Out& o = *it->second;
    Buf b;
    b.hdr = hdr;
    b.data = reinterpret_cast<const std::uint8_t*>(hdr->lpData);
    b.bytes = hdr->dwBufferLength;
    // Only whole blocks are played: with 4-byte blocks, 1001 bytes give a length of 1000, while
    // all 1001 count as queued.
    b.len = b.bytes - b.bytes % o.fmt.nBlockAlign;
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    o.queuedBytes += b.bytes;
    o.queue.push_back(std::move(b));
    impl_->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT Engine::QueueCopy(std::uint32_t id, const void* data, std::size_t bytes) {
    Buf b;
    // The data is copied before the lock is taken, so that a large buffer does not hold up the
    // mixer. The caller may reuse its memory on return.
    b.copy.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + bytes);
    b.data = b.copy.data();
    b.bytes = bytes;
    std::lock_guard<std::mutex> lk(impl_->mu);
    auto it = impl_->outs.find(id);
    if (it == impl_->outs.end()) return MMSYSERR_INVALHANDLE;
    Out& o = *it->second;
    b.len = bytes - bytes % o.fmt.nBlockAlign;
    o.queuedBytes += bytes;
    o.queue.push_back(std::move(b));
    impl_->wake.notify_all();
    return MMSYSERR_NOERROR;
}

// Hands back all buffers at once, played or not, and returns after their notifications have run.
// Buffers already in the finishing list go first, so the order of queueing is kept. With `stop`,
// unplayed data marks the output as stopped early, which Close reports later.
MMRESULT Engine::Reset(std::uint32_t id, bool stop) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lk(impl_->mu);
        auto it = impl_->outs.find(id);
        if (it == impl_->outs.end()) return MMSYSERR_INVALHANDLE;
        Out& o = *it->second;
        for (auto& b : o.queue) {
            if (stop && b.pos < b.len) o.stoppedEarly = true;
            o.finishing.push_back(std::move(b));
        }
        o.queue.clear();
        o.rs.Reset();
        impl_->AnnounceLocked(o);
        impl_->ReportPlayedLocked(o);
        // An empty call serves as a marker: calls run in order, so once it has run, the
        // notifications posted above have run too.
        if (o.notify) ticket = impl_->disp.Post([] {});
        impl_->changed.notify_all();
    }
    // The wait is outside the lock, since a callback that calls the engine needs that lock and
    // would otherwise never finish.
    impl_->disp.WaitDelivered(ticket);
    return MMSYSERR_NOERROR;
}

MMRESULT Engine::Close(std::uint32_t id, PlayState end) {
    std::unique_ptr<Out> o;
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lk(impl_->mu);
        auto it = impl_->outs.find(id);
        if (it == impl_->outs.end()) return MMSYSERR_INVALHANDLE;
        // Buffers must have been returned first, by playing out or by Reset; until then the output
        // stays open and unchanged.
        if (!it->second->queue.empty() || !it->second->finishing.empty()) return WAVERR_STILLPLAYING;
        // Once out of the map the output belongs to this call alone, so the rest can be done
        // without the lock.
        o = std::move(it->second);
        impl_->outs.erase(it);
        impl_->ReportPlayedLocked(*o);
        if (o->notify) {
            Notify n = o->notify;
            ticket = impl_->disp.Post([n, id] { n(id, WOM_CLOSE, nullptr); });
        }
        impl_->changed.notify_all();
    }
    // A normal end becomes Stopped if an earlier Reset cut off data; other end states are passed
    // on as given.
    if (end == PlayState::Ended && o->stoppedEarly) end = PlayState::Stopped;
    ReleaseOutput(o->slot, o->seq, end);
    impl_->disp.WaitDelivered(ticket);
    return MMSYSERR_NOERROR;
}

MMRESULT Engine::SetVolume(std::uint32_t id, DWORD volume) {
    std::lock_guard<std::mutex> lk(impl_->mu);
    auto it = impl_->outs.find(id);
    if (it == impl_->outs.end()) return MMSYSERR_INVALHANDLE;
    // The mixer reads the volume in each period, so a change is heard from the next one rendered,
    // even within a queued buffer.
    it->second->volume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT Engine::GetVolume(std::uint32_t id, DWORD* volume) {
    std::lock_guard<std::mutex> lk(impl_->mu);
    auto it = impl_->outs.find(id);
    if (it == impl_->outs.end()) return MMSYSERR_INVALHANDLE;
    *volume = it->second->volume;
    return MMSYSERR_NOERROR;
}

bool Engine::IsOpen(std::uint32_t id) {
    std::lock_guard<std::mutex> lk(impl_->mu);
    return impl_->outs.count(id) != 0;
}

std::size_t Engine::QueuedBytes(std::uint32_t id) {
    std::lock_guard<std::mutex> lk(impl_->mu);
    auto it = impl_->outs.find(id);
    // The figure falls by whole buffers as they are returned, not as their samples play. An
    // unknown id gives 0, the same as an empty output.
    return it == impl_->outs.end() ? 0 : it->second->queuedBytes;
}

bool Engine::WaitQueuedAtMost(std::uint32_t id, std::size_t bytes, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lk(impl_->mu);
    // The id is looked up at each check, because Close may remove the output during the wait. A
    // closed output or a shutdown also ends the wait with true, so true alone does not prove that
    // the data was played.
    auto ready = [&] {
        auto it = impl_->outs.find(id);
        return it == impl_->outs.end() || it->second->queuedBytes <= bytes || impl_->stop;
    };
    // This value means no time limit.
    if (timeoutMs == 0xFFFFFFFFu) {
        impl_->changed.wait(lk, ready);
        return true;
    }
    return impl_->changed.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready);
}

std::uint64_t Engine::PlayedFrames(std::uint32_t id) {
    std::lock_guard<std::mutex> lk(impl_->mu);
    auto it = impl_->outs.find(id);
    // Counts frames read from buffers at the output's own rate, so one second at 22050 Hz is
    // 22050. Reset does not set it back.
    return it == impl_->outs.end() ? 0 : it->second->played;
}

void Engine::Shutdown() {
    {
        std::lock_guard<std::mutex> lk(impl_->mu);
        // A second call finds the flag set and leaves the work to the first.
        if (impl_->stop) return;
        impl_->stop = true;
        impl_->wake.notify_all();
        impl_->changed.notify_all();
    }
    // Joined without the lock, which the mixer needs in order to see the flag and leave. Only
    // after this may the capture file and the sink, otherwise used by that thread alone, be
    // touched here.
    if (impl_->mixer.joinable()) impl_->mixer.join();
    impl_->capture.Close();
    impl_->sink.reset();
    // The dispatcher stops after the mixer, which posts to it, and before the outputs are dropped.
    impl_->disp.Stop();
    std::lock_guard<std::mutex> lk(impl_->mu);
    for (auto& [id, o] : impl_->outs) {
        impl_->ReportPlayedLocked(*o);
        // Outputs the program left open give back their places in the shared table, recorded as
        // stopped.
        ReleaseOutput(o->slot, o->seq, PlayState::Stopped);
    }
    impl_->outs.clear();
}

}  // namespace wce::sound
