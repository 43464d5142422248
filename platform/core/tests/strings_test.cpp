// Wide string functions, the wide formatter and the C runtime's number parsing.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <string>

#include "platform/core/crt.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"
#include "tests/support/child.h"

namespace {

// Child: a fresh process draws without srand; exit 0 when the device's first values come out.
HU_CHILD(first_rand) {
    int a = wce::CrtRand(), b = wce::CrtRand(), c = wce::CrtRand();
    return (a == 41 && b == 18467 && c == 6334) ? 0 : 1;
}

std::string U8(const std::u16string& s) { return wce::ToUtf8(s); }

int VaForm(char16_t (&buf)[8], const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = wvsprintfW(buf, fmt, ap);
    va_end(ap);
    return n;
}

// UTF-16 to UTF-8: ASCII, two- and three-byte characters, a pair beyond the first plane, lone
// surrogates (U+FFFD); the size without the conversion agrees, and appending keeps what was there.
TEST(Utf, ToUtf8AppendAndSizeAgree) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"", ""},
        {u"ResidentFlash\\Setting.exe", "ResidentFlash\\Setting.exe"},
        {u"caf\u00E9", "caf\xC3\xA9"},
        {u"\uAC00\uB098", "\xEA\xB0\x80\xEB\x82\x98"},
        {u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},
        {std::u16string{u'x', char16_t(0xD800)}, "x\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDC00), u'y'}, "\xEF\xBF\xBDy"},
        {std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(wce::ToUtf8(c.in), c.out);
        EXPECT_EQ(wce::Utf8Size(c.in), c.out.size());
        std::string appended = "head/";
        wce::AppendUtf8(c.in, &appended);
        EXPECT_EQ(appended, "head/" + c.out);
    }
}

