// Nearest-neighbour scaling of overlay frame rows through a column map, eight pixels at a time with
// a byte shuffle where the processor has one.
#pragma once

#include <cstdint>
#include <vector>

namespace wce::display {

class RowScaler {
public:
    // Output column i (0 <= i < col.size()) takes source column col[i] of rows `srcWidth` wide.
    void Prepare(const std::vector<int>& col, int srcWidth);
    // out[i] = src[col[i]] for a <= i < b; `src` is a source row, `out` output column 0.
    void Scale(const std::uint16_t* src, std::uint16_t* out, int a, int b) const;

    struct Block {
        int start = 0;         // first source column the block reads
        bool shuffle = false;  // its eight columns lie within src[start .. start + 8)
        alignas(16) std::uint8_t mask[16] = {};
    };

private:
    std::vector<int> col_;
    std::vector<Block> blocks_;  // output columns 8k .. 8k + 7
    bool simd_ = false;
};

}  // namespace wce::display
