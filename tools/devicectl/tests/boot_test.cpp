// A booted device root driven through devicectl: the device host's events and backlight, programs
// started, awaited and logged, the black box attached and detached, and the restart the
// micro-controller is asked for. The programs are stand-ins installed from an image of this test.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "platform/core/proc_text.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/sync.h"
#include "platform/devices/device_block.h"
#include "platform/devices/ioctl.h"
#include "platform/devices/platform_events.h"
#include "platform/devices/trust/trust.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "tests/support/process_guard.h"
#include "tools/devicectl/tests/devicectl_run.h"

namespace fs = std::filesystem;
using dctest::Devicectl;

namespace {

bool Eventually(const std::function<bool()>& pred, int ms = 10000) {
    // The wait ends when pred() holds; its limit (a minute at least) no load may reach.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 60000));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The whole file, also one of /proc whose process ends while it is read (then empty).
std::string Read(const std::string& path) {
    return wce::ReadProcText(path);
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

HANDLE Open(const char16_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// One device root for the whole suite: an image with the stand-in launcher and a second program,
// installed by init and booted.
class Booted : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        image_ = (fs::temp_directory_path() / "hu-image-XXXXXX").string();
        ASSERT_NE(::mkdtemp(image_.data()), nullptr);
        for (const char* dir : {"ResidentFlash/Launcher", "ResidentFlash/Tools", "ResidentFlash/Telvisto"})
            fs::create_directories(fs::path(image_) / dir);
        fs::copy_file(HU_FAKE_PROGRAM, fs::path(image_) / "ResidentFlash/Launcher/Launcher.exe");
        fs::copy_file(HU_FAKE_PROGRAM, fs::path(image_) / "ResidentFlash/Tools/Fake.exe");
        // A resident program (the launcher starts it at boot with "LAUNCHER_RUNNING").
        fs::copy_file(HU_FAKE_PROGRAM, fs::path(image_) / "ResidentFlash/Telvisto/Telvisto.exe");
        auto init = Devicectl("init --image '" + image_ + "'");
        ASSERT_EQ(init.code, 0) << init.out;
        // The stand-in launcher has no home screen to wait for.
        auto boot = Devicectl("boot --no-wait");
        ASSERT_EQ(boot.code, 0) << boot.out;
        ASSERT_NE(boot.out.find("launcher started"), std::string::npos) << boot.out;
        // A second boot of a booted device says so and starts nothing.
        auto again = Devicectl("boot");
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_NE(again.out.find("already booted"), std::string::npos) << again.out;
    }
    static void TearDownTestSuite() {
        Devicectl("stop");
        std::error_code ec;
        fs::remove_all(image_, ec);
    }

protected:
    static std::string LogOf(const char* program) { return Devicectl(std::string("log ") + program).out; }
    static std::string image_;
};
std::string Booted::image_;

TEST_F(Booted, HostHoldsTheEventsAndTheBacklightFollowsTheSetting) {
    EXPECT_EQ(Devicectl("wait Launcher --exists --timeout 10").code, 0);
    EXPECT_NE(Devicectl("state").out.find("device host: running"), std::string::npos);
    for (const WCHAR* name : {wce::dev::kEventAvInDetect, wce::dev::kEventSyncLock, wce::dev::kEventRemoconEnable,
                              wce::dev::kEventMicomUpdate, wce::dev::kEventJackInterrupt}) {
        HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
        EXPECT_NE(h, nullptr);
        if (h) CloseHandle(h);
    }
    // As the settings do: write the level, flush, set the event.
    for (DWORD level : {4u, 9u}) {
        ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\BackLight", u"ACBacklightLevel", level), 0);
        HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, wce::dev::kEventBacklightChange);
        SetEvent(ev);
        CloseHandle(ev);
        EXPECT_TRUE(Eventually([&] {
            HANDLE bkl = Open(u"BKL1:");
            DWORD got = 0, n = 0;
            DeviceIoControl(bkl, IOCTL_BKL_GET_LEVEL, nullptr, 0, &got, 4, &n, nullptr);
            CloseHandle(bkl);
            return got == level;
        })) << level;
    }
}

TEST_F(Booted, RunWaitAndLog) {
    auto run = Devicectl("run '\\ResidentFlash\\Tools\\Fake.exe' Helper");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(Devicectl("wait Helper --timeout 10").code, 0);
    EXPECT_TRUE(Eventually([] { return LogOf("fake.exe").find("[FAKE] up as Helper") != std::string::npos; }));
    auto missing = Devicectl("wait Nobody --timeout 0.3");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(Devicectl("run '\\ResidentFlash\\Tools\\Missing.exe'").code, 1);
    EXPECT_EQ(Devicectl("log NoSuchProgram").code, 1);
    EXPECT_EQ(Devicectl("run").code, 2);
    EXPECT_EQ(Devicectl("wait").code, 2);
}

// The device's processes (the window server, the device host, the launcher and what it starts, a
// program started by `run`) each lead a process group of their own, away from the terminal's job
// control, but stay in the session that booted the device: where the kernel shares the processors
// between sessions, a session of their own each let a loaded machine leave them runnable unrun.
TEST_F(Booted, TheDevicesProcessesStayInTheSessionThatBootedIt) {
    ASSERT_EQ(Devicectl("run '\\ResidentFlash\\Tools\\Fake.exe' Grouped").code, 0);
    ASSERT_EQ(Devicectl("wait Grouped --timeout 10").code, 0);
    std::map<std::string, int> seen;
    for (const auto& p : hu::test::FindLeftovers()) {
        const pid_t sid = ::getsid(p.pid);
        if (sid < 0) continue;  // ended meanwhile
        ++seen[p.name];
        EXPECT_EQ(sid, ::getsid(0)) << p.name << " " << p.pid;
        EXPECT_NE(::getpgid(p.pid), ::getpgid(0)) << p.name << " " << p.pid;
    }
    EXPECT_GT(seen["winserver"], 0);
    EXPECT_GT(seen["Launcher.exe"], 0);
    EXPECT_GT(seen["Fake.exe"], 0);
}

// A program started by `run` prints nothing on the terminal that started it: its debug output goes
// to its log. (The output is kept in a file the program could still write to after devicectl ends.)
TEST_F(Booted, RunKeepsTheProgramsOutputInItsLog) {
    char path[] = "/tmp/hu-dctl-run-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string cmd = std::string("'") + HU_DEVICECTL + "' run '\\ResidentFlash\\Tools\\Fake.exe' Quiet > '" +
                            path + "' 2>&1 < /dev/null";
    const int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_TRUE(Eventually([] { return LogOf("fake.exe").find("[FAKE] up as Quiet") != std::string::npos; }));
    const std::string out = Read(path);
    ::unlink(path);
    EXPECT_NE(out.find("started (pid"), std::string::npos) << out;
    EXPECT_EQ(out.find("[FAKE]"), std::string::npos) << out;
}

TEST_F(Booted, DeviceNumber) {
    EXPECT_EQ(Devicectl("uid 87654321").code, 0);
    EXPECT_EQ(Devicectl("uid").out, "87654321\n");
    HANDLE uid = Open(u"UID1:");
    DWORD n = 0, got = 0;
    EXPECT_TRUE(DeviceIoControl(uid, IOCTL_UID_GET_NUMBER, nullptr, 0, &got, 4, &n, nullptr));
    EXPECT_EQ(got, 87654321u);
    CloseHandle(uid);
    for (const char* bad : {"uid abc", "uid -5", "uid 4294967296", "uid 1 2"}) EXPECT_EQ(Devicectl(bad).code, 2) << bad;
    EXPECT_EQ(Devicectl("uid 12345678").code, 0);
}

TEST_F(Booted, BlackBoxAttachAndDetach) {
    ASSERT_EQ(Devicectl("wait Launcher --exists --timeout 10").code, 0);
    std::string frames = wce::SystemDir() + "/box-frames.log";
    auto attach = Devicectl("blackbox attach --log '" + frames + "'");
    ASSERT_EQ(attach.code, 0) << attach.out;
    EXPECT_NE(Devicectl("state").out.find("black box: attached"), std::string::npos);
    HANDLE mtk = Open(u"MTK1:");
    ASSERT_NE(mtk, INVALID_HANDLE_VALUE);
    std::uint32_t ping[3] = {101, 0, 0}, reply[3] = {};
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(mtk, ping, 12, &n, nullptr));
    EXPECT_TRUE(ReadFile(mtk, reply, 12, &n, nullptr));
    EXPECT_EQ(n, 12u);
    EXPECT_EQ(reply[0], 101u);
    EXPECT_EQ(reply[1], 0u);
    CloseHandle(mtk);
    EXPECT_TRUE(Eventually([&] { return Read(frames).find("MTK1 101 len 0 ping") != std::string::npos; }));
    // The launcher's window hears both links come.
    EXPECT_TRUE(Eventually([] {
        std::string log = LogOf("Launcher");
        return log.find("device 0x8000 MTK1:") != std::string::npos && log.find("device 0x8000 UBH1:") != std::string::npos;
    }));

