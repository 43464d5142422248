// The window server against clients that would use it up: clients that never read what they asked
// for, thousands of idle connections, and the server running out of descriptors. Each time the
// others keep being served and the server does not spin.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/windowing/protocol.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

extern char** environ;

namespace {

// The server's processor time so far (user and system), in clock ticks.
long CpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

std::size_t OpenFds(int pid) {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++n;
    return n;
}

// A program that posts n messages to the window "Still Served" and ends; posts past the receiver's
// quota fail, and say so.
HU_CHILD(flooder) {
    HWND to = FindWindowW(nullptr, u"Still Served");
    if (!to) return 10;
    unsigned n = std::stoul(args.at(0));
    for (unsigned i = 0; i < n; ++i)
        if (!PostMessageW(to, WM_USER + 90, i, 0) && GetLastError() != ERROR_NOT_ENOUGH_QUOTA) return 11;
    return 0;
}

// A program that makes windows until it may make no more. With "hold" it writes how many to
// <root>/windows-<pid> and keeps them until killed; else it ends with 0 when that happened at its
// program's bound (this test's own windows count with it: the same program), with
// ERROR_NO_MORE_USER_HANDLES, and one more fits once one of them is gone.
HU_CHILD(window_hoarder) {
    RegisterRecorder(u"Rec");
    std::vector<HWND> made;
    for (;;) {
        HWND h = MakeWindow(u"Rec", u"Hoarded", WS_POPUP, RECT{0, 0, 1, 1});
        if (!h) break;
        made.push_back(h);
        if (made.size() > wce::wm::kMaxWindowsPerProgram) return 10;
    }
    if (GetLastError() != ERROR_NO_MORE_USER_HANDLES) return 12;
    if (!args.empty() && args[0] == "hold") {
        std::ofstream(wce::DeviceRoot() + "/windows-" + std::to_string(::getpid())) << made.size();
        for (;;) ::pause();
    }
    if (made.size() < wce::wm::kMaxWindowsPerProgram - 16) return 11;
    if (!DestroyWindow(made.back())) return 13;
    return MakeWindow(u"Rec", u"Hoarded", WS_POPUP, RECT{0, 0, 1, 1}) ? 0 : 14;
}

// A program that opens args[0] connections, each saying Hello (so that none is dropped for keeping
// silent), writes how many the server kept to <root>/kept-<pid>, and holds them until killed.
HU_CHILD(connection_hoarder) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    std::vector<std::unique_ptr<RawClient>> kept;
    const int n = std::stoi(args.at(0));
    for (int i = 0; i < n; ++i) {
        auto c = std::make_unique<RawClient>();
        if (c->Open()) kept.push_back(std::move(c));
    }
    std::ofstream(wce::DeviceRoot() + "/kept-" + std::to_string(::getpid())) << kept.size();
    for (;;) ::pause();
}

// A program that makes a window and ends: proves a new connection is served.
HU_CHILD(newcomer) {
    RegisterRecorder(u"Rec");
    return MakeWindow(u"Rec", u"Newcomer", WS_POPUP, RECT{0, 0, 5, 5}) ? 0 : 1;
}

class Resources : public ServerSuite {
protected:
    void SetUp() override {
        RegisterRecorder(u"Rec");
        mine_ = MakeWindow(u"Rec", u"Still Served", WS_POPUP, RECT{0, 0, 10, 10});
        ASSERT_NE(mine_, nullptr);
        ASSERT_GT(ServerPid(), 0);
    }
    void TearDown() override { DestroyWindow(mine_); }
    // What `devicectl windows` shows, through this program's own connection.
    bool Served() {
        std::vector<wce::wm::WindowRecord> all;
        if (!wce::wm::ListWindows(&all)) return false;
        for (auto& w : all)
            if (w.title == u"Still Served") return true;
        return false;
    }
    HWND mine_ = nullptr;
};

TEST_F(Resources, ClientsThatNeverReadAreDroppedWhileOthersAreServed) {
    // Four clients ask for the whole screen (750 kB each time) far beyond any budget, reading nothing.
    std::vector<std::unique_ptr<RawClient>> greedy;
    for (int i = 0; i < 4; ++i) {
        greedy.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(greedy.back()->Open());
    }
    std::vector<std::thread> writers;
    for (auto& g : greedy)
        writers.emplace_back([c = g.get()] {
            wce::wm::Writer w;
            w.U32(1);
            for (int i = 0; i < 60; ++i)
                if (!c->Write(wce::wm::Frame, w)) break;  // the server may have closed it already
        });
    for (auto& t : writers) t.join();
    for (auto& g : greedy) EXPECT_TRUE(ClosedByServer(g->fd));
    EXPECT_TRUE(Served());
    auto c = hu::StartChild("newcomer");
    EXPECT_EQ(c.Wait(), 0);
}

