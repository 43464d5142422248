// A program started while the window server comes up (as the boot starts the launcher beside it):
// its first connection waits for the server to listen, and fails, without hanging, when that server
// ends first.
#include <signal.h>
#include <sys/wait.h>

#include "platform/core/sync.h"
#include "platform/windowing/server_start.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

constexpr const char16_t* kConnecting = u"ServerStartTest.Connecting";

// The program beside the server: says it is about to connect, then makes a window (0: made).
HU_CHILD(beside) {
    HANDLE connecting = OpenEventW(EVENT_ALL_ACCESS, FALSE, kConnecting);
    if (!connecting) return 2;
    SetEvent(connecting);
    CloseHandle(connecting);
    RegisterRecorder(u"BesideClass");
    HWND w = MakeWindow(u"BesideClass", u"Beside", WS_POPUP | WS_VISIBLE, RECT{0, 0, 40, 40});
    return w && IsWindow(w) ? 0 : 1;
}

TEST(ServerStart, AProgramStartedBesideTheServerWaitsForItOrFailsWhenItEnds) {
    struct Case {
        const char* what;
        bool serverComesUp;
        int programExit;
    };
    const Case cases[] = {
        {"the server comes up: the program's window is made", true, 0},
        {"the server ends before it listens: the program's connection fails", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        int pid = 0;
        ASSERT_TRUE(wce::wm::SpawnServer("headless", &err, &pid, {}, true)) << err;
        ::kill(pid, SIGSTOP);  // held before it listens (it has only just been started)
        if (wce::wm::ServerRunning()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            GTEST_SKIP() << "the server listened before it could be held";
        }
        HANDLE connecting = CreateEventW(nullptr, TRUE, FALSE, kConnecting);
        ASSERT_NE(connecting, nullptr);
        hu::ChildProcess program = hu::StartChild("beside");
        ASSERT_EQ(WaitForSingleObject(connecting, kWaitLimitMs), WAIT_OBJECT_0);
        if (c.serverComesUp) {
            ::kill(pid, SIGCONT);
            EXPECT_TRUE(wce::wm::WaitServerUp(pid, &err, kWaitLimitMs)) << err;
        } else {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        EXPECT_EQ(program.Wait(), c.programExit);
        if (c.serverComesUp) {
            EXPECT_TRUE(wce::wm::StopServer());
            ::waitpid(pid, nullptr, 0);
        }
        CloseHandle(connecting);
    }
}

}  // namespace
