// Orbitfetch: the +9 h date rule by table, the Wi-Fi conditions and the server setting, and the
// download from a scripted server: a good body converted and dated, "already down", a missing
// Date, and bad lengths, short bodies and bodies the converter refuses, none of which touches the
// staging file or the stored date.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "platform/net/tests/support/test_server.h"
#include "platform/registry/registry.h"
#include "utilities/orbitfetch/AgpsDate.h"
#include "utilities/orbitfetch/EEConverter.h"
#include "utilities/orbitfetch/OrbitfetchDlg.h"
#include "utilities/orbitfetch/WininetMgr.h"

namespace fs = std::filesystem;
using namespace orbitfetch;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Tests the download chain against a local server whose next reply each test sets with Answer. The
// Download fixture seeds the staging file with "old" and removes the stored date, so a test can
// tell from the two files whether anything was written. Stream builds a small valid input and
// Converted runs it through the real converter for the expected output; the tests thus cover
// transport, checks and files, not the correction arithmetic. The date rule and the registry
// conditions are tested by table without the server.
SYSTEMTIME At(int y, int mo, int d, int h, int mi = 30, int s = 15) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y), t.wMonth = static_cast<WORD>(mo), t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h), t.wMinute = static_cast<WORD>(mi), t.wSecond = static_cast<WORD>(s);
    return t;
}

// Turns a path relative to the device's root into one on the host, so the tests can look at files
// the code under test addresses by device paths.
std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }
// A missing file reads as empty bytes, which differs from both "old" and a converted stream.
Bytes Read(const std::string& rel) {
    std::ifstream in(Host(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Creates the parent folders and replaces any earlier content.
void Write(const std::string& rel, const Bytes& b) {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// A small valid OTA stream: interval 1, one short epoch.
Bytes Stream() {
    // The zeroed bytes stay valid where no value is set: post compaction, compression, the day's
    // seconds and the mask bytes may all be 0.
    Bytes b(26, 0);
    auto be16 = [&](std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v >> 8);
        b[at + 1] = static_cast<std::uint8_t>(v);
    };
    // Generation 6 with compaction 2, then encryption 0 with interval 1, so the table needs six
    // epoch lengths and no masks are applied.
    b[0] = 0x62, b[2] = 0x01;
    be16(3, 1500);
    b[5] = 2;
    be16(6, 2010);
    b[8] = 6, b[9] = 15;
    const Bytes iono = {1, 2, 3, 4, 5, 6, 7, 8};
    // This sum lies in bytes 22 and 23, which the header sum covers, so it has to be set before
    // the next line.
    be16(22, EEXor16(iono.data(), iono.size()));
    be16(24, EEXor16(b.data(), 24));
    b.insert(b.end(), iono.begin(), iono.end());
    // Six big-endian length words: 3 for the first epoch, 0 for the other five.
    for (int k = 0; k < 6; ++k) b.push_back(0), b.push_back(k == 0 ? 3 : 0);
    // The two words that end the table; the first is the time word, here 0x0100.
    b.push_back(1), b.push_back(0), b.push_back(0), b.push_back(0);
    // The first epoch's three bytes. They are fewer than an epoch head, so the converter copies
    // them unchanged, and the whole stream is 26 + 8 + 16 + 3 = 53 bytes.
    b.push_back(9), b.push_back(8), b.push_back(7);
    return b;
}

// The buffer follows the converter's contract of twice the input, zeroed. For Stream the result
// keeps its 53 bytes, but the header starts with 11 20 01 and has a new sum.
Bytes Converted(const Bytes& in) {
    Bytes out(in.size() * 2, 0);
    std::size_t n = 0;
    EXPECT_EQ(Differential2Predicted(in.data(), in.size(), out.data(), &n, 2), 0);
    out.resize(n);
    return out;
}

// What the scripted server answers next.
std::mutex g_lock;
std::string g_head;  // status line and headers, without the blank line
std::string g_body;

// The reply stays in force for each later request until the next call, which lets one Answer serve
// several tries.
void Answer(const std::string& head, const std::string& body) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_head = head;
    g_body = body;
}

// The handler ignores the request's content and sends the current reply; tests that care about the
// request look at server_.Requests() afterwards.
class Download : public ::testing::Test {
protected:
    Download()
        : server_([](const nettest::HttpRequest&, nettest::Conn& c) {
              std::string head, body;
              {
                  // Both strings are copied under the lock and sent after it is released, so head
                  // and body belong to the same Answer and a slow send doesn't hold up the test.
                  std::lock_guard<std::mutex> lock(g_lock);
                  head = g_head;
                  body = g_body;
              }
              // The head must come without a final line break, since this line adds it. Closing
              // the connection ends a body that is shorter than its announced length, so the
              // client doesn't wait for the rest.
              c.Send(head + "\r\nConnection: close\r\n\r\n" + body);
              c.Close();
          }) {}
    void SetUp() override {
        fs::create_directories(Host("DataFlash"));
        fs::create_directories(Host("ResidentFlash/VxRestore/AGPSDATA"));
        // "old" is the mark of an untouched staging file.
        Write(kStaging, {'o', 'l', 'd'});
        // With no stored date a download is due at the start of each test.
        fs::remove(Host("DataFlash/agpsdndate.bin"));
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/agpsdata/sirf/SiRF7DAYS.DAT"; }
    // Uses a new manager for each call, so nothing but the files carries over from one fetch to
    // the next. FALSE covers a failed connection as well as a refused download.
    BOOL Fetch() {
        CWininetMgr mgr;
        if (!mgr.ConnectInternet("Orbitfetch") || !mgr.ConnectURL(Url().c_str())) return FALSE;
        return mgr.DownloadAGPS(u"\\ResidentFlash\\VxRestore\\AGPSDATA\\packedEphemeris.f2p7enc.ee",
                                u"\\DataFlash\\packedEphemeris.f2p7enc.ee", TRUE);
    }
    static constexpr const char* kStaging = "ResidentFlash/VxRestore/AGPSDATA/packedEphemeris.f2p7enc.ee";
    nettest::TestServer server_;
};

// The default date becomes 5 March 2024 01:30 after nine hours, so the stored number is 20240305
// and not the 4th. A null date leaves the header out.
std::string Ok(std::size_t length, const char* date = "Mon, 04 Mar 2024 16:30:00 GMT") {
    std::string h = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length);
    if (date) h += std::string("\r\nDate: ") + date;
    return h;
}

// A failed ASSERT_EQ in a helper ends only the helper; the calling test runs on with the failure
// recorded.
void SetReg(const WCHAR* key, const WCHAR* name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, 0, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

void SetServer(const std::u16string& server) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Orbitfetch", 0, nullptr, 0, 0, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, u"Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   static_cast<DWORD>((server.size() + 1) * 2));
    RegCloseKey(k);
}

}  // namespace

