// Fuzz target: the update program's options file from arbitrary bytes; values stay as parsed text
// allows and nothing reads outside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/app/UpdateOption.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hu::update::UpdateOption o{};
    hu::update::ParseUpdateIni(std::string_view(reinterpret_cast<const char*>(data), size), &o);
    return 0;
}
