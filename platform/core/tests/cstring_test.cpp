// CString: a table of operations with their results, out-of-range arguments, buffers and formatting.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/cstring.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"

namespace {

// Runs CString operations and compares the results as UTF-8, so that expected values can be plain
// narrow literals and a failure prints readable text. The table covers operations that fit one
// pattern: build a string, apply one call, compare text and number. The tests after it take what
// needs several steps on the same object, such as a string assigned from its own buffer or a raw
// buffer that is written and then released. Within those tests the order of statements matters,
// because each step starts from the text the previous one left.
std::string U8(const CString& s) { return wce::ToUtf8(s.Str()); }

// Each case applies one operation to a copy of its input and checks the text and the returned number.
TEST(CStringOps, Table) {
    // The operation takes the string by reference, so one row can both change it and return a
    // number; rows without a number of interest return 0. Out-of-range arguments are clamped:
    // Mid(-2, 3) on "Hello" starts at 0 and keeps its full count, giving "Hel". Replacement
    // resumes after each match, so "aa" to "b" in "aaa" yields "ba" and a count of 1.
    struct Case {
        const char16_t* in;
        std::function<int(CString&)> op;
        const char* text;
        // The meaning depends on the operation: an index or -1 for searches, a count for Replace
        // and Remove, and the resulting length for Insert and Delete. Delete(9) on "abcdef"
        // removes nothing and still returns 6.
        int result;
        const char* what;
    } cases[] = {
        {u"Hello", [](CString& s) { s = s.Left(2); return 0; }, "He", 0, "Left"},
        {u"Hello", [](CString& s) { s = s.Left(99); return 0; }, "Hello", 0, "Left past end"},
        {u"Hello", [](CString& s) { s = s.Left(-3); return 0; }, "", 0, "Left negative"},
        {u"Hello", [](CString& s) { s = s.Right(3); return 0; }, "llo", 0, "Right"},
        {u"Hello", [](CString& s) { s = s.Right(99); return 0; }, "Hello", 0, "Right past end"},
        {u"Hello", [](CString& s) { s = s.Right(-1); return 0; }, "", 0, "Right negative"},
        {u"Hello", [](CString& s) { s = s.Mid(1, 3); return 0; }, "ell", 0, "Mid"},
        {u"Hello", [](CString& s) { s = s.Mid(2); return 0; }, "llo", 0, "Mid to end"},
        {u"Hello", [](CString& s) { s = s.Mid(3, 99); return 0; }, "lo", 0, "Mid count past end"},
        {u"Hello", [](CString& s) { s = s.Mid(9, 2); return 0; }, "", 0, "Mid start past end"},
        {u"Hello", [](CString& s) { s = s.Mid(-2, 3); return 0; }, "Hel", 0, "Mid negative start"},
        {u"Hello", [](CString& s) { s = s.Mid(1, 0x7FFFFFFF); return 0; }, "ello", 0, "Mid huge count"},
        {u"a.b.c", [](CString& s) { return s.Find(u'.'); }, "a.b.c", 1, "Find char"},
        {u"a.b.c", [](CString& s) { return s.Find(u'.', 2); }, "a.b.c", 3, "Find char from"},
        {u"a.b.c", [](CString& s) { return s.Find(u'.', 9); }, "a.b.c", -1, "Find char start past end"},
        {u"a.b.c", [](CString& s) { return s.Find(u'.', -1); }, "a.b.c", -1, "Find char negative start"},
        {u"\\SDMMC\\x", [](CString& s) { return s.Find(u"MMC"); }, "\\SDMMC\\x", 3, "Find string"},
        {u"abab", [](CString& s) { return s.Find(u"ab", 1); }, "abab", 2, "Find string from"},
        {u"abab", [](CString& s) { return s.Find(u"zz"); }, "abab", -1, "Find string missing"},
        {u"a\\b\\c.mp3", [](CString& s) { return s.ReverseFind(u'\\'); }, "a\\b\\c.mp3", 3, "ReverseFind"},
        {u"abc", [](CString& s) { return s.ReverseFind(u'z'); }, "abc", -1, "ReverseFind missing"},
        {u"name.ext", [](CString& s) { return s.FindOneOf(u"xe."); }, "name.ext", 3, "FindOneOf"},
        {u"a-b-c", [](CString& s) { return s.Replace(u'-', u'+'); }, "a+b+c", 2, "Replace char"},
        {u"aXXbXX", [](CString& s) { return s.Replace(u"XX", u"yyy"); }, "ayyybyyy", 2, "Replace string"},
        {u"aaa", [](CString& s) { return s.Replace(u"aa", u"b"); }, "ba", 1, "Replace non-overlapping"},
        {u"abc", [](CString& s) { return s.Replace(u"", u"x"); }, "abc", 0, "Replace empty"},
        {u"abc", [](CString& s) { return s.Replace(u"b", nullptr); }, "ac", 1, "Replace with null"},
        {u"a b c", [](CString& s) { return s.Remove(u' '); }, "abc", 2, "Remove"},
        {u"ac", [](CString& s) { return s.Insert(1, u'b'); }, "abc", 3, "Insert char"},
        {u"ac", [](CString& s) { return s.Insert(99, u"de"); }, "acde", 4, "Insert past end"},
        {u"ac", [](CString& s) { return s.Insert(-5, u"z"); }, "zac", 3, "Insert negative"},
        {u"abcdef", [](CString& s) { return s.Delete(1, 2); }, "adef", 4, "Delete"},
        {u"abcdef", [](CString& s) { return s.Delete(4, 99); }, "abcd", 4, "Delete past end"},
        {u"abcdef", [](CString& s) { return s.Delete(9); }, "abcdef", 6, "Delete start past end"},
        {u"MiXeD 가", [](CString& s) { s.MakeLower(); return 0; }, "mixed 가", 0, "MakeLower"},
        {u"MiXeD 가", [](CString& s) { s.MakeUpper(); return 0; }, "MIXED 가", 0, "MakeUpper"},
        {u"abc", [](CString& s) { s.MakeReverse(); return 0; }, "cba", 0, "MakeReverse"},
        {u" \t x y \r\n", [](CString& s) { s.Trim(); return 0; }, "x y", 0, "Trim"},
        {u"  x  ", [](CString& s) { s.TrimLeft(); return 0; }, "x  ", 0, "TrimLeft"},
        {u"  x  ", [](CString& s) { s.TrimRight(); return 0; }, "  x", 0, "TrimRight"},
        {u"--x--", [](CString& s) { s.Trim(u'-'); return 0; }, "x", 0, "Trim char"},
        {u"[(x)]", [](CString& s) { s.TrimLeft(u"[("); return 0; }, "x)]", 0, "TrimLeft set"},
        {u"[(x)]", [](CString& s) { s.TrimRight(u")]"); return 0; }, "[(x", 0, "TrimRight set"},
        {u"    ", [](CString& s) { s.Trim(); return 0; }, "", 0, "Trim all"},
        {u"abc", [](CString& s) { return s.Compare(u"abd"); }, "abc", -1, "Compare less"},
        {u"abc", [](CString& s) { return s.Compare(u"ab"); }, "abc", 1, "Compare longer"},
        {u"Movara", [](CString& s) { return s.CompareNoCase(u"MOVARA"); }, "Movara", 0, "CompareNoCase"},
        {u"abc", [](CString& s) { return s.GetAt(5); }, "abc", 0, "GetAt past end"},
        {u"abc", [](CString& s) { s.SetAt(1, u'X'); s.SetAt(7, u'Y'); return s[1]; }, "aXc", u'X', "SetAt"},
    };
    for (const auto& c : cases) {
        CString s(c.in);
        // The text is compared after the call even for searches and comparisons, which proves that
        // they leave the string unchanged.
        int r = c.op(s);
        EXPECT_EQ(U8(s), c.text) << c.what;
        EXPECT_EQ(r, c.result) << c.what;
    }
}

TEST(CStringOps, ConstructionAndConcatenation) {
    // The cast picks the wide-pointer constructor, since a bare nullptr could also match the
    // narrow one. A null pointer gives an empty string.
    EXPECT_TRUE(CString(static_cast<LPCTSTR>(nullptr)).IsEmpty());
    EXPECT_EQ(U8(CString(u'*', 3)), "***");
    EXPECT_EQ(U8(CString(u"abcdef", 2)), "ab");
    // Each syllable takes two bytes here, so four bytes become two UTF-16 units.
    EXPECT_EQ(U8(CString("\xB0\xA1\xB3\xAA")), "가나");  // code page 949

    CString a(u"foo");
    // The chain mixes a string, a literal, a temporary and a single character. It must not alter
    // a, which the next lines still expect to be "foo".
    CString b = a + u"/" + CString(u"bar") + u'!';
    EXPECT_EQ(U8(b), "foo/bar!");
    EXPECT_EQ(U8(u"<" + a), "<foo");
    // Source and destination are the same object, so growing the buffer must not lose the text
    // being appended.
    a += a;
    EXPECT_EQ(U8(a), "foofoo");
    // The pointer lies inside a's own buffer, at the second "foo" of "foofoo". The text has to be
    // taken over before that buffer is overwritten or released.
    a = a.GetString() + 3;  // assigning from its own text
    EXPECT_EQ(U8(a), "foo");
    a.Empty();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetLength(), 0);
    // An emptied string still converts to a pointer to a terminator, so callers can read it
    // without a null check.
    EXPECT_EQ(static_cast<LPCTSTR>(a)[0], 0);
}

