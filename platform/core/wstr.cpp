// Wide string functions of the device C runtime: copy, compare, search, case, numbers.
#include "platform/core/wstr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

// Implements wide string handling on 16-bit units, without regard to surrogate pairs or the host's
// own wchar_t. Comparison without case rests on towlower, whose mapping covers ASCII, Latin-1 and
// Latin Extended-A only. Number parsing runs in stages: skip space and sign, settle the base,
// gather a magnitude that saturates at a limit chosen by sign, then apply the sign. Number
// printing funnels into one unsigned routine. Destination buffers carry no size, so callers must
// provide the room.
std::size_t wcslen(const char16_t* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

char16_t* wcscpy(char16_t* dst, const char16_t* src) {
    char16_t* d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

// Fills exactly n units: a short source is padded with zeros, but a source of n or more units
// leaves dst without a terminator.
char16_t* wcsncpy(char16_t* dst, const char16_t* src, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}

char16_t* wcscat(char16_t* dst, const char16_t* src) {
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

// Unlike wcsncpy this always terminates, so dst needs room for up to n + 1 units after its present
// text.
char16_t* wcsncat(char16_t* dst, const char16_t* src, std::size_t n) {
    char16_t* d = dst + wcslen(dst);
    std::size_t i = 0;
    for (; i < n && src[i]; ++i) d[i] = src[i];
    d[i] = 0;
    return dst;
}

int wcscmp(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) ++a, ++b;
    // Units compare as unsigned 16-bit values, and a string that is a prefix of the other sorts
    // first because its terminator is 0.
    return (*a < *b) ? -1 : (*a > *b) ? 1 : 0;
}

int wcsncmp(const char16_t* a, const char16_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (!a[i]) return 0;
    }
    return 0;
}

// Both sides are folded to lower case, which also settles the order against punctuation: '_'
// (0x5F) sorts before 'A', since that is compared as 'a' (0x61).
int _wcsnicmp(const char16_t* a, const char16_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        char16_t ca = towlower(a[i]);
        char16_t cb = towlower(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
    return 0;
}

// The huge count never ends the comparison in practice; the terminator or a difference does.
int _wcsicmp(const char16_t* a, const char16_t* b) { return _wcsnicmp(a, b, SIZE_MAX); }

char16_t* wcschr(char16_t* s, char16_t c) {
    for (;; ++s) {
        // The match is tested before the end, so searching for 0 finds the terminator.
        if (*s == c) return s;
        if (!*s) return nullptr;
    }
}
// Casting const away selects the overload above; without the cast this function would call itself
// forever.
const char16_t* wcschr(const char16_t* s, char16_t c) { return wcschr(const_cast<char16_t*>(s), c); }

char16_t* wcsrchr(char16_t* s, char16_t c) {
    char16_t* last = nullptr;
    for (;; ++s) {
        if (*s == c) last = s;
        if (!*s) return last;
    }
}
const char16_t* wcsrchr(const char16_t* s, char16_t c) { return wcsrchr(const_cast<char16_t*>(s), c); }

char16_t* wcsstr(char16_t* s, const char16_t* sub) {
    // An empty pattern matches at the start, even in an empty string.
    if (!*sub) return s;
    std::size_t n = wcslen(sub);
    for (; *s; ++s)
        if (*s == *sub && wcsncmp(s, sub, n) == 0) return s;
    return nullptr;
}
const char16_t* wcsstr(const char16_t* s, const char16_t* sub) { return wcsstr(const_cast<char16_t*>(s), sub); }

char16_t towlower(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    // The capital of 0xFF lies outside Latin-1, so this pair is mapped by hand in both directions.
    if (c == 0x178) return 0xFF;
    // Latin Extended-A: upper/lower pairs at even/odd, with two runs the other way round.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
    // In these runs capitals are odd: 0x139 becomes 0x13A. Units outside the listed ranges, such
    // as 0x130, 0x131, 0x138 and 0x149, come back unchanged.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
    return c;
}

char16_t towupper(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    // 0xF7 is the division sign. The range stops before 0xFF, because subtracting 32 there would
    // give 0xDF, a different letter.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
    return c;
}

char16_t* _wcslwr(char16_t* s) {
    // The mapping is one unit to one unit, so the text can be rewritten in place without changing
    // length.
    for (char16_t* p = s; *p; ++p) *p = towlower(*p);
    return s;
}

char16_t* _wcsupr(char16_t* s) {
    for (char16_t* p = s; *p; ++p) *p = towupper(*p);
    return s;
}

// ---- numbers ----
namespace {

// An unsupported radix yields an empty string. The caller's buffer must hold the digits, a
// possible sign and the terminator, up to 65 units for a 64-bit value in radix 2.
char16_t* UnsignedToW(ULONGLONG v, bool negative, char16_t* buf, int radix) {
    if (radix < 2 || radix > 36) {
        buf[0] = 0;
        return buf;
    }
    char16_t tmp[72];
    int n = 0;
    // Digits come out lowest first and are reversed below. The body runs at least once, so 0
    // prints as "0".
    do {
        int d = static_cast<int>(v % static_cast<unsigned>(radix));
        tmp[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10);
        v /= static_cast<unsigned>(radix);
    } while (v);
    char16_t* p = buf;
    if (negative) *p++ = u'-';
    while (n) *p++ = tmp[--n];
    *p = 0;
    return buf;
}

// Skips white space and an optional sign; returns true for '-'.
const char16_t* SkipSpaceSign(const char16_t* s, bool* neg) {
    while (wce::IsWSpace(*s)) ++s;
    *neg = false;
    // Only one sign is taken; in "--5" the second one stops the digit scan, and no number is
    // found.
    if (*s == u'+' || *s == u'-') *neg = (*s++ == u'-');
    return s;
}

int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    // Larger than any base in use, so the terminator and other characters end the digit loop.
    return 99;
}

// Parses digits of the base after sign handling; magnitude saturates at limit. Returns the end.
const char16_t* ParseMagnitude(const char16_t* s, int base, ULONGLONG limit, ULONGLONG* out, bool* overflow,
                               bool* any) {
    ULONGLONG v = 0;
    *overflow = false;
    *any = false;
    for (; DigitValue(*s) < base; ++s) {
        *any = true;
        unsigned d = static_cast<unsigned>(DigitValue(*s));
        // Tested before multiplying, so v cannot wrap. With limit 2147483647 and v 214748364,
        // digit 7 passes, as (limit - 7) / 10 is 214748364; digit 8 gives 214748363 and saturates.
        // Later digits are still consumed, so the end pointer lands behind the whole number.
        if (v > (limit - d) / static_cast<unsigned>(base)) {
            *overflow = true;
            v = limit;
        } else if (!*overflow) {
            v = v * static_cast<unsigned>(base) + d;
        }
    }
    *out = v;
    return s;
}

template <class T>
T DecimalToSigned(const char16_t* s) {
    if (!s) return 0;
    bool neg;
    s = SkipSpaceSign(s, &neg);
    // The negative side reaches one further than the positive side, so the limit is one higher.
    ULONGLONG limit = neg ? static_cast<ULONGLONG>(std::numeric_limits<T>::max()) + 1
                          : static_cast<ULONGLONG>(std::numeric_limits<T>::max());
    ULONGLONG mag;
    bool ovf, any;
    ParseMagnitude(s, 10, limit, &mag, &ovf, &any);
    if (ovf) errno = ERANGE;
    // The lowest value is returned directly because its magnitude does not fit in T and could not
    // be negated there.
    if (neg) return mag == limit ? std::numeric_limits<T>::min() : -static_cast<T>(mag);
    return static_cast<T>(mag);
}

// strtol-style prefix handling; returns the first digit position and sets the base.
const char16_t* BasePrefix(const char16_t* s, int* base) {
    // The prefix counts only if a hex digit follows. In "0xg" the "0" is parsed as the number and
    // the end is left at 'x'.
    if ((*base == 0 || *base == 16) && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X') && DigitValue(s[2]) < 16) {
        *base = 16;
        return s + 2;
    }
    if (*base == 0) *base = (s[0] == u'0') ? 8 : 10;
    return s;
}

}  // namespace

namespace {
// Decimal shows a sign; other radixes show the two's complement of the value's own width.
char16_t* SignedToW(LONGLONG value, ULONGLONG widthMask, char16_t* buf, int radix) {
    // Negating in unsigned arithmetic also works for the lowest LONGLONG, whose magnitude has no
    // signed form.
    if (radix == 10 && value < 0) return UnsignedToW(0 - static_cast<ULONGLONG>(value), true, buf, radix);
    // Widening sign-extends a negative int to 64 bits; the mask cuts it back, so -1 in radix 16
    // prints "ffffffff" from _itow.
    return UnsignedToW(static_cast<ULONGLONG>(value) & widthMask, false, buf, radix);
}
}  // namespace

char16_t* _itow(int value, char16_t* buf, int radix) { return SignedToW(value, 0xFFFFFFFFull, buf, radix); }
char16_t* _ltow(LONG value, char16_t* buf, int radix) { return SignedToW(value, 0xFFFFFFFFull, buf, radix); }
char16_t* _ultow(ULONG value, char16_t* buf, int radix) { return UnsignedToW(value, false, buf, radix); }
char16_t* _i64tow(LONGLONG value, char16_t* buf, int radix) { return SignedToW(value, ~0ull, buf, radix); }

int _wtoi(const char16_t* s) { return DecimalToSigned<int>(s); }
LONG _wtol(const char16_t* s) { return DecimalToSigned<LONG>(s); }
LONGLONG _wtoi64(const char16_t* s) { return DecimalToSigned<LONGLONG>(s); }

LONGLONG _atoi64(const char* s) {
    if (!s) return 0;
    std::u16string w;
    // Only the ASCII prefix can hold the number.
    for (; *s && static_cast<unsigned char>(*s) < 0x80; ++s) w += static_cast<char16_t>(*s);
    return _wtoi64(w.c_str());
}

LONG wcstol(const char16_t* s, char16_t** end, int base) {
    const char16_t* start = s;
    if (base < 0 || base == 1 || base > 36) {
        if (end) *end = const_cast<char16_t*>(start);
        errno = EINVAL;
        return 0;
    }
    bool neg;
    s = BasePrefix(SkipSpaceSign(s, &neg), &base);
    ULONGLONG limit = neg ? 0x80000000ull : 0x7FFFFFFFull;
    ULONGLONG mag;
    bool ovf, any;
    const char16_t* e = ParseMagnitude(s, base, limit, &mag, &ovf, &any);
    // Without a digit the end goes back to the original start, ahead of any skipped space or sign,
    // so callers can tell "no number" from 0.
    if (end) *end = const_cast<char16_t*>(any ? e : start);
    if (!any) return 0;
    if (ovf) errno = ERANGE;
    if (neg) return mag == limit ? INT32_MIN : -static_cast<LONG>(mag);
    return static_cast<LONG>(mag);
}

ULONG wcstoul(const char16_t* s, char16_t** end, int base) {
    const char16_t* start = s;
    if (base < 0 || base == 1 || base > 36) {
        if (end) *end = const_cast<char16_t*>(start);
        errno = EINVAL;
        return 0;
    }
    bool neg;
    s = BasePrefix(SkipSpaceSign(s, &neg), &base);
    ULONGLONG mag;
    bool ovf, any;
    const char16_t* e = ParseMagnitude(s, base, 0xFFFFFFFFull, &mag, &ovf, &any);
    if (end) *end = const_cast<char16_t*>(any ? e : start);
    if (!any) return 0;
    if (ovf) {
        errno = ERANGE;
        // Overflow returns the maximum whatever the sign.
        return 0xFFFFFFFFu;
    }
    ULONG v = static_cast<ULONG>(mag);
    // A minus sign negates modulo 2^32, so "-1" gives 4294967295 without an error.
    return neg ? static_cast<ULONG>(0u - v) : v;
}

double wcstod(const char16_t* s, char16_t** end) {
    const char16_t* p = s;
    while (wce::IsWSpace(*p)) ++p;
    std::string narrow;
    // Each unit copied becomes one char, so the count strtod consumed is also the offset into the
    // wide text.
    for (const char16_t* q = p; *q && *q < 0x80 && narrow.size() < 512; ++q) narrow += static_cast<char>(*q);
    char* nend = nullptr;
    double v = std::strtod(narrow.c_str(), &nend);
    std::size_t used = static_cast<std::size_t>(nend - narrow.c_str());
    if (end) *end = const_cast<char16_t*>(used ? p + used : s);
    return v;
}

double _wtof(const char16_t* s) { return s ? wcstod(s, nullptr) : 0.0; }
