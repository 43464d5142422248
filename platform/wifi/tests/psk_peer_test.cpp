// The pass-phrase derivation beside wpa_passphrase: random SSIDs and pass phrases (Korean ones among
// them, within 63 bytes) give the PSK wpa_passphrase prints.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/wifi/wzcsapi.h"

namespace {

// Collects standard output only and drops the exit status, so a command that fails silently and a
// popen that fails both come back as an empty string.
std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Printable ASCII or Hangul syllables (3 bytes each in UTF-8), at most `maxBytes` bytes.
std::string RandomText(std::mt19937& rng, std::size_t minBytes, std::size_t maxBytes, bool korean) {
    std::string s;
    // The target is a lower bound: a syllable added one byte short of it overshoots by two, but
    // never beyond maxBytes, since ASCII fills in when three bytes no longer fit.
    const std::size_t target = std::uniform_int_distribution<std::size_t>(minBytes, maxBytes)(rng);
    while (s.size() < target) {
        if (korean && s.size() + 3 <= maxBytes && rng() % 2) {
            // The 11172 syllables from U+AC00 to U+D7A3 all take three UTF-8 bytes; U+AC00 itself
            // becomes EA B0 80.
            const unsigned cp = 0xAC00 + rng() % 11172;
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0x21 + rng() % 94);  // no space: wpa_passphrase takes the words as given
        }
    }
    return s;
}

TEST(PskPeer, AgreesWithWpaPassphrase) {
    if (Shell("command -v wpa_passphrase").empty()) GTEST_SKIP() << "wpa_passphrase is not installed: skipped";
    // The fixed seed repeats the same pairs on each run, so a mismatch can be reproduced.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 24; ++i) {
        const bool korean = i % 2 == 1;
        const std::string ssid = RandomText(rng, 1, 32, korean);
        const std::string pass = RandomText(rng, 8, 63, korean);
        const std::string out = Shell("wpa_passphrase " + Quote(ssid) + " " + Quote(pass) + " 2>&1");
        // The tab directly before psk= passes over the commented #psk= line, which holds the pass
        // phrase as text. Skipping these five characters leaves the 64 hex digits.
        const std::size_t at = out.find("\tpsk=");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string want = out.substr(at + 5, 64);
        WZC_WLAN_CONFIG c{};
        c.Ssid.SsidLength = static_cast<ULONG>(ssid.size());
        std::memcpy(c.Ssid.Ssid, ssid.data(), ssid.size());
        WZCPassword2Key(&c, pass.c_str());
        ASSERT_EQ(c.KeyLength, 32u) << pass.size();
        char hex[65];
        // Each write puts two digits and a terminator that the next one overwrites; the last
        // terminator lands in hex[64].
        for (int b = 0; b < 32; ++b) std::snprintf(hex + 2 * b, 3, "%02x", c.KeyMaterial[b]);
        EXPECT_EQ(std::string(hex), want) << "ssid " << ssid << " pass " << pass;
    }
}

}  // namespace
