// Where the mixed sound goes: the null sink (paced by the clock) or the host's audio device through
// the SDL plug-in, a separate shared object loaded only when asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
// The plug-in's entry (libhu_audio_sdl.so exports hu_audio_sink_api). Frames are interleaved
// 16-bit stereo at the rate given to open.
struct HuAudioSinkApi {
    std::uint32_t version;  // 1
    void* (*open)(int rate, int channels, char* err, std::size_t errLen);
    // Queues the frames; returns once at most about three mixer periods wait to be played.
    int (*write)(void* sink, const std::int16_t* frames, int count);
    void (*close)(void* sink);
};
const HuAudioSinkApi* hu_audio_sink_api(void);
}

namespace wce::sound {

class Sink {
public:
    virtual ~Sink() = default;
    // Called when the mixer wakes up after being idle.
    virtual void Begin() = 0;
    // Takes one period of mixed frames and returns when the sink is ready for the next one: the null
    // sink when the period would have finished playing, the SDL sink when little is left queued.
    virtual void Write(const std::int16_t* frames, int count) = 0;
    virtual const char* Name() const = 0;
};

std::unique_ptr<Sink> MakeNullSink(int rate);
// Loads the SDL plug-in next to this library and opens the default output; nullptr with *why set
// when the plug-in or the device is missing.
std::unique_ptr<Sink> MakeSdlSink(int rate, std::string* why);

}  // namespace wce::sound
