// The Wi-Fi manager's record rules and files: signal bars, order, same network, the scan merge (one
// record at a time and a whole scan at once), the saved list's signals, NetSetup.cfg (round trip, bad
// files, many profiles, old files with key text or clear key material, key material sealed with the
// device key), key material from typed keys, the add page's record, the focus tables, the adapter
// list and the Wi-Fi registry values.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "wifi/AccessPoint.h"
#include "wifi/AdapterList.h"
#include "wifi/FocusRules.h"
#include "wifi/KeyMaterial.h"
#include "wifi/NetworkAddPage.h"
#include "wifi/ProfileSeal.h"
#include "wifi/WifiRegistry.h"

namespace fs = std::filesystem;

namespace {

// Builds a scan or profile record; fields not set here stay zero, which the whole-record
// comparisons below rely on. The SSID is copied with no length check, so callers pass at most 32
// bytes. bssid4 must point at four bytes: they are copied by count, because the default literal
// has zeros inside it, and the rest of the MAC address stays zero.
APINFO Record(const std::string& ssid, ULONG privacy, LONG rssi, const char* bssid4 = "\x02\x00\x00\x01") {
    APINFO r{};
    r.wzcConfig.Length = sizeof r.wzcConfig;
    r.wzcConfig.Ssid.SsidLength = static_cast<ULONG>(ssid.size());
    std::memcpy(r.wzcConfig.Ssid.Ssid, ssid.data(), ssid.size());
    r.wzcConfig.Privacy = privacy;
    r.wzcConfig.Rssi = rssi;
    // IsSameNetwork also compares the mode, so records meant to match need the same one; the ad
    // hoc case below changes only this field.
    r.wzcConfig.InfrastructureMode = Ndis802_11Infrastructure;
    std::memcpy(r.wzcConfig.MacAddress, bssid4, 4);
    return r;
}

// Turns a device path into the host path of the same file. No separator is added between the root
// and the rest, so the device path must begin with a backslash.
std::string HostPath(const char16_t* device) {
    std::string rel = wce::ToUtf8(device);
    for (char& c : rel)
        if (c == '\\') c = '/';
    return wce::DeviceRoot() + rel;
}

// Reads the raw bytes, white space included. A file that is missing or can't be opened gives an
// empty vector, the same as an empty file, so a caller that must tell them apart has to ask
// fs::exists.
std::vector<char> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

// Replaces the whole file, since opening an ofstream this way truncates it. The stream is a
// temporary that closes at the end of its statement, so the bytes are in the file before a
// following Load reads it.
void WriteAll(const std::string& path, const std::vector<char>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The sign picks the scale: zero and negative values are read on one, positive values up to 100 on
// the other. That is why 0 gives five bars and 1 gives none. The cases stand on both sides of each
// step, such as -57 with 5 bars and -58 with 4, or 64 with 3 and 65 with 4.
TEST(Records, RssiToBarsAtBothScalesEdges) {
    const struct {
        int rssi, bars;
    } cases[] = {{-57, 5}, {-58, 4}, {-67, 4}, {-68, 3}, {-71, 3}, {-72, 2}, {-81, 2}, {-82, 1}, {-90, 1}, {-91, 0},
                 {0, 5},   {1, 0},   {16, 0},  {17, 1},  {32, 1},  {33, 2},  {48, 2},  {49, 3},  {64, 3},  {65, 4},
                 {82, 4},  {83, 5},  {100, 5}};
    for (const auto& c : cases) EXPECT_EQ(RssiToBars(c.rssi), c.bars) << c.rssi;
}

TEST(Records, OrderAndSameNetwork) {
    const APINFO open1 = Record("A", Ndis802_11WEPDisabled, -85);
    const APINFO locked5 = Record("B", Ndis802_11Encryption3Enabled, -50);
    const APINFO open5 = Record("C", Ndis802_11WEPDisabled, -50);
    EXPECT_TRUE(CompareAccessPoints(&open1, &locked5));  // unencrypted first, whatever the bars
    EXPECT_FALSE(CompareAccessPoints(&locked5, &open1));
    // Both are unencrypted here, so the bars decide: -50 is five bars and -85 is one. The reversed
    // call below must be false, as a sort needs a strict order.
    EXPECT_TRUE(CompareAccessPoints(&open5, &open1));
    EXPECT_FALSE(CompareAccessPoints(&open1, &open5));
    // A null first argument sorts before a record.
    EXPECT_TRUE(CompareAccessPoints(nullptr, &open1));
    // Only the Privacy values 0, 4 and 6 count as encrypted: WEP and the two later encryptions in
    // their enabled state. The odd values and 2 stand for no encryption, an absent key or no
    // support.
    for (ULONG p : {1u, 2u, 3u, 5u, 7u}) {
        APINFO r = Record("x", p, -50);
        EXPECT_FALSE(IsEncrypted(&r)) << p;
    }
    for (ULONG p : {0u, 4u, 6u}) {
        APINFO r = Record("x", p, -50);
        EXPECT_TRUE(IsEncrypted(&r)) << p;
    }

    // Two reports are the same network when SSID length, SSID bytes and BSSID agree; the signal
    // plays no part, so -50 and -80 still match. The last case is the exception: two empty SSIDs
    // match although their BSSIDs differ.
    struct Case {
        APINFO a, b;
        BOOL same;
    } cases[] = {
        {Record("Home", 1, -50, "\x02\x00\x00\x01"), Record("Home", 1, -80, "\x02\x00\x00\x01"), TRUE},
        {Record("Home", 1, -50, "\x02\x00\x00\x01"), Record("Home", 1, -50, "\x02\x00\x00\x02"), FALSE},
        // Two networks of one dual-SSID access point: same length, same BSSID bytes, other SSID.
        {Record("Home", 1, -50, "\x02\x00\x00\x01"), Record("Work", 1, -50, "\x02\x00\x00\x01"), FALSE},
        {Record("Home", 1, -50), Record("Homes", 1, -50), FALSE},
        {Record("", 1, -50, "\x02\x00\x00\x01"), Record("", 1, -50, "\x09\x09\x09\x09"), TRUE},
    };
    for (auto& c : cases) EXPECT_EQ(IsSameNetwork(&c.a, &c.b), c.same);
    // Equal in SSID, BSSID and signal, so the infrastructure mode alone keeps these two apart.
    APINFO adhoc = Record("Home", 1, -50);
    adhoc.wzcConfig.InfrastructureMode = Ndis802_11IBSS;
    APINFO infra = Record("Home", 1, -50);
    EXPECT_FALSE(IsSameNetwork(&adhoc, &infra));
}

// A configuration whose 32 SSID bytes have no terminator: its text is the 32 bytes, no more.
TEST(Records, UnterminatedSsidStopsAtThirtyTwoBytes) {
    APINFO r = Record(std::string(32, 'S'), 1, -50);
    r.wzcConfig.Privacy = 0x53535353;  // the next field is no terminator either
    // Room for 32 units and the terminator, the longest text an SSID of 32 single-byte characters
    // can give.
    WCHAR text[33];
    ASSERT_TRUE(GetSsidText(&r, text));
    EXPECT_EQ(std::u16string(text), std::u16string(32, u'S'));
    EXPECT_EQ(SsidBytes(&r).size(), 32u);
    APINFO bad = Record("\xff\xfe", 1, -50);  // not UTF-8: no text
    EXPECT_FALSE(GetSsidText(&bad, text));
    // The buffer still held the 32 letters of the call before, so this shows that a failed
    // conversion empties the text and leaves no stale name behind.
    EXPECT_EQ(text[0], 0);
}

// ReplaceIfStronger never adds the new report itself. TRUE means the list already holds that
// network at least as strong, so the caller drops the report. FALSE means the caller should add
// it, either because the network was not listed or because its weaker record has just been
// removed.
TEST(Records, ScanMergeKeepsTheStrongerReport) {
    CAccessPoint list;
    APINFO weak = Record("Home", 1, -85);
    list.AddCopy(&weak);
    APINFO strong = Record("Home", 1, -50);
    // -85 is one bar and -50 is five, so the listed record is taken out and the list is empty
    // until the caller adds the stronger one.
    EXPECT_FALSE(list.ReplaceIfStronger(&strong));  // the weaker one went
    EXPECT_EQ(list.GetCount(), 0);
    list.AddCopy(&strong);
    APINFO equal = Record("Home", 1, -55);  // 5 bars too: the first one stays
    // Strength is compared in bars and not in raw signal, which keeps a record from being swapped
    // for each small change.
    EXPECT_TRUE(list.ReplaceIfStronger(&equal));
    EXPECT_EQ(list.GetAt(0)->wzcConfig.Rssi, -50);
    APINFO twin = Record("Work", 1, -40);  // dual SSID: not the same network, nothing replaced
    EXPECT_FALSE(list.ReplaceIfStronger(&twin));
    EXPECT_EQ(list.GetCount(), 1);
    CAccessPoint empty;
    EXPECT_FALSE(empty.ReplaceIfStronger(&twin));
    // Hidden and empty SSIDs are never added.
    APINFO hidden = Record("<hidden>", 1, -40), none = Record("", 1, -40);
    list.AddCopy(&hidden);
    list.AddCopy(&none);
    // AddConfig is a second way into the list, taking only the configuration, and has to refuse
    // the hidden name just as AddCopy does.
    list.AddConfig(&hidden.wzcConfig);
    EXPECT_EQ(list.GetCount(), 1);
}

// A whole scan merged at once gives the list that merging its reports one by one gives: the same
// records in the same order, over reports with repeated networks (stronger, weaker, equal), dual SSIDs,
// hidden and empty SSIDs and zero-length SSIDs.
TEST(Records, WholeScanMergeIsTheOneByOneMerge) {
    // The fixed seed makes each run test the same scans, so a failing round can be repeated by its
    // number.
    std::mt19937 rng(11);
    const char* names[] = {"Home", "Work", "Cafe", "<hidden>", "", "Lab"};
    for (int round = 0; round < 50; ++round) {
        std::vector<WZC_WLAN_CONFIG> scan;
        const int n = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            // Only three BSSIDs and six names are in use, so scans of up to 40 reports repeat
            // networks often, and one BSSID often carries several SSIDs.
            const char bssid[4] = {2, 0, 0, static_cast<char>(rng() % 3)};
            // The signals run from -50 to -94, which covers each bar count from five down to none.
            APINFO r = Record(names[rng() % 6], 1, -50 - static_cast<LONG>(rng() % 45), bssid);
            if (rng() % 10 == 0) r.wzcConfig.Ssid.SsidLength = 0;  // bytes without a length
            scan.push_back(r.wzcConfig);
        }
        CAccessPoint oneByOne, whole;
        for (const auto& c : scan) {
            // ReplaceIfStronger takes a whole record while a scan has only configurations, so each
            // one is wrapped in a record with empty user data.
            APINFO probe{};
            probe.wzcConfig = c;
            // This is the rule MergeScan has to reproduce: a report is added only when the list
            // has no record of that network at least as strong. A stronger report therefore moves
            // to the end of the list, since the old record is removed first.
            if (!oneByOne.ReplaceIfStronger(&probe)) oneByOne.AddConfig(&c);
        }
        whole.MergeScan(scan.data(), scan.size());
        // The counts must agree before the rows are compared, as the loop uses one index for both
        // lists.
        ASSERT_EQ(whole.GetCount(), oneByOne.GetCount()) << "round " << round;
        for (int i = 0; i < whole.GetCount(); ++i)
            EXPECT_EQ(std::memcmp(whole.GetAt(i), oneByOne.GetAt(i), sizeof(APINFO)), 0) << "round " << round << " row " << i;
    }
}

// A saved profile's signal is that of the first scan record whose SSID bytes, over the record's own
// SSID length, are the profile's; 1000 when none.
TEST(Records, SavedProfilesTakeTheFirstMatchingScanSignal) {
    // The comparison runs over the scan record's length, so a scan record matches any profile that
    // starts with its SSID. "Homes" takes -70 from "Home", because the first four bytes agree.
    // "Ho" does not match "Home" and takes -40 from the two-byte record. "Home" gets -70 and not
    // the stronger -50, since the first match in list order wins.
    CAccessPoint scan;
    APINFO a = Record("Home", 1, -70), b = Record("Home", 1, -50, "\x02\x00\x00\x09"), shorter = Record("Ho", 1, -40);
    APINFO zero = Record("Zed", 1, -30);
    zero.wzcConfig.Ssid.SsidLength = 0;  // matches any profile: only where no earlier record does
    for (APINFO* r : {&a, &b, &shorter}) scan.AddCopy(r);
    const ScanSignals signals(&scan);
    struct Case {
        const char* profile;
        int rssi;
    } cases[] = {{"Home", -70}, {"Homes", -70}, {"Ho", -40}, {"Hx", 1000}, {"Work", 1000}};
    for (const auto& c : cases) EXPECT_EQ(signals.RssiOf(Record(c.profile, 1, 0), 1000), c.rssi) << c.profile;
    // AddCopy accepts this record although its length is zero, because its SSID bytes are not
    // empty. It stands last in the list, so "Work", which had no match before, now gets -30, while
    // "Home" still finds its own record first.
    scan.AddCopy(&zero);
    const ScanSignals withZero(&scan);
    EXPECT_EQ(withZero.RssiOf(Record("Work", 1, 0), 1000), -30);
    EXPECT_EQ(withZero.RssiOf(Record("Home", 1, 0), 1000), -70);
}

// Each test starts with no saved list. The list classes reach NetSetup.cfg by its device path,
// while the tests read and write the same file by its host path.
class NetSetup : public ::testing::Test {
protected:
    void SetUp() override {
        // As devicectl init leaves it: the program makes only NETWISP inside VxRestore.
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\VxRestore", nullptr);
        // Removes what an earlier test left, as the result of Load depends on the file found. When
        // there is none the call fails, and that is ignored.
        DeleteFileW(kNetSetupPath);
    }
    const std::string path = HostPath(kNetSetupPath);
};

TEST_F(NetSetup, RoundTripAndEmptyListDeletes) {
    CAccessPoint saved;
    for (const char* s : {"A", "B", "\xed\x95\x9c\xea\xb5\xad"}) {
        APINFO r = Record(s, Ndis802_11WEPDisabled, -60);
        // The address fields belong to the user part of the record; setting them lets the round
        // trip show that this part is saved along with the configuration.
        r.userData.dwAddressMode = ADDRESS_MODE_STATIC;
        r.userData.wIpAddress[0] = 192;
        saved.AddCopy(&r);
    }
    // FALSE writes only a list that has changed, and adding records counts as a change. A finished
    // save clears the modified state, so a second one would write nothing.
    saved.Save(FALSE);
    EXPECT_FALSE(saved.IsModified());
    auto bytes = ReadAll(path);
    // The file is a four-byte format word followed by records of 292 bytes with nothing between
    // them: 4 + 3 * 292 = 880 bytes here.
    ASSERT_EQ(bytes.size(), 4u + 3 * 292);
    // The format word is stored low byte first, so these bytes read as 0x00010000.
    EXPECT_EQ(std::memcmp(bytes.data(), "\x00\x00\x01\x00", 4), 0);
    CAccessPoint loaded;
    // Zero means that no record needed its key converted or sealed, which is also why the list is
    // not modified after loading. The key tests further down get 1 and 2 from files that hold keys
    // in clear.
    EXPECT_EQ(loaded.Load(), 0);
    ASSERT_EQ(loaded.GetCount(), 3);
    EXPECT_FALSE(loaded.IsModified());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(loaded.GetAt(i), saved.GetAt(i), sizeof(APINFO)), 0);
    // Saving without a change writes nothing; an emptied list removes the file.
    loaded.RemoveAll();
    loaded.Save(FALSE);
    EXPECT_FALSE(fs::exists(path));
    // A missing file loads as an empty list, so deleting it and saving no profiles come to the
    // same.
    CAccessPoint again;
    again.Load();
    EXPECT_EQ(again.GetCount(), 0);
}

