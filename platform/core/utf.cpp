// UTF-8 <-> UTF-16 conversion used wherever device text meets host text.
#include "platform/core/utf.h"

namespace wce {

// Counts 16-bit units, not characters, so a surrogate pair counts as 2. The text must end in a 0
// unit unless the pointer is null.
std::size_t U16Len(const char16_t* s) {
    if (!s) return 0;
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Takes the same decisions as AppendUtf8 without writing anything. A change to how one of them
// treats surrogates must be made in the other too, or the size no longer matches the text
// produced.
std::size_t Utf8Size(std::u16string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            n += 1;
        } else if (c < 0x800) {
            n += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            n += 4;  // a pair: one character beyond the first plane
            // Skips the low half of the pair, which would otherwise be counted again as a lone
            // surrogate.
            ++i;
        } else {
            n += 3;  // the rest of the first plane, a lone surrogate as U+FFFD among them
        }
    }
    return n;
}

void AppendUtf8(std::u16string_view text, std::string* out) {
    // Most text the layer converts (paths, names) is ASCII: unit for byte.
    std::size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
    const std::size_t at = out->size();
    if (ascii == text.size()) {
        // Grows the string once and fills it by index, after whatever *out already held.
        out->resize(at + text.size());
        for (std::size_t i = 0; i < text.size(); ++i) (*out)[at + i] = static_cast<char>(text[i]);
        return;
    }
    // Three bytes for each unit is the upper bound: a unit alone needs at most 3, and a pair needs
    // 4 for its two units.
    out->reserve(at + text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits. For D83D DE00 the high half gives 0x3D << 10 = 0xF400 and
            // the low half 0x200, so the sum with 0x10000 is U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            *out += static_cast<char>(c);
        } else if (c < 0x800) {
            *out += static_cast<char>(0xC0 | (c >> 6));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out += static_cast<char>(0xE0 | (c >> 12));
            *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (c >> 18));
            *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    AppendUtf8(text, &out);
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes: four bytes give at
    // most two units.
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Checks the bound before reading, so a sequence cut off by the end of the text fails the test
    // and is handled as a bad byte.
    auto cont = [&](std::size_t k) { return k < n && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // The defaults cover a byte that starts no complete sequence: it becomes one U+FFFD and
        // only that byte is skipped, so decoding resumes at the next one.
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0 && cont(i + 1)) {
            c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
            len = 2;
            // Rejects overlong forms: C0 80 would decode to 0, hiding a NUL in two bytes. Both
            // bytes are consumed for a single U+FFFD.
            if (c < 0x80) c = 0xFFFD;
        } else if ((b & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            len = 3;
            // Also refuses encoded surrogates, so ED A0 80 (0xD800) cannot put a lone half into
            // the UTF-16 result.
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        } else if ((b & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            c = ((b & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
            len = 4;
            if (c < 0x10000 || c > 0x10FFFF) c = 0xFFFD;
        }
        i += len;
        if (c >= 0x10000) {
            // Splits the 20 bits left after the subtraction: U+1F600 leaves 0xF600, whose upper
            // part 0x3D gives D83D and lower part 0x200 gives DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

}  // namespace wce
