// The kit's player: event sequences, positions and durations against the clock and ffprobe, seeks
// while paused and playing, the end reported once, and files that fail before or while playing.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "platform/core/debug.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/media/player.h"
#include "platform/media/published.h"
#include "platform/media/tests/media_support.h"
#include "platform/media/tests/test_files.h"

namespace fs = std::filesystem;
using namespace mediatest;

namespace {

// 3 s of 320x240 picture (a key frame every 0.4 s) with a 440 Hz tone.
std::u16string Clip() {
    return Make("Video/clip.mp4",
                "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -f lavfi -i sine=frequency=440:duration=3 "
                "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest");
}
// An MPEG-2 program stream (with MPEG audio), whose length GStreamer reads short.
std::u16string ProgramStream() {
    return Make("Video/ps.mpg",
                "-f lavfi -i testsrc2=size=352x240:rate=25:duration=2 -f lavfi -i sine=frequency=550:duration=2 "
                "-c:v mpeg2video -b:v 800k -c:a mp2 -b:a 128k -shortest -f mpeg");
}
std::u16string Tone() {
    return Make("Music/tone.m4a", "-f lavfi -i sine=frequency=1000:duration=3 -c:a aac -b:a 96k");
}

class Player : public MediaSuite {
protected:
    Kit kit;
};

// Waits for the state event, with the sink's events shown on failure.
#define EXPECT_EVENT(sink, type, value) \
    EXPECT_TRUE((sink).Until([&] { return (sink).Has(type, value); })) << (sink).Text()

TEST_F(Player, OpenAlonePrerollsToThreeThenPlaysToOneEnd) {
    std::u16string f = Clip();
    EventSink sink(kit.factory);
    TestPlayer p(kit.factory, sink);
    EXPECT_EQ(p.player->GetState(), CSR_STATE_IDLE);
    EXPECT_EQ(p.player->GetPosition(), CSR_INVALID_TIME);
    EXPECT_EQ(p.player->GetDuration(), CSR_INVALID_TIME);
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 3u);
    EXPECT_EQ(p.player->GetState(), CSR_STATE_PAUSED);
    EXPECT_EQ(p.player->GetPosition(), 0);
    // The duration event comes before the settled state, and the duration matches ffprobe.
    ASSERT_GE(sink.events.size(), 2u) << sink.Text();
    EXPECT_EQ(sink.events[0].type, CSR_EVENT_DURATION) << sink.Text();
    long probe = FfprobeDurationMs(HostOf(f));
    EXPECT_NEAR(static_cast<long>(sink.events[0].value), probe, 50);
    EXPECT_NEAR(p.player->GetDuration(), probe, 50);

    sink.events.clear();
    ASSERT_EQ(p.player->Play(), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 4u);
    EXPECT_EVENT(sink, CSR_EVENT_END, 0u);
    wmtest::Pump(600);
    EXPECT_EQ(sink.Count(CSR_EVENT_END), 1) << sink.Text();
    EXPECT_FALSE(sink.Has(CSR_EVENT_STATE, 3u)) << sink.Text();
    EXPECT_EQ(sink.badFiles, 0);
    EXPECT_NEAR(p.player->GetPosition(), probe, 60);
}

TEST_F(Player, PlayRightAfterOpenSkipsTheThreeOnTheWay) {
    std::u16string f = Clip();
    EventSink sink(kit.factory);
    TestPlayer p(kit.factory, sink);
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    ASSERT_EQ(p.player->Play(), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 4u);
    EXPECT_EQ(p.player->GetState(), CSR_STATE_PLAYING);
    EXPECT_FALSE(sink.Has(CSR_EVENT_STATE, 3u)) << sink.Text();
    ASSERT_EQ(p.player->Pause(), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 3u);
    EXPECT_EQ(p.player->GetState(), CSR_STATE_PAUSED);
    // Paused, the position stands still (once the sinks have all taken the pause: two readings
    // 100 ms apart agree).
    LONG a = p.player->GetPosition();
    EXPECT_TRUE(sink.Until([&] {
        wmtest::Pump(100);
        const LONG now = p.player->GetPosition();
        return std::exchange(a, now) == now;
    }));
    wmtest::Pump(300);
    EXPECT_EQ(p.player->GetPosition(), a);
}

