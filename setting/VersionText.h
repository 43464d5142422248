// The display texts of the components' version marks, each made by one pure function from the
// first bytes of the mark's file (the readers of CSettingManager read those bytes, bounded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace setting {

// How many leading bytes each reader takes from its file.
inline constexpr std::size_t kAppVersionBytes = 32;
inline constexpr std::size_t kVersionTextBytes = 32;
inline constexpr std::size_t kOilDataBytes = 10;
inline constexpr std::size_t kMapVersionBytes = 260;
inline constexpr std::size_t kNumberBytes = 4;

// Bytes in the ANSI code page (949) up to the first NUL or the end, as UTF-16.
std::u16string AnsiText(const std::uint8_t* data, std::size_t n);
// White space removed at both ends.
std::u16string Trimmed(const std::u16string& text);

// The navigation program's mark: the first 32 bytes as text, trimmed.
std::u16string AppVersionText(const std::uint8_t* data, std::size_t n);
// The map data's mark: the first 260 bytes as text; what follows its last ':' (all of it without
// one), trimmed.
std::u16string MapVersionText(const std::uint8_t* data, std::size_t n);
// The safety-point database's number N (little-endian u32): "AA.BB(TC)" from A = N / 10000,
// B = N % 10000 / 100, C = N % 100, or "AA.BB(W)" when C is 0. Nothing for fewer than 4 bytes.
std::optional<std::u16string> SafetyPointText(const std::uint8_t* data, std::size_t n);
// The assisted-GPS download date (little-endian u32 yyyymmdd) as "%d"; eight digits get dots:
// "yyyy.mm.dd". Nothing for fewer than 4 bytes.
std::optional<std::u16string> AgpsDateText(const std::uint8_t* data, std::size_t n);
// Copies text into a caller's buffer of cap characters, cut to fit and terminated.
void CopyOut(char16_t* out, int cap, const std::u16string& text);

// The platform revision as the device-information page shows it: "0" and its last three characters.
std::u16string RevisionText(const std::u16string& revision);

}  // namespace setting
