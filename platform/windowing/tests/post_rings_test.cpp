// Posts between programs through post rings: each posting thread's posts arrive in the order
// posted, also when its program has ended before any was read; a program's threads share one ring
// to a thread; a ring made by a hostile program is refused or let go, and spoils only its own posts.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/core/debug.h"
#include "platform/windowing/client.h"
#include "platform/windowing/post_ring.h"
#include "platform/windowing/protocol.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

constexpr UINT kSeq = WM_USER + 70;    // wParam: the posting thread's number, lParam: its sequence
constexpr UINT kMark = WM_USER + 71;   // sent: wParam, a step of the poster's
constexpr UINT kPostNow = WM_USER + 72;  // sent: wParam, a window the receiver posts kSeq to at once

HWND Receiver() { return FindWindowW(nullptr, u"Ring Receiver"); }

// Rings mapped into this process (a mapping shows the name its maker gave the memfd).
int RingMappings(const char* name = "wce-post-ring") {
    std::ifstream in("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(name) != std::string::npos) ++n;
    return n;
}

// Resident kB of the rings mapped into this process.
long RingRssKb() {
    std::ifstream in("/proc/self/smaps");
    long kb = 0;
    bool ring = false;
    for (std::string line; std::getline(in, line);) {
        const std::string first = line.substr(0, line.find(' '));
        if (first.find('-') != std::string::npos && first.back() != ':') ring = line.find("wce-post-ring") != std::string::npos;
        else if (ring && first == "Rss:") kb += std::stol(line.substr(4));
    }
    return kb;
}

// Posts args[0] messages in bursts of 512, each burst taken before the next, then says so (mark 3).
HU_CHILD(streamer) {
    HWND to = Receiver();
    if (!to) return 10;
    const int total = std::stoi(args.at(0));
    for (int sent = 0; sent < total;) {
        for (int i = 0; i < 512; ++i, ++sent)
            if (!PostMessageW(to, kSeq, 0, sent)) return 11;
        while (SendMessageW(to, kMark, 0, 0) < sent) std::this_thread::yield();
    }
    return SendMessageW(to, kMark, 3, 0) == 1 ? 0 : 12;
}

// args[0] threads each post args[1] messages numbered from 0, then the program ends at once.
HU_CHILD(sequencer) {
    HWND to = Receiver();
    if (!to) return 10;
    const int threads = std::stoi(args.at(0)), each = std::stoi(args.at(1));
    std::atomic<int> failed{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < each; ++i)
                if (!PostMessageW(to, kSeq, static_cast<WPARAM>(t), i)) ++failed;
        });
    for (auto& t : ts) t.join();
    return failed.load() ? 11 : 0;
}

// args[2] rounds: in each, args[0] threads each post args[1] messages numbered on from the last
// round's, then the program waits until the receiver has taken them all. No post may fail.
HU_CHILD(crowd) {
    HWND to = Receiver();
    if (!to) return 10;
    const int threads = std::stoi(args.at(0)), each = std::stoi(args.at(1)), rounds = std::stoi(args.at(2));
    std::atomic<int> failed{0};
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::thread> ts;
        for (int t = 0; t < threads; ++t)
            ts.emplace_back([&, t] {
                for (int i = 0; i < each; ++i)
                    if (!PostMessageW(to, kSeq, static_cast<WPARAM>(t), round * each + i)) ++failed;
            });
        for (auto& t : ts) t.join();
        if (failed.load()) return 11;
        while (SendMessageW(to, kMark, 0, 0) < static_cast<LRESULT>(threads) * each * (round + 1)) std::this_thread::yield();
    }
    return 0;
}

// args[0] threads one after another each post once and end; then the program says so (mark 2)
// and waits for the receiver's word (mark 2's answer) before it ends.
HU_CHILD(relay) {
    HWND to = Receiver();
    if (!to) return 10;
    const int threads = std::stoi(args.at(0));
    bool ok = true;
    for (int t = 0; t < threads; ++t)
        std::thread([&, t] { ok = PostMessageW(to, kSeq, static_cast<WPARAM>(t), 0) && ok; }).join();
    if (!ok) return 11;
    return SendMessageW(to, kMark, 2, 0) == 1 ? 0 : 12;
}