TEST_F(Player, PositionFollowsTheClockWhilePlaying) {
    std::u16string f = Clip();
    EventSink sink(kit.factory);
    TestPlayer p(kit.factory, sink);
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point played = Clock::now();
    ASSERT_EQ(p.player->Play(), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 4u);
    // Each reading is bracketed by clock readings, so that a thread held up between a reading and the
    // clock (a loaded machine) widens the bounds instead of failing the test.
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    ASSERT_TRUE(sink.Until([&] { return p.player->GetPosition() > 0; }));
    LONG p0 = p.player->GetPosition();
    Clock::time_point a1 = Clock::now();
    wmtest::Pump(1000);
    Clock::time_point b0 = Clock::now();
    LONG p1 = p.player->GetPosition();
    Clock::time_point b1 = Clock::now();
    // Positions are whole milliseconds: 2 ms either way. A position is at most the end of the sound
    // handed on so far, so a read while decoding was held up (a loaded machine) lags: the position
    // then catches up with the time that passed, and never runs ahead of the time since Play, plus the
    // 100 ms the sound is handed on early.
    // (The 3 s clip ends the wait's target near its end, should this thread be held up past it.)
    const double passed = ms(b0 - a1);
    const double target = std::min(p0 + passed - 2, 2900.0);
    EXPECT_TRUE(sink.Until([&] { return p.player->GetPosition() >= target; }))
        << "from " << p0 << " the position never gained the " << passed << " ms that passed";
    EXPECT_LE(p1, ms(b1 - played) + 100 + 2) << "from " << p0 << " to " << p1;
}

TEST_F(Player, ProgramStreamDurationIsNeverLessThanWhatPlayed) {
    std::u16string f = ProgramStream();
    EventSink sink(kit.factory);
    TestPlayer p(kit.factory, sink);
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    ASSERT_EQ(p.player->Play(), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_END, 0u);
    long probe = FfprobeDurationMs(HostOf(f));
    EXPECT_GE(p.player->GetDuration(), probe - 1);  // ffprobe's value rounded to ms
    // The last duration event carries the grown duration, and it came before the end.
    std::uint32_t lastDuration = 0;
    bool endSeen = false;
    for (auto& e : sink.events) {
        if (e.type == CSR_EVENT_DURATION) {
            EXPECT_FALSE(endSeen) << sink.Text();
            lastDuration = e.value;
        }
        if (e.type == CSR_EVENT_END) endSeen = true;
    }
    EXPECT_EQ(static_cast<LONG>(lastDuration), p.player->GetDuration()) << sink.Text();
    EXPECT_GE(p.player->GetPosition(), probe - 1);
}

TEST_F(Player, SeekWhilePausedStaysPaused) {
    std::u16string f = Clip();
    EventSink sink(kit.factory);
    TestPlayer p(kit.factory, sink);
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 3u);
    sink.events.clear();
    ASSERT_EQ(p.player->Seek(2000, 2), S_OK);
    EXPECT_TRUE(sink.Until([&] { return p.player->GetPosition() == 2000; })) << p.player->GetPosition();
    wmtest::Pump(500);
    EXPECT_EQ(p.player->GetState(), CSR_STATE_PAUSED);
    EXPECT_EQ(p.player->GetPosition(), 2000);
    EXPECT_FALSE(sink.HasType(CSR_EVENT_STATE)) << sink.Text();
    EXPECT_FALSE(sink.HasType(CSR_EVENT_END)) << sink.Text();
}