TEST_F(NetSetup, BadFilesAreDeletedOrCutAtTheRecord) {
    // Builds a file with the given format word, then records named "A", "B", "C" and so on, then a
    // tail of zero bytes too short to be a record.
    auto file = [](DWORD word, std::size_t records, std::size_t tail) {
        std::vector<char> b(4 + records * 292 + tail, 0);
        std::memcpy(b.data(), &word, 4);
        for (std::size_t i = 0; i < records; ++i) {
            APINFO r = Record(std::string(1, static_cast<char>('A' + i)), 1, -60);
            std::memcpy(b.data() + 4 + i * 292, &r, sizeof r);
        }
        return b;
    };
    // The format word decides whether a file is kept. A wrong or incomplete word deletes it, while
    // a right one keeps it even with no records after it. In the first case the file has 4 + 876 +
    // 100 bytes: the three whole records load, and the last 100 bytes are too few for a fourth.
    struct Case {
        const char* what;
        std::vector<char> bytes;
        int count;
        bool kept;
    } cases[] = {
        {"three and a partial record", file(kNetSetupFormat, 3, 100), 3, true},
        {"wrong word", file(0x00020000, 2, 0), 0, false},
        {"shorter than the word", std::vector<char>{0, 0, 1}, 0, false},
        {"only the word", file(kNetSetupFormat, 0, 0), 0, true},
    };
    for (auto& c : cases) {
        WriteAll(path, c.bytes);
        CAccessPoint list;
        list.Load();
        EXPECT_EQ(list.GetCount(), c.count) << c.what;
        EXPECT_EQ(fs::exists(path), c.kept) << c.what;
    }
    // A record whose SSID length is above 32 is left out; its neighbours load.
    auto b = file(kNetSetupFormat, 3, 0);
    ULONG bad = 40;
    // The offset is 4 for the format word, 292 to pass record "A", and 16 into record "B", where
    // its SSID length lies: byte 312.
    std::memcpy(b.data() + 4 + 292 + 16, &bad, 4);
    WriteAll(path, b);
    CAccessPoint list;
    list.Load();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(SsidBytes(list.GetAt(1)), "C");
}

