// The simulated adapter through the calls programs make: WZC (interfaces, visible and preferred
// lists, association by key), the event queue, "UIO1:" and "NDS0:", IP Helper with the DHCP modes
// and static values, route-change handles, and the unit's power: the adapter starts unassociated at
// power-on and announces a network in range at its first scan, and again each rescan period.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/devices/msgqueue.h"
#include "platform/devices/ndis.h"
#include "platform/core/kernel.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/wifi/backend.h"
#include "platform/wifi/iphlpapi.h"
#include "platform/wifi/psk.h"
#include "platform/wifi/sim_adapter.h"
#include "platform/wifi/wifi_block.h"
#include "platform/wifi/wzcsapi.h"

namespace {

using namespace wce::wifi;

const char16_t* kAdapter = u"NETRTWLANU1";

// A read end of the WZC event queue, as the Wi-Fi manager makes it.
struct EventQueue {
    HANDLE h;
    EventQueue() {
        MSGQUEUEOPTIONS o{sizeof o, MSGQUEUE_ALLOW_BROKEN, 16, sizeof(WZC_EVENT_RECORD), TRUE};
        h = CreateMsgQueue(WZC_EVENT_QUEUE_NAME, &o);
    }
    ~EventQueue() { CloseMsgQueue(h); }
    // The ids waiting, oldest first (the queue is emptied).
    std::vector<std::pair<LONG, std::string>> Drain() {
        std::vector<std::pair<LONG, std::string>> out;
        WZC_EVENT_RECORD r;
        DWORD read = 0, flags = 0;
        while (ReadMsgQueue(h, &r, sizeof r, &read, 0, &flags)) {
            EXPECT_EQ(read, sizeof r);
            out.push_back({r.lEventId, std::string(r.szSsid, ::strnlen(r.szSsid, 32))});
        }
        return out;
    }
};

// "UIO1:" notifications into a queue of this process.
struct Notifications {
    HANDLE queue, device;
    Notifications() {
        MSGQUEUEOPTIONS o{sizeof o, 0, 4, sizeof(NDISUIO_DEVICE_NOTIFICATION), TRUE};
        queue = CreateMsgQueue(nullptr, &o);
        device = CreateFileW(u"UIO1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        NDISUIO_REQUEST_NOTIFICATION req{queue, 0xFFFFFFFFu};
        DWORD returned = 0;
        EXPECT_TRUE(DeviceIoControl(device, IOCTL_NDISUIO_REQUEST_NOTIFICATION, &req, sizeof req, nullptr, 0, &returned, nullptr));
    }
    ~Notifications() {
        CloseHandle(device);
        CloseMsgQueue(queue);
    }
    std::vector<DWORD> Drain() {
        std::vector<DWORD> out;
        NDISUIO_DEVICE_NOTIFICATION n;
        DWORD read = 0, flags = 0;
        while (ReadMsgQueue(queue, &n, sizeof n, &read, 0, &flags)) {
            EXPECT_EQ(std::u16string(n.ptcDeviceName), kAdapter);
            out.push_back(n.dwNotificationType);
        }
        return out;
    }
};

// The preferred list of one configuration, as a connecting program sets it.
DWORD SetPreferred(const std::vector<WZC_WLAN_CONFIG>& configs) {
    std::vector<std::uint8_t> bytes(WzcConfigListSize(static_cast<ULONG>(configs.size())), 0);
    ULONG n = static_cast<ULONG>(configs.size());
    std::memcpy(bytes.data(), &n, 4);
    for (std::size_t i = 0; i < configs.size(); ++i)
        std::memcpy(bytes.data() + 8 + i * sizeof(WZC_WLAN_CONFIG), &configs[i], sizeof(WZC_WLAN_CONFIG));
    INTF_ENTRY_EX e{};
    WCHAR name[16];
    std::memcpy(name, kAdapter, 24);
    e.wszGuid = name;
    e.rdStSSIDList.dwDataLen = static_cast<DWORD>(bytes.size());
    e.rdStSSIDList.pData = bytes.data();
    DWORD out = 0;
    return WZCSetInterfaceEx(nullptr, INTF_PREFLIST, &e, &out);
}

WZC_WLAN_CONFIG Profile(const std::string& ssid, ULONG privacy, const char* pass = nullptr) {
    WZC_WLAN_CONFIG c{};
    c.Length = sizeof c;
    c.Ssid.SsidLength = static_cast<ULONG>(ssid.size());
    std::memcpy(c.Ssid.Ssid, ssid.data(), ssid.size());
    c.Privacy = privacy;
    c.InfrastructureMode = Ndis802_11Infrastructure;
    if (pass) {
        WZCPassword2Key(&c, pass);
        c.dwCtlFlags |= WZCCTL_WEPK_PRESENT;
    }
    return c;
}

IP_ADAPTER_INFO Adapter() {
    IP_ADAPTER_INFO info{};
    ULONG size = sizeof info;
    EXPECT_EQ(GetAdaptersInfo(&info, &size), NO_ERROR);
    return info;
}

class SimAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        sim::SetAdapterPresent(true);
        for (const char* s : {"Home", "Cafe", "Office", "Ad"}) sim::RemoveAp(s);
        sim::SetDhcpMode(kDhcpOk);
        sim::SetRescanPeriod(0);
        SetPreferred({});
    }
};

