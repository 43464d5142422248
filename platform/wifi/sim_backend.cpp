// The simulated adapter: WZC, IP Helper and the NDIS drivers over the root's Wi-Fi block. Its access
// points accept a configuration whose key material equals what they derived from their own key; an
// association gets its address from the DHCP mode or the adapter's static TCP/IP values once the
// association's WZC events have been read (or 3 s later), as a DHCP server answering after the
// link comes up. The adapter follows the unit's power: at power-on it starts unassociated, and its
// first scan that sees a network gives WZC's "network available" event.
#include "platform/wifi/sim_backend.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/kernel.h"
#include "platform/core/utf.h"
#include "platform/devices/named_queue.h"
#include "platform/windowing/control.h"
#include "platform/registry/registry.h"
#include "platform/wifi/psk.h"
#include "platform/wifi/sim_adapter.h"
#include "platform/wifi/wifi_block.h"
#include "platform/wifi/wifi_notify.h"

namespace wce::wifi {
namespace {

// Simulates one Wi-Fi adapter as a state machine whose state lives in the block that Block()
// returns, guarded by the kernel lock. Most entry points first call FollowUnitPower, which takes
// that lock itself, then read the registry if they need it, then lock, change the block and let
// EvaluateLocked decide about the association; WakeAll comes after the lock is released. An
// address arrives in two steps: PrepareLeaseLocked fills `pending`, and a later query makes it the
// active lease through SettleLocked. Functions ending in Locked expect the caller to hold the
// lock. The sim functions change the same block from the outside.
constexpr std::uint64_t kLeaseFallbackMs = 3000;
// WZC's rescan period while it has no preferred network to join: each such scan that sees a network
// tells its listeners again that networks are available.
constexpr std::uint64_t kFailedRescanMs = 60000;

// A monotonic clock, so changing the date neither shortens nor stretches the lease wait and the
// rescan period.
std::uint64_t NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// Wall-clock time, used for the lease's obtained and expiry times.
std::int32_t NowSeconds() { return static_cast<std::int32_t>(::time(nullptr)); }

// The first part lands in the top byte: Ip(192, 168, 10, 1) is 0xC0A80A01.
std::uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

// "a.b.c.d" as a number; 0 when it is not one.
std::uint32_t ParseIp(std::u16string_view s) {
    std::uint32_t out = 0;
    int parts = 0;
    std::uint32_t cur = 0;
    int digits = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == u'.') {
            // An empty part, as in "1..2" or an empty string, makes the whole text invalid.
            if (!digits || cur > 255) return 0;
            out = (out << 8) | cur;
            ++parts;
            cur = 0;
            digits = 0;
            continue;
        }
        // The limit of three digits keeps cur at 999 or less, so it cannot overflow before the
        // range check.
        if (s[i] < u'0' || s[i] > u'9' || ++digits > 3) return 0;
        cur = cur * 10 + static_cast<std::uint32_t>(s[i] - u'0');
    }
    return parts == 4 ? out : 0;
}

// The adapter's TCP/IP values, read before the block's lock is taken.
struct TcpipConfig {
    bool dhcp = true;
    std::uint32_t ip = 0, mask = 0, gateway = 0, dns1 = 0, dns2 = 0;
};

std::u16string TcpipKey() { return u"COMM\\" + std::u16string(kSimAdapterName) + u"\\Parms\\TCPIP"; }

TcpipConfig ReadTcpip() {
    TcpipConfig c;
    const std::u16string key = TcpipKey();
    c.dhcp = wce::reg::GetDword(HKEY_LOCAL_MACHINE, key, u"EnableDHCP", 1) != 0;
    // With DHCP on, the static values are not read and stay 0.
    if (c.dhcp) return c;
    c.ip = ParseIp(wce::reg::GetString(HKEY_LOCAL_MACHINE, key, u"IPAddress"));
    c.mask = ParseIp(wce::reg::GetString(HKEY_LOCAL_MACHINE, key, u"Subnetmask"));
    c.gateway = ParseIp(wce::reg::GetString(HKEY_LOCAL_MACHINE, key, u"DefaultGateway"));
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, 0, &h) == ERROR_SUCCESS) {
        char16_t buf[128] = {};
        // Four bytes are held back, so the zeroed buffer still ends in two null characters if the
        // stored value has no terminator of its own.
        DWORD type = 0, size = sizeof buf - 4;
        if (RegQueryValueExW(h, u"DNS", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS &&
            type == REG_MULTI_SZ) {
            std::u16string_view all(buf, size / 2);
            // A REG_MULTI_SZ holds strings that each end in a null: the first becomes dns1, the
            // second dns2. With a single string the rest starts with a null, parses as empty and
            // leaves dns2 at 0.
            std::size_t zero = all.find(u'\0');
            c.dns1 = ParseIp(all.substr(0, zero));
            if (zero != std::u16string_view::npos) {
                std::u16string_view rest = all.substr(zero + 1);
                c.dns2 = ParseIp(rest.substr(0, rest.find(u'\0')));
            }
        }
        RegCloseKey(h);
    }
    return c;
}

