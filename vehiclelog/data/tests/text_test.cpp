// The text table and its INI reader.
#include <gtest/gtest.h>

#include <string>

#include "vehiclelog/data/tests/fixture.h"
#include "vehiclelog/data/texttable.h"

namespace {

// Pins down how the INI reader treats malformed and unusual files, and checks the text table
// against the delivered TXT.INI. Cases go through Lookup, which overwrites t.ini with the given
// content and reads one key back through the device path. Its default is "?", so that answer means
// the key was not found. The file stays in place after a call, and a later read in the same test
// can use it.
std::u16string Lookup(const std::string& content, const char16_t* section, const char16_t* key) {
    vlogtest::WriteHost("t.ini", content.data(), content.size());
    char16_t buf[64];
    ReadIniString(section, key, u"?", buf, 64, u"\\t.ini");
    return buf;
}

TEST(IniReader, Table) {
    struct Case {
        const char* file;
        const char16_t* key;
        const char16_t* want;
    } cases[] = {
        {"[TXT]\r\n12=word\r\n", u"12", u"word"},
        {"[TXT]\r\n12 = word\r\n", u"12", u"?"},                 // key is "12 "
        {"[TXT]\r\n12 = word\r\n", u"12 ", u" word"},
        {"[TXT]\r\n12=last", u"12", u"?"},                       // no line feed after the value
        {"[TXT]\r\n;12=c\r\n12=d\r\n", u"12", u"d"},             // comment line
        {"[TXT2]\r\n12=x\r\n", u"12", u"?"},
        {"[txt]\r\n12=x\r\n", u"12", u"?"},                      // case-sensitive section
        {"[TXT]\r\n12\r\n13=x\r\n", u"13", u"?"},                 // key runs into the next line
        {"[TXT]\r\n1=a\r\n[X]\r\n2=b\r\n[TXT]\r\n2=c\r\n", u"2", u"?"},  // first section only
        {"[A]\r\nk=[TXT]\r\n5=five\r\n", u"5", u"five"},         // "[" in another section's value
        {"[TXT]\r\n7=\t tab \r\n", u"7", u"\t tab "},
        {"[TXT]\r\n8=통행료\r\n", u"8", u"통행료"},
    };
    for (auto& c : cases) EXPECT_EQ(Lookup(c.file, u"TXT", c.key), c.want) << c.file;
}

// The first value has 100 characters and comes back as 63, the field limit, which also fills a
// 64-character buffer with its terminator.
TEST(IniReader, LongValuesAreCutAndBufferHonoured) {
    std::string v(100, 'x');
    EXPECT_EQ(Lookup("[TXT]\n1=" + v + "\n", u"TXT", u"1"), std::u16string(63, u'x'));
    char16_t small[4];
    // Reads the t.ini left by the Lookup call above. Capacity 4 leaves room for three characters
    // and the terminator.
    EXPECT_EQ(ReadIniString(u"TXT", u"1", u"", small, 4, u"\\t.ini"), 3);
    EXPECT_EQ(std::u16string(small), u"xxx");
    char16_t buf[8];
    // A file that does not open gives the default, and the result is the default's length.
    EXPECT_EQ(ReadIniString(u"TXT", u"1", u"dflt", buf, 8, u"\\missing.ini"), 4);
    EXPECT_EQ(std::u16string(buf), u"dflt");
}

TEST(TextTable, LoadsTheDeliveredTable) {
    std::ifstream in(VLOG_TXT_INI, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    // Written where kTextTablePath points, so Load runs with its default path.
    vlogtest::WriteHost("ResidentFlash/OdolinePlus/RES/TXT.INI", data.data(), data.size());
    CTextTable t;
    // Load returns 1 even for a missing file, so only the text checks below show that the table
    // was read.
    EXPECT_EQ(t.Load(), 1);
    EXPECT_EQ(std::u16string(t.GetText(59).c_str()), u"통행료");
    EXPECT_EQ(std::u16string(t.GetText(90).c_str()), u"엔진오일관련 교환");
    EXPECT_EQ(std::u16string(t.GetText(107).c_str()), u"기타");
    // Every number has its words (an empty one leaves a label or a notice blank).
    for (int n = 0; n < kTextCount; ++n) EXPECT_GT(t.GetText(n).GetLength(), 0) << "text " << n;
    EXPECT_EQ(t.GetText(500).GetLength(), 0);
    t.Clear();
    EXPECT_EQ(t.GetText(59).GetLength(), 0);
}

TEST(TextTable, MissingFileGivesEmptyTexts) {
    CTextTable t;
    // Each lookup falls back to the empty default.
    EXPECT_EQ(t.Load(u"\\nowhere\\TXT.INI"), 1);
    for (int n = 0; n < kTextCount; ++n) EXPECT_TRUE(t.GetText(n).IsEmpty());
}

}  // namespace