// An old file's key text: the record loads with key material in its place and is written again
// without the text; no written byte sequence holds the pass phrase in any encoding.
TEST_F(NetSetup, KeyTextOfOldFilesBecomesKeyMaterial) {
    const std::u16string pass = u"비밀번호12";  // 4 Hangul and 2 digits: 14 bytes of UTF-8
    APINFO r = Record("Home", Ndis802_11Encryption3Enabled, -60);
    // Copies the text without a terminator; the record was zeroed, so a zero follows the last
    // unit.
    std::memcpy(r.userData.szKey, pass.data(), pass.size() * 2);
    APINFO unterminated = Record("Wep", Ndis802_11WEPEnabled, -60);
    for (int i = 0; i < 26; ++i) unterminated.userData.szKey[i] = u'z';  // 26 units, no zero, no WEP key
    std::vector<char> b(4 + 2 * 292);
    std::memcpy(b.data(), &kNetSetupFormat, 4);
    std::memcpy(b.data() + 4, &r, 292);
    std::memcpy(b.data() + 4 + 292, &unterminated, 292);
    WriteAll(path, b);

    CAccessPoint list;
    EXPECT_EQ(list.Load(), 1);  // the 26 z's are no WEP key: the record keeps them until it is written
    // Converting a key marks the list as modified, so the plain Save below writes the file again
    // and the old text leaves it.
    EXPECT_TRUE(list.IsModified());
    const APINFO* home = list.GetAt(0);
    EXPECT_EQ(home->userData.szKey[0], 0);
    EXPECT_EQ(home->wzcConfig.KeyLength, 32u);
    // The expected key must start from the record's own configuration, because a WPA pre-shared
    // key is derived from the SSID as well as from the pass phrase. The pass phrase goes in as
    // UTF-8.
    WZC_WLAN_CONFIG want = r.wzcConfig;
    WZCPassword2Key(&want, wce::ToUtf8(pass).c_str());
    EXPECT_EQ(std::memcmp(home->wzcConfig.KeyMaterial, want.KeyMaterial, 32), 0);
    list.Save(FALSE);
    const auto written = ReadAll(path);
    const std::string all(written.begin(), written.end());
    const std::string utf16(reinterpret_cast<const char*>(pass.data()), pass.size() * 2);
    // The length is given because the literal has zeros inside it: four letters z in UTF-16,
    // enough to find any remains of the 26.
    const std::string zText("z\0z\0z\0z\0", 8);
    const std::string psk(reinterpret_cast<const char*>(want.KeyMaterial), 32);
    // The derived key is looked for along with the texts, since it would open the network just as
    // well as the pass phrase. Saving seals it, so it must not appear either.
    for (const std::string& enc : {wce::ToUtf8(pass), utf16, wce::ToAnsi(pass), zText, psk})
        EXPECT_EQ(all.find(enc), std::string::npos);
}

