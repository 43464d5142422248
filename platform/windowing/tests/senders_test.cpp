// Who a message came from, for every kind of source (own posts and sends, other programs' posts,
// sends and broadcasts, devicectl, system notices, input, hot keys), also for a poster that has
// ended; one-way posts keep each poster's order and a program that posts and ends at once has all
// its posts delivered.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/core/process.h"
#include "platform/windowing/control.h"
#include "platform/windowing/system.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

constexpr UINT kWho = WM_USER + 80;   // recorded with its sender; wParam tells the rows apart
constexpr UINT kSeq = WM_USER + 81;   // wParam = the poster's sequence number, lParam = the poster
constexpr UINT kRelay = WM_USER + 82; // the sink sends kWho (wParam) to itself while handling it
constexpr unsigned kTail = 100;       // posts written while the server sleeps (they fit its socket)
constexpr WPARAM kEnd = 0xE4D;        // kSeq's wParam for the broadcast a poster makes as it ends
constexpr std::size_t kRecordBytes = 600 << 10;  // a WM_COPYDATA record: several pieces on the socket

HWND Sink() { return FindWindowW(nullptr, u"Sink"); }

// A program that posts to the sink and ends at once, without any orderly exit (posts are one-way:
// nothing of them may stay behind in the program). args: what, then numbers.
HU_CHILD(poster) {
    wce::ProcessStartup();  // in the device's process table, as the programs are
    const std::string& what = args.at(0);
    HWND sink = Sink();
    if (!sink) return 10;
    if (what == "post") {
        PostMessageW(sink, kWho, std::stoul(args.at(1)), 0);
    } else if (what == "send") {
        SendMessageW(sink, kWho, std::stoul(args.at(1)), 0);
    } else if (what == "relay") {
        SendMessageW(sink, kRelay, std::stoul(args.at(1)), 0);
    } else if (what == "broadcast") {
        PostMessageW(HWND_BROADCAST, kWho, std::stoul(args.at(1)), 0);
    } else if (what == "flood") {
        // n posts, then (on the word) a few more, a broadcast and the end, all written at once.
        unsigned n = std::stoul(args.at(1)), me = std::stoul(args.at(2));
        const std::string dir = args.at(3), name = args.at(2);
        auto waitFor = [&](const char* word) {
            while (::access((dir + "/" + word).c_str(), F_OK) != 0) ::usleep(1000);
        };
        auto say = [&](const char* word) { std::ofstream(dir + "/" + word + "-" + name).put('1'); };
        say("ready");
        waitFor("go");
        for (unsigned i = 0; i < n; ++i)
            if (!PostMessageW(sink, kSeq, i, me)) return 11;
        say("posted");
        waitFor("last");
        for (unsigned i = n; i < n + kTail; ++i)
            if (!PostMessageW(sink, kSeq, i, me)) return 11;
        PostMessageW(HWND_BROADCAST, kSeq, kEnd, me);
    } else if (what == "threads") {
        // Threads of one program post at once (args[1] each, lParam = the thread) while another
        // thread sends records large enough to leave in several pieces: none may tear another.
        const int threads = std::stoi(args.at(1)), each = std::stoi(args.at(2)), records = std::stoi(args.at(3));
        std::atomic<int> failed{0};
        std::vector<std::thread> posters;
        for (int t = 0; t < threads; ++t)
            posters.emplace_back([&, t] {
                for (int i = 0; i < each; ++i)
                    while (!PostMessageW(sink, kSeq, static_cast<WPARAM>(i), t)) {
                        if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) {
                            ++failed;
                            return;
                        }
                        std::this_thread::yield();  // the sink reads: room comes back
                    }
            });
        std::thread sender([&] {
            std::vector<std::uint8_t> record(kRecordBytes);
            for (int r = 0; r < records; ++r) {
                for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7 + r);
                COPYDATASTRUCT cds{static_cast<ULONG_PTR>(r), static_cast<DWORD>(record.size()), record.data()};
                if (SendMessageW(sink, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != r + 1) ++failed;
            }
        });
        for (auto& t : posters) t.join();
        sender.join();
        if (failed) return 11;
    } else if (what == "stop-server") {
        // Any program may ask to stop the server or close every window: it is refused.
        if (wce::wm::StopServer() || GetLastError() != ERROR_ACCESS_DENIED) ::_exit(12);
        if (wce::wm::CloseAllWindows() != -1 || GetLastError() != ERROR_ACCESS_DENIED) ::_exit(13);
    } else if (what == "wait-then-post") {
        // Stays alive (and in the process table) until the test has seen it, then posts and ends.
        while (!FindWindowW(nullptr, u"Go")) ::usleep(2000);
        PostMessageW(sink, kWho, std::stoul(args.at(1)), 0);
    }
    ::_exit(0);
}

