// The engine playing what the simulated tuner receives, in this test's device: a radio service into
// the mixer (its tone in the capture, through the recording's wrap; silent at -10000), its dynamic
// label and slideshow from X-PAD the test writes (9030, 9031), and TV services' pictures at their
// sizes on the overlay plane (9032).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/process.h"
#include "platform/devices/dmb_tuner.h"
#include "platform/devices/eti.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/devices/sound/tests/support.h"
#include "platform/media/runtime.h"
#include "platform/media/xpad.h"
#include "platform/windowing/tests/support.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/tests/dmb_support.h"
#include "tests/support/mapped_library.h"

using namespace dmbtest;
namespace eti = wce::dev::eti;
namespace fs = std::filesystem;

namespace {

constexpr DWORD kRadioKhz = 175280, kLabelKhz = 177008, kTvKhz = 214736;

// ---- X-PAD as a broadcaster writes it (variable size, a contents indicator list in every frame) ----

std::uint16_t Crc(const std::vector<std::uint8_t>& v) { return eti::Crc16(v.data(), v.size()); }
void PutCrc(std::vector<std::uint8_t>& v) {
    const std::uint16_t c = Crc(v);
    v.push_back(static_cast<std::uint8_t>(c >> 8));
    v.push_back(static_cast<std::uint8_t>(c));
}

// One frame's X-PAD: subfields {application type, bytes} (each length one of the allowed ones).
using XPad = std::vector<std::pair<int, std::vector<std::uint8_t>>>;

int LengthIndex(std::size_t n) {
    const std::size_t lengths[8] = {4, 6, 8, 12, 16, 24, 32, 48};
    for (int i = 0; i < 8; ++i)
        if (lengths[i] == n) return i;
    ADD_FAILURE() << "no X-PAD subfield of " << n << " bytes";
    return 0;
}

// Writes the X-PAD into a Layer II frame (backwards before the ScF-CRC) with its F-PAD.
void WriteXPad(std::vector<std::uint8_t>& frame, const XPad& x) {
    const auto h = wce::media::ParseMp2Header(frame.data(), frame.size());
    ASSERT_EQ(static_cast<std::size_t>(h.length), frame.size());
    std::vector<std::uint8_t> bytes;
    for (const auto& [type, data] : x) bytes.push_back(static_cast<std::uint8_t>(LengthIndex(data.size()) << 5 | type));
    if (x.size() < 4) bytes.push_back(0);  // end of the list
    for (const auto& [type, data] : x) bytes.insert(bytes.end(), data.begin(), data.end());
    const std::size_t end = frame.size() - 2 - static_cast<std::size_t>(wce::media::ScfCrcLength(h));
    ASSERT_LE(bytes.size(), 196u);
    for (std::size_t i = 0; i < bytes.size(); ++i) frame[end - 1 - i] = bytes[i];
    frame[frame.size() - 2] = 0x20;  // F-PAD type 0, variable X-PAD
    frame[frame.size() - 1] = 0x02;  // contents indicators present
}

// A dynamic label segment (one data group; the label fits one segment: at most 16 bytes).
std::vector<std::uint8_t> DlsGroup(const std::string& text, int toggle) {
    std::vector<std::uint8_t> g{static_cast<std::uint8_t>(toggle << 7 | 0x60 | (text.size() - 1)), 0x00};
    g.insert(g.end(), text.begin(), text.end());
    PutCrc(g);
    return g;
}

// An MSC data group of a MOT object: type 3 (header) or 4 (body), segment number, last flag.
std::vector<std::uint8_t> MotGroup(int type, int transport, int segment, bool last, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> g{static_cast<std::uint8_t>(0x70 | type), 0x00,
                                static_cast<std::uint8_t>((last ? 0x80 : 0) | segment >> 8), static_cast<std::uint8_t>(segment),
                                0x12, static_cast<std::uint8_t>(transport >> 8), static_cast<std::uint8_t>(transport),
                                static_cast<std::uint8_t>(data.size() >> 8 & 0x1F), static_cast<std::uint8_t>(data.size())};
    g.insert(g.end(), data.begin(), data.end());
    PutCrc(g);
    return g;
}

std::vector<std::uint8_t> MotHeader(std::size_t bodySize) {
    const std::uint32_t b = static_cast<std::uint32_t>(bodySize), hs = 7;
    return {static_cast<std::uint8_t>(b >> 20), static_cast<std::uint8_t>(b >> 12), static_cast<std::uint8_t>(b >> 4),
            static_cast<std::uint8_t>((b & 15) << 4 | hs >> 9), static_cast<std::uint8_t>(hs >> 1),
            static_cast<std::uint8_t>((hs & 1) << 7 | 2 << 1), 0x03};  // image / PNG
}

// The X-PAD frames of one MOT data group: its length indicator, then 48-byte subfields.
std::vector<XPad> MotFrames(const std::vector<std::uint8_t>& group) {
    std::vector<std::uint8_t> dgli{static_cast<std::uint8_t>(group.size() >> 8), static_cast<std::uint8_t>(group.size())};
    PutCrc(dgli);
    std::vector<XPad> frames(1);
    frames[0].push_back({1, dgli});
    for (std::size_t pos = 0; pos < group.size(); pos += 48) {
        if (frames.back().size() == 4) frames.emplace_back();
        std::vector<std::uint8_t> part(group.begin() + static_cast<std::ptrdiff_t>(pos),
                                       group.begin() + static_cast<std::ptrdiff_t>(std::min(pos + 48, group.size())));
        part.resize(48);
        frames.back().push_back({pos == 0 ? 12 : 13, part});
    }
    return frames;
}

// a-simple with X-PAD written into the frames given (by frame number).
std::vector<std::uint8_t> RadioWithXPad(const std::map<std::size_t, XPad>& xpads) {
    const auto src = ReadBytes(DabFile("a-simple.eti"));
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i * eti::kFrameSize < src.size(); ++i) {
        const std::uint8_t* p = src.data() + i * eti::kFrameSize;
        eti::Frame f;
        EXPECT_EQ(eti::ParseFrame(p, eti::kFrameSize, &f), "");
        std::size_t n = 0;
        const std::uint8_t* s = eti::StreamBytes(p, f, 0, &n);
        std::vector<std::uint8_t> audio(s, s + n);
        if (auto it = xpads.find(i); it != xpads.end()) WriteXPad(audio, it->second);
        auto frame = eti::BuildFrame(static_cast<std::uint8_t>(i), i % 2 == 1, p + f.ficOffset, {{0, 0, audio}});
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// ---- what the mixer played and captured ----

// Frames played of the latest sound of the play graph now running (each graph plays in a process of
// its own, started by this one, and opens a sound of its own there); 0 while none plays.
std::uint64_t PlayedFrames() {
    const std::vector<pid_t> live = testsupport::ChildProcesses(::getpid(), "broadcast-host");
    const std::set<std::int32_t> graphs(live.begin(), live.end());
    const auto snap = wce::sound::Snapshot();
    std::uint32_t seq = 0;
    std::uint64_t n = 0;
    for (const auto& h : snap.history)
        if (h.seq > seq && graphs.count(h.pid)) {
            seq = h.seq;
            n = h.playedFrames;
        }
    return n;
}

// The tone in the 100-ms windows at least half as loud as the loudest: its frequency (the median of
// the windows' readings, each from the span between its first and last zero crossing of the left
// channel, so that a window with a gap of the mixer under load does not shift it), how long those
// windows last and their level (dBFS).
void Tone(const soundtest::Heard& h, double* hz, double* seconds, double* db) {
    const std::size_t win = static_cast<std::size_t>(h.rate) / 10;
    struct Window {
        double rms, hz;
    };
    std::vector<Window> windows;
    for (std::size_t start = 0; start + win <= h.Frames(); start += win) {
        double sum = 0;
        std::size_t crossings = 0, first = 0, last = 0;
        for (std::size_t i = start; i < start + win; ++i) {
            const double x = h.samples[i * 2];
            sum += x * x;
            if (i > start && (h.samples[(i - 1) * 2] < 0) != (x < 0)) {
                if (crossings++ == 0) first = i;
                last = i;
            }
        }
        const double f = crossings > 2 ? (crossings - 1) / 2.0 / (static_cast<double>(last - first) / h.rate) : 0;
        windows.push_back({std::sqrt(sum / static_cast<double>(win)), f});
    }
    double loudest = 0;
    for (const auto& w : windows) loudest = std::max(loudest, w.rms);
    std::vector<double> freqs;
    double power = 0;
    for (const auto& w : windows) {
        if (loudest < 50 || w.rms < loudest / 2) continue;
        freqs.push_back(w.hz);
        power += w.rms * w.rms;
    }
    *seconds = static_cast<double>(freqs.size()) / 10;
    std::sort(freqs.begin(), freqs.end());
    *hz = freqs.empty() ? 0 : freqs[freqs.size() / 2];
    *db = freqs.empty() ? -200 : 20 * std::log10(std::sqrt(power / static_cast<double>(freqs.size())) / 32768);
}

class PlayCore : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        std::error_code ec;
        const std::string cache = wce::media::RegistryCachePath();
        fs::create_directories(fs::path(cache).parent_path(), ec);
        fs::copy_file(HU_GST_REGISTRY_SEED, cache, fs::copy_options::skip_existing, ec);
        wmtest::ServerSuite::SetUpTestSuite();
        wmtest::RegisterRecorder(u"DmbPlayWatch");
    }
    void SetUp() override {
        soundtest::ResetMixer();
        wce::dev::DmbClear(0);
        notify = wmtest::MakeWindow(u"DmbPlayWatch", u"notify", WS_POPUP, RECT{0, 0, 1, 1});
        owner = wmtest::MakeWindow(u"DmbPlayWatch", u"owner", WS_POPUP, RECT{0, 0, 800, 480});
        wmtest::ClearLog();
        wmtest::ClearHandlers();
        // As the hidden window takes them: under the graph's lock.
        wmtest::OnMessage(WM_PLAY_EVENT, [this](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
            std::lock_guard lk(mgr->GraphLock());
            return mgr->MessageEventProc(w, l);
        });
        wmtest::OnMessage(WM_TDMB_DLS_RECEIVED, [this](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
            labels.emplace_back(reinterpret_cast<const CString*>(w)->GetString());
            return 0;
        });
        wmtest::OnMessage(WM_TDMB_SLS_RECEIVED, [this](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
            const BYTE* p = reinterpret_cast<const BYTE*>(l);
            slides.emplace_back(p, p + mgr->SlideShowLength());
            return 0;
        });
        mgr = std::make_unique<CTDmbBaseMgr>();
        mgr->Init(notify);
        ASSERT_TRUE(mgr->IsInit());
        mgr->InitTDmb(owner, owner);
    }
    void TearDown() override {
        mgr->StopAirplay();
        mgr->UnInitTDmb();
        mgr->UnInit();
        mgr.reset();
        wmtest::ClearHandlers();
        DestroyWindow(notify);
        DestroyWindow(owner);
    }
    void Feed(DWORD khz, const std::vector<std::uint8_t>& eti) {
        const std::string path = ::testing::TempDir() + "/dmb-play-" + std::to_string(khz) + ".eti";
        WriteBytes(path, eti);
        ASSERT_EQ(wce::dev::DmbFeed(khz, path), "");
    }
    void Play(int type, DWORD khz, DWORD subch) {
        CHANNELDATA ch{};
        ch.serviceType = static_cast<std::uint32_t>(type);
        ch.frequency = khz;
        ch.subChId = subch;
        mgr->StartAirplay(&ch, nullptr);
        ASSERT_TRUE(wmtest::PumpUntil([&] { return mgr->IsAirplayStarted() == TRUE; }));
    }
    std::unique_ptr<CTDmbBaseMgr> mgr;
    HWND notify = nullptr, owner = nullptr;
    std::vector<std::u16string> labels;
    std::vector<std::vector<std::uint8_t>> slides;
};

