// The version marks' display texts from their files' first bytes: each reader's table of cases,
// short, empty, unterminated and huge files, and a program file with and without a version
// resource.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "setting/SettingManager.h"
#include "setting/VersionText.h"

namespace fs = std::filesystem;
using namespace setting;

namespace {

// Checks how raw version marks become display texts, at two levels. The text functions get byte
// arrays made by Bytes or Le32 directly; the CSettingManager readers get device paths whose files
// Put has written under wce::DeviceRoot() beforehand. The reader tests carry one buffer from step
// to step, so what a failed read must leave alone is what an earlier step put there, and the steps
// cannot be reordered freely.
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }
// Low byte first whatever the host's own order: 130512 is 0x1FDD0 and becomes D0 FD 01 00.
std::vector<std::uint8_t> Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// Writes a file of the test's device root (its folders made).
void Put(const char16_t* device, const std::vector<std::uint8_t>& bytes) {
    std::string rel;
    // The narrowing cast keeps one byte per character, so test paths must be ASCII;
    // "\DataFlash\agpsdndate.bin" becomes "/DataFlash/agpsdndate.bin" behind the root.
    for (const char16_t* c = device; *c; ++c) rel += *c == u'\\' ? '/' : static_cast<char>(*c);
    const std::string host = wce::DeviceRoot() + rel;
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// 130512 splits as 13, 05 and 12; last two digits of 00 give W instead of T. The largest 32-bit
// value shows that the number is unsigned and that the leading part is not cut to two digits.
TEST(VersionText, SafetyPointNumbers) {
    struct Case {
        std::uint32_t n;
        const char16_t* text;
    } cases[] = {{130512, u"13.05(T12)"}, {130500, u"13.05(W)"}, {5, u"00.00(T5)"}, {0, u"00.00(W)"},
                 {4294967295u, u"429496.72(T95)"}};
    for (const Case& c : cases) {
        auto b = Le32(c.n);
        auto t = SafetyPointText(b.data(), b.size());
        ASSERT_TRUE(t) << c.n;
        EXPECT_EQ(*t, c.text) << c.n;
    }
    auto three = Bytes("abc");
    EXPECT_FALSE(SafetyPointText(three.data(), three.size()));
    EXPECT_FALSE(SafetyPointText(nullptr, 0));
}

// Eight digits are split as year, month and day; the other lengths tried stay a plain number.
// 0xFFFFFFFF must read as -1, so this mark is signed, unlike the safety point.
TEST(VersionText, AgpsDates) {
    struct Case {
        std::uint32_t n;
        const char16_t* text;
    } cases[] = {{20240131, u"2024.01.31"}, {0, u"0"}, {123, u"123"}, {123456789, u"123456789"}, {0xFFFFFFFFu, u"-1"}};
    for (const Case& c : cases) {
        auto b = Le32(c.n);
        auto t = AgpsDateText(b.data(), b.size());
        ASSERT_TRUE(t) << c.n;
        EXPECT_EQ(*t, c.text) << c.n;
    }
    auto two = Bytes("20");
    EXPECT_FALSE(AgpsDateText(two.data(), two.size()));
}

TEST(VersionText, TextMarks) {
    auto app = Bytes("  TARVO 3.1.2 \t\r\n");
    EXPECT_EQ(AppVersionText(app.data(), app.size()), u"TARVO 3.1.2");
    // The length is given because the literal would otherwise end at its inner NUL: 3 + 1 + 7 = 11
    // bytes.
    auto nul = Bytes(std::string("1.0\0garbage", 11));
    EXPECT_EQ(AppVersionText(nul.data(), nul.size()), u"1.0");
    auto longText = Bytes(std::string(40, 'x'));  // no NUL: the first 32 bytes
    EXPECT_EQ(AppVersionText(longText.data(), longText.size()), std::u16string(32, u'x'));
    auto korean = Bytes("\xB8\xCA v2");  // code page 949 "맵"
    EXPECT_EQ(AppVersionText(korean.data(), korean.size()), u"맵 v2");

    // The text after the last colon counts; the first would give "2024.05 : KR-13".
    auto map = Bytes("MAP VERSION: 2024.05 : KR-13 ");
    EXPECT_EQ(MapVersionText(map.data(), map.size()), u"KR-13");
    auto noColon = Bytes("  plain text without colon  ");
    EXPECT_EQ(MapVersionText(noColon.data(), noColon.size()), u"plain text without colon");
    std::string wide(300, 'm');
    wide[270] = ':';  // beyond the 260 bytes read
    auto w = Bytes(wide);
    // Had the colon been seen, the result would be the 29 letters after it.
    EXPECT_EQ(MapVersionText(w.data(), w.size()), std::u16string(260, u'm'));
    EXPECT_EQ(AppVersionText(nullptr, 0), u"");
}

// A 0 followed by the last three characters at most, so "R100512" loses "R100".
TEST(VersionText, PlatformRevision) {
    EXPECT_EQ(RevisionText(u"1234"), u"0234");
    EXPECT_EQ(RevisionText(u"12"), u"012");
    EXPECT_EQ(RevisionText(u""), u"0");
    EXPECT_EQ(RevisionText(u"R100512"), u"0512");
}

// The readers on files: a missing file leaves the buffer as it was; an empty file reads as empty
// text; a huge file is read only at its start; a short number file is refused.
TEST(VersionReaders, FilesOfEverySize) {
    WCHAR out[260] = u"untouched";
    EXPECT_FALSE(CSettingManager::ReadAppVersion(u"\\SDMMC\\TARVO\\RES\\missing.bin", out));
    EXPECT_EQ(std::u16string(out), u"untouched");

    Put(u"\\ResidentFlash\\Test\\empty.bin", {});
    EXPECT_TRUE(CSettingManager::ReadAppVersion(u"\\ResidentFlash\\Test\\empty.bin", out));
    EXPECT_EQ(std::u16string(out), u"");

    std::vector<std::uint8_t> huge(4 << 20, 'Z');
    huge[0] = '7';
    Put(u"\\ResidentFlash\\Test\\huge.txt", huge);
    EXPECT_TRUE(CSettingManager::ReadOilDataVersion(u"\\ResidentFlash\\Test\\huge.txt", out, 260));
    EXPECT_EQ(std::u16string(out), u"7ZZZZZZZZZ");
    EXPECT_TRUE(CSettingManager::ReadVersionText(u"\\ResidentFlash\\Test\\huge.txt", out, 8));
    EXPECT_EQ(std::u16string(out), u"7ZZZZZZ") << "cut to the caller's buffer";

    Put(u"\\ResidentFlash\\Test\\short.bin", {1, 2});
    // copy writes no terminator; without the next line the Z left at out[4] by the read above
    // would follow "kept".
    std::u16string(u"kept").copy(out, 5);
    out[4] = 0;
    EXPECT_FALSE(CSettingManager::ReadSafetyPointVersion(u"\\ResidentFlash\\Test\\short.bin", out));
    EXPECT_FALSE(CSettingManager::ReadAgpsDate(u"\\ResidentFlash\\Test\\short.bin", out));
    EXPECT_EQ(std::u16string(out), u"kept");

    Put(u"\\DataFlash\\agpsdndate.bin", Le32(20230704));
    EXPECT_TRUE(CSettingManager::ReadAgpsDate(u"\\DataFlash\\agpsdndate.bin", out));
    EXPECT_EQ(std::u16string(out), u"2023.07.04");
}

TEST(VersionReaders, ProgramVersionResource) {
    WCHAR out[260] = u"untouched";
    // The literal is split because E is a hex digit and would be taken into the \x7F escape.
    Put(u"\\ResidentFlash\\Test\\plain.exe", Bytes("\x7F" "ELF not really"));
    EXPECT_FALSE(CSettingManager::GetFileProductVersion(u"\\ResidentFlash\\Test\\plain.exe", out));
    EXPECT_EQ(std::u16string(out), u"untouched");
    std::ifstream in(HU_STUB_UPDATER, std::ios::binary);
    std::vector<std::uint8_t> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(exe.empty());
    Put(u"\\ResidentFlash\\Movara\\Movara.exe", exe);
    // The stub's own version record comes back although the copy has another name, so the version
    // is taken from the contents.
    EXPECT_TRUE(CSettingManager::GetFileProductVersion(u"\\ResidentFlash\\Movara\\Movara.exe", out));
    EXPECT_EQ(std::u16string(out), u"9.8.7.6");
}

}  // namespace
