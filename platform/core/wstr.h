// Wide (UTF-16) string functions of the device C runtime, and printf-style formatting of WCHAR text.
//
// The names are those of the device's C library. Where glibc already has a function of the same
// name taking wchar_t, ours is an overload taking char16_t, so both coexist.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/types.h"

// ---- length, copy, concatenation ----
std::size_t wcslen(const char16_t* s);
char16_t* wcscpy(char16_t* dst, const char16_t* src);
// Copies at most n characters; pads with NULs when src is shorter; no NUL when src has n or more.
char16_t* wcsncpy(char16_t* dst, const char16_t* src, std::size_t n);
char16_t* wcscat(char16_t* dst, const char16_t* src);
char16_t* wcsncat(char16_t* dst, const char16_t* src, std::size_t n);

// ---- comparison (ordinal, by UTF-16 unit) ----
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, std::size_t n);
// Case-insensitive: ASCII and Latin-1/Latin Extended-A letters fold; everything else compares as is.
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, std::size_t n);
inline int wcsicmp(const char16_t* a, const char16_t* b) { return _wcsicmp(a, b); }
inline int wcsnicmp(const char16_t* a, const char16_t* b, std::size_t n) { return _wcsnicmp(a, b, n); }

// ---- search ----
const char16_t* wcschr(const char16_t* s, char16_t c);
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* sub);
char16_t* wcsstr(char16_t* s, const char16_t* sub);

// ---- case ----
// ASCII, Latin-1 Supplement and Latin Extended-A; Hangul and every other script are unchanged.
char16_t towlower(char16_t c);
char16_t towupper(char16_t c);
char16_t* _wcslwr(char16_t* s);
char16_t* _wcsupr(char16_t* s);

// ---- numbers ----
// Radix 2..36; negative values get a '-' only in radix 10 (as the device's library does).
char16_t* _itow(int value, char16_t* buf, int radix);
char16_t* _ltow(LONG value, char16_t* buf, int radix);
char16_t* _ultow(ULONG value, char16_t* buf, int radix);
char16_t* _i64tow(LONGLONG value, char16_t* buf, int radix);
// Leading white space, optional sign, decimal digits; 0 when there are none. Out-of-range values
// saturate at the type's limits. NULL gives 0.
int _wtoi(const char16_t* s);
LONG _wtol(const char16_t* s);
LONGLONG _wtoi64(const char16_t* s);
double _wtof(const char16_t* s);
LONGLONG _atoi64(const char* s);
// strtol rules: base 0 accepts 0x and 0 prefixes; *end points after the last digit used (at s when
// none). The results are 32-bit, as LONG/ULONG on the device; overflow saturates with errno ERANGE.
LONG wcstol(const char16_t* s, char16_t** end, int base);
ULONG wcstoul(const char16_t* s, char16_t** end, int base);
double wcstod(const char16_t* s, char16_t** end);

// ---- formatting ----
// Conversions: d i u x X o c C s S p e E f g G a A n(ignored) %, flags - + 0 space #, width,
// precision, '*', and the length modifiers h hh l ll L I I32 I64 w.
// The wide rules of the device: %s and %ls/%ws take a WCHAR string, %S and %hs a narrow string
// (code page 949); %c takes a WCHAR, %C/%hc a narrow char. A NULL string prints "(null)".
// 'l' means 32 bits (LONG/DWORD), as on the device; ll and I64 mean 64 bits.
//
// Every form writes only into the room its destination has and always ends the text with a NUL;
// a longer text is cut. wsnprintfW and wvsnprintfW take the room in characters (the NUL included)
// and return the number of characters written, or -1 when there is no buffer or no room.
int wvsnprintfW(char16_t* buf, std::size_t room, const char16_t* fmt, va_list args);
int wsnprintfW(char16_t* buf, std::size_t room, const char16_t* fmt, ...);

// The device's names take a character array and size it themselves: wsprintfW and wvsprintfW write
// at most 1024 characters with the NUL (as on the device), swprintf and vswprintf fill the array.
// A bare pointer carries no size, so these names refuse one at compile time: write
// wsnprintfW(buf, room, ...) there.
namespace wce::detail {
inline constexpr std::size_t kWsprintfMax = 1024;
template <class P>
inline constexpr bool kBarePointer = std::is_same_v<P, char16_t*>;
}  // namespace wce::detail

template <std::size_t N>
int wvsprintfW(char16_t (&buf)[N], const char16_t* fmt, va_list args) {
    return wvsnprintfW(buf, N < wce::detail::kWsprintfMax ? N : wce::detail::kWsprintfMax, fmt, args);
}
template <std::size_t N>
int wsprintfW(char16_t (&buf)[N], const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = wvsprintfW(buf, fmt, ap);
    va_end(ap);
    return n;
}
template <std::size_t N>
int vswprintf(char16_t (&buf)[N], const char16_t* fmt, va_list args) {
    return wvsnprintfW(buf, N, fmt, args);
}
template <std::size_t N>
int swprintf(char16_t (&buf)[N], const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = wvsnprintfW(buf, N, fmt, ap);
    va_end(ap);
    return n;
}
template <class P>
    requires wce::detail::kBarePointer<P>
int wvsprintfW(P buf, const char16_t* fmt, va_list args) = delete;
template <class P>
    requires wce::detail::kBarePointer<P>
int wsprintfW(P buf, const char16_t* fmt, ...) = delete;
template <class P>
    requires wce::detail::kBarePointer<P>
int vswprintf(P buf, const char16_t* fmt, va_list args) = delete;
template <class P>
    requires wce::detail::kBarePointer<P>
int swprintf(P buf, const char16_t* fmt, ...) = delete;

// Writes at most count characters. Returns the length when it fits (NUL added when there is room
// for it) or -1 when the text was cut (no NUL then), as the device's library does.
int _snwprintf(char16_t* buf, std::size_t count, const char16_t* fmt, ...);
int _vsnwprintf(char16_t* buf, std::size_t count, const char16_t* fmt, va_list args);

#ifndef STRSAFE_E_INSUFFICIENT_BUFFER
#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#endif
#ifndef STRSAFE_E_INVALID_PARAMETER
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057L)
#endif
#ifndef STRSAFE_MAX_CCH
#define STRSAFE_MAX_CCH 2147483647
#endif
// Always NUL-terminates (when cchDest > 0); S_OK, or STRSAFE_E_INSUFFICIENT_BUFFER with the text cut.
HRESULT StringCchPrintfW(char16_t* dest, std::size_t cchDest, const char16_t* fmt, ...);
HRESULT StringCchVPrintfW(char16_t* dest, std::size_t cchDest, const char16_t* fmt, va_list args);

#define wsprintf wsprintfW
#define wvsprintf wvsprintfW
#define StringCchPrintf StringCchPrintfW
#define StringCchVPrintf StringCchVPrintfW

namespace wce {

// The formatter behind every function above: the whole text, however long.
std::u16string FormatV(const char16_t* fmt, va_list args);
std::u16string Format(const char16_t* fmt, ...);

// Character classes used by the string helpers.
inline bool IsWSpace(char16_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x3000; }

}  // namespace wce
