// Conversions between UTF-16 and code page 949 (tables built once from the C library's iconv) or UTF-8.
#include "platform/core/codepage.h"

#include <iconv.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/utf.h"

namespace {

// Runs each conversion whole into a growing string and checks its length against the caller's
// buffer afterwards, so a size query meets the same conversion errors as a real call. Tables()
// builds one pair of lookup tables on first use; Decode949() and Encode949() index them without
// testing ok, so their callers must do that first, directly or through Classify(). UTF-8 needs no
// tables and keeps working without them. The strict flag decides whether bad input stops a
// conversion or is replaced.
constexpr char16_t kReplacement = 0xFFFD;

// ---- code page 949 tables ----
constexpr int kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr int kTrailFirst = 0x41, kTrailLast = 0xFE;
// The span is 0xFE - 0x41 + 1 = 190 and includes the gaps that IsTrail() rejects, so a trail byte
// becomes a column by one subtraction; the gap cells stay 0.
constexpr int kTrailCount = kTrailLast - kTrailFirst + 1;

bool IsLead(unsigned char b) { return b >= kLeadFirst && b <= kLeadLast; }
bool IsTrail(unsigned char b) {
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

struct Cp949Tables {
    bool ok = false;
    std::vector<char16_t> decode;  // [lead][trail] -> UTF-16 unit, 0 when unmapped
    std::vector<std::uint16_t> encode;  // UTF-16 unit -> (lead << 8 | trail), 0 when unmapped
};

// The first caller builds the static while other threads arriving then wait; afterwards the tables
// are read-only. A failed iconv_open is also kept for the life of the process, with both vectors
// empty and no second attempt.
const Cp949Tables& Tables() {
    static const Cp949Tables tables = [] {
        Cp949Tables t;
        iconv_t cd = iconv_open("UTF-16LE", "CP949");
        if (cd == reinterpret_cast<iconv_t>(-1)) return t;
        t.decode.assign(static_cast<std::size_t>(kLeadLast - kLeadFirst + 1) * kTrailCount, 0);
        t.encode.assign(0x10000, 0);
        for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
            for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
                if (!IsTrail(static_cast<unsigned char>(trail))) continue;
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                unsigned char out[8];
                char* ip = in;
                char* op = reinterpret_cast<char*>(out);
                std::size_t il = 2, ol = sizeof out;
                // Resets the converter's state so that a pair that failed cannot affect the next
                // one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // Keeps a pair just when both bytes were consumed and exactly one UTF-16 unit, two
                // bytes, came out; a longer result would not fit a table cell.
                if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0 || ol != sizeof out - 2)
                    continue;
                char16_t u = static_cast<char16_t>(out[0] | (out[1] << 8));
                // The decoder and encoder handle ASCII as single bytes before looking at the
                // tables. Skipping these values also keeps 0 free to mean unmapped.
                if (u < 0x80) continue;
                // Row by lead, column by trail: 0xB0 0xA1 goes to (0xB0 - 0x81) * 190 + (0xA1 -
                // 0x41) = 47 * 190 + 96 = 9026. The readers must use the same formula.
                t.decode[static_cast<std::size_t>(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)] = u;
                // When several pairs decode to one unit, the first in scan order wins, so encoding
                // the result of a later pair gives back the earlier one.
                if (!t.encode[u]) t.encode[u] = static_cast<std::uint16_t>((lead << 8) | trail);
            }
        }
        iconv_close(cd);
        t.ok = true;
        return t;
    }();
    return tables;
}

// Decodes 949 bytes. Returns false on the first invalid sequence when strict.
bool Decode949(std::string_view in, std::u16string& out, bool strict) {
    const Cp949Tables& t = Tables();
    for (std::size_t i = 0; i < in.size();) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        if (IsLead(b) && i + 1 < in.size() && IsTrail(static_cast<unsigned char>(in[i + 1]))) {
            auto trail = static_cast<unsigned char>(in[i + 1]);
            char16_t u = t.decode[static_cast<std::size_t>(b - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
            if (!u && strict) return false;
            out += u ? u : kReplacement;
            i += 2;
            continue;
        }
        if (strict) return false;
        out += kReplacement;
        // One byte is skipped, so the byte after a bad lead is read again on its own: 0x81 0x20
        // gives U+FFFD and a space.
        ++i;
    }
    return true;
}

// Encodes to 949. Unmappable characters become defChar (a surrogate pair counts as one character).
// Returns false on the first one when strict.
bool Encode949(std::u16string_view in, std::string& out, std::string_view defChar, bool* usedDefault, bool strict) {
    const Cp949Tables& t = Tables();
    for (std::size_t i = 0; i < in.size(); ++i) {
        char16_t u = in[i];
        if (u < 0x80) {
            out += static_cast<char>(u);
            continue;
        }
        std::uint16_t code = t.encode[u];
        if (code) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
            continue;
        }
        if (strict) return false;
        // Skips the low half so that the pair yields one default character; a lone surrogate is
        // replaced by itself.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) ++i;
        out += defChar;
        if (usedDefault) *usedDefault = true;
    }
    return true;
}

