// The SDL audio plug-in (libhu_audio_sdl.so): the mixer's output on the host's audio device. Only
// this object links SDL2; the mixer loads it when the SDL sink is asked for.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/devices/sound/sink.h"

namespace {

struct SdlSink {
    SDL_AudioDeviceID dev;
    Uint32 highWater;  // bytes queued above which write waits
};

void* Open(int rate, int channels, char* err, std::size_t errLen) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::snprintf(err, errLen, "%s", SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 512;
    want.callback = nullptr;  // queued mode
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        std::snprintf(err, errLen, "%s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(dev, 0);
    // About three 10 ms periods.
    Uint32 period = static_cast<Uint32>(rate / 100) * static_cast<Uint32>(channels) * 2u;
    return new SdlSink{dev, 3 * period};
}

int Write(void* p, const std::int16_t* frames, int count) {
    auto* s = static_cast<SdlSink*>(p);
    if (SDL_QueueAudio(s->dev, frames, static_cast<Uint32>(count) * 4u) != 0) return -1;
    // A device that stops taking sound does not hold the mixer for more than half a second.
    for (int i = 0; i < 250 && SDL_GetQueuedAudioSize(s->dev) > s->highWater; ++i) SDL_Delay(2);
    return 0;
}

void Close(void* p) {
    auto* s = static_cast<SdlSink*>(p);
    // Let what is queued play out (bounded), then close.
    for (int i = 0; i < 50 && SDL_GetQueuedAudioSize(s->dev) > 0; ++i) SDL_Delay(2);
    SDL_CloseAudioDevice(s->dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // When nothing else of SDL is in use in the process, let it free its global state too.
    if (SDL_WasInit(0) == 0) SDL_Quit();
    delete s;
}

const HuAudioSinkApi kApi{1, Open, Write, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const HuAudioSinkApi* hu_audio_sink_api(void) { return &kApi; }
