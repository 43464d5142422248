// Raw PCM from another part of the layer (the media kit's decoded audio) into the device's mixer.
//
// A stream is one mixer output like a program's waveOut handle: it counts toward the device's 10
// outputs, and the levels in force, mute, the device volume, the sink, capture and the history of
// sounds played (under the stream's name) apply to it in the same way.
//
//     MMRESULT rc;
//     auto s = wce::sound::PcmStream::Open(u"\\SDMMC\\Music\\01.mp3", format, &rc);
//     while (decoding) s->Write(pcm, bytes);   // blocks while about 200 ms are queued
//     s->Drain();                              // at the end: waits until everything has played
//     s.reset();                               // closes (what is still queued is dropped)
//
// Write copies the bytes (any length; a partial block is kept back until the next write). Flush
// drops what is queued (seeking, stopping); PlayedFrames is the stream's position in frames of its
// own rate, for synchronising pictures with the sound. All calls are thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/devices/mmsystem.h"

namespace wce::sound {

class PcmStream {
public:
    // Formats as waveOutOpen takes them. nullptr with *error set (WAVERR_BADFORMAT,
    // MMSYSERR_ALLOCATED when the device's outputs are all in use).
    static std::unique_ptr<PcmStream> Open(std::u16string_view name, const WAVEFORMATEX& format, MMRESULT* error);
    ~PcmStream();
    PcmStream(const PcmStream&) = delete;
    PcmStream& operator=(const PcmStream&) = delete;

    // Queues the bytes; waits (up to timeoutMs) while more than the stream's queue limit is queued.
    // MMSYSERR_NOERROR, or WAVERR_STILLPLAYING when the time-out passed first (nothing was queued).
    MMRESULT Write(const void* data, std::size_t bytes, DWORD timeoutMs = 0xFFFFFFFFu);
    // Waits until everything written has played; false after the time-out.
    bool Drain(DWORD timeoutMs = 0xFFFFFFFFu);
    // Drops everything queued and not yet played.
    void Flush();
    // Linear volume word as waveOutSetVolume takes it (low 16 bits left, high 16 bits right).
    void SetVolume(DWORD volume);
    std::uint64_t PlayedFrames() const;
    std::size_t QueuedBytes() const;
    const WAVEFORMATEX& Format() const { return format_; }

private:
    PcmStream(std::uint32_t id, const WAVEFORMATEX& format);
    std::uint32_t id_;
    WAVEFORMATEX format_;
    std::size_t limit_;
    std::mutex mu_;                      // guards partial_
    std::vector<std::uint8_t> partial_;  // a block not yet complete
};

}  // namespace wce::sound