// The adapter's TCP/IP key exists once the adapter has been plugged in (as its driver makes it).
void EnsureTcpipKey() {
    const std::u16string key = TcpipKey();
    HKEY h = nullptr;
    // Opening serves only to see whether the key exists; if it does, its values are left alone, so
    // a static address that was set up survives.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, 0, &h) == ERROR_SUCCESS) {
        RegCloseKey(h);
        return;
    }
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, key, u"EnableDHCP", 1);
}

// Compares without regard to ASCII case: 'a' (97) less 32 is 'A' (65). Other characters must match
// exactly.
bool SameName(std::u16string_view a) {
    std::u16string_view b = kSimAdapterName;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// ---- what follows a change (kernel lock held; the caller wakes the waiters afterwards) ----

void EventLocked(LONG id, const std::uint8_t* ssid, std::uint32_t ssidLen, bool adhoc) {
    PostWzcEventLocked(id, ssid, ssidLen, adhoc, kSimAdapterName);
}

void NotifyLocked(DWORD type) { PostNicNotificationLocked(type, kSimAdapterName, false); }

// RouteGenerationLocked hands out this counter, so an address that came or went shows as a changed
// number.
void RouteChangedLocked() { ++Block()->routeGen; }

// Returns the slot, or -1. SSIDs are compared as raw bytes, case included. The length is tested
// first, so memcmp never runs past a stored SSID even when the caller's length is over 32.
int FindApLocked(const std::uint8_t* ssid, std::uint32_t len) {
    WifiBlock* b = Block();
    for (int i = 0; i < kMaxAps; ++i)
        if (b->aps[i].inUse && b->aps[i].ssidLen == len && std::memcmp(b->aps[i].ssid, ssid, len) == 0) return i;
    return -1;
}

// Leaves the association; `media` says whether the link reports it (an unbind or an unplugged
// adapter reports only the unbind).
void DisassociateLocked(bool media = true) {
    WifiBlock* b = Block();
    // Callers may call this without checking; with no association nothing is sent.
    if (!b->associated) return;
    // Sent before the fields are cleared, because the event carries the SSID being left.
    EventLocked(WZC_EVENT_EAPOL_CLOSED, b->assocSsid, b->assocSsidLen, false);
    b->associated = 0;
    b->assocSsidLen = 0;
    std::memset(b->assocSsid, 0, sizeof b->assocSsid);
    std::memset(b->assocBssid, 0, sizeof b->assocBssid);
    // Drops an address that was still on its way, which would otherwise be settled later.
    b->leasePending = 0;
    if (media) NotifyLocked(NDISUIO_NOTIFICATION_MEDIA_DISCONNECT);
    // The route generation moves only if an address was really in use.
    if (b->leaseActive) {
        b->leaseActive = 0;
        b->lease = SimLease{};
        RouteChangedLocked();
    }
}

// The address the association is to get (none for a DHCP server that does not answer).
bool PrepareLeaseLocked(const TcpipConfig& cfg, SimLease* out) {
    WifiBlock* b = Block();
    SimLease l{};
    l.obtained = NowSeconds();
    l.expires = l.obtained + 86400;
    if (!cfg.dhcp) {
        // Static settings without a usable address give no lease; the association itself stands.
        if (!cfg.ip) return false;
        l.ip = cfg.ip;
        l.mask = cfg.mask;
        l.gateway = cfg.gateway;
        l.dns1 = cfg.dns1;
        l.dns2 = cfg.dns2;
        l.dhcp = 0;
        // A static address has no lease times.
        l.obtained = l.expires = 0;
    } else if (b->dhcpMode == kDhcpOk) {
        // A working DHCP server hands out the same address each time, with .1 as gateway, DHCP
        // server and first name server.
        l.ip = Ip(192, 168, 10, 101);
        l.mask = Ip(255, 255, 255, 0);
        l.gateway = l.dhcpServer = l.dns1 = Ip(192, 168, 10, 1);
        l.dns2 = Ip(192, 168, 10, 2);
        l.dhcp = 1;
    } else if (b->dhcpMode == kDhcpLinkLocal) {
        // The last two MAC bytes choose the address, with 1 in place of a zero last byte: a MAC
        // ending 3A:00 gives 169.254.58.1. Gateway and name servers stay 0.
        l.ip = Ip(169, 254, b->mac[4], b->mac[5] ? b->mac[5] : 1);
        l.mask = Ip(255, 255, 0, 0);
        l.dhcp = 1;
    } else {
        return false;
    }
    *out = l;
    return true;
}

// Whether the access point takes the configuration's key.
bool AcceptsLocked(const SimAp& ap, const WZC_WLAN_CONFIG& c) {
    switch (ap.security) {
    // An open network refuses a configuration set for WEP or for either of the two WPA ciphers.
    case kSecOpen: return c.Privacy != Ndis802_11WEPEnabled && c.Privacy != Ndis802_11Encryption2Enabled &&
                          c.Privacy != Ndis802_11Encryption3Enabled;
    case kSecWep:
        // The key must match in length and bytes; the limit of 32 bounds the comparison.
        return c.Privacy == Ndis802_11WEPEnabled && (c.dwCtlFlags & WZCCTL_WEPK_PRESENT) && c.KeyLength == ap.materialLen &&
               c.KeyLength <= 32 && std::memcmp(c.KeyMaterial, ap.material, ap.materialLen) == 0;
    default:
        // WPA and WPA2 networks share this case, and either cipher is accepted for both. What is
        // compared is the 32-byte key that DerivePsk made in AddAp, not the pass phrase.
        return (c.Privacy == Ndis802_11Encryption2Enabled || c.Privacy == Ndis802_11Encryption3Enabled) &&
               (c.dwCtlFlags & WZCCTL_WEPK_PRESENT) && c.KeyLength == 32 && ap.materialLen == 32 &&
               std::memcmp(c.KeyMaterial, ap.material, 32) == 0;
    }
}

// WZC's decision after any change: keep the association while its network is in range and preferred;
// else try the preferred networks in range, once for each preferred list.
void EvaluateLocked(const TcpipConfig& cfg) {
    WifiBlock* b = Block();
    if (!b->present || !b->bound) {
        // Without media, as the link cannot report anything once the adapter is unbound or
        // unplugged.
        DisassociateLocked(false);
        return;
    }
    if (b->associated) {
        int ap = FindApLocked(b->assocSsid, b->assocSsidLen);
        bool preferred = false;
        for (std::uint32_t i = 0; i < b->prefCount && !preferred; ++i)
            preferred = b->preferred[i].Ssid.SsidLength == b->assocSsidLen &&
                        std::memcmp(b->preferred[i].Ssid.Ssid, b->assocSsid, b->assocSsidLen) == 0;
        // The BSSID must match too, so a network replaced under a new BSSID ends the association.
        // Returning here leaves triedPrefGen as it was: a list set meanwhile still counts as
        // untried and gets its turn when this association ends.
        if (ap >= 0 && preferred && std::memcmp(b->aps[ap].bssid, b->assocBssid, 6) == 0) return;
        DisassociateLocked();
    }
    // One pass for each list generation. Callers that want the same list tried again set
    // triedPrefGen to 0 first.
    if (!b->prefCount || b->triedPrefGen == b->prefGen) return;
    // Marked before trying, so a pass in which every network fails also counts.
    b->triedPrefGen = b->prefGen;
    // List order is priority: the first network in range that accepts its key wins.
    for (std::uint32_t i = 0; i < b->prefCount; ++i) {
        const WZC_WLAN_CONFIG& c = b->preferred[i];
        const std::uint32_t len = c.Ssid.SsidLength > 32 ? 32 : c.Ssid.SsidLength;
        int idx = FindApLocked(c.Ssid.Ssid, len);
        if (idx < 0) continue;
        SimAp& ap = b->aps[idx];
        const bool adhoc = c.InfrastructureMode == Ndis802_11IBSS;
        // An ad hoc entry joins only an ad hoc network, and an infrastructure entry only an access
        // point.
        if ((ap.adhoc != 0) != adhoc) continue;
        // Goes out before the key is checked, so a refused key shows as associating followed by a
        // failure.
        EventLocked(WZC_EVENT_ASSOCIATING, ap.ssid, ap.ssidLen, adhoc);
        if (!AcceptsLocked(ap, c)) {
            EventLocked(ap.security == kSecWep ? WZC_EVENT_ASSOCIATION_FAILED : WZC_EVENT_AUTH_FAILED, ap.ssid, ap.ssidLen,
                        adhoc);
            continue;
        }
        b->associated = 1;
        b->assocSsidLen = ap.ssidLen;
        std::memcpy(b->assocSsid, ap.ssid, 32);
        std::memcpy(b->assocBssid, ap.bssid, 6);
        // Starts the wait that SettleLocked measures.
        b->associatedAtMs = NowMs();
        EventLocked(WZC_EVENT_ASSOCIATED, ap.ssid, ap.ssidLen, adhoc);
        NotifyLocked(NDISUIO_NOTIFICATION_MEDIA_CONNECT);
        // Only prepared here; the address becomes visible when SettleLocked copies it to the
        // lease.
        b->leasePending = PrepareLeaseLocked(cfg, &b->pending) ? 1 : 0;
        return;
    }
}

// The DHCP server answers once the association's events have been read, or 3 s on.
void SettleLocked() {
    // No timer drives this: it runs when Query, Addresses or RouteGenerationLocked is called.
    // Static addresses wait in the same way as DHCP ones.
    WifiBlock* b = Block();
    if (!b->leasePending || !b->associated) return;
    // With events unread and an association made at 10000 ms, a call at 12999 still waits and one
    // at 13000 settles.
    if (wce::dev::PendingInNamedQueueLocked(WZC_EVENT_QUEUE_NAME) != 0 && NowMs() - b->associatedAtMs < kLeaseFallbackMs)
        return;
    b->lease = b->pending;
    b->leaseActive = 1;
    b->leasePending = 0;
    RouteChangedLocked();
}

// Every visible access point as WZC reports it.
WZC_WLAN_CONFIG ConfigOf(const SimAp& ap) {
    // Starts zeroed and no key field is filled, so the report tells how a network is protected but
    // not its key.
    WZC_WLAN_CONFIG c{};
    c.Length = sizeof c;
    std::memcpy(c.MacAddress, ap.bssid, 6);
    c.Ssid.SsidLength = ap.ssidLen;
    std::memcpy(c.Ssid.Ssid, ap.ssid, 32);
    // WPA and WPA2 differ here in both the cipher and the authentication mode.
    switch (ap.security) {
    case kSecOpen: c.Privacy = Ndis802_11WEPDisabled; c.AuthenticationMode = Ndis802_11AuthModeOpen; break;
    case kSecWep: c.Privacy = Ndis802_11WEPEnabled; c.AuthenticationMode = Ndis802_11AuthModeOpen; break;
    case kSecWpa: c.Privacy = Ndis802_11Encryption2Enabled; c.AuthenticationMode = Ndis802_11AuthModeWPAPSK; break;
    default: c.Privacy = Ndis802_11Encryption3Enabled; c.AuthenticationMode = Ndis802_11AuthModeWPA2PSK; break;
    }
    c.Rssi = ap.rssi;
    c.NetworkTypeInUse = 2;  // OFDM 2.4 GHz
    c.Configuration.Length = sizeof c.Configuration;
    c.Configuration.BeaconPeriod = 100;
    c.Configuration.DSConfig = 2437000;
    c.InfrastructureMode = ap.adhoc ? Ndis802_11IBSS : Ndis802_11Infrastructure;
    const std::uint8_t rates[8] = {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24};
    std::memcpy(c.SupportedRates, rates, 8);
    return c;
}

// WZC's "network available" (event 12) for a network in range while the adapter is not associated.
void AnnounceLocked(const SimAp& ap) {
    WifiBlock* b = Block();
    EventLocked(WZC_EVENT_NETWORK_AVAILABLE, ap.ssid, ap.ssidLen, ap.adhoc != 0);
    // Each announcement settles the debt from power-on and restarts the rescan period, whichever
    // path led here.
    b->announceOwed = 0;
    b->lastAnnounceMs = NowMs();
}

// The lowest used slot stands for all networks in range. The pointer goes into the block, so it
// holds only while the lock does.
const SimAp* FirstApLocked() {
    for (const auto& ap : Block()->aps)
        if (ap.inUse) return &ap;
    return nullptr;
}

// The adapter's WZC events on plugging in: the service starts, and a network in range shows.
void AnnounceAvailableLocked() {
    // Runs after EvaluateLocked, so a preferred network just joined makes the announcement
    // needless.
    if (Block()->associated) return;
    if (const SimAp* ap = FirstApLocked()) AnnounceLocked(*ap);
}

// A scan while not associated: the first after power-on that sees a network announces it, and so
// does each one a rescan period after the last announcement (a network that came back while no
// listener acted on it is joined at the next period).
void AnnounceAtScanLocked() {
    WifiBlock* b = Block();
    if (b->associated) return;
    const SimAp* ap = FirstApLocked();
    // With no network in range the announcement stays owed, and the next scan that sees one makes
    // it.
    if (!ap) return;
    const std::uint64_t period = b->rescanPeriodMs ? b->rescanPeriodMs : kFailedRescanMs;
    // An owed announcement ignores the period. Otherwise, with the last one at 5000 ms and a
    // period of 60000, a scan at 64999 is silent and one at 65000 announces.
    if (!b->announceOwed && NowMs() - b->lastAnnounceMs < period) return;
    AnnounceLocked(*ap);
}

// The unit's power as this process sees it: the window server that runs ((0, 0) while the unit is
// off). Looked up again only when the one seen last has gone.
struct UnitPower {
    // A process id can be used again, so the start time is kept with it to tell a new server from
    // the old one.
    int pid = 0;
    std::uint64_t start = 0;
};

UnitPower CurrentUnitPower() {
    // The cached server is shared by this process's threads, hence the mutex.
    static std::mutex mu;
    static UnitPower seen;
    std::lock_guard<std::mutex> lock(mu);
    if (seen.pid && wce::kernel::ProcessAlive(seen.pid, seen.start)) return seen;
    seen = UnitPower{};
    if (const int pid = wce::wm::ServerPid(); pid > 0) seen = UnitPower{pid, wce::kernel::ProcessStartTime(pid)};
    return seen;
}

// Power-on (or off) since the adapter last looked: the association, its address and WZC's
// preferred list are gone; the adapter is bound again when plugged in, and owes the next scan's
// announcement. Nothing is told: whoever listened before the power changed has ended.
void FollowUnitPower() {
    // Looked up before the kernel lock is taken.
    const UnitPower now = CurrentUnitPower();
    wce::kernel::Lock lock;
    WifiBlock* b = Block();
    // The first caller to see a new pair resets the block and stores the pair; later callers, in
    // other processes too, find it equal and change nothing. Switching off, which gives (0, 0),
    // resets it as well.
    if (b->powerPid == now.pid && b->powerStart == now.start) return;
    b->powerPid = now.pid;
    b->powerStart = now.start;
    b->bound = b->present;
    // The same clearing as in DisassociateLocked, but without its events and notifications.
    b->associated = 0;
    b->assocSsidLen = 0;
    std::memset(b->assocSsid, 0, sizeof b->assocSsid);
    std::memset(b->assocBssid, 0, sizeof b->assocBssid);
    b->leasePending = 0;
    if (b->leaseActive) {
        b->leaseActive = 0;
        b->lease = SimLease{};
        // The generation still moves, so a number kept from before the power change no longer
        // matches.
        ++b->routeGen;
    }
    b->prefCount = 0;
    // A new generation with triedPrefGen at 0 makes the next list count as untried.
    ++b->prefGen;
    b->triedPrefGen = 0;
    b->announceOwed = 1;
}

// Holds no data of its own, so its methods work on the block alone. A wrong or absent adapter
// gives NDIS_STATUS_ADAPTER_NOT_FOUND from the binding calls and ERROR_FILE_NOT_FOUND from the WZC
// calls.
class SimBackend : public Backend {
public:
    std::vector<std::u16string> Bindings() override {
        FollowUnitPower();
        wce::kernel::Lock lock;
        WifiBlock* b = Block();
        if (b->present && b->bound) return {kSimAdapterName};
        return {};
    }
    bool Rssi(std::u16string_view adapter, std::int32_t* dbm) override {
        if (!SameName(adapter)) return false;
        FollowUnitPower();
        wce::kernel::Lock lock;
        WifiBlock* b = Block();
        if (!b->present || !b->associated) return false;
        int ap = FindApLocked(b->assocSsid, b->assocSsidLen);
        // Having no access point under the associated SSID gives no reading.
        if (ap < 0) return false;
        *dbm = b->aps[ap].rssi;
        return true;
    }
    bool Statistics(std::u16string_view adapter, wce::dev::NicState* out) override {
        if (!SameName(adapter)) return false;
        FollowUnitPower();
        wce::kernel::Lock lock;
        WifiBlock* b = Block();
        // Being plugged in is enough here; an unbound adapter still reports, as not connected.
        if (!b->present) return false;
        out->wireless = true;
        out->connected = b->associated != 0;
        out->linkSpeed = b->associated ? 540000 : 0;
        return true;
    }
    DWORD Bind(std::u16string_view adapter) override {
        if (!SameName(adapter)) return NDIS_STATUS_ADAPTER_NOT_FOUND;
        FollowUnitPower();
        const TcpipConfig cfg = ReadTcpip();
        {
            wce::kernel::Lock lock;
            WifiBlock* b = Block();
            if (!b->present) return NDIS_STATUS_ADAPTER_NOT_FOUND;
            // Binding a bound adapter succeeds without sending anything.
            if (!b->bound) {
                b->bound = 1;
                NotifyLocked(NDISUIO_NOTIFICATION_BIND);
                EventLocked(WZC_EVENT_STARTED, nullptr, 0, false);
                // Lets the list that outlived the unbind be tried again. The order matters to
                // listeners: bind, service started, association events, and an announcement only
                // if nothing was joined.
                b->triedPrefGen = 0;
                EvaluateLocked(cfg);
                AnnounceAvailableLocked();
            }
        }
        wce::kernel::WakeAll();
        return 0;
    }
    DWORD Unbind(std::u16string_view adapter) override {
        if (!SameName(adapter)) return NDIS_STATUS_ADAPTER_NOT_FOUND;
        FollowUnitPower();
        {
            wce::kernel::Lock lock;
            WifiBlock* b = Block();
            if (!b->present) return NDIS_STATUS_ADAPTER_NOT_FOUND;
            if (b->bound) {
                // Must come before bound is cleared and the unbind is reported, so the end of the
                // association is told first. The preferred list stays for the next Bind.
                DisassociateLocked(false);
                b->bound = 0;
                NotifyLocked(NDISUIO_NOTIFICATION_UNBIND);
            }
        }
        wce::kernel::WakeAll();
        return 0;
    }
    // Renews the address without touching the association, and sends no bind or unbind
    // notification. This is how changed TCP/IP values in the registry reach an adapter already
    // connected.
    DWORD Rebind(std::u16string_view adapter) override {
        if (!SameName(adapter)) return NDIS_STATUS_ADAPTER_NOT_FOUND;
        FollowUnitPower();
        const TcpipConfig cfg = ReadTcpip();
        {
            wce::kernel::Lock lock;
            WifiBlock* b = Block();
            if (!b->present) return NDIS_STATUS_ADAPTER_NOT_FOUND;
            b->bound = 1;
            if (b->associated) {
                // The TCP/IP stack starts over on the adapter: the old address goes, the new one follows.
                if (b->leaseActive) {
                    b->leaseActive = 0;
                    b->lease = SimLease{};
                    RouteChangedLocked();
                }
                // Restarts the 3 s wait for the new address.
                b->associatedAtMs = NowMs();
                b->leasePending = PrepareLeaseLocked(cfg, &b->pending) ? 1 : 0;
            }
        }
        wce::kernel::WakeAll();
        return 0;
    }
    DWORD Protocols(std::u16string_view adapter, std::vector<std::u16string>* out) override {
        if (!SameName(adapter)) return NDIS_STATUS_ADAPTER_NOT_FOUND;
        FollowUnitPower();
        wce::kernel::Lock lock;
        WifiBlock* b = Block();
        if (!b->present) return NDIS_STATUS_ADAPTER_NOT_FOUND;
        out->clear();
        // An unbound adapter is a success with an empty list, not an error.
        if (b->bound) *out = {u"TCPIP", u"NDISUIO"};
        return 0;
    }
    std::uint32_t Subscribe(std::uint32_t queue, std::uint32_t serial, DWORD mask) override {
        wce::kernel::Lock lock;
        return SubscribeLocked(queue, serial, mask);
    }
    void Unsubscribe(std::uint32_t id) override {
        wce::kernel::Lock lock;
        UnsubscribeLocked(id);
    }

    std::vector<std::u16string> Interfaces() override { return Bindings(); }
    DWORD Query(std::u16string_view intf, InterfaceState* out) override {
        if (!SameName(intf)) return ERROR_FILE_NOT_FOUND;
        FollowUnitPower();
        {
            wce::kernel::Lock lock;
            WifiBlock* b = Block();
            if (!b->present || !b->bound) return ERROR_FILE_NOT_FOUND;
            // A query may bring the pending address into use, which is why the waiters are woken
            // below even though this only reads.
            SettleLocked();
            out->description = FromUtf8(kSimAdapterDescr);
            out->connected = b->associated != 0;
            // Without an association the length is 0 and the SSID comes out empty.
            out->ssid.assign(reinterpret_cast<const char*>(b->assocSsid), b->associated ? b->assocSsidLen : 0);
            std::memcpy(out->bssid, b->assocBssid, 6);
            out->visible.clear();
            for (const auto& ap : b->aps)
                if (ap.inUse) out->visible.push_back(ConfigOf(ap));
            out->preferred.assign(b->preferred, b->preferred + b->prefCount);
        }
        wce::kernel::WakeAll();
        return ERROR_SUCCESS;
    }
    DWORD SetPreferred(std::u16string_view intf, const std::vector<WZC_WLAN_CONFIG>& list) override {
        if (!SameName(intf)) return ERROR_FILE_NOT_FOUND;
        FollowUnitPower();
        // A list that is too long is refused whole, and the earlier one stays in force.
        if (list.size() > static_cast<std::size_t>(kMaxPreferred)) return ERROR_INVALID_PARAMETER;
        const TcpipConfig cfg = ReadTcpip();
        {
            wce::kernel::Lock lock;
            WifiBlock* b = Block();
            if (!b->present || !b->bound) return ERROR_FILE_NOT_FOUND;
            b->prefCount = static_cast<std::uint32_t>(list.size());
            for (std::size_t i = 0; i < list.size(); ++i) b->preferred[i] = list[i];
            // Even an identical list gets a new generation and so a new try. An association whose
            // network is still listed is kept; an empty list ends it.
            ++b->prefGen;
            EvaluateLocked(cfg);
        }
        wce::kernel::WakeAll();
        return ERROR_SUCCESS;
    }
    DWORD Refresh(std::u16string_view intf) override {
        if (!SameName(intf)) return ERROR_FILE_NOT_FOUND;
        FollowUnitPower();
        {
            wce::kernel::Lock lock;
            WifiBlock* b = Block();
            if (!b->present || !b->bound) return ERROR_FILE_NOT_FOUND;
            ++b->scans;
            // Query reads the access points straight from the block, so a scan has nothing to
            // collect and its one effect for listeners is this announcement.
            AnnounceAtScanLocked();
        }
        wce::kernel::WakeAll();
        return ERROR_SUCCESS;
    }
    bool Addresses(std::vector<AdapterAddresses>* out) override {
        FollowUnitPower();
        out->clear();
        // Read before the lock; it answers for the adapter while no lease is active.
        const bool dhcpSetting = ReadTcpip().dhcp;
        {
            wce::kernel::Lock lock;
            WifiBlock* b = Block();
            // No adapter is a success with an empty list.
            if (!b->present || !b->bound) return true;
            SettleLocked();
            AdapterAddresses a;
            a.name = ToUtf8(kSimAdapterName);
            a.description = kSimAdapterDescr;
            std::memcpy(a.mac, b->mac, 6);
            const SimLease& l = b->lease;
            a.dhcp = b->leaseActive ? l.dhcp != 0 : dhcpSetting;
            if (b->leaseActive) {
                a.ip = l.ip;
                a.mask = l.mask;
                a.gateway = l.gateway;
                a.dhcpServer = l.dhcpServer;
                // A name server of 0 means none and is left out.
                if (l.dns1) a.dns.push_back(l.dns1);
                if (l.dns2) a.dns.push_back(l.dns2);
                a.leaseObtained = l.obtained;
                a.leaseExpires = l.expires;
            }
            out->push_back(a);
        }
        wce::kernel::WakeAll();
        return true;
    }
    std::uint32_t RouteGenerationLocked() override {
        // Settling here lets a waiter that keeps asking for the generation bring the address in by
        // itself.
        SettleLocked();
        return Block()->routeGen;
    }
    // While a lease is pending the waiter has to look again every 50 ms, since reading the last
    // event or passing the 3 s limit does not itself settle the lease.
    DWORD RoutePollMs() override { return Block()->leasePending ? 50 : 0; }
};

}  // namespace