// What the mixer captured of one play, once every file of it is complete, in the order the files
// were made. A play is one file, or more when its sound paused longer than the mixer waits before
// it goes idle (a decoder that waits for a processor on a loaded machine): those are joined.
soundtest::Heard CapturedPlay(const std::string& dir) {
    auto files = [&](const std::string& ending) {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().string().ends_with(ending)) v.push_back(e.path().string());
        std::sort(v.begin(), v.end());  // cap-<sequence, six digits>-<pid>
        return v;
    };
    // The play has ended (the caller stopped it): the mixer completes its last file once idle.
    EXPECT_TRUE(wmtest::WaitUntil([&] { return files(".part").empty() && !files(".wav").empty(); }));
    soundtest::Heard all;
    for (const auto& f : files(".wav")) {
        soundtest::Heard h;
        EXPECT_TRUE(soundtest::ReadCapture(f, &h)) << f;
        all.rate = h.rate;
        all.channels = h.channels;
        all.samples.insert(all.samples.end(), h.samples.begin(), h.samples.end());
    }
    return all;
}

TEST_F(PlayCore, RadioPlaysItsToneThroughTheWrapAndIsSilentAtTheLowestVolume) {
    Feed(kRadioKhz, ReadBytes(DabFile("a-simple.eti")));
    {
        soundtest::Capture capture;
        Play(DMB_SC_AUDIO, kRadioKhz, 0);
        mgr->SetAudioVolume(0);
        // The recording lasts 3.024 s: 4.5 s played means its wrap went on playing.
        ASSERT_TRUE(wmtest::PumpUntil([] { return PlayedFrames() >= 44100 * 9 / 2; }));
        mgr->StopAirplay();
        const soundtest::Heard heard = CapturedPlay(capture.Dir());
        double hz = 0, seconds = 0, db = 0;
        Tone(heard, &hz, &seconds, &db);
        EXPECT_NEAR(hz, 440.0, 2.0);  // a-simple.json: "440 Hz sine"
        EXPECT_GE(seconds, 3.5);
        // At volume 0 and gain 720 the sound is as sent: ffmpeg's volumedetect reads the sub-channel's
        // Layer II at a mean of -34.6 dBFS.
        EXPECT_NEAR(db, -34.6, 1.5);
    }
    // At -10000 (as the graph starts) the same service plays silence.
    soundtest::Capture capture;
    Play(DMB_SC_AUDIO, kRadioKhz, 0);
    mgr->SetAudioVolume(-10000);
    ASSERT_TRUE(wmtest::PumpUntil([&] {
        const std::uint64_t played = PlayedFrames();
        return played >= 44100 && played < 44100 * 4;
    }));
    mgr->StopAirplay();
    const soundtest::Heard heard = CapturedPlay(capture.Dir());
    EXPECT_GT(heard.Frames(), 44100u);
    EXPECT_EQ(heard.Peak(), 0);
}

