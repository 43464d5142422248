// The options file of the update program: KEY]VALUE lines, exact keys, decimal values.
#include "update/app/UpdateOption.h"

#include <cstdio>
#include <string>

#include "platform/core/stdio_dev.h"
#include "update/app/UpdateFiles.h"

namespace hu::update {
namespace {

constexpr std::size_t kLineBuffer = 256;  // a longer line is read in pieces, each one a line
constexpr std::size_t kValueBuffer = 512 / 2;

struct Key {
    std::u16string_view name;
    std::int32_t UpdateOption::*field;
};
constexpr Key kKeys[] = {
    {u"N_OS_UPDATE", &UpdateOption::N_OS_UPDATE},
    {u"SYS_MODE", &UpdateOption::SYS_MODE},
    {u"N_DEL_DAT", &UpdateOption::N_DEL_DAT},
    {u"N_VER_CHECK", &UpdateOption::N_VER_CHECK},
    {u"N_DAT_CHECK_BACKUP", &UpdateOption::N_DAT_CHECK_BACKUP},
    {u"N_DRM_FILE", &UpdateOption::N_DRM_FILE},
    {u"N_BACKUP_GPSDATA", &UpdateOption::N_BACKUP_GPSDATA},
    {u"DEL_MBC_TPEG", &UpdateOption::DEL_MBC_TPEG},
    {u"DEL_KBS_TPEG", &UpdateOption::DEL_KBS_TPEG},
    {u"DEL_YTN_TPEG", &UpdateOption::DEL_YTN_TPEG},
    {u"ONLY_OS_BACKUP", &UpdateOption::ONLY_OS_BACKUP},
    {u"N_DOWNGRADE_CHECK", &UpdateOption::N_DOWNGRADE_CHECK},
};

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal value as wcstol reads it with base 10: a sign, digits up to the first other character,
// no digits give 0; kept in 32 bits as the device's long is.
std::int32_t Decimal(std::u16string_view s) {
    bool neg = false;
    if (!s.empty() && (s.front() == u'+' || s.front() == u'-')) {
        neg = s.front() == u'-';
        s.remove_prefix(1);
    }
    std::int64_t v = 0;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9') break;
        v = v * 10 + (c - u'0');
        if (v > 0x80000000LL) v = 0x80000000LL;  // out of range saturates, as wcstol does
    }
    if (neg) v = -v;
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    return static_cast<std::int32_t>(v);
}

void ParseLine(std::string_view line, UpdateOption* option) {
    const std::u16string wide = Wide(line);
    const std::size_t bracket = wide.find(u']');
    if (bracket == std::u16string::npos) return;
    const std::u16string_view key = Trim(std::u16string_view(wide).substr(0, bracket));
    if (key.empty()) return;
    const std::u16string_view value = Trim(std::u16string_view(wide).substr(bracket + 1)).substr(0, kValueBuffer - 1);
    for (const Key& k : kKeys)
        if (k.name == key) {
            option->*k.field = Decimal(value);
            return;
        }
}

}  // namespace

void ParseUpdateIni(std::string_view text, UpdateOption* option) {
    while (!text.empty()) {
        // fgets into a 256-byte buffer: at most 255 bytes, up to and including a line feed.
        std::size_t n = text.find('\n');
        n = n == std::string_view::npos ? text.size() : n + 1;
        if (n > kLineBuffer - 1) n = kLineBuffer - 1;
        std::string_view line = text.substr(0, n);
        text.remove_prefix(n);
        const std::size_t nul = line.find('\0');
        ParseLine(line.substr(0, nul), option);
    }
}

void ReadUpdateIni(UpdateOption* option, std::string* text) {
    if (text) text->clear();
    std::FILE* fp = wce::DevFopen(kUpdateIniPath, "rb");
    if (!fp) {
        UpdTrace("[VxUpdate][%s] Open Error!", Ansi(kUpdateIniPath).c_str());
        return;
    }
    std::string bytes(kUpdateIniMaxBytes + 1, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), fp));
    std::fclose(fp);
    if (bytes.size() > kUpdateIniMaxBytes) {
        UpdTrace("[VxUpdate][%s] larger than %u bytes: not read", Ansi(kUpdateIniPath).c_str(),
                 static_cast<unsigned>(kUpdateIniMaxBytes));
        return;
    }
    ParseUpdateIni(bytes, option);
    if (text) *text = std::move(bytes);
}

}  // namespace hu::update
