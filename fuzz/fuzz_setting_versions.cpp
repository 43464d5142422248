// Fuzz target: the settings program's readers of the version marks on the card and the flash (the
// navigation program's and the map's texts, the safety-point number, the download date, the
// platform revision), on arbitrary leading bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "setting/VersionText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace setting;
    const std::u16string app = AppVersionText(data, size);
    if (app.size() > kAppVersionBytes) __builtin_trap();  // one character per byte at most
    const std::u16string map = MapVersionText(data, size);
    if (map.size() > kMapVersionBytes || map.find(u':') != std::u16string::npos) __builtin_trap();
    if (auto point = SafetyPointText(data, size); point && (size < kNumberBytes || point->size() > 20)) __builtin_trap();
    if (auto date = AgpsDateText(data, size); date && (date->empty() || date->size() > 11)) __builtin_trap();
    std::u16string revision(reinterpret_cast<const char16_t*>(data), size / 2);
    if (RevisionText(revision).size() > 4) __builtin_trap();
    char16_t out[16];
    CopyOut(out, 16, app);
    if (out[15] != 0 && app.size() >= 15) __builtin_trap();
    return 0;
}