    EXPECT_EQ(Devicectl("blackbox detach").code, 0);
    EXPECT_EQ(Open(u"UBH1:"), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Eventually([] {
        std::string log = LogOf("Launcher");
        return log.find("device 0x8004 MTK1:") != std::string::npos && log.find("device 0x8004 UBH1:") != std::string::npos;
    }));
    EXPECT_NE(Devicectl("blackbox detach").out.find("no recorder was attached"), std::string::npos);
}

TEST_F(Booted, RestartEndsTheProgramsAndBootsAgain) {
    ASSERT_EQ(Devicectl("wait Launcher --exists --timeout 10").code, 0);
    ASSERT_EQ(Devicectl("run '\\ResidentFlash\\Tools\\Fake.exe' Doomed").code, 0);
    ASSERT_EQ(Devicectl("wait Doomed --timeout 10").code, 0);
    int launchesBefore = Count(LogOf("Launcher"), "[FAKE] up as Launcher");
    std::string before = Devicectl("state").out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(before, m, std::regex("restarts: (\\d+)")));
    int restarts = std::stoi(m[1]);

    HANDLE pic = Open(u"PIC1:");
    ASSERT_TRUE(DeviceIoControl(pic, IOCTL_PIC_RESET, nullptr, 0, nullptr, 0, nullptr, nullptr));
    CloseHandle(pic);

    EXPECT_TRUE(Eventually([&] {
        return Devicectl("state").out.find("restarts: " + std::to_string(restarts + 1)) != std::string::npos;
    }));
    // The launcher comes up again as at boot; the other program is gone.
    EXPECT_TRUE(Eventually([&] { return Count(LogOf("Launcher"), "[FAKE] up as Launcher") == launchesBefore + 1; }));
    EXPECT_EQ(Devicectl("wait Launcher --exists --timeout 10").code, 0);
    EXPECT_EQ(Devicectl("wait Doomed --timeout 0.5").code, 1);
    EXPECT_NE(Devicectl("state").out.find("device host: running"), std::string::npos);
}