// While a seek runs the position is its target; once it has landed, the key frame at or before the
// target. Targets between key frames (every 0.4 s) tell the two apart, and alternating them tells
// both from the position before the seek.
TEST_F(Player, PositionWhileASeekRunsIsItsTarget) {
    std::u16string f = Clip();
    EventSink sink(kit.factory, RECT{0, 0, 320, 240}, true);
    TestPlayer p(kit.factory, sink, sink.hwnd());
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 3u);
    int targetsSeen = 0;
    for (int round = 0; round < 6; ++round) {
        const LONG target = round % 2 ? 700 : 1900;
        SCOPED_TRACE(target);
        ASSERT_EQ(p.player->Seek(target, target / 1000), S_OK);
        LONG during = p.player->GetPosition();
        ASSERT_TRUE(sink.Until([&] { return p.player->GetPosition() != target; })) << "the seek never landed";
        LONG landed = p.player->GetPosition();
        EXPECT_LE(landed, target);
        EXPECT_GT(landed, target - 400);
        // Read at once after the call: the seek is still running (its target), or has just landed.
        EXPECT_TRUE(during == target || during == landed) << during;
        targetsSeen += during == target;
    }
    EXPECT_GT(targetsSeen, 0);
    EXPECT_EQ(p.player->GetState(), CSR_STATE_PAUSED);
}

TEST_F(Player, SeekWhilePlayingKeepsPlayingAndEndsOnce) {
    std::u16string f = Clip();
    EventSink sink(kit.factory);
    TestPlayer p(kit.factory, sink);
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    ASSERT_EQ(p.player->Play(), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 4u);
    ASSERT_TRUE(sink.Until([&] { return p.player->GetPosition() >= 1500; }));
    ASSERT_EQ(p.player->Seek(400, 0), S_OK);  // a key frame: back to 0.4 s
    EXPECT_TRUE(sink.Until([&] {
        LONG pos = p.player->GetPosition();
        return pos >= 400 && pos < 1000;
    }, 5000)) << p.player->GetPosition();
    EXPECT_EQ(p.player->GetState(), CSR_STATE_PLAYING);
    EXPECT_EVENT(sink, CSR_EVENT_END, 0u);
    wmtest::Pump(500);
    EXPECT_EQ(sink.Count(CSR_EVENT_END), 1) << sink.Text();
    EXPECT_EQ(sink.Count(CSR_EVENT_STATE), 1) << sink.Text();

    // From the end, a seek back plays on and reaches the end once more.
    ASSERT_EQ(p.player->Seek(2000, 2), S_OK);
    EXPECT_TRUE(sink.Until([&] { return sink.Count(CSR_EVENT_END) == 2; })) << sink.Text();
}

TEST_F(Player, SeekBeforePrerollLandsThere) {
    std::u16string f = Tone();
    EventSink sink(kit.factory);
    TestPlayer p(kit.factory, sink);
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    ASSERT_EQ(p.player->Seek(1234, 1), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 3u);
    // Sound alone seeks exactly.
    EXPECT_NEAR(p.player->GetPosition(), 1234, 30);
    ASSERT_EQ(p.player->Play(), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 4u);
    EXPECT_TRUE(sink.Until([&] { return p.player->GetPosition() > 1234; })) << p.player->GetPosition();
}

TEST_F(Player, BadPathsFailAtOnce) {
    Clip();
    fs::create_directories(CardDir() + "/Folder.mp4");
    struct Case {
        const char16_t* path;
        HRESULT hr;
    } cases[] = {
        {u"\\SDMMC\\Video\\missing.mp4", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {u"\\SDMMC\\Nowhere\\clip.mp4", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {u"\\SDMMC\\..\\..\\..\\etc\\passwd", E_FAIL},  // outside the root
        {u"\\SDMMC\\Folder.mp4", E_FAIL},                 // a folder
        {u"", E_INVALIDARG},
        {nullptr, E_POINTER},
    };
    EventSink sink(kit.factory);
    TestPlayer p(kit.factory, sink);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? wce::ToUtf8(c.path) : std::string("NULL"));
        EXPECT_EQ(p.player->Open(c.path), c.hr);
        EXPECT_EQ(p.player->GetState(), CSR_STATE_IDLE);
    }
    // Nothing opened: the controls fail and nothing is known.
    EXPECT_EQ(p.player->Play(), E_FAIL);
    EXPECT_EQ(p.player->Pause(), E_FAIL);
    EXPECT_EQ(p.player->Seek(0, 0), E_FAIL);
    EXPECT_EQ(p.player->GetPosition(), CSR_INVALID_TIME);
    wmtest::Pump(200);
    EXPECT_TRUE(sink.events.empty()) << sink.Text();
}

