// wpa_supplicant's texts: scan results (escapes, non-UTF-8 SSIDs, broken lines), key=value replies,
// network ids, events, and the WZC records the scan entries become.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/wifi/wpa_parse.h"

namespace {

using namespace wce::wifi::wpa;

// Feeds literal texts to the parsers and compares what comes back, with no daemon running. The
// tests are mostly tables of input and expected result, walked by a loop that prints the text or
// the index on a mismatch. Scan lines go on through ToWzcConfig, so their flags are checked down
// to the WZC privacy, authentication and mode values. Malformed input must give an empty result, a
// dropped line or the kind Other, and must not spoil its neighbours.
TEST(WpaParse, SsidEscapes) {
    // The compiler takes one level of backslashes away: "a\\\\b" reaches the parser as the four
    // characters a, \, \, b and must decode to three. For rows with ok false, bytes is not looked
    // at.
    struct Case {
        const char* text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"plain", true, "plain"},
        {"a\\\\b", true, "a\\b"},
        {"q\\\"q", true, "q\"q"},
        {"\\xed\\x95\\x9c", true, "\xed\x95\x9c"},  // UTF-8 of one Hangul syllable
        {"\\xff\\xfe", true, "\xff\xfe"},            // not UTF-8: kept as bytes
        {"t\\tn\\nr\\re\\e", true, "t\tn\nr\re\x1b"},
        {"\\x4", false, ""},
        {"\\xzz", false, ""},
        {"end\\", false, ""},
        {"\\q", false, ""},
        {"0123456789012345678901234567890123", false, ""},  // 34 bytes
    };
    for (const auto& c : cases) {
        auto got = UnescapeSsid(c.text);
        // ASSERT and not EXPECT, because the line after next dereferences the optional and must
        // not run on an empty one.
        ASSERT_EQ(got.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*got, c.bytes) << c.text;
        }
    }
}

TEST(WpaParse, ScanResultsKeepWellFormedLines) {
    // After the header come five good lines and four bad ones: an address that is not hex, a
    // letter in the frequency, a line that ends before the flags, and an SSID with an unfinished
    // escape. Each bad line is dropped alone.
    const char* reply =
        "bssid / frequency / signal level / flags / ssid\n"
        "02:11:22:33:44:55\t2437\t-48\t[WPA2-PSK-CCMP][ESS]\tHome\n"
        "02:11:22:33:44:56\t2412\t-71\t[WPA-PSK-TKIP][ESS]\t\\xed\\x95\\x9c\\xea\\xb5\\xad\n"
        "02:11:22:33:44:57\t5180\t-90\t[WEP][ESS]\tOld\n"
        "02:11:22:33:44:58\t2462\t-60\t[ESS]\tOpen net\twith tab\n"
        "02:11:22:33:44:59\t2462\t-60\t[IBSS]\tAd\n"
        "zz:11:22:33:44:5a\t2462\t-60\t[ESS]\tBadMac\n"
        "02:11:22:33:44:5b\t24x2\t-60\t[ESS]\tBadFreq\n"
        "02:11:22:33:44:5c\t2462\t-60\n"
        "02:11:22:33:44:5d\t2462\t-60\t[ESS]\t\\x4\n";
    auto list = ParseScanResults(reply);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].ssid, "Home");
    EXPECT_EQ(list[0].signal, -48);
    EXPECT_EQ(list[1].ssid, "\xed\x95\x9c\xea\xb5\xad");
    // Only the first four tabs separate fields; a later one belongs to the SSID.
    EXPECT_EQ(list[3].ssid, "Open net\twith tab");
    // Rows follow the order of the good lines. CCMP maps to Encryption3 and TKIP to Encryption2;
    // WEP shows in privacy only, its authentication staying open.
    struct Expect {
        ULONG privacy, auth, infra;
    } want[] = {
        {Ndis802_11Encryption3Enabled, Ndis802_11AuthModeWPA2PSK, Ndis802_11Infrastructure},
        {Ndis802_11Encryption2Enabled, Ndis802_11AuthModeWPAPSK, Ndis802_11Infrastructure},
        {Ndis802_11WEPEnabled, Ndis802_11AuthModeOpen, Ndis802_11Infrastructure},
        {Ndis802_11WEPDisabled, Ndis802_11AuthModeOpen, Ndis802_11Infrastructure},
        {Ndis802_11WEPDisabled, Ndis802_11AuthModeOpen, Ndis802_11IBSS},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        WZC_WLAN_CONFIG c = ToWzcConfig(list[i]);
        EXPECT_EQ(c.Privacy, want[i].privacy) << i;
        EXPECT_EQ(c.AuthenticationMode, want[i].auth) << i;
        EXPECT_EQ(c.InfrastructureMode, want[i].infra) << i;
        EXPECT_EQ(c.Ssid.SsidLength, list[i].ssid.size());
        // An SSID is counted bytes, possibly not text, so length and memory are compared, not
        // strings.
        EXPECT_EQ(std::memcmp(c.Ssid.Ssid, list[i].ssid.data(), list[i].ssid.size()), 0);
        EXPECT_EQ(c.Rssi, list[i].signal);
    }
    // A truncated reply and an empty one.
    EXPECT_TRUE(ParseScanResults("bssid / frequency").empty());
    EXPECT_TRUE(ParseScanResults("").empty());
    // The header is not skipped by position: without one, the first line is an entry. A missing
    // final newline does not lose it either.
    EXPECT_EQ(ParseScanResults("02:11:22:33:44:55\t2437\t-48\t[ESS]\tNoHeader").size(), 1u);
}

