// The KS X 1001 table, built once from the code page 949 table's A1-FD x A1-FE block.
#include "platform/core/ksx1001.h"

#include "platform/core/codepage.h"

namespace wce {

const std::array<char16_t, kKsxEntries>& KsxTable() {
    static const std::array<char16_t, kKsxEntries> table = [] {
        std::array<char16_t, kKsxEntries> t{};
        for (int r = 0; r < kKsxRows; ++r) {
            for (int c = 0; c < kKsxCells; ++c) {
                char16_t u = Cp949Char(static_cast<unsigned char>(kKsxLeadFirst + r),
                                       static_cast<unsigned char>(kKsxTrailFirst + c));
                t[static_cast<std::size_t>(r * kKsxCells + c)] = u ? u : kKsxUnmapped;
            }
        }
        // The one character KS X 1001 has and code page 949 lacks: the postal mark added to row 2
        // by the standard's 2002 edition.
        t[(0xA2 - kKsxLeadFirst) * kKsxCells + (0xE8 - kKsxTrailFirst)] = u'\u327E';
        return t;
    }();
    return table;
}

char16_t KscToUnicode(unsigned char lead, unsigned char trail) {
    if (lead < kKsxLeadFirst || lead > kKsxLeadLast || trail < kKsxTrailFirst || trail > kKsxTrailLast)
        return kKsxUnmapped;
    return KsxTable()[static_cast<std::size_t>((lead - kKsxLeadFirst) * kKsxCells + (trail - kKsxTrailFirst))];
}

}  // namespace wce
