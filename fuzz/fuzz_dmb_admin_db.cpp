// libFuzzer target: an Admin.db of any bytes is searched for positions across the grid without a
// crash or a read outside the file; the answer is a region code, 0xFFFF or -1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "players/dmb/AdminDb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CAdminDb db;
    if (!db.OpenBytes(std::vector<std::uint8_t>(data, data + size))) return 0;
    // Positions in the first cells of the grid (two places in each), the grid's far corner and
    // outside the grid.
    auto check = [&](int x, int y) {
        const int code = db.FindRegion(x, y);
        if (code < -1 || code > 0xFFFF) std::abort();
    };
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            for (int at : {500, 7000}) check(45000002 + (column * 12000 + at) * 15 / 4, 11910002 + (row * 10000 + at) * 3);
    check(45000000 + 575999 * 15 / 4, 11910000 + 659999 * 3);
    check(0, 0);
    check(-1, -1);
    return 0;
}
