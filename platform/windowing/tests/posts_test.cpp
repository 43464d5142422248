// Posted messages across programs: a post to a window that exists is never lost (not even right
// after the window was made), a full queue fails the post with ERROR_NOT_ENOUGH_QUOTA instead of
// dropping it, and reading posts gives their room back, however many a thread receives in its life.
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/core/debug.h"
#include "platform/windowing/protocol.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

constexpr UINT kItem = WM_USER + 60;    // wParam: poster number, lParam: sequence
constexpr UINT kCount = WM_USER + 61;   // sent: how many kItem the receiver has taken
constexpr UINT kReport = WM_USER + 62;  // sent: wParam poster number, lParam posts that succeeded
constexpr int kQuota = static_cast<int>(wce::wm::kPostQuota);

std::string OwnLog() {
    std::ifstream in(wce::DebugLogPath());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

HWND Receiver() { return FindWindowW(nullptr, u"Post Receiver"); }

// Posts to the receiver until the first failure; exit 0 when exactly args[0] posts were taken, the
// failure said ERROR_NOT_ENOUGH_QUOTA, later posts fail the same way and the debug log says why.
HU_CHILD(filler) {
    HWND to = Receiver();
    if (!to) return 10;
    const int expect = std::stoi(args.at(0));
    int taken = 0;
    while (taken <= expect && PostMessageW(to, kItem, 0, taken)) ++taken;
    if (taken != expect) return 11;
    if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) return 12;
    for (int i = 0; i < 100; ++i)
        if (PostMessageW(to, kItem, 0, 0) || GetLastError() != ERROR_NOT_ENOUGH_QUOTA) return 13;
    if (OwnLog().find("queue is full") == std::string::npos) return 14;
    return 0;
}

// Posts args[0] messages a few at a time, each burst read before the next: none may fail.
HU_CHILD(trickler) {
    HWND to = Receiver();
    if (!to) return 10;
    const int total = std::stoi(args.at(0));
    for (int sent = 0; sent < total;) {
        for (int i = 0; i < 5; ++i, ++sent)
            if (!PostMessageW(to, kItem, 0, sent)) return 11;
        while (SendMessageW(to, kCount, 0, 0) < sent) std::this_thread::yield();
    }
    return 0;
}

// Posts args[1] messages as fast as it can; failures must be ERROR_NOT_ENOUGH_QUOTA. Reports how
// many succeeded.
HU_CHILD(racer) {
    HWND to = Receiver();
    if (!to) return 10;
    const WPARAM id = std::stoul(args.at(0));
    const int total = std::stoi(args.at(1));
    LPARAM ok = 0;
    for (int i = 0; i < total; ++i) {
        if (PostMessageW(to, kItem, id, i)) ++ok;
        else if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) return 11;
    }
    SendMessageW(to, kReport, id, ok);
    return 0;
}

// Makes args[1] windows one after the other while another program posts to each handle before it
// exists (args[0]: the first handle to come); every window must get posts, and no post to a window
// of this program may be reported as lost.
HU_CHILD(creator) {
    const int windows = std::stoi(args.at(1));
    const std::uint32_t first = static_cast<std::uint32_t>(std::stoul(args.at(0)));
    static std::map<HWND, int> got;
    OnMessage(kItem, [](HWND h, UINT, WPARAM, LPARAM) -> LRESULT { return ++got[h]; });
    RegisterRecorder(u"Fresh");
    for (int i = 0; i < windows; ++i) {
        HWND h = MakeWindow(u"Fresh", u"Fresh", WS_POPUP, RECT{0, 0, 1, 1});
        if (!h) return 10;
        if (reinterpret_cast<std::uintptr_t>(h) != first + 4u * static_cast<unsigned>(i)) return 11;  // someone else made one
        if (!PumpUntil([&] { return got[h] > 0; }, 60000)) return 12;
    }
    if (OwnLog().find("went away in flight") != std::string::npos) return 13;
    return 0;
}

class Posts : public ServerSuite {
protected:
    void SetUp() override {
        RegisterRecorder(u"PostRec");
        receiver_ = MakeWindow(u"PostRec", u"Post Receiver", WS_POPUP, RECT{0, 0, 10, 10});
        ASSERT_NE(receiver_, nullptr);
        OnMessage(kItem, [this](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
            ++taken_;
            ++byPoster_[wp];
            if (slow_) std::this_thread::sleep_for(std::chrono::microseconds(20));
            return 0;
        });
        OnMessage(kCount, [this](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return taken_; });
        OnMessage(kReport, [this](HWND, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
            reported_[wp] = static_cast<long>(lp);
            return 0;
        });
        Pump(50);  // nothing of earlier tests stays unread
    }
    void TearDown() override {
        ClearHandlers();
        DestroyWindow(receiver_);
        ClearLog();
    }
    HWND receiver_ = nullptr;
    long taken_ = 0;
    bool slow_ = false;
    std::map<WPARAM, long> byPoster_;
    std::map<WPARAM, long> reported_;
};