TEST(WideStrings, CopyConcatCompareSearch) {
    char16_t buf[32];
    wcscpy(buf, u"abc");
    wcscat(buf, u"DEF");
    EXPECT_EQ(wcslen(buf), 6u);
    EXPECT_EQ(U8(buf), "abcDEF");

    // wcsncpy pads with NULs and leaves no NUL when the source is long enough.
    char16_t pad[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    wcsncpy(pad, u"ab", 5);
    EXPECT_EQ(pad[1], u'b');
    EXPECT_EQ(pad[2], 0);
    EXPECT_EQ(pad[4], 0);
    EXPECT_EQ(pad[5], u'x');
    wcsncpy(pad, u"123456789", 3);
    EXPECT_EQ(pad[3], 0);  // unchanged from before: no terminator written

    EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
    EXPECT_GT(wcscmp(u"abc", u"ab"), 0);
    EXPECT_EQ(wcscmp(u"가", u"가"), 0);
    EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
    EXPECT_EQ(_wcsicmp(u"Launcher.EXE", u"launcher.exe"), 0);
    EXPECT_EQ(_wcsicmp(u"ÀÉ", u"àé"), 0);
    EXPECT_LT(_wcsicmp(u"a", u"B"), 0);  // folds before comparing
    EXPECT_EQ(_wcsnicmp(u"SDMMC\\x", u"sdmmc\\y", 6), 0);
    EXPECT_NE(_wcsnicmp(u"SDMMC\\x", u"sdmmc\\y", 7), 0);

    const char16_t* path = u"\\SDMMC\\Music\\a.mp3";
    EXPECT_EQ(wcschr(path, u'\\'), path);
    EXPECT_EQ(wcsrchr(path, u'\\'), path + 12);
    EXPECT_EQ(wcsstr(path, u"Music"), path + 7);
    EXPECT_EQ(wcsstr(path, u"music"), nullptr);
    EXPECT_EQ(wcschr(path, u'\0'), path + wcslen(path));
    EXPECT_EQ(wcsstr(path, u""), path);
}

TEST(WideStrings, HostWideFunctionsStillWork) {
    // The char16_t functions are overloads: the C library's wchar_t versions stay reachable.
    EXPECT_EQ(wcslen(L"abcd"), 4u);
    EXPECT_EQ(wcscmp(L"a", L"a"), 0);
    wchar_t wb[8];
    EXPECT_EQ(swprintf(wb, 8, L"%d", 42), 2);
    EXPECT_EQ(wcstol(L"12", nullptr, 10), 12);
    EXPECT_EQ(wcstol(u"12", nullptr, 10), 12);
}

TEST(WideStrings, CaseMappingLeavesHangulAlone) {
    char16_t s[] = u"Abc ÀÿĀŁ 가나다 Ω";
    _wcsupr(s);
    EXPECT_EQ(U8(s), "ABC ÀŸĀŁ 가나다 Ω");
    _wcslwr(s);
    EXPECT_EQ(U8(s), "abc àÿāł 가나다 Ω");
    EXPECT_EQ(towlower(u'×'), u'×');
    EXPECT_EQ(towupper(u'÷'), u'÷');
    EXPECT_EQ(towupper(u'ß'), u'ß');
}

TEST(WideStrings, IntegerToText) {
    char16_t buf[72];
    struct Case {
        long long v;
        int radix;
        const char* text;
        int which;  // 0 _itow, 1 _ltow, 2 _i64tow
    } cases[] = {
        {0, 10, "0", 0},           {-123, 10, "-123", 0},        {INT_MIN, 10, "-2147483648", 0},
        {255, 16, "ff", 0},        {-1, 16, "ffffffff", 0},      {5, 2, "101", 1},
        {-1, 16, "ffffffffffffffff", 2}, {LLONG_MIN, 10, "-9223372036854775808", 2}, {35, 36, "z", 0},
    };
    for (const auto& c : cases) {
        if (c.which == 0) _itow(static_cast<int>(c.v), buf, c.radix);
        else if (c.which == 1) _ltow(static_cast<LONG>(c.v), buf, c.radix);
        else _i64tow(c.v, buf, c.radix);
        EXPECT_EQ(U8(buf), c.text) << c.v << " radix " << c.radix;
    }
}

TEST(WideStrings, TextToNumber) {
    EXPECT_EQ(_wtoi(u"  42abc"), 42);
    EXPECT_EQ(_wtoi(u"-17"), -17);
    EXPECT_EQ(_wtoi(u"+8"), 8);
    EXPECT_EQ(_wtoi(u"abc"), 0);
    EXPECT_EQ(_wtoi(nullptr), 0);
    EXPECT_EQ(_wtol(u"99999999999"), INT32_MAX);  // saturates at the 32-bit LONG
    EXPECT_EQ(_wtol(u"-99999999999"), INT32_MIN);
    EXPECT_EQ(_wtol(u"20120807"), 20120807);
    EXPECT_EQ(_atoi64("1234567890123"), 1234567890123LL);
    EXPECT_EQ(_atoi64("-9223372036854775808"), LLONG_MIN);
    EXPECT_EQ(_atoi64("99999999999999999999"), LLONG_MAX);
    EXPECT_DOUBLE_EQ(_wtof(u" 3.25x"), 3.25);
    EXPECT_DOUBLE_EQ(_wtof(u"-1e3"), -1000.0);

    struct Case {
        const char16_t* text;
        int base;
        long long value;
        int used;  // characters consumed
    } cases[] = {
        {u"0x1F", 0, 31, 4},   {u"0x1F", 16, 31, 4}, {u"017", 0, 15, 3},     {u"  -12z", 10, -12, 5},
        {u"0x", 16, 0, 1},     {u"zz", 36, 1295, 2}, {u"xyz", 10, 0, 0},      {u"2147483647", 10, INT32_MAX, 10},
        {u"2147483648", 10, INT32_MAX, 10},          {u"-2147483648", 10, INT32_MIN, 11},
    };
    for (const auto& c : cases) {
        char16_t* end = nullptr;
        LONG v = wcstol(c.text, &end, c.base);
        EXPECT_EQ(v, c.value) << U8(c.text);
        EXPECT_EQ(end - c.text, c.used) << U8(c.text);
    }
    errno = 0;
    EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(wcstoul(u"FFFFFFFF", nullptr, 16), 0xFFFFFFFFu);
    EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 0xFFFFFFFFu);
}

