// Both programs from a client window: a GET into the channel, and a refused foreign window.
#include "network/feedwarden/tests/e2e_fixture.h"
#include "platform/core/kernel.h"

using namespace e2e;

namespace {

TEST_F(Daemons, GetIntoTheChannelReportsStartSizeProgressAndFinish) {
    nettest::TestServer srv([](const nettest::HttpRequest&, nettest::Conn& c) {
        c.Send(nettest::Response(200, nettest::Pattern(3000)));
    });
    auto r = Record("http://127.0.0.1:" + std::to_string(srv.Port()) + "/data");
    ASSERT_EQ(Send(r), 1);
    ASSERT_TRUE(PumpUntil([&] { return Count(kBase, client_) >= 3 || Count(kBase + 2, client_) > 0; }, 15000));
    auto msgs = ToClient(kBase);
    ASSERT_GE(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].msg, kBase);  // started: the requester's window
    EXPECT_EQ(msgs[0].lp, 1);
    EXPECT_EQ(msgs[1].msg, kBase);  // the announced size
    EXPECT_EQ(msgs[1].wp, 3000u);
    EXPECT_EQ(msgs[1].lp, 2);
    EXPECT_EQ(msgs[msgs.size() - 2].msg, kBase + 1);
    EXPECT_EQ(msgs[msgs.size() - 2].wp, 100u);
    const Seen& done = msgs.back();
    ASSERT_EQ(done.msg, kBase);
    EXPECT_EQ(done.lp, 0);
    int channel = static_cast<int>(done.wp);
    ASSERT_LT(channel, kHttpChannels);
    hu::net::SharedBlock block;
    ASSERT_TRUE(block.Open(hu::net::ChannelBlockName(channel), kChannelBlockSize));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.Data()), 3000), nettest::Pattern(3000));
}

TEST_F(Daemons, ASecondStartEndsAtOnceAndTheFirstServesOn) {
    // As a launcher started again does: the daemon is started while one runs.
    HWND first = FindWindowW(nullptr, kFeedwardenWindow);
    ASSERT_NE(first, nullptr);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(kFeedwardenProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    CloseHandle(pi.hThread);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << "the second daemon stays";
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hProcess);
    int daemons = 0;
    for (auto& p : wce::kernel::ListProcesses()) daemons += p.exePath == kFeedwardenProgram ? 1 : 0;
    EXPECT_EQ(daemons, 1);
    EXPECT_EQ(FindWindowW(nullptr, kFeedwardenWindow), first);
}

TEST_F(Daemons, RecordNamingAnotherProcessWindowGetsNoReply) {
    auto r = Record("http://127.0.0.1:1/x");
    r.clientWindow = U32(FindWindowW(nullptr, kFeedwardenAliveWindow));
    EXPECT_EQ(Send(r), 0);
    // A content request naming a foreign window is refused the same way; other dwData give 0.
    EXPECT_EQ(Send(r, 4242), 0);
    Pump(300);
    EXPECT_TRUE(ToClient(kBase).empty());
}

}  // namespace