// ---- UTF-8 ----
// Decodes UTF-8; each maximal ill-formed subpart becomes one U+FFFD (or fails when strict).
bool DecodeUtf8(std::string_view in, std::u16string& out, bool strict) {
    std::size_t i = 0;
    while (i < in.size()) {
        auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x80) {
            out += static_cast<char16_t>(b0);
            ++i;
            continue;
        }
        int need;
        // Bounds for the second byte alone; later bytes use 0x80-0xBF. The narrowed cases refuse
        // overlong forms (after 0xE0 and 0xF0), surrogates (0xED) and values above U+10FFFF
        // (0xF4).
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            if (strict) return false;
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool good = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= in.size()) {
                good = false;
                break;
            }
            auto b = static_cast<unsigned char>(in[j]);
            unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
            if (b < l || b > h) {
                good = false;
                break;
            }
            // Each byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!good) {
            if (strict) return false;
            out += kReplacement;
            // j is at the byte that broke the sequence, which is not consumed: E2 82 41 gives
            // U+FFFD and then 'A'.
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
            // 0x200, give 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i = j;
    }
    return true;
}

bool EncodeUtf8(std::u16string_view in, std::string& out, bool strict) {
    if (strict) {
        // A lone surrogate has no UTF-8 form: the strict conversion refuses it.
        for (std::size_t i = 0; i < in.size(); ++i) {
            char16_t c = in[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                return false;
            }
        }
    }
    out += wce::ToUtf8(in);  // lone surrogates become U+FFFD
    return true;
}

enum class Cp { Ansi, Utf8, Unknown };

// Ansi is returned just when the tables are ready, which lets callers use the 949 functions
// without another test. They report Unknown as an invalid parameter, so a failed table build looks
// like an unsupported code page.
Cp Classify(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP ||
        codePage == kAnsiCodePage)
        return Tables().ok ? Cp::Ansi : Cp::Unknown;
    if (codePage == CP_UTF8) return Cp::Utf8;
    return Cp::Unknown;
}

// Length of the character starting at s[0] in an encoded narrow string.
std::size_t NarrowCharLen(const std::string& s, std::size_t pos, Cp cp) {
    auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) return 1;
    if (cp == Cp::Ansi) return 2;
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
}