TEST_F(SimAdapter, WzcReportsTheAccessPointsAsConfigurations) {
    sim::ApSpec home;
    home.ssid = "Home";
    home.security = kSecWpa2;
    home.key = "secret123";
    home.rssi = -61;
    ASSERT_EQ(sim::AddAp(home), "");
    sim::ApSpec ad;
    ad.ssid = "Ad";
    ad.adhoc = true;
    ASSERT_EQ(sim::AddAp(ad), "");

    INTFS_KEY_TABLE t{};
    ASSERT_EQ(WZCEnumInterfaces(nullptr, &t), ERROR_SUCCESS);
    ASSERT_EQ(t.dwNumIntfs, 1u);
    EXPECT_EQ(std::u16string(t.pIntfs[0].wszGuid), kAdapter);
    INTF_ENTRY_EX e{};
    e.wszGuid = t.pIntfs[0].wszGuid;
    DWORD flags = 0;
    ASSERT_EQ(WZCQueryInterfaceEx(nullptr, INTF_ALL_OIDS, &e, &flags), ERROR_SUCCESS);
    ASSERT_GE(e.rdBSSIDList.dwDataLen, WzcConfigListSize(2));
    auto* list = reinterpret_cast<const WZC_802_11_CONFIG_LIST*>(e.rdBSSIDList.pData);
    ASSERT_EQ(list->NumberOfItems, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list->Config[0].Ssid.Ssid), 4), "Home");
    EXPECT_EQ(list->Config[0].Privacy, Ndis802_11Encryption3Enabled);
    EXPECT_EQ(list->Config[0].AuthenticationMode, Ndis802_11AuthModeWPA2PSK);
    EXPECT_EQ(list->Config[0].Rssi, -61);
    EXPECT_EQ(list->Config[0].InfrastructureMode, Ndis802_11Infrastructure);
    EXPECT_EQ(list->Config[1].InfrastructureMode, Ndis802_11IBSS);
    EXPECT_EQ(e.ulMediaState, MEDIA_STATE_DISCONNECTED);
    EXPECT_EQ(e.rdSSID.pData, nullptr);
    WZCDeleteIntfObjEx(&e);
    WZCFreeKeyTable(&t);
}