// Any number of profiles loads, however large the file, and nothing is deleted for its size.
TEST_F(NetSetup, TenThousandProfilesLoadWhole) {
    constexpr int kCount = 10000;
    std::vector<char> b(4 + kCount * 292);
    std::memcpy(b.data(), &kNetSetupFormat, 4);
    for (int i = 0; i < kCount; ++i) {
        APINFO r = Record("net" + std::to_string(i), Ndis802_11WEPDisabled, -60);
        std::memcpy(b.data() + 4 + i * 292, &r, 292);
    }
    WriteAll(path, b);
    CAccessPoint list;
    list.Load();
    ASSERT_EQ(list.GetCount(), kCount);
    // The last record shows that nothing was cut off and that the order of the file was kept:
    // 10000 records make 2,920,004 bytes.
    EXPECT_EQ(SsidBytes(list.GetAt(kCount - 1)), "net9999");
    // These networks are open, so there is no key to convert or seal, and loading has no reason to
    // touch the file.
    EXPECT_EQ(ReadAll(path), b) << "the file was changed or deleted";
    // TRUE writes even an unchanged list; with FALSE this save would do nothing and the second
    // load would only read the test's own file.
    list.Save(TRUE);
    CAccessPoint again;
    again.Load();
    EXPECT_EQ(again.GetCount(), kCount);
}

