// The navigation link's two records and the port name of a device notice, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/LauncherFrame.h"
#include "launcher/NaviRecords.h"
#include "platform/core/codepage.h"

namespace {

// Fills the payload with 0xEE so that bytes belonging to no known word, 4 to 19 and everything
// from 48 on, are not zero, and a parser that skipped them would fail the whole-record comparison.
// The words go in by memcpy without a bounds check, so size must be at least 48.
std::vector<unsigned char> FixBytes(std::size_t size) {
    std::vector<unsigned char> b(size, 0xEE);
    auto put = [&](std::size_t off, std::int32_t v) { std::memcpy(b.data() + off, &v, 4); };
    put(0, 201092);
    put(20, 127 * 360000 + 1234);
    put(24, 37 * 360000 + 5678);
    put(28, 88);
    put(32, 271);
    put(36, 1);
    put(40, 20120807);
    // Seconds since midnight: 12:34:56 is 43200 + 2040 + 56 = 45296, the number the parsed
    // timeOfDay is held to.
    put(44, 12 * 3600 + 34 * 60 + 56);
    return b;
}

TEST(NaviFixRecord, TakesTheFirst136BytesOfALongEnoughPayload) {
    // The exact length, one byte over and far over: extra bytes at the end are no reason to refuse
    // a payload.
    for (std::size_t size : {136u, 137u, 400u}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> b = FixBytes(size);
        NaviFixRecord r{};
        ASSERT_TRUE(ParseNaviFixRecord(b.data(), static_cast<DWORD>(size), &r));
        EXPECT_EQ(r.tag, 201092u);
        EXPECT_EQ(r.longitude, 127 * 360000 + 1234);
        EXPECT_EQ(r.latitude, 37 * 360000 + 5678);
        EXPECT_EQ(r.speed, 88);
        EXPECT_EQ(r.course, 271);
        EXPECT_EQ(r.fix, 1);
        EXPECT_EQ(r.date, 20120807);
        EXPECT_EQ(r.timeOfDay, 45296);
        // Also covers the bytes that have no named check above, and pins the record's layout to
        // that of the payload.
        EXPECT_EQ(std::memcmp(&r, b.data(), 136), 0);
    }
}

// The record starts with a tag and a speed that are not zero, so a parser that cleared it before
// checking the length would be noticed.
TEST(NaviFixRecord, ShortOrMissingPayloadLeavesTheRecordAsItWas) {
    std::vector<unsigned char> b = FixBytes(136);
    NaviFixRecord kept{};
    kept.tag = 7;
    kept.speed = 42;
    // 48 bytes hold every word that FixBytes sets and are still refused; 135 is one byte short of
    // the limit.
    for (DWORD size : {0u, 1u, 48u, 135u}) {
        NaviFixRecord r = kept;
        EXPECT_FALSE(ParseNaviFixRecord(b.data(), size, &r)) << size;
        EXPECT_EQ(std::memcmp(&r, &kept, sizeof r), 0) << size;
    }
    NaviFixRecord r = kept;
    EXPECT_FALSE(ParseNaviFixRecord(nullptr, 136, &r));
    EXPECT_EQ(r.speed, 42);
    EXPECT_FALSE(ParseNaviFixRecord(b.data(), 136, nullptr));
}

TEST(LauncherInfoRecord, FixedWordsAndTheTwoTextsAtTheirOffsets) {
    LauncherInfoRecord r;
    // A byte the builder leaves unwritten stays 0xAB, so the zero checks below prove that it
    // writes the gaps as well.
    std::memset(&r, 0xAB, sizeof r);
    BuildLauncherInfoRecord(u"Afx:400000:3", u"Launcher", &r);
    const auto* b = reinterpret_cast<const unsigned char*>(&r);
    std::uint32_t words[3];
    std::memcpy(words, b, 12);
    EXPECT_EQ(words[0], 201032u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 1u);
    for (int i = 12; i < 56; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 56), "Afx:400000:3");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 96), "Launcher");
    // The title is followed by NUL bytes up to the record's end.
    for (int i = 96 + 8; i < 136; ++i) EXPECT_EQ(b[i], 0) << i;
}

