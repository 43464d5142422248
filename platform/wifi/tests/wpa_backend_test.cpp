// The wpa_supplicant backend against a real wpa_supplicant (wired driver) on a veth pair inside a
// network namespace of its own: an open profile connects, an address added to the link arrives
// through NotifyRouteChange and IP Helper, and the link going down disconnects. Where the test cannot
// make a namespace (unshare -rn) or wpa_supplicant is missing, it is skipped and says why.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/sync.h"
#include "platform/devices/msgqueue.h"
#include "platform/devices/ndis.h"
#include "platform/wifi/backend.h"
#include "platform/wifi/iphlpapi.h"
#include "platform/wifi/wifi_block.h"
#include "platform/wifi/wzcsapi.h"

namespace {

// Runs one test in two passes. The outer pass checks the tools and starts this same binary again
// under unshare with HU_WPA_NETNS set. The inner pass builds the veth pair, starts wpa_supplicant
// on w0 and switches the shared Wi-Fi block to the wpa backend. It opens the event queue, the
// notification queue and the route-change request before it sets the preferred list, so that what
// the connection posts is not missed. The helpers poll those queues up to a deadline, and Shell
// gives a command's exit code, or -1 when it did not exit normally.
int Shell(const std::string& cmd) {
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool Have(const char* program) { return Shell(std::string("command -v ") + program + " >/dev/null 2>&1") == 0; }

// readlink writes no terminating zero, so the string takes its length from the return value; a
// failed read gives an empty path.
std::string SelfPath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Reads WZC events until one with the id comes (or the time is up).
bool WaitEvent(HANDLE queue, LONG id, std::string* ssid, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The deadline is tested only between reads, and one read waits up to 500 ms, so the wait can
    // run about half a second over timeoutMs.
    while (std::chrono::steady_clock::now() < end) {
        WZC_EVENT_RECORD r;
        DWORD read = 0, flags = 0;
        if (!ReadMsgQueue(queue, &r, sizeof r, &read, 500, &flags)) continue;
        // A record with another id is consumed and lost, so a test must wait for events in the
        // order they are posted.
        if (r.lEventId == id) {
            // An SSID may fill all 32 bytes with no zero after it, so the length is bounded by
            // strnlen.
            if (ssid) *ssid = std::string(r.szSsid, ::strnlen(r.szSsid, 32));
            return true;
        }
    }
    return false;
}

bool WaitNotification(HANDLE queue, DWORD type, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        NDISUIO_DEVICE_NOTIFICATION n;
        DWORD read = 0, flags = 0;
        // The type is a set of bits and one bit in common is enough. Notifications of other types
        // are read and dropped.
        if (ReadMsgQueue(queue, &n, sizeof n, &read, 500, &flags) && (n.dwNotificationType & type)) return true;
    }
    return false;
}

DWORD MediaState() {
    INTF_ENTRY_EX e{};
    WCHAR name[8] = u"w0";
    e.wszGuid = name;
    DWORD flags = 0;
    // 99 marks a failed query, so that a comparison with the expected state fails in the caller.
    if (WZCQueryInterfaceEx(nullptr, INTF_ALL_OIDS, &e, &flags) != ERROR_SUCCESS) return 99;
    DWORD s = e.ulMediaState;
    WZCDeleteIntfObjEx(&e);
    return s;
}

TEST(WpaBackend, OpenProfileAddressAndLinkDown) {
    // Only the command built below sets the variable. Without this test the child would start a
    // child of its own, and so on without end.
    if (!std::getenv("HU_WPA_NETNS")) {
        if (!Have("wpa_supplicant") || !Have("ip")) GTEST_SKIP() << "wpa_supplicant or ip is not installed: skipped";
        // A trial run of "true" tells a machine that forbids namespaces (skip) from a test that
        // fails inside one (failure). The -r option maps the user to root in the new namespace,
        // which the ip commands need.
        if (Shell("unshare -rn true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "this machine lets the test make no network namespace (unshare -rn): skipped";
        const std::string cmd = "HU_WPA_NETNS=1 unshare -rn '" + SelfPath() + "' --gtest_filter=WpaBackend.*";
        // The child's gtest exit code is 0 only when no test in it failed, so a failure in the
        // inner pass becomes one here.
        EXPECT_EQ(Shell(cmd), 0) << "the test inside the namespace failed";
        return;
    }

    // Inside the namespace: the link, wpa_supplicant on it, and this root's backend pointed at it.
    ASSERT_EQ(Shell("ip link add w0 type veth peer name w1 && ip link set w0 up && ip link set w1 up"), 0);
    const std::string dir = wce::SystemDir() + "/wpa";
    ::mkdir(dir.c_str(), 0700);
    const std::string conf = dir + ".conf", pid = dir + ".pid";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // wpa_supplicant reads it. ap_scan=0 suits the wired driver, which has no access points to
    // scan for.
    std::ofstream(conf) << "ctrl_interface=" << dir << "\nap_scan=0\n";
    // With -B the command returns once the daemon is in the background; -P records the pid that
    // Stop needs.
    ASSERT_EQ(Shell("wpa_supplicant -B -Dwired -iw0 -c'" + conf + "' -P'" + pid + "' >/dev/null 2>&1"), 0);
    // A failing ASSERT returns from the test at once. The destructor still runs then, so the
    // daemon does not outlive the test.
    struct Stop {
        std::string pid;
        ~Stop() { Shell("kill $(cat '" + pid + "') 2>/dev/null"); }
    } stop{pid};
    // The control socket appears once wpa_supplicant serves it.
    const std::string socket = dir + "/w0";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat st {};
    while (::stat(socket.c_str(), &st) != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop also ends on timeout, so a last stat tells which of the two happened.
    ASSERT_EQ(::stat(socket.c_str(), &st), 0) << "wpa_supplicant made no control socket";
    {
        // The block is shared by the processes of the root, so it changes under the kernel lock.
        // The braces release the lock before the WZC calls below, which are to find the new
        // backend in place.
        wce::kernel::Lock lock;
        wce::wifi::WifiBlock* b = wce::wifi::Block();
        b->backend = wce::wifi::kBackendWpa;
        std::strcpy(b->wpaCtrlDir, dir.c_str());
        std::strcpy(b->wpaIfname, "w0");
    }

    MSGQUEUEOPTIONS qo{sizeof qo, MSGQUEUE_ALLOW_BROKEN, 16, sizeof(WZC_EVENT_RECORD), TRUE};
    HANDLE events = CreateMsgQueue(WZC_EVENT_QUEUE_NAME, &qo);
    INTFS_KEY_TABLE t{};
    ASSERT_EQ(WZCEnumInterfaces(nullptr, &t), ERROR_SUCCESS);
    ASSERT_EQ(t.dwNumIntfs, 1u);
    EXPECT_EQ(std::u16string(t.pIntfs[0].wszGuid), u"w0");
    WZCFreeKeyTable(&t);
    // This queue has no name: its handle goes to the driver in the request below. It holds 4
    // records, and TRUE opens the reading end.
    MSGQUEUEOPTIONS no{sizeof no, 0, 4, sizeof(NDISUIO_DEVICE_NOTIFICATION), TRUE};
    HANDLE notes = CreateMsgQueue(nullptr, &no);
    HANDLE uio = CreateFileW(u"UIO1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The mask has every bit set, so the choice of type is left to WaitNotification.
    NDISUIO_REQUEST_NOTIFICATION req{notes, 0xFFFFFFFFu};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(uio, IOCTL_NDISUIO_REQUEST_NOTIFICATION, &req, sizeof req, nullptr, 0, &returned, nullptr));
    HANDLE change = nullptr;
    OVERLAPPED ov{};
    // With an OVERLAPPED the call returns at once, and ERROR_IO_PENDING is its success: the handle
    // is signalled at a later change.
    ASSERT_EQ(NotifyRouteChange(&change, &ov), ERROR_IO_PENDING);

    // An open profile: wpa_supplicant associates, the backend reports it.
    WZC_802_11_CONFIG_LIST list{};
    list.NumberOfItems = 1;
    WZC_WLAN_CONFIG& c = list.Config[0];
    c.Length = sizeof c;
    c.Ssid.SsidLength = 4;
    std::memcpy(c.Ssid.Ssid, "open", 4);
    c.Privacy = Ndis802_11WEPDisabled;
    c.InfrastructureMode = Ndis802_11Infrastructure;
    INTF_ENTRY_EX e{};
    WCHAR name[8] = u"w0";
    e.wszGuid = name;
    // The entry only points to the list, so list must stay alive until WZCSetInterfaceEx returns.
    e.rdStSSIDList.dwDataLen = sizeof list;
    e.rdStSSIDList.pData = reinterpret_cast<LPBYTE>(&list);
    DWORD flags = 0;
    ASSERT_EQ(WZCSetInterfaceEx(nullptr, INTF_PREFLIST, &e, &flags), ERROR_SUCCESS);
    std::string ssid;
    ASSERT_TRUE(WaitEvent(events, WZC_EVENT_ASSOCIATED, &ssid, 20000)) << "no association event";
    EXPECT_EQ(ssid, "open");
    EXPECT_TRUE(WaitNotification(notes, NDISUIO_NOTIFICATION_MEDIA_CONNECT, 20000));
    EXPECT_EQ(MediaState(), MEDIA_STATE_CONNECTED);

    // An address added to the link: the change handle fires, IP Helper reports it.
    ASSERT_EQ(Shell("ip addr add 10.9.0.2/24 dev w0"), 0);
    EXPECT_EQ(WaitForSingleObject(change, 20000), WAIT_OBJECT_0);
    IP_ADAPTER_INFO info{};
    // There is room for exactly one adapter. A second one would give ERROR_BUFFER_OVERFLOW, so
    // NO_ERROR also shows that w0 is alone.
    ULONG size = sizeof info;
    ASSERT_EQ(GetAdaptersInfo(&info, &size), NO_ERROR);
    EXPECT_STREQ(info.AdapterName, "w0");
    EXPECT_STREQ(info.IpAddressList.IpAddress.String, "10.9.0.2");
    EXPECT_STREQ(info.IpAddressList.IpMask.String, "255.255.255.0");

    // The link goes down: disconnected.
    ASSERT_EQ(Shell("ip link set w1 down"), 0);
    // With its peer w1 down, w0 loses its carrier while it is itself still set up, which is how a
    // lost network looks to the backend.
    EXPECT_TRUE(WaitNotification(notes, NDISUIO_NOTIFICATION_MEDIA_DISCONNECT, 20000));
    EXPECT_EQ(MediaState(), MEDIA_STATE_DISCONNECTED);
    EXPECT_TRUE(WaitEvent(events, WZC_EVENT_EAPOL_CLOSED, nullptr, 20000));

    CloseHandle(change);
    CloseHandle(uio);
    CloseMsgQueue(notes);
    CloseMsgQueue(events);
}

}  // namespace
