// The null sink and the loader of the SDL plug-in.
#include "platform/devices/sound/sink.h"

#include <dlfcn.h>
#include <time.h>

#include <cerrno>

namespace wce::sound {
namespace {

// Gives the mixer its two outputs: one discards the frames but keeps real time, the other hands
// them to a plug-in's function table. The first holds a running deadline on the monotonic clock,
// which Begin sets and Write moves on before it sleeps. The second is built only once the library
// has been found, loaded, its version matched and the device opened; a failure on that path gives
// nullptr and a reason in *why.
std::int64_t NowNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Plays nothing, at the pace of a real device: each period takes its own length.
class NullSink : public Sink {
public:
    explicit NullSink(int rate) : rate_(rate) {}
    void Begin() override { deadline_ = NowNs(); }
    void Write(const std::int16_t*, int count) override {
        // 441 frames at 44100 Hz add 10,000,000 ns. Counting from the old deadline and not from
        // the present time keeps late wake-ups from adding up over a long sound.
        deadline_ += static_cast<std::int64_t>(count) * 1000000000 / rate_;
        std::int64_t now = NowNs();
        // After a long stall (the process was stopped) start afresh instead of rushing to catch up.
        if (now > deadline_ + 100000000) {
            deadline_ = now;
            return;
        }
        struct timespec ts;
        ts.tv_sec = static_cast<time_t>(deadline_ / 1000000000);
        ts.tv_nsec = static_cast<long>(deadline_ % 1000000000);
        // ts is an absolute time, so an interrupted sleep goes on with the same value, and a
        // deadline already past returns at once.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    const char* Name() const override { return "null"; }

private:
    int rate_;
    std::int64_t deadline_ = 0;
};

class PluginSink : public Sink {
public:
    PluginSink(void* lib, const HuAudioSinkApi* api, void* dev) : lib_(lib), api_(api), dev_(dev) {}
    ~PluginSink() override {
        api_->close(dev_);
        // The library stays loaded: its audio thread may still be winding down.
        (void)lib_;
    }
    void Begin() override {}
    void Write(const std::int16_t* frames, int count) override { api_->write(dev_, frames, count); }
    const char* Name() const override { return "sdl"; }

private:
    void* lib_;
    const HuAudioSinkApi* api_;
    void* dev_;
};

}  // namespace

std::unique_ptr<Sink> MakeNullSink(int rate) { return std::make_unique<NullSink>(rate); }

std::unique_ptr<Sink> MakeSdlSink(int rate, std::string* why) {
    Dl_info info{};
    // An address inside this library tells which file it was loaded from: /a/libx.so leads to
    // /a/libhu_audio_sdl.so.
    if (!dladdr(reinterpret_cast<void*>(&MakeSdlSink), &info) || !info.dli_fname) {
        *why = "cannot locate the layer's library folder";
        return nullptr;
    }
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/libhu_audio_sdl.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        *why = "cannot load " + path + ": " + (e ? e : "unknown error");
        return nullptr;
    }
    auto entry = reinterpret_cast<const HuAudioSinkApi* (*)()>(dlsym(lib, "hu_audio_sink_api"));
    const HuAudioSinkApi* api = entry ? entry() : nullptr;
    // The version is compared before open is called, since another version could lay the table out
    // differently.
    if (!api || api->version != 1) {
        *why = path + " is not an audio sink plug-in";
        dlclose(lib);
        return nullptr;
    }
    char err[256] = {};
    void* dev = api->open(rate, 2, err, sizeof err);
    if (!dev) {
        *why = std::string("the audio device cannot be opened: ") + err;
        return nullptr;
    }
    return std::make_unique<PluginSink>(lib, api, dev);
}

}  // namespace wce::sound
