// Nearest-neighbour row scaling: each block of eight output pixels whose sources lie within eight
// consecutive source pixels is one unaligned load and one byte shuffle (SSSE3, chosen at run time);
// the other pixels are copied one by one.
#include "platform/windowing/display/row_scaler.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define WCE_ROW_SCALER_SSSE3 1
#endif

namespace wce::display {
namespace {

#ifdef WCE_ROW_SCALER_SSSE3
// Output columns [i, b) from i on a block boundary; returns where it stopped (a partial last block).
__attribute__((target("ssse3"))) int ShuffleBlocks(const std::uint16_t* src, std::uint16_t* out, const int* col,
                                                    const RowScaler::Block* blocks, int i, int b) {
    for (; i + 8 <= b; i += 8) {
        const RowScaler::Block& blk = blocks[i / 8];
        if (blk.shuffle) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + blk.start));
            const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(blk.mask));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(v, m));
        } else {
            for (int j = i; j < i + 8; ++j) out[j] = src[col[j]];
        }
    }
    return i;
}

bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

}  // namespace

void RowScaler::Prepare(const std::vector<int>& col, int srcWidth) {
    col_ = col;
    blocks_.assign(col.size() / 8, Block{});
#ifdef WCE_ROW_SCALER_SSSE3
    simd_ = HaveSsse3();
#endif
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
        Block& b = blocks_[k];
        b.start = col[8 * k];
        // A block may only read its own source row: no load past its end.
        b.shuffle = b.start >= 0 && b.start + 8 <= srcWidth;
        for (int j = 0; j < 8 && b.shuffle; ++j) {
            const int off = col[8 * k + j] - b.start;
            if (off < 0 || off > 7) {
                b.shuffle = false;
                break;
            }
            b.mask[2 * j] = static_cast<std::uint8_t>(2 * off);
            b.mask[2 * j + 1] = static_cast<std::uint8_t>(2 * off + 1);
        }
    }
}

void RowScaler::Scale(const std::uint16_t* src, std::uint16_t* out, int a, int b) const {
    const int* col = col_.data();
    int i = a;
    if (simd_) {
#ifdef WCE_ROW_SCALER_SSSE3
        for (; i < b && (i & 7); ++i) out[i] = src[col[i]];
        i = ShuffleBlocks(src, out, col, blocks_.data(), i, b);
#endif
    }
    for (; i < b; ++i) out[i] = src[col[i]];
}

}  // namespace wce::display
