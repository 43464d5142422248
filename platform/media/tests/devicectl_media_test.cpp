// End to end through devicectl, as a person at the host would do it: boot headless, insert a card,
// play a film through the kit; meanwhile `devicectl media` lists the player and a screenshot shows
// the picture; the play ends when told or after its seconds. Also `media inspect` and the verbs'
// refusals.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/media/tests/media_support.h"

namespace fs = std::filesystem;
using namespace mediatest;

namespace {

std::string Ctl(const std::string& args, int* rc = nullptr) { return Shell(std::string(HU_DEVICECTL) + " " + args + " 2>&1", rc); }
// Standard output alone (the sanitizers' summaries go to the error output).
std::string CtlOut(const std::string& args, int* rc = nullptr) {
    return Shell(std::string(HU_DEVICECTL) + " " + args + " 2>/dev/null", rc);
}

// Polls pred (each poll runs devicectl, which takes its time on a loaded machine) until it holds.
bool Until(const std::function<bool()>& pred, int timeoutMs = 120000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The screenshot's 4x4 cells that show neither the key nor black.
int PictureCells(const std::string& png) {
    std::string n = Shell("convert " + Quote(png) + " -scale 4x4! -depth 8 txt:- | grep -c -v -e '#F800F8' -e '#000000' -e '^#'");
    try {
        return std::stoi(n);
    } catch (...) {
        return 0;
    }
}

class DevicectlMedia : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SeedRegistry();
        int rc = -1;
        std::string out = Ctl("boot --display headless", &rc);
        ASSERT_EQ(rc, 0) << out;
        // The sample card's film as the build makes it, but a minute long at 10 frames a second: it
        // plays on for as long as the test reads it, however loaded the machine.
        std::string card = wce::SystemDir() + "/cards/sample";
        fs::create_directories(card + "/Video");
        Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=10:duration=60 -f lavfi -i "
              "sine=frequency=440:duration=60 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k "
              "-shortest -f mp4 " + Quote(card + "/Video/sample_h264.mp4"));
        out = Ctl("card in " + Quote(card), &rc);
        ASSERT_EQ(rc, 0) << out;
        // The root's first use of the kit builds its plugin registry: done here, as a device does it
        // once, so that the plays below are timed against their preroll limit alone.
        Ctl("media inspect '\\SDMMC\\Video\\sample_h264.mp4'");
    }
    static void TearDownTestSuite() { Ctl("stop"); }
};

TEST_F(DevicectlMedia, PlayListsTheKitPlayerAndTheScreenShowsIt) {
    std::string cmd = std::string(HU_DEVICECTL) + " media play '\\SDMMC\\Video\\sample_h264.mp4' 2>&1";
    FILE* play = popen(cmd.c_str(), "r");
    ASSERT_TRUE(play);
    std::string lines;
    char buf[256];
    // Read until playing.
    while (lines.find("state 4") == std::string::npos && std::fgets(buf, sizeof buf, play)) lines += buf;
    ASSERT_NE(lines.find("state 4"), std::string::npos) << lines;

    // The list shows the player playing, full screen, frames shown, its position moving on.
    const std::regex entry(R"(pid=(\d+) program=devicectl state=4 pos_ms=(\d+) dur_ms=(\d+) volume=0xFFFFFFFF )"
                           R"(overlay=0,0,800,480 frames=(\d+) path=\\SDMMC\\Video\\sample_h264\.mp4)");
    std::string list;
    std::smatch m;
    EXPECT_TRUE(Until([&] {
        list = CtlOut("media");
        return std::regex_search(list, m, entry) && std::stol(m[2]) > 0 && std::stol(m[4]) > 0;
    })) << list;
    ASSERT_TRUE(std::regex_search(list, m, entry)) << list;
    const long firstPos = std::stol(m[2]);
    EXPECT_NEAR(std::stol(m[3]), 60000, 50);
    EXPECT_TRUE(Until([&] {
        std::smatch m2;
        list = CtlOut("media");
        return std::regex_search(list, m2, entry) && std::stol(m2[2]) > firstPos;
    })) << "the position stands at " << firstPos << "\n" << list;
    // The screenshot shows the test picture (neither the key nor black) across the screen.
    std::string png = wce::SystemDir() + "/shot.png";
    EXPECT_TRUE(Until([&] {
        Ctl("screenshot " + Quote(png));
        return PictureCells(png) >= 12;
    })) << Shell("convert " + Quote(png) + " -scale 4x4! -depth 8 txt:-");

    // Told to end (WM_QUIT to its window), before the end of the film.
    int rc = -1;
    Ctl("post 'devicectl media' 18 0 0", &rc);
    EXPECT_EQ(rc, 0);
    while (std::fgets(buf, sizeof buf, play)) lines += buf;
    int st = pclose(play);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << lines;
    EXPECT_TRUE(std::regex_search(lines, std::regex(R"(duration 60000\n)"))) << lines;
    EXPECT_EQ(lines.find("end"), std::string::npos) << "told to end before the end\n" << lines;
    EXPECT_TRUE(std::regex_search(lines, std::regex(R"(open_ms=\d+ first_frame_ms=\d+\n)"))) << lines;
    // The player is gone from the list once its program has released it.
    EXPECT_EQ(CtlOut("media"), "");
}

// --for S ends a play after S seconds of playing: before the end, with the times it took.
TEST_F(DevicectlMedia, PlayForSomeSecondsEndsBeforeTheEnd) {
    int rc = -1;
    std::string out = CtlOut("media play '\\SDMMC\\Video\\sample_h264.mp4' --for 1", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("state 4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("duration 60000\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("end"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(open_ms=\d+ first_frame_ms=\d+\n$)"))) << out;
}

TEST_F(DevicectlMedia, InspectPrintsTheFieldsOrTheResult) {
    int rc = -1;
    std::string out = CtlOut("media inspect '\\SDMMC\\Video\\sample_h264.mp4'", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "mimetype=video/x-h264 mpegversion=0 width=640 height=360\n");
    out = Ctl("media inspect '\\SDMMC\\Video\\missing.mp4'", &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("0x80070002"), std::string::npos) << out;
}

TEST_F(DevicectlMedia, PlayOfAMissingFileAndBadWordsAreRefused) {
    int rc = -1;
    std::string out = Ctl("media play '\\SDMMC\\Video\\missing.mp4'", &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("error 0x80070002"), std::string::npos) << out;
    for (const char* bad : {"media play x --for", "media play x --frames 0", "media list"}) {
        Ctl(bad, &rc);
        EXPECT_EQ(rc, 2) << bad;
    }
}

}  // namespace
