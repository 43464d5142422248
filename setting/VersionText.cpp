// The version marks' display texts from their leading bytes.
#include "setting/VersionText.h"

#include <algorithm>

#include "platform/core/codepage.h"
#include "platform/core/wstr.h"

namespace setting {
namespace {

// Turns the leading bytes of version files into display text. Text marks are cut to a byte limit,
// decoded up to the first NUL and trimmed; number marks are read as a little-endian 32-bit value
// and formatted. The functions share no state. For null data the text readers give an empty
// string, and the number readers give nothing for null or short data.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::u16string AnsiText(const std::uint8_t* data, std::size_t n) {
    if (!data) return {};
    const std::uint8_t* end = std::find(data, data + n, 0);
    return wce::FromAnsi(std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(end - data)));
}

std::u16string Trimmed(const std::u16string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && wce::IsWSpace(text[a])) ++a;
    while (b > a && wce::IsWSpace(text[b - 1])) --b;
    return text.substr(a, b - a);
}

std::u16string AppVersionText(const std::uint8_t* data, std::size_t n) {
    return Trimmed(AnsiText(data, std::min(n, kAppVersionBytes)));
}

std::u16string MapVersionText(const std::uint8_t* data, std::size_t n) {
    std::u16string text = AnsiText(data, std::min(n, kMapVersionBytes));
    // Searching from the right keeps the last field only: "a:b: 1.2" gives "1.2", and a mark that
    // ends in ':' gives an empty text.
    const std::size_t colon = text.rfind(u':');
    if (colon != std::u16string::npos) text.erase(0, colon + 1);
    return Trimmed(text);
}

std::optional<std::u16string> SafetyPointText(const std::uint8_t* data, std::size_t n) {
    if (!data || n < kNumberBytes) return std::nullopt;
    const std::uint32_t v = Le32(data);
    // 251203 splits into 25, 12 and 3 and shows "25.12(T3)"; 251200 shows "25.12(W)".
    const unsigned a = v / 10000, b = v % 10000 / 100, c = v % 100;
    if (c != 0) return wce::Format(u"%02u.%02u(T%u)", a, b, c);
    return wce::Format(u"%02u.%02u(W)", a, b);
}

std::optional<std::u16string> AgpsDateText(const std::uint8_t* data, std::size_t n) {
    if (!data || n < kNumberBytes) return std::nullopt;
    std::u16string text = Trimmed(wce::Format(u"%d", static_cast<int>(Le32(data))));
    if (text.size() == 8) {
        text.insert(4, 1, u'.');
        // Index 7 counts the dot just inserted: 20240315 becomes 2024.0315, then 2024.03.15.
        text.insert(7, 1, u'.');
    }
    return text;
}

void CopyOut(char16_t* out, int cap, const std::u16string& text) {
    if (!out || cap <= 0) return;
    // One place is kept for the terminator, so a cap of 1 yields an empty string.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(cap - 1));
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
    out[n] = 0;
}

std::u16string RevisionText(const std::u16string& revision) {
    std::u16string r = revision.substr(0, revision.find(u'\0'));
    // "12345" gives "0345", "7" gives "07" and an empty revision gives "0".
    return u"0" + (r.size() > 3 ? r.substr(r.size() - 3) : r);
}

}  // namespace setting
