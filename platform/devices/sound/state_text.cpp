// The mixer's state as text lines.
#include "platform/devices/sound/state_text.h"
#include "platform/devices/state_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/utf.h"
#include "platform/devices/sound/mixer_state.h"

namespace wce::sound {
namespace {

// Turns the mixer's shared state into readable lines. MixerStateLines takes one copy of the state,
// reads the route separately, works out the level in force from both, then adds the settings, the
// open outputs and the history; SoundStateText joins those lines into one text. The small helpers
// translate stored numbers, times and names. The cross-process tests search for parts of these
// lines word for word, so a change of wording or number format must be made there too.
const char* KindName(std::uint32_t k) {
    switch (static_cast<OutputKind>(k)) {
    case OutputKind::WaveOut: return "waveOut";
    case OutputKind::PlaySound: return "PlaySound";
    case OutputKind::Stream: return "stream";
    }
    // Reached when the stored number matches no enumerator, so an unexpected record still gives a
    // line.
    return "?";
}

const char* RouteName(std::uint32_t r) {
    switch (static_cast<Route>(r)) {
    case Route::Speaker: return "speaker";
    case Route::Headset: return "headset";
    case Route::Both: return "speaker+headset";
    }
    return "?";
}

const char* StateName(std::uint32_t s) {
    switch (static_cast<PlayState>(s)) {
    case PlayState::Playing: return "playing";
    case PlayState::Ended: return "ended";
    case PlayState::Stopped: return "stopped";
    }
    return "?";
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    // Text beyond 1023 characters is cut off here; the result is still terminated.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

std::string Gain(DWORD level) {
    if (level == 0) return "silent";
    // One level is 1.5 dB and level 20 is unity: 12 gives (12 - 20) * 1.5 = -12.0 dB. Zero is
    // handled before this, as the formula would call it -30.0 dB.
    return Format("%+.1f dB", (static_cast<double>(level) - 20.0) * 1.5);
}

std::string LocalClock(std::int64_t t100ns) {
    // FILETIME holds two 32-bit halves: the first cast keeps the low one, the shift brings down
    // the high one.
    FILETIME ft{static_cast<DWORD>(t100ns), static_cast<DWORD>(static_cast<std::uint64_t>(t100ns) >> 32)};
    FILETIME local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return "--:--:--";
    return Format("%02u:%02u:%02u.%03u", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// The scan also stops at kNameChars, so a name that fills the array without a terminating zero is
// not read past its end.
std::string Name(const char16_t* n) {
    std::size_t len = 0;
    while (len < static_cast<std::size_t>(kNameChars) && n[len]) ++len;
    return ToUtf8(std::u16string_view(n, len));
}

}  // namespace

std::vector<std::string> MixerStateLines() {
    MixerShared s = Snapshot();
    bool dual = false;
    Route route = ReadRoute(&dual);
    DWORD level = LevelInForce(s, route);
    std::vector<std::string> out;
    out.push_back(Format("audio levels: speaker %u, headset %u, external speaker %u (0-20)", s.speakerLevel,
                         s.headsetLevel, s.extLevel));
    out.push_back(Format("audio mute: %s", s.mute ? "on" : "off"));
    // The earphone's state is inferred from the route: anything but Speaker counts as plugged.
    out.push_back(Format("audio route: %s (earphone %s, dual output %s); level in force %u, %s%s", RouteName(static_cast<std::uint32_t>(route)),
                         route == Route::Speaker ? "unplugged" : "plugged", dual ? "on" : "off", level,
                         Gain(level).c_str(), s.mute ? ", muted" : ""));
    out.push_back(Format("audio device volume: left %.3f, right %.3f (0x%08X)", (s.deviceVolume & 0xFFFFu) / 65535.0,
                         (s.deviceVolume >> 16) / 65535.0, s.deviceVolume));
    out.push_back(Format("audio line input: %s, level %u (0-7)", s.lineIn ? "on" : "off", s.lineInLevel));
    const char* env = std::getenv("HU_AUDIO");
    out.push_back(Format("audio sink: %s%s", static_cast<SinkKind>(s.sink) == SinkKind::Sdl ? "sdl" : "null",
                         env && *env ? (std::string(" (HU_AUDIO=") + env + " in this environment)").c_str() : ""));
    std::string dir(s.captureDir, strnlen(s.captureDir, sizeof s.captureDir));
    out.push_back(dir.empty() ? std::string("audio capture: off") : "audio capture: " + dir);
    int open = 0;
    for (auto& o : s.outputs) open += o.inUse ? 1 : 0;
    out.push_back(Format("audio outputs open: %d of %d", open, kMaxOutputs));
    for (auto& o : s.outputs) {
        if (!o.inUse) continue;
        out.push_back(Format("audio output: pid %d, %s, sound #%u", o.pid, KindName(o.kind), o.history));
    }
    // The history ring, oldest first.
    std::uint32_t last = s.historySeq;
    // Sounds are numbered from 1. With a ring of 32 and last = 100, for example, the oldest number
    // still held is 69; with last = 0 the loop does not run. The test n != 0 ends it should the
    // counter wrap.
    std::uint32_t first = last >= kHistorySize ? last - kHistorySize + 1 : 1;
    for (std::uint32_t n = first; n != 0 && n <= last; ++n) {
        const HistoryEntry& e = s.history[n % kHistorySize];
        // A slot that holds another sound's number is left out rather than shown as sound n.
        if (e.seq != n) continue;
        // 4410 frames at 44100 Hz give 100 ms; a rate of 0 gives 0 instead of a division by zero.
        double ms = e.rate ? static_cast<double>(e.playedFrames) * 1000.0 / e.rate : 0.0;
        out.push_back(Format("audio played #%u: %s pid %d %s \"%s\", %u Hz %u ch %u bit, %.0f ms, level %u, %s, %s, %s", e.seq,
                             LocalClock(e.started100ns).c_str(), e.pid, KindName(e.kind), Name(e.name).c_str(), e.rate,
                             e.channels, e.bits, ms, e.level, e.mute ? "muted" : "unmuted", RouteName(e.route),
                             StateName(e.state)));
    }
    return out;
}

}  // namespace wce::sound

namespace wce::dev {

// The mixer's lines of `devicectl state`, each ending in a line feed.
std::string SoundStateText() {
    std::string out;
    for (const auto& line : wce::sound::MixerStateLines()) out += line + "\n";
    return out;
}

}  // namespace wce::dev
