// devicectl wifi: its words (negative signal values, BSSIDs, security kinds, keys), its refusals, the
// backend choice, and a status that never shows a key.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "platform/core/devroot.h"

namespace {

// Runs the tool through the shell that popen starts, folding stderr into the returned text so that
// a refusal's message shows up in a failed expectation. Because a shell parses args, quotes and
// $(...) in them are expanded before devicectl sees its words.
std::string Ctl(const std::string& args, int* rc) {
    std::string out;
    FILE* p = popen((std::string(HU_DEVICECTL) + " " + args + " 2>&1").c_str(), "r");
    char buf[512];
    std::size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // When popen fails, st is -1, which WIFEXITED does not take for a normal exit, so rc becomes
    // -1 and matches no expected code.
    int st = p ? pclose(p) : -1;
    *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

TEST(DevicectlWifi, WordsRefusalsAndStatus) {
    int rc = -1;
    // Rows run in order against state that outlives each devicectl process, so their order
    // matters: Ad is removed with 0 and the same command then gives 1. Code 2 goes with words that
    // are refused, such as an SSID of 33 bytes, and 1 with a well-formed command naming an unknown
    // network.
    struct Case {
        const char* args;
        int rc;
    } cases[] = {
        {"wifi ap add Home --security wpa2 --key very-secret-1 --rssi -55 --bssid 02:aa:bb:cc:dd:01", 0},
        {"wifi ap add Cafe --rssi -80", 0},
        {"wifi ap add Ad --adhoc", 0},
        {"wifi ap add Bad --rssi 5", 2},
        {"wifi ap add Bad --rssi -x", 2},
        {"wifi ap add Bad --bssid 02:aa:bb", 2},
        {"wifi ap add Bad --security wpa3", 2},
        {"wifi ap add Bad --security wpa --key short", 2},
        {"wifi ap add Bad --security wep --key abcdef", 2},
        {"wifi ap add Bad --key opennetworkkey", 2},
        {"wifi ap add 012345678901234567890123456789012", 2},
        {"wifi ap rssi Cafe -91", 0},
        {"wifi ap rssi Nowhere -50", 1},
        {"wifi ap rm Ad", 0},
        {"wifi ap rm Ad", 1},
        {"wifi dhcp linklocal", 0},
        {"wifi dhcp maybe", 2},
        {"wifi adapter sideways", 2},
        {"wifi backend wpa --ctrl relative/dir --ifname w0", 2},
        {"wifi backend wpa --ctrl /run/wpa --ifname a/b", 2},
        {"wifi backend wpa --ctrl /run/wpa --ifname wlan0", 0},
        {"wifi backend sim", 0},
    };
    for (const auto& c : cases) {
        std::string out = Ctl(c.args, &rc);
        EXPECT_EQ(rc, c.rc) << c.args << "\n" << out;
    }
    // The status shows what the table left behind: Cafe at -91 rather than its first -80, and the
    // sim backend because that row follows the accepted wpa one.
    std::string status = Ctl("wifi status", &rc);
    ASSERT_EQ(rc, 0) << status;
    EXPECT_NE(status.find("backend: sim"), std::string::npos) << status;
    EXPECT_NE(status.find("dhcp: linklocal"), std::string::npos) << status;
    EXPECT_NE(status.find("Home(-55)"), std::string::npos) << status;
    EXPECT_NE(status.find("Cafe(-91)"), std::string::npos) << status;
    EXPECT_EQ(status.find("Ad("), std::string::npos) << status;
    EXPECT_EQ(status.find("very-secret-1"), std::string::npos) << status;
    // A Hangul name reads as such; a control character in a name is shown, never sent to the
    // terminal.
    Ctl("wifi ap add 우리집 --rssi -60", &rc);
    EXPECT_EQ(rc, 0);
    // The shell's printf turns \033 into a real ESC byte, so the name holds a clear-screen
    // sequence; the status must spell that byte as the four characters \x1b.
    Ctl("wifi ap add \"$(printf 'e\\033[2Jx')\" --rssi -61", &rc);
    EXPECT_EQ(rc, 0);
    status = Ctl("wifi status", &rc);
    EXPECT_NE(status.find("우리집(-60)"), std::string::npos) << status;
    EXPECT_NE(status.find("e\\x1b[2Jx(-61)"), std::string::npos) << status;
    EXPECT_EQ(status.find('\x1b'), std::string::npos) << status;
    std::string out = Ctl("wifi adapter out", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(Ctl("wifi status", &rc).find("adapter: none"), std::string::npos);
    Ctl("wifi adapter in", &rc);
    EXPECT_NE(Ctl("wifi status", &rc).find("adapter: NETRTWLANU1"), std::string::npos);
}

}  // namespace
