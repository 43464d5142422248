// BMP decoding: 1, 4, 8 (palette), 16, 24 and 32 bpp, BI_RGB and BI_BITFIELDS, bottom-up and top-down.
#include <cstring>
#include <limits>

#include "platform/imaging/decode.h"

namespace wce::imaging {
namespace {

// Assembled byte by byte, so the data needs no alignment. The last byte is cast first because
// shifting it as an int could reach the sign bit.
std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Channel value under a mask, widened to 8 bits (5 and 6 bits by bit replication, as the screen does).
std::uint8_t Channel(std::uint32_t px, std::uint32_t mask) {
    // Without this the search for the lowest set bit would never end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    std::uint32_t m = mask >> shift;
    int bits = 0;
    while (bits < 32 && ((m >> bits) & 1)) ++bits;
    std::uint32_t v = (px >> shift) & m;
    // Wide channels keep their top 8 bits: 1023 under a 10-bit mask becomes 255.
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    // The top bits are repeated at the bottom so that the full value reaches 255: 31 gives 248 |
    // 7, and 16 gives 128 | 4 = 132.
    if (bits == 5) return static_cast<std::uint8_t>(v << 3 | v >> 2);
    if (bits == 6) return static_cast<std::uint8_t>(v << 2 | v >> 4);
    // Other widths are scaled with rounding: 8 of 15 gives (2040 + 7) / 15 = 136.
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 255 + m / 2) / m);
}

bool Contiguous(std::uint32_t mask) {
    if (!mask) return true;
    while (!(mask & 1)) mask >>= 1;
    // After the shift, a single run of ones plus 1 shares no bit with itself: 0x1F & 0x20 is 0,
    // but 5 & 6 is 4. A zero mask passes as an absent channel.
    return (mask & (mask + 1)) == 0;
}

}  // namespace

// Checks everything DecodeBmp relies on, above all that each pixel row lies inside the data. On
// failure *h may be partly filled and must not be used.
DWORD ParseBmpHeader(const std::uint8_t* data, std::size_t size, BmpHeader* h) {
    // 26 bytes are the file header plus the smallest info header, enough for the two fields read
    // next.
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return ERROR_BAD_FORMAT;
    std::uint32_t off = U32(data + 10);
    std::uint32_t hs = U32(data + 14);
    if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 64 && hs != 108 && hs != 124) return ERROR_BAD_FORMAT;
    if (size < 14 + static_cast<std::size_t>(hs)) return ERROR_INVALID_DATA;
    const std::uint8_t* p = data + 14;
    // 64 bits wide so that negating the lowest 32-bit height can't overflow.
    std::int64_t w, hh;
    int planes;
    std::size_t palEntry = 4, palCount = 0;
    // The 12-byte header has 16-bit dimensions, no compression field and palette entries of 3
    // bytes instead of 4.
    if (hs == 12) {
        w = U16(p + 4);
        hh = static_cast<std::int16_t>(U16(p + 6));
        planes = U16(p + 8);
        h->bpp = U16(p + 10);
        h->compression = 0;
        palEntry = 3;
    } else {
        w = static_cast<std::int32_t>(U32(p + 4));
        hh = static_cast<std::int32_t>(U32(p + 8));
        planes = U16(p + 12);
        h->bpp = U16(p + 14);
        h->compression = U32(p + 16);
        palCount = U32(p + 32);
    }
    if (planes != 1 || w <= 0 || hh == 0) return ERROR_INVALID_DATA;
    h->topDown = hh < 0;
    if (hh < 0) hh = -hh;
    // Tested before the values are narrowed to int and before any buffer is sized from them.
    if (!WithinLimit(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(hh))) return ERROR_NOT_ENOUGH_MEMORY;
    h->width = static_cast<int>(w);
    h->height = static_cast<int>(hh);
    int bpp = h->bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return ERROR_BAD_FORMAT;
    std::size_t maskEnd = 14 + hs;
    std::memset(h->masks, 0, sizeof h->masks);
    if (h->compression == BI_BITFIELDS) {
        if (bpp != 16 && bpp != 32) return ERROR_BAD_FORMAT;
        // With a 40-byte header the masks follow it, so their 12 bytes need a size check of their
        // own; larger headers contain them.
        if (hs == 40) {
            if (size < 14 + 40 + 12) return ERROR_INVALID_DATA;
            for (int i = 0; i < 3; ++i) h->masks[i] = U32(data + 54 + 4 * i);
            maskEnd = 54 + 12;
        } else {
            for (int i = 0; i < 3; ++i) h->masks[i] = U32(p + 40 + 4 * i);
            if (hs >= 56) h->masks[3] = U32(p + 52);
        }
        // Channel counts one run of bits and would misread a mask with gaps.
        for (DWORD m : h->masks)
            if (!Contiguous(m)) return ERROR_INVALID_DATA;
    } else if (h->compression == BI_RGB) {
        if (bpp == 16) h->masks[0] = 0x7C00, h->masks[1] = 0x03E0, h->masks[2] = 0x001F;
        // The fourth mask stays zero, which makes DecodeBmp treat the pixels as opaque.
        if (bpp == 32) h->masks[0] = 0xFF0000, h->masks[1] = 0xFF00, h->masks[2] = 0xFF;
    } else {
        return ERROR_BAD_FORMAT;  // run-length and embedded JPEG/PNG bitmaps are not read
    }
    h->palette.clear();
    if (bpp <= 8) {
        std::size_t max = std::size_t(1) << bpp;
        // Zero stands for a full palette, and larger counts are cut to what the depth can index,
        // 256 at 8 bpp.
        if (palCount == 0 || palCount > max) palCount = max;
        std::size_t need = maskEnd + palCount * palEntry;
        if (need > size) return ERROR_INVALID_DATA;
        // Entries are stored 4 bytes apart whatever their size in the file; only the three colour
        // bytes are copied.
        h->palette.resize(palCount * 4, 0);
        for (std::size_t i = 0; i < palCount; ++i) std::memcpy(&h->palette[i * 4], data + maskEnd + i * palEntry, 3);
    }
    // Rows are padded to 4 bytes: 3 pixels at 24 bpp are 72 bits, which round up to 12 bytes.
    h->rowBytes = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
    h->pixelOffset = off;
    // Dividing the remaining size avoids the overflow that multiplying rows by height could cause.
    // rowBytes is at least 4 because the width is positive.
    if (off < 14 + hs || off > size || (size - off) / h->rowBytes < static_cast<std::size_t>(hh)) return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

