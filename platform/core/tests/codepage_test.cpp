// Code page 949 and UTF-8 conversions: round trips, the size-query and NUL-terminated forms, errors.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/codepage.h"
#include "platform/core/handles.h"
#include "platform/core/utf.h"

namespace {

const std::u16string kKorean = u"가나다 윤고딕 550";
const std::string kKorean949 =
    "\xB0\xA1\xB3\xAA\xB4\xD9\x20\xC0\xB1\xB0\xED\xB5\xF1\x20\x35\x35\x30";

std::u16string ToWide(UINT cp, const std::string& in, DWORD flags = 0) {
    int n = MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    if (n) {
        EXPECT_EQ(MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), out.data(), n), n);
    }
    return out;
}

std::string ToNarrow(UINT cp, const std::u16string& in) {
    int n = WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    if (n) {
        EXPECT_EQ(WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr, nullptr),
                  n);
    }
    return out;
}

TEST(CodePage, Korean949RoundTrip) {
    for (UINT cp : {0u, 1u, 949u}) {
        EXPECT_EQ(ToNarrow(cp, kKorean), kKorean949) << cp;
        EXPECT_EQ(ToWide(cp, kKorean949), kKorean) << cp;
    }
    // Syllables outside the basic 2350 (the extended area of the unified code) and plain ASCII.
    EXPECT_EQ(ToNarrow(CP_ACP, u"똠햏"), "\x8C\x63\xC1\x64");
    EXPECT_EQ(ToWide(CP_ACP, "\x8C\x63\xC1\x64"), u"똠햏");
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    EXPECT_EQ(ToWide(CP_ACP, ascii), wce::FromUtf8(ascii));
    EXPECT_EQ(wce::ToAnsi(kKorean), kKorean949);
    EXPECT_EQ(wce::FromAnsi(kKorean949), kKorean);
}

TEST(CodePage, NulTerminatedFormsCountTheNul) {
    char16_t wide[32];
    int n = MultiByteToWideChar(CP_ACP, 0, kKorean949.c_str(), -1, nullptr, 0);
    EXPECT_EQ(n, static_cast<int>(kKorean.size()) + 1);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kKorean949.c_str(), -1, wide, 32), n);
    EXPECT_EQ(std::u16string(wide), kKorean);

    char narrow[32];
    int m = WideCharToMultiByte(CP_ACP, 0, kKorean.c_str(), -1, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(m, static_cast<int>(kKorean949.size()) + 1);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kKorean.c_str(), -1, narrow, 32, nullptr, nullptr), m);
    EXPECT_EQ(std::string(narrow), kKorean949);

    // An explicit length converts no NUL.
    char16_t two[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", 2, two, 4), 2);
    EXPECT_EQ(two[2], u'#');
}

TEST(CodePage, BufferTooSmall) {
    char16_t wide[3];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kKorean949.c_str(), -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // A double-byte character is never split: 3 bytes hold "가" and no half of "나".
    char narrow[4] = {'#', '#', '#', '#'};
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"가나", 2, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(narrow[2], '#');
    EXPECT_EQ(std::string(narrow, 2), "\xB0\xA1");
}