struct Stamp {
    WPARAM row;
    DWORD pid;
    std::u16string path;
};

class Senders : public ServerSuite {
protected:
    void SetUp() override {
        RegisterRecorder(u"Rec");
        ClearLog();
        ClearHandlers();
        sink_ = MakeWindow(u"Rec", u"Sink", WS_POPUP | WS_VISIBLE, RECT{700, 400, 800, 480}, nullptr, WS_EX_TOPMOST);
        ASSERT_NE(sink_, nullptr);
        auto record = [this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
            seen_.push_back({m == kWho ? w : m, wce::GetMessageSenderProcessId(), wce::GetMessageSenderImagePath()});
            return 0;
        };
        OnMessage(kWho, record);
        OnMessage(kRelay, [](HWND h, UINT, WPARAM w, LPARAM) -> LRESULT { return ::SendMessageW(h, kWho, w, 0); });
        OnMessage(WM_HOTKEY, record);
        OnMessage(WM_LBUTTONDOWN, record);
    }
    void TearDown() override { DestroyWindow(sink_); }
    // The sender recorded for a row (or for a message number), after pumping until it came.
    const Stamp* Wait(WPARAM row, int timeoutMs = 5000) {
        const Stamp* found = nullptr;
        PumpUntil([&] {
            for (auto& s : seen_)
                if (s.row == row) found = &s;
            return found != nullptr;
        }, timeoutMs);
        return found;
    }
    HWND sink_ = nullptr;
    std::vector<Stamp> seen_;
};

TEST_F(Senders, EachSourceStampsItsSender) {
    const DWORD self = GetCurrentProcessId();
    const std::u16string selfPath = wce::wm::ExecutableDevicePath("/proc/self/exe");
    ASSERT_FALSE(selfPath.empty());
    enum Who { Self, Child, Devicectl, System };
    struct Row {
        const char* what;
        WPARAM row;
        Who who;
        std::function<int()> act;  // the child's pid where a child acts
    };
    auto child = [](std::vector<std::string> args) {
        auto c = hu::StartChild("poster", args);
        int pid = c.pid;
        return c.Wait() == 0 ? pid : -1;
    };
    const std::string sinkMsg = std::to_string(kWho);
    std::vector<Row> rows = {
        {"own post", 1, Self, [&] { return PostMessageW(sink_, kWho, 1, 0) ? 0 : -1; }},
        {"own send from another thread", 2, Self, [&] {
             std::thread t([&] { SendMessageW(sink_, kWho, 2, 0); });
             PumpUntil([&] { return !seen_.empty() && seen_.back().row == 2; });
             t.join();
             return 0;
         }},
        {"another program's post", 3, Child, [&] { return child({"post", "3"}); }},
        {"another program's send", 4, Child, [&] {
             int pid = -1;
             std::thread t([&] { pid = child({"send", "4"}); });
             PumpUntil([&] { return !seen_.empty() && seen_.back().row == 4; });
             t.join();
             return pid;
         }},
        {"another program's broadcast", 5, Child, [&] { return child({"broadcast", "5"}); }},
        // A message the window's own thread sends while handling another program's is its own.
        {"own send while handling another program's send", 9, Self, [&] {
             std::thread t([&] { child({"relay", "9"}); });
             PumpUntil([&] { return !seen_.empty() && seen_.back().row == 9; });
             t.join();
             return 0;
         }},
        {"devicectl post", 6, Devicectl, [&] { return RunDevicectl({"post", "Sink", sinkMsg, "6", "0"}) == 0 ? 0 : -1; }},
        {"system notice from devicectl", 7, System, [&] { return RunDevicectl({"notice", "Sink", sinkMsg, "7", "0"}) == 0 ? 0 : -1; }},
        {"broadcast system notice", 8, System, [&] { return RunDevicectl({"notice", "*", sinkMsg, "8", "0"}) == 0 ? 0 : -1; }},
        {"hot key", WM_HOTKEY, System, [&] {
             if (!RegisterHotKey(sink_, 0x51, 0, 0x86)) return -1;
             wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, 0x86);
             wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, 0x86);
             return 0;
         }},
        {"touch", WM_LBUTTONDOWN, System, [&] {
             wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, 750, 440, 0);
             wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, 750, 440, 0);
             return 0;
         }},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.what);
        int pid = r.act();
        ASSERT_GE(pid, 0);
        const Stamp* s = Wait(r.row);
        ASSERT_NE(s, nullptr);
        switch (r.who) {
            case Self:
                EXPECT_EQ(s->pid, self);
                EXPECT_EQ(s->path, selfPath);
                break;
            case Child:
                EXPECT_EQ(s->pid, static_cast<DWORD>(pid));
                EXPECT_EQ(s->path, selfPath);  // the same test program, run again
                break;
            case Devicectl:
                EXPECT_NE(s->pid, 0u);
                EXPECT_NE(s->pid, self);
                EXPECT_EQ(s->path, u"\\devicectl");
                break;
            case System:
                EXPECT_EQ(s->pid, 0u);
                EXPECT_EQ(s->path, u"");
                break;
        }
    }
    UnregisterHotKey(sink_, 0x51);
}