// The process of a program of the root, by the end of its device path; 0 when none runs.
int PidOf(const std::u16string& tail) {
    for (const auto& p : wce::kernel::ListProcesses())
        if (p.exePath.size() >= tail.size() && p.exePath.compare(p.exePath.size() - tail.size(), tail.size(), tail) == 0)
            return p.pid;
    return 0;
}

int StateNumber(const std::string& state, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(state, m, std::regex(pattern)) ? std::stoi(m[1]) : -1;
}

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A resident program the launcher started that dies comes back with its boot command line, and
// only once; one that ends by itself stays ended.
TEST_F(Booted, AResidentProgramThatDiesComesBack) {
    const std::string path = "'\\ResidentFlash\\Telvisto\\Telvisto.exe'";
    auto run = Devicectl("run " + path + " LAUNCHER_RUNNING");
    ASSERT_EQ(run.code, 0) << run.out;
    ASSERT_EQ(Devicectl("wait LAUNCHER_RUNNING --exists --timeout 60").code, 0);
    auto residentStarts = [] { return StateNumber(Devicectl("state").out, "resident programs started again: (\\d+)"); };
    const int startsBefore = residentStarts();
    ASSERT_GE(startsBefore, 0);
    const int old = PidOf(u"\\Telvisto.exe");
    ASSERT_GT(old, 0);
    // The host watches it once it has looked at the process table again.
    ASSERT_TRUE(Eventually([&] {
        return LogOf("devicectl").find("watching \\ResidentFlash\\Telvisto\\Telvisto.exe (pid " + std::to_string(old) +
                                       ")") != std::string::npos;
    })) << LogOf("devicectl");
    ::kill(old, SIGKILL);
    EXPECT_TRUE(Eventually([&] {
        const int now = PidOf(u"\\Telvisto.exe");
        return now > 0 && now != old;
    }, 120000)) << LogOf("devicectl");
    EXPECT_EQ(Devicectl("wait LAUNCHER_RUNNING --exists --timeout 60").code, 0);
    EXPECT_EQ(residentStarts(), startsBefore + 1);
    EXPECT_NE(LogOf("devicectl").find("\\ResidentFlash\\Telvisto\\Telvisto.exe (pid " + std::to_string(old) +
                                      ") died; it started again"),
              std::string::npos)
        << LogOf("devicectl");
    int copies = 0;
    for (const auto& p : wce::kernel::ListProcesses()) copies += p.exePath.find(u"Telvisto.exe") != std::u16string::npos;
    EXPECT_EQ(copies, 1);

    // The copy the host started is watched in turn (the host sleeps until the process table or a
    // watched process changes): killed, it comes back too.
    const int second = PidOf(u"\\Telvisto.exe");
    ASSERT_GT(second, 0);
    ASSERT_TRUE(Eventually([&] {
        return LogOf("devicectl").find("watching \\ResidentFlash\\Telvisto\\Telvisto.exe (pid " + std::to_string(second) +
                                       ")") != std::string::npos;
    })) << LogOf("devicectl");
    ::kill(second, SIGKILL);
    EXPECT_TRUE(Eventually([&] {
        const int now = PidOf(u"\\Telvisto.exe");
        return now > 0 && now != second;
    }, 120000)) << LogOf("devicectl");
    EXPECT_EQ(Devicectl("wait LAUNCHER_RUNNING --exists --timeout 60").code, 0);
    EXPECT_EQ(residentStarts(), startsBefore + 2);

    // Ended by itself (its window closed): not started again.
    const int third = PidOf(u"\\Telvisto.exe");
    ASSERT_EQ(Devicectl("post LAUNCHER_RUNNING 16 0 0").code, 0);  // WM_CLOSE
    EXPECT_TRUE(Eventually([&] { return LogOf("devicectl").find("Telvisto.exe ended (code 0)") != std::string::npos; },
                           120000))
        << LogOf("devicectl");
    EXPECT_EQ(PidOf(u"\\Telvisto.exe"), 0) << third;
    EXPECT_EQ(residentStarts(), startsBefore + 2);
}