TEST_F(Posts, AFullQueueFailsThePostAndEveryAcceptedPostArrives) {
    // This thread reads nothing while the other program posts: the quota's worth is taken, then
    // every post fails and says why.
    EXPECT_EQ(hu::StartChild("filler", {std::to_string(kQuota)}).Wait(), 0);
    ASSERT_TRUE(PumpUntil([&] { return taken_ == kQuota; }, 60000)) << taken_;
    Pump(100);
    EXPECT_EQ(taken_, kQuota) << "a post was taken that its poster was told failed";
    // Read, the queue takes posts again.
    EXPECT_EQ(hu::StartChild("filler", {std::to_string(kQuota)}).Wait(), 0);
    ASSERT_TRUE(PumpUntil([&] { return taken_ == 2 * kQuota; }, 60000)) << taken_;
}

TEST_F(Posts, AThreadThatReadsItsPostsIsNeverCutOff) {
    // More than a quota's worth over the thread's life, a few at a time.
    auto child = hu::StartChild("trickler", {std::to_string(kQuota + kQuota / 4)});
    std::atomic<int> code{-1};
    std::thread waiter([&] { code = child.Wait(); });
    // Served until the poster has ended (it asks how many were read after each burst).
    if (!PumpUntil([&] { return code.load() != -1; }, 300000)) child.Kill();
    waiter.join();
    EXPECT_EQ(code.load(), 0);
    EXPECT_EQ(taken_, kQuota + kQuota / 4);
}

TEST_F(Posts, PostersAtFullSpeedLoseNothingTheyWereToldWasTaken) {
    // Four programs post without pause to a reader that is slower than they are: some posts fail,
    // and each poster's successes are exactly what arrives from it.
    slow_ = true;
    constexpr int kPosters = 4, kEach = 15000;
    std::vector<hu::ChildProcess> children;
    for (int i = 1; i <= kPosters; ++i) children.push_back(hu::StartChild("racer", {std::to_string(i), std::to_string(kEach)}));
    ASSERT_TRUE(PumpUntil([&] { return static_cast<int>(reported_.size()) == kPosters; }, 120000));
    for (auto& c : children) EXPECT_EQ(c.Wait(), 0);
    slow_ = false;
    long accepted = 0;
    for (auto& [id, n] : reported_) accepted += n;
    EXPECT_LT(accepted, long{kPosters} * kEach) << "the reader kept up: nothing was refused";
    ASSERT_TRUE(PumpUntil([&] { return taken_ == accepted; }, 60000)) << taken_ << " of " << accepted;
    Pump(100);
    for (auto& [id, n] : reported_) EXPECT_EQ(byPoster_[id], n) << "poster " << id;
}

TEST_F(Posts, APostToAWindowJustMadeIsNeverLost) {
    // The next handles are known: the probe's window is the last one made before the creator's.
    RawClient probe;
    ASSERT_TRUE(probe.Open());
    wce::wm::Writer create;
    for (std::uint32_t v : {0u, 0u, 0x80000000u /* WS_POPUP */, 0u}) create.U32(v);
    create.Rect(RECT{0, 0, 1, 1});
    for (std::uint32_t v : {0u, 0u, 1u}) create.U32(v);
    create.Text(u"Probe");
    create.Text(u"Probe");
    std::vector<std::uint8_t> reply;
    ASSERT_TRUE(probe.Reply(probe.Write(wce::wm::Create, create), &reply));
    std::uint32_t last = 0;
    ASSERT_TRUE(wce::wm::Reader(reply.data(), reply.size()).U32(&last) && last);

    // A program posts to each of the next handles, round and round, while they come into being.
    constexpr int kWindows = 40;
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        RawClient raw;
        if (!raw.Open()) return;
        for (unsigned i = 0; !stop.load(); ++i) {
            wce::wm::Writer post;
            post.U32(last + 4 * (1 + i % kWindows));
            post.U32(kItem);
            post.U64(0);
            post.I64(0);
            post.U32(0);
            if (!raw.Write(wce::wm::Post, post)) return;
        }
    });
    int code = hu::StartChild("creator", {std::to_string(last + 4), std::to_string(kWindows)}).Wait();
    stop = true;
    flood.join();
    EXPECT_EQ(code, 0);
}

}  // namespace
