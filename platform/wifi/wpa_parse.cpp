// Parsers of wpa_supplicant's control-socket replies and events.
#include "platform/wifi/wpa_parse.h"

#include <cstring>

namespace wce::wifi::wpa {
namespace {

// Turns the supplicant's text into records and keys into hexadecimal text, without shared state.
// Replies are cut by Lines into views of the caller's buffer, then checked field by field with
// ParseInt, ParseBssid and UnescapeSsid before anything is copied out. ScanEntry records go on to
// ToWzcConfig, which translates their flags into WZC values. ParseEvent handles single messages by
// itself, sharing the same number and address checks.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits at '\n', dropping a '\r' before it.
std::vector<std::string_view> Lines(std::string_view text) {
    // The views point into text, which must outlive them. "a\r\n\nb" gives "a", "" and "b"; a
    // final line end adds no extra empty line.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// A decimal integer of at most 9 digits with an optional minus sign.
bool ParseInt(std::string_view s, int* out) {
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    // Nine digits reach 999999999 at most, so the sum below cannot overflow an int.
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = neg ? -v : v;
    return true;
}

}  // namespace

std::optional<std::string> UnescapeSsid(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out.push_back(c);
        } else {
            // A backslash at the very end has nothing to escape, so the whole SSID is refused.
            if (++i >= text.size()) return std::nullopt;
            switch (text[i]) {
            case '\\': out.push_back('\\'); break;
            case '"': out.push_back('"'); break;
            case 'e': out.push_back('\x1b'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'x': {
                // Here i is at the 'x', so both digits must still lie inside the text. For "\xc3"
                // they give 12 * 16 + 3 = 195, and i then skips them.
                if (i + 2 >= text.size()) return std::nullopt;
                int hi = HexValue(text[i + 1]);
                int lo = HexValue(text[i + 2]);
                if (hi < 0 || lo < 0) return std::nullopt;
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                break;
            }
            default: return std::nullopt;
            }
        }
        // Counts decoded bytes, not printed characters: 32 bytes written as \xNN take 128
        // characters and still pass.
        if (out.size() > NDIS_802_11_LENGTH_SSID) return std::nullopt;
    }
    return out;
}

bool ParseBssid(std::string_view text, std::uint8_t out[6]) {
    // Six pairs of digits and five colons make 17 characters, so the indexing below stays in
    // range.
    if (text.size() != 17) return false;
    // Collected here first, so out is unchanged when a later pair is bad.
    std::uint8_t b[6];
    for (int i = 0; i < 6; ++i) {
        int hi = HexValue(text[i * 3]), lo = HexValue(text[i * 3 + 1]);
        if (hi < 0 || lo < 0 || (i < 5 && text[i * 3 + 2] != ':')) return false;
        b[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    std::memcpy(out, b, 6);
    return true;
}

std::vector<ScanEntry> ParseScanResults(std::string_view reply) {
    std::vector<ScanEntry> out;
    auto lines = Lines(reply);
    // The limit counts accepted entries, so skipped lines do not use it up.
    for (std::size_t n = 0; n < lines.size() && out.size() < 64; ++n) {
        std::string_view line = lines[n];
        if (n == 0 && line.rfind("bssid", 0) == 0) continue;  // the header
        std::string_view f[5];
        bool ok = true;
        // Cuts off four fields at tabs; whatever remains is the SSID, which may be empty for a
        // hidden network.
        for (int i = 0; i < 4 && ok; ++i) {
            std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos) ok = false;
            else {
                f[i] = line.substr(0, tab);
                line.remove_prefix(tab + 1);
            }
        }
        if (!ok) continue;
        f[4] = line;  // the SSID may hold escaped tabs only
        ScanEntry e;
        std::optional<std::string> ssid = UnescapeSsid(f[4]);
        if (!ParseBssid(f[0], e.bssid) || !ParseInt(f[1], &e.frequency) || !ParseInt(f[2], &e.signal) || !ssid) continue;
        if (f[3].size() > 256) continue;
        e.flags = std::string(f[3]);
        e.ssid = *ssid;
        out.push_back(std::move(e));
    }
    return out;
}

std::map<std::string, std::string> ParseKeyValues(std::string_view reply) {
    std::map<std::string, std::string> out;
    for (std::string_view line : Lines(reply)) {
        if (out.size() >= 64) break;
        std::size_t eq = line.find('=');
        // Splits at the first '=', so a value may contain more of them. Keys have 1 to 64
        // characters and values at most 1023, as the '=' is counted in the 1024.
        if (eq == std::string_view::npos || eq == 0 || eq > 64 || line.size() - eq > 1024) continue;
        // When a key is repeated, the last line wins.
        out[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    return out;
}

std::optional<int> ParseNetworkId(std::string_view reply) {
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
    int v = 0;
    // "3\n" gives 3, while "FAIL" and "-1" give nullopt.
    if (!ParseInt(reply, &v) || v < 0) return std::nullopt;
    return v;
}

bool IsOk(std::string_view reply) {
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
    return reply == "OK";
}

WZC_WLAN_CONFIG ToWzcConfig(const ScanEntry& e) {
    WZC_WLAN_CONFIG c{};
    c.Length = sizeof c;
    std::memcpy(c.MacAddress, e.bssid, 6);
    const std::size_t n = e.ssid.size() > 32 ? 32 : e.ssid.size();
    c.Ssid.SsidLength = static_cast<ULONG>(n);
    std::memcpy(c.Ssid.Ssid, e.ssid.data(), n);
    const std::string& f = e.flags;
    const bool ccmp = f.find("CCMP") != std::string::npos;
    const bool tkip = f.find("TKIP") != std::string::npos;
    const bool psk = f.find("-PSK") != std::string::npos;
    // WPA2 is tested first, so a mixed network counts as WPA2. "[WPA-PSK-TKIP][WPA2-PSK-CCMP]" has
    // both ciphers and -PSK, which gives AuthModeWPA2PSK with Encryption3.
    if (f.find("[WPA2-") != std::string::npos || f.find("[RSN-") != std::string::npos) {
        c.AuthenticationMode = psk ? Ndis802_11AuthModeWPA2PSK : Ndis802_11AuthModeWPA2;
        // TKIP is reported just when it stands alone; with both ciphers or neither, WPA2 gives
        // Encryption3.
        c.Privacy = ccmp || !tkip ? Ndis802_11Encryption3Enabled : Ndis802_11Encryption2Enabled;
    } else if (f.find("[WPA-") != std::string::npos) {
        c.AuthenticationMode = psk ? Ndis802_11AuthModeWPAPSK : Ndis802_11AuthModeWPA;
        // The tie goes the other way for WPA: with both ciphers or neither, it gives Encryption2.
        c.Privacy = ccmp && !tkip ? Ndis802_11Encryption3Enabled : Ndis802_11Encryption2Enabled;
    } else if (f.find("[WEP]") != std::string::npos) {
        c.AuthenticationMode = Ndis802_11AuthModeOpen;
        c.Privacy = Ndis802_11WEPEnabled;
    } else {
        c.AuthenticationMode = Ndis802_11AuthModeOpen;
        c.Privacy = Ndis802_11WEPDisabled;
    }
    c.Rssi = e.signal < -120 ? -120 : e.signal > 100 ? 100 : e.signal;
    c.InfrastructureMode = f.find("[IBSS]") != std::string::npos ? Ndis802_11IBSS : Ndis802_11Infrastructure;
    c.Configuration.Length = sizeof c.Configuration;
    // Converts MHz to kHz, so 2437 becomes 2437000. The range check keeps the product within 32
    // bits, and a frequency outside it is reported as 0.
    c.Configuration.DSConfig = e.frequency > 0 && e.frequency < 100000 ? static_cast<ULONG>(e.frequency) * 1000u : 0;
    return c;
}

Event ParseEvent(std::string_view text) {
    Event ev;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.size() >= 3 && text[0] == '<') {
        std::size_t close = text.find('>');
        int p = 0;
        // Accepts one or two digits: "<3>" has its '>' at index 2 and "<12>" at index 3. With a
        // malformed prefix the text is left whole, so no event name matches and the kind stays
        // Other.
        if (close != std::string_view::npos && close <= 3 && ParseInt(text.substr(1, close - 1), &p) && p >= 0) {
            ev.priority = p;
            text.remove_prefix(close + 1);
        }
    }
    // The name must end the text or be followed by a space, so a longer event name with the same
    // beginning does not match.
    auto starts = [&](std::string_view w) {
        return text.size() >= w.size() && text.compare(0, w.size(), w) == 0 &&
               (text.size() == w.size() || text[w.size()] == ' ');
    };
    auto findBssid = [&](std::string_view after) {
        std::size_t at = text.find(after);
        // All 17 characters must be present; otherwise hasBssid stays false and the event is still
        // returned.
        if (at != std::string_view::npos && at + after.size() + 17 <= text.size())
            ev.hasBssid = ParseBssid(text.substr(at + after.size(), 17), ev.bssid);
    };
    if (starts("CTRL-EVENT-CONNECTED")) {
        ev.kind = EventKind::Connected;
        findBssid("Connection to ");
    } else if (starts("CTRL-EVENT-DISCONNECTED")) {
        ev.kind = EventKind::Disconnected;
        findBssid("bssid=");
    } else if (starts("CTRL-EVENT-SCAN-RESULTS")) {
        ev.kind = EventKind::ScanResults;
    } else if (starts("CTRL-EVENT-SSID-TEMP-DISABLED")) {
        // The same message comes for other reasons as well, and those are left as Other.
        ev.kind = text.find("reason=WRONG_KEY") != std::string_view::npos ? EventKind::WrongKey : EventKind::Other;
    } else if (starts("CTRL-EVENT-ASSOC-REJECT")) {
        ev.kind = EventKind::AssocReject;
        findBssid("bssid=");
    } else if (starts("CTRL-EVENT-TERMINATING")) {
        ev.kind = EventKind::Terminating;
    }
    return ev;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // High half first, two digits per byte, so leading zeros are kept: 0x0a becomes "0a".
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

std::string HexSsid(std::string_view ssid) {
    return Hex(reinterpret_cast<const std::uint8_t*>(ssid.data()), ssid.size());
}

}  // namespace wce::wifi::wpa