TEST(AgpsDate, NineHoursLaterByTable) {
    const struct {
        SYSTEMTIME t;
        int h;
        int y, mo, d, hour;
    } rows[] = {
        {At(2024, 3, 4, 16), 9, 2024, 3, 5, 1},
        {At(2024, 2, 28, 20), 9, 2024, 2, 29, 5},    // leap year
        {At(2023, 2, 28, 20), 9, 2023, 3, 1, 5},
        {At(2000, 2, 28, 20), 9, 2000, 2, 29, 5},    // divisible by 400
        {At(1900, 2, 28, 20), 9, 1900, 3, 1, 5},     // by 100 only
        {At(2023, 12, 31, 15), 9, 2024, 1, 1, 0},    // exactly 24: the next day at 0
        {At(2024, 4, 30, 23), 9, 2024, 5, 1, 8},
        {At(2024, 5, 4, 10), 9, 2024, 5, 4, 19},
        {At(2024, 1, 1, 3), -9, 2023, 12, 31, 18},
        {At(2024, 3, 1, 2), -9, 2024, 2, 29, 17},
        {At(1, 1, 1, 1), -9, 1, 12, 31, 16},          // year 0 becomes 1
    };
    // Each row keeps minute 30 and second 15 from At, which shows that a shift by whole hours
    // leaves them alone.
    for (const auto& r : rows) {
        const SYSTEMTIME out = AddHours(r.t, r.h);
        EXPECT_EQ(out.wYear, r.y) << r.t.wYear << "-" << r.t.wMonth << "-" << r.t.wDay;
        EXPECT_EQ(out.wMonth, r.mo) << r.t.wYear << "-" << r.t.wMonth << "-" << r.t.wDay;
        EXPECT_EQ(out.wDay, r.d) << r.t.wYear << "-" << r.t.wMonth << "-" << r.t.wDay;
        EXPECT_EQ(out.wHour, r.hour);
        EXPECT_EQ(out.wMinute, 30);
        EXPECT_EQ(out.wSecond, 15);
    }
    // 2024 x 10000 + 3 x 100 + 5.
    EXPECT_EQ(DateNumber(At(2024, 3, 5, 0)), 20240305u);
}

TEST(Orbitfetch, WiFiConditionsAndServerSetting) {
    const struct {
        DWORD execution, state;
        BOOL connected;
    } rows[] = {{1, 5, TRUE}, {2, 5, TRUE}, {3, 5, FALSE}, {0, 5, FALSE}, {1, 4, FALSE}};
    EXPECT_FALSE(COrbitfetchDlg::WiFiConnected());  // the key is made, the values are missing
    // Execution 1 and 2 pass with State 5; the other rows change one of the two values at a time
    // and must fail.
    for (const auto& r : rows) {
        SetReg(u"SOFTWARE\\Vantelric\\WiFi", u"Execution", r.execution);
        SetReg(u"SOFTWARE\\Vantelric\\WiFi", u"State", r.state);
        EXPECT_EQ(COrbitfetchDlg::WiFiConnected(), r.connected) << r.execution << " " << r.state;
    }
    // Needs a registry in which no Server is stored yet.
    EXPECT_EQ(COrbitfetchDlg::SourceUrl(), "");
    const struct {
        const char16_t* server;
        const char* url;
    } servers[] = {
        {u"", ""},
        {u"http://127.0.0.1:8080", "http://127.0.0.1:8080/agpsdata/sirf/SiRF7DAYS.DAT"},
        {u"https://ee.example/", "https://ee.example/agpsdata/sirf/SiRF7DAYS.DAT"},
        {u"http://host/other/path", ""},
        {u"file:///etc/passwd", ""},
    };
    // The row with a trailing slash shows that it is trimmed and not doubled; the last two are
    // refused for a path and for the scheme.
    for (const auto& s : servers) {
        SetServer(s.server);
        EXPECT_EQ(COrbitfetchDlg::SourceUrl(), s.url);
    }
}