// An update program that takes the unit closes the launcher; should it end (left from an error screen)
// while that launcher is still on its way out, the unit restarts once the launcher has ended, rather
// than being left with none.
TEST_F(Booted, AnUpdateThatEndsBeforeTheLauncherItClosedRestartsTheUnitAfterIt) {
    ASSERT_EQ(Devicectl("wait Launcher --exists --timeout 60").code, 0);
    auto state = [] { return Devicectl("state").out; };
    const int restarts = StateNumber(state(), "restarts after a death: (\\d+)");
    ASSERT_GE(restarts, 0);
    const int launches = Count(LogOf("Launcher"), "[FAKE] up as Launcher");
    const int launcher = PidOf(u"\\Launcher.exe");
    ASSERT_GT(launcher, 0);
    ASSERT_EQ(Devicectl("run '\\ResidentFlash\\Tools\\Fake.exe' UPDATER").code, 0);
    ASSERT_EQ(Devicectl("wait UPDATER --exists --timeout 60").code, 0);
    ASSERT_TRUE(Eventually([] { return LogOf("fake.exe").find("[FAKE] update lock 1: done") != std::string::npos; }))
        << LogOf("fake.exe");
    std::smatch up;
    const std::string fakeLog = LogOf("fake.exe");
    ASSERT_TRUE(std::regex_search(fakeLog, up, std::regex("up as UPDATER \\(pid (\\d+)\\)"))) << fakeLog;
    const int updater = std::stoi(up[1]);

    // The launcher closed by the update, its process slow to end.
    const std::string hold = wce::SystemDir() + "/fake-hold-end.Launcher";
    std::ofstream(hold).put('1');
    ASSERT_EQ(Devicectl("post Launcher 16 0 0").code, 0);  // WM_CLOSE
    EXPECT_TRUE(Eventually([&] { return Count(LogOf("Launcher"), "holds its end") > 0; })) << LogOf("Launcher");
    ASSERT_EQ(PidOf(u"\\Launcher.exe"), launcher);
    // The update program ends (its lock given back) before the launcher does.
    ASSERT_EQ(Devicectl("post UPDATER 16 0 0").code, 0);
    EXPECT_TRUE(Eventually([&] {
        return LogOf("devicectl").find("the update program (pid " + std::to_string(updater) +
                                       ") ended while the launcher it closed (pid " + std::to_string(launcher) +
                                       ") is still ending") != std::string::npos;
    })) << LogOf("devicectl");
    EXPECT_EQ(StateNumber(state(), "restarts after a death: (\\d+)"), restarts);
    fs::remove(hold);
    EXPECT_TRUE(Eventually([&] { return StateNumber(state(), "restarts after a death: (\\d+)") == restarts + 1; }))
        << LogOf("devicectl");
    EXPECT_NE(LogOf("devicectl").find("the launcher the update program closed (pid " + std::to_string(launcher) +
                                      ") ended after it and no launcher runs; the unit restarts"),
              std::string::npos)
        << LogOf("devicectl");
    EXPECT_TRUE(Eventually([&] { return Count(LogOf("Launcher"), "[FAKE] up as Launcher") > launches; }))
        << LogOf("Launcher");
    EXPECT_EQ(Devicectl("wait Launcher --timeout 60").code, 0);
}

