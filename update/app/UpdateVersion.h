// Version texts of the installed system and of a package, compared by their numbers ("1.0.24
// (build 1024)" is 1, 0, 24, 1024), and the digest of a small card file read whole.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace hu::update {

// The numbers of a version text's first line, each run of digits one number, compared in order as a
// longer list whose missing numbers are 0: -1, 0 or 1 as `a` is lower than, the same as or higher
// than `b`. A text without a number is lower than any text with one; two such texts are the same.
int CompareVersionTexts(std::string_view a, std::string_view b);

// Whether a package of version `package` may replace the installed system of version `installed`:
// not when it is lower. An installed text without a number (a device that never said its version)
// takes any package.
bool PackageVersionAllowed(std::string_view package, std::string_view installed);

// The SHA-256 of the bytes.
std::array<std::uint8_t, 32> Sha256Of(std::string_view bytes);

}  // namespace hu::update
