// SAMI captions: the blocks a file yields (start, lines, two-line flag) as a table of small files,
// the KRCC filter, the lookup window, and the files that give nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/codepage.h"
#include "platform/core/devroot.h"
#include "players/video/SamiParser.h"

namespace {

// One expected caption. The text pointers are borrowed, so a string passed in through c_str(),
// such as cut or hello, must outlive the rows that point into it.
struct Want {
    // Unsigned, so a negative start is listed in its wrapped form: "Start= -5" is expected as
    // 0xFFFFFFFB, which is 2^32 - 5.
    DWORD start;
    const char16_t* line1;
    const char16_t* line2;
    // 1 when a break tag split the caption, otherwise 0. Later breaks add no third line: a, b and
    // c parted by two breaks are expected as "a", "bc" and 1.
    DWORD twoLine;
};

std::u16string Str(const WCHAR* s) { return std::u16string(s); }

// Walks rows and captions side by side, so want has to be listed in the order Captions() iterates,
// which is by rising start in these tables.
void Expect(const CSamiParser& p, const std::vector<Want>& want) {
    // This has to come before the loop, which advances the iterator once per row and never tests
    // for the end. A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(p.Captions().size(), want.size());
    auto it = p.Captions().begin();
    for (const Want& w : want) {
        SCOPED_TRACE(w.start);
        EXPECT_EQ(it->first, w.start);
        // The start is held twice, as the key and inside the caption, and the two must agree.
        EXPECT_EQ(it->second.dwStart, w.start);
        EXPECT_EQ(Str(it->second.szLine1), std::u16string(w.line1));
        EXPECT_EQ(Str(it->second.szLine2), std::u16string(w.line2));
        EXPECT_EQ(it->second.bTwoLine, w.twoLine);
        ++it;
    }
}

// Adds the closing BODY tag, without which the last block is not kept. The case that checks that
// rule therefore spells out its whole text instead of calling this.
std::string Body(const std::string& blocks) { return "<SAMI><BODY>\r\n" + blocks + "</BODY></SAMI>\r\n"; }

TEST(Sami, BlocksOfAFile) {
    const std::string longWord(200, 'x');
    // 200 characters are well past the limit, so the 149 expected below can only come from the
    // cut. Both break halves use this word, which shows that each line is cut on its own.
    const std::u16string cut(149, u'x');
    struct Case {
        const char* name;
        std::string text;
        // Tells whether an upper-case sync tag was found, not whether a caption was stored: the
        // block with no second > expects 1 together with an empty table.
        int result;
        std::vector<Want> want;
    } cases[] = {
        {"a line break in lower case", Body("<SYNC Start=1000><P Class=KRCC>Hello<br>World\r\n"), 1,
         {{1000, u"Hello", u"World", 1}}},
        {"the caption tag followed by its line end", Body("<SYNC Start=20><P Class=KRCC>\r\nNext line\r\n"), 1,
         {{20, u"Next line", u"", 0}}},
        {"an &nbsp; caption is empty", Body("<SYNC Start=5000><P Class=KRCC>&nbsp;\r\n"), 1, {{5000, u"", u"", 0}}},
        {"two &nbsp; between letters", Body("<SYNC Start=1><P Class=KRCC>a&nbsp;&nbsp;b\r\n"), 1,
         {{1, u"a  b", u"", 0}}},
        {"a font tag with a colour", Body("<SYNC Start=2><P Class=KRCC><font color=\"#ffff00\">Word</font>\r\n"), 1,
         {{2, u"Word", u"", 0}}},
        {"a lower-case bold tag", Body("<SYNC Start=3><P Class=KRCC><b>Bold</b>\r\n"), 1, {{3, u"Bold", u"", 0}}},
        {"percent signs stay", Body("<SYNC Start=4><P Class=KRCC>100% %s %d\r\n"), 1, {{4, u"100% %s %d", u"", 0}}},
        {"a quoted start reads 0", Body("<SYNC Start=\"7000\"><P Class=KRCC>Quoted\r\n"), 1, {{0, u"Quoted", u"", 0}}},
        {"blanks and a sign before the number", Body("<SYNC Start= -5><P>Neg\r\n"), 1,
         {{0xFFFFFFFBu, u"Neg", u"", 0}}},
        {"a lower-case sync is no block", Body("<sync start=1000><p>lower\r\n"), 0, {}},
        {"upper-case tags: <BR>, then a later <br> is dropped", Body("<SYNC Start=9><P>a<BR>b<br>c\r\n"), 1,
         {{9, u"a", u"bc", 1}}},
        {"<BR> is looked for before <Br>", Body("<SYNC Start=9><P>a<Br>b<BR>c\r\n"), 1, {{9, u"ab", u"c", 1}}},
        {"the <bR> form", Body("<SYNC Start=9><P>a<bR>b\r\n"), 1, {{9, u"a", u"b", 1}}},
        {"a > outside a tag is dropped from the line", Body("<SYNC Start=9><P>a > b\r\n"), 1, {{9, u"a  b", u"", 0}}},
        {"no = in the block", Body("<SYNC><P>none\r\n<SYNC Start=5><P>kept\r\n"), 1, {{5, u"kept", u"", 0}}},
        {"no second > in the block", Body("<SYNC Start=8>bare\r\n"), 1, {}},
        {"a text without a line end before the next block is whole", Body("<SYNC Start=6><P>x<SYNC Start=7><P>yz\r\n"), 1,
         {{6, u"x", u"", 0}, {7, u"yz", u"", 0}}},
        // Line ends as they come: LF alone, CR alone, and mixed in one file, after the caption tag
        // and before the next block; no character of the text is lost with them.
        {"LF line ends", "<SAMI><BODY>\n<SYNC Start=1><P>\nfirst.\n<SYNC Start=2><P>second!\n</BODY></SAMI>\n", 1,
         {{1, u"first.", u"", 0}, {2, u"second!", u"", 0}}},
        {"CR line ends", "<SAMI><BODY>\r<SYNC Start=1><P>\rfirst.\r<SYNC Start=2><P>second!\r</BODY></SAMI>\r", 1,
         {{1, u"first.", u"", 0}, {2, u"second!", u"", 0}}},
        {"mixed line ends", Body("<SYNC Start=1><P>a<br>b\n<SYNC Start=2><P>\r\nc.\r<SYNC Start=3><P>d!\r\n"), 1,
         {{1, u"a", u"b", 1}, {2, u"c.", u"", 0}, {3, u"d!", u"", 0}}},
        {"a blank line between blocks", Body("<SYNC Start=1><P>e\r\n\r\n<SYNC Start=2><P>f\n\n"), 1,
         {{1, u"e", u"", 0}, {2, u"f", u"", 0}}},
        {"the last block needs </BODY>", "<SYNC Start=1><P>one\r\n<SYNC Start=2><P>two\r\n", 1,
         {{1, u"one", u"", 0}}},
        {"a later block with the same start replaces", Body("<SYNC Start=1><P>first\r\n<SYNC Start=1><P>second\r\n"), 1,
         {{1, u"second", u"", 0}}},
        {"long lines are cut at 149 characters",
         Body("<SYNC Start=1><P>" + longWord + "<br>" + longWord + "\r\n"), 1,
         {{1, cut.c_str(), cut.c_str(), 1}}},
        {"no sync at all", "<SAMI><BODY>nothing</BODY></SAMI>", 0, {}},
        {"an empty file", "", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser for each row, so captions or filter state from one case cannot reach the
        // next.
        CSamiParser p;
        EXPECT_EQ(p.LoadBuffer(c.text.data(), c.text.size()), c.result);
        Expect(p, c.want);
    }
}

TEST(Sami, KrccFilter) {
    const std::string header = "<SAMI><HEAD><STYLE><!-- .KRCC { Name: Korean; } .ENCC { Name: English; } --></STYLE>"
                               "</HEAD><BODY>\r\n";
    // The closing BODY tag is part of the text because the block at 300 is the last one and would
    // be lost without it.
    const std::string blocks = "<SYNC Start=100><P Class=KRCC>ko\r\n<SYNC Start=200><P Class=ENCC>en\r\n"
                               "<SYNC Start=300><P Class=KRCC>ko2\r\n</BODY>";
    CSamiParser with;
    std::string a = header + blocks;
    ASSERT_EQ(with.LoadBuffer(a.data(), a.size()), 1);
    EXPECT_TRUE(with.KrccFilter());
    Expect(with, {{100, u"ko", u"", 0}, {300, u"ko2", u"", 0}});
    // Without ".KRCC" in the file every block loads.
    CSamiParser without;
    // These blocks still say Class=KRCC, but with no dot before the name. The expected result
    // shows that the style entry ".KRCC" switches the filter on, not the class attribute of a
    // block.
    std::string b = "<SAMI><BODY>\r\n" + blocks;
    ASSERT_EQ(without.LoadBuffer(b.data(), b.size()), 1);
    EXPECT_FALSE(without.KrccFilter());
    Expect(without, {{100, u"ko", u"", 0}, {200, u"en", u"", 0}, {300, u"ko2", u"", 0}});
}

TEST(Sami, KoreanFromCodePage949) {
    const std::u16string hello = u"\uC548\uB155\uD558\uC138\uC694";  // 안녕하세요
    // The tags are plain ASCII and only the captions go through ToAnsi, so the buffer holds the
    // bytes of a CP949 file. The five syllables of hello take ten bytes there and must come back
    // as five UTF-16 units.
    std::string text = "<SAMI><BODY>\r\n<SYNC Start=1000><P Class=KRCC>" + wce::ToAnsi(hello) + "<br>" +
                       wce::ToAnsi(u"\uC790\uB9C9") + "\r\n</BODY>";
    CSamiParser p;
    ASSERT_EQ(p.LoadBuffer(text.data(), text.size()), 1);
    Expect(p, {{1000, hello.c_str(), u"\uC790\uB9C9", 1}});
    // With LF line ends the last Korean character keeps both its bytes.
    const std::u16string title = u"\uC0D8\uD50C \uB3D9\uC601\uC0C1";  // 샘플 동영상
    // The title is 11 bytes in CP949: five syllables of two bytes and one blank. Taking two bytes
    // off for the one-byte line end would split the last syllable.
    std::string lf = "<SAMI><BODY>\n<SYNC Start=0><P Class=KRCC>" + wce::ToAnsi(title) + "\n</BODY>\n";
    CSamiParser q;
    ASSERT_EQ(q.LoadBuffer(lf.data(), lf.size()), 1);
    Expect(q, {{0, title.c_str(), u"", 0}});
}

TEST(Sami, LookupWindow) {
    // With a window of 250 a caption shows from its start up to, but not including, start + 250. B
    // at 1100 is therefore still found at 1349 and gone at 1350. At 1249 both are in reach, A
    // being 249 old and B 149, and the later one wins.
    std::string text = Body("<SYNC Start=1000><P>A\r\n<SYNC Start=1100><P>B<br>b\r\n");
    CSamiParser p;
    ASSERT_EQ(p.LoadBuffer(text.data(), text.size()), 1);
    struct Case {
        DWORD t;
        const char16_t* line1;
        const char16_t* line2;  // the second buffer starts as "keep"
    } cases[] = {
        {999, u"", u"keep"},   {1000, u"A", u""},  {1099, u"A", u""},   {1249, u"B", u"b"},
        {1349, u"B", u"b"},    {1350, u"", u"keep"}, {0, u"", u"keep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // The two fillers tell the buffers apart: a miss empties the first line but leaves the
        // second as it was, so "junk" must vanish while "keep" stays.
        WCHAR l1[kSamiLineChars] = u"junk", l2[kSamiLineChars] = u"keep";
        // The result is 0 for a hit and a miss alike, so a caller has to look at the first line to
        // know whether a caption was found.
        EXPECT_EQ(p.GetCurrentSamiCaption(c.t, l1, l2, 250), 0);
        EXPECT_EQ(Str(l1), std::u16string(c.line1));
        EXPECT_EQ(Str(l2), std::u16string(c.line2));
    }
    // Unsigned arithmetic: a window reaching below 0 wraps to the top of the range.
    std::string wrapped = Body("<SYNC Start=-10><P>late\r\n");
    ASSERT_EQ(p.LoadBuffer(wrapped.data(), wrapped.size()), 1);
    WCHAR l1[kSamiLineChars], l2[kSamiLineChars];
    // The start -10 is stored as 0xFFFFFFF6. Counted modulo 2^32 the caption is 110 old at time
    // 100, inside the window, and 310 old at time 300, outside it.
    p.GetCurrentSamiCaption(100, l1, l2, 250);
    EXPECT_EQ(Str(l1), u"late");
    p.GetCurrentSamiCaption(300, l1, l2, 250);
    EXPECT_EQ(Str(l1), u"");
}

// Files on disk: UTF-16 text has no 8-bit "<SYNC"; a file over 2 MiB is not read; a missing file.
TEST(Sami, FilesThatGiveNothing) {
    const std::string dir = wce::DeviceRoot() + "/smi";
    std::filesystem::create_directories(dir);
    std::string text = Body("<SYNC Start=1000><P>A\r\n");
    {
        // Widening char by char is enough because the text is pure ASCII.
        std::u16string wide(text.begin(), text.end());
        // The inner scope closes the stream, so the whole file is on disk before Load opens it.
        std::ofstream f(dir + "/utf16.smi", std::ios::binary);
        f.write("\xFF\xFE", 2);
        f.write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(wide.size() * 2));
    }
    {
        std::ofstream f(dir + "/big.smi", std::ios::binary);
        // The caption comes first and the padding alone equals the limit, so the file is over it
        // by the length of the text. A reader that merely stopped at the limit would still find
        // the caption and return 1.
        f << text;
        f << std::string(CSamiParser::kMaxFileBytes, ' ');
    }
    std::ofstream(dir + "/ok.smi", std::ios::binary) << text;
    CSamiParser p;
    // Loading a good file first proves that the device path reaches this folder, and leaves one
    // caption behind for the next load to clear.
    EXPECT_EQ(p.Load(CString(u"\\smi\\ok.smi")), 1);
    EXPECT_EQ(p.Captions().size(), 1u);
    EXPECT_EQ(p.Load(CString(u"\\smi\\utf16.smi")), 0);
    // The parser still held the caption of ok.smi, so this shows that a load which finds nothing
    // also drops the earlier captions.
    EXPECT_TRUE(p.Captions().empty());
    EXPECT_EQ(p.Load(CString(u"\\smi\\big.smi")), 0);
    EXPECT_TRUE(p.Captions().empty());
    EXPECT_EQ(p.Load(CString(u"\\smi\\missing.smi")), 0);
}

}  // namespace
