// The mixer's rate converter: a polyphase windowed-sinc (Kaiser) interpolator with a table made once
// per rate pair and shared, and each stream's own input history, so that a stream rendered in
// periods of any size sounds the same as one rendered at once.
//
// Input frames are pulled as needed (the filter looks kHalfTaps frames ahead); the output frame j
// stands at input time j * inRate / outRate. When the input runs dry the missing frames count as
// silence until every real frame has been rendered, then the converter starts afresh; frames that
// arrive while that tail is being rendered take the place of the silence.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace wce::sound {

class Resampler {
public:
    static constexpr int kHalfTaps = 32;
    static constexpr int kTaps = 2 * kHalfTaps;
    // Phases kept at most; rate pairs with more take the nearest one (at most 1/2048 frame off).
    static constexpr int kMaxPhases = 2048;

    struct Table;

    // Chooses the rates (allocates or shares the table; not on the mixing thread) and resets.
    void Setup(int inRate, int outRate);
    // Forgets the history: the next frame starts a new sound.
    void Reset();
    // True while frames pulled have not all been rendered.
    bool Active() const { return filled_ > 0; }

    // Renders up to `frames` stereo frames into dst, pulling input with `pull(float f[2])` (false
    // when there is none for now). Returns the frames rendered: fewer when the input ran dry and
    // every real frame has been rendered. Allocates nothing.
    template <class Pull>
    int Process(float* dst, int frames, Pull&& pull);

private:
    void Put(std::uint64_t index, const float f[2]) {
        const int at = static_cast<int>(index % kTaps);
        ring_[2 * at] = ring_[2 * (at + kTaps)] = f[0];
        ring_[2 * at + 1] = ring_[2 * (at + kTaps) + 1] = f[1];
    }
    void Render(float* out) const;

    std::shared_ptr<const Table> table_;
    std::uint32_t num_ = 1, den_ = 1;  // input frames per output frame, num_ / den_ (reduced)
    std::uint32_t phase_ = 0;          // position past base_, in 1/den_ of an input frame
    std::uint64_t base_ = 0;           // the input frame at or before the next output frame
    std::uint64_t filled_ = 0;         // frames in the history, real or silence
    std::uint64_t real_ = 0;           // frames in the history that were pulled
    float ring_[2 * 2 * kTaps] = {};   // the last kTaps frames, stored twice so a window is contiguous
};

struct Resampler::Table {
    int rows = 1;
    std::vector<float> coef;  // rows x kTaps
};

template <class Pull>
int Resampler::Process(float* dst, int frames, Pull&& pull) {
    static constexpr float kZero[2] = {0.0f, 0.0f};
    bool dry = false;
    int n = 0;
    while (n < frames) {
        // Frames that came after the input ran dry replace the silence put in their place.
        while (real_ < filled_ && !dry) {
            float f[2];
            if (pull(f)) Put(real_++, f);
            else dry = true;
        }
        while (filled_ <= base_ + kHalfTaps) {
            float f[2];
            if (!dry && pull(f)) {
                Put(filled_++, f);
                ++real_;
            } else {
                dry = true;
                Put(filled_++, kZero);
            }
        }
        if (base_ >= real_) {
            Reset();
            break;
        }
        Render(dst + 2 * n);
        ++n;
        phase_ += num_;
        while (phase_ >= den_) {
            phase_ -= den_;
            ++base_;
        }
    }
    return n;
}

}  // namespace wce::sound
