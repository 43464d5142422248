// The play manager's verdicts on real files through the media kit: sizes up to 720 x 480 and
// 345600 pixels play, larger ones are refused with E_ACCESSDENIED, DivX and MPEG-1 video and files
// without video fail, MPEG-2 and MPEG-4 play. The files are made here with ffmpeg.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/media/runtime.h"
#include "platform/windowing/tests/support.h"
#include "players/video/SRPlayMgr.h"

namespace fs = std::filesystem;

namespace {

std::string g_card;

// One ffmpeg run writes every file: input i goes to output i.
struct Case {
    const char* name;
    std::string file, input, codec;
    HRESULT result;
};

template <size_t N>
bool MakeAll(const Case (&cases)[N]) {
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y";
    for (const auto& c : cases) cmd += " " + c.input;
    for (size_t i = 0; i < N; ++i)
        cmd += " -map " + std::to_string(i) + " " + cases[i].codec + " '" + g_card + "/" + cases[i].file + "'";
    const int st = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// MPEG-1 and MPEG-2 only take the standard frame rates, so every picture runs at 25 frames a second.
std::string Video(const std::string& size) {
    return "-f lavfi -i testsrc=size=" + size + ":rate=25:duration=0.4";
}

const char* const kSine = "-f lavfi -i sine=frequency=440:duration=0.4";
const char* const kH264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p";
const char* const kMjpeg = "-c:v mjpeg -q:v 5";

class KitVerdicts : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
#ifdef HU_GST_REGISTRY_SEED
        const std::string to = wce::media::RegistryCachePath();
        std::error_code ec;
        fs::create_directories(fs::path(to).parent_path(), ec);
        fs::copy_file(HU_GST_REGISTRY_SEED, to, ec);
#endif
        wmtest::ServerSuite::SetUpTestSuite();
        g_card = wce::SystemDir() + "/cards/verdicts";
        fs::create_directories(g_card);
        wce::MountVolume(u"SDMMC", g_card);
    }
};

TEST_F(KitVerdicts, FilesThroughTheKit) {
    if (std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const Case cases[] = {
        {"720x480 H.264 plays", "ok.mp4", Video("720x480"), kH264, S_OK},
        {"721x480 is refused", "w721.avi", Video("721x480"), kMjpeg, E_ACCESSDENIED},
        {"720x481 is refused", "h481.avi", Video("720x481"), kMjpeg, E_ACCESSDENIED},
        {"1280x720 is refused", "big.mp4", Video("1280x720"), kH264, E_ACCESSDENIED},
        {"DivX fails", "divx.avi", Video("320x240"), "-c:v mpeg4 -vtag DIVX", E_FAIL},
        {"MPEG-1 fails", "m1.mpg", Video("320x240"), "-c:v mpeg1video -b:v 800k -f mpeg", E_FAIL},
        {"MPEG-2 plays", "m2.mpg", Video("720x480"), "-c:v mpeg2video -b:v 1500k -f mpeg", S_OK},
        {"MPEG-4 plays", "m4.mp4", Video("320x240"), "-c:v mpeg4", S_OK},
        {"no video, no mime: fails", "audio.m4a", kSine, "-c:a aac", E_FAIL},
    };
    ASSERT_TRUE(MakeAll(cases));
    wmtest::RegisterRecorder(u"verdicts");
    HWND owner = wmtest::MakeWindow(u"verdicts", u"verdicts", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
    CSRPlayMgr mgr;
    mgr.SetWindows(owner, owner);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = u"\\SDMMC\\" + std::u16string(c.file.begin(), c.file.end());
        EXPECT_EQ(mgr.Open(path.c_str()), c.result) << "mime " << wce::ToUtf8(mgr.MimeType().Str());
        mgr.Stop();
    }
    mgr.ReleaseMedia();
    ::DestroyWindow(owner);
}

}  // namespace