// Joining by key: the access point takes the right key material only, with the events and
// notifications a joining adapter gives; the address comes once the events have been read.
TEST_F(SimAdapter, AssociationFollowsTheKeyAndTheAddressFollowsTheEvents) {
    EventQueue events;
    Notifications notes;
    sim::ApSpec home;
    home.ssid = "Home";
    home.security = kSecWpa2;
    home.key = "secret123";
    ASSERT_EQ(sim::AddAp(home), "");
    EXPECT_EQ(events.Drain(), (std::vector<std::pair<LONG, std::string>>{{WZC_EVENT_NETWORK_AVAILABLE, "Home"}}));

    struct Case {
        const char* pass;
        ULONG privacy;
        bool joins;
        LONG failure;
    } cases[] = {
        {"secret124", Ndis802_11Encryption3Enabled, false, WZC_EVENT_AUTH_FAILED},
        {nullptr, Ndis802_11WEPDisabled, false, WZC_EVENT_AUTH_FAILED},
        {"secret123", Ndis802_11Encryption3Enabled, true, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetPreferred({Profile("Home", c.privacy, c.pass)}), ERROR_SUCCESS);
        auto got = events.Drain();
        ASSERT_GE(got.size(), 2u) << (c.pass ? c.pass : "none");
        EXPECT_EQ(got[0].first, WZC_EVENT_ASSOCIATING);
        if (!c.joins) {
            EXPECT_EQ(got[1].first, c.failure);
            EXPECT_TRUE(notes.Drain().empty());
            EXPECT_STREQ(Adapter().IpAddressList.IpAddress.String, "0.0.0.0");
            continue;
        }
        EXPECT_EQ(got[1], (std::pair<LONG, std::string>{WZC_EVENT_ASSOCIATED, "Home"}));
        EXPECT_EQ(notes.Drain(), std::vector<DWORD>{NDISUIO_NOTIFICATION_MEDIA_CONNECT});
    }
    // The events have been read: the DHCP server answers.
    const IP_ADAPTER_INFO info = Adapter();
    EXPECT_STREQ(info.IpAddressList.IpAddress.String, "192.168.10.101");
    EXPECT_STREQ(info.IpAddressList.IpMask.String, "255.255.255.0");
    EXPECT_STREQ(info.GatewayList.IpAddress.String, "192.168.10.1");
    EXPECT_EQ(info.DhcpEnabled, 1u);
    EXPECT_STREQ(info.AdapterName, "NETRTWLANU1");
    EXPECT_EQ(info.AddressLength, 6u);

    // The signal of the association, as OID_802_11_RSSI answers it.
    ASSERT_TRUE(sim::SetApRssi("Home", -77));
    HANDLE uio = CreateFileW(u"UIO1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    NDISUIO_QUERY_OID q{};
    q.Oid = OID_802_11_RSSI;
    q.ptcDeviceName = kAdapter;
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(uio, IOCTL_NDISUIO_QUERY_OID_VALUE, &q, sizeof q, &q, sizeof q, &returned, nullptr));
    LONG dbm;
    std::memcpy(&dbm, q.Data, 4);
    EXPECT_EQ(dbm, -77);
    CloseHandle(uio);

    // Emptying the preferred list leaves the network: closed, disconnected, no address.
    ASSERT_EQ(SetPreferred({}), ERROR_SUCCESS);
    auto got = events.Drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].first, WZC_EVENT_EAPOL_CLOSED);
    EXPECT_EQ(notes.Drain(), std::vector<DWORD>{NDISUIO_NOTIFICATION_MEDIA_DISCONNECT});
    EXPECT_STREQ(Adapter().IpAddressList.IpAddress.String, "0.0.0.0");
}

TEST_F(SimAdapter, WepAccessPointsTakeTheirKeyAsTextOrHex) {
    struct Case {
        const char* apKey;
        std::vector<std::uint8_t> material;
        bool joins;
    } cases[] = {
        {"abcde", {'a', 'b', 'c', 'd', 'e'}, true},
        {"0102030405", {1, 2, 3, 4, 5}, true},
        {"0102030405", {1, 2, 3, 4, 6}, false},
        {"abcdefghijklm", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm'}, true},
    };
    for (const auto& c : cases) {
        SetPreferred({});
        sim::ApSpec ap;
        ap.ssid = "Office";
        ap.security = kSecWep;
        ap.key = c.apKey;
        ASSERT_EQ(sim::AddAp(ap), "");
        WZC_WLAN_CONFIG p = Profile("Office", Ndis802_11WEPEnabled);
        p.dwCtlFlags = WZCCTL_WEPK_PRESENT;
        p.KeyLength = static_cast<ULONG>(c.material.size());
        std::memcpy(p.KeyMaterial, c.material.data(), c.material.size());
        ASSERT_EQ(SetPreferred({p}), ERROR_SUCCESS);
        INTF_ENTRY_EX e{};
        WCHAR name[16];
        std::memcpy(name, kAdapter, 24);
        e.wszGuid = name;
        DWORD flags = 0;
        ASSERT_EQ(WZCQueryInterfaceEx(nullptr, INTF_ALL_OIDS, &e, &flags), ERROR_SUCCESS);
        EXPECT_EQ(e.ulMediaState == MEDIA_STATE_CONNECTED, c.joins) << c.apKey;
        WZCDeleteIntfObjEx(&e);
    }
    EXPECT_NE(sim::AddAp({"Bad", false, {}, -50, kSecWep, "abc", false}), "");
    EXPECT_NE(sim::AddAp({"Bad", false, {}, -50, kSecWep, "zz02030405", false}), "");
    EXPECT_NE(sim::AddAp({"Bad", false, {}, -50, kSecWpa, "short", false}), "");
    EXPECT_NE(sim::AddAp({std::string(33, 'x'), false, {}, -50, kSecOpen, "", false}), "");
}

// The DHCP modes and the adapter's static values, read through IP Helper after a join.
TEST_F(SimAdapter, AddressesFollowTheDhcpModeOrTheStaticValues) {
    const std::u16string key = u"COMM\\NETRTWLANU1\\Parms\\TCPIP";
    sim::ApSpec cafe;
    cafe.ssid = "Cafe";
    ASSERT_EQ(sim::AddAp(cafe), "");
    struct Case {
        DhcpMode mode;
        bool dhcp;
        const char* ip;
        const char* mask;
    } cases[] = {
        {kDhcpOk, true, "192.168.10.101", "255.255.255.0"},
        {kDhcpLinkLocal, true, "169.254.77.94", "255.255.0.0"},
        {kDhcpNone, true, "0.0.0.0", "0.0.0.0"},
        {kDhcpNone, false, "10.1.2.3", "255.0.0.0"},
    };
    for (const auto& c : cases) {
        SetPreferred({});
        sim::SetDhcpMode(c.mode);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, key, u"EnableDHCP", c.dhcp ? 1 : 0);
        wce::reg::SetString(HKEY_LOCAL_MACHINE, key, u"IPAddress", u"10.1.2.3");
        wce::reg::SetString(HKEY_LOCAL_MACHINE, key, u"Subnetmask", u"255.0.0.0");
        ASSERT_EQ(SetPreferred({Profile("Cafe", Ndis802_11WEPDisabled)}), ERROR_SUCCESS);
        const IP_ADAPTER_INFO info = Adapter();
        EXPECT_STREQ(info.IpAddressList.IpAddress.String, c.ip) << c.mode << c.dhcp;
        EXPECT_STREQ(info.IpAddressList.IpMask.String, c.mask) << c.mode << c.dhcp;
        EXPECT_EQ(info.DhcpEnabled != 0, c.dhcp);
    }
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, key, u"EnableDHCP", 1);
}