// Creates a window and, once the server has it but before this thread has entered it, has the
// receiver post to it and takes that post from the ring at once; the post must arrive.
HU_CHILD(early_window) {
    static HWND receiver = nullptr;
    static int step = 0;
    receiver = Receiver();
    if (!receiver) return 10;
    wce::wm::client::g_createAnsweredHookForTests = [](HWND h) {
        if (SendMessageW(receiver, kPostNow, reinterpret_cast<WPARAM>(h), 0) != 1) return;
        // The ring comes from the server beside the send's answer: taken as soon as it is here.
        for (int i = 0; i < 600000 && RingMappings() == 0; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
        (void)GetQueueStatus(0);
        step = 1;
    };
    RegisterRecorder(u"EarlyRingRec");
    HWND h = MakeWindow(u"EarlyRingRec", u"Early Ring Window", WS_POPUP, RECT{0, 0, 10, 10});
    wce::wm::client::g_createAnsweredHookForTests = nullptr;
    if (!h) return 11;
    if (step != 1 || RingMappings() != 1) return 12;  // the post did not come through a ring
    return PumpUntil([&] { return Has(kSeq, h); }) ? 0 : 13;
}

// A window that quits its program when sent kMark with wParam 9.
HU_CHILD(peer_window) {
    RegisterRecorder(u"RingPeerRec");
    if (!MakeWindow(u"RingPeerRec", u"Ring Peer", WS_POPUP, RECT{0, 0, 10, 10})) return 10;
    OnMessage(kMark, [](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
        if (wp == 9) PostQuitMessage(0);
        return 1;
    });
    return RunLoop(kWaitLimitMs);
}

// Talks to a program of its own (so that the server tells it when that program ends), then posts to
// the receiver for the first time; that program ends just as the ring to the receiver is asked for.
HU_CHILD(ring_racer) {
    static HWND receiver = nullptr, peer = nullptr;
    static hu::ChildProcess other;
    receiver = Receiver();
    if (!receiver) return 10;
    other = hu::StartChild("peer_window", {});
    peer = WaitWindow(u"Ring Peer");
    if (!peer || SendMessageW(peer, kMark, 0, 0) != 1) return 11;
    wce::wm::client::g_ringOpenHookForTests = [] {
        wce::wm::client::g_ringOpenHookForTests = nullptr;
        SendMessageW(peer, kMark, 9, 0);
        other.Wait();
        // The server's word of that end reaches this program's reader meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    if (!PostMessageW(receiver, kSeq, 0, 1)) return 12;
    return SendMessageW(receiver, kMark, 1, 0) == 1 ? 0 : 13;
}

class PostRings : public ServerSuite {
protected:
    void SetUp() override {
        RegisterRecorder(u"RingRec");
        receiver_ = MakeWindow(u"RingRec", u"Ring Receiver", WS_POPUP, RECT{0, 0, 10, 10});
        ASSERT_NE(receiver_, nullptr);
        OnMessage(kSeq, [this](HWND, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
            seen_[wp].push_back(static_cast<long>(lp));
            ++taken_;
            return 0;
        });
        Pump(50);
    }
    void TearDown() override {
        ClearHandlers();
        DestroyWindow(receiver_);
        ClearLog();
    }
    HWND receiver_ = nullptr;
    long taken_ = 0;
    std::map<WPARAM, std::vector<long>> seen_;
};

TEST_F(PostRings, EveryPostOfAProgramThatEndedArrivesInTheOrderPosted) {
    // Nothing is read here until the posting program has ended: what its threads left in their
    // rings is still taken, each thread's posts in the order it made them.
    constexpr int kThreads = 4, kEach = 2000;
    ASSERT_EQ(hu::StartChild("sequencer", {std::to_string(kThreads), std::to_string(kEach)}).Wait(), 0);
    ASSERT_TRUE(PumpUntil([&] { return taken_ == kThreads * kEach; })) << taken_;
    Pump(50);
    EXPECT_EQ(taken_, kThreads * kEach);
    for (int t = 0; t < kThreads; ++t) {
        const auto& got = seen_[static_cast<WPARAM>(t)];
        ASSERT_EQ(got.size(), static_cast<std::size_t>(kEach)) << "thread " << t;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[i], i) << "thread " << t << ", post " << i;
    }
    EXPECT_TRUE(PumpUntil([] { return RingMappings() == 0; })) << "the ended program's rings stay mapped";
}

TEST_F(PostRings, ManyThreadsPostingWhileTheReceiverTakesLoseNothing) {
    // 32 threads at once, round after round, the receiver taking posts as they come (the ring's
    // head and tail both moving while a writer takes its slot): none refused, each thread's in order.
    constexpr int kThreads = 32, kEach = 250, kRounds = 24;
    OnMessage(kMark, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return taken_; });
    auto child = hu::StartChild("crowd", {std::to_string(kThreads), std::to_string(kEach), std::to_string(kRounds)});
    std::atomic<int> code{-1};
    std::thread waiter([&] { code = child.Wait(); });
    if (!PumpUntil([&] { return code.load() != -1; }, 300000)) child.Kill();
    waiter.join();
    EXPECT_EQ(code.load(), 0) << "11: a post was refused";
    EXPECT_EQ(taken_, static_cast<long>(kThreads) * kEach * kRounds);
    for (int t = 0; t < kThreads; ++t) {
        const auto& got = seen_[static_cast<WPARAM>(t)];
        for (std::size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i], got[i - 1] + 1) << "thread " << t;
    }
}

