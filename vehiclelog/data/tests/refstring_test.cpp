// CRefString: sharing, copy-on-write, locked buffers, digit grouping.
#include <gtest/gtest.h>

#include <string>

#include "vehiclelog/data/refstring.h"

namespace {

// Checks the copy rules of CRefString, comparing text through S and storage through raw c_str
// pointers and Hdr()->refs. Equal pointers mean two strings share a buffer, and a write to one
// must leave the other's text alone. S copies the text because comparing c_str results directly
// compares addresses.
std::u16string S(const CRefString& s) { return s.c_str(); }

TEST(RefString, GroupDigitsTable) {
    // Grouping stops after 12 digits: 123456789012 gets its commas, while the 13-digit input comes
    // back unchanged.
    struct { const char16_t* in; const char16_t* out; } cases[] = {
        {u"123", u"123"},           {u"1234", u"1,234"},          {u"123456", u"123,456"},
        {u"1234567", u"1,234,567"}, {u"1234567890", u"1,234,567,890"},
        {u"123456789012", u"123,456,789,012"}, {u"1234567890123", u"1234567890123"},
    };
    for (auto& c : cases) {
        CRefString s(c.in);
        s.GroupDigits();
        EXPECT_EQ(S(s), c.out) << std::string(c.in, c.in + 0);
    }
}

TEST(RefString, SharingAndCopyOnWrite) {
    CRefString a(u"abc");
    CRefString b(a);
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.Hdr()->refs, 2);
    b.Append(2, u"de");
    EXPECT_EQ(S(a), u"abc");
    EXPECT_EQ(S(b), u"abcde");
    EXPECT_EQ(a.Hdr()->refs, 1);
    const CRefString& self = a;
    a = self;
    EXPECT_EQ(S(a), u"abc");
    CRefString e;
    CRefString e2(e);
    EXPECT_TRUE(e2.IsSharedEmpty());
    CRefString c(u"xyz");
    // Positions outside the text are clamped: 99 lands after xyz, -5 in front of it.
    c.Insert(99, u'!');
    EXPECT_EQ(S(c), u"xyz!");
    c.Insert(-5, u'<');
    EXPECT_EQ(S(c), u"<xyz!");
    c.Empty();
    EXPECT_TRUE(c.IsSharedEmpty());
}

TEST(RefString, LockedBuffersAreCopied) {
    CRefString a(u"lock");
    a.Lock();
    CRefString b(a);
    EXPECT_NE(a.c_str(), b.c_str());
    CRefString c;
    c = a;
    EXPECT_NE(c.c_str(), a.c_str());
    EXPECT_EQ(S(c), u"lock");
    const char16_t* mem = a.c_str();
    a.Empty();
    EXPECT_EQ(a.c_str(), mem);  // keeps its memory
    EXPECT_EQ(a.GetLength(), 0);
}

TEST(RefString, Concatenation) {
    CRefString a(u"ab");
    EXPECT_EQ(S(a + u"cd"), u"abcd");
    EXPECT_EQ(S(u"x" + a), u"xab");
    EXPECT_EQ(S(a + CRefString()), u"ab");
    EXPECT_TRUE((CRefString() + static_cast<const char16_t*>(nullptr)).IsSharedEmpty());
    CRefString self(u"q");
    // The source is the string's own buffer, so assignment must not release it before the text is
    // taken.
    self = self.c_str();
    EXPECT_EQ(S(self), u"q");
}

}  // namespace
