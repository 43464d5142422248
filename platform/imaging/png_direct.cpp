// PNG decoding of the usual pictures (RGB or RGBA, not interlaced) in one inflate, without libpng.
#include <libdeflate.h>

#include <cstring>
#include <memory>

#include "platform/imaging/decode.h"

namespace wce::imaging {
namespace {

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool Is(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* Decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(libdeflate_alloc_decompressor());
    return d.get();
}

std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes one row's filter in place (prev: the row above, already unfiltered, or zeros).
bool Unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp) {
    switch (filter) {
        case 0: return true;
        case 1:
            for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
            return true;
        case 2:
            for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
            return true;
        case 3:
            for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
            for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
            return true;
        case 4:
            for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
            for (std::size_t i = bpp; i < n; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
            return true;
        default: return false;
    }
}

}  // namespace

bool DecodePngDirect(const std::uint8_t* data, std::size_t size, Decoded* out) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 + 25 || std::memcmp(data, kSignature, 8) != 0) return false;
    std::uint32_t width = 0, height = 0;
    int colour = -1, depth = 0;
    bool trns = false, phys = false, ended = false;
    std::uint16_t key[3] = {0, 0, 0};  // the RGB colour tRNS makes transparent
    double dpiX = 96, dpiY = 96;
    const std::uint8_t* idat = nullptr;  // the first IDAT's data
    std::size_t idatBytes = 0;
    std::vector<std::uint8_t> joined;    // the image data when it spans several IDAT chunks
    int idatState = 0;                   // 0 before the image data, 1 in it, 2 after it
    std::size_t pos = 8;
    for (bool first = true; !ended; first = false) {
        if (size - pos < 12) return false;
        const std::uint32_t len = Be32(data + pos);
        const std::uint8_t* type = data + pos + 4;
        if (len > size - pos - 12) return false;
        const std::uint8_t* body = type + 4;
        for (int i = 0; i < 4; ++i)
            if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
        if (libdeflate_crc32(0, type, 4 + std::size_t{len}) != Be32(body + len)) return false;
        const bool isIdat = Is(type, "IDAT");
        if (idatState == 1 && !isIdat) idatState = 2;
        if (first != Is(type, "IHDR")) return false;
        if (first) {
            if (len != 13) return false;
            width = Be32(body);
            height = Be32(body + 4);
            depth = body[8];
            colour = body[9];
            // 8 or 16 bits a sample, RGB or RGBA, deflate, the adaptive filters, not interlaced.
            if ((depth != 8 && depth != 16) || (colour != 2 && colour != 6) || body[10] || body[11] || body[12])
                return false;
            if (!width || !height || width > 65535 || height > 65535 || !WithinLimit(width, height)) return false;
        } else if (isIdat) {
            if (idatState == 2) return false;
            if (idatState == 0) {
                idat = body;
                idatBytes = len;
                idatState = 1;
            } else {
                if (joined.empty()) joined.assign(idat, idat + idatBytes);
                joined.insert(joined.end(), body, body + len);
            }
        } else if (Is(type, "IEND")) {
            if (idatState == 0 || len != 0) return false;
            ended = true;
        } else if (Is(type, "tRNS")) {
            if (idatState != 0 || trns || colour != 2 || len != 6) return false;
            for (int i = 0; i < 3; ++i) key[i] = static_cast<std::uint16_t>(body[2 * i] << 8 | body[2 * i + 1]);
            if (depth == 8 && (key[0] > 255 || key[1] > 255 || key[2] > 255)) return false;
            trns = true;
        } else if (Is(type, "pHYs")) {
            if (idatState != 0 || phys || len != 9) return false;
            const std::uint32_t resX = Be32(body), resY = Be32(body + 4);
            if (body[8] == 1 && resX && resY) {
                dpiX = resX * 0.0254;
                dpiY = resY * 0.0254;
            }
            phys = true;
        } else if (!(type[0] & 0x20) || Is(type, "IHDR")) {
            return false;  // a critical chunk this path does not know (a palette among them), or a second header
        }
        pos += 12 + std::size_t{len};
    }
    if (!joined.empty()) {
        idat = joined.data();
        idatBytes = joined.size();
    }
    const std::size_t channels = colour == 6 ? 4 : 3, bpp = channels * (depth / 8);
    const std::size_t rowBytes = width * bpp;
    const std::size_t rawBytes = (rowBytes + 1) * height;
    std::unique_ptr<std::uint8_t[]> raw(new std::uint8_t[rawBytes]);
    libdeflate_decompressor* inflater = Decompressor();
    std::size_t inUsed = 0, outMade = 0;
    if (!inflater ||
        libdeflate_zlib_decompress_ex(inflater, idat, idatBytes, raw.get(), rawBytes, &inUsed, &outMade) !=
            LIBDEFLATE_SUCCESS ||
        inUsed != idatBytes || outMade != rawBytes)
        return false;
    std::vector<std::uint8_t> zeros(rowBytes, 0);
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    const std::uint8_t* prev = zeros.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = raw.get() + y * (rowBytes + 1);
        if (!Unfilter(row[0], row + 1, prev, rowBytes, bpp)) return false;
        const std::uint8_t* s = row + 1;
        std::uint8_t* d = bgra.data() + static_cast<std::size_t>(y) * width * 4;
        if (depth == 16) {
            // 16-bit samples to the nearest 8-bit value (v * 255 / 65535, rounded), as libpng scales them.
            auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(s[2 * i] << 8 | s[2 * i + 1]); };
            auto scale = [](std::uint32_t v) { return static_cast<std::uint8_t>((v * 255 + 32767) / 65535); };
            for (std::uint32_t x = 0; x < width; ++x, s += bpp, d += 4) {
                d[0] = scale(at(2));
                d[1] = scale(at(1));
                d[2] = scale(at(0));
                if (channels == 4) d[3] = scale(at(3));
                else d[3] = trns && at(0) == key[0] && at(1) == key[1] && at(2) == key[2] ? 0 : 0xFF;
            }
        } else if (channels == 4) {
            for (std::uint32_t x = 0; x < width; ++x, s += 4, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = s[3];
            }
        } else {
            for (std::uint32_t x = 0; x < width; ++x, s += 3, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = trns && s[0] == key[0] && s[1] == key[1] && s[2] == key[2] ? 0 : 0xFF;
            }
        }
        prev = row + 1;
    }
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->bgra = std::move(bgra);
    out->hasAlpha = colour == 6 || trns;
    out->codec = Codec::Png;
    out->format = out->hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    out->dpiX = dpiX;
    out->dpiY = dpiY;
    return true;
}

}  // namespace wce::imaging
