// devicectl wifi: the Wi-Fi adapter and the air around it: the simulated adapter in or out, access
// points added, removed and fading, the DHCP server's answer, the root's choice of backend, and the
// adapter's status (never a key).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/kernel.h"
#include "platform/wifi/backend.h"
#include "platform/wifi/sim_adapter.h"
#include "platform/wifi/wifi_block.h"
#include "tools/devicectl/command.h"

namespace {

// Turns each wifi subcommand into one change of the simulated air or of the shared Wi-Fi block, or
// prints the status text. The handler at the end picks the branch by the first words and the
// argument count, and whatever matches no branch gets the usage text. ApAdd and Backend receive
// the whole argument list, so their indexes count from the subcommand word at 0. Simulated changes
// go through the sim functions, while Backend writes the block itself under the kernel lock. Exit
// 2 means arguments were refused, exit 1 that a removal or signal change did not succeed.
constexpr const char* kUsage =
    "usage: devicectl wifi adapter in|out\n"
    "       devicectl wifi ap add SSID [--bssid MAC] [--rssi DBM] [--security open|wep|wpa|wpa2] [--key TEXT] [--adhoc]\n"
    "       devicectl wifi ap rm SSID\n"
    "       devicectl wifi ap rssi SSID DBM\n"
    "       devicectl wifi dhcp ok|none|linklocal\n"
    "       devicectl wifi backend sim | wpa --ctrl DIR --ifname IF\n"
    "       devicectl wifi status\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// A signed decimal number (negative values welcome: signal levels are).
bool ParseDbm(const std::string& s, std::int32_t* out) {
    // Five characters at most, sign included, so the value lies between -9999 and 99999 and v
    // cannot overflow. The dBm range is not checked here.
    if (s.empty() || s.size() > 5) return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    // A lone "-" has no digits.
    if (i == s.size()) return false;
    int v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        // "-60" gives 6, then 60, and the sign is applied at the end. *out is written only on
        // success.
        v = v * 10 + (s[i] - '0');
    }
    *out = s[0] == '-' ? -v : v;
    return true;
}

// Wants six pairs of hex digits in either case with colons between them: 6 * 2 + 5 = 17
// characters. Bytes are stored as they are parsed, so a failure may leave out partly overwritten;
// the caller must drop it on false.
bool ParseMac(const std::string& s, std::uint8_t out[6]) {
    if (s.size() != 17) return false;
    for (int i = 0; i < 6; ++i) {
        unsigned v = 0;
        for (int j = 0; j < 2; ++j) {
            // Pair i starts at i * 3: pair 2 is characters 6 and 7, and its colon is character 8.
            char c = s[i * 3 + j];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        // No colon follows the last pair; the i < 5 test also keeps index 17, past the text, from
        // being compared.
        if (i < 5 && s[i * 3 + 2] != ':') return false;
        out[i] = static_cast<std::uint8_t>(v);
    }
    return true;
}

// The caller has made sure that args[2], the SSID, is there. Options come in any order, and a
// repeated one with a value overrides the earlier. Nothing is added until all of them have parsed.
int ApAdd(const devicectl::Args& args) {
    wce::wifi::sim::ApSpec spec;
    spec.ssid = args[2];
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that ends the line without its value matches no branch and so gets the usage
        // text.
        const bool hasValue = i + 1 < args.size();
        if (a == "--adhoc") {
            spec.adhoc = true;
        } else if (a == "--bssid" && hasValue) {
            if (!ParseMac(args[++i], spec.bssid)) {
                std::fprintf(stderr, "devicectl: a BSSID is written aa:bb:cc:dd:ee:ff\n");
                return 2;
            }
            spec.hasBssid = true;
        } else if (a == "--rssi" && hasValue) {
            if (!ParseDbm(args[++i], &spec.rssi)) {
                std::fprintf(stderr, "devicectl: the signal is a number of dBm, such as -60\n");
                return 2;
            }
        } else if (a == "--security" && hasValue) {
            const std::string& s = args[++i];
            if (s == "open") spec.security = wce::wifi::kSecOpen;
            else if (s == "wep") spec.security = wce::wifi::kSecWep;
            else if (s == "wpa") spec.security = wce::wifi::kSecWpa;
            else if (s == "wpa2") spec.security = wce::wifi::kSecWpa2;
            else return Usage();
        } else if (a == "--key" && hasValue) {
            spec.key = args[++i];
        } else {
            return Usage();
        }
    }
    // An empty string means success; otherwise it is the message to show.
    std::string err = wce::wifi::sim::AddAp(spec);
    if (!err.empty()) {
        std::fprintf(stderr, "devicectl: %s\n", err.c_str());
        return 2;
    }
    std::printf("wifi: access point %s added\n", spec.ssid.c_str());
    return 0;
}

