// printf-style formatting of WCHAR text with the device's wide conversion rules.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/codepage.h"
#include "platform/core/wstr.h"

namespace wce {
namespace {

// Builds formatted WCHAR text in a std::u16string, then hands it to bounded-buffer entry points
// that differ in how they truncate, terminate and report. FormatV walks the format once, fills a
// fresh Spec for each conversion and dispatches on the conversion character: numbers go through
// the host's snprintf, strings and characters through Pad. The helpers draw from one shared
// argument list, so a conversion must fetch exactly the type its modifiers call for, or the
// arguments after it are misread. The text is complete before a caller's buffer is written.
enum class Len { None, HH, H, L, LL, Ptr };

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // For width and precision -1 means "not given", which differs from 0: precision 0 cuts a
    // string to nothing, -1 leaves it whole.
    int width = -1;
    int prec = -1;
    Len len = Len::None;
    bool wideFlag = false;  // 'l' or 'w' on a character or string conversion
};

// Digits of a width or precision; large values stop growing (no overflow).
int ReadNumber(const char16_t*& p) {
    int v = 0;
    while (*p >= u'0' && *p <= u'9') {
        // Growth stops once v has six digits, so "1234567" yields 123456. The remaining digits are
        // still consumed, which leaves p on the character after the number.
        if (v < 100000) v = v * 10 + (*p - u'0');
        ++p;
    }
    return v;
}

// The width is a minimum, so longer text is appended whole. Left alignment overrides the zero
// flag: the fill after the text is always spaces.
void Pad(std::u16string& out, std::u16string_view text, const Spec& sp) {
    std::size_t w = sp.width > 0 ? static_cast<std::size_t>(sp.width) : 0;
    std::size_t fill = w > text.size() ? w - text.size() : 0;
    if (!sp.left) out.append(fill, sp.zero ? u'0' : u' ');
    out.append(text);
    if (sp.left) out.append(fill, u' ');
}

void AppendAscii(std::u16string& out, const char* s, std::size_t n) {
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended to 0xFFxx.
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char16_t>(static_cast<unsigned char>(s[i]));
}

// Runs the host's snprintf on one numeric conversion (flags, width and precision as parsed).
template <class T>
void Numeric(std::u16string& out, const Spec& sp, const char* lenMod, char conv, T value) {
    // The host format is rebuilt from the Spec because the device's modifiers are not the host's:
    // %-8I64d becomes "%-8lld". The type T must match lenMod and conv, long long types with "ll"
    // and double with "".
    std::string f = "%";
    if (sp.left) f += '-';
    if (sp.plus) f += '+';
    if (sp.space) f += ' ';
    if (sp.alt) f += '#';
    if (sp.zero) f += '0';
    if (sp.width >= 0) f += std::to_string(sp.width);
    if (sp.prec >= 0) f += '.' + std::to_string(sp.prec);
    f += lenMod;
    f += conv;
    char small[128];
    int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length even when it had to cut the output, so n tells whether the
    // small buffer held everything.
    if (static_cast<std::size_t>(n) < sizeof small) {
        AppendAscii(out, small, static_cast<std::size_t>(n));
        return;
    }
    // Wide fields or long fractions need a second pass, with one extra byte for the terminator,
    // which is not appended. The value is passed by copy, so it can be formatted twice without
    // touching the argument list.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    AppendAscii(out, big.data(), static_cast<std::size_t>(n));
}

// Types shorter than int arrive promoted, so they are fetched as int and then cut down: %hhd of
// 300 prints 44. Results are widened to long long so that one "ll" modifier serves the integer
// conversions.
long long SignedArg(Len len, va_list& ap) {
    switch (len) {
        case Len::HH: return static_cast<signed char>(va_arg(ap, int));
        case Len::H: return static_cast<short>(va_arg(ap, int));
        case Len::LL: return va_arg(ap, long long);
        case Len::Ptr: return static_cast<long long>(va_arg(ap, std::intptr_t));
        default: return va_arg(ap, int);  // 'l' is 32 bits on the device
    }
}

// Fetching as unsigned zero-extends the value, so %x of -1 prints ffffffff and not sixteen digits.
unsigned long long UnsignedArg(Len len, va_list& ap) {
    switch (len) {
        case Len::HH: return static_cast<unsigned char>(va_arg(ap, unsigned int));
        case Len::H: return static_cast<unsigned short>(va_arg(ap, unsigned int));
        case Len::LL: return va_arg(ap, unsigned long long);
        case Len::Ptr: return static_cast<unsigned long long>(va_arg(ap, std::uintptr_t));
        default: return va_arg(ap, unsigned int);
    }
}

void WideString(std::u16string& out, const Spec& sp, const char16_t* s) {
    if (!s) s = u"(null)";
    std::size_t n = 0;
    // The precision limits how far the string is read. The loop tests it before touching s[n], so
    // an array without a terminator can be printed with a precision no larger than its length.
    std::size_t cap = sp.prec >= 0 ? static_cast<std::size_t>(sp.prec) : SIZE_MAX;
    while (n < cap && s[n]) ++n;
    Pad(out, std::u16string_view(s, n), sp);
}

void NarrowString(std::u16string& out, const Spec& sp, const char* s) {
    if (!s) s = "(null)";
    std::size_t n = 0;
    // Here the precision counts source bytes, while the width in Pad counts the WCHARs that the
    // conversion yields.
    std::size_t cap = sp.prec >= 0 ? static_cast<std::size_t>(sp.prec) : SIZE_MAX;
    while (n < cap && s[n]) ++n;
    Pad(out, FromAnsi(std::string_view(s, n)), sp);
}

}  // namespace

