// The requester's channel transfer: channel names, messages to the client, abandoned mutex, no block.
#include <gtest/gtest.h>

#include <thread>

#include "network/common/channel.h"
#include "network/http/tests/test_util.h"
#include "network/http/transfer.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/net/tests/support/test_server.h"
#include "tests/support/child.h"

using namespace hu::ipc;
using httptest::Record;

namespace {

// The transfer tests run RunChannelTransfer inside the test process and judge it by its return
// code, the messages passed to the send callback and the bytes left in the shared block. Each
// creates the block under the name of its channel, copies a record to its start and then starts
// the transfer with the same channel number. The reply is written over the record, so a second run
// needs the record copied in again. Sent keeps the four arguments of one message, and a vector of
// them keeps the order in which they were sent.
struct Sent {
    std::uint32_t client;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// The requester started by the content daemon, which owns "VxWibro".
hu::net::RequestOrigin FromTheDaemon(std::uint32_t) { return {100, true, 200}; }

HU_CHILD(abandon_mutex) {
    HANDLE m = CreateMutexW(nullptr, FALSE, hu::net::ChannelMutexName(std::stoi(args.at(0))).c_str());
    // FALSE above creates the mutex without an owner, so this wait is what takes it. Ending
    // without ReleaseMutex then leaves it abandoned.
    WaitForSingleObject(m, INFINITE);
    return 0;  // ends holding it
}

TEST(Channel, Names) {
    // The channel number is padded to two digits, and one letter separates the block's name from
    // the mutex's name.
    EXPECT_EQ(hu::net::ChannelBlockName(3), u"HTTP_SharedS03");
    EXPECT_EQ(hu::net::ChannelMutexName(7), u"HTTP_SharedM07");
}

TEST(Channel, TransferThroughTheBlockAfterAnAbandonedMutex) {
    nettest::TestServer srv([](const nettest::HttpRequest& r, nettest::Conn& c) { c.Send(nettest::Response(200, std::string(r.target == "/big" ? 9000 : 5, 'h'))); });
    hu::net::SharedBlock block;
    ASSERT_TRUE(block.Create(hu::net::ChannelBlockName(7), kChannelBlockSize));
    auto child = hu::StartChild("abandon_mutex", {"7"});
    // The child must be gone before the transfer starts, otherwise the mutex would still have a
    // living owner instead of being abandoned.
    ASSERT_EQ(child.Wait(), 0);

    auto rec = Record("http://127.0.0.1:" + std::to_string(srv.Port()) + "/x");
    rec.clientWindow = 0x1234;
    rec.expectedSize = 0;
    std::memcpy(block.Data(), &rec, sizeof rec);
    std::vector<Sent> sent;
    hu::net::HttpGetEngine engine;
    std::atomic<int> mode{0};
    auto record = [&](std::uint32_t c, UINT m, WPARAM w, LPARAM l) { sent.push_back({c, m, w, l}); };
    DWORD code = hu::net::RunChannelTransfer(7, 0x99, engine, mode, record, FromTheDaemon);
    EXPECT_EQ(code, 1u);
    // Three messages are checked by position, so four means at least one more came between the
    // size and the finish.
    ASSERT_GE(sent.size(), 4u);
    for (auto& s : sent) EXPECT_EQ(s.client, 0x1234u);
    EXPECT_EQ(sent[0].msg, 3000u);  // started, with the requester's window
    EXPECT_EQ(sent[0].wp, 0x99u);
    // The three messages checked here share the number 3000, so lParam tells them apart: 1 for
    // started, 2 for the size, 0 for finished.
    EXPECT_EQ(sent[0].lp, 1);
    EXPECT_EQ(sent[1].msg, 3000u);  // the size the server announced
    EXPECT_EQ(sent[1].wp, 5u);
    EXPECT_EQ(sent[1].lp, 2);
    EXPECT_EQ(sent.back().msg, 3000u);  // finished on channel 7
    EXPECT_EQ(sent.back().wp, 7u);
    EXPECT_EQ(sent.back().lp, 0);
    // A GET reply starts at byte 0 of the block, with no length word in front.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.Data()), 5), "hhhhh");

    // A failure reports M+2 with the code and the status as detail.
    std::strcpy(rec.url, ("http://127.0.0.1:" + std::to_string(srv.Port()) + "/big").c_str());
    rec.expectedSize = 9000;
    // The first reply overwrote the start of the record, so it must be copied in again before the
    // second run.
    std::memcpy(block.Data(), &rec, sizeof rec);
    sent.clear();
    hu::net::RunChannelTransfer(7, 0x99, engine, mode, record, FromTheDaemon);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().msg, 3002u);
    EXPECT_EQ(sent.back().wp, kErrTooMuch);
    // The status is still 200 because the server answered well; the 9000 bytes were simply more
    // than the channel takes.
    EXPECT_EQ(sent.back().lp, 200);
}

TEST(Channel, SizeUnknownFileAnswered404ReportsTheStatusAndKeepsTheFile) {
    nettest::TestServer srv([](const nettest::HttpRequest&, nettest::Conn& c) { c.Send(nettest::Response(404, "gone")); });
    hu::net::SharedBlock block;
    ASSERT_TRUE(block.Create(hu::net::ChannelBlockName(4), kChannelBlockSize));
    httptest::MakeTempFolder();
    // The old file has 100000 bytes and the 404 body only 4, so a replaced or overwritten file
    // can't pass the comparison at the end.
    const std::string old = nettest::Pattern(100000);
    httptest::WriteHost(httptest::HostPath("\\Temp\\old.bin"), old);
    auto rec = Record("http://127.0.0.1:" + std::to_string(srv.Port()) + "/old.bin");
    rec.expectedSize = kSizeUnknown;
    std::strcpy(rec.localPath, "\\Temp\\old.bin");
    std::memcpy(block.Data(), &rec, sizeof rec);
    std::vector<Sent> sent;
    hu::net::HttpGetEngine engine;
    std::atomic<int> mode{0};
    hu::net::RunChannelTransfer(4, 0x99, engine, mode,
                                [&](std::uint32_t c, UINT m, WPARAM w, LPARAM l) { sent.push_back({c, m, w, l}); },
                                FromTheDaemon);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().msg, 3002u);
    EXPECT_EQ(sent.back().wp, 404u);
    EXPECT_EQ(sent.back().lp, 404);
    EXPECT_TRUE(httptest::ReadHost(httptest::HostPath("\\Temp\\old.bin")) == old);
}