TEST_F(PostRings, ARingHoldsMemoryOnlyForWhatIsInFlight) {
    // Twice round the ring, a burst at a time: the pages of what was taken are given back.
    long rss = -1;
    OnMessage(kMark, [&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
        if (wp == 3) rss = RingRssKb();
        return wp == 3 ? 1 : taken_;
    });
    const int total = 2 * static_cast<int>(wce::wm::kPostRingSlots);
    auto child = hu::StartChild("streamer", {std::to_string(total)});
    std::atomic<int> code{-1};
    std::thread waiter([&] { code = child.Wait(); });
    if (!PumpUntil([&] { return code.load() != -1; }, 300000)) child.Kill();
    waiter.join();
    EXPECT_EQ(code.load(), 0);
    EXPECT_EQ(taken_, total);
    for (long i = 0; i < static_cast<long>(seen_[0].size()); ++i) ASSERT_EQ(seen_[0][i], i);
    // The whole ring is 512 kB; a burst and the block being filled, with the header, some 150 kB.
    EXPECT_GT(rss, 0) << "no ring seen";
    EXPECT_LT(rss, 200) << "taken slots' pages stay";
}

TEST_F(PostRings, AProgramsThreadsShareOneRingToAThread) {
    // Threads that come and go post through the one ring their program made at its first post:
    // no thread makes a ring of its own, and none piles up.
    constexpr int kThreads = 16;
    int mapped = -1;
    OnMessage(kMark, [&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
        if (wp == 2) mapped = RingMappings();
        return 1;
    });
    auto child = hu::StartChild("relay", {std::to_string(kThreads)});
    std::atomic<int> code{-1};
    std::thread waiter([&] { code = child.Wait(); });
    if (!PumpUntil([&] { return code.load() != -1; })) child.Kill();
    waiter.join();
    EXPECT_EQ(code.load(), 0);
    EXPECT_EQ(taken_, kThreads);
    EXPECT_EQ(mapped, 1) << "the posts did not come through one ring";
    EXPECT_TRUE(PumpUntil([] { return RingMappings() == 0; })) << "the ended program's ring stays mapped";
}

// A ring as a hostile program could make it, handed over through a raw connection.
struct ForgedRing {
    int fd = -1;
    wce::wm::PostRingHeader* h = nullptr;
    explicit ForgedRing(bool seal) {
        fd = ::memfd_create("forged-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0 || ::ftruncate(fd, wce::wm::kPostRingBytes) != 0) return;
        if (seal && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) return;
        void* p = ::mmap(nullptr, wce::wm::kPostRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) return;
        h = static_cast<wce::wm::PostRingHeader*>(p);
        h->magic = wce::wm::kPostRingMagic;
        h->slots = wce::wm::kPostRingSlots;
    }
    ~ForgedRing() {
        if (h) ::munmap(h, wce::wm::kPostRingBytes);
        if (fd >= 0) ::close(fd);
    }
    void Put(std::uint64_t i, std::uint32_t hwnd, std::uint32_t msg, std::int64_t lp, bool stamped = true) {
        wce::wm::RingSlots(h)[i % wce::wm::kPostRingSlots] =
            wce::wm::PostRingSlot{hwnd, msg, 0, lp, 0, stamped ? wce::wm::SlotStamp(i) : 0};
    }
    // Hands it to the owner of `to` as thread `tid`'s ring: true when the server took it.
    bool Give(RawClient& raw, HWND to, std::uint32_t tid) {
        wce::wm::Writer w;
        w.U32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(to)));
        w.U32(tid);
        std::uint32_t s = raw.Write(wce::wm::PostRing, w, fd);
        std::vector<std::uint8_t> reply;
        int inbox = -1;
        if (!s || !raw.Reply(s, &reply, &inbox)) return false;
        if (inbox >= 0) ::close(inbox);
        std::uint32_t ok = 0;
        if (reply.size() >= 4) std::memcpy(&ok, reply.data(), 4);
        return ok == 1;
    }
};

