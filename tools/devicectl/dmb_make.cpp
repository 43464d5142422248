// devicectl dmb make: writes an ETI(NI) recording of one ensemble for the simulated T-DMB tuner from
// ordinary files: a television service from an MPEG transport stream (H.264 and AAC) and a radio
// service from MPEG-1 Layer II frames, the radio carrying dynamic labels and a slideshow picture in
// its X-PAD. The recording lasts as long as the radio's frames (one per 24 ms frame) and loops.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/devices/eti.h"

namespace eti = wce::dev::eti;

namespace devicectl {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kEid = 0x6E01;
constexpr std::uint32_t kTvSid = 0xE3600801;  // data service (32-bit SId)
constexpr std::uint16_t kRadioSid = 0x6E02;
constexpr int kTvSubCh = 1, kRadioSubCh = 2;
constexpr std::size_t kTsPacket = 188;
// The radio's Layer II frames go out at 160 kbit/s (480 bytes a frame at 48 kHz): the frames as
// encoded at a lower rate of the same allocation table, then ancillary bytes for the X-PAD.
constexpr int kRadioOutKbps = 160, kRadioOutIndex = 9;
constexpr std::size_t kRadioOutBytes = 480;
constexpr std::size_t kXPadEnd = kRadioOutBytes - 2 /*F-PAD*/ - 4 /*ScF-CRC*/;
constexpr std::size_t kXPadMost = 196;  // what a receiver reads of the X-PAD

bool ReadFile(const std::string& path, Bytes* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void PutCrc(Bytes& v) {
    const std::uint16_t c = eti::Crc16(v.data(), v.size());
    v.push_back(static_cast<std::uint8_t>(c >> 8));
    v.push_back(static_cast<std::uint8_t>(c));
}

// ---- FIC ----

Bytes Fig(int type, const Bytes& data) {
    Bytes f{static_cast<std::uint8_t>(type << 5 | static_cast<int>(data.size()))};
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

Bytes Label16(const std::string& text) {
    Bytes l(16, ' ');
    for (std::size_t i = 0; i < text.size() && i < 16; ++i) l[i] = static_cast<std::uint8_t>(text[i]);
    return l;
}

std::array<std::uint8_t, 32> Fib(const std::vector<Bytes>& figs) {
    std::array<std::uint8_t, 32> fib;
    fib.fill(0xFF);
    std::size_t p = 0;
    for (const auto& f : figs)
        for (std::uint8_t b : f) fib[p++] = b;
    const std::uint16_t crc = eti::Crc16(fib.data(), 30);
    fib[30] = static_cast<std::uint8_t>(crc >> 8);
    fib[31] = static_cast<std::uint8_t>(crc);
    return fib;
}

// The ensemble's FIBs: its label; the two sub-channels and the services; the two service labels.
std::vector<std::array<std::uint8_t, 32>> EnsembleFibs(std::size_t tvBytes) {
    auto label = [](std::uint8_t ext, const Bytes& id, const std::string& text) {
        Bytes d{ext};
        d.insert(d.end(), id.begin(), id.end());
        const Bytes l = Label16(text);
        d.insert(d.end(), l.begin(), l.end());
        d.push_back(0xFF);
        d.push_back(0x00);
        return Fig(1, d);
    };
    const int tvCu = static_cast<int>(tvBytes / 8), radioCu = static_cast<int>(kRadioOutBytes / 8);
    auto subCh = [](int id, int start, int size) {
        return Bytes{static_cast<std::uint8_t>(id << 2 | (start >> 8 & 3)), static_cast<std::uint8_t>(start),
                     static_cast<std::uint8_t>(0x80 | 2 << 2 | (size >> 8 & 3)), static_cast<std::uint8_t>(size)};
    };
    Bytes fig01{0x01};
    for (const Bytes& e : {subCh(kTvSubCh, 0, tvCu), subCh(kRadioSubCh, tvCu, radioCu)}) fig01.insert(fig01.end(), e.begin(), e.end());
    // FIG 0/2: the television service (P/D 1: stream data, DSCTy 24, primary), the radio (audio).
    const Bytes tv{0x22, static_cast<std::uint8_t>(kTvSid >> 24), static_cast<std::uint8_t>(kTvSid >> 16),
                   static_cast<std::uint8_t>(kTvSid >> 8), static_cast<std::uint8_t>(kTvSid), 0x01, 1 << 6 | 24,
                   kTvSubCh << 2 | 2};
    const Bytes radio{0x02, static_cast<std::uint8_t>(kRadioSid >> 8), static_cast<std::uint8_t>(kRadioSid), 0x01,
                      0 << 6 | 0, kRadioSubCh << 2 | 2};
    return {Fib({label(0x00, {static_cast<std::uint8_t>(kEid >> 8), static_cast<std::uint8_t>(kEid)}, "Sample T-DMB")}),
            Fib({Fig(0, fig01), Fig(0, tv), Fig(0, radio)}),
            Fib({label(0x01, {static_cast<std::uint8_t>(kRadioSid >> 8), static_cast<std::uint8_t>(kRadioSid)}, "Sample Radio")}),
            Fib({label(0x05,
                       {static_cast<std::uint8_t>(kTvSid >> 24), static_cast<std::uint8_t>(kTvSid >> 16),
                        static_cast<std::uint8_t>(kTvSid >> 8), static_cast<std::uint8_t>(kTvSid)},
                       "Sample TV")})};
}

// ---- X-PAD ----

struct Subfield {
    int type;  // 1 data group length, 2/3 dynamic label, 12/13 MOT data group
    Bytes bytes;
};

constexpr int kLengths[8] = {4, 6, 8, 12, 16, 24, 32, 48};
int LengthIndex(std::size_t n) {
    for (int i = 0; i < 8; ++i)
        if (static_cast<std::size_t>(kLengths[i]) == n) return i;
    return -1;
}

// A dynamic label, UTF-8 (character set 15), in segments of up to 16 bytes (at most 8).
std::vector<Subfield> LabelSubfields(const std::string& text, int toggle) {
    std::vector<Subfield> out;
    const std::size_t n = std::min<std::size_t>(text.size(), 128);
    for (std::size_t at = 0, seg = 0; at < n; at += 16, ++seg) {
        const std::size_t len = std::min<std::size_t>(16, n - at);
        const bool first = at == 0, last = at + len >= n;
        Bytes g{static_cast<std::uint8_t>(toggle << 7 | (first ? 0x40 : 0) | (last ? 0x20 : 0) | (len - 1)),
                static_cast<std::uint8_t>(first ? 15 << 4 : seg << 4)};
        g.insert(g.end(), text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at + len));
        PutCrc(g);
        g.resize(24);  // the subfield's size; what follows the group is ignored
        out.push_back({2, g});
    }
    return out;
}

// An MSC data group of a MOT object: type 3 (header) or 4 (body), segment number, last flag.
Bytes MotGroup(int type, int transport, int segment, bool last, const Bytes& data) {
    Bytes g{static_cast<std::uint8_t>(0x70 | type), 0x00, static_cast<std::uint8_t>((last ? 0x80 : 0) | segment >> 8),
            static_cast<std::uint8_t>(segment), 0x12, static_cast<std::uint8_t>(transport >> 8),
            static_cast<std::uint8_t>(transport), static_cast<std::uint8_t>(data.size() >> 8 & 0x1F),
            static_cast<std::uint8_t>(data.size())};
    g.insert(g.end(), data.begin(), data.end());
    PutCrc(g);
    return g;
}

// The subfields of one data group: its length indicator, then 48-byte pieces.
std::vector<Subfield> GroupSubfields(const Bytes& group) {
    Bytes dgli{static_cast<std::uint8_t>(group.size() >> 8 & 0x3F), static_cast<std::uint8_t>(group.size())};
    PutCrc(dgli);
    std::vector<Subfield> out{{1, dgli}};
    for (std::size_t pos = 0; pos < group.size(); pos += 48) {
        Bytes part(group.begin() + static_cast<std::ptrdiff_t>(pos),
                   group.begin() + static_cast<std::ptrdiff_t>(std::min(pos + 48, group.size())));
        part.resize(48);
        out.push_back({pos == 0 ? 12 : 13, part});
    }
    return out;
}

// The slideshow picture as MOT data groups: a header (image, JPEG or PNG) and body segments.
std::vector<Subfield> SlideSubfields(const Bytes& picture, int transport) {
    const bool png = picture.size() > 4 && picture[0] == 0x89 && picture[1] == 'P';
    const std::uint32_t body = static_cast<std::uint32_t>(picture.size()), hs = 7;
    const Bytes header{static_cast<std::uint8_t>(body >> 20), static_cast<std::uint8_t>(body >> 12),
                       static_cast<std::uint8_t>(body >> 4), static_cast<std::uint8_t>((body & 15) << 4 | hs >> 9),
                       static_cast<std::uint8_t>(hs >> 1), static_cast<std::uint8_t>((hs & 1) << 7 | 2 << 1),
                       static_cast<std::uint8_t>(png ? 0x03 : 0x01)};
    std::vector<Subfield> out = GroupSubfields(MotGroup(3, transport, 0, true, header));
    constexpr std::size_t kSegment = 2048;
    int seg = 0;
    for (std::size_t pos = 0; pos < picture.size(); pos += kSegment, ++seg) {
        const Bytes part(picture.begin() + static_cast<std::ptrdiff_t>(pos),
                         picture.begin() + static_cast<std::ptrdiff_t>(std::min(pos + kSegment, picture.size())));
        const auto g = GroupSubfields(MotGroup(4, transport, seg, pos + kSegment >= picture.size(), part));
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

// Writes the subfields into the frame's ancillary bytes after its `audio` bytes (backwards before the
// ScF-CRC) with their contents indicators and the F-PAD; the ones that fit are taken off the front
// of `queue`.
void WriteXPad(Bytes& frame, std::size_t audio, std::vector<Subfield>& queue) {
    const std::size_t room = std::min(kXPadEnd - audio, kXPadMost);
    Bytes x;
    std::size_t used = 0, count = 0;
    while (count < queue.size() && count < 4) {
        const std::size_t need = queue[count].bytes.size() + 1;
        if (used + need + (count + 1 < 4 ? 1 : 0) > room) break;
        used += need;
        ++count;
    }
    for (std::size_t i = 0; i < count; ++i)
        x.push_back(static_cast<std::uint8_t>(LengthIndex(queue[i].bytes.size()) << 5 | queue[i].type));
    if (count < 4) x.push_back(0);  // the end of the list
    for (std::size_t i = 0; i < count; ++i) x.insert(x.end(), queue[i].bytes.begin(), queue[i].bytes.end());
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i < x.size(); ++i) frame[kXPadEnd - 1 - i] = x[i];
    frame[kRadioOutBytes - 2] = count ? 0x20 : 0x00;  // F-PAD type 0, variable X-PAD (or none)
    frame[kRadioOutBytes - 1] = count ? 0x02 : 0x00;  // contents indicators present
}

// ---- inputs ----

// MPEG-1 Layer II frames at 48 kHz, mono, 56-112 kbit/s (one allocation table with 160 kbit/s).
std::string RadioFrames(const Bytes& mp2, std::vector<Bytes>* frames, std::vector<std::size_t>* audio) {
    static const int kKbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    for (std::size_t p = 0; p + 4 <= mp2.size();) {
        const std::uint8_t* h = &mp2[p];
        if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFC) return "the radio file is no MPEG-1 Layer II stream (at byte " + std::to_string(p) + ")";
        const int bri = h[2] >> 4, sri = (h[2] >> 2) & 3, pad = (h[2] >> 1) & 1, mode = h[3] >> 6;
        if (sri != 1 || mode != 3) return "the radio's frames must be mono at 48 kHz";
        if (bri < 3 || bri > 7) return "the radio's frames must be of 56 to 112 kbit/s";
        const std::size_t len = static_cast<std::size_t>(144 * kKbps[bri] / 48 + pad);
        if (p + len > mp2.size()) break;
        Bytes f(kRadioOutBytes, 0);
        std::memcpy(f.data(), h, len);
        f[2] = static_cast<std::uint8_t>(kRadioOutIndex << 4 | (f[2] & 0x0D));  // 160 kbit/s, no padding
        frames->push_back(std::move(f));
        audio->push_back(len);
        p += len;
    }
    static_assert(144 * kRadioOutKbps / 48 == kRadioOutBytes);
    return frames->empty() ? "the radio file holds no frame" : "";
}

int Usage() {
    std::fprintf(stderr,
                 "usage: devicectl dmb make OUT.eti --tv FILE.ts --radio FILE.mp2 [--slide PICTURE] [--label TEXT]...\n"
                 "  --tv: an MPEG transport stream (188-byte packets) of H.264 and AAC\n"
                 "  --radio: MPEG-1 Layer II, mono, 48 kHz, 56-112 kbit/s (one frame per 24 ms: the length)\n"
                 "  --slide: a JPEG or PNG picture (at most 235,512 bytes); --label: dynamic labels (UTF-8)\n");
    return 2;
}

}  // namespace

int DmbMake(const std::vector<std::string>& args) {
    std::string out, tvPath, radioPath, slidePath;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool value = i + 1 < args.size();
        if (a == "--tv" && value) tvPath = args[++i];
        else if (a == "--radio" && value) radioPath = args[++i];
        else if (a == "--slide" && value) slidePath = args[++i];
        else if (a == "--label" && value) labels.push_back(args[++i]);
        else if (out.empty() && a.rfind("--", 0) != 0) out = a;
        else return Usage();
    }
    if (out.empty() || tvPath.empty() || radioPath.empty()) return Usage();
    Bytes ts, mp2, slide;
    if (!ReadFile(tvPath, &ts) || !ReadFile(radioPath, &mp2) || (!slidePath.empty() && !ReadFile(slidePath, &slide))) {
        std::fprintf(stderr, "devicectl: cannot read the inputs\n");
        return 1;
    }
    if (ts.empty() || ts.size() % kTsPacket != 0 || ts[0] != 0x47) {
        std::fprintf(stderr, "devicectl: %s is no transport stream of 188-byte packets\n", tvPath.c_str());
        return 1;
    }
    if (slide.size() > 235512) {
        std::fprintf(stderr, "devicectl: the slide is larger than a slideshow picture may be\n");
        return 1;
    }
    std::vector<Bytes> radio;
    std::vector<std::size_t> audio;
    if (const std::string why = RadioFrames(mp2, &radio, &audio); !why.empty()) {
        std::fprintf(stderr, "devicectl: %s\n", why.c_str());
        return 1;
    }
    const std::size_t frames = radio.size();
    // The stream's packets spread evenly, an even number a frame (8-byte words), null packets after.
    std::size_t perFrame = (ts.size() / kTsPacket + frames - 1) / frames;
    perFrame += perFrame % 2;
    const std::size_t tvBytes = perFrame * kTsPacket;
    if (tvBytes + kRadioOutBytes + eti::kFicSize + 64 > eti::kFrameSize) {
        std::fprintf(stderr, "devicectl: the television stream is too fast for the recording's length\n");
        return 1;
    }
    Bytes null(kTsPacket, 0xFF);
    null[0] = 0x47, null[1] = 0x1F, null[2] = 0xFF, null[3] = 0x10;

