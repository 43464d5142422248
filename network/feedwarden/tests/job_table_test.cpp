// The job workers and table: triggers, deferral, periods, busy jobs, and the job messages' gating.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "common/ipc/content_record.h"
#include "network/feedwarden/content_jobs.h"
#include "network/feedwarden/feedwarden_main.h"
#include "network/feedwarden/tests/content_server.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"

using namespace hu::ipc;
using namespace hu::net;
using namespace contenttest;

namespace {

// Runs content jobs against a local server and checks when a trigger becomes a request, what it
// carries and which events come back. Done supplies the replies, TestSettings points the settings
// at the server's port and collects posted events, and the tests drive the job table directly or
// through the job messages of CFeedwardenMain. Runs happen apart from the test's own thread, so a
// test polls with WaitFor for what must happen and sleeps a fixed time to show that something does
// not. Setup has to come before a trigger counts.
bool WaitFor(const std::function<bool()>& pred, int ms = 60000) {  // a limit no load reaches
    for (int i = 0; i < ms / 10 && !pred(); ++i) Sleep(10);
    return pred();
}

// Counts what the server has recorded, which can be ahead of the job: a request shows here while
// its worker is still handling the reply.
int CountJob(ContentServer& srv, std::uint32_t job) {
    int n = 0;
    for (auto& r : srv.Requests()) n += r.job == job;
    return n;
}

// Settings that record events, talk to the test's content server and know a client window.
struct TestSettings {
    explicit TestSettings(std::uint16_t port) {
        WSADATA wsa{};
        EXPECT_EQ(WSAStartup(0x0202, &wsa), 0);
        EXPECT_TRUE(s.CreateMemories());
        CreateDirectoryW(u"\\Temp", nullptr);
        s.host = "127.0.0.1";
        s.port = port;
        // Runs may post while the test reads the list, so both sides take mu; wp is kept whole,
        // with the event in its upper half.
        s.post = [this](HWND, UINT, WPARAM wp, LPARAM) {
            std::lock_guard<std::mutex> g(mu);
            events.push_back(static_cast<std::uint32_t>(wp));
        };
        s.alive = [this](HWND) { return alive.load(); };
        ContentRequestRecord rec{};
        rec.clientWindow = 0x55;
        rec.clientMessage = 2135;
        const std::u16string one = u"\\Temp\\j1.bin", three = u"\\Temp\\j3.bin";
        // copy writes no terminator; the zeroed record supplies it.
        one.copy(rec.path1, one.size());
        three.copy(rec.path3, three.size());
        s.Setup(rec);
    }
    ~TestSettings() { WSACleanup(); }
    std::vector<std::uint32_t> Events() {
        std::lock_guard<std::mutex> g(mu);
        return events;
    }
    CContentSettings s;
    std::atomic<bool> alive{true};
    std::mutex mu;
    std::vector<std::uint32_t> events;  // event << 16 | job
};

// The second Header argument matches the body for traffic (7 + 25 + 4 = 36 bytes) and for the
// default reply (4 for "body"); the pictures reply passes 0 with 16 bytes following.
Reply Done(const Request& r) {
    if (r.job == kJobTraffic) return Reply{Header(0, 36) + "VxSTPEG" + std::string(25, '\0') + Be32(0)};
    if (r.job == kJobPictures) return Reply{Header(0, 0) + std::string(12, '\0') + "0000", 800};
    return Reply{Header(0, 4) + "body"};
}

TEST(JobTable, TriggerDeferPeriodsAndSecondSetup) {
    ContentServer srv(Done);
    TestSettings t(srv.Port());
    // Declared after t, so it is destroyed before the settings it was given.
    CContentJobTable table(20);
    // Before the first content request nothing runs.
    table.Trigger(kJobFile1, 1, false);
    EXPECT_FALSE(table.Started());
    table.Setup(&t.s, 11, 22);
    ASSERT_TRUE(table.Started());
    for (std::uint32_t n : {kJobTraffic, kJobContent, kJobPictures, kJobFile1, kJobFile3}) ASSERT_NE(table.Job(n), nullptr);

    table.Trigger(kJobContent, 7, false);
    // Waits for pending as well as the request, because the server sees the request before the job
    // has finished with it.
    ASSERT_TRUE(WaitFor([&] { return CountJob(srv, kJobContent) == 1 && !table.Job(kJobContent)->pending; }));
    Request r = srv.Requests()[0];
    EXPECT_EQ(r.a, 11u);
    EXPECT_EQ(r.b, 22u);
    EXPECT_EQ(r.param, 7u);

    // Deferred: pending, no run until the trigger events are signalled.
    table.Trigger(kJobFile3, 9, true);
    Sleep(200);
    EXPECT_EQ(CountJob(srv, kJobFile3), 0);
    EXPECT_TRUE(table.Job(kJobFile3)->pending);
    table.TriggerAll();
    ASSERT_TRUE(WaitFor([&] { return CountJob(srv, kJobFile3) == 1; }));
    // Leaves time for a wrong run of kJobFile1 to show, which would also reveal that the trigger
    // before Setup had been kept.
    Sleep(100);
    EXPECT_EQ(CountJob(srv, kJobFile1), 0);  // signalled but not pending: no run

    // A second content request changes the header words and clears pending, workers stay.
    table.Trigger(kJobFile1, 4, true);
    table.Setup(&t.s, 33, 44);
    EXPECT_FALSE(table.Job(kJobFile1)->pending);
    table.Trigger(kJobFile1, 4, false);
    ASSERT_TRUE(WaitFor([&] { return CountJob(srv, kJobFile1) == 1; }));
    EXPECT_EQ(srv.Requests().back().a, 33u);
    EXPECT_EQ(srv.Requests().back().b, 44u);

    // Periods count one-second ticks (20 ms here): 2 s runs every other tick while the client lives.
    table.Trigger(kJobPeriodTraffic, 2, false);
    EXPECT_EQ(table.Job(kJobTraffic)->worker.periodMs, 2000u);
    ASSERT_TRUE(WaitFor([&] { return CountJob(srv, kJobTraffic) >= 3; }));
    t.alive = false;
    // A dead client window makes the worker drop its period to 0; the count is taken after that,
    // and 300 ms would have held several more runs.
    ASSERT_TRUE(WaitFor([&] { return table.Job(kJobTraffic)->worker.periodMs == 0; }));
    int runs = CountJob(srv, kJobTraffic);
    Sleep(300);
    EXPECT_EQ(CountJob(srv, kJobTraffic), runs);
    table.StopAll();
}

TEST(JobTable, ABusyJobIgnoresMessagesAndAFailedRunStaysPending) {
    ContentServer srv([](const Request& r) {
        if (r.job == kJobFile3) return Reply{Header(500, 0)};
        return Done(r);
    });
    TestSettings t(srv.Port());
    CContentJobTable table(20);
    std::atomic<int> failed{0};
    table.onFailed = [&] { ++failed; };
    table.Setup(&t.s, 1, 2);
    table.Trigger(kJobPictures, 5, false);
    // The second trigger must meet a running job; sent earlier, its 9 could still replace the 5.
    ASSERT_TRUE(WaitFor([&] { return table.Job(kJobPictures)->worker.Busy(); }));
    table.Trigger(kJobPictures, 9, false);
    EXPECT_EQ(table.Job(kJobPictures)->param, 5u);
    ASSERT_TRUE(WaitFor([&] { return !table.Job(kJobPictures)->worker.Busy() && !table.Job(kJobPictures)->pending; }));
    // A second run queued by the ignored trigger would reach the server in this time.
    Sleep(100);
    ASSERT_EQ(CountJob(srv, kJobPictures), 1);
    EXPECT_EQ(srv.Requests()[0].param, 5u);

    table.Trigger(kJobFile3, 1, false);
    ASSERT_TRUE(WaitFor([&] { return failed == 1; }));
    EXPECT_TRUE(table.Job(kJobFile3)->pending);
    auto ev = t.Events();
    // The reply's status 500 is reported as kEvStatus400, and the job stays pending.
    EXPECT_EQ(ev.back(), (kEvStatus400 << 16) | kJobFile3);
    table.StopAll();
}

TEST(JobMessages, TheConnectionStateGatesAndDefers) {
    ContentServer srv(Done);
    WSADATA wsa{};
    ASSERT_EQ(WSAStartup(0x0202, &wsa), 0);
    CFeedwardenMain main;
    main.Settings().host = "127.0.0.1";
    main.Settings().port = srv.Port();
    std::mutex mu;
    std::vector<std::uint32_t> events;
    main.Settings().post = [&](HWND, UINT, WPARAM wp, LPARAM) {
        std::lock_guard<std::mutex> g(mu);
        events.push_back(static_cast<std::uint32_t>(wp));
    };
    main.Settings().alive = [](HWND) { return true; };
    ContentRequestRecord rec{};
    rec.clientWindow = 0x55;
    rec.clientMessage = 2135;
    main.Settings().Setup(rec);
    main.Jobs().Setup(&main.Settings(), 1, 2);
    // Hands over the events and empties the list, so a check sees just what came since the last
    // one.
    auto take = [&] {
        std::lock_guard<std::mutex> g(mu);
        auto out = events;
        events.clear();
        return out;
    };

    // Not connected: the first 1021 is kept pending without an event; later ones get event 0.
    main.ConMgr()->SetState(0);
    main.OnJobMessage(kJobContent, 7);
    EXPECT_TRUE(main.Jobs().Job(kJobContent)->pending);
    main.OnJobMessage(kJobContent, 8);
    main.OnJobMessage(kJobFile1, 8);
    main.ConMgr()->SetState(1);
    main.OnJobMessage(kJobFile3, 8);
    // The upper half is the connection state at the time: 0 for the second kJobContent and for
    // kJobFile1, 1 for kJobFile3. The ignored 8 leaves the kept parameter at 7.
    EXPECT_EQ(take(), (std::vector<std::uint32_t>{kJobContent, kJobFile1, (1u << 16) | kJobFile3}));
    EXPECT_EQ(main.Jobs().Job(kJobContent)->param, 7u);
    // Periods are taken in any state.
    main.OnJobMessage(kJobPeriodContent, 60);
    EXPECT_EQ(main.Jobs().Job(kJobContent)->worker.periodMs, 60000u);
    Sleep(200);
    EXPECT_TRUE(srv.Requests().empty());

    // Connected: the job runs.
    main.ConMgr()->SetState(3);
    main.OnJobMessage(kJobFile1, 3);
    ASSERT_TRUE(WaitFor([&] { return CountJob(srv, kJobFile1) == 1; }));
    // The content request of another dwData or magic changes nothing.
    ContentRequestRecord bad{};
    // The dwData and size are those of a content request; the magic is what differs.
    bad.magic = 5002;
    COPYDATASTRUCT cds{kContentRequestCopyData, sizeof bad, &bad};
    EXPECT_EQ(main.OnCopyData(nullptr, &cds), 0);
    // The post callback uses mu and events, which are destroyed before main, so the jobs stop
    // first.
    main.Jobs().StopAll();
    WSACleanup();
}

}  // namespace
