// The wpa_supplicant backend: WZC over the control socket (SCAN, SCAN_RESULTS, ADD/SET/SELECT/
// REMOVE_NETWORK, STATUS, SIGNAL_POLL), IP Helper over rtnetlink, and a monitor thread (started when
// the process watches the adapter) that turns wpa_supplicant's events and the link's carrier into
// WZC events, "UIO1:" notifications and route changes. It never starts wpa_supplicant and never
// changes links or addresses; "bind" and "unbind" reconnect and disconnect the supplicant.
#include "platform/wifi/wpa_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/core/kernel.h"
#include "platform/core/utf.h"
#include "platform/wifi/netlink.h"
#include "platform/wifi/wifi_notify.h"
#include "platform/wifi/wpa_ctrl.h"
#include "platform/wifi/wpa_parse.h"

namespace wce::wifi {
namespace {

// Answers Wi-Fi and adapter queries for one interface by joining wpa_supplicant's replies with the
// kernel's link data. Callers go through Request, which shares one control socket under
// ctrlMutex_, while the monitor thread in Run keeps a second socket for events. Run hands what it
// hears to OnEvent, OnLink and Reconcile; all three swap connected_ atomically, so a change seen
// by several sources is reported once. Watch starts that thread and has to run before a caller
// relies on notifications. The kernel lock is taken just to post into queues, and no request is
// sent while it is held here.
class WpaBackend : public Backend {
public:
    WpaBackend(std::string dir, std::string ifname) : dir_(std::move(dir)), ifname_(std::move(ifname)), name16_(FromUtf8(ifname_)) {}

