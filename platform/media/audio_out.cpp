// The kit's sound output (see audio_out.h).
#include "platform/media/audio_out.h"

#include "platform/devices/sound/pcm_stream.h"
#include "platform/media/log.h"
#include "platform/media/volume_word.h"

namespace wce::media {

// Passes PCM to a mixer stream that the first Write opens and later calls share under mu_. Write
// and Drain copy the shared pointer and wait outside the lock, so that volume changes and flushes
// can go on meanwhile. A refused open is remembered, and Close clears that so a later Write may
// try again.
AudioOut::AudioOut() = default;

AudioOut::~AudioOut() { Close(); }

void AudioOut::SetName(const std::u16string& name) {
    std::lock_guard lk(mu_);
    name_ = name;
}

void AudioOut::SetVolumeWord(std::uint32_t word) {
    std::lock_guard lk(mu_);
    word_ = word;
    if (stream_) stream_->SetVolume(LinearWordOf(word));
}

std::uint32_t AudioOut::VolumeWord() const {
    std::lock_guard lk(mu_);
    return word_;
}

void AudioOut::Write(const void* data, std::size_t bytes) {
    std::shared_ptr<sound::PcmStream> s;
    {
        std::lock_guard lk(mu_);
        if (flushing_) return;
        if (!stream_ && !refused_) {
            WAVEFORMATEX f{};
            f.wFormatTag = WAVE_FORMAT_PCM;
            f.nChannels = kChannels;
            f.nSamplesPerSec = kRate;
            f.wBitsPerSample = 16;
            // Two channels of 2 bytes make 4 bytes per frame, or 176400 bytes per second.
            f.nBlockAlign = kChannels * 2;
            f.nAvgBytesPerSec = kRate * f.nBlockAlign;
            MMRESULT rc = MMSYSERR_NOERROR;
            stream_ = sound::PcmStream::Open(name_, f, &rc);
            if (!stream_) {
                refused_ = true;
                Log("the mixer refused the sound output (%u): playing without sound", static_cast<unsigned>(rc));
            } else {
                stream_->SetVolume(LinearWordOf(word_));
            }
        }
        s = stream_;
    }
    if (!s) return;
    // Short waits, so that a flush (seek, stop) never waits behind a full queue.
    while (!flushing_) {
        if (s->Write(data, bytes, 50) == MMSYSERR_NOERROR) return;
    }
}

void AudioOut::SetFlushing(bool on) {
    // Raised before the flush, so that a Write starting afterwards is turned away.
    flushing_ = on;
    if (!on) return;
    std::lock_guard lk(mu_);
    if (stream_) stream_->Flush();
}

void AudioOut::Drain(DWORD timeoutMs) {
    std::shared_ptr<sound::PcmStream> s;
    {
        std::lock_guard lk(mu_);
        s = stream_;
    }
    if (s) s->Drain(timeoutMs);
}

void AudioOut::Close() {
    std::shared_ptr<sound::PcmStream> s;
    {
        std::lock_guard lk(mu_);
        // Moved out so that the reference is dropped after unlocking; a Write still holding a copy
        // keeps the stream alive.
        s = std::move(stream_);
        stream_.reset();
        refused_ = false;
    }
}

}  // namespace wce::media