TEST_F(Resources, IdleConnectionsAreDroppedAndTheRestAreServed) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_max < 1400) GTEST_SKIP() << "this test needs 1400 descriptors";
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    // More connections than the server takes, none of which ever says Hello.
    std::vector<std::unique_ptr<RawClient>> idle;
    // Some 1.5 s of connecting, and on a busy machine on until more than the server takes are in.
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(1500), limit = start + std::chrono::milliseconds(wmtest::kWaitLimitMs);
    while (idle.size() < 1200 && (std::chrono::steady_clock::now() < until ||
                                  (idle.size() <= 1024 && std::chrono::steady_clock::now() < limit))) {
        auto c = std::make_unique<RawClient>();
        if (c->Connect(true)) idle.push_back(std::move(c));
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the server's queue is full
    }
    ASSERT_GT(idle.size(), 1024u);
    EXPECT_TRUE(Served());  // an existing client is answered at once
    // A new program gets in once the idle ones have been dropped for keeping silent.
    std::string out;
    EXPECT_EQ(RunDevicectl({"windows"}, &out), 0);
    EXPECT_NE(out.find("Still Served"), std::string::npos);
    int closed = 0;
    for (std::size_t i = 0; i < idle.size(); i += 50) closed += ClosedByServer(idle[i]->fd, 60000) ? 1 : 0;
    EXPECT_EQ(closed, static_cast<int>((idle.size() + 49) / 50));
}

