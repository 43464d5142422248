// The device root's choice of backend, the adapter behind the NDIS drivers, and the status text.
#include "platform/wifi/backend.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/kernel.h"
#include "platform/core/utf.h"
#include "platform/wifi/sim_backend.h"
#include "platform/wifi/wifi_block.h"
#include "platform/wifi/wpa_backend.h"

namespace wce::wifi {
namespace {

// Resolves the device root's adapter afresh at each request and renders its state as text.
// CurrentBackend copies the choice out of the shared Wi-Fi block under the kernel lock, then
// returns the simulated adapter or the wpa backend kept for that directory and interface name. The
// installed NIC source calls the same function, so the drivers follow a changed choice when they
// next ask. StatusText reads the block's settings under the kernel lock, releases it, and only
// then questions the backend.
struct WpaChoice {
    std::string dir, ifname;
    std::unique_ptr<Backend> backend;
};

// Guards g_wpa. CurrentBackend takes it after the kernel lock is released, so the two are not
// nested there.
std::mutex g_mutex;
std::vector<WpaChoice> g_wpa;  // every wpa backend made stays alive (callers may hold it)

std::string IpText(std::uint32_t ip) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    return buf;
}

// An SSID for the terminal: its UTF-8 as it stands (a Hangul name reads as such), every other byte,
// a control character and the backslash as \xNN, so that no byte of a name can steer the terminal.
std::string SsidText(const std::string& s) {
    std::string out;
    auto escape = [&](unsigned char c) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A backslash in the name comes out as \x5c, so it cannot be mistaken for the start of an
        // escape.
        if (c >= 32 && c < 127 && c != '\\') {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // A well-formed multi-byte sequence of a printable character (no C1 control, no surrogate,
        // no overlong form).
        const int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        // A sequence cut short by the end of the string fails here, before a byte past the end is
        // read.
        bool ok = n > 0 && i + n <= s.size();
        // The lead byte gives the top bits and each continuation byte adds six: EA B0 80 starts as
        // 0x0A, becomes 0x2B0, then 0xAC00.
        char32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; ok && k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            ok = (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        // C2 85 decodes to 0x85, a C1 control, and is refused; E0 82 A0 decodes to 0xA0, which
        // fits in two bytes, and is refused as overlong.
        ok = ok && cp >= 0xA0 && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF &&
             !(n == 3 && cp < 0x800) && !(n == 4 && cp < 0x10000);
        if (ok) {
            out.append(s, i, n);
            i += n;
        } else {
            // Only this byte is consumed, so a bad lead byte does not swallow what follows: E2 41
            // comes out as \xe2A.
            escape(c);
            ++i;
        }
    }
    return out;
}

}  // namespace

Backend* CurrentBackend() {
    std::uint32_t kind;
    std::string dir, ifname;
    {
        wce::kernel::Lock lock;
        WifiBlock* b = Block();
        kind = b->backend;
        dir.assign(b->wpaCtrlDir, ::strnlen(b->wpaCtrlDir, sizeof b->wpaCtrlDir));
        ifname.assign(b->wpaIfname, ::strnlen(b->wpaIfname, sizeof b->wpaIfname));
    }
    if (kind != kBackendWpa) {
        static std::once_flag prepared;
        // Runs once per process and outside the kernel lock; threads arriving meanwhile wait until
        // the adapter is prepared.
        std::call_once(prepared, PrepareSimAdapter);
        return SimBackendInstance();
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& c : g_wpa)
        if (c.dir == dir && c.ifname == ifname) return c.backend.get();
    // Made with g_mutex held, so two threads cannot create two backends for one pair. Growing the
    // vector moves the owning pointers, not the backends, so addresses given out earlier stay
    // valid.
    g_wpa.push_back({dir, ifname, MakeWpaBackend(dir, ifname)});
    return g_wpa.back().backend.get();
}

void InstallNicSource() {
    wce::dev::SetWifiNicSource([]() -> wce::dev::WifiNic* { return CurrentBackend(); });
}

namespace {
// The initialiser exists for its side effect: it installs the source while the library's globals
// are being set up.
const bool g_installed = (InstallNicSource(), true);
}

std::string StatusText() {
    std::string out;
    {
        wce::kernel::Lock lock;
        WifiBlock* b = Block();
        if (b->backend == kBackendWpa)
            out += "backend: wpa " + std::string(b->wpaCtrlDir, ::strnlen(b->wpaCtrlDir, sizeof b->wpaCtrlDir)) + " " +
                   std::string(b->wpaIfname, ::strnlen(b->wpaIfname, sizeof b->wpaIfname)) + "\n";
        else
            out += std::string("backend: sim\n") + "dhcp: " +
                   (b->dhcpMode == kDhcpOk ? "ok" : b->dhcpMode == kDhcpNone ? "none" : "linklocal") + "\n";
    }
    Backend* be = CurrentBackend();
    auto intfs = be->Interfaces();
    if (intfs.empty()) {
        out += "adapter: none\n";
        return out;
    }
    out += "adapter: " + ToUtf8(intfs.front()) + "\n";
    InterfaceState st;
    // A failed query leaves out the lines from "connected" to "visible"; the address lines are
    // still tried.
    if (be->Query(intfs.front(), &st) == ERROR_SUCCESS) {
        out += "connected: " + std::string(st.connected ? "yes" : "no") + "\n";
        out += "ssid: " + SsidText(st.ssid) + "\n";
        char bssid[32];
        std::snprintf(bssid, sizeof bssid, "%02x:%02x:%02x:%02x:%02x:%02x", st.bssid[0], st.bssid[1], st.bssid[2],
                      st.bssid[3], st.bssid[4], st.bssid[5]);
        out += "bssid: " + std::string(st.connected ? bssid : "") + "\n";
        out += "preferred:";
        // The length is cut to 32, the longest SSID the standard allows, before the bytes are
        // read.
        for (const auto& c : st.preferred)
            out += " " + SsidText(std::string(reinterpret_cast<const char*>(c.Ssid.Ssid), c.Ssid.SsidLength > 32 ? 32 : c.Ssid.SsidLength));
        out += "\nvisible:";
        for (const auto& c : st.visible)
            out += " " + SsidText(std::string(reinterpret_cast<const char*>(c.Ssid.Ssid), c.Ssid.SsidLength > 32 ? 32 : c.Ssid.SsidLength)) +
                   "(" + std::to_string(c.Rssi) + ")";
        out += "\n";
    }
    std::vector<AdapterAddresses> addrs;
    if (be->Addresses(&addrs) && !addrs.empty()) {
        const auto& a = addrs.front();
        out += "address: " + (a.ip ? IpText(a.ip) + "/" + IpText(a.mask) : std::string()) + "\n";
        out += "gateway: " + (a.gateway ? IpText(a.gateway) : std::string()) + "\n";
        out += "dhcp enabled: " + std::string(a.dhcp ? "yes" : "no") + "\n";
    }
    return out;
}

}  // namespace wce::wifi
