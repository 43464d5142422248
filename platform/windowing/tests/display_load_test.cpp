// Which libraries the screen brings in: a headless window server and the programs load no SDL at
// all; asked for the SDL display, the server opens its plugin (through SDL's offscreen driver here).
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

// A program that reads the screen from the running server.
HU_CHILD(screen_reader) {
    std::vector<std::uint16_t> px;
    return wce::wm::ReadScreen(true, &px) && px.size() == 800u * 480u ? 0 : 1;
}

std::string Maps(int pid) {
    std::ifstream f(pid ? "/proc/" + std::to_string(pid) + "/maps" : std::string("/proc/self/maps"));
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Maps(int pid, const char* library) { return Maps(pid).find(library) != std::string::npos; }

// SIGTERM ends a server cleanly (this program's connection may belong to an earlier server).
void Stop(int pid) {
    ::kill(pid, SIGTERM);
    int status;
    for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

TEST(DisplayLoading, HeadlessServerAndProgramsMapNoSdl) {
    std::string err;
    int server = 0;
    ASSERT_TRUE(wce::wm::StartServer("headless", &err, &server, {}, 5000, true)) << err;
    // A program at work: a window drawn and the screen read back.
    RegisterRecorder(u"LoadRec");
    HWND w = MakeWindow(u"LoadRec", u"Load", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    ASSERT_NE(w, nullptr);
    UpdateWindow(w);
    std::vector<std::uint16_t> px;
    EXPECT_TRUE(wce::wm::ReadScreen(true, &px));
    EXPECT_TRUE(Maps(server, "winserver"));  // the right process
    EXPECT_FALSE(Maps(server, "libSDL2"));
    EXPECT_FALSE(Maps(server, "libwce_display_sdl"));
    EXPECT_FALSE(Maps(0, "libSDL2"));
    DestroyWindow(w);
    Stop(server);
}

TEST(DisplayLoading, SdlDisplayLoadsItsPluginWhenAskedFor) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string err;
    int server = 0;
    const bool up = wce::wm::StartServer("sdl", &err, &server, {}, 10000, true);
    ::unsetenv("SDL_VIDEODRIVER");
    if (!up) {
        std::ifstream log(wce::SystemDir() + "/winserver.log");
        std::stringstream s;
        s << log.rdbuf();
        // Only SDL itself may be missing something here; the plugin must always be found and load.
        ASSERT_EQ(s.str().find("display plugin"), std::string::npos) << s.str();
        ASSERT_EQ(s.str().find("cannot load"), std::string::npos) << s.str();
        GTEST_SKIP() << "SDL's offscreen driver is unavailable: " << s.str();
    }
    EXPECT_TRUE(Maps(server, "libwce_display_sdl.so"));
    EXPECT_TRUE(Maps(server, "libSDL2"));
    EXPECT_EQ(hu::StartChild("screen_reader").Wait(), 0);  // and it serves programs
    Stop(server);
}

}  // namespace
