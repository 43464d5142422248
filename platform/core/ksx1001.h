// The KS X 1001 (EUC-KR) table: the 93 x 94 two-byte characters of lead bytes 0xA1-0xFD and
// trail bytes 0xA1-0xFE, in row order, taken from the code page 949 table (which extends it).
#pragma once

#include <array>

namespace wce {

inline constexpr unsigned char kKsxLeadFirst = 0xA1, kKsxLeadLast = 0xFD;
inline constexpr unsigned char kKsxTrailFirst = 0xA1, kKsxTrailLast = 0xFE;
inline constexpr int kKsxRows = kKsxLeadLast - kKsxLeadFirst + 1;     // 93
inline constexpr int kKsxCells = kKsxTrailLast - kKsxTrailFirst + 1;  // 94
inline constexpr int kKsxEntries = kKsxRows * kKsxCells;              // 8742
// What a position without a character decodes to.
inline constexpr char16_t kKsxUnmapped = 0xFFFF;

// The whole table, index (lead - 0xA1) * 94 + (trail - 0xA1).
const std::array<char16_t, kKsxEntries>& KsxTable();

// One KS X 1001 character; U+FFFF for a pair outside the table or a position without a character.
char16_t KscToUnicode(unsigned char lead, unsigned char trail);

}  // namespace wce