// One instance for the process, built on the first call; callers do not own it.
Backend* SimBackendInstance() {
    static SimBackend backend;
    return &backend;
}

namespace sim {

namespace {

bool HexDigit(char c, int* v) {
    if (c >= '0' && c <= '9') *v = c - '0';
    else if (c >= 'a' && c <= 'f') *v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') *v = c - 'A' + 10;
    else return false;
    return true;
}

}  // namespace

std::string AddAp(const ApSpec& spec) {
    FollowUnitPower();
    if (spec.ssid.empty() || spec.ssid.size() > 32) return "the SSID must have 1 to 32 bytes";
    if (spec.rssi > 0 || spec.rssi < -120) return "the signal must be a dBm value from -120 to 0";
    // Zero-filled, so the bytes after a short SSID are 0 when all 32 are copied elsewhere.
    SimAp ap{};
    ap.inUse = 1;
    ap.ssidLen = static_cast<std::uint32_t>(spec.ssid.size());
    std::memcpy(ap.ssid, spec.ssid.data(), spec.ssid.size());
    ap.rssi = spec.rssi;
    ap.security = spec.security;
    ap.adhoc = spec.adhoc ? 1 : 0;
    switch (spec.security) {
    case kSecOpen:
        if (!spec.key.empty()) return "an open network takes no key";
        break;
    case kSecWep:
        // The key's length decides its form: 5 or 13 characters are the key bytes themselves, 10
        // or 26 are hex pairs.
        if (spec.key.size() == 5 || spec.key.size() == 13) {
            ap.materialLen = static_cast<std::uint32_t>(spec.key.size());
            std::memcpy(ap.material, spec.key.data(), spec.key.size());
        } else if (spec.key.size() == 10 || spec.key.size() == 26) {
            ap.materialLen = static_cast<std::uint32_t>(spec.key.size() / 2);
            for (std::size_t i = 0; i < ap.materialLen; ++i) {
                int hi = 0, lo = 0;
                if (!HexDigit(spec.key[2 * i], &hi) || !HexDigit(spec.key[2 * i + 1], &lo))
                    return "a WEP key of 10 or 26 characters must be hexadecimal";
                // "1F" gives 1 * 16 + 15 = 31.
                ap.material[i] = static_cast<std::uint8_t>(hi * 16 + lo);
            }
        } else {
            return "a WEP key has 5 or 13 characters, or 10 or 26 hexadecimal digits";
        }
        break;
    default:
        // The SSID length was checked above, so a failure here can only mean the pass phrase. The
        // 4096 iterations run before the lock is taken and hold nobody up.
        if (!DerivePsk(spec.key, ap.ssid, ap.ssidLen, ap.material)) return "a WPA pass phrase has 8 to 63 bytes";
        ap.materialLen = 32;
        break;
    }
    const TcpipConfig cfg = ReadTcpip();
    {
        wce::kernel::Lock lock;
        WifiBlock* b = Block();
        // The same SSID is looked for before a free slot, so a network can be replaced even when
        // the table is full.
        int slot = FindApLocked(ap.ssid, ap.ssidLen);
        const bool replacing = slot >= 0;
        if (!replacing)
            for (int i = 0; i < kMaxAps && slot < 0; ++i)
                if (!b->aps[i].inUse) slot = i;
        if (slot < 0) return "no room for another access point";
        if (spec.hasBssid) {
            std::memcpy(ap.bssid, spec.bssid, 6);
        } else if (replacing) {
            // Keeping the old BSSID lets an association with this network survive the replacement,
            // as EvaluateLocked compares it.
            std::memcpy(ap.bssid, b->aps[slot].bssid, 6);
        } else {
            // Locally administered addresses that differ in their first four bytes.
            const std::uint32_t n = b->nextBssid++;
            // The low 24 bits of the counter fill bytes two to four: 0x012345 gives
            // 02:01:23:45:00:01.
            const std::uint8_t mac[6] = {0x02, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                                         static_cast<std::uint8_t>(n), 0x00, 0x01};
            std::memcpy(ap.bssid, mac, 6);
        }
        b->aps[slot] = ap;
        if (b->present && b->bound) {
            // A list that found nothing before may name this network, so it is tried again.
            b->triedPrefGen = 0;
            EvaluateLocked(cfg);
            // Announces the network just added, not the first one in the table.
            if (!b->associated) AnnounceLocked(b->aps[slot]);
        }
    }
    wce::kernel::WakeAll();
    return "";
}

bool RemoveAp(const std::string& ssid) {
    FollowUnitPower();
    const TcpipConfig cfg = ReadTcpip();
    {
        wce::kernel::Lock lock;
        WifiBlock* b = Block();
        int i = FindApLocked(reinterpret_cast<const std::uint8_t*>(ssid.data()), static_cast<std::uint32_t>(ssid.size()));
        if (i < 0 || ssid.empty() || ssid.size() > 32) return false;
        b->aps[i] = SimAp{};
        // Ends the association if it was with this network. Other preferred networks are then
        // tried only if the current list still counts as untried.
        EvaluateLocked(cfg);
    }
    wce::kernel::WakeAll();
    return true;
}

// Stores the new signal and nothing more: it sends no event and a weak signal does not end an
// association. Rssi and Query show it when next asked.
bool SetApRssi(const std::string& ssid, std::int32_t dbm) {
    FollowUnitPower();
    if (dbm > 0 || dbm < -120 || ssid.empty() || ssid.size() > 32) return false;
    wce::kernel::Lock lock;
    int i = FindApLocked(reinterpret_cast<const std::uint8_t*>(ssid.data()), static_cast<std::uint32_t>(ssid.size()));
    if (i < 0) return false;
    Block()->aps[i].rssi = dbm;
    return true;
}

void SetAdapterPresent(bool present) {
    FollowUnitPower();
    // Comes before ReadTcpip, so a first plug-in already reads the DHCP setting written here.
    if (present) EnsureTcpipKey();
    const TcpipConfig cfg = ReadTcpip();
    {
        wce::kernel::Lock lock;
        WifiBlock* b = Block();
        // Only a real change acts; repeating the current state sends nothing. Plugging in follows
        // the same order of events as Bind.
        if (present && !b->present) {
            b->present = 1;
            b->bound = 1;
            NotifyLocked(NDISUIO_NOTIFICATION_BIND);
            EventLocked(WZC_EVENT_STARTED, nullptr, 0, false);
            b->triedPrefGen = 0;
            EvaluateLocked(cfg);
            AnnounceAvailableLocked();
        } else if (!present && b->present) {
            DisassociateLocked(false);
            // An adapter that was already unbound has reported that before, so it is not reported
            // twice.
            if (b->bound) NotifyLocked(NDISUIO_NOTIFICATION_UNBIND);
            b->bound = 0;
            b->present = 0;
        }
    }
    wce::kernel::WakeAll();
}

void SetRescanPeriod(std::uint32_t ms) {
    wce::kernel::Lock lock;
    // Read afresh at each scan, so it also applies to a period already running.
    Block()->rescanPeriodMs = ms;
}

void SetDhcpMode(DhcpMode mode) {
    FollowUnitPower();
    const TcpipConfig cfg = ReadTcpip();
    {
        wce::kernel::Lock lock;
        WifiBlock* b = Block();
        if (b->dhcpMode == mode) return;
        b->dhcpMode = mode;
        // A bound association asks the server again.
        if (b->associated && cfg.dhcp) {
            if (b->leaseActive) {
                b->leaseActive = 0;
                b->lease = SimLease{};
                RouteChangedLocked();
            }
            b->associatedAtMs = NowMs();
            // When the new mode gives no answer, nothing is pending and the association goes on
            // without an address.
            b->leasePending = PrepareLeaseLocked(cfg, &b->pending) ? 1 : 0;
        }
    }
    wce::kernel::WakeAll();
}

}  // namespace sim

// Makes the adapter's registry key without plugging the adapter in.
void PrepareSimAdapter() { EnsureTcpipKey(); }

}  // namespace wce::wifi
