// UpdateOption: the technician's options from "\SDMMC\VxUpdate.ini" (lines KEY]VALUE).
#pragma once

#include <cstdint>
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
};
static_assert(sizeof(UpdateOption) == 44);

inline constexpr std::u16string_view kUpdateIniPath = u"\\SDMMC\\VxUpdate.ini";

// Applies the file's text to the record; keys the text does not set keep their values.
void ParseUpdateIni(std::string_view text, UpdateOption* option);
// ReadUpdateIni: reads "\SDMMC\VxUpdate.ini" into the record; a missing file is only logged.
void ReadUpdateIni(UpdateOption* option);

}  // namespace hu::update