// Key material reaches the file only sealed with the device key, and comes back whole; material
// moved to another profile, or sealed by another device, is not opened, and such a profile is kept
// and written back as it was. A file of an older build with clear material is written sealed.
TEST_F(NetSetup, KeyMaterialIsSealedWithTheDeviceKey) {
    // The two key kinds differ in length: the WPA pass phrase becomes 32 derived bytes, while the
    // WEP key is the five characters themselves. Sealing has to bring both back exactly.
    APINFO wpa = Record("Home", Ndis802_11Encryption3Enabled, -60);
    ASSERT_TRUE(StoreKeyMaterial(&wpa.wzcConfig, u"secret123"));
    APINFO wep = Record("Cafe", Ndis802_11WEPEnabled, -60);
    ASSERT_TRUE(StoreKeyMaterial(&wep.wzcConfig, u"abcde"));
    const APINFO open = Record("Open", Ndis802_11WEPDisabled, -60);
    // Lays the records out just as an older build's file has them, with nothing sealed.
    auto fileOf = [](std::initializer_list<const APINFO*> rs) {
        std::vector<char> b(4);
        std::memcpy(b.data(), &kNetSetupFormat, 4);
        for (const APINFO* r : rs) b.insert(b.end(), reinterpret_cast<const char*>(r), reinterpret_cast<const char*>(r) + 292);
        return b;
    };
    // The record is copied out because its place in a byte vector need not be aligned for an
    // APINFO.
    auto recordIn = [](const std::vector<char>& b, int i) {
        APINFO r;
        std::memcpy(&r, b.data() + 4 + i * 292, 292);
        return r;
    };

    // An older build's file: clear material loads, the list asks to be written, and is written sealed.
    WriteAll(path, fileOf({&wpa, &wep, &open}));
    CAccessPoint list;
    // Counts the WPA and the WEP profile, whose material was in clear; the open network has no key
    // and is not counted.
    EXPECT_EQ(list.Load(), 2);
    ASSERT_EQ(list.GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(list.GetAt(i), i == 0 ? &wpa : i == 1 ? &wep : &open, 292), 0) << i;
    list.Save(FALSE);
    const auto sealed = ReadAll(path);
    ASSERT_EQ(sealed.size(), 4u + 3 * 292);
    for (int i = 0; i < 2; ++i) {
        const APINFO r = recordIn(sealed, i), clear = i == 0 ? wpa : wep;
        EXPECT_TRUE(IsSealedProfile(r)) << i;
        // The first unit of szKey is zero, while the mark "SKM1" stands two bytes into the field,
        // where the power-on test looks for it. The field thus reads as empty text and still shows
        // that the record is sealed.
        EXPECT_EQ(r.userData.szKey[0], 0) << "the key text field reads as empty text";
        // The key length stays readable and unchanged in a sealed record; only the material is
        // replaced.
        EXPECT_EQ(r.wzcConfig.KeyLength, clear.wzcConfig.KeyLength);
        EXPECT_NE(std::memcmp(r.wzcConfig.KeyMaterial, clear.wzcConfig.KeyMaterial, 32), 0) << i;
        const std::string all(sealed.begin(), sealed.end());
        EXPECT_EQ(all.find(std::string(reinterpret_cast<const char*>(clear.wzcConfig.KeyMaterial), clear.wzcConfig.KeyLength)),
                  std::string::npos);
    }
    EXPECT_EQ(std::memcmp(&sealed[4 + 2 * 292], &open, 292), 0) << "an open network is written as it is";
    CAccessPoint back;
    // Loading a sealed file opens the keys in memory without marking the list as modified. The
    // records equal the originals byte for byte, so the seal's mark is gone from szKey as well.
    EXPECT_EQ(back.Load(), 0);
    EXPECT_FALSE(back.IsModified());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(back.GetAt(i), i == 0 ? &wpa : i == 1 ? &wep : &open, 292), 0) << i;

    // Sealed material moved onto another profile does not open there.
    APINFO moved = recordIn(sealed, 0);
    // "Work" is as long as "Home", so the SSID length stays right and the name is the only
    // difference. The seal is therefore bound to the profile's SSID, and renaming a sealed record
    // makes its key unusable.
    std::memcpy(moved.wzcConfig.Ssid.Ssid, "Work", 4);
    EXPECT_EQ(OpenProfileKey(&moved), ProfileKey::Unopened);

    // Another device's key: the profiles load, their keys stay sealed and unused, and writing the
    // list again keeps them as they were.
    const std::string keyFile = wce::SystemDir() + "/wifi.key";
    // The key file exists by now because the save above sealed with it. Its bytes are kept so that
    // they can be put back at the end.
    const auto ownKey = ReadAll(keyFile);
    ASSERT_EQ(ownKey.size(), 32u);
    std::vector<char> otherKey(ownKey);
    // XOR with a value other than zero changes each byte, so the new key has the right length and
    // differs everywhere.
    for (char& c : otherKey) c = static_cast<char>(c ^ 0x5A);
    WriteAll(keyFile + ".other", otherKey);
    // The key is written beside the old file and then renamed over it, so the key file is never
    // half written.
    fs::rename(keyFile + ".other", keyFile);
    CAccessPoint foreign;
    foreign.Load();
    ASSERT_EQ(foreign.GetCount(), 3);
    EXPECT_TRUE(IsSealedProfile(*foreign.GetAt(0)));
    // The save is forced so that the file is really written again. Comparing it whole with the
    // earlier bytes shows that keys that could not be opened were neither dropped nor sealed a
    // second time.
    foreign.Save(TRUE);
    EXPECT_EQ(ReadAll(path), sealed);
    WriteAll(keyFile + ".own", ownKey);
    // The device key is shared with whatever runs after this test, so it must be the original one
    // again.
    fs::rename(keyFile + ".own", keyFile);
}