std::string OwnLog() {
    std::ifstream in(wce::DebugLogPath());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(PostRings, APostTakenBeforeTheCreatorHasEnteredItsWindowIsKept) {
    // The server has the window (another program may find it and post) while its creating thread
    // has yet to enter it in its program's table.
    OnMessage(kPostNow, [&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
        return PostMessageW(reinterpret_cast<HWND>(wp), kSeq, 0, 77) ? 1 : 0;
    });
    auto child = hu::StartChild("early_window", {});
    std::atomic<int> code{-1};
    std::thread waiter([&] { code = child.Wait(); });
    // Longer than the child's own wait for the post, so that it says what it saw.
    if (!PumpUntil([&] { return code.load() != -1; }, 3 * kWaitLimitMs)) child.Kill();
    waiter.join();
    EXPECT_EQ(code.load(), 0) << "10: no receiver, 11: no window, 12: no ring, 13: the post was lost";
}

TEST_F(PostRings, AProgramEndingWhileARingIsMadeStopsNothing) {
    // The end of a program this one talked to comes while a ring is being asked for: the program
    // goes on (it once hung, its reader and its posting thread each waiting for the other).
    OnMessage(kMark, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
    auto child = hu::StartChild("ring_racer", {});
    std::atomic<int> code{-1};
    std::thread waiter([&] { code = child.Wait(); });
    if (!PumpUntil([&] { return code.load() != -1; })) child.Kill();
    waiter.join();
    EXPECT_EQ(code.load(), 0) << "137: the program hung; 10-13: a step failed";
    EXPECT_TRUE(PumpUntil([&] { return taken_ == 1; }));
}

TEST_F(PostRings, AForgedRingIsRefusedOrLetGoAndSpoilsOnlyItsOwnPosts) {
    RawClient raw;
    ASSERT_TRUE(raw.Open());
    // Not sealed against shrinking: it could be cut under the reader, so it is not taken at all.
    ForgedRing loose(false);
    ASSERT_NE(loose.h, nullptr);
    loose.Put(0, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(receiver_)), kSeq, 100);
    loose.h->head.store(1);
    ASSERT_TRUE(loose.Give(raw, receiver_, 70001));

    // Sealed: of its posts, those to a window that is not the thread's and those whose parameters
    // are addresses are dropped; the rest arrive in order.
    ForgedRing ring(true);
    ASSERT_NE(ring.h, nullptr);
    const auto self = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(receiver_));
    ring.Put(0, self, kSeq, 1);
    ring.Put(1, 0x7ff0, kSeq, 2);        // no such window
    ring.Put(2, self, WM_SETTEXT, 3);    // a message whose lParam is an address
    ring.Put(3, self, kSeq, 4, false);   // taken by its writer, not yet written: what follows waits
    ring.Put(4, self, kSeq, 5);
    ring.h->head.store(5);
    ASSERT_TRUE(ring.Give(raw, receiver_, 70002));
    ASSERT_TRUE(PumpUntil([&] { return taken_ >= 1; }));
    Pump(50);
    EXPECT_EQ(seen_[0], (std::vector<long>{1})) << "the loose ring's post came through, or a slot was taken unwritten";
    EXPECT_EQ(ring.h->tail.load(), 3u);
    ring.Put(3, self, kSeq, 4);
    ASSERT_TRUE(PostMessageW(receiver_, WM_NULL, 0, 0));  // a look at the queue
    ASSERT_TRUE(PumpUntil([&] { return taken_ >= 3; }));
    Pump(50);
    EXPECT_EQ(seen_[0], (std::vector<long>{1, 4, 5})) << "the order changed";
    EXPECT_EQ(Count(WM_SETTEXT, receiver_), 0);
    EXPECT_EQ(RingMappings("forged-ring"), 3) << "two of them this test's own: the loose ring was taken, or not the other";
    EXPECT_EQ(ring.h->tail.load(), 5u) << "the reader did not say what it took";

    // A head past what the ring holds: the ring is let go, the thread goes on.
    ring.Put(5, self, kSeq, 6);
    ring.h->head.store(5 + wce::wm::kPostRingSlots + 1);
    ASSERT_TRUE(PostMessageW(receiver_, kSeq, 0, 7));
    ASSERT_TRUE(PumpUntil([&] { return RingMappings("forged-ring") == 2; }));
    ASSERT_TRUE(PumpUntil([&] { return taken_ == 4; }));
    EXPECT_EQ(seen_[0].back(), 7);
    EXPECT_NE(OwnLog().find("wrote past its post ring's end"), std::string::npos);
}

}  // namespace