// Files that open but cannot play: each ends in one error event (with WM_PLAYER_BADFILE) and state 1.
TEST_F(Player, UnplayableFilesEndInAnErrorEvent) {
    std::string dir = CardDir() + "/Video/";
    {
        FILE* t = std::fopen((dir + "text.avi").c_str(), "w");
        std::fputs("This is not a film at all, only a few words of text.\n", t);
        std::fclose(t);
        std::fclose(std::fopen((dir + "empty.mp4").c_str(), "w"));
    }
    std::u16string clip = Clip();
    fs::copy_file(HostOf(clip), dir + "half.mp4", fs::copy_options::overwrite_existing);
    fs::resize_file(dir + "half.mp4", fs::file_size(dir + "half.mp4") / 2);
    for (const char* name : {"Video/text.avi", "Video/empty.mp4", "Video/half.mp4"}) {
        SCOPED_TRACE(name);
        EventSink sink(kit.factory);
        TestPlayer p(kit.factory, sink);
        std::u16string dev = Dev(name);
        HRESULT hr = p.player->Open(dev.c_str());
        ASSERT_EQ(hr, S_OK);
        p.player->Play();
        EXPECT_TRUE(sink.Until([&] { return sink.HasType(CSR_EVENT_ERROR) && sink.badFiles > 0; })) << sink.Text();
        // The demuxer's or decoder's error, not the preroll's time limit.
        EXPECT_TRUE(sink.Has(CSR_EVENT_ERROR, static_cast<std::uint32_t>(E_FAIL))) << sink.Text();
        EXPECT_EQ(p.player->GetState(), CSR_STATE_IDLE);
        EXPECT_EQ(sink.Count(CSR_EVENT_ERROR), 1) << sink.Text();
        EXPECT_FALSE(sink.HasType(CSR_EVENT_END)) << sink.Text();
        EXPECT_EQ(p.player->Play(), E_FAIL);
        EXPECT_EQ(p.player->GetPosition(), CSR_INVALID_TIME);
    }
}

// The preroll limit: 8 s on the device; HU_MEDIA_LIMIT_MS lengthens it (this suite's processes get
// a minute, so that a loaded machine never reaches it). A file that never prerolls (a transport
// stream of zeros) fails with the time-out, not before, and the kit's line names the limit.
TEST_F(Player, APrerollThatDoesNotFinishInItsLimitIsAnError) {
    std::u16string f = MakeTestFile(kHugeTs);
    struct Case {
        const char* setting;  // nullptr: not set
        int limitMs;
    } cases[] = {{nullptr, 8000}, {"9000", 9000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(not set)");
        LimitSetting setting(c.setting);
        EventSink sink(kit.factory);
        TestPlayer p(kit.factory, sink);
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
        ASSERT_EQ(p.player->Play(), S_OK);
        // Not before the limit; the wait's own limit bounds it from above. The bad-file notice is a
        // message of its own: awaited with the error.
        EXPECT_TRUE(sink.Until([&] { return sink.HasType(CSR_EVENT_ERROR) && sink.badFiles > 0; })) << sink.Text();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_GE(s, c.limitMs / 1000.0 - 0.1);
        EXPECT_TRUE(sink.Has(CSR_EVENT_ERROR, static_cast<std::uint32_t>(CSR_E_TIMEOUT))) << sink.Text();
        EXPECT_EQ(p.player->GetState(), CSR_STATE_IDLE);
        EXPECT_EQ(sink.badFiles, 1);
        std::ifstream log(wce::DebugLogPath());
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        const std::string line = "did not finish in " + std::to_string(c.limitMs) + " ms";
        EXPECT_NE(text.rfind(line), std::string::npos) << line;
    }
}

TEST_F(Player, AFileCutWhilePlayingIsAnError) {
    std::u16string clip = Clip();
    std::string host = CardDir() + "/Video/cut.mp4";
    fs::copy_file(HostOf(clip), host, fs::copy_options::overwrite_existing);
    EventSink sink(kit.factory);
    TestPlayer p(kit.factory, sink);
    std::u16string dev = Dev("Video/cut.mp4");
    ASSERT_EQ(p.player->Open(dev.c_str()), S_OK);
    ASSERT_EQ(p.player->Play(), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 4u);
    fs::resize_file(host, fs::file_size(host) / 3);
    EXPECT_TRUE(sink.Until([&] { return sink.HasType(CSR_EVENT_ERROR) && sink.badFiles > 0; })) << sink.Text();
    EXPECT_EQ(p.player->GetState(), CSR_STATE_IDLE);
    EXPECT_FALSE(sink.HasType(CSR_EVENT_END)) << sink.Text();
    EXPECT_EQ(sink.badFiles, 1);
}

TEST_F(Player, PullingTheCardWhilePlayingIsAnError) {
    std::u16string clip = Clip();
    EventSink sink(kit.factory);
    TestPlayer p(kit.factory, sink);
    ASSERT_EQ(p.player->Open(clip.c_str()), S_OK);
    ASSERT_EQ(p.player->Play(), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 4u);
    ASSERT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_SUCCESS);
    EXPECT_TRUE(sink.Until([&] { return sink.Has(CSR_EVENT_ERROR, static_cast<std::uint32_t>(CSR_E_GONE)); }))
        << sink.Text();
    EXPECT_EQ(p.player->GetState(), CSR_STATE_IDLE);
    ASSERT_EQ(wce::MountVolume(u"SDMMC", CardDir()), ERROR_SUCCESS);
}