// Takes "sim" alone, or "wpa" with both options in either order. Everything is checked before the
// lock is taken, so a refused command leaves the block as it was.
int Backend(const devicectl::Args& args) {
    if (args.size() == 2 && args[1] == "sim") {
        wce::kernel::Lock lock;
        // Only the choice changes; the wpa folder and interface name stay in the block.
        wce::wifi::Block()->backend = wce::wifi::kBackendSim;
        std::printf("wifi: backend sim\n");
        return 0;
    }
    // Six is "backend", "wpa" and two option-value pairs. Giving --ctrl twice passes this count
    // but leaves ifname empty, which is refused below.
    if (args.size() != 6 || args[1] != "wpa") return Usage();
    std::string dir, ifname;
    for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == "--ctrl") dir = args[i + 1];
        else if (args[i] == "--ifname") ifname = args[i + 1];
        else return Usage();
    }
    wce::wifi::WifiBlock probe{};
    // The length must stay below the field's size, so that a zero byte is left to end the path.
    if (dir.empty() || dir.size() >= sizeof probe.wpaCtrlDir || dir[0] != '/') {
        std::fprintf(stderr, "devicectl: the control folder is an absolute path of at most 255 bytes\n");
        return 2;
    }
    if (ifname.empty() || ifname.size() > 15 || ifname.find('/') != std::string::npos) {
        std::fprintf(stderr, "devicectl: an interface name has 1 to 15 characters and no '/'\n");
        return 2;
    }
    {
        // The inner block releases the lock before the printing. Holding it across all the writes
        // lets others that take the lock see folder, name and backend change together.
        wce::kernel::Lock lock;
        wce::wifi::WifiBlock* b = wce::wifi::Block();
        // Clearing the whole fields first removes the tail of a longer earlier value and supplies
        // the end zero that memcpy does not copy.
        std::memset(b->wpaCtrlDir, 0, sizeof b->wpaCtrlDir);
        std::memset(b->wpaIfname, 0, sizeof b->wpaIfname);
        std::memcpy(b->wpaCtrlDir, dir.data(), dir.size());
        std::memcpy(b->wpaIfname, ifname.data(), ifname.size());
        b->backend = wce::wifi::kBackendWpa;
    }
    std::printf("wifi: backend wpa %s %s\n", dir.c_str(), ifname.c_str());
    return 0;
}

}  // namespace

DEVICECTL_COMMAND(wifi, "wifi", "wifi adapter|ap|dhcp|backend|status ...  the Wi-Fi adapter and access points") {
    if (args.empty()) return Usage();
    const std::string& what = args[0];
    if (what == "adapter" && args.size() == 2 && (args[1] == "in" || args[1] == "out")) {
        wce::wifi::sim::SetAdapterPresent(args[1] == "in");
        std::printf("wifi: adapter %s\n", args[1].c_str());
        return 0;
    }
    if (what == "ap" && args.size() >= 3 && args[1] == "add") return ApAdd(args);
    if (what == "ap" && args.size() == 3 && args[1] == "rm") {
        if (!wce::wifi::sim::RemoveAp(args[2])) {
            std::fprintf(stderr, "devicectl: no access point %s\n", args[2].c_str());
            return 1;
        }
        std::printf("wifi: access point %s removed\n", args[2].c_str());
        return 0;
    }
    if (what == "ap" && args.size() == 4 && args[1] == "rssi") {
        std::int32_t dbm = 0;
        // Text that is not a number gets the usage and exit 2; a number that SetApRssi refuses
        // gives exit 1.
        if (!ParseDbm(args[3], &dbm)) return Usage();
        if (!wce::wifi::sim::SetApRssi(args[2], dbm)) {
            std::fprintf(stderr, "devicectl: no access point %s, or a signal outside -120..0 dBm\n", args[2].c_str());
            return 1;
        }
        std::printf("wifi: %s at %d dBm\n", args[2].c_str(), dbm);
        return 0;
    }
    if (what == "dhcp" && args.size() == 2) {
        // Has no initial value: each branch below sets it or returns.
        wce::wifi::DhcpMode mode;
        if (args[1] == "ok") mode = wce::wifi::kDhcpOk;
        else if (args[1] == "none") mode = wce::wifi::kDhcpNone;
        else if (args[1] == "linklocal") mode = wce::wifi::kDhcpLinkLocal;
        else return Usage();
        wce::wifi::sim::SetDhcpMode(mode);
        std::printf("wifi: dhcp %s\n", args[1].c_str());
        return 0;
    }
    if (what == "backend") return Backend(args);
    if (what == "status" && args.size() == 1) {
        std::fputs(wce::wifi::StatusText().c_str(), stdout);
        return 0;
    }
    return Usage();
}
