// End to end through devicectl, as a person at the host would do it: boot headless, insert a card,
// play a film through the kit for three seconds; meanwhile `devicectl media` lists the player and a
// screenshot shows the picture. Also `media inspect` and the verbs' refusals.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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

class DevicectlMedia : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SeedRegistry();
        int rc = -1;
        std::string out = Ctl("boot --display headless", &rc);
        ASSERT_EQ(rc, 0) << out;
        // The sample card's film, as the build makes it.
        std::string card = wce::SystemDir() + "/cards/sample";
        fs::create_directories(card + "/Video");
        Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=10 -f lavfi -i "
              "sine=frequency=440:duration=10 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k "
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
    std::string cmd = std::string(HU_DEVICECTL) + " media play '\\SDMMC\\Video\\sample_h264.mp4' --for 6 2>&1";
    FILE* play = popen(cmd.c_str(), "r");
    ASSERT_TRUE(play);
    std::string lines;
    char buf[256];
    // Read until playing.
    while (lines.find("state 4") == std::string::npos && std::fgets(buf, sizeof buf, play)) lines += buf;
    ASSERT_NE(lines.find("state 4"), std::string::npos) << lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The screenshot and the list at once (the film plays for six seconds only).
    std::string png = wce::SystemDir() + "/shot.png";
    std::string list = Shell(std::string(HU_DEVICECTL) + " screenshot " + Quote(png) + " >/dev/null 2>&1 & " +
                             HU_DEVICECTL + " media 2>/dev/null; wait");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(list, m,
                                  std::regex(R"(pid=(\d+) program=devicectl state=4 pos_ms=(\d+) dur_ms=(\d+) volume=0xFFFFFFFF )"
                                             R"(overlay=0,0,800,480 frames=(\d+) path=\\SDMMC\\Video\\sample_h264\.mp4)")))
        << list;
    EXPECT_GT(std::stol(m[2]), 0);
    EXPECT_NEAR(std::stol(m[3]), 10000, 50);
    EXPECT_GT(std::stol(m[4]), 0);
    // The position moves on between two listings (the film plays for six seconds, long enough on a loaded machine).
    std::smatch m2;
    std::string list2 = CtlOut("media");
    ASSERT_TRUE(std::regex_search(list2, m2, std::regex(R"(pos_ms=(\d+))"))) << list2;
    EXPECT_GT(std::stol(m2[1]), std::stol(m[2]));
    // The screenshot shows the test picture (neither the key nor black) across the screen.
    std::string colours = Shell("convert " + Quote(png) + " -scale 4x4! -depth 8 txt:- | grep -c -v -e '#F800F8' -e '#000000' -e '^#'");
    EXPECT_GE(std::stoi(colours), 12) << Shell("convert " + Quote(png) + " -scale 4x4! -depth 8 txt:-");

    while (std::fgets(buf, sizeof buf, play)) lines += buf;
    int st = pclose(play);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << lines;
    EXPECT_TRUE(std::regex_search(lines, std::regex(R"(duration 10000\n)"))) << lines;
    EXPECT_EQ(lines.find("end"), std::string::npos) << "stopped after 6 s, before the end\n" << lines;
    EXPECT_TRUE(std::regex_search(lines, std::regex(R"(open_ms=\d+ first_frame_ms=\d+\n)"))) << lines;
    // The player is gone from the list once its program has released it.
    EXPECT_EQ(CtlOut("media"), "");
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
