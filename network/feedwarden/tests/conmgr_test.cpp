// The connection manager: Wi-Fi states to connection states, its messages and the start-up read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/ipc/http_record.h"
#include "network/feedwarden/conmgr.h"
#include "platform/core/debug.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/as_program.h"
#include "tests/support/child.h"

using namespace hu::ipc;
using namespace hu::net;
using namespace wmtest;

namespace {

// A program that tells the connection manager "connected" (5) by both messages and ends.
HU_CHILD(state_poster) {
    HWND mgr = FindWindowW(nullptr, kConMgrWindow);
    if (!mgr) return 2;
    PostMessageW(mgr, kMsgWifiState, 5, 0);
    PostMessageW(mgr, kMsgNetworkState, 5, 0);
    return 0;
}

std::string OwnLog() {
    std::ifstream f(wce::DebugLogPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::size_t CountIn(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ConMgr : public ServerSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(CWindowBase::RegisterClass(nullptr, kFeedwardenWindow, u""));
        RECT rc{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
        ASSERT_TRUE(mgr_.Create(0, kConMgrWindow, 0, rc, nullptr, nullptr));
    }
    void TearDown() override {
        if (IsWindow(mgr_.GetWindow())) DestroyWindow(mgr_.GetWindow());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi");
    }
    static void SetWifi(DWORD state) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", 0, nullptr, 0, 0, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"State", 0, REG_DWORD, reinterpret_cast<BYTE*>(&state), sizeof state);
        RegCloseKey(key);
    }
    CWifiConMgr mgr_;
};

TEST(ConMgrMapping, WifiStatesAndSetState) {
    std::pair<DWORD, int> cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 3}, {6, 4}, {7, 0}, {0xFFFFFFFF, 0}};
    for (auto [wifi, state] : cases) EXPECT_EQ(MapWifiState(wifi), state) << wifi;
    CConMgr plain;
    EXPECT_EQ(plain.GetState(), 0);
    EXPECT_TRUE(plain.SetState(3));
    EXPECT_FALSE(plain.SetState(3));  // the current value
    EXPECT_FALSE(plain.SetState(4));  // above 3
    EXPECT_EQ(plain.GetState(), 3);
    plain.OnNetworkState(1);  // the plain manager takes the value as it is
    EXPECT_EQ(plain.GetState(), 1);
    EXPECT_EQ(plain.Query(), 0);
}

TEST_F(ConMgr, MessagesChangeTheState) {
    struct Step {
        UINT msg;
        WPARAM wifi;
        int state;
    } steps[] = {
        {kMsgWifiState, 5, 3}, {kMsgWifiState, 3, 1}, {kMsgWifiState, 6, 1}, {kMsgNetworkState, 5, 3},
        {kMsgWifiState, 6, 3}, {kMsgWifiState, 2, 0}, {kMsgNetworkState, 4, 1}, {WM_USER, 5, 1},
    };
    for (auto& s : steps) {
        PostMessageW(mgr_.GetWindow(), s.msg, s.wifi, 0);
        Pump(50);
        EXPECT_EQ(mgr_.GetState(), s.state) << s.msg << " " << s.wifi;
    }
    // The Wi-Fi manager broadcasts: a top-level window hears it.
    PostMessageW(HWND_BROADCAST, kMsgWifiState, 5, 0);
    EXPECT_TRUE(PumpUntil([&] { return mgr_.GetState() == 3; }));
}

TEST_F(ConMgr, OnlyTheWifiManagerSetsTheState) {
    // Another program's states, posted straight to the window: ignored, each with its line.
    hu::ChildProcess other = hu::StartChild("state_poster");
    const std::string ignored = "network state from process " + std::to_string(other.pid) + " ";
    ASSERT_EQ(other.Wait(), 0);
    EXPECT_TRUE(PumpUntil([&] { return CountIn(OwnLog(), ignored) == 2; }));
    EXPECT_EQ(mgr_.GetState(), 0);
    // The same program installed as the Wi-Fi manager: taken, also once it has ended before its
    // states are handled.
    PROCESS_INFORMATION wifi = hu::StartAsProgram(kWifiManagerProgram, "--child state_poster");
    ASSERT_NE(wifi.hProcess, nullptr);
    EXPECT_EQ(hu::WaitProgram(wifi), 0);
    EXPECT_TRUE(PumpUntil([&] { return mgr_.GetState() == 3; }));
}

TEST_F(ConMgr, StartReadsTheRegistryState) {
    mgr_.Start();  // no key: nothing
    Pump(100);
    EXPECT_EQ(mgr_.GetState(), 0);
    SetWifi(6);  // a strength report is not a state to post
    mgr_.Start();
    Pump(100);
    EXPECT_EQ(mgr_.GetState(), 0);
    SetWifi(5);
    mgr_.Start();
    EXPECT_TRUE(PumpUntil([&] { return mgr_.GetState() == 3; }));
}

}  // namespace
