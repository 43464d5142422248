// libFuzzer target: a Config.dat of any bytes gives its two paths (each within its 256 bytes) or is
// refused, without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "players/dmb/TelvistoConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string sdi, backup;
    if (!ReadTrafficorConfig(data, size, &sdi, &backup)) return 0;
    if (sdi.size() > 256 || backup.size() > 256) std::abort();
    return 0;
}