// Killed with SIGKILL, each resident program comes back as the unit brings it back; one that ends by
// itself does not. (Last in the suite: it ends with the device booted again.)
TEST_F(Booted, ResidentProgramsThatDieComeBack) {
    ASSERT_EQ(Devicectl("wait Launcher --timeout 10").code, 0);
    auto state = [] { return Devicectl("state").out; };
    const int launcherStarts = StateNumber(state(), "launcher started again: (\\d+)");
    const int deathRestarts = StateNumber(state(), "restarts after a death: (\\d+)");
    ASSERT_GE(launcherStarts, 0);
    EXPECT_TRUE(Eventually([&] { return state().find("watchdog: running") != std::string::npos; }));

    // The launcher: started again by the host.
    int old = PidOf(u"\\Launcher.exe");
    ASSERT_GT(old, 0);
    auto t0 = std::chrono::steady_clock::now();
    ::kill(old, SIGKILL);
    EXPECT_TRUE(Eventually([&] { int now = PidOf(u"\\Launcher.exe"); return now > 0 && now != old; }, 120000));
    EXPECT_EQ(Devicectl("wait Launcher --timeout 60").code, 0);
    std::printf("launcher killed: back with its window after %.0f ms\n", Since(t0));
    EXPECT_EQ(StateNumber(state(), "launcher started again: (\\d+)"), launcherStarts + 1);
    EXPECT_NE(LogOf("devicectl").find("the launcher (pid " + std::to_string(old) + ") died; it started again"),
              std::string::npos);

    // The window server: the unit restarts.
    old = wce::wm::ServerPid();
    ASSERT_GT(old, 0);
    t0 = std::chrono::steady_clock::now();
    ::kill(old, SIGKILL);
    EXPECT_TRUE(Eventually([&] { int now = wce::wm::ServerPid(); return now > 0 && now != old; }, 120000));
    EXPECT_EQ(Devicectl("wait Launcher --timeout 60").code, 0);
    std::printf("window server killed: the unit back with the launcher's window after %.0f ms\n", Since(t0));
    EXPECT_EQ(StateNumber(state(), "restarts after a death: (\\d+)"), deathRestarts + 1);
    EXPECT_NE(LogOf("devicectl").find("the window server (pid " + std::to_string(old) + ") died; the unit restarts"),
              std::string::npos);

    // The device host: the watchdog restarts the unit with a new host.
    old = 0;
    {
        std::string s = state();
        ASSERT_NE(s.find("device host: running"), std::string::npos);
    }
    {
        wce::kernel::Lock lock;
        old = wce::dev::Block()->hostPid;
    }
    ASSERT_GT(old, 0);
    t0 = std::chrono::steady_clock::now();
    ::kill(old, SIGKILL);
    EXPECT_TRUE(Eventually([&] {
        wce::kernel::Lock lock;
        return wce::dev::Block()->hostPid != old && wce::dev::Alive(wce::dev::Block()->hostPid, wce::dev::Block()->hostStart);
    }, 120000));
    EXPECT_EQ(Devicectl("wait Launcher --timeout 60").code, 0);
    std::printf("device host killed: the unit back with the launcher's window after %.0f ms\n", Since(t0));
    EXPECT_EQ(StateNumber(state(), "restarts after a death: (\\d+)"), deathRestarts + 2);
    EXPECT_NE(LogOf("devicectl").find("the device host (pid " + std::to_string(old) + ") died; the unit restarts"),
              std::string::npos);

    // The watchdog: the host starts a new one.
    {
        wce::kernel::Lock lock;
        old = wce::dev::Block()->watchdogPid;
    }
    ASSERT_GT(old, 0);
    ::kill(old, SIGKILL);
    EXPECT_TRUE(Eventually([&] {
        wce::kernel::Lock lock;
        return wce::dev::Block()->watchdogPid != old &&
               wce::dev::Alive(wce::dev::Block()->watchdogPid, wce::dev::Block()->watchdogStart);
    }, 120000));

    // A launcher that ends by itself (its window closed) stays ended.
    old = PidOf(u"\\Launcher.exe");
    ASSERT_EQ(Devicectl("post Launcher 16 0 0").code, 0);  // WM_CLOSE
    EXPECT_TRUE(Eventually([&] { return PidOf(u"\\Launcher.exe") == 0; }, 120000));
    EXPECT_TRUE(Eventually([&] { return LogOf("devicectl").find("the launcher ended (code 0)") != std::string::npos; }, 120000));
    EXPECT_EQ(PidOf(u"\\Launcher.exe"), 0);
    EXPECT_EQ(StateNumber(state(), "launcher started again: (\\d+)"), launcherStarts + 1);
    // Booted again: the launcher starts and makes its window. (Whether its home screen then takes
    // input after the host was killed and brought back is not checked here: see the README.)
    auto boot = Devicectl("boot --no-wait");
    EXPECT_EQ(boot.code, 0) << boot.out;
    EXPECT_EQ(Devicectl("wait Launcher --exists --timeout 60").code, 0);
}