// Produces top-down rows of 4 bytes per pixel in the order blue, green, red, alpha, whatever the
// source depth. *out is untouched if the header is rejected.
DWORD DecodeBmp(const std::uint8_t* data, std::size_t size, Decoded* out) {
    BmpHeader h;
    DWORD err = ParseBmpHeader(data, size, &h);
    if (err != ERROR_SUCCESS) return err;
    const int w = h.width, hh = h.height;
    out->width = w;
    out->height = hh;
    out->bgra.assign(static_cast<std::size_t>(w) * hh * 4, 0);
    const std::size_t palCount = h.palette.size() / 4;
    for (int y = 0; y < hh; ++y) {
        // Bottom-up files store the last row first, so in an image 10 high, output row 0 reads
        // stored row 9.
        const std::uint8_t* row = data + h.pixelOffset + h.rowBytes * static_cast<std::size_t>(h.topDown ? y : hh - 1 - y);
        std::uint8_t* dst = out->bgra.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, dst += 4) {
            switch (h.bpp) {
                case 1:
                case 4:
                case 8: {
                    int perByte = 8 / h.bpp;
                    // The leftmost pixel sits in the highest bits: at 4 bpp, x = 0 shifts by 4 and
                    // x = 1 by 0.
                    int shift = 8 - h.bpp * (x % perByte + 1);
                    std::size_t idx = (row[x / perByte] >> shift) & ((1 << h.bpp) - 1);
                    // An index beyond a short palette keeps the zero fill and comes out as opaque
                    // black.
                    if (idx < palCount) std::memcpy(dst, &h.palette[idx * 4], 3);
                    dst[3] = 0xFF;
                    break;
                }
                case 16:
                case 32: {
                    std::uint32_t px = h.bpp == 16 ? U16(row + x * 2) : U32(row + x * 4);
                    // The masks are ordered red, green, blue, alpha, so they are taken in reverse
                    // for the output.
                    dst[0] = Channel(px, h.masks[2]);
                    dst[1] = Channel(px, h.masks[1]);
                    dst[2] = Channel(px, h.masks[0]);
                    dst[3] = h.masks[3] ? Channel(px, h.masks[3]) : 0xFF;
                    break;
                }
                case 24:
                    std::memcpy(dst, row + x * 3, 3);
                    dst[3] = 0xFF;
                    break;
            }
        }
    }
    out->codec = Codec::Bmp;
    out->hasAlpha = h.masks[3] != 0;
    switch (h.bpp) {
        case 1: out->format = PixelFormat1bppIndexed; break;
        case 4: out->format = PixelFormat4bppIndexed; break;
        case 8: out->format = PixelFormat8bppIndexed; break;
        case 16:
            // The format describes the source only; the pixels were already widened using the
            // actual masks.
            out->format = (h.masks[0] == 0xF800 && h.masks[1] == 0x07E0 && h.masks[2] == 0x1F) ? PixelFormat16bppRGB565
                                                                                               : PixelFormat16bppRGB555;
            break;
        case 24: out->format = PixelFormat24bppRGB; break;
        default: out->format = out->hasAlpha ? PixelFormat32bppARGB : PixelFormat32bppRGB; break;
    }
    out->dpiX = out->dpiY = 96;
    return ERROR_SUCCESS;
}

}  // namespace wce::imaging
