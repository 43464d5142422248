// Orbitfetch on a booted device, started by the launcher: it waits hidden; once the Wi-Fi values say
// connected and the connection report (3425, wParam 5) comes, it fetches the data from nginx,
// converts it, leaves it on the data partition with the date and ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/ipc/messages.h"
#include "network/tests/nginx.h"
#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "utilities/orbitfetch/EEConverter.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Wraps one argument in single quotes for the shell. A quote inside closes the string, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the device control program through the shell and returns its stdout and stderr together.
// The exit status is dropped, stdin is /dev/null so the command can't wait for input, and each
// call overwrites the same output file.
std::string Dc(const std::vector<std::string>& args) {
    std::string cmd = Quote(HU_DEVICECTL);
    for (const auto& a : args) cmd += " " + Quote(a);
    const std::string file = wce::SystemDir() + "/orbitfetch-out";
    std::system((cmd + " >" + Quote(file) + " 2>&1 </dev/null").c_str());
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A file that can't be opened reads as empty, so a missing result shows up as a failed comparison.
Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A small valid OTA stream: interval 1, one short epoch.
Bytes Stream() {
    Bytes b(26, 0);
    auto be16 = [&](std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v >> 8);
        b[at + 1] = static_cast<std::uint8_t>(v);
    };
    b[0] = 0x62, b[2] = 0x01;
    be16(3, 1500);
    b[5] = 2;
    be16(6, 2010);
    b[8] = 6, b[9] = 15;
    const Bytes iono = {1, 2, 3, 4, 5, 6, 7, 8};
    // The ionosphere checksum lies at 22, inside the 24 bytes the header checksum covers, so it
    // must be stored first.
    be16(22, EEXor16(iono.data(), iono.size()));
    be16(24, EEXor16(b.data(), 24));
    b.insert(b.end(), iono.begin(), iono.end());
    // Six big-endian lengths for interval 1: the first is 3, the others 0. With the time word and
    // its padding the stream is 26 + 8 + 12 + 4 + 3 = 53 bytes.
    for (int k = 0; k < 6; ++k) b.push_back(0), b.push_back(k == 0 ? 3 : 0);
    b.push_back(1), b.push_back(0), b.push_back(0), b.push_back(0);
    b.push_back(9), b.push_back(8), b.push_back(7);
    return b;
}

void SetDword(const WCHAR* key, const WCHAR* name, DWORD value) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, 0, nullptr, &k, nullptr) != ERROR_SUCCESS) return;
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

}  // namespace

TEST(OrbitfetchDevice, DownloadsOnceConnectedAndEnds) {
    // Declared before anything can return, so a skip or a failed ASSERT also stops the device.
    struct StopAtEnd {
        ~StopAtEnd() { Dc({"stop"}); }
    } stopAtEnd;
    if (!nettest::Nginx::Installed()) GTEST_SKIP() << "nginx is not installed";
    const fs::path docroot = fs::path(wce::SystemDir()) / "agps-docroot";
    fs::create_directories(docroot / "agpsdata/sirf");
    const Bytes in = Stream();
    // The stream object is a temporary, so the file is flushed and closed before nginx starts.
    std::ofstream(docroot / "agpsdata/sirf/SiRF7DAYS.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
    nettest::Nginx nginx(docroot.string());
    ASSERT_TRUE(nginx.Running());

    Dc({"init"});
    // The port is known only once nginx runs. The address goes into the registry before boot, so
    // it is there when the program starts.
    const std::u16string server = wce::FromUtf8("http://127.0.0.1:" + std::to_string(nginx.Port()));
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Orbitfetch", 0, nullptr, 0, 0, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // REG_SZ sizes are in bytes and include the terminator, hence (size + 1) * 2.
    RegSetValueExW(k, u"Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   static_cast<DWORD>((server.size() + 1) * 2));
    RegCloseKey(k);
    Dc({"boot", "--display", "headless"});
    ASSERT_TRUE(wmtest::PumpUntil([] { return ::FindWindowW(nullptr, u"Orbitfetch") != nullptr; }, 120000));
    ASSERT_TRUE(wmtest::PumpUntil([] { return wmtest::ProgramLog("Orbitfetch").find("Start!") != std::string::npos; }, 120000));
    const std::string dataFile = wce::DeviceRoot() + "/DataFlash/packedEphemeris.f2p7enc.ee";
    EXPECT_FALSE(fs::exists(dataFile));  // not connected: nothing fetched
    // Connected, as the Wi-Fi manager reports it; the report is repeated until the program ends.
    auto last = std::chrono::steady_clock::now() - std::chrono::hours(1);
    // The wait succeeds when the window is gone, which is how the end of the program is seen.
    EXPECT_TRUE(wmtest::PumpUntil([&] {
        HWND w = ::FindWindowW(nullptr, u"Orbitfetch");
        if (!w) return true;
        // As last starts an hour back, the first report goes out at once and later ones at least
        // five seconds apart.
        if (std::chrono::steady_clock::now() - last < std::chrono::seconds(5)) return false;
        last = std::chrono::steady_clock::now();
        // Both values are written before the message is posted, so they already say connected when
        // it is handled.
        SetDword(u"SOFTWARE\\Vantelric\\WiFi", u"Execution", 1);
        SetDword(u"SOFTWARE\\Vantelric\\WiFi", u"State", 5);
        ::PostMessageW(w, WM_WIFI_STATE, 5, 0);
        return false;
    }, 120000)) << wmtest::ProgramLog("Orbitfetch");
    // The expected bytes come from the same converter, so this checks fetching and storing, not
    // the conversion itself.
    Bytes expected(in.size() * 2, 0);
    std::size_t n = 0;
    ASSERT_EQ(Differential2Predicted(in.data(), in.size(), expected.data(), &n, 2), 0);
    expected.resize(n);
    EXPECT_EQ(Read(dataFile), expected) << wmtest::ProgramLog("Orbitfetch");
    EXPECT_EQ(Read(wce::DeviceRoot() + "/ResidentFlash/VxRestore/AGPSDATA/packedEphemeris.f2p7enc.ee"), expected);
    EXPECT_EQ(Read(wce::DeviceRoot() + "/DataFlash/agpsdndate.bin").size(), 4u);
    Dc({"stop"});
}