std::u16string FormatV(const char16_t* fmt, va_list args) {
    std::u16string out;
    if (!fmt) return out;
    va_list ap;
    // Working on a copy leaves the caller's list where it was. It also gives the helpers a real
    // va_list to take by reference; where va_list is an array type, the parameter itself has
    // decayed to a pointer.
    va_copy(ap, args);
    const char16_t* p = fmt;
    while (*p) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        ++p;
        Spec sp;
        // Flags may come in any order and may repeat. A leading 0 is taken here, so "%08d" gives
        // the zero flag and width 8.
        for (;; ++p) {
            if (*p == u'-') sp.left = true;
            else if (*p == u'+') sp.plus = true;
            else if (*p == u' ') sp.space = true;
            else if (*p == u'#') sp.alt = true;
            else if (*p == u'0') sp.zero = true;
            else break;
        }
        if (*p == u'*') {
            ++p;
            int w = va_arg(ap, int);
            if (w < 0) {
                sp.left = true;
                // A negative '*' width means left alignment with its absolute value. INT32_MIN has
                // no positive counterpart in int, so it is replaced before the negation could
                // overflow.
                w = w == INT32_MIN ? INT32_MAX : -w;
            }
            sp.width = w > 100000 ? 100000 : w;
        } else if (*p >= u'0' && *p <= u'9') {
            sp.width = ReadNumber(p);
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                ++p;
                int pr = va_arg(ap, int);
                // A negative '*' precision counts as not given, unlike a negative width.
                sp.prec = pr < 0 ? -1 : (pr > 100000 ? 100000 : pr);
            } else {
                // A dot without digits reads as precision 0.
                sp.prec = ReadNumber(p);
            }
        }
        // Length modifiers.
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            // The three-character forms must be matched ahead of the bare 'I' below; otherwise
            // %I64d would take '6' as its conversion and print "64d".
            sp.len = Len::LL;
            p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            sp.len = Len::None;
            p += 3;
        } else if (*p == u'I' || *p == u'z' || *p == u't' || *p == u'j') {
            sp.len = (*p == u'j') ? Len::LL : Len::Ptr;
            ++p;
        } else if (*p == u'h') {
            ++p;
            sp.len = Len::H;
            if (*p == u'h') {
                sp.len = Len::HH;
                ++p;
            }
        } else if (*p == u'l') {
            ++p;
            sp.len = Len::L;
            // The same 'l' serves two purposes: integers read len, while character and string
            // conversions read wideFlag.
            sp.wideFlag = true;
            if (*p == u'l') {
                sp.len = Len::LL;
                ++p;
            }
        } else if (*p == u'w') {
            sp.wideFlag = true;
            ++p;
        } else if (*p == u'L' || *p == u'q') {
            sp.len = (*p == u'q') ? Len::LL : Len::None;  // long double is double on the device
            ++p;
        }
        char16_t conv = *p;
        // The format ended inside a conversion: the unfinished part prints nothing, and p stays on
        // the terminator.
        if (!conv) break;
        ++p;
        const char* llmod = "ll";
        switch (conv) {
            case u'd':
            case u'i':
                Numeric(out, sp, llmod, 'd', SignedArg(sp.len, ap));
                break;
            case u'u':
            case u'x':
            case u'X':
            case u'o':
                Numeric(out, sp, llmod, static_cast<char>(conv), UnsignedArg(sp.len, ap));
                break;
            case u'e':
            case u'E':
            case u'f':
            case u'F':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
                Numeric(out, sp, "", static_cast<char>(conv), va_arg(ap, double));
                break;
            case u'p': {
                auto v = reinterpret_cast<std::uintptr_t>(va_arg(ap, void*));
                char buf[32];
                // Pointers print as upper-case hex at full pointer width, 16 digits where pointers
                // have 8 bytes. The zero flag is cleared below so that any extra width is filled
                // with spaces.
                int n = std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                                      static_cast<unsigned long long>(v));
                std::u16string t;
                AppendAscii(t, buf, static_cast<std::size_t>(n));
                Spec ps = sp;
                ps.zero = false;
                Pad(out, t, ps);
                break;
            }
            case u'c':
            case u'C': {
                // %c is a WCHAR in the wide functions; %C and %hc a narrow character.
                bool narrow = (conv == u'C' && !sp.wideFlag) || sp.len == Len::H;
                // A character argument is promoted to int when passed, so it is fetched at that
                // size and cut to 8 or 16 bits afterwards.
                unsigned v = va_arg(ap, unsigned int);
                char16_t ch;
                if (narrow) {
                    char b = static_cast<char>(v & 0xFF);
                    std::u16string w = FromAnsi(std::string_view(&b, 1));
                    ch = w.empty() ? u'\0' : w[0];
                } else {
                    ch = static_cast<char16_t>(v & 0xFFFF);
                }
                Spec cs = sp;
                cs.prec = -1;
                // The length is given explicitly, so a zero character is appended too and counts
                // in the size of the result.
                Pad(out, std::u16string_view(&ch, 1), cs);
                break;
            }
            case u's':
            case u'S': {
                // %s takes wide text unless 'h' is given; %S takes narrow text unless 'l' or 'w'
                // is given. A wrong choice here would read the argument at the wrong character
                // size.
                bool narrow = (conv == u'S' && !sp.wideFlag) || sp.len == Len::H;
                if (narrow) NarrowString(out, sp, va_arg(ap, const char*));
                else WideString(out, sp, va_arg(ap, const char16_t*));
                break;
            }
            case u'n':
                // Writing the count through a pointer is refused: the argument is skipped.
                (void)va_arg(ap, void*);
                break;
            default:
                // '%%' and unknown conversions print the character itself.
                out += conv;
                break;
        }
    }
    va_end(ap);
    return out;
}

