// UpdateOption: the technician's options from "\SDMMC\VxUpdate.ini" (lines KEY]VALUE).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hu::update {

struct UpdateOption {
    std::int32_t N_OS_UPDATE = 0;
    std::int32_t SYS_MODE = 0;
    std::int32_t N_DEL_DAT = 0;
    std::int32_t N_VER_CHECK = 0;
    std::int32_t N_DAT_CHECK_BACKUP = 0;
    std::int32_t N_DRM_FILE = 0;
    std::int32_t N_BACKUP_GPSDATA = 0;
    std::int32_t DEL_MBC_TPEG = 0;
    std::int32_t DEL_KBS_TPEG = 0;
    std::int32_t DEL_YTN_TPEG = 0;
    std::int32_t ONLY_OS_BACKUP = 0;
    // A package older than the installed system is refused unless this is set. Like N_VER_CHECK it
    // switches a check of the package off, and so counts only in an options file signed by a
    // trusted key.
    std::int32_t N_DOWNGRADE_CHECK = 0;
};
static_assert(sizeof(UpdateOption) == 48);

inline constexpr std::u16string_view kUpdateIniPath = u"\\SDMMC\\VxUpdate.ini";

// Applies the file's text to the record; keys the text does not set keep their values.
void ParseUpdateIni(std::string_view text, UpdateOption* option);
// ReadUpdateIni: reads "\SDMMC\VxUpdate.ini" into the record; a missing file is only logged. The
// file is read once, whole (at most kUpdateIniMaxBytes; a larger one is not read): its bytes go to
// *text when given, for the check of its signature.
inline constexpr std::size_t kUpdateIniMaxBytes = 64 * 1024;
void ReadUpdateIni(UpdateOption* option, std::string* text = nullptr);

}  // namespace hu::update
