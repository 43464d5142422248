// Posted messages across programs: a full queue fails the post with ERROR_NOT_ENOUGH_QUOTA instead of
// dropping it, every post its poster was told was taken arrives, and reading posts gives their room
// back, however many a thread receives in its life.
#include <atomic>
#include <cstdio>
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
        if (PostMessageW(to, kItem, id, i)) {
            ++ok;
        } else if (DWORD e = GetLastError(); e != ERROR_NOT_ENOUGH_QUOTA) {
            std::fprintf(stderr, "poster %lu: post %d of %d failed with error %lu\n", static_cast<unsigned long>(id), i,
                         total, static_cast<unsigned long>(e));
            return 11;
        }
    }
    SendMessageW(to, kReport, id, ok);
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
    // However loaded the machine, the wait lasts while the reader still takes posts; it ends only
    // when a whole minute passes without one.
    long seen = -1;
    while (static_cast<int>(reported_.size()) != kPosters) {
        seen = taken_;
        if (!PumpUntil([&] { return taken_ != seen || static_cast<int>(reported_.size()) == kPosters; }, 60000)) {
            std::string codes;
            for (auto& c : children) {
                c.Kill();
                codes += " " + std::to_string(c.Wait());
            }
            FAIL() << "no post taken for a minute: " << taken_ << " taken, " << reported_.size()
                   << " reports; posters' exit codes:" << codes;
        }
    }
    for (auto& c : children) EXPECT_EQ(c.Wait(), 0);
    slow_ = false;
    long accepted = 0;
    for (auto& [id, n] : reported_) accepted += n;
    EXPECT_LT(accepted, long{kPosters} * kEach) << "the reader kept up: nothing was refused";
    ASSERT_TRUE(PumpUntil([&] { return taken_ == accepted; }, 60000)) << taken_ << " of " << accepted;
    Pump(100);
    for (auto& [id, n] : reported_) EXPECT_EQ(byPoster_[id], n) << "poster " << id;
}

}  // namespace
