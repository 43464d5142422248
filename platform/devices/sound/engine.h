// The mixer engine of one process: its open outputs (waveOut handles, PlaySound's sound, PCM
// streams), the mixing thread that feeds the sink and the capture file, and the callback thread
// that tells the owners when buffers are done.
//
// Mixing: every output is converted to 44100 Hz 16-bit stereo (other rates by the windowed-sinc
// interpolator of resampler.h; 8-bit samples are centred and widened), scaled by its own volume
// word, summed, then scaled by the device volume word and the gain of the level in force (0 while
// muted) and clipped to 16 bits. The thread works in periods of 10 ms while any output has data;
// the sink paces it.
//
// A buffer is done when its last frame has been mixed and the sink has taken that period (with the
// null sink: when it would have finished playing). Completions go out in write order on the
// callback thread; WOM_CLOSE after every WOM_DONE of the output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/devices/mmsystem.h"
#include "platform/devices/sound/mixer_state.h"

namespace wce::sound {

constexpr int kMixRate = 44100;
constexpr int kPeriodFrames = kMixRate / 100;
// The mixer keeps running (and a capture file open) this long after the last output ran dry, so
// that short gaps between buffers are kept as silence.
constexpr int kGracePeriods = 20;

// What an output's owner hears, on the callback thread: WOM_OPEN, WOM_DONE (the program's header,
// or nullptr for a copied buffer) and WOM_CLOSE, with the output's id.
using Notify = std::function<void(std::uint32_t id, UINT msg, WAVEHDR* hdr)>;

struct OpenParams {
    OutputKind kind = OutputKind::WaveOut;
    std::u16string name;
    WAVEFORMATEX format{};
    Notify notify;  // may be empty
};

class Engine {
public:
    static Engine& Get();

    // MMSYSERR_ALLOCATED when the device has no free output; WAVERR_BADFORMAT for a format the
    // mixer does not take. *id is non-zero and not reused within the process.
    MMRESULT Open(const OpenParams& p, std::uint32_t* id);
    // A program's buffer, read in place until it is done (the caller has checked its flags).
    MMRESULT QueueHeader(std::uint32_t id, WAVEHDR* hdr);
    // Bytes copied into the output's queue.
    MMRESULT QueueCopy(std::uint32_t id, const void* data, std::size_t bytes);
    // Returns every queued buffer at once (WOM_DONE each, in order) and waits for the callbacks.
    // With `stop`, dropped data makes the history show the sound as stopped rather than ended.
    MMRESULT Reset(std::uint32_t id, bool stop = true);
    // WAVERR_STILLPLAYING while buffers are queued. Sends WOM_CLOSE and, unless called on the
    // callback thread, waits until it has been delivered. `end` is recorded in the history.
    MMRESULT Close(std::uint32_t id, PlayState end);
    MMRESULT SetVolume(std::uint32_t id, DWORD volume);
    MMRESULT GetVolume(std::uint32_t id, DWORD* volume);
    bool IsOpen(std::uint32_t id);
    // Bytes queued and not yet done.
    std::size_t QueuedBytes(std::uint32_t id);
    // Waits until at most `bytes` are queued (or the output closed, or the time-out); true when so.
    bool WaitQueuedAtMost(std::uint32_t id, std::size_t bytes, DWORD timeoutMs);
    // Frames of the output's own rate that have been played.
    std::uint64_t PlayedFrames(std::uint32_t id);

    // Stops the threads and closes the capture file (at process exit).
    void Shutdown();

    struct Impl;

private:
    Engine();
    Impl* impl_;
};

}  // namespace wce::sound