TEST_F(Senders, OnlyTheDevicesToolPostsSystemNotices) {
    SetLastError(0);
    EXPECT_FALSE(wce::wm::PostSystemNotice(sink_, kWho, 9, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(0);
    EXPECT_FALSE(wce::wm::PostSystemNotice(HWND_BROADCAST, kWho, 9, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    Pump(100);
    EXPECT_EQ(Wait(9, 100), nullptr);
    // An address never goes out as a notice, and a window that is gone is reported.
    EXPECT_NE(RunDevicectl({"notice", "Sink", std::to_string(WM_COPYDATA), "0", "1"}), 0);
    EXPECT_NE(RunDevicectl({"notice", "No Such Window", std::to_string(kWho), "0", "0"}), 0);
}

TEST_F(Senders, OnlyTheDevicesToolStopsTheServerOrClosesEveryWindow) {
    EXPECT_EQ(hu::StartChild("poster", {"stop-server"}).Wait(), 0);
    Pump(100);
    EXPECT_TRUE(wce::wm::ServerRunning());
    EXPECT_TRUE(IsWindow(sink_));
    EXPECT_FALSE(Has(WM_CLOSE, sink_));
}

TEST_F(Senders, APosterThatHasEndedIsStillKnown) {
    auto c = hu::StartChild("poster", {"wait-then-post", "10"});
    const DWORD pid = static_cast<DWORD>(c.pid);
    // While it runs, the process table knows it.
    ASSERT_TRUE(WaitUntil([&] { return !wce::GetProcessImagePath(pid).empty(); }));
    const std::u16string path = wce::GetProcessImagePath(pid);
    EXPECT_EQ(path, wce::wm::ExecutableDevicePath("/proc/self/exe"));
    HWND go = MakeWindow(u"Rec", u"Go", WS_POPUP, RECT{0, 0, 1, 1});
    EXPECT_EQ(c.Wait(), 0);  // it posted and ended before this program handles the post
    EXPECT_EQ(wce::GetProcessImagePath(pid), u"");
    const Stamp* s = Wait(10);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pid, pid);
    EXPECT_EQ(s->path, path);
    DestroyWindow(go);
}

TEST_F(Senders, PostsOfManyThreadsKeepEachThreadsOrderBesideLargeRecords) {
    constexpr int kThreads = 8, kEach = 2000, kRecords = 6;
    std::map<LPARAM, std::vector<WPARAM>> got;
    int records = 0, torn = 0;
    OnMessage(kSeq, [&](HWND h, UINT, WPARAM w, LPARAM l) -> LRESULT {
        if (h == sink_) got[l].push_back(w);
        return 0;
    });
    OnMessage(WM_COPYDATA, [&](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        const int r = static_cast<int>(cds->dwData);
        bool whole = cds->cbData == kRecordBytes;
        auto* b = static_cast<const std::uint8_t*>(cds->lpData);
        for (std::size_t i = 0; whole && i < cds->cbData; ++i) whole = b[i] == static_cast<std::uint8_t>(i * 7 + r);
        torn += !whole;
        ++records;
        return r + 1;
    });
    auto child = hu::StartChild("poster", {"threads", std::to_string(kThreads), std::to_string(kEach),
                                           std::to_string(kRecords)});
    std::atomic<int> code{-1};
    std::thread waiter([&] { code = child.Wait(); });
    // The sink serves the records while the program runs; its posts may still be on the way when it
    // has ended. (Hang guards only.)
    if (!PumpUntil([&] { return code.load() != -1; }, 600000)) child.Kill();
    waiter.join();
    ASSERT_EQ(code.load(), 0);  // no post failed but for a full queue, every record was answered
    EXPECT_TRUE(PumpUntil([&] {
        std::size_t n = 0;
        for (auto& [t, v] : got) n += v.size();
        return n == std::size_t{kThreads} * kEach;
    }, 600000));
    EXPECT_EQ(records, kRecords);
    EXPECT_EQ(torn, 0);
    ASSERT_EQ(got.size(), std::size_t{kThreads});
    for (auto& [t, v] : got) {
        ASSERT_EQ(v.size(), std::size_t{kEach}) << "thread " << t;
        for (int i = 0; i < kEach; ++i)
            if (v[i] != static_cast<WPARAM>(i)) {
                ADD_FAILURE() << "thread " << t << ": post " << i << " came as " << v[i];
                break;
            }
    }
}

TEST_F(Senders, PostsKeepEachPostersOrderAndOutliveThePoster) {
    constexpr unsigned kPosts = 3000, kPosters = 3;
    std::map<LPARAM, std::vector<WPARAM>> got;
    std::map<LPARAM, int> ends;
    OnMessage(kSeq, [&](HWND h, UINT, WPARAM w, LPARAM l) -> LRESULT {
        if (h != sink_) return 0;
        if (w == kEnd) ++ends[l];
        else got[l].push_back(w);
        return 0;
    });
    const std::string dir = wce::DeviceRoot() + "/posters";
    std::filesystem::create_directories(dir);
    auto all = [&](const char* word) {
        return WaitUntil([&] {
            for (unsigned p = 0; p < kPosters; ++p)
                if (!std::filesystem::exists(dir + "/" + word + "-" + std::to_string(p))) return false;
            return true;
        }, 20000);
    };
    std::vector<int> rcs(kPosters, -1);
    std::vector<std::thread> runs;
    for (unsigned p = 0; p < kPosters; ++p)
        runs.emplace_back([&, p] {
            rcs[p] = hu::StartChild("poster", {"flood", std::to_string(kPosts), std::to_string(p), dir}).Wait();
        });
    ASSERT_TRUE(all("ready"));
    std::ofstream(dir + "/go").put('1');  // all at once, into one window
    ASSERT_TRUE(all("posted"));
    // The server sleeps while the posters write their last posts and end: it then reads those
    // together with the ends of their streams, and must still carry every one out.
    ASSERT_GT(ServerPid(), 0);
    const int server = ServerPid();
    // Should this test die meanwhile, a watchdog wakes the server anyway (within 20 s).
    const pid_t self = ::getpid();
    pid_t watchdog = ::fork();
    if (watchdog == 0) {
        for (int i = 0; i < 2000 && ::getppid() == self; ++i) ::usleep(10000);
        ::kill(server, SIGCONT);
        ::_exit(0);
    }
    ::kill(server, SIGSTOP);
    std::ofstream(dir + "/last").put('1');
    for (auto& t : runs) t.join();
    ::kill(server, SIGCONT);
    ::kill(watchdog, SIGKILL);
    ::waitpid(watchdog, nullptr, 0);
    EXPECT_EQ(rcs, std::vector<int>(kPosters, 0));
    const unsigned each = kPosts + kTail;
    ASSERT_TRUE(PumpUntil([&] {
        std::size_t n = 0;
        for (auto& [p, v] : got) n += v.size();
        return n == each * kPosters && ends.size() == kPosters;
    }, 20000));
    for (auto& [p, v] : got) {
        ASSERT_EQ(v.size(), each) << "poster " << p;
        for (unsigned i = 0; i < each; ++i)
            if (v[i] != i) {
                ADD_FAILURE() << "poster " << p << ": post " << i << " came as " << v[i];
                break;
            }
        EXPECT_EQ(ends[p], 1);
    }
}

}  // namespace