TEST_F(Resources, ConnectionsAreBoundedPerProcessAndProgramAndTheDevicesToolAlwaysGetsIn) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_max < 400) GTEST_SKIP() << "this test needs 400 descriptors per process";
    const std::filesystem::path dir = std::filesystem::path(wce::DeviceRoot()).parent_path() /
                                      (std::filesystem::path(wce::DeviceRoot()).filename().string() + "-programs");
    std::filesystem::create_directories(dir);
    // Hoarders of connections: this program itself, or copies of it under other names (each copy
    // another program); each holds its connections until the end.
    std::vector<pid_t> hoarders;
    auto hoard = [&](const std::string& program) {
        std::string a0 = program, a1 = "--child", a2 = "connection_hoarder", a3 = "400";
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        hoarders.push_back(pid);
        return pid;
    };
    auto kept = [&](pid_t pid) {
        const std::string file = wce::DeviceRoot() + "/kept-" + std::to_string(pid);
        EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0; }));
        std::ifstream f(file);
        int n = -1;
        f >> n;
        return n;
    };
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // One process gets its share of the connections and no more; the others are served.
    const pid_t one = hoard(self);
    EXPECT_EQ(kept(one), static_cast<int>(wce::wm::kMaxConnectionsPerProcess));
    EXPECT_TRUE(Served());
    EXPECT_EQ(hu::StartChild("newcomer").Wait(), 0);
    // More processes of the same program: together they get the program's share (this test, the same
    // program, holds a connection of it too).
    int ofProgram = kept(one);
    for (int i = 0; i < 4; ++i) ofProgram += kept(hoard(self));
    EXPECT_LE(ofProgram, static_cast<int>(wce::wm::kMaxConnectionsPerProgram));
    EXPECT_GE(ofProgram, static_cast<int>(wce::wm::kMaxConnectionsPerProgram) - 8);
    // Other programs take every connection left to the programs: the device's own tool still gets in.
    for (int p = 0; p < 4; ++p) {
        const std::string copy = (dir / ("hoarder" + std::to_string(p))).string();
        std::filesystem::copy_file(self, copy, std::filesystem::copy_options::overwrite_existing);
        for (int i = 0; i < 4; ++i) kept(hoard(copy));
    }
    std::string out;
    EXPECT_EQ(RunDevicectl({"windows"}, &out), 0);
    EXPECT_NE(out.find("Still Served"), std::string::npos);
    EXPECT_TRUE(Served());
    for (pid_t pid : hoarders) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Their connections go with them: a new program is served again.
    EXPECT_EQ(hu::StartChild("newcomer").Wait(), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST_F(Resources, OutOfDescriptorsTheServerWaitsWithoutSpinning) {
    const int server = ServerPid();
    rlimit old{};
    ASSERT_EQ(::prlimit(server, RLIMIT_NOFILE, nullptr, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = OpenFds(server) + 8;
    ASSERT_EQ(::prlimit(server, RLIMIT_NOFILE, &tight, nullptr), 0);
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 60; ++i) {
        auto c = std::make_unique<RawClient>();
        if (c->Connect(true)) idle.push_back(std::move(c));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Connections wait for a descriptor; the server neither spins nor stops answering.
    long before = CpuTicks(server);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    long used = CpuTicks(server) - before;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(used, static_cast<long>(wall * ::sysconf(_SC_CLK_TCK) / 4)) << "the server spins";
    EXPECT_TRUE(Served());
    idle.clear();
    ASSERT_EQ(::prlimit(server, RLIMIT_NOFILE, &old, nullptr), 0);
    auto c = hu::StartChild("newcomer");
    EXPECT_EQ(c.Wait(), 0);
}

TEST_F(Resources, HalfWrittenFramesAndWindowHoardersAreBounded) {
    // A frame larger than any request is refused at its header; one begun and left half-written
    // is dropped after its deadline, while everyone else is served.
    RawClient huge, stalled;
    ASSERT_TRUE(huge.Open());
    ASSERT_TRUE(stalled.Open());
    auto announce = [](RawClient& c, std::uint32_t size, std::size_t send) {
        wce::wm::FrameHeader h{size, wce::wm::Send, 0, c.seq++};
        std::vector<std::uint8_t> bytes(sizeof h + send, 0);
        std::memcpy(bytes.data(), &h, sizeof h);
        return wce::wm::WriteBytes(c.fd, bytes.data(), bytes.size());
    };
    ASSERT_TRUE(announce(huge, wce::wm::kMaxRequest + 1, 0));
    ASSERT_TRUE(announce(stalled, wce::wm::kMaxRequest, wce::wm::kMaxRequest / 2));
    EXPECT_TRUE(ClosedByServer(huge.fd));
    // The windows one program may own are bounded too (the half frame's deadline runs meanwhile).
    EXPECT_EQ(hu::StartChild("window_hoarder").Wait(), 0);
    EXPECT_TRUE(Served());
    EXPECT_TRUE(ClosedByServer(stalled.fd));
    EXPECT_TRUE(Served());
}

TEST_F(Resources, TheProcessesOfOneProgramShareItsWindows) {
    const std::filesystem::path dir = std::filesystem::path(wce::DeviceRoot()).parent_path() /
                                      (std::filesystem::path(wce::DeviceRoot()).filename().string() + "-windows");
    std::filesystem::create_directories(dir);
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string program = (dir / "window-hoarder").string();
    std::filesystem::copy_file(self, program, std::filesystem::copy_options::overwrite_existing);
    // Two processes of another program, one after the other, each making every window it may.
    std::vector<pid_t> pids;
    std::vector<int> made;
    for (int i = 0; i < 2; ++i) {
        std::string a0 = program, a1 = "--child", a2 = "window_hoarder", a3 = "hold";
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        pids.push_back(pid);
        const std::string file = wce::DeviceRoot() + "/windows-" + std::to_string(pid);
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0; }));
        std::ifstream f(file);
        int n = -1;
        f >> n;
        made.push_back(n);
    }
    EXPECT_EQ(made[0], static_cast<int>(wce::wm::kMaxWindowsPerProgram));
    EXPECT_EQ(made[1], 0) << "a second process of the program had windows of its own";
    // Another program (this one) still makes windows, and every window is listed.
    HWND mine = MakeWindow(u"Rec", u"After Hoarding", WS_POPUP, RECT{0, 0, 1, 1});
    EXPECT_NE(mine, nullptr);
    std::string out;
    EXPECT_EQ(RunDevicectl({"windows"}, &out), 0);
    EXPECT_NE(out.find("After Hoarding"), std::string::npos);
    for (pid_t pid : pids) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    DestroyWindow(mine);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST_F(Resources, AFloodingPosterLosesPostsNeverTheReceiver) {
    // A receiver that reads nothing at all: more posts than its output cap could hold are written
    // to its window; past its thread's quota they are dropped, and it stays connected.
    RawClient stalled;
    ASSERT_TRUE(stalled.Open());
    wce::wm::Writer create;
    for (std::uint32_t v : {0u, 0u, 0x80000000u /* WS_POPUP */, 0u}) create.U32(v);
    create.Rect(RECT{0, 0, 10, 10});
    for (std::uint32_t v : {0u, 0u, 7u}) create.U32(v);
    create.Text(u"Rec");
    create.Text(u"Stalled");
    std::vector<std::uint8_t> reply;
    ASSERT_TRUE(stalled.Reply(stalled.Write(wce::wm::Create, create), &reply));
    std::uint32_t hwnd = 0;
    ASSERT_TRUE(wce::wm::Reader(reply.data(), reply.size()).U32(&hwnd) && hwnd);
    HWND target = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(hwnd));
    for (unsigned i = 0; i < 350000; ++i) ASSERT_TRUE(PostMessageW(target, WM_USER + 90, i, 0));
    wce::wm::Writer info;
    info.U32(hwnd);
    std::uint32_t found = 0;
    ASSERT_TRUE(stalled.Reply(stalled.Write(wce::wm::Info, info), &reply, nullptr, 30000));
    EXPECT_TRUE(wce::wm::Reader(reply.data(), reply.size()).U32(&found) && found);
    EXPECT_TRUE(IsWindow(target));

    // A program that does not pump keeps its quota of posts; the rest are refused, it goes on.
    int got = 0;
    OnMessage(WM_USER + 90, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++got; });
    // More than the quotas of the server and of this program together.
    EXPECT_EQ(hu::StartChild("flooder", {"25000"}).Wait(), 0);
    EXPECT_TRUE(PumpUntil([&] { return got >= static_cast<int>(wce::wm::kPostQuota); }, 10000));
    Pump(200);
    EXPECT_LT(got, 25000);
    int before = got;
    ASSERT_TRUE(PostMessageW(mine_, WM_USER + 90, 0, 0));
    EXPECT_TRUE(PumpUntil([&] { return got == before + 1; }));
    ClearHandlers();
}

}  // namespace