TEST(Records, KeyMaterialFromTypedKeys) {
    // A five-character WEP key is taken as its characters; the other WEP keys accepted here are
    // read as pairs of hex digits, so "0a0B0c0D0e" gives five bytes in either case of letter. 66
    // hex digits would make 33 bytes and are refused. WPA pass phrases need 8 to 63 bytes of
    // UTF-8: 21 Hangul syllables are 63 bytes and pass, 22 are 66 and fail.
    struct Case {
        ULONG privacy;
        std::u16string key;
        bool ok;
        std::vector<std::uint8_t> material;  // WEP only
    } cases[] = {
        {Ndis802_11WEPEnabled, u"abcde", true, {'a', 'b', 'c', 'd', 'e'}},
        {Ndis802_11WEPEnabled, u"0a0B0c0D0e", true, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E}},
        {Ndis802_11WEPEnabled, u"123", true, {0x12}},  // a final odd digit is ignored
        {Ndis802_11WEPEnabled, u"12zz34", false, {}},
        {Ndis802_11WEPEnabled, u"12z", false, {}},          // a final odd character must be a digit too
        {Ndis802_11WEPEnabled, u"0a0b0c0d0eg", false, {}},
        {Ndis802_11WEPEnabled, std::u16string(66, u'a'), false, {}},
        {Ndis802_11Encryption3Enabled, u"1234567", false, {}},
        {Ndis802_11Encryption3Enabled, u"12345678", true, {}},
        {Ndis802_11Encryption2Enabled, std::u16string(63, u'k'), true, {}},
        {Ndis802_11Encryption2Enabled, std::u16string(64, u'k'), false, {}},
        // 21 Hangul syllables are 63 bytes of UTF-8: the limit counts bytes.
        {Ndis802_11Encryption3Enabled, std::u16string(21, u'가'), true, {}},
        {Ndis802_11Encryption3Enabled, std::u16string(22, u'가'), false, {}},
        {Ndis802_11WEPDisabled, u"", true, {}},
    };
    for (const auto& c : cases) {
        WZC_WLAN_CONFIG cfg{};
        // WPA material is derived from the SSID too, so the configuration needs one before the key
        // is stored.
        cfg.Ssid.SsidLength = 4;
        std::memcpy(cfg.Ssid.Ssid, "Home", 4);
        cfg.Privacy = c.privacy;
        EXPECT_EQ(StoreKeyMaterial(&cfg, c.key.c_str()) != FALSE, c.ok) << wce::ToUtf8(c.key);
        if (!c.ok) {
            // A refused key leaves the length at zero, so a key that was partly read is not taken
            // for a usable one.
            EXPECT_EQ(cfg.KeyLength, 0u);
            continue;
        }
        if (c.privacy == Ndis802_11WEPEnabled) {
            ASSERT_EQ(cfg.KeyLength, c.material.size());
            EXPECT_EQ(std::memcmp(cfg.KeyMaterial, c.material.data(), c.material.size()), 0);
            EXPECT_EQ(cfg.dwCtlFlags, WZCCTL_WEPK_PRESENT);
        } else if (c.privacy != Ndis802_11WEPDisabled) {
            EXPECT_EQ(cfg.KeyLength, 32u);
            // The same control flags the power-on test sets by hand for its WPA2 profile; a WEP
            // key sets only the flag for key material being present.
            EXPECT_EQ(cfg.dwCtlFlags, 0x13u);
            EXPECT_TRUE(HasKeyMaterial(&cfg));
        }
    }
}

// The rule counts parts and digits, not values: four parts of one to three digits, with empty
// parts skipped. That is why doubled, leading and trailing dots pass, and 999 too, while a
// four-digit part or a space fails. The limit of 255 is applied by BuildAddRecord, as its table
// shows.
TEST(AddPage, IsValidIPAsTheRuleGivesIt) {
    struct Case {
        const char16_t* text;
        BOOL valid;
    } cases[] = {
        {u"192.168.0.10", TRUE}, {u"192.168.0", FALSE}, {u"1.2.3.4.5", FALSE}, {u"192.168.0.1000", FALSE},
        {u"192.168.a.1", FALSE}, {u"192..168.0.10", TRUE}, {u".1.2.3.4.", TRUE}, {u"999.999.999.999", TRUE},
        {u"", FALSE},           {u"1.2.3. 4", FALSE},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidIP(c.text), c.valid) << wce::ToUtf8(c.text);
}

