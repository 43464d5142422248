// A device booted from a terminal outlives the terminal: `devicectl boot` and `devicectl run` in a
// shell on a pseudo-terminal, then the terminal closed (its session gets the hang-up, as when the
// window of a terminal is closed): the launcher and the program started from the shell go on, as
// the same processes.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/windowing/winuser.h"
#include "tools/devicectl/tests/devicectl_run.h"

namespace fs = std::filesystem;
using dctest::Devicectl;

namespace {

// The process of the window with that title, 0 when there is none.
DWORD WindowPid(const char16_t* title) {
    HWND w = FindWindowW(nullptr, title);
    DWORD pid = 0;
    if (w) GetWindowThreadProcessId(w, &pid);
    return pid;
}

// The window answers a message sent now: its program runs (a signal sent to it before has been
// taken by then).
bool Answers(const char16_t* title) {
    HWND w = FindWindowW(nullptr, title);
    DWORD_PTR result = 0;
    return w && SendMessageTimeout(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 60000, &result);
}

}  // namespace

TEST(Terminal, TheDeviceOutlivesTheTerminalThatBootedIt) {
    std::string image = (fs::temp_directory_path() / "hu-image-XXXXXX").string();
    ASSERT_NE(::mkdtemp(image.data()), nullptr);
    for (const char* dir : {"ResidentFlash/Launcher", "ResidentFlash/Tools"}) fs::create_directories(fs::path(image) / dir);
    fs::copy_file(HU_FAKE_PROGRAM, fs::path(image) / "ResidentFlash/Launcher/Launcher.exe");
    fs::copy_file(HU_FAKE_PROGRAM, fs::path(image) / "ResidentFlash/Tools/Fake.exe");
    auto init = Devicectl("init --image '" + image + "'");
    ASSERT_EQ(init.code, 0) << init.out;

    // A shell on a terminal, as a user's (or scripts/boot.sh run in it): it boots the device, starts a
    // program and stays. Without job control, everything it starts is in its terminal's group.
    const std::string dc = std::string("'") + HU_DEVICECTL + "'";
    const std::string script = dc + " boot --no-wait && " + dc +
                               " run '\\ResidentFlash\\Tools\\Fake.exe' Helper && echo DEVICE-UP; exec sleep 600";
    int master = -1;
    const pid_t shell = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(shell, 0) << std::strerror(errno);
    if (shell == 0) {
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);  // a hang guard only
    while (said.find("DEVICE-UP") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_NE(said.find("DEVICE-UP"), std::string::npos) << said;
    EXPECT_EQ(Devicectl("wait Helper --exists --timeout 60").code, 0);
    EXPECT_EQ(Devicectl("wait Launcher --exists --timeout 60").code, 0);
    const DWORD launcher = WindowPid(u"Launcher"), helper = WindowPid(u"Helper");
    ASSERT_NE(launcher, 0u);
    ASSERT_NE(helper, 0u);

    // The terminal closes: the shell goes with the hang-up (and its group is told when it does).
    ::close(master);
    int status = 0;
    ASSERT_EQ(::waitpid(shell, &status, 0), shell);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;

    // Both programs still answer, as the processes they were.
    EXPECT_TRUE(Answers(u"Launcher"));
    EXPECT_TRUE(Answers(u"Helper"));
    EXPECT_EQ(WindowPid(u"Launcher"), launcher);
    EXPECT_EQ(WindowPid(u"Helper"), helper);
    const std::string host = Devicectl("log devicectl").out;
    EXPECT_EQ(host.find("died"), std::string::npos) << host;

    Devicectl("stop");
    std::error_code ec;
    fs::remove_all(image, ec);
}