// A start whose airplay has ended (here: data only, which reaches playback at once) is no reason to
// ignore the next: a TPEG start while TPEG already runs without the player tunes the new channel.
TEST_F(PlayCore, ASecondStartAfterAFinishedOneTunesItsChannel) {
    constexpr DWORD kFirst = 181280, kSecond = 183008;
    Feed(kFirst, MakeTpegRecording(20, 0x6F01, "First", 0xF1E00404, "TPEG A", 5, 768));
    Feed(kSecond, MakeTpegRecording(20, 0x6F02, "Second", 0xF1E00404, "TPEG B", 6, 768));
    auto tuned = [] {
        const std::string st = wce::dev::DmbStatusText();
        const auto at = st.find("tuned=");
        return at == std::string::npos ? 0ul : std::stoul(st.substr(at + 6));
    };
    auto dataSub = [] {
        const std::string st = wce::dev::DmbStatusText();
        const auto at = st.find("stream data selected=1 subch=");
        return at == std::string::npos ? -1 : std::stoi(st.substr(at + 29));
    };
    Play(DMB_SC_DATA, kFirst, 5);
    EXPECT_EQ(tuned(), kFirst);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return dataSub() == 5; })) << wce::dev::DmbStatusText();
    Play(DMB_SC_DATA, kSecond, 6);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return tuned() == kSecond && dataSub() == 6; })) << wce::dev::DmbStatusText();
}