TEST(WpaParse, RepliesAndEvents) {
    // The last line ends in \r\n, and the \r must not stay in the value.
    auto kv = ParseKeyValues("bssid=01:80:c2:00:00:03\nssid=open\nwpa_state=COMPLETED\nnoise\n=x\nunknown_field=1\r\n");
    EXPECT_EQ(kv["wpa_state"], "COMPLETED");
    EXPECT_EQ(kv["unknown_field"], "1");
    // count is used because operator[] would itself insert the empty key.
    EXPECT_EQ(kv.count(""), 0u);
    EXPECT_EQ(ParseKeyValues("RSSI=-56\nLINKSPEED=65\n")["RSSI"], "-56");

    EXPECT_EQ(ParseNetworkId("3\n"), 3);
    EXPECT_FALSE(ParseNetworkId("FAIL\n"));
    EXPECT_FALSE(ParseNetworkId("-1"));
    // Eleven digits exceed a 32-bit integer (at most 2147483647); the result must be empty, not a
    // wrapped number.
    EXPECT_FALSE(ParseNetworkId("99999999999"));
    EXPECT_TRUE(IsOk("OK\n"));
    EXPECT_FALSE(IsOk("FAIL\n"));

    // bssid says whether a whole address could be read. The event name must match as a whole word,
    // so CONNECTEDX is Other, while a cut address ("01:80") keeps the kind Connected and only
    // loses the BSSID.
    struct Case {
        const char* text;
        EventKind kind;
        bool bssid;
    } cases[] = {
        {"<3>CTRL-EVENT-CONNECTED - Connection to 01:80:c2:00:00:03 completed [id=0 id_str=]", EventKind::Connected, true},
        {"<3>CTRL-EVENT-DISCONNECTED bssid=01:80:c2:00:00:03 reason=3 locally_generated=1", EventKind::Disconnected, true},
        {"<3>CTRL-EVENT-SCAN-RESULTS ", EventKind::ScanResults, false},
        {"<3>CTRL-EVENT-SSID-TEMP-DISABLED id=0 ssid=\"x\" auth_failures=1 duration=10 reason=WRONG_KEY",
         EventKind::WrongKey, false},
        {"<3>CTRL-EVENT-ASSOC-REJECT bssid=02:00:00:00:00:01 status_code=1", EventKind::AssocReject, true},
        {"<2>CTRL-EVENT-TERMINATING", EventKind::Terminating, false},
        {"<3>CTRL-EVENT-CONNECTEDX", EventKind::Other, false},
        {"<3>CTRL-EVENT-CONNECTED - Connection to 01:80", EventKind::Connected, false},
        {"<99999>junk", EventKind::Other, false},
        {"", EventKind::Other, false},
    };
    for (const auto& c : cases) {
        Event ev = ParseEvent(c.text);
        EXPECT_EQ(ev.kind, c.kind) << c.text;
        EXPECT_EQ(ev.hasBssid, c.bssid) << c.text;
    }
    // The space gives 20 and the A gives 41. It also ends the escape \x9c, which would otherwise
    // take the A as a further hex digit.
    EXPECT_EQ(HexSsid("\xed\x95\x9c A"), "ed959c2041");
}

}  // namespace