TEST(AddPage, BuildRecordTable) {
    // The defaults leave the address to DHCP, so only the rows about a fixed address have to name
    // one.
    auto entries = [](const char16_t* ssid, int autoSec, int auth, int enc, const char16_t* key, int dhcp = 1,
                      const char16_t* ip = u"") {
        AddPageEntries e;
        e.ssid = ssid;
        e.securityAuto = autoSec;
        e.authIndex = auth;
        e.encIndex = enc;
        e.key = key;
        e.dhcp = dhcp;
        e.ip = ip;
        return e;
    };
    // With automatic security the two list indexes are ignored: 4 and 2 in the first row still
    // give an open record. By hand they are mapped to the stored values, so authentication 5 with
    // encryption 3 becomes 7 and 6. The SSID limit counts UTF-8 bytes: 11 syllables are 33 and
    // fail, 10 are 30 and pass. Refused rows hold zeros that are not compared.
    struct Case {
        const char* what;
        AddPageEntries in;
        BOOL ok;
        ULONG auth, privacy, keyLength;
    } cases[] = {
        {"automatic, no key", entries(u"Cafe", 1, 4, 2, u""), TRUE, 0, 1, 0},
        {"by hand, none and no key", entries(u"Cafe", 0, 0, 0, u""), FALSE, 0, 0, 0},
        {"WEP with five characters", entries(u"Cafe", 0, 0, 1, u"abcde"), TRUE, 0, 0, 5},
        {"WPA2 with none: no key kept", entries(u"Cafe", 0, 2, 0, u"whatever"), TRUE, 6, 1, 0},
        {"PSK2 AES with a long pass phrase", entries(u"Cafe", 0, 5, 3, std::u16string(63, u'x').c_str()), TRUE, 7, 6, 32},
        {"PSK2 AES with 7 characters", entries(u"Cafe", 0, 5, 3, u"1234567"), FALSE, 0, 0, 0},
        {"no SSID", entries(u"", 1, 0, 0, u""), FALSE, 0, 0, 0},
        {"a 33-byte SSID", entries(std::u16string(11, u'가').c_str(), 1, 0, 0, u""), FALSE, 0, 0, 0},
        {"a 30-byte Korean SSID", entries(std::u16string(10, u'가').c_str(), 1, 0, 0, u""), TRUE, 0, 1, 0},
        {"fixed IP", entries(u"Cafe", 1, 0, 0, u"", 0, u"192.168.0.10"), TRUE, 0, 1, 0},
        {"fixed IP of three parts", entries(u"Cafe", 1, 0, 0, u"", 0, u"192.168.0"), FALSE, 0, 0, 0},
        {"fixed IP part above 255", entries(u"Cafe", 1, 0, 0, u"", 0, u"192.168.0.300"), FALSE, 0, 0, 0},
    };
    for (auto& c : cases) {
        APINFO r;
        ASSERT_EQ(BuildAddRecord(c.in, &r), c.ok) << c.what;
        if (!c.ok) continue;
        EXPECT_EQ(r.wzcConfig.AuthenticationMode, c.auth) << c.what;
        EXPECT_EQ(r.wzcConfig.Privacy, c.privacy) << c.what;
        EXPECT_EQ(r.wzcConfig.KeyLength, c.keyLength) << c.what;
        // The typed key reaches the record only as key material; the text field stays empty even
        // in the rows that give a key.
        EXPECT_EQ(r.userData.szKey[0], 0) << c.what;
        EXPECT_EQ(r.wzcConfig.Ssid.SsidLength, wce::ToUtf8(c.in.ssid).size());
    }
    AddPageEntries fixed = entries(u"Lab", 1, 0, 0, u"", 0, u"192.168.0.10");
    fixed.mask = u"255.255.255.0";
    fixed.gateway = u"192.168.0.1";
    fixed.dns1 = u"8.8.4.4";
    // The record is not initialised here, so the zeros checked in wDns2 must come from
    // BuildAddRecord itself.
    APINFO r;
    ASSERT_TRUE(BuildAddRecord(fixed, &r));
    EXPECT_EQ(r.userData.dwAddressMode, static_cast<DWORD>(ADDRESS_MODE_STATIC));
    const WORD ip[4] = {192, 168, 0, 10}, mask[4] = {255, 255, 255, 0}, dns2[4] = {0, 0, 0, 0};
    // An address is four WORDs, one for each part, hence 8 bytes.
    EXPECT_EQ(std::memcmp(r.userData.wIpAddress, ip, 8), 0);
    EXPECT_EQ(std::memcmp(r.userData.wSubnetMask, mask, 8), 0);
    EXPECT_EQ(std::memcmp(r.userData.wDns2, dns2, 8), 0);
    fixed.gateway = u"192.168.0";  // a non-empty invalid address fails the build
    // Only a filled field can fail this way: the fixed address row in the table leaves mask,
    // gateway and DNS empty and still builds.
    EXPECT_FALSE(BuildAddRecord(fixed, &r));
}

