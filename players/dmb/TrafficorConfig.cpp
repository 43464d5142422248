// Reading the TPEG decoder's Config.dat record: its two paths in the system code page.
#include <cstring>

#include "platform/core/codepage.h"
#include "players/dmb/TelvistoConfig.h"

namespace {
std::u16string Path(const char* field) {
    char t[257] = {};
    std::memcpy(t, field, 256);  // NUL-terminated within its 256 bytes
    WCHAR w[257] = {};
    const int n = MultiByteToWideChar(CP_ACP, 0, t, static_cast<int>(std::strlen(t)), w, 256);
    return std::u16string(w, static_cast<std::size_t>(n > 0 ? n : 0));
}
}  // namespace

BOOL ReadTrafficorConfig(const std::uint8_t* bytes, std::size_t n, std::u16string* sdiOpsPath,
                         std::u16string* sdiOpsBackupPath) {
    if (!bytes || n < sizeof(TRAFFICOR_CONFIG)) return FALSE;
    TRAFFICOR_CONFIG cfg;
    std::memcpy(&cfg, bytes, sizeof cfg);
    *sdiOpsPath = Path(cfg.sdiOpsPath);
    *sdiOpsBackupPath = Path(cfg.sdiOpsBackupPath);
    return TRUE;
}