// A change handle is signalled once per change (a wait consumes it), by changes other processes make
// too; the DHCP mode changing under an association is one.
TEST_F(SimAdapter, RouteChangeHandlesAreSignalledOncePerChange) {
    sim::ApSpec cafe;
    cafe.ssid = "Cafe";
    ASSERT_EQ(sim::AddAp(cafe), "");
    HANDLE change = nullptr;
    OVERLAPPED ov{};
    ASSERT_EQ(NotifyRouteChange(&change, &ov), ERROR_IO_PENDING);
    EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_TIMEOUT);
    ASSERT_EQ(SetPreferred({Profile("Cafe", Ndis802_11WEPDisabled)}), ERROR_SUCCESS);  // no queue: the lease comes
    EXPECT_EQ(WaitForSingleObject(change, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_TIMEOUT);
    sim::SetDhcpMode(kDhcpLinkLocal);
    EXPECT_EQ(WaitForSingleObject(change, 5000), WAIT_OBJECT_0);
    EXPECT_STREQ(Adapter().IpAddressList.IpAddress.String, "169.254.77.94");
    CloseHandle(change);
}

// Out and in: unbind, then bind and WZC's start, each as a notification and an event; while out, no
// interface, no binding and no adapter record.
TEST_F(SimAdapter, AdapterOutAndInNotifies) {
    EventQueue events;
    Notifications notes;
    sim::SetAdapterPresent(false);
    EXPECT_EQ(notes.Drain(), std::vector<DWORD>{NDISUIO_NOTIFICATION_UNBIND});
    INTFS_KEY_TABLE t{};
    ASSERT_EQ(WZCEnumInterfaces(nullptr, &t), ERROR_SUCCESS);
    EXPECT_EQ(t.dwNumIntfs, 0u);
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
    HANDLE uio = CreateFileW(u"UIO1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    BYTE buf[1024] = {};
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(uio, IOCTL_NDISUIO_QUERY_BINDING, buf, 20, buf, sizeof buf, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);

    sim::SetAdapterPresent(true);
    EXPECT_EQ(notes.Drain(), std::vector<DWORD>{NDISUIO_NOTIFICATION_BIND});
    auto got = events.Drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].first, WZC_EVENT_STARTED);
    ASSERT_TRUE(DeviceIoControl(uio, IOCTL_NDISUIO_QUERY_BINDING, buf, 20, buf, sizeof buf, &returned, nullptr));
    NDISUIO_QUERY_BINDING q;
    std::memcpy(&q, buf, sizeof q);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buf + q.DeviceNameOffset)), kAdapter);
    NIC_STATISTICS s{};
    s.Size = sizeof s;
    s.ptcDeviceName = kAdapter;
    ASSERT_TRUE(DeviceIoControl(uio, IOCTL_NDISUIO_NIC_STATISTICS, &s, sizeof s, &s, sizeof s, &returned, nullptr));
    EXPECT_EQ(s.PhysicalMedium, NdisPhysicalMediumWirelessLan);
    CloseHandle(uio);
}