TEST_F(Download, ConvertedDatedAndOncePerDay) {
    const Bytes in = Stream();
    Answer(Ok(in.size()), std::string(in.begin(), in.end()));
    // The first fetch finds no stored date, so it downloads, converts and stores the date.
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(Read(kStaging), Converted(in));
    EXPECT_EQ(Read("DataFlash/agpsdndate.bin"), (Bytes{0xB1, 0xD7, 0x34, 0x01}));  // 20240305
    // The same day again: already down, nothing written.
    Write(kStaging, {'o', 'l', 'd'});
    // The reply is the same good one, so the refusal can only come from the stored date; the mark
    // written just before would reveal any write.
    EXPECT_FALSE(Fetch());
    EXPECT_EQ(Read(kStaging), (Bytes{'o', 'l', 'd'}));
    // No Date: downloaded, the stored date kept.
    Answer(Ok(in.size(), nullptr), std::string(in.begin(), in.end()));
    // The stored date still names this day, yet without a Date header there is nothing to compare
    // and the download runs.
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(Read(kStaging), Converted(in));
    EXPECT_EQ(Read("DataFlash/agpsdndate.bin"), (Bytes{0xB1, 0xD7, 0x34, 0x01}));
}

TEST_F(Download, BadBodiesLeaveTheFilesAlone) {
    const Bytes in = Stream();
    const std::string body(in.begin(), in.end());
    const struct {
        const char* what;
        std::string head, body;
    } rows[] = {
        {"no length", "HTTP/1.1 200 OK\r\nDate: Tue, 05 Mar 2024 16:30:00 GMT", body},
        {"zero length", Ok(0), ""},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 12abc", body},
        {"over 1 MiB", Ok(2u << 20), body},
        {"short body", Ok(in.size() + 100), body},
        {"refused by the converter", Ok(in.size()), std::string(in.size(), 'x')},
    };
    // No row stores a date, so a later row can't be refused as already down and reaches its own
    // check. The first three end with a size of 0, 2 MiB exceeds the limit of 1 MiB, and the short
    // body lacks 100 bytes. In the last, 'x' is 0x78, generation 7 where 6 is needed.
    for (const auto& r : rows) {
        Answer(r.head, r.body);
        EXPECT_FALSE(Fetch()) << r.what;
        EXPECT_EQ(Read(kStaging), (Bytes{'o', 'l', 'd'})) << r.what;
        EXPECT_FALSE(fs::exists(Host("DataFlash/agpsdndate.bin"))) << r.what;
    }
}

TEST_F(Download, RunCopiesToTheDataPartitionAndCompletes) {
    const Bytes in = Stream();
    Answer(Ok(in.size(), "Sat, 31 Dec 2022 15:00:00 GMT"), std::string(in.begin(), in.end()));
    COrbitfetchDlg dlg;
    SetServer(u"");
    // An empty address ends the run before the manager connects, so the server has seen nothing.
    EXPECT_FALSE(dlg.DownloadRun());  // no server: no request
    EXPECT_TRUE(server_.Requests().empty());
    SetServer(wce::FromUtf8("http://127.0.0.1:" + std::to_string(server_.Port())));
    // Calls the run directly, without showing the dialog or setting the Wi-Fi values. The staging
    // folder that OnInitDialog would create comes from SetUp here.
    ASSERT_TRUE(dlg.DownloadRun());
    EXPECT_TRUE(dlg.m_bDownloadComplete);
    EXPECT_EQ(Read("DataFlash/packedEphemeris.f2p7enc.ee"), Converted(in));
    // 15:00 plus nine hours is exactly 24:00, so the date crosses the year's end: 0x0134AFD5 =
    // 20230101.
    EXPECT_EQ(Read("DataFlash/agpsdndate.bin"), (Bytes{0xD5, 0xAF, 0x34, 0x01}));  // 20230101
    // The registry holds just scheme, host and port; the path in the request shows that SourceUrl
    // appended it.
    EXPECT_EQ(server_.Requests().back().target, "/agpsdata/sirf/SiRF7DAYS.DAT");
    EXPECT_EQ(server_.Requests().back().Header("User-Agent"), "Orbitfetch");
}
