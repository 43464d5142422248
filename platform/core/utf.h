// Conversions between UTF-16 (the device's text) and UTF-8 (the host's file names and logs).
#pragma once

#include <string>
#include <string_view>

namespace wce {

// Invalid sequences (lone surrogates, bad UTF-8 bytes) become U+FFFD; the conversion never fails.
std::string ToUtf8(std::u16string_view text);
// ToUtf8(text) added at the end of *out.
void AppendUtf8(std::u16string_view text, std::string* out);
// The size in bytes of ToUtf8(text), without making it.
std::size_t Utf8Size(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// Length of a NUL-terminated UTF-16 string (0 for nullptr).
std::size_t U16Len(const char16_t* s);
inline std::u16string_view U16View(const char16_t* s) { return s ? std::u16string_view(s, U16Len(s)) : std::u16string_view(); }
inline std::string ToUtf8(const char16_t* s) { return ToUtf8(U16View(s)); }

}  // namespace wce
