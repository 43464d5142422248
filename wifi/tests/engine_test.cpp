// The Wi-Fi control object and its worker on the simulated adapter, with a clock the test moves:
// background auto-connect over the saved list (B, C, B), event 12 while the window is shown, with
// AutoConnect off, the saved list after a new and after a saved network connected, link-local
// addresses, the 30-second time-out, a Bluetooth network in use, the address test and name servers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/devices/named_queue.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"
#include "platform/wifi/backend.h"
#include "platform/wifi/sim_adapter.h"
#include "platform/wifi/wifi_block.h"
#include "wifi/AdapterList.h"
#include "wifi/NetwispDefs.h"
#include "wifi/WifiControl.h"
#include "wifi/WifiRegistry.h"

namespace {

using namespace wce::wifi;

// The engine's time, moved by the test: pauses pass at once, and the scan interval passes when the
// test says so.
class FakeClock : public CWifiClock {
public:
    FakeClock() : tick_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~FakeClock() override { CloseHandle(tick_); }
    DWORD Now() override { return now_.load(); }
    void Pause(DWORD ms) override { now_ += ms; }
    DWORD Wait(DWORD count, const HANDLE* handles, DWORD timeoutMs) override {
        std::vector<HANDLE> all(handles, handles + count);
        all.push_back(tick_);
        DWORD w = WaitForMultipleObjects(count + 1, all.data(), FALSE, INFINITE);
        if (w == WAIT_OBJECT_0 + count) {
            now_ += timeoutMs;
            return WAIT_TIMEOUT;
        }
        return w;
    }
    void Advance(DWORD ms) { now_ += ms; }
    void IntervalPasses() { SetEvent(tick_); }

private:
    std::atomic<DWORD> now_{100000};
    HANDLE tick_;
};

APINFO Profile(const std::string& ssid, ULONG privacy) {
    APINFO r{};
    r.wzcConfig.Length = sizeof r.wzcConfig;
    r.wzcConfig.Ssid.SsidLength = static_cast<ULONG>(ssid.size());
    std::memcpy(r.wzcConfig.Ssid.Ssid, ssid.data(), ssid.size());
    r.wzcConfig.Privacy = privacy;
    r.wzcConfig.InfrastructureMode = Ndis802_11Infrastructure;
    return r;
}

std::string PreferredSsid() {
    InterfaceState st;
    if (CurrentBackend()->Query(u"NETRTWLANU1", &st) || st.preferred.empty()) return "";
    const auto& c = st.preferred.front();
    return std::string(reinterpret_cast<const char*>(c.Ssid.Ssid), c.Ssid.SsidLength);
}

std::vector<WORD> Codes() {
    std::vector<WORD> out;
    for (const auto& s : wmtest::Log())
        if (s.msg == WM_WIFI_NOTIFY && LOWORD(s.wp) == kNotifyTag) out.push_back(HIWORD(s.wp));
    return out;
}

int CountCode(WORD code) {
    int n = 0;
    for (WORD c : Codes()) n += c == code;
    return n;
}

bool QueueRead() {
    wce::kernel::Lock lock;
    return wce::dev::PendingInNamedQueueLocked(WZC_EVENT_QUEUE_NAME) == 0;
}

class Engine : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        wmtest::RegisterRecorder(u"EngineRecorder");
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\VxRestore", nullptr);
    }
    void SetUp() override {
        wnd = wmtest::MakeWindow(u"EngineRecorder", u"engine", WS_POPUP, RECT{0, 0, 10, 10});
        sim::SetAdapterPresent(false);  // plugged in afresh: present and bound
        sim::SetAdapterPresent(true);
        for (const char* s : {"A", "B", "C", "N", "X", "Y", "Z"}) sim::RemoveAp(s);
        sim::SetDhcpMode(kDhcpOk);
        // Only the events a test causes: WZC's periodic "networks available" never comes here.
        sim::SetRescanPeriod(0xFFFFFFFFu);
        SetAutoConnect(TRUE);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"Execution", 1);
        DeleteFileW(kNetSetupPath);
        LoadAdapterList();
        wmtest::ClearLog();
    }
    void TearDown() override {
        wifi.reset();
        ::DestroyWindow(wnd);
    }
    // The control object as the main window sets it up.
    void Start() {
        wifi = std::make_unique<CWifiControl>(&clock);
        wifi->DeleteAllPreferred(TRUE);
        wifi->LoadSavedProfiles();
        wifi->SetMode(CM_AUTO);
        ASSERT_TRUE(wifi->Start(wnd, WM_WIFI_NOTIFY));
    }
    void SaveProfiles(const std::vector<APINFO>& profiles) {
        CAccessPoint list;
        for (const auto& p : profiles) list.AddCopy(&p);
        list.Save(TRUE);
    }
    bool Until(const std::function<bool()>& pred) { return wmtest::PumpUntil(pred, 600000); }  // a hang guard

    FakeClock clock;
    std::unique_ptr<CWifiControl> wifi;
    HWND wnd = nullptr;
};

