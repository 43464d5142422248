// Both programs from a client window: a killed requester's channel is held for the release delay.
#include <cstdlib>

#include "network/feedwarden/broker.h"
#include "network/feedwarden/tests/e2e_fixture.h"

using namespace e2e;

namespace {

constexpr DWORD kHoldMs = 3000;

class ReleaseDaemons : public Daemons {
public:
    static void SetUpTestSuite() {
        // The daemon's test-only setting shortens the 20-second hold.
        ::setenv(hu::net::CHttpBroker::kReleaseDelayTestVariable, std::to_string(kHoldMs).c_str(), 1);
        Daemons::SetUpTestSuite();
    }

protected:
    // The channel a request finished on (it must finish).
    int FinishedChannel(UINT base) {
        EXPECT_TRUE(PumpUntil(
            [&] {
                for (auto& s : ToClient(base))
                    if (s.msg == base && s.lp == 0) return true;
                return false;
            },
            15000));
        for (auto& s : ToClient(base))
            if (s.msg == base && s.lp == 0) return static_cast<int>(s.wp);
        return -1;
    }
};

TEST_F(ReleaseDaemons, AKilledRequesterFreesItsChannelAfterTheDelay) {
    nettest::TestServer stall([](const nettest::HttpRequest&, nettest::Conn& c) { c.Sleep(20000); });
    nettest::TestServer fast([](const nettest::HttpRequest&, nettest::Conn& c) {
        c.Send(nettest::Response(200, "fast"));
    });
    auto fastRecord = [&](UINT base) {
        auto r = Record("http://127.0.0.1:" + std::to_string(fast.Port()) + "/f", base);
        r.expectedSize = 4;
        return r;
    };
    // A request that hangs on channel 0; the requester's window comes with the started message.
    auto hang = Record("http://127.0.0.1:" + std::to_string(stall.Port()) + "/s", kBase);
    hang.expectedSize = 100;
    hang.timeoutMs = 20000;
    ASSERT_EQ(Send(hang), 1);
    ASSERT_TRUE(PumpUntil([&] { return Count(kBase, client_) >= 1; }, 15000));
    HWND requester = reinterpret_cast<HWND>(ToClient(kBase)[0].wp);
    DWORD pid = 0;
    GetWindowThreadProcessId(requester, &pid);
    ASSERT_NE(pid, 0u);
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(TerminateProcess(process, 9));
    ASSERT_EQ(WaitForSingleObject(process, wmtest::kWaitLimitMs), WAIT_OBJECT_0);
    CloseHandle(process);
    DWORD killed = GetTickCount();

    // Within the hold the channel stays busy: the next request takes channel 1.
    ASSERT_EQ(Send(fastRecord(kBase + 16)), 1);
    ASSERT_LT(GetTickCount() - killed, kHoldMs - 500);
    EXPECT_EQ(FinishedChannel(kBase + 16), 1);

    // After the hold, channel 0 is free again and its mutex (abandoned by the killed requester)
    // does not block the next transfer.
    // (A busy daemon sees the kill, and so starts the hold, late: until it frees the channel, the
    // next request finishes on another, and the test asks again.)
    Pump(static_cast<int>(kHoldMs + 1000 - std::min<DWORD>(GetTickCount() - killed, kHoldMs)));
    int channel = -1;
    for (UINT base = kBase + 32, tries = 0; channel != 0 && tries < 60; base += 16, ++tries) {
        if (tries) Pump(1000);
        ASSERT_EQ(Send(fastRecord(base)), 1);
        channel = FinishedChannel(base);
    }
    EXPECT_EQ(channel, 0);
    hu::net::SharedBlock block;
    ASSERT_TRUE(block.Open(hu::net::ChannelBlockName(0), kChannelBlockSize));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.Data()), 4), "fast");
    // The killed requester told its client nothing after the start.
    EXPECT_EQ(ToClient(kBase).size(), 1u);
}

}  // namespace
