// The HTTP broker: lowest free channel, the eleventh request refused, release after the delay.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "network/feedwarden/broker.h"
#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"

using namespace hu::ipc;

namespace {

// Drives the broker through a subclass whose hooks replace the requester process, the release
// delay and the posting of messages. Events stand in for time: a requester runs until its ended
// event is set, and a delay lasts until clock is set, so a test decides when a stage passes. The
// hooks record their calls under mu, because broker threads may make them, and the tests poll
// these records with WaitFor.
struct Posted {
    std::uint32_t window;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// Requesters are events the test sets to end them; the release delay waits on a test event.
class FakeBroker : public hu::net::CHttpBroker {
public:
    FakeBroker() {
        // Manual-reset events stay set for later waits too, so a test that reuses a channel has to
        // reset its event.
        for (auto& e : ended) e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        clock = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~FakeBroker() override {
        // The events are set before WaitIdle, or threads blocked in WaitRequester or Delay would
        // keep it waiting. This must happen here, while the overrides still exist, and the handles
        // close only after the last wait.
        SetEvent(clock);
        for (auto& e : ended) SetEvent(e);
        WaitIdle();
        for (auto& e : ended) CloseHandle(e);
        CloseHandle(clock);
    }
    HANDLE StartRequester(int channel) override {
        std::lock_guard<std::mutex> g(mu);
        started.push_back(channel);
        // The attempt is already recorded when a start fails, so tests can count it; a null handle
        // reports the failure.
        return channel == failChannel ? nullptr : ended[channel];
    }
    void WaitRequester(HANDLE p) override { WaitForSingleObject(p, INFINITE); }
    void Delay(DWORD ms) override {
        {
            // The lock ends before the wait below; held through it, it would block the other hooks
            // and the test itself.
            std::lock_guard<std::mutex> g(mu);
            delays.push_back(ms);
        }
        WaitForSingleObject(clock, INFINITE);
    }
    void Post(std::uint32_t w, UINT m, WPARAM wp, LPARAM lp) override {
        std::lock_guard<std::mutex> g(mu);
        posted.push_back({w, m, wp, lp});
    }
    std::vector<int> Started() {
        std::lock_guard<std::mutex> g(mu);
        return started;
    }
    HANDLE ended[kHttpChannels];
    HANDLE clock;
    int failChannel = -1;
    std::mutex mu;
    std::vector<int> started;
    std::vector<DWORD> delays;
    std::vector<Posted> posted;
};

bool WaitFor(const std::function<bool()>& pred) {
    // At most 6000 sleeps of 10 ms, about 60 seconds; the final call of pred counts a success that
    // came during the last sleep.
    for (int i = 0; i < 6000 && !pred(); ++i) Sleep(10);  // a limit no load reaches
    return pred();
}

HttpRequestRecord Rec(std::uint32_t n) {
    HttpRequestRecord r{};
    // Window and kind both come from n, so a record can be checked without knowing which channel
    // took it.
    r.clientWindow = 0x100 + n;
    r.messageBase = 4000;
    r.kind = n;
    return r;
}

TEST(Broker, TenChannelsThenRefusalThenReleaseAfterTheDelay) {
    FakeBroker b;
    ASSERT_TRUE(b.CreateChannels());
    for (std::uint32_t i = 0; i < 11; ++i) b.Submit(Rec(i));
    ASSERT_TRUE(WaitFor([&] { return b.Started().size() == 10; }));
    {
        std::lock_guard<std::mutex> g(b.mu);
        ASSERT_EQ(b.posted.size(), 1u);
        // The refused request is the eleventh, n = 10: window 0x100 + 10 = 0x10A and message 4000
        // + 2.
        EXPECT_EQ(b.posted[0].window, 0x10Au);
        EXPECT_EQ(b.posted[0].msg, 4002u);
        EXPECT_EQ(b.posted[0].wp, kErrAllChannelsBusy);
        EXPECT_EQ(b.posted[0].lp, 0);
    }
    // Each channel block holds its request's record.
    for (int ch = 0; ch < kHttpChannels; ++ch) {
        hu::net::SharedBlock blk;
        ASSERT_TRUE(blk.Open(hu::net::ChannelBlockName(ch), kChannelBlockSize));
        HttpRequestRecord got;
        std::memcpy(&got, blk.Data(), sizeof got);
        EXPECT_EQ(got.clientWindow - 0x100, got.kind);
    }
    // Channel 3's requester ends: the channel stays busy through the delay, then is free.
    SetEvent(b.ended[3]);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(b.mu);
        return !b.delays.empty();
    }));
    // A recorded delay means the release has reached Delay, which cannot return before clock is
    // set, so this check does not race.
    EXPECT_TRUE(b.Busy(3));
    {
        std::lock_guard<std::mutex> g(b.mu);
        EXPECT_EQ(b.delays, std::vector<DWORD>{20000});
    }
    SetEvent(b.clock);
    ASSERT_TRUE(WaitFor([&] { return !b.Busy(3); }));
    // Without the reset, the next requester on channel 3 would seem to have ended at once.
    ResetEvent(b.ended[3]);
    b.Submit(Rec(20));
    ASSERT_TRUE(WaitFor([&] { return b.Started().size() == 11; }));
    EXPECT_EQ(b.Started().back(), 3);
}

TEST(Broker, ARequesterThatCannotStartFreesTheChannelAtOnce) {
    FakeBroker b;
    ASSERT_TRUE(b.CreateChannels());
    b.failChannel = 0;
    b.Submit(Rec(1));
    // The start count is needed too, since a channel that is not busy may also be one not yet
    // tried.
    ASSERT_TRUE(WaitFor([&] { return !b.Busy(0) && b.Started().size() == 1; }));
    EXPECT_TRUE(b.delays.empty());
    EXPECT_TRUE(b.posted.empty());
}

}  // namespace