    ~WpaBackend() override {
        // The flag is set before the byte is written, so the thread finds it once poll returns.
        // The pipe is closed after the join, because until then the thread still polls its read
        // end.
        if (thread_.joinable()) {
            stop_ = true;
            char c = 1;
            [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
            thread_.join();
        }
        if (wake_[0] >= 0) ::close(wake_[0]);
        if (wake_[1] >= 0) ::close(wake_[1]);
    }

    // ---- the NDIS side ----
    std::vector<std::u16string> Bindings() override {
        nl::LinkInfo link;
        // An unbound adapter is hidden in the same way as one whose link cannot be read.
        if (!nl::ReadLink(ifname_, &link) || !bound_) return {};
        return {name16_};
    }
    bool Rssi(std::u16string_view adapter, std::int32_t* dbm) override {
        if (adapter != name16_) return false;
        std::string reply;
        if (!Request("SIGNAL_POLL", &reply)) return false;
        auto kv = wpa::ParseKeyValues(reply);
        auto it = kv.find("RSSI");
        if (it == kv.end()) return false;
        char* end = nullptr;
        long v = std::strtol(it->second.c_str(), &end, 10);
        // The whole value must be a number from -120 to 0: "-57" gives -57, while "-57x", an empty
        // value or "5" makes the call fail and leaves *dbm untouched.
        if (end == it->second.c_str() || *end || v < -120 || v > 0) return false;
        *dbm = static_cast<std::int32_t>(v);
        return true;
    }
    bool Statistics(std::u16string_view adapter, wce::dev::NicState* out) override {
        if (adapter != name16_) return false;
        nl::LinkInfo link;
        if (!nl::ReadLink(ifname_, &link)) return false;
        out->wireless = true;  // the operator names the Wi-Fi adapter
        out->connected = Connected(link);
        // The speed is a constant while connected, not a measured rate.
        out->linkSpeed = out->connected ? 540000 : 0;
        return true;
    }
    DWORD Bind(std::u16string_view adapter) override {
        nl::LinkInfo link;
        if (adapter != name16_ || !nl::ReadLink(ifname_, &link)) return NDIS_STATUS_ADAPTER_NOT_FOUND;
        // The exchange makes a repeated Bind succeed without a second RECONNECT or notification.
        // The reply to RECONNECT is ignored, so Bind returns 0 even when the supplicant does not
        // answer.
        if (!bound_.exchange(true)) {
            std::string reply;
            Request("RECONNECT", &reply);
            Notify(NDISUIO_NOTIFICATION_BIND);
        }
        return 0;
    }
    DWORD Unbind(std::u16string_view adapter) override {
        nl::LinkInfo link;
        if (adapter != name16_ || !nl::ReadLink(ifname_, &link)) return NDIS_STATUS_ADAPTER_NOT_FOUND;
        // Mirrors Bind: just the call that turns bound_ from true to false disconnects and
        // notifies.
        if (bound_.exchange(false)) {
            std::string reply;
            Request("DISCONNECT", &reply);
            Notify(NDISUIO_NOTIFICATION_UNBIND);
        }
        return 0;
    }
    DWORD Rebind(std::u16string_view adapter) override {
        nl::LinkInfo link;
        if (adapter != name16_ || !nl::ReadLink(ifname_, &link)) return NDIS_STATUS_ADAPTER_NOT_FOUND;
        return 0;  // addresses are the operator's
    }
    DWORD Protocols(std::u16string_view adapter, std::vector<std::u16string>* out) override {
        nl::LinkInfo link;
        if (adapter != name16_ || !nl::ReadLink(ifname_, &link)) return NDIS_STATUS_ADAPTER_NOT_FOUND;
        out->clear();
        if (bound_) out->push_back(u"TCPIP");
        return 0;
    }
    std::uint32_t Subscribe(std::uint32_t queue, std::uint32_t serial, DWORD mask) override {
        // Runs before the kernel lock is taken: the monitor may need that lock in Reconcile before
        // it reports ready, so waiting for it with the lock held would stall both threads.
        Watch();
        wce::kernel::Lock lock;
        return SubscribeLocked(queue, serial, mask);
    }
    void Unsubscribe(std::uint32_t id) override {
        wce::kernel::Lock lock;
        UnsubscribeLocked(id);
    }

    // ---- WZC ----
    std::vector<std::u16string> Interfaces() override {
        std::string reply;
        // A STATUS round trip decides whether the interface is listed, so it disappears while
        // wpa_supplicant does not answer.
        if (!bound_ || !Request("STATUS", &reply)) return {};
        return {name16_};
    }
    DWORD Query(std::u16string_view intf, InterfaceState* out) override {
        if (intf != name16_ || !bound_) return ERROR_FILE_NOT_FOUND;
        std::string status, scan;
        if (!Request("STATUS", &status)) return ERROR_NOT_READY;
        auto kv = wpa::ParseKeyValues(status);
        nl::LinkInfo link;
        const bool haveLink = nl::ReadLink(ifname_, &link);
        out->description = u"wpa_supplicant " + name16_;
        // Both the carrier and the supplicant's state must agree. A key missing from the reply
        // reads as an empty string through kv[], which counts as not connected.
        out->connected = haveLink && link.lowerUp && kv["wpa_state"] == "COMPLETED";
        out->ssid.clear();
        std::memset(out->bssid, 0, 6);
        if (out->connected) {
            // An SSID that does not decode stays empty, and a malformed BSSID leaves the zeros set
            // above, since ParseBssid writes its output on success alone.
            if (auto s = wpa::UnescapeSsid(kv["ssid"])) out->ssid = *s;
            wpa::ParseBssid(kv["bssid"], out->bssid);
        }
        out->visible.clear();
        // Failing to get scan results is not an error here: the visible list is then empty and the
        // call still succeeds.
        if (Request("SCAN_RESULTS", &scan))
            for (const auto& e : wpa::ParseScanResults(scan)) out->visible.push_back(wpa::ToWzcConfig(e));
        // Taken after the requests are done. SetPreferred holds stateMutex_ while Request takes
        // ctrlMutex_, so code that needs both must keep that order.
        std::lock_guard<std::mutex> lock(stateMutex_);
        out->preferred = preferred_;
        return ERROR_SUCCESS;
    }
    DWORD SetPreferred(std::u16string_view intf, const std::vector<WZC_WLAN_CONFIG>& list) override {
        if (intf != name16_ || !bound_) return ERROR_FILE_NOT_FOUND;
        std::lock_guard<std::mutex> lock(stateMutex_);
        std::string reply;
        // Removes the networks recorded in ours_ by earlier calls and no others, so those from the
        // operator's configuration stay. The replies are not checked, so one that is already gone
        // does not stop the update.
        for (int id : ours_) Request("REMOVE_NETWORK " + std::to_string(id), &reply);
        ours_.clear();
        preferred_.clear();
        // An empty list means no preferred network, so the supplicant is told to disconnect.
        if (list.empty()) {
            if (!Request("DISCONNECT", &reply)) return ERROR_NOT_READY;
            return ERROR_SUCCESS;
        }
        for (const auto& c : list) {
            if (!Request("ADD_NETWORK", &reply)) return ERROR_NOT_READY;
            auto id = wpa::ParseNetworkId(reply);
            if (!id) return ERROR_NOT_READY;
            // Recorded before the settings are sent, so that a network left half configured by an
            // error return is still removed by the next call.
            ours_.push_back(*id);
            // Request returns true for a reply of FAIL too, hence the separate IsOk check. An
            // entry joins preferred_ after its last setting is accepted, so Query does not show a
            // refused one.
            for (const std::string& setting : Settings(c))
                if (!Request("SET_NETWORK " + std::to_string(*id) + " " + setting, &reply) || !wpa::IsOk(reply))
                    return ERROR_INVALID_PARAMETER;
            preferred_.push_back(c);
        }
        // Selects the first entry of the list; the later ones are added but get no select or
        // enable command here.
        if (!Request("SELECT_NETWORK " + std::to_string(ours_.front()), &reply) || !wpa::IsOk(reply)) return ERROR_NOT_READY;
        return ERROR_SUCCESS;
    }
    DWORD Refresh(std::u16string_view intf) override {
        if (intf != name16_ || !bound_) return ERROR_FILE_NOT_FOUND;
        std::string reply;
        if (!Request("SCAN", &reply)) return ERROR_NOT_READY;
        return ERROR_SUCCESS;  // a wired driver answers FAIL: its "scan" is the link itself
    }

    // ---- IP Helper ----
    bool Addresses(std::vector<AdapterAddresses>* out) override {
        out->clear();
        nl::LinkInfo link;
        // An unbound or absent adapter is a valid empty result, not a failure.
        if (!bound_ || !nl::ReadLink(ifname_, &link)) return true;
        AdapterAddresses a;
        a.name = ifname_;
        a.description = "wpa_supplicant " + ifname_;
        std::memcpy(a.mac, link.mac, 6);
        a.index = static_cast<std::uint32_t>(link.index);
        std::vector<nl::Ipv4Address> addrs;
        nl::ReadAddresses(link.index, &addrs);
        // Only the first IPv4 address is reported; without one, ip and mask keep their defaults.
        if (!addrs.empty()) {
            a.ip = addrs.front().ip;
            a.mask = addrs.front().mask;
        }
        nl::ReadGateway(link.index, &a.gateway);
        a.dns = nl::ReadResolvers();
        a.dhcp = true;
        out->push_back(a);
        return true;
    }
    // A plain atomic read that takes no further lock, so it fits a caller already holding one.
    std::uint32_t RouteGenerationLocked() override { return routeGen_.load(); }

    // Starts the monitor and waits until it listens (links and addresses, and wpa_supplicant's
    // events when it answers), so that no change made after this call goes unseen.
    void Watch() override {
        // The body runs once for the backend's life, however many callers arrive, and concurrent
        // callers wait for it to finish. If the pipe cannot be made, thread_ stays unjoinable and
        // the destructor skips the join.
        std::call_once(watchOnce_, [this] {
            if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
            thread_ = std::thread([this] { Run(); });
            std::unique_lock<std::mutex> lock(readyMutex_);
            // The predicate covers a thread that became ready before this wait began. The wait
            // ends after 10 seconds at the latest, ready or not.
            readyCv_.wait_for(lock, std::chrono::seconds(10), [this] { return ready_; });
        });
    }

private:
    // Opens the socket on first use and holds the mutex until the reply is in, so that replies
    // cannot be swapped between threads. True means that some reply came, not that the command was
    // accepted. The retry uses a new socket, so a late answer to the first try cannot be taken for
    // the second one's.
    bool Request(const std::string& cmd, std::string* reply) {
        std::lock_guard<std::mutex> lock(ctrlMutex_);
        if (!ctrl_.IsOpen() && !ctrl_.Open(dir_, ifname_)) return false;
        if (ctrl_.Request(cmd, reply)) return true;
        // wpa_supplicant may have restarted: one more try on a new socket.
        if (!ctrl_.Open(dir_, ifname_)) return false;
        return ctrl_.Request(cmd, reply);
    }

    // The carrier is tested first, which saves a STATUS round trip when the link is down.
    bool Connected(const nl::LinkInfo& link) {
        std::string status;
        return link.lowerUp && Request("STATUS", &status) && wpa::ParseKeyValues(status)["wpa_state"] == "COMPLETED";
    }

    // The SET_NETWORK settings of a WZC configuration.
    static std::vector<std::string> Settings(const WZC_WLAN_CONFIG& c) {
        std::vector<std::string> s;
        // Limits the read to the 32 bytes an SSID can have, whatever length the caller gave. The
        // SSID "Cafe" becomes "ssid 43616665".
        const std::size_t n = c.Ssid.SsidLength > 32 ? 32 : c.Ssid.SsidLength;
        s.push_back("ssid " + wpa::HexSsid(std::string_view(reinterpret_cast<const char*>(c.Ssid.Ssid), n)));
        // Makes the supplicant probe for this SSID by name, which is needed to find networks that
        // hide it.
        s.push_back("scan_ssid 1");
        if (c.InfrastructureMode == Ndis802_11IBSS) s.push_back("mode 1");
        const bool keyed = (c.dwCtlFlags & WZCCTL_WEPK_PRESENT) != 0;
        switch (c.Privacy) {
        case Ndis802_11WEPEnabled:
            s.push_back("key_mgmt NONE");
            // The length check keeps the read inside the key material. A 5-byte key is sent as 10
            // hexadecimal digits.
            if (keyed && c.KeyLength > 0 && c.KeyLength <= 32) {
                s.push_back("wep_key0 " + wpa::Hex(c.KeyMaterial, c.KeyLength));
                s.push_back("wep_tx_keyidx 0");
            }
            break;
        case Ndis802_11Encryption2Enabled:
        case Ndis802_11Encryption3Enabled:
            // A 32-byte key is taken as the finished pre-shared key and sent as 64 digits, not as
            // a passphrase. With another length, or without the key flag, the network is set up
            // for 802.1X.
            if (keyed && c.KeyLength == 32) {
                s.push_back("key_mgmt WPA-PSK");
                s.push_back("psk " + wpa::Hex(c.KeyMaterial, 32));
            } else {
                s.push_back("key_mgmt WPA-EAP");  // 802.1X without a key of ours
            }
            // The protocol follows AuthenticationMode and not the cipher in Privacy: Encryption3
            // with AuthModeWPAPSK still gives "proto WPA".
            s.push_back(c.AuthenticationMode == Ndis802_11AuthModeWPA || c.AuthenticationMode == Ndis802_11AuthModeWPAPSK
                            ? "proto WPA"
                            : "proto RSN");
            break;
        default: s.push_back("key_mgmt NONE"); break;
        }
        return s;
    }

    // Posts to this process's subscribers. The inner block releases the kernel lock before
    // WakeAll, so the message is already queued and the lock free when the waiters look.
    void Notify(DWORD type) {
        {
            wce::kernel::Lock lock;
            PostNicNotificationLocked(type, name16_, true);
        }
        wce::kernel::WakeAll();
    }

    // Same pattern as Notify for the WZC queue. An empty ssid is posted with length 0, and the ad
    // hoc flag is false for every event sent from here.
    void Event(LONG id, const std::string& ssid) {
        {
            wce::kernel::Lock lock;
            PostWzcEventLocked(id, reinterpret_cast<const std::uint8_t*>(ssid.data()), static_cast<std::uint32_t>(ssid.size()),
                               false, name16_);
        }
        wce::kernel::WakeAll();
    }

    // The counter moves before the wake-up, so a woken waiter that compares generations sees the
    // new value.
    void RouteChanged() {
        routeGen_.fetch_add(1);
        wce::kernel::WakeAll();
    }

    // Returns an empty string when STATUS fails, has no ssid or holds a broken escape, so the
    // event is still posted, just without a name.
    std::string CurrentSsid() {
        std::string status;
        if (!Request("STATUS", &status)) return {};
        auto s = wpa::UnescapeSsid(wpa::ParseKeyValues(status)["ssid"]);
        return s ? *s : std::string();
    }

    void OnEvent(const wpa::Event& ev) {
        switch (ev.kind) {
        case wpa::EventKind::Connected:
            // The exchange is true for whichever of OnEvent, OnLink and Reconcile notices the
            // association first; the others then stay silent.
            if (!connected_.exchange(true)) {
                const std::string ssid = CurrentSsid();
                Event(WZC_EVENT_ASSOCIATED, ssid);
                Notify(NDISUIO_NOTIFICATION_MEDIA_CONNECT);
            }
            break;
        case wpa::EventKind::Disconnected:
            if (connected_.exchange(false)) {
                Event(WZC_EVENT_EAPOL_CLOSED, {});
                Notify(NDISUIO_NOTIFICATION_MEDIA_DISCONNECT);
            }
            break;
        case wpa::EventKind::WrongKey: Event(WZC_EVENT_AUTH_FAILED, {}); break;
        case wpa::EventKind::AssocReject: Event(WZC_EVENT_ASSOCIATION_FAILED, {}); break;
        // Reports at most one new name per scan. With seen_ holding A and a scan of A, B and C, B
        // is announced and all three are remembered. A hidden network has an empty name and leaves
        // appeared empty, so the next unseen one is taken.
        case wpa::EventKind::ScanResults: {
            std::string scan;
            if (!Request("SCAN_RESULTS", &scan)) break;
            std::set<std::string> now;
            std::string appeared;
            for (const auto& e : wpa::ParseScanResults(scan)) {
                now.insert(e.ssid);
                if (!seen_.count(e.ssid) && appeared.empty()) appeared = e.ssid;
            }
            // Replaced rather than merged, so a network that goes out of range and returns counts
            // as new. This happens while connected too, so names met then are not announced after
            // a disconnect if they are still in the last scan.
            seen_ = now;
            if (!connected_ && !appeared.empty()) Event(WZC_EVENT_NETWORK_AVAILABLE, appeared);
            break;
        }
        default: break;
        }
    }

    void OnLink(bool lowerUp) {
        // A lost carrier is enough to report a disconnect without asking the supplicant. A
        // restored one is not enough for a connect: the state must also be COMPLETED.
        if (!lowerUp && connected_.exchange(false)) {
            Event(WZC_EVENT_EAPOL_CLOSED, {});
            Notify(NDISUIO_NOTIFICATION_MEDIA_DISCONNECT);
        } else if (lowerUp && !connected_) {
            nl::LinkInfo link;
            if (nl::ReadLink(ifname_, &link) && Connected(link) && !connected_.exchange(true)) {
                Event(WZC_EVENT_ASSOCIATED, CurrentSsid());
                Notify(NDISUIO_NOTIFICATION_MEDIA_CONNECT);
            }
        }
    }

    // After (re)attaching: an association that came while nobody listened is reported now.
    void Reconcile() {
        // Works in both directions: it also reports a disconnect when the association ended during
        // a gap in listening.
        nl::LinkInfo link;
        const bool now = nl::ReadLink(ifname_, &link) && Connected(link);
        if (now && !connected_.exchange(true)) {
            Event(WZC_EVENT_ASSOCIATED, CurrentSsid());
            Notify(NDISUIO_NOTIFICATION_MEDIA_CONNECT);
        } else if (!now && connected_.exchange(false)) {
            Event(WZC_EVENT_EAPOL_CLOSED, {});
            Notify(NDISUIO_NOTIFICATION_MEDIA_DISCONNECT);
        }
    }

    void Run() {
        wpa::CtrlSocket events;
        nl::Monitor monitor;
        // Opened before the link is first read, so that a carrier change around that read is not
        // missed.
        monitor.Open();
        nl::LinkInfo link;
        bool lowerUp = nl::ReadLink(ifname_, &link) && link.lowerUp;
        {
            std::string scan;
            // Networks already in range at the start are remembered silently; otherwise the first
            // scan event would announce one of them as new.
            if (Request("SCAN_RESULTS", &scan))
                for (const auto& e : wpa::ParseScanResults(scan)) seen_.insert(e.ssid);
        }
        bool first = true;
        while (!stop_) {
            if (!events.IsOpen()) {
                std::string reply;
                // Without an accepted ATTACH the socket would receive no events, so it is closed
                // and tried again on a later pass.
                if (events.Open(dir_, ifname_) && !(events.Request("ATTACH", &reply) && wpa::IsOk(reply))) events.Close();
                // Attaching comes before the state check, so a change right after the check
                // arrives as an event. The first pass checks even without a supplicant socket.
                if (events.IsOpen() || first) Reconcile();
            }
            // Signalled after the attach attempt and Reconcile, which is what Watch waits for.
            if (first) {
                first = false;
                std::lock_guard<std::mutex> lock(readyMutex_);
                ready_ = true;
                readyCv_.notify_all();
            }
            pollfd fds[3] = {{wake_[0], POLLIN, 0}, {monitor.Fd(), POLLIN, 0}, {events.Fd(), POLLIN, 0}};
            // Waits without limit once attached; otherwise wakes every 500 ms to try attaching
            // again. A closed events socket has descriptor -1, which poll ignores.
            int rc = ::poll(fds, 3, events.IsOpen() ? -1 : 500);
            if (rc < 0) continue;
            if (fds[0].revents) break;
            if (fds[1].revents & POLLIN) {
                for (const auto& c : monitor.Read()) {
                    // An adapter that was removed and created again has a new index, so the link
                    // is read again by name before the change is dismissed as another interface's.
                    if (c.ifindex != link.index) {
                        nl::LinkInfo again;
                        if (!nl::ReadLink(ifname_, &again) || c.ifindex != again.index) continue;
                        link = again;
                    }
                    if (c.kind == nl::Change::Link) {
                        // A link message with an unchanged carrier is dropped before RouteChanged.
                        // Changes of other kinds go straight to it and raise the generation.
                        if (c.lowerUp == lowerUp) continue;
                        lowerUp = c.lowerUp;
                        OnLink(lowerUp);
                    }
                    RouteChanged();
                }
            }
            if (events.IsOpen() && (fds[2].revents & (POLLIN | POLLERR | POLLHUP))) {
                std::string text;
                // The zero time-out keeps the loop from blocking on a datagram that is not an
                // event. A broken socket is closed here and reopened at the top of the loop.
                if (!events.ReadEvent(&text, 0)) {
                    if (fds[2].revents & (POLLERR | POLLHUP)) events.Close();
                    continue;
                }
                wpa::Event ev = wpa::ParseEvent(text);
                // A supplicant that is shutting down is treated as a disconnect. OnEvent ignores
                // it if the disconnect was already reported.
                if (ev.kind == wpa::EventKind::Terminating) {
                    events.Close();
                    OnEvent({-1, wpa::EventKind::Disconnected, {}, false});
                    continue;
                }
                OnEvent(ev);
            }
        }
    }

    const std::string dir_, ifname_;
    // Built from ifname_, so it must stay declared after it: members are initialised in
    // declaration order.
    const std::u16string name16_;
    std::mutex ctrlMutex_;
    wpa::CtrlSocket ctrl_;
    // Guards ours_ and preferred_.
    std::mutex stateMutex_;
    std::vector<int> ours_;
    std::vector<WZC_WLAN_CONFIG> preferred_;
    std::atomic<bool> bound_{true};
    std::atomic<bool> connected_{false};
    std::atomic<std::uint32_t> routeGen_{1};
    // Touched by the monitor thread alone, so it has no lock.
    std::set<std::string> seen_;
    std::once_flag watchOnce_;
    std::mutex readyMutex_;
    std::condition_variable readyCv_;
    // Guarded by readyMutex_.
    bool ready_ = false;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Read end and write end; -1 until Watch creates the pipe, which the destructor checks before
    // closing.
    int wake_[2] = {-1, -1};
};

}  // namespace

// Nothing is contacted yet: the control socket opens with the first request, and the thread starts
// with the first Watch.
std::unique_ptr<Backend> MakeWpaBackend(const std::string& ctrlDir, const std::string& ifname) {
    return std::make_unique<WpaBackend>(ctrlDir, ifname);
}

}  // namespace wce::wifi