TEST(Channel, ARefusedRecordGetsNoMessageAndFreesTheChannel) {
    hu::net::SharedBlock block;
    ASSERT_TRUE(block.Create(hu::net::ChannelBlockName(5), kChannelBlockSize));
    struct Case {
        const char* name;
        std::uint32_t base;
        // The last origin would be accepted by itself (flag true, 100 equals 100), so that refusal
        // comes from the base: 0x10 + 2 is 0x12, WM_QUIT.
        hu::net::RequestOrigin origin;
    } cases[] = {
        {"a starter that owns neither window", 0x4000, {100, false, 200}},
        {"no window of that number", 0x4000, {100, false, 0}},
        {"the starter's own window, base 0x10 (M+2 is WM_QUIT, M is WM_CLOSE)", 0x10, {100, true, 100}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = Record("http://127.0.0.1:1/x");
        rec.clientWindow = 0x1234;
        rec.messageBase = c.base;
        std::memcpy(block.Data(), &rec, sizeof rec);
        hu::net::HttpGetEngine engine;
        std::atomic<int> mode{0};
        int calls = 0;
        std::uint32_t asked = 0;
        DWORD code = hu::net::RunChannelTransfer(
            5, 0x99, engine, mode, [&](std::uint32_t, UINT, WPARAM, LPARAM) { ++calls; },
            [&](std::uint32_t window) {
                asked = window;
                return c.origin;
            });
        EXPECT_EQ(code, 1001u);
        EXPECT_EQ(calls, 0);
        // The window lookup is required only for bases from WM_USER (0x400) up; for base 0x10 the
        // test leaves open whether it is made.
        if (c.base >= 0x400) {
            EXPECT_EQ(asked, 0x1234u);
        }
        // The channel mutex is free again for the next request.
        bool free = false;
        // A Win32 mutex can be taken again by the thread that owns it, so a wait on the test's own
        // thread would succeed even if the transfer had kept it. The join makes the result ready
        // before it is read.
        std::thread([&] {
            HANDLE m = CreateMutexW(nullptr, FALSE, hu::net::ChannelMutexName(5).c_str());
            // An abandoned mutex would return WAIT_ABANDONED, so this passes only if the mutex was
            // properly released.
            free = WaitForSingleObject(m, 0) == WAIT_OBJECT_0;
            if (free) ReleaseMutex(m);
            CloseHandle(m);
        }).join();
        EXPECT_TRUE(free);
    }
}

TEST(Channel, MissingBlockEndsWith1001AndSendsNothing) {
    hu::net::HttpGetEngine engine;
    std::atomic<int> mode{0};
    int calls = 0;
    EXPECT_EQ(hu::net::RunChannelTransfer(9, 0, engine, mode, [&](std::uint32_t, UINT, WPARAM, LPARAM) { ++calls; },
                                          FromTheDaemon),
              1001u);
    EXPECT_EQ(calls, 0);
}

}  // namespace
