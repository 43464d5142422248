// The kit's sound output: decoded PCM (16-bit stereo, 44100 Hz) into the device's one mixer as a
// PCM stream, so the system mute, the speaker level, capture and the record of what played apply to
// it as to every other sound. The player's volume word scales the stream (volume_word.h); there is
// no other volume path. The broadcast and camera players can use it the same way.
// All calls are thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/types.h"

namespace wce::sound {
class PcmStream;
}

namespace wce::media {

class AudioOut {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    AudioOut();
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // The name the mixer's record of sounds shows (the file's device path).
    void SetName(const std::u16string& name);
    void SetVolumeWord(std::uint32_t word);
    std::uint32_t VolumeWord() const;

    // Queues PCM, opening the mixer stream on first use; waits while about 200 ms are queued. Returns
    // at once (dropping the data) while flushing. When the mixer has no free output the sound is
    // dropped with one debug line.
    void Write(const void* data, std::size_t bytes);
    // While set, writes return at once; setting it drops what is queued (seeks, stops).
    void SetFlushing(bool on);
    // Waits until what was written has played (at most timeoutMs).
    void Drain(DWORD timeoutMs);
    // Closes the mixer stream (what is still queued is dropped).
    void Close();

private:
    mutable std::mutex mu_;
    std::u16string name_;
    std::uint32_t word_ = 0xFFFFFFFFu;
    std::shared_ptr<sound::PcmStream> stream_;
    bool refused_ = false;
    std::atomic<bool> flushing_{false};
};

}  // namespace wce::media