// Saved A, B, C with only B and C in range (keys the access points refuse, so nothing joins):
// each appearing network starts the next background attempt: B, then C, then B again.
TEST_F(Engine, BackgroundAttemptsWalkTheSavedList) {
    APINFO a = Profile("A", Ndis802_11Encryption3Enabled), b = Profile("B", Ndis802_11Encryption3Enabled),
           c = Profile("C", Ndis802_11Encryption3Enabled);
    SaveProfiles({a, b, c});
    for (const char* s : {"B", "C"}) ASSERT_EQ(sim::AddAp({s, false, {}, -50, kSecWpa2, "the-right-key", false}), "");
    Start();
    const char* expected[3] = {"B", "C", "B"};
    const char* appearing[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        const int before = CountCode(WN_CONNECTING);
        ASSERT_EQ(sim::AddAp({appearing[i], false, {}, -80, kSecOpen, "", false}), "");  // event 12
        ASSERT_TRUE(Until([&] { return CountCode(WN_CONNECTING) == before + 1; })) << "attempt " << i;
        EXPECT_EQ(PreferredSsid(), expected[i]) << "attempt " << i;
        EXPECT_EQ(wifi->GetMode(), static_cast<DWORD>(CM_AUTO));
    }
}

// Event 12 while the window is shown does nothing; with AutoConnect off it scans but connects nothing.
TEST_F(Engine, AppearingNetworkWhileShownOrWithAutoConnectOff) {
    SaveProfiles({Profile("B", Ndis802_11WEPDisabled)});
    ASSERT_EQ(sim::AddAp({"B", false, {}, -50, kSecOpen, "", false}), "");
    Start();
    wifi->SetSuspended(TRUE);
    ASSERT_EQ(sim::AddAp({"X", false, {}, -80, kSecOpen, "", false}), "");
    ASSERT_TRUE(Until(QueueRead));
    wifi->TriggerRefresh();  // handled after the event: its scan marks the event's end
    ASSERT_TRUE(Until([] { return CountCode(WN_SCAN_DONE) >= 1; }));
    EXPECT_EQ(CountCode(WN_SCAN_START), 1);
    EXPECT_EQ(CountCode(WN_CONNECTING), 0);

    wifi->SetSuspended(FALSE);
    SetAutoConnect(FALSE);
    wmtest::ClearLog();
    ASSERT_EQ(sim::AddAp({"Y", false, {}, -80, kSecOpen, "", false}), "");
    ASSERT_TRUE(Until([] { return CountCode(WN_SCAN_DONE) >= 1; }));  // the auto-connect step's scan
    ASSERT_TRUE(Until(QueueRead));
    wifi->TriggerRefresh();
    ASSERT_TRUE(Until([] { return CountCode(WN_SCAN_DONE) >= 2; }));
    EXPECT_EQ(CountCode(WN_CONNECTING), 0);
    EXPECT_EQ(PreferredSsid(), "");
}

// A new network that connects goes to the front of the saved list and NetSetup.cfg is written; a saved
// one that connects leaves the list as it was.
TEST_F(Engine, SavedListAfterNewAndSavedConnections) {
    SaveProfiles({Profile("B", Ndis802_11WEPDisabled)});
    ASSERT_EQ(sim::AddAp({"B", false, {}, -50, kSecOpen, "", false}), "");
    ASSERT_EQ(sim::AddAp({"N", false, {}, -60, kSecOpen, "", false}), "");
    Start();
    wifi->SetSuspended(TRUE);
    wifi->SetMode(CM_NEW);
    APINFO n = Profile("N", Ndis802_11WEPDisabled);
    ASSERT_EQ(wifi->ConnectTo(&n), TRUE);
    ASSERT_TRUE(Until([] { return CountCode(WN_CONNECTED) == 1; }));
    WCHAR ssid[33] = {};
    ASSERT_TRUE(GetNetworkName(ssid));
    EXPECT_EQ(std::u16string(ssid), u"N");
    {
        CAccessPoint file;
        file.Load();
        ASSERT_EQ(file.GetCount(), 2);
        EXPECT_EQ(SsidBytes(file.GetAt(0)), "N");
        EXPECT_EQ(SsidBytes(file.GetAt(1)), "B");
    }
    const std::string host = wce::DeviceRoot() + "/ResidentFlash/VxRestore/NETWISP/NetSetup.cfg";
    const auto stamp = std::filesystem::last_write_time(host);
    wifi->SetMode(CM_SAVED);
    APINFO b = *wifi->SavedList()->GetAt(1);
    ASSERT_EQ(wifi->ConnectTo(&b), TRUE);
    ASSERT_TRUE(Until([] { return CountCode(WN_CONNECTED) == 2; }));
    EXPECT_EQ(std::filesystem::last_write_time(host), stamp);
    EXPECT_EQ(SsidBytes(wifi->SavedList()->GetAt(0)), "N");
    ASSERT_TRUE(GetNetworkName(ssid));
    EXPECT_EQ(std::u16string(ssid), u"B");
}

