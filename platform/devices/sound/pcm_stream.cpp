// Raw PCM streams of the layer's other parts into the mixer.
#include "platform/devices/sound/pcm_stream.h"

#include "platform/devices/sound/engine.h"
#include "platform/devices/sound/log.h"
#include "platform/devices/sound/wav.h"

namespace wce::sound {

// `notify` stays empty, so a stream gets no completion callbacks. `error` may be null.
std::unique_ptr<PcmStream> PcmStream::Open(std::u16string_view name, const WAVEFORMATEX& format, MMRESULT* error) {
    OpenParams p;
    p.kind = OutputKind::Stream;
    p.name = std::u16string(name);
    p.format = format;
    std::uint32_t id = 0;
    MMRESULT rc = Engine::Get().Open(p, &id);
    if (error) *error = rc;
    if (rc != MMSYSERR_NOERROR) {
        Log("PCM stream refused (%u)", rc);
        return nullptr;
    }
    return std::unique_ptr<PcmStream>(new PcmStream(id, format));
}

// The limit is a fifth of a second of sound: 35280 bytes at 176400 bytes per second.
PcmStream::PcmStream(std::uint32_t id, const WAVEFORMATEX& format)
    : id_(id), format_(format), limit_(format.nAvgBytesPerSec / 5) {}

PcmStream::~PcmStream() {
    // Close refuses while buffers are queued, so Reset comes first and drops what has not played.
    // Call Drain beforehand to hear the end.
    Engine::Get().Reset(id_);
    Engine::Get().Close(id_, PlayState::Ended);
}

MMRESULT PcmStream::Write(const void* data, std::size_t bytes, DWORD timeoutMs) {
    // Waiting before taking mu_ lets Flush run meanwhile. On a time-out no bytes have been taken,
    // so the caller can repeat the whole write.
    if (!Engine::Get().WaitQueuedAtMost(id_, limit_, timeoutMs)) return WAVERR_STILLPLAYING;
    std::lock_guard<std::mutex> lk(mu_);
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> joined;
    if (!partial_.empty()) {
        joined = std::move(partial_);
        partial_.clear();
        joined.insert(joined.end(), p, p + bytes);
        p = joined.data();
        bytes = joined.size();
    }
    // Only whole frames are queued: with 4-byte frames, 3 bytes held over plus 10 new ones queue
    // 12 and keep 1.
    std::size_t whole = bytes - bytes % format_.nBlockAlign;
    partial_.assign(p + whole, p + bytes);
    if (whole == 0) return MMSYSERR_NOERROR;
    return Engine::Get().QueueCopy(id_, p, whole);
}

// Bytes of an incomplete frame in partial_ are not counted.
bool PcmStream::Drain(DWORD timeoutMs) { return Engine::Get().WaitQueuedAtMost(id_, 0, timeoutMs); }

void PcmStream::Flush() {
    std::lock_guard<std::mutex> lk(mu_);
    // Dropping the held bytes makes the next write start on a frame boundary.
    partial_.clear();
    Engine::Get().Reset(id_, false);
}

void PcmStream::SetVolume(DWORD volume) { Engine::Get().SetVolume(id_, volume); }

std::uint64_t PcmStream::PlayedFrames() const { return Engine::Get().PlayedFrames(id_); }

std::size_t PcmStream::QueuedBytes() const { return Engine::Get().QueuedBytes(id_); }

}  // namespace wce::sound