// A scan of the adapter, as the Wi-Fi manager asks for one.
DWORD Scan() {
    WCHAR name[16];
    std::memcpy(name, kAdapter, 24);
    INTF_ENTRY_EX e{};
    e.wszGuid = name;
    DWORD out = 0;
    return WZCRefreshInterfaceEx(nullptr, INTF_LIST_SCAN, &e, &out);
}

// The unit powers on (a window server starts, as at boot) while the adapter was associated: it
// starts unassociated with an empty preferred list, and its first scan that sees a network gives
// event 12 (later scans do not, until the rescan period has passed). Powering off and on again
// owes the next announcement again.
TEST_F(SimAdapter, PowerOnStartsUnassociatedAndTheFirstScanAnnounces) {
    sim::SetRescanPeriod(0);
    ASSERT_EQ(sim::AddAp({"Home", false, {}, -50, kSecOpen, "", false}), "");
    ASSERT_EQ(SetPreferred({Profile("Home", Ndis802_11WEPDisabled)}), ERROR_SUCCESS);
    {
        InterfaceState st;
        ASSERT_EQ(CurrentBackend()->Query(kAdapter, &st), 0u);
        ASSERT_TRUE(st.connected);
    }
    for (int boot = 0; boot < 2; ++boot) {
        SCOPED_TRACE(boot);
        std::string err;
        int server = 0;
        ASSERT_TRUE(wce::wm::StartServer("headless", &err, &server, {}, 5000, true)) << err;
        struct Off {
            int pid;
            ~Off() {
                const std::uint64_t start = wce::kernel::ProcessStartTime(pid);
                ::kill(pid, SIGTERM);
                while (wce::kernel::ProcessAlive(pid, start)) ::usleep(2000);
            }
        } off{server};
        EventQueue events;
        InterfaceState st;
        ASSERT_EQ(CurrentBackend()->Query(kAdapter, &st), 0u);
        EXPECT_FALSE(st.connected);
        EXPECT_TRUE(st.preferred.empty());
        EXPECT_STREQ(Adapter().IpAddressList.IpAddress.String, "0.0.0.0");
        EXPECT_TRUE(events.Drain().empty()) << "nothing is told at power-on";
        ASSERT_EQ(Scan(), ERROR_SUCCESS);
        EXPECT_EQ(events.Drain(), (std::vector<std::pair<LONG, std::string>>{{WZC_EVENT_NETWORK_AVAILABLE, "Home"}}));
        ASSERT_EQ(Scan(), ERROR_SUCCESS);
        EXPECT_TRUE(events.Drain().empty()) << "announced once until the rescan period";
    }
}

// While no preferred network is joined, a scan a rescan period after the last announcement gives
// event 12 again; an associated adapter announces nothing.
TEST_F(SimAdapter, ScansAnnounceAgainEachRescanPeriodWhileUnassociated) {
    EventQueue events;
    ASSERT_EQ(sim::AddAp({"Cafe", false, {}, -60, kSecOpen, "", false}), "");
    EXPECT_EQ(events.Drain().size(), 1u);  // it appeared
    sim::SetRescanPeriod(60000);
    ASSERT_EQ(Scan(), ERROR_SUCCESS);
    EXPECT_TRUE(events.Drain().empty());
    sim::SetRescanPeriod(1);
    std::vector<std::pair<LONG, std::string>> got;
    for (int i = 0; i < 100000 && got.empty(); ++i) {  // until a millisecond has passed
        ASSERT_EQ(Scan(), ERROR_SUCCESS);
        got = events.Drain();
    }
    EXPECT_EQ(got, (std::vector<std::pair<LONG, std::string>>{{WZC_EVENT_NETWORK_AVAILABLE, "Cafe"}}));
    ASSERT_EQ(SetPreferred({Profile("Cafe", Ndis802_11WEPDisabled)}), ERROR_SUCCESS);
    events.Drain();
    ::usleep(2000);  // the 1 ms period has passed: only the association keeps it quiet
    ASSERT_EQ(Scan(), ERROR_SUCCESS);
    EXPECT_TRUE(events.Drain().empty());
    sim::SetRescanPeriod(0);
}