// Descriptors of this process (sockets, eventfds, files).
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Every channel change builds a play graph and frees the last; the engine's airplay thread and the
// tuner's readers come and go with it. After a warm-up, changes between television and radio
// leave the process's descriptors as they were (sockets and eventfds of graphs and threads).
TEST_F(PlayCore, ChannelChangesFreeWhatTheirGraphsTook) {
    Feed(kRadioKhz, ReadBytes(DabFile("a-simple.eti")));
    Feed(kTvKhz, ReadBytes(DabFile("c-tdmb-data.eti")));
    auto change = [&](int type, DWORD khz, DWORD subch) {
        Play(type, khz, subch);
        // Until it plays: the graph's streaming threads, decoders and sound output are all made.
        auto graph = mgr->PlayCore().GetMediaEvent();
        ASSERT_TRUE(graph);
        if (type == DMB_SC_VIDEO) {
            ASSERT_TRUE(wmtest::PumpUntil([&] { return graph->FramesShown() > 0; }));
        } else {
            ASSERT_TRUE(wmtest::PumpUntil([&] { return wmtest::Has(WM_TDMB_AUDIO_START, owner); }));
        }
        wmtest::ClearLog();
        mgr->SetVideoPos(0, 0, 320, 240);
        mgr->StopAirplay();
    };
    mgr->SetVideoPos(0, 0, 320, 240);
    for (int i = 0; i < 2; ++i) {
        change(DMB_SC_VIDEO, kTvKhz, 10);
        change(DMB_SC_AUDIO, kRadioKhz, 0);
    }
    const int before = OpenDescriptors();
    for (int i = 0; i < 5; ++i) {
        change(DMB_SC_VIDEO, kTvKhz, 10);
        change(DMB_SC_AUDIO, kRadioKhz, 0);
    }
    // A thread that ended gives its descriptors back as it leaves, after its handle is signalled.
    EXPECT_TRUE(wmtest::PumpUntil([&] { return OpenDescriptors() <= before; })) << OpenDescriptors() << " against " << before;
}