TEST(CStringOps, Comparisons) {
    CString a(u"apple"), b(u"banana");
    EXPECT_TRUE(a == u"apple");
    // With the literal on the left, the comparison cannot be a member of CString.
    EXPECT_TRUE(u"apple" == a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a != u"Apple");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a < u"b");
    // A prefix sorts before the longer string.
    EXPECT_TRUE(u"a" < a);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a == CString(u"apple"));
}

TEST(CStringOps, Buffers) {
    CString s;
    char16_t* p = s.GetBuffer(MAX_PATH);
    wcscpy(p, u"\\ResidentFlash\\Launcher.exe");
    // Without an argument the length is taken from the terminator that wcscpy wrote.
    s.ReleaseBuffer();
    EXPECT_EQ(U8(s), "\\ResidentFlash\\Launcher.exe");

    p = s.GetBuffer(0);  // existing text stays in the buffer
    EXPECT_EQ(p[1], u'R');
    // An explicit length cuts the text: five units, counting the leading backslash, leave "\Resi".
    s.ReleaseBuffer(5);
    EXPECT_EQ(U8(s), "\\Resi");

    // The length is set to 3 at once, so the three writes need no terminator of their own.
    p = s.GetBufferSetLength(3);
    p[0] = u'x';
    p[1] = u'y';
    p[2] = u'z';
    s.ReleaseBuffer(99);  // longer than the buffer: keeps what is there
    EXPECT_EQ(U8(s), "xyz");
}

TEST(CStringOps, Format) {
    CString name(u"Movara");
    CString s;
    // The value 2.26 rounds to 2.3 at one decimal, 7 is padded to 07, and %S takes narrow text
    // inside a wide format.
    s.Format(u"[%s] %d/%02d %.1f %S", name, 3, 7, 2.26, "ok");  // a CString passes as its text
    EXPECT_EQ(U8(s), "[Movara] 3/07 2.3 ok");
    s.AppendFormat(u" %c%s", u'가', static_cast<LPCTSTR>(name));
    EXPECT_EQ(U8(s), "[Movara] 3/07 2.3 ok 가Movara");
    // The argument points at the text being replaced, so the result must be complete before the
    // old buffer goes.
    s.Format(u"%s", s);  // formatting from its own text
    EXPECT_EQ(U8(s), "[Movara] 3/07 2.3 ok 가Movara");
}

}  // namespace