int Fail(DWORD err) {
    SetLastError(err);
    return 0;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR mb, int cbMultiByte, LPWSTR wide, int cchWideChar) {
    if (!mb || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !wide))
        return Fail(ERROR_INVALID_PARAMETER);
    if (wide && static_cast<const void*>(wide) == static_cast<const void*>(mb)) return Fail(ERROR_INVALID_PARAMETER);
    Cp cp = Classify(codePage);
    if (cp == Cp::Unknown) return Fail(ERROR_INVALID_PARAMETER);
    // With -1 the NUL is inside the length; it decodes as an ordinary ASCII unit and so is counted
    // in the result.
    std::size_t len = cbMultiByte == -1 ? std::strlen(mb) + 1 : static_cast<std::size_t>(cbMultiByte);
    std::string_view in(mb, len);
    bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    std::u16string out;
    bool ok = cp == Cp::Ansi ? Decode949(in, out, strict) : DecodeUtf8(in, out, strict);
    if (!ok) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (out.size() > INT_MAX) return Fail(ERROR_ARITHMETIC_OVERFLOW);
    if (cchWideChar == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<std::size_t>(cchWideChar)) {
        std::memcpy(wide, out.data(), static_cast<std::size_t>(cchWideChar) * sizeof(char16_t));
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar, LPSTR mb, int cbMultiByte,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (!wide || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !mb))
        return Fail(ERROR_INVALID_PARAMETER);
    if (mb && static_cast<const void*>(wide) == static_cast<const void*>(mb)) return Fail(ERROR_INVALID_PARAMETER);
    Cp cp = Classify(codePage);
    if (cp == Cp::Unknown) return Fail(ERROR_INVALID_PARAMETER);
    if (cp == Cp::Utf8 && (defaultChar || usedDefaultChar)) return Fail(ERROR_INVALID_PARAMETER);
    std::size_t len = cchWideChar == -1 ? wce::U16Len(wide) + 1 : static_cast<std::size_t>(cchWideChar);
    std::u16string_view in(wide, len);
    std::string out;
    bool ok;
    if (cp == Cp::Utf8) {
        ok = EncodeUtf8(in, out, (flags & WC_ERR_INVALID_CHARS) != 0);
    } else {
        std::string_view def = "?";
        if (defaultChar && defaultChar[0]) {
            // The first byte is not NUL, so reading the second stays within the string; a NUL
            // there is no trail byte and gives length 1.
            bool dbcs = IsLead(static_cast<unsigned char>(defaultChar[0])) &&
                        IsTrail(static_cast<unsigned char>(defaultChar[1]));
            def = std::string_view(defaultChar, dbcs ? 2 : 1);
        }
        bool used = false;
        ok = Encode949(in, out, def, &used, false);
        // Written before the size checks, so a size query or a too small buffer reports it as
        // well.
        if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    }
    if (!ok) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (out.size() > INT_MAX) return Fail(ERROR_ARITHMETIC_OVERFLOW);
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<std::size_t>(cbMultiByte)) {
        // Whole characters only.
        std::size_t pos = 0;
        // With two-byte characters and room for 5 bytes, pos goes to 2, then 4, and stops because
        // 6 > 5, so 4 bytes are copied.
        while (pos < out.size()) {
            std::size_t n = NarrowCharLen(out, pos, cp);
            if (pos + n > static_cast<std::size_t>(cbMultiByte)) break;
            pos += n;
        }
        std::memcpy(mb, out.data(), pos);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(mb, out.data(), out.size());
    return static_cast<int>(out.size());
}

std::size_t wcstombs(char* dst, const char16_t* src, std::size_t n) {
    if (!src) return static_cast<std::size_t>(-1);
    std::string out;
    // ok is tested first because Encode949() indexes the tables. Strict mode stops at a character
    // it cannot map, so the "?" is not used.
    if (!Tables().ok || !Encode949(wce::U16View(src), out, "?", nullptr, true)) return static_cast<std::size_t>(-1);
    if (!dst) return out.size();
    std::size_t pos = 0;
    while (pos < out.size()) {
        std::size_t len = NarrowCharLen(out, pos, Cp::Ansi);
        if (pos + len > n) break;
        pos += len;
    }
    std::memcpy(dst, out.data(), pos);
    // No NUL is written when the text fills all n bytes. With n = 3 and two double-byte
    // characters, 2 bytes are copied and the NUL goes to dst[2].
    if (pos < n) dst[pos] = 0;
    return pos;
}

std::size_t mbstowcs(char16_t* dst, const char* src, std::size_t n) {
    if (!src) return static_cast<std::size_t>(-1);
    std::u16string out;
    if (!Tables().ok || !Decode949(src, out, true)) return static_cast<std::size_t>(-1);
    if (!dst) return out.size();
    std::size_t count = out.size() < n ? out.size() : n;
    std::memcpy(dst, out.data(), count * sizeof(char16_t));
    if (count < n) dst[count] = 0;
    return count;
}

namespace wce {

std::string ToAnsi(std::u16string_view text) {
    std::string out;
    if (Tables().ok) {
        Encode949(text, out, "?", nullptr, false);
    } else {
        // Without tables each unit is judged alone, so a surrogate pair gives two '?' where
        // Encode949() gives one.
        for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

std::u16string FromAnsi(std::string_view text) {
    std::u16string out;
    if (Tables().ok) {
        Decode949(text, out, false);
    } else {
        for (char c : text) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : kReplacement;
    }
    return out;
}

char16_t Cp949Char(unsigned char lead, unsigned char trail) {
    const Cp949Tables& t = Tables();
    // The range tests keep the index inside the table, since the arguments can be any byte values.
    if (!t.ok || !IsLead(lead) || !IsTrail(trail)) return 0;
    return t.decode[static_cast<std::size_t>(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
}

}  // namespace wce