// A link-local address is no usable address: the SSID value is emptied and 0x0003 posted; a valid one
// publishes the SSID and the strength (and the address test reads the adapter's record).
TEST_F(Engine, AddressChangesAndTheAddressTest) {
    ASSERT_EQ(sim::AddAp({"N", false, {}, -60, kSecOpen, "", false}), "");
    Start();
    wifi->SetSuspended(TRUE);
    wifi->SetMode(CM_NEW);
    APINFO n = Profile("N", Ndis802_11WEPDisabled);
    ASSERT_EQ(wifi->ConnectTo(&n), TRUE);
    ASSERT_TRUE(Until([] { return CountCode(WN_CONNECTED) == 1; }));
    EXPECT_TRUE(wifi->HasValidAddress());
    EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"Strength", 9), 4u);  // -60 dBm
    const int before = CountCode(WN_WZC_STARTED);
    sim::SetDhcpMode(kDhcpLinkLocal);
    ASSERT_TRUE(Until([&] { return CountCode(WN_WZC_STARTED) > before; }));
    EXPECT_FALSE(wifi->HasValidAddress());
    WCHAR ssid[33] = {};
    EXPECT_FALSE(GetNetworkName(ssid));
}

// The address test's rule over texts the adapter may report.
TEST_F(Engine, AddressTestTable) {
    ASSERT_EQ(sim::AddAp({"N", false, {}, -60, kSecOpen, "", false}), "");
    Start();
    wifi->SetSuspended(TRUE);
    const std::u16string key = u"COMM\\NETRTWLANU1\\Parms\\TCPIP";
    struct Case {
        const char16_t* ip;
        BOOL valid;
    } cases[] = {{u"169.254.1.2", FALSE}, {u"10.0.0.0", FALSE}, {u"10.0.0.1", TRUE}, {u"192.168.1.7", TRUE},
                 {u"0.0.0.0", FALSE}};
    APINFO n = Profile("N", Ndis802_11WEPDisabled);
    n.userData.dwAddressMode = ADDRESS_MODE_STATIC;
    for (const auto& c : cases) {
        // The static values the profile writes give the adapter its address.
        unsigned a, b, cc, d;
        std::sscanf(wce::ToUtf8(c.ip).c_str(), "%u.%u.%u.%u", &a, &b, &cc, &d);
        const WORD ip[4] = {static_cast<WORD>(a), static_cast<WORD>(b), static_cast<WORD>(cc), static_cast<WORD>(d)};
        std::memcpy(n.userData.wIpAddress, ip, 8);
        const WORD mask[4] = {255, 255, 255, 0};
        std::memcpy(n.userData.wSubnetMask, mask, 8);
        ASSERT_EQ(wifi->ConnectTo(&n), TRUE);
        ASSERT_TRUE(Until(QueueRead));
        ASSERT_TRUE(Until([&] {
            const IP_ADAPTER_INFO* info = wifi->GetAdapterInfo();
            return info && std::string(info->IpAddressList.IpAddress.String) == wce::ToUtf8(c.ip);
        }));
        EXPECT_EQ(wifi->HasValidAddress(), c.valid) << wce::ToUtf8(c.ip);
        EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, key, u"EnableDHCP", 9), 0u);
    }
    n.userData.dwAddressMode = ADDRESS_MODE_DHCP;
    wifi->WriteTcpipSettings(&n);
    EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, key, u"EnableDHCP", 9), 1u);
}