TEST(CodePage, BadArguments) {
    char16_t wide[8];
    char narrow[8];
    struct Case {
        int result;
        const char* what;
    } cases[] = {
        {MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 8), "null input"},
        {MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 8), "zero length"},
        {MultiByteToWideChar(CP_ACP, 0, "abc", -2, wide, 8), "length -2"},
        {MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 8), "null output with size"},
        {MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, -1), "negative output size"},
        {MultiByteToWideChar(1252, 0, "abc", 3, wide, 8), "unknown code page"},
        {WideCharToMultiByte(CP_ACP, 0, nullptr, 3, narrow, 8, nullptr, nullptr), "null wide input"},
        {WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 8, "?", nullptr), "UTF-8 with default char"},
        {WideCharToMultiByte(65000, 0, u"abc", 3, narrow, 8, nullptr, nullptr), "UTF-7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, 0) << c.what;
    }
    SetLastError(0);
    MultiByteToWideChar(1252, 0, "abc", 3, wide, 8);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePage, InvalidSequences) {
    // 949: a lone lead byte at the end, a lead byte before a byte that cannot trail, and bytes no
    // character starts with.
    EXPECT_EQ(ToWide(CP_ACP, "a\xB0"), u"a\uFFFD");
    EXPECT_EQ(ToWide(CP_ACP, "\xB0\x30x"), u"\uFFFD0x");  // 0x30 cannot be a trail byte
    EXPECT_EQ(ToWide(CP_ACP, "\x80\xFF!"), u"\uFFFD\uFFFD!");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\x80", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

    // UTF-8: overlong forms, encoded surrogates, bytes past U+10FFFF, truncated sequences.
    struct Case {
        std::string in;
        std::u16string out;
    } utf8[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},          // "/" in three bytes
        {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},          // U+07FF in three bytes
        {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // "/" in four bytes
        {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // U+FFFF in four bytes
        {"\xE0\xA0\x80", u"\u0800"},                      // the shortest three-byte form
        {"\xF0\x90\x80\x80", u"\U00010000"},              // the shortest four-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},
        {"a\xE2\x82z", u"a\uFFFDz"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},  // 4 bytes -> surrogate pair
        {"\xE2\x82\xAC", u"€"},
    };
    for (const auto& c : utf8) EXPECT_EQ(ToWide(CP_UTF8, c.in), c.out) << c.in;
    // Host names go through the layer's own converter: every overlong form and encoded surrogate is
    // one U+FFFD there, never the character it spells.
    struct Host {
        std::string in;
        std::u16string out;
    } host[] = {
        {"a\xC0\xAF" "b", u"a\uFFFDb"},
        {"a\xE0\x80\xAF" "b", u"a\uFFFDb"},
        {"a\xE0\x9F\xBF" "b", u"a\uFFFDb"},
        {"a\xF0\x80\x80\xAF" "b", u"a\uFFFDb"},
        {"a\xF0\x8F\xBF\xBF" "b", u"a\uFFFDb"},
        {"a\xED\xA0\x80" "b", u"a\uFFFDb"},
        {"a\xF4\x90\x80\x80" "b", u"a\uFFFDb"},
        {"\xE0\xA0\x80\xF0\x90\x80\x80", u"\u0800\U00010000"},
    };
    for (const auto& c : host) EXPECT_EQ(wce::FromUtf8(c.in), c.out) << c.in;
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\xAF", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, WideToNarrowSurrogatesAndDefaults) {
    EXPECT_EQ(ToNarrow(CP_UTF8, u"\U0001F600가"), "\xF0\x9F\x98\x80\xEA\xB0\x80");
    // A lone surrogate becomes U+FFFD in UTF-8, or fails under WC_ERR_INVALID_CHARS.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(ToNarrow(CP_UTF8, std::u16string(lone, 3)), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, nullptr, 0, nullptr, nullptr), 0);

    // 949 cannot hold an emoji or Thai: default char, reported through usedDefault.
    char out[16];
    BOOL used = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, u"A\U0001F600ก", -1, out, sizeof out, nullptr, &used);
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(out, "A??");
    EXPECT_TRUE(used);
    used = FALSE;
    n = WideCharToMultiByte(CP_ACP, 0, u"가ก", 2, out, sizeof out, "*", &used);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), "\xB0\xA1*");
    EXPECT_TRUE(used);
    used = TRUE;
    WideCharToMultiByte(CP_ACP, 0, u"가", 1, out, sizeof out, nullptr, &used);
    EXPECT_FALSE(used);
}

TEST(CodePage, CLibraryConversions) {
    char buf[32];
    EXPECT_EQ(wcstombs(nullptr, u"가a", 0), 3u);
    EXPECT_EQ(wcstombs(buf, u"가a", sizeof buf), 3u);
    EXPECT_STREQ(buf, "\xB0\xA1" "a");
    // Stops before a character that does not fit whole, without a NUL when full.
    buf[2] = '#';
    EXPECT_EQ(wcstombs(buf, u"a가나", 2), 1u);
    EXPECT_EQ(buf[1], '\0');
    EXPECT_EQ(wcstombs(buf, u"ก", sizeof buf), static_cast<std::size_t>(-1));

    char16_t w[8];
    EXPECT_EQ(mbstowcs(static_cast<char16_t*>(nullptr), "\xB0\xA1z", 0), 2u);
    EXPECT_EQ(mbstowcs(w, "\xB0\xA1z", 8), 2u);
    EXPECT_EQ(std::u16string(w), u"가z");
    EXPECT_EQ(mbstowcs(w, "\x80", 8), static_cast<std::size_t>(-1));
}

}  // namespace
