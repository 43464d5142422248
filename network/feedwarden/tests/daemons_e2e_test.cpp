// Both programs from a client window: a GET into the channel, and a refused foreign window.
#include "network/feedwarden/tests/e2e_fixture.h"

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