// NDS0: binds and unbinds by name; an unknown adapter fails with "adapter not found"; the protocol
// list is a multi-string.
TEST_F(SimAdapter, NdisControlBindsByName) {
    Notifications notes;
    HANDLE nds = CreateFileW(u"NDS0:", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(nds, INVALID_HANDLE_VALUE);
    auto call = [&](DWORD code, const std::u16string& name, void* out = nullptr, DWORD outSize = 0, DWORD* got = nullptr) {
        std::u16string multi = name + u'\0' + u'\0';
        DWORD returned = 0;
        BOOL ok = DeviceIoControl(nds, code, multi.data(), static_cast<DWORD>(multi.size() * 2), out, outSize, &returned, nullptr);
        if (got) *got = returned;
        return ok;
    };
    EXPECT_FALSE(call(IOCTL_NDIS_BIND_ADAPTER, u"RTL8192CU1"));
    EXPECT_EQ(GetLastError(), NDIS_STATUS_ADAPTER_NOT_FOUND);
    EXPECT_TRUE(call(IOCTL_NDIS_UNBIND_ADAPTER, u"netrtwlanu1"));
    EXPECT_EQ(notes.Drain(), std::vector<DWORD>{NDISUIO_NOTIFICATION_UNBIND});
    char16_t out[64] = {};
    DWORD got = 0;
    ASSERT_TRUE(call(IOCTL_NDIS_GET_ADAPTER_BINDINGS, kAdapter, out, sizeof out, &got));
    EXPECT_EQ(got, 2u);  // an empty multi-string while unbound
    EXPECT_TRUE(call(IOCTL_NDIS_BIND_ADAPTER, kAdapter));
    EXPECT_EQ(notes.Drain(), std::vector<DWORD>{NDISUIO_NOTIFICATION_BIND});
    ASSERT_TRUE(call(IOCTL_NDIS_GET_ADAPTER_BINDINGS, kAdapter, out, sizeof out, &got));
    EXPECT_EQ(std::u16string(out), u"TCPIP");
    // Input that is no multi-string is refused.
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(nds, IOCTL_NDIS_BIND_ADAPTER, out, 1, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(nds);
}

// The records as the device lays them out.
TEST(WifiRecords, LayoutsAreTheDevices) {
    EXPECT_EQ(sizeof(WZC_WLAN_CONFIG), 196u);
    EXPECT_EQ(sizeof(IP_ADAPTER_INFO), 640u);
    EXPECT_EQ(sizeof(WZC_EVENT_RECORD), 584u);
    EXPECT_EQ(sizeof(NDISUIO_DEVICE_NOTIFICATION), 532u);
    EXPECT_EQ(sizeof(NDISUIO_QUERY_BINDING), 20u);
}

// The IEEE 802.11i test vectors, through WZCPassword2Key.
TEST(Psk, IeeeVectors) {
    struct Case {
        const char* pass;
        const char* ssid;
        const char* psk;
    } cases[] = {
        {"password", "IEEE", "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e"},
        {"ThisIsAPassword", "ThisIsASSID", "0dc0d6eb90555ed6419756b9a15ec3e3209b63df707dd508d14581f8982721af"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ",
         "becb93866bb8c3832cb777c2f559807c8c59afcb6eae734885001300a981cc62"},
    };
    for (const auto& c : cases) {
        WZC_WLAN_CONFIG cfg{};
        cfg.Ssid.SsidLength = static_cast<ULONG>(std::strlen(c.ssid));
        std::memcpy(cfg.Ssid.Ssid, c.ssid, cfg.Ssid.SsidLength);
        WZCPassword2Key(&cfg, c.pass);
        ASSERT_EQ(cfg.KeyLength, 32u);
        char hex[65];
        for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", cfg.KeyMaterial[i]);
        EXPECT_STREQ(hex, c.psk) << c.pass;
    }
    // Outside 8-63 bytes, or an SSID length above 32: the configuration stays as it was.
    for (const char* pass : {"1234567", "0123456789012345678901234567890123456789012345678901234567890123"}) {
        WZC_WLAN_CONFIG cfg{};
        cfg.Ssid.SsidLength = 4;
        WZCPassword2Key(&cfg, pass);
        EXPECT_EQ(cfg.KeyLength, 0u) << pass;
    }
    WZC_WLAN_CONFIG cfg{};
    cfg.Ssid.SsidLength = 33;
    WZCPassword2Key(&cfg, "password");
    EXPECT_EQ(cfg.KeyLength, 0u);
}

}  // namespace