// A wrong key: no association, and 30 s later the attempt is reported failed (0x4000) and WZC's
// preferred list emptied.
TEST_F(Engine, WrongKeyTimesOutAfterThirtySeconds) {
    ASSERT_EQ(sim::AddAp({"B", false, {}, -50, kSecWpa2, "the-right-key", false}), "");
    Start();
    wifi->SetSuspended(TRUE);
    APINFO b = Profile("B", Ndis802_11Encryption3Enabled);
    ASSERT_EQ(wifi->ConnectTo(&b, u"the-wrong-key"), TRUE);
    EXPECT_EQ(PreferredSsid(), "B");
    EXPECT_EQ(wifi->TargetProfile().userData.szKey[0], 0);  // the attempt keeps key material only
    EXPECT_EQ(wifi->TargetProfile().wzcConfig.KeyLength, 32u);
    clock.Advance(25000);
    wifi->TriggerRefresh();
    ASSERT_TRUE(Until([] { return CountCode(WN_SCAN_DONE) >= 1; }));
    EXPECT_EQ(CountCode(WN_CONNECT_TIMEOUT), 0);
    clock.Advance(6000);
    wifi->TriggerRefresh();
    ASSERT_TRUE(Until([] { return CountCode(WN_CONNECT_TIMEOUT) == 1; }));
    EXPECT_EQ(PreferredSsid(), "");
    EXPECT_FALSE(wifi->IsConnecting());
    // A WPA key of 7 characters fails before WZC is asked.
    EXPECT_EQ(wifi->ConnectTo(&b, u"1234567"), FALSE);
    EXPECT_EQ(PreferredSsid(), "");
}

// While a Bluetooth network holds the network (Execution 2), every WZC event unbinds the adapter.
TEST_F(Engine, BluetoothNetworkInUseUnbindsOnWzcEvents) {
    Start();
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"Execution", 2);
    ASSERT_EQ(sim::AddAp({"X", false, {}, -80, kSecOpen, "", false}), "");  // event 12
    ASSERT_TRUE(Until([] { return CurrentBackend()->Interfaces().empty(); }));
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"Execution", 1);
    ASSERT_TRUE(wifi->BindNetworkAdapter(nullptr));
    EXPECT_FALSE(CurrentBackend()->Interfaces().empty());
}

// Name servers: the network parameters' first two, merged with the adapter's DhcpDNS value.
TEST_F(Engine, NameServersMergeDhcpDns) {
    ASSERT_EQ(sim::AddAp({"N", false, {}, -60, kSecOpen, "", false}), "");
    Start();
    wifi->SetSuspended(TRUE);
    APINFO n = Profile("N", Ndis802_11WEPDisabled);
    const std::u16string key = u"COMM\\NETRTWLANU1\\Parms\\TCPIP";
    WCHAR first[20], second[20];
    struct Case {
        const WORD* dns1;
        const WORD* dns2;
        const char16_t* dhcpDns;
        const char16_t *first, *second;
    };
    const WORD d1[4] = {1, 1, 1, 1}, d2[4] = {2, 2, 2, 2}, none[4] = {0, 0, 0, 0};
    const Case cases[] = {
        {d1, d2, u"", u"1.1.1.1", u"2.2.2.2"},
        {d1, none, u"9.9.9.9", u"9.9.9.9", u"1.1.1.1"},
        {d1, none, u"0.0.0.0", u"1.1.1.1", u""},
        {none, none, u"9.9.9.9", u"9.9.9.9", u""},
        {d1, d2, u"9.9.9.9", u"1.1.1.1", u"2.2.2.2"},
    };
    n.userData.dwAddressMode = ADDRESS_MODE_STATIC;
    const WORD ip[4] = {10, 0, 0, 5}, mask[4] = {255, 0, 0, 0};
    std::memcpy(n.userData.wIpAddress, ip, 8);
    std::memcpy(n.userData.wSubnetMask, mask, 8);
    for (const auto& c : cases) {
        std::memcpy(n.userData.wDns1, c.dns1, 8);
        std::memcpy(n.userData.wDns2, c.dns2, 8);
        wce::reg::SetString(HKEY_LOCAL_MACHINE, key, u"DhcpDNS", c.dhcpDns);
        ASSERT_EQ(wifi->ConnectTo(&n), TRUE);
        ASSERT_TRUE(Until(QueueRead));
        ASSERT_TRUE(Until([&] { return wifi->HasValidAddress(); }));
        ASSERT_TRUE(wifi->GetNameServer(first, second));
        EXPECT_EQ(std::u16string(first), c.first) << wce::ToUtf8(c.dhcpDns);
        EXPECT_EQ(std::u16string(second), c.second) << wce::ToUtf8(c.dhcpDns);
    }
}

}  // namespace