TEST_F(Player, AWindowHiddenAtOpenMeansNoVideoDecoding) {
    std::u16string f = Clip();
    EventSink sink(kit.factory);
    EventSink shown(kit.factory, RECT{0, 0, 320, 240}, true);
    struct Case {
        HWND window;
        bool decodes;
    } cases[] = {{nullptr, false}, {sink.hwnd(), false}, {shown.hwnd(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decodes ? "shown" : "hidden or none");
        sink.events.clear();
        TestPlayer p(kit.factory, sink, c.window);
        ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
        ASSERT_EQ(p.player->Play(), S_OK);
        EXPECT_EVENT(sink, CSR_EVENT_STATE, 4u);
        ASSERT_TRUE(sink.Until([&] { return p.player->GetPosition() > 500; }));
        wce::media::PlayerStats st;
        ASSERT_TRUE(wce::media::GetPlayerStats(p.player, &st));
        EXPECT_EQ(st.videoDecoding, c.decodes);
        EXPECT_EQ(st.frames > 0, c.decodes) << st.frames;
        LONG w = -1, h = -1;
        EXPECT_EQ(SUCCEEDED(p.video->GetVideoSize(&w, &h)), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(w, 320);
            EXPECT_EQ(h, 240);
        }
    }
}

TEST_F(Player, ReleasingWhilePlayingStopsEverything) {
    std::u16string f = Clip();
    EventSink sink(kit.factory);
    EventSink shown(kit.factory, RECT{0, 0, 320, 240}, true);
    auto p = std::make_unique<TestPlayer>(kit.factory, sink, shown.hwnd());
    ASSERT_EQ(p->player->Open(f.c_str()), S_OK);
    ASSERT_EQ(p->player->Play(), S_OK);
    EXPECT_EVENT(sink, CSR_EVENT_STATE, 4u);
    auto t0 = std::chrono::steady_clock::now();
    p.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    // Gone from the device's list of players at once, and nothing more arrives.
    EXPECT_TRUE(wce::media::ListPublished().empty());
    std::size_t n = sink.events.size();
    wmtest::Pump(1000);
    EXPECT_EQ(sink.events.size(), n) << sink.Text();
    // The overlay plane was given back: the next player may take it at once.
    std::vector<std::uint16_t> screen;
    ASSERT_TRUE(wce::wm::ReadScreen(true, &screen));
    EXPECT_EQ(screen[120 * 800 + 160], CSR_COLORKEY_565);
}

}  // namespace