// Processes other than this one whose DEVICE_ROOT is the test's root.
std::vector<std::string> RunningOnRoot() {
    std::vector<std::string> out;
    const std::string mark = "DEVICE_ROOT=" + wce::DeviceRoot() + '\0';
    const std::string self = std::to_string(::getpid());
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        const std::string env = Read((e.path() / "environ").string()), comm = Read((e.path() / "comm").string());
        if (env.find(mark) != std::string::npos) out.push_back(pid + " " + comm);
    }
    return out;
}

// A stop that comes while a restart is under way (the host ending the programs and booting again)
// leaves nothing of the device running: not the launcher the restart starts, nor its window server.
// A program that closes only when asked a second time holds the restart up until the stop asks it.
TEST(StopDuringRestart, LeavesNothingRunning) {
    const std::string image = ::testing::TempDir() + "restart-image";
    for (const char* dir : {"ResidentFlash/Launcher", "ResidentFlash/Tools"}) fs::create_directories(fs::path(image) / dir);
    fs::copy_file(HU_FAKE_PROGRAM, fs::path(image) / "ResidentFlash/Launcher/Launcher.exe");
    fs::copy_file(HU_FAKE_PROGRAM, fs::path(image) / "ResidentFlash/Tools/Fake.exe");
    ASSERT_EQ(Devicectl("init --image '" + image + "'").code, 0);
    // Whether the restart gets to boot again before the host ends varies with the machine: a few rounds.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto boot = Devicectl("boot --no-wait");
        ASSERT_EQ(boot.code, 0) << boot.out;
        ASSERT_EQ(Devicectl("wait Launcher --exists --timeout 60").code, 0);
        ::setenv("HU_FAKE_STUBBORN", "1", 1);
        ASSERT_EQ(Devicectl("run '\\ResidentFlash\\Tools\\Fake.exe' Stubborn").code, 0);
        ::unsetenv("HU_FAKE_STUBBORN");
        ASSERT_EQ(Devicectl("wait Stubborn --exists --timeout 60").code, 0);
        HANDLE pic = Open(u"PIC1:");
        ASSERT_TRUE(DeviceIoControl(pic, IOCTL_PIC_RESET, nullptr, 0, nullptr, 0, nullptr, nullptr));
        CloseHandle(pic);
        // The host takes the request and begins the restart; the stop comes while it runs.
        EXPECT_TRUE(Eventually([] { return Devicectl("log devicectl").out.find("the unit restarts") != std::string::npos; }));
        auto stop = Devicectl("stop");
        EXPECT_EQ(stop.code, 0) << stop.out;
        const auto left = RunningOnRoot();
        std::string names;
        for (const auto& l : left) names += l + "\n";
        EXPECT_TRUE(left.empty()) << names << Devicectl("log devicectl").out;
        fs::remove(wce::SystemDir() + "/log/devicectl.log");  // the next round's restart line is its own
    }
}

