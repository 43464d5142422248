// Code pages: the device's ANSI code page 949 (Korean, Unified Hangul Code) and UTF-8, to and from UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#endif

// The device's ANSI code page: CP_ACP, CP_OEMCP, CP_MACCP and CP_THREAD_ACP all mean 949.
inline constexpr UINT kAnsiCodePage = 949;

// cbMultiByte = -1: the input is NUL-terminated and the NUL is converted and counted.
// cchWideChar = 0: returns the size needed, writing nothing.
// Bytes that do not form a character become U+FFFD (or the call fails with
// ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS).
// Errors: 0 with ERROR_INVALID_PARAMETER (bad arguments, unknown code page, code page unavailable),
// ERROR_INSUFFICIENT_BUFFER (output too small).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR mb, int cbMultiByte, LPWSTR wide, int cchWideChar);

// Characters code page 949 cannot hold become the default character ('?' or the first character of
// defaultChar), and *usedDefaultChar is set. For CP_UTF8, defaultChar and usedDefaultChar must be
// NULL; a lone surrogate becomes U+FFFD (or fails under WC_ERR_INVALID_CHARS). A double-byte
// character is never split at the end of the output buffer.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar, LPSTR mb, int cbMultiByte,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

// The C library's conversions through code page 949 (the device's locale), for char16_t text.
// dst NULL: returns the length needed (without the NUL). Otherwise writes at most n units, adds the
// NUL when room is left, and returns the count written without the NUL. (size_t)-1 when a character
// cannot be converted.
std::size_t wcstombs(char* dst, const char16_t* src, std::size_t n);
std::size_t mbstowcs(char16_t* dst, const char* src, std::size_t n);

namespace wce {

// Code page 949 <-> UTF-16 for C++ callers; unconvertible characters become '?' / U+FFFD.
std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view text);

// The code page 949 table's character for one two-byte sequence; 0 when the pair is not a
// character of the code page (or the table could not be built).
char16_t Cp949Char(unsigned char lead, unsigned char trail);

}  // namespace wce