    // The X-PAD's schedule over the loop: each label in turn every two seconds, and the slide.
    std::vector<Subfield> queue;
    const auto fibs = EnsembleFibs(tvBytes);
    std::ofstream o(out + ".tmp", std::ios::binary | std::ios::trunc);
    int labelTurn = 0;
    bool slideQueued = false;
    for (std::size_t k = 0; k < frames; ++k) {
        if (!labels.empty() && k % 84 == 10) {
            const auto l = LabelSubfields(labels[static_cast<std::size_t>(labelTurn) % labels.size()], labelTurn & 1);
            queue.insert(queue.begin(), l.begin(), l.end());  // before what waits: a label is short
            ++labelTurn;
        }
        if (!slide.empty() && !slideQueued && k >= 20) {
            const auto s = SlideSubfields(slide, 0x5A01);
            queue.insert(queue.end(), s.begin(), s.end());
            slideQueued = true;
        }
        Bytes& r = radio[k];
        WriteXPad(r, audio[k], queue);
        Bytes tv;
        for (std::size_t i = 0; i < perFrame; ++i) {
            const std::size_t at = (k * perFrame + i) * kTsPacket;
            tv.insert(tv.end(), at < ts.size() ? ts.begin() + static_cast<std::ptrdiff_t>(at) : null.begin(),
                      at < ts.size() ? ts.begin() + static_cast<std::ptrdiff_t>(at + kTsPacket) : null.end());
        }
        std::uint8_t fic[eti::kFicSize];
        for (std::size_t f = 0; f < 3; ++f) std::memcpy(fic + 32 * f, fibs[(3 * k + f) % fibs.size()].data(), 32);
        const auto frame = eti::BuildFrame(static_cast<std::uint8_t>(k), k % 2 == 1, fic,
                                           {{kTvSubCh, 0, tv}, {kRadioSubCh, static_cast<std::uint16_t>(tvBytes / 8), r}});
        o.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
    o.close();
    if (!o || std::rename((out + ".tmp").c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "devicectl: cannot write %s\n", out.c_str());
        return 1;
    }
    if (!queue.empty())
        std::fprintf(stderr, "devicectl: %zu X-PAD pieces did not fit in the recording (the slide is cut)\n", queue.size());
    std::printf("dmb: %s: %zu frames (%.1f s), television %zu bytes a frame, radio with %zu labels%s\n", out.c_str(),
                frames, frames * 0.024, tvBytes, labels.size(), slide.empty() ? "" : " and a slide");
    return queue.empty() ? 0 : 1;
}

}  // namespace devicectl