std::u16string Format(const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::u16string s = FormatV(fmt, ap);
    va_end(ap);
    return s;
}

}  // namespace wce

// Always terminates the buffer and returns the units stored without the terminator, so the result
// alone does not reveal truncation: "hello" with room 4 stores "hel" and returns 3.
int wvsnprintfW(char16_t* buf, std::size_t room, const char16_t* fmt, va_list args) {
    if (!buf || room == 0) return -1;
    std::u16string s = wce::FormatV(fmt, args);
    std::size_t n = s.size() < room ? s.size() : room - 1;
    std::memcpy(buf, s.data(), n * sizeof(char16_t));
    buf[n] = 0;
    return static_cast<int>(n);
}

int wsnprintfW(char16_t* buf, std::size_t room, const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = wvsnprintfW(buf, room, fmt, ap);
    va_end(ap);
    return n;
}

// The terminator is written only when there is space left. With count 5, "hello" fills the buffer
// unterminated and returns 5; with count 4 it stores "hell" and returns -1.
int _vsnwprintf(char16_t* buf, std::size_t count, const char16_t* fmt, va_list args) {
    std::u16string s = wce::FormatV(fmt, args);
    // A null buffer with count 0 asks for the length the text would need.
    if (!buf) return count == 0 ? static_cast<int>(s.size()) : -1;
    if (s.size() > count) {
        std::memcpy(buf, s.data(), count * sizeof(char16_t));
        return -1;
    }
    std::memcpy(buf, s.data(), s.size() * sizeof(char16_t));
    if (s.size() < count) buf[s.size()] = 0;
    return static_cast<int>(s.size());
}

int _snwprintf(char16_t* buf, std::size_t count, const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = _vsnwprintf(buf, count, fmt, ap);
    va_end(ap);
    return n;
}

HRESULT StringCchVPrintfW(char16_t* dest, std::size_t cchDest, const char16_t* fmt, va_list args) {
    // With no usable destination nothing may be written; a null format, checked next, can still
    // leave an empty string behind.
    if (!dest || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
    if (!fmt) {
        dest[0] = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    std::u16string s = wce::FormatV(fmt, args);
    // Strictly less, because the terminator needs a unit of its own. Text that does not fit is
    // still stored cut and terminated, and the error code reports the loss.
    bool fits = s.size() < cchDest;
    std::size_t n = fits ? s.size() : cchDest - 1;
    std::memcpy(dest, s.data(), n * sizeof(char16_t));
    dest[n] = 0;
    return fits ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

HRESULT StringCchPrintfW(char16_t* dest, std::size_t cchDest, const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    HRESULT hr = StringCchVPrintfW(dest, cchDest, fmt, ap);
    va_end(ap);
    return hr;
}