// Every program of the root ends with the device: also one the device's process table does not
// hold (here a host program installed in the root and started straight from its file, as a program
// whose starter was ended before it entered it there, or a starter's child on its way to its own
// image), and a card program running from its checked copy (its image is sealed memory, no file of
// the root).
TEST(Stop, EndsEveryProgramOfTheRoot) {
    const std::string image = ::testing::TempDir() + "unheld-image";
    for (const char* dir : {"ResidentFlash/Launcher", "ResidentFlash/Tools"}) fs::create_directories(fs::path(image) / dir);
    fs::copy_file(HU_FAKE_PROGRAM, fs::path(image) / "ResidentFlash/Launcher/Launcher.exe", fs::copy_options::overwrite_existing);
    fs::copy_file("/bin/sleep", fs::path(image) / "ResidentFlash/Tools/Idle.exe", fs::copy_options::overwrite_existing);
    ASSERT_EQ(Devicectl("init --image '" + image + "'").code, 0);
    auto boot = Devicectl("boot --no-wait");
    ASSERT_EQ(boot.code, 0) << boot.out;

    const std::string idle = wce::DeviceRoot() + "/ResidentFlash/Tools/Idle.exe";
    char arg0[] = "Idle.exe", arg1[] = "600";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t unheld = -1;
    ASSERT_EQ(::posix_spawn(&unheld, idle.c_str(), nullptr, nullptr, argv, environ), 0);

    std::string card;
    ASSERT_EQ(wce::MapPath(u"\\SDMMC", wce::PathMust::Exist, &card), 0u) << "no card in the device";
    fs::copy_file("/bin/sleep", card + "/Idle.exe", fs::copy_options::overwrite_existing);
    auto sign = Devicectl("sign '" + card + "/Idle.exe'");
    ASSERT_EQ(sign.code, 0) << sign.out;
    DWORD checkedPid = 0;
    ASSERT_TRUE(wce::StartTrustedCardProgram(u"\\SDMMC\\Idle.exe", u"600", nullptr, &checkedPid));
    const std::uint64_t checkedStart = wce::kernel::ProcessStartTime(static_cast<int>(checkedPid));
    ASSERT_NE(checkedStart, 0u);

    auto stop = Devicectl("stop");
    EXPECT_EQ(stop.code, 0) << stop.out;
    // Ended before the stop returned.
    int status = 0;
    const pid_t reaped = ::waitpid(unheld, &status, WNOHANG);
    EXPECT_EQ(reaped, unheld) << "the program started from its file still runs after the stop\n" << stop.out;
    if (reaped != unheld) {
        ::kill(unheld, SIGKILL);
        ::waitpid(unheld, &status, 0);
    }
    EXPECT_FALSE(wce::kernel::ProcessAlive(static_cast<int>(checkedPid), checkedStart))
        << "the card program still runs after the stop\n" << stop.out;
    if (wce::kernel::ProcessAlive(static_cast<int>(checkedPid), checkedStart)) ::kill(static_cast<pid_t>(checkedPid), SIGKILL);
}

}  // namespace