// One formatted text per case, with the arguments applied by a small lambda.
TEST(WideFormat, ConversionTable) {
    auto f = [](const char16_t* fmt, auto... args) { return U8(wce::Format(fmt, args...)); };
    const char16_t* nullWide = nullptr;
    const char* nullNarrow = nullptr;
    int x = 0;
    struct Case {
        std::string got;
        std::string want;
    } cases[] = {
        {f(u"[LAUNCHER] x=%d\r\n", 5), "[LAUNCHER] x=5\r\n"},
        {f(u"%i|%u|%x|%X|%o", -3, 3000000000u, 255, 255, 8), "-3|3000000000|ff|FF|10"},
        {f(u"%02d:%02d:%03d", 7, 5, 42), "07:05:042"},
        {f(u"%4d|%-4d|%04d|%+d|% d", 12, 12, -12, 5, 5), "  12|12  |-012|+5| 5"},
        {f(u"%08X|%#x|%#08x|%04x", 0xBEEFu, 26, 26, 0xAu), "0000BEEF|0x1a|0x00001a|000a"},
        {f(u"%.3d|%5.3d", 7, 7), "007|  007"},
        {f(u"%*d|%-*d|%.*f", 5, 1, 3, 2, 2, 3.14159), "    1|2  |3.14"},
        {f(u"%*d", -4, 9), "9   "},
        {f(u"%f|%.1f|%.02f|%02.1f|%.4f", 1.5, 2.26, 3.14159, 9.96, 0.00005), "1.500000|2.3|3.14|10.0|0.0001"},
        {f(u"%e|%g|%g|%E", 12345.678, 0.0001, 1e20, 1.0), "1.234568e+04|0.0001|1e+20|1.000000E+00"},
        {f(u"%s and %ls and %ws", u"wide", u"also", u"too"), "wide and also and too"},
        {f(u"%S|%hs", "narrow", "\xB0\xA1"), "narrow|가"},  // 949 bytes for U+AC00
        {f(u"%s|%S", nullWide, nullNarrow), "(null)|(null)"},
        {f(u"[%10s][%-6s][%.2s]", u"abc", u"ab", u"xyz"), "[       abc][ab    ][xy]"},
        {f(u"%c%c%c", u'가', u'A', 0x263A), "가A☺"},
        {f(u"%C|%hc", 'n', 'h'), "n|h"},
        {f(u"100%% %d%%", 50), "100% 50%"},
        {f(u"%lu|%ld|%lx", 4000000000u, -5, 0xABCDu), "4000000000|-5|abcd"},
        {f(u"%lld|%I64d|%I64u|%llx", -9000000000LL, 9000000000LL, 18446744073709551615ULL, 0x123456789ULL),
         "-9000000000|9000000000|18446744073709551615|123456789"},
        {f(u"%hd|%hu|%hhd", 70000, 70000, 300), "4464|4464|44"},
        {f(u"%d%n|%d", 1, &x, 2), "1|2"},  // %n writes nothing
        {f(u"%y|%"), "y|"},                   // unknown conversion prints itself; a lone % ends
        {f(u"%3c|%-3c|", u'a', u'b'), "  a|b  |"},
        {f(u"%p", reinterpret_cast<void*>(0xAB)), std::string(2 * sizeof(void*) - 2, '0') + "AB"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(x, 0);
}

// A value far wider than its array: every form cuts at the array's end (the NUL inside it), so a
// float such as 3.4e38 formatted into a small buffer cannot run past it.
TEST(WideFormat, FormsStayInsideTheirArray) {
    const std::string whole = U8(wce::Format(u"%.1fL", 3.4e38));
    ASSERT_GT(whole.size(), 30u);
    struct Case {
        const char* name;
        std::function<int(char16_t (&)[8])> write;
    } cases[] = {
        {"wsprintfW", [](char16_t (&b)[8]) { return wsprintfW(b, u"%.1fL", 3.4e38); }},
        {"swprintf", [](char16_t (&b)[8]) { return swprintf(b, u"%.1fL", 3.4e38); }},
        {"wsnprintfW", [](char16_t (&b)[8]) { return wsnprintfW(b, 8, u"%.1fL", 3.4e38); }},
        {"wvsprintfW", [](char16_t (&b)[8]) { return VaForm(b, u"%.1fL", 3.4e38); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct {
            char16_t buf[8];
            char16_t guard[8];
        } mem;
        std::fill(std::begin(mem.guard), std::end(mem.guard), u'#');
        EXPECT_EQ(c.write(mem.buf), 7);
        EXPECT_EQ(U8(mem.buf), whole.substr(0, 7));
        EXPECT_EQ(mem.guard[0], u'#');
    }
    // A destination of one character takes only the NUL; none or no room is refused.
    char16_t one[1] = {u'#'};
    EXPECT_EQ(wsprintfW(one, u"%d", 42), 0);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(wsnprintfW(one, 0, u"%d", 42), -1);
    EXPECT_EQ(wsnprintfW(nullptr, 4, u"%d", 42), -1);
}

TEST(WideFormat, BufferFunctions) {
    char16_t buf[16];
    EXPECT_EQ(wsprintfW(buf, u"%d-%s", 12, u"ab"), 5);
    EXPECT_EQ(U8(buf), "12-ab");
    EXPECT_EQ(swprintf(buf, u"%05.1f", 2.5), 5);
    EXPECT_EQ(U8(buf), "002.5");

    // wsprintf stops at 1024 characters including the NUL, in an array larger than that too.
    std::u16string big(2000, u'x');
    static char16_t out[1100];
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(wsprintfW(out, u"%s", big.c_str()), 1023);
    EXPECT_EQ(out[1022], u'x');
    EXPECT_EQ(out[1023], 0);
    EXPECT_EQ(out[1024], u'#');

    // _snwprintf: fits with NUL; exactly fills without NUL; too long gives -1 and no NUL.
    char16_t s[6];
    std::fill(std::begin(s), std::end(s), u'#');
    EXPECT_EQ(_snwprintf(s, 5, u"%d", 123), 3);
    EXPECT_EQ(s[3], 0);
    std::fill(std::begin(s), std::end(s), u'#');
    EXPECT_EQ(_snwprintf(s, 5, u"%d", 12345), 5);
    EXPECT_EQ(s[5], u'#');
    EXPECT_EQ(_snwprintf(s, 5, u"%d", 1234567), -1);
    EXPECT_EQ(U8(std::u16string(s, 5)), "12345");
    EXPECT_EQ(s[5], u'#');
    EXPECT_EQ(_snwprintf(nullptr, 0, u"%s", u"sized"), 5);

    // StringCchPrintf always terminates and reports a cut: in 4 units, 3 characters and the NUL fit
    // exactly, one more is cut. Nothing is written past the 4 units.
    struct Fit {
        const char16_t* text;
        HRESULT hr;
        const char* kept;
    } fits[] = {
        {u"12", S_OK, "12"},
        {u"abc", S_OK, "abc"},
        {u"abcd", STRSAFE_E_INSUFFICIENT_BUFFER, "abc"},
        {u"abcdef", STRSAFE_E_INSUFFICIENT_BUFFER, "abc"},
    };
    for (const auto& f : fits) {
        SCOPED_TRACE(U8(f.text));
        char16_t c[5];
        std::fill(std::begin(c), std::end(c), u'#');
        EXPECT_EQ(StringCchPrintfW(c, 4, u"%s", f.text), f.hr);
        EXPECT_EQ(U8(c), f.kept);
        EXPECT_EQ(c[4], u'#');
    }
    char16_t c[4];
    EXPECT_EQ(StringCchPrintfW(c, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchPrintfW(nullptr, 4, u"x"), STRSAFE_E_INVALID_PARAMETER);
}

TEST(CrtRandom, MatchesTheDeviceSequence) {
    EXPECT_EQ(hu::StartChild("first_rand").Wait(), 0);
    wce::CrtSrand(1);
    EXPECT_EQ(wce::CrtRand(), 41);
    EXPECT_EQ(wce::CrtRand(), 18467);
    EXPECT_EQ(wce::CrtRand(), 6334);
    wce::CrtSrand(12345);
    int first = wce::CrtRand();
    wce::CrtSrand(12345);
    EXPECT_EQ(wce::CrtRand(), first);
    for (int i = 0; i < 1000; ++i) {
        int r = wce::CrtRand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 0x7FFF);
    }
}

}  // namespace
