// Both programs from a client window: ten requests on ten channels, the eleventh refused.
#include "network/feedwarden/tests/e2e_fixture.h"

using namespace e2e;

namespace {

// Sends eleven requests to a server that holds each answer for 1.5 seconds, so ten are still
// running when the last one arrives. It then sorts the messages by request to find one refusal and
// ten different channels.
TEST_F(Daemons, TenConcurrentRequestsAndTheEleventhRefused) {
    nettest::TestServer srv([](const nettest::HttpRequest&, nettest::Conn& c) {
        c.Sleep(1500);
        c.Send(nettest::Response(200, "slow"));
    });
    for (UINT i = 0; i < 11; ++i) {
        // Bases lie 16 apart so that the messages of one request cannot be taken for another's.
        auto r = Record("http://127.0.0.1:" + std::to_string(srv.Port()) + "/s", kBase + 16 * i);
        r.expectedSize = 4;
        EXPECT_EQ(Send(r), 1);
    }
    auto finished = [&] {
        int n = 0;
        // A finished request posts its base message with lParam 0; the refusal comes at base + 2
        // and is not counted, hence ten and not eleven.
        for (UINT i = 0; i < 11; ++i)
            for (auto& s : ToClient(kBase + 16 * i))
                if (s.msg == kBase + 16 * i && s.lp == 0) ++n;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return finished() == 10; }, 30000));
    int refused = 0;
    std::vector<bool> channels(kHttpChannels, false);
    for (UINT i = 0; i < 11; ++i) {
        auto msgs = ToClient(kBase + 16 * i);
        if (msgs.size() == 1 && msgs[0].msg == kBase + 16 * i + 2) {
            EXPECT_EQ(msgs[0].wp, kErrAllChannelsBusy);
            EXPECT_EQ(msgs[0].lp, 0);
            ++refused;
        } else {
            ASSERT_FALSE(msgs.empty());
            // The last message carries the channel in wParam; at() throws if it is out of range.
            channels.at(msgs.back().wp) = true;
        }
    }
    EXPECT_EQ(refused, 1);
    for (bool used : channels) EXPECT_TRUE(used);
}

}  // namespace