TEST_F(PlayCore, DynamicLabelAndSlideshowFromXPad) {
    std::vector<std::uint8_t> body(400);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7 + 1);
    auto label = [](const std::string& text, int toggle, bool corrupt) {
        auto g = DlsGroup(text, toggle);
        if (corrupt) g[5] ^= 1;
        g.resize(16);
        return XPad{{2, g}};
    };
    // Each loop of the recording: label A (sent twice: once is news), the slide in two segments,
    // a label with a bad CRC, an object that never ends, then label B. The graph's events before it
    // runs are dropped, so the test waits for what the loops bring.
    std::map<std::size_t, XPad> at;
    at[20] = label("Hello T-DMB", 0, false);
    at[21] = label("Hello T-DMB", 0, false);
    std::size_t k = 22;
    const std::vector<std::uint8_t> first(body.begin(), body.begin() + 200), second(body.begin() + 200, body.end());
    for (const auto& group : {MotGroup(3, 0x1234, 0, true, MotHeader(body.size())), MotGroup(4, 0x1234, 0, false, first),
                              MotGroup(4, 0x1234, 1, true, second)})
        for (auto& f : MotFrames(group)) at[k++] = f;
    at[50] = label("Broken label", 1, true);
    k = 51;
    for (auto& f : MotFrames(MotGroup(4, 0x4321, 0, false, first))) at[k++] = f;
    at[80] = label("Second label", 1, false);
    Feed(kLabelKhz, RadioWithXPad(at));

    Play(DMB_SC_AUDIO, kLabelKhz, 0);
    auto has = [&](const std::u16string& l) { return std::find(labels.begin(), labels.end(), l) != labels.end(); };
    ASSERT_TRUE(wmtest::PumpUntil([&] { return has(u"Hello T-DMB") && has(u"Second label") && !slides.empty(); }));
    const std::uint64_t played = PlayedFrames();
    ASSERT_TRUE(wmtest::PumpUntil([&] { return PlayedFrames() >= played + 44100 * 4; }));  // more than a loop
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(labels[i] == u"Hello T-DMB" || labels[i] == u"Second label") << i;
        if (i > 0) {
            EXPECT_NE(labels[i], labels[i - 1]) << i;  // the same label again is no news
        }
    }
    EXPECT_GE(slides.size(), 2u);  // the picture again with every loop
    for (const auto& sl : slides) EXPECT_EQ(sl, body);
    EXPECT_EQ(mgr->SlideShowLength(), body.size());
}

TEST_F(PlayCore, TvServicesShowTheirPicturesAtTheirSizes) {
    Feed(kTvKhz, ReadBytes(DabFile("c-tdmb-data.eti")));
    struct Case {
        DWORD subch;
        int w, h;
    };
    // c-tdmb-data.json: SubChId 10 "H.264 ... 320x240", 12 "176x144".
    for (const Case c : {Case{10, 320, 240}, Case{12, 176, 144}}) {
        SCOPED_TRACE(c.subch);
        wmtest::ClearLog();
        mgr->SetVideoPos(100, 60, 400, 300);
        Play(DMB_SC_VIDEO, kTvKhz, c.subch);
        auto graph = mgr->PlayCore().GetMediaEvent();
        ASSERT_TRUE(graph);
        int w = 0, h = 0;
        ASSERT_TRUE(wmtest::PumpUntil([&] {
            graph->VideoSize(&w, &h);
            return w != 0 && graph->FramesShown() >= 3;
        }));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_TRUE(wmtest::PumpUntil([&] { return wmtest::Has(WM_TDMB_VIDEO_START, owner); }));
        EXPECT_TRUE(mgr->IsDisplayReady());
        // Hidden, no picture reaches the plane.
        mgr->HideVideo();
        const std::uint32_t shown = graph->FramesShown();
        EXPECT_FALSE(wmtest::WaitAtMost([&] { return graph->FramesShown() > shown + 1; }, 500));
        mgr->StopAirplay();
    }
}

}  // namespace