// Each row gives the tab, the key, the control that has the focus, whether the list has rows, and
// the control that gets it next. The list is a stop only when it has rows: on tab 0, Left from 3
// goes to the list, or on to 1 when the list is empty. Some controls have no neighbour above or
// below and keep the focus, such as 10 on Up, and a number that is no stop gives -1, as 0 does on
// tab 0.
TEST(Focus, MainWindowTable) {
    struct Case {
        int tab;
        FocusKey key;
        int from;
        bool rows;
        int to;
    } cases[] = {
        {0, FocusKey::Left, 3, true, kFocusList},  {0, FocusKey::Left, 3, false, 1}, {0, FocusKey::Left, 8, true, 3},
        {0, FocusKey::Left, 15, true, 11},         {0, FocusKey::Left, kFocusList, true, 1},
        {0, FocusKey::Left, kFocusClose, true, 15}, {0, FocusKey::Left, 10, true, 9}, {0, FocusKey::Left, 0, true, -1},
        {0, FocusKey::Right, 1, true, kFocusList}, {0, FocusKey::Right, 1, false, 3}, {0, FocusKey::Right, 3, true, 8},
        {0, FocusKey::Right, 11, true, 15},        {0, FocusKey::Right, 15, true, kFocusClose},
        {0, FocusKey::Right, kFocusList, true, 3}, {0, FocusKey::Right, 9, true, 10},
        {0, FocusKey::Up, 15, true, 8},            {0, FocusKey::Up, 8, true, 3}, {0, FocusKey::Up, 3, true, kFocusClose},
        {0, FocusKey::Up, 10, true, 10},           {0, FocusKey::Down, kFocusClose, true, 3},
        {0, FocusKey::Down, 3, true, 8},           {0, FocusKey::Down, 8, true, 15}, {0, FocusKey::Down, 9, true, 9},
        {1, FocusKey::Left, kFocusList, true, 2},  {1, FocusKey::Left, 12, true, 7}, {1, FocusKey::Left, 4, true, kFocusList},
        {1, FocusKey::Left, 4, false, 2},          {1, FocusKey::Left, kFocusClose, true, 15}, {1, FocusKey::Left, 14, true, 13},
        {1, FocusKey::Right, 2, true, kFocusList}, {1, FocusKey::Right, 2, false, 4}, {1, FocusKey::Right, kFocusList, true, 4},
        {1, FocusKey::Right, 7, true, 12},         {1, FocusKey::Right, 15, true, kFocusClose},
        {1, FocusKey::Up, 4, true, 2},             {1, FocusKey::Up, 7, true, 6}, {1, FocusKey::Up, 15, true, 7},
        {1, FocusKey::Up, 2, true, kFocusClose},   {1, FocusKey::Up, 12, true, 12},
        {1, FocusKey::Down, kFocusClose, true, 2}, {1, FocusKey::Down, 2, true, 4}, {1, FocusKey::Down, 7, true, 15},
        {1, FocusKey::Down, 13, true, 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainFrameMoveFocus(c.tab, c.key, c.from, c.rows), c.to)
            << "tab " << c.tab << " key " << static_cast<int>(c.key) << " from " << c.from;
}

// Left and Right go round in a ring, from 0 back to 16 on tab 0 and to 23 on tab 1. Tab 1 steps
// from 2 straight to 17, leaving out the numbers tab 0 uses in between. Up does not go round: from
// 0 it stays. Down from 1 and from 2 both lead to 3, and from the last control back to 0.
TEST(Focus, AddPageTable) {
    struct Case {
        int tab;
        FocusKey key;
        int from, to;
    } cases[] = {
        {0, FocusKey::Left, 0, 16},  {0, FocusKey::Left, 5, 4},   {0, FocusKey::Up, 0, 0},      {0, FocusKey::Up, 7, 6},
        {0, FocusKey::Right, 16, 0}, {0, FocusKey::Right, 4, 5},  {0, FocusKey::Down, 1, 3},    {0, FocusKey::Down, 0, 1},
        {0, FocusKey::Down, 2, 3},   {0, FocusKey::Down, 15, 16}, {0, FocusKey::Down, 16, 0},
        {1, FocusKey::Left, 0, 23},  {1, FocusKey::Left, 17, 2},  {1, FocusKey::Up, 20, 19},    {1, FocusKey::Right, 2, 17},
        {1, FocusKey::Down, 23, 0},  {1, FocusKey::Down, 19, 20},
    };
    for (const auto& c : cases) EXPECT_EQ(AddPageMoveFocus(c.tab, c.key, c.from), c.to) << c.tab << "/" << c.from;
}

TEST(AdapterList, FileLinesAndDefaults) {
    EXPECT_EQ(ParseAdapterList("  WLAN1 \r\nRTL8192CU1\n\n\tLAST\t"),
              (std::vector<std::u16string>{u"WLAN1", u"RTL8192CU1", u"LAST"}));
    // An overlong line is dropped whole, not cut to a shorter name, and the lines after it still
    // count.
    EXPECT_EQ(ParseAdapterList(std::string(300, 'x') + "\nGOOD\n"), (std::vector<std::u16string>{u"GOOD"}));
    // The length of 12 keeps the zero byte and what follows it; without it the string would end at
    // "BIN". A line with such a byte is dropped.
    EXPECT_EQ(ParseAdapterList(std::string("BIN\0ARY\nGOOD", 12)), (std::vector<std::u16string>{u"GOOD"}));
    DeleteFileW(kAdapterListPath);
    LoadAdapterList();
    EXPECT_EQ(g_adapterNames, (std::vector<std::u16string>{u"NETRTWLANU1", u"RTL8192CU1"}));
    const std::string path = HostPath(kAdapterListPath);
    // The file exists but its one line holds only control characters, so no name is left and the
    // built-in names are used, just as for a missing file.
    WriteAll(path, {'\x01', '\x02', '\n'});
    LoadAdapterList();
    EXPECT_EQ(g_adapterNames, (std::vector<std::u16string>{u"NETRTWLANU1", u"RTL8192CU1"}));
    WriteAll(path, {'W', 'L', '\n'});
    LoadAdapterList();
    // Names from the file replace the built-in ones and are not added to them.
    EXPECT_EQ(g_adapterNames, (std::vector<std::u16string>{u"WL"}));
    DeleteFileW(kAdapterListPath);
    // g_adapterNames is global, so the list is loaded once more without the file to leave the
    // built-in names for later tests.
    LoadAdapterList();
}

TEST(WifiRegistry, ValuesAndDefaults) {
    const struct {
        int written;  // -1: missing
        DWORD interval;
    } intervals[] = {{-1, 5000}, {800, 5000}, {1000, 5000}, {1001, 1001}, {8000, 8000}};
    // A stored interval counts only above 1000; at 1000 or below, or when it is missing, 5000 is
    // used. So 1000 gives 5000, while 1001 is taken as it is.
    for (const auto& c : intervals) {
        HKEY k = nullptr;
        // Creating the key also opens one that exists, so there is a handle for deleting the value
        // even if nothing was written before.
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRegWifiKey, 0, nullptr, 0, 0, nullptr, &k, nullptr);
        if (c.written < 0) RegDeleteValueW(k, u"Interval");
        else wce::reg::SetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"Interval", static_cast<DWORD>(c.written));
        RegCloseKey(k);
        EXPECT_EQ(GetScanInterval(), c.interval) << c.written;
    }
    // Only 1 means off; other values, 0 among them, read as on.
    for (DWORD v : {0u, 2u, 7u}) {
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"AutoConnect", v);
        EXPECT_TRUE(GetAutoConnect()) << v;
    }
    SetAutoConnect(FALSE);
    EXPECT_FALSE(GetAutoConnect());
    // The default passed here is 0, so a missing value could not pass for the 1 that means off.
    EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"AutoConnect", 0), 1u);
    SetWifiPower(FALSE);
    EXPECT_FALSE(GetWifiPower());
    SetWifiPower(TRUE);
    // Power on is stored as 2, not 1, so code reading the value directly must not treat it as a
    // plain flag.
    EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"WIFIPWR", 0), 2u);
    SetNetDevice(1);
    SetNetDevice(2);  // only the Bluetooth network manager writes 2
    EXPECT_EQ(GetNetDevice(), 1);
    SetNetworkName(u"Home");
    // The buffer starts with other text, so finding "Home" in it shows that the call wrote the
    // name. It has room for 32 units and the terminator.
    WCHAR ssid[33] = u"x";
    EXPECT_TRUE(GetNetworkName(ssid));
    EXPECT_EQ(std::u16string(ssid), u"Home");
    // Null clears the stored name, and reading it then reports failure instead of an empty name.
    SetNetworkName(nullptr);
    EXPECT_FALSE(GetNetworkName(ssid));
}

}  // namespace