// Each text has 40 bytes: 19 characters of at most two bytes make 38, which leaves room for the
// terminator. The record is not cleared first, so the zero in the last byte must come from the
// builder.
TEST(LauncherInfoRecord, TextsAreCutTo19CharactersInTheAnsiCodePage) {
    LauncherInfoRecord r;
    BuildLauncherInfoRecord(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"런처 화면", &r);
    EXPECT_STREQ(r.className, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(std::string(r.title), wce::ToAnsi(u"런처 화면"));
    EXPECT_EQ(r.className[39], 0);
    // Nineteen double-byte characters still fit with their terminator.
    std::u16string wide(25, u'가');
    // Of the 25 characters 19 are kept, 38 bytes in all. A null title gives an empty text.
    BuildLauncherInfoRecord(wide.c_str(), nullptr, &r);
    EXPECT_EQ(std::strlen(r.className), 38u);
    EXPECT_EQ(r.title[0], 0);
}

TEST(WideToMultiByte, EmptiesTheDestinationAndReportsFailure) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(CLauncherFrame::WideToMultiByte(buf, u"abc", sizeof buf, CP_ACP), buf);
    EXPECT_STREQ(buf, "abc");
    // Too small: nothing (and an empty destination).
    EXPECT_EQ(CLauncherFrame::WideToMultiByte(buf, u"abcdefghijk", sizeof buf, CP_ACP), nullptr);
    // The buffer still held "abc" from the call before, so this zero was written by the failing
    // call.
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(CLauncherFrame::WideToMultiByte(nullptr, u"abc", 8, CP_ACP), nullptr);
    EXPECT_EQ(CLauncherFrame::WideToMultiByte(buf, nullptr, 8, CP_ACP), nullptr);
}

// A port notice as the platform hands it: the header, then the name in a buffer of 260 characters.
std::vector<unsigned char> PortRecord(const std::u16string& name, DWORD type, DWORD sizeField) {
    // Zero filling ends a name shorter than 260 characters. A longer one is cut to 260 and fills
    // the buffer with no terminator. The size field is written as given, even when it does not
    // match the real length.
    std::vector<unsigned char> b(12 + 260 * 2, 0);
    DWORD hdr[3] = {sizeField, type, 0};
    std::memcpy(b.data(), hdr, 12);
    std::memcpy(b.data() + 12, name.data(), std::min<std::size_t>(name.size(), 260) * 2);
    return b;
}

TEST(PortName, CopiedWithinTheRecordAndTheBuffer) {
    struct Case {
        std::u16string name;
        DWORD type;
        DWORD size;  // 0: the record's own size
        int bufferChars;
        bool ok;
        std::u16string out;
    } cases[] = {
        {u"DSK2:", DBT_DEVTYP_PORT, 0, 260, true, u"DSK2:"},
        {u"MTK1:", DBT_DEVTYP_PORT, 0, 260, true, u"MTK1:"},
        {u"DSK2:", 2, 0, 260, false, u""},                         // not a port notice
        {u"DSK2:", DBT_DEVTYP_PORT, 12, 260, false, u""},          // a header and no name
        {u"DSK2:", DBT_DEVTYP_PORT, 5, 260, false, u""},           // shorter than a header
        {u"DSK2:", DBT_DEVTYP_PORT, 12 + 2 * 3, 260, true, u"DSK"},  // the record's size cuts the name
        {u"DSK2:", DBT_DEVTYP_PORT, 0, 4, true, u"DSK"},           // the buffer cuts it
        {std::u16string(300, u'A'), DBT_DEVTYP_PORT, 0xFFFFFFFF, 260, true, std::u16string(259, u'A')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.size << " " << c.bufferChars);
        // For "DSK2:" this is 12 + 6 * 2 = 24: the header, five characters and the terminator.
        DWORD size = c.size ? c.size : static_cast<DWORD>(12 + (c.name.size() + 1) * 2);
        std::vector<unsigned char> rec = PortRecord(c.name, c.type, size);
        // With '#' in every place, the empty text expected of a refused notice shows that
        // GetPortName writes a terminator on failure too.
        std::vector<WCHAR> out(static_cast<std::size_t>(c.bufferChars), u'#');
        BOOL ok = CLauncherFrame::GetPortName(reinterpret_cast<const DEV_BROADCAST_HDR*>(rec.data()), out.data(),
                                              c.bufferChars);
        EXPECT_EQ(ok != FALSE, c.ok);
        EXPECT_EQ(std::u16string(out.data()), c.out);
    }
    WCHAR name[8] = {u'#'};
    EXPECT_FALSE(CLauncherFrame::GetPortName(nullptr, name, 8));
    EXPECT_EQ(name[0], 0);
}

}  // namespace
