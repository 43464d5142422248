// Decoders of PNG, JPEG and BMP data into straight (not premultiplied) BGRA pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/imaging.h"

namespace wce::imaging {

enum class Codec { Png, Jpeg, Bmp };

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;  // top row first, width * 4 bytes a row, alpha not premultiplied
    bool hasAlpha = false;           // the file carries transparency
    Codec codec = Codec::Png;
    PixelFormatID format = PixelFormat32bppARGB;  // what the file holds, as reported in ImageInfo
    double dpiX = 96, dpiY = 96;
};

// Decodes an image file's bytes; the kind is found from the data. Returns ERROR_SUCCESS,
// ERROR_BAD_FORMAT (not an image this layer reads), ERROR_INVALID_DATA (corrupt or truncated) or
// ERROR_NOT_ENOUGH_MEMORY (larger than the pixel limit). Never crashes on any input.
DWORD DecodeImage(const std::uint8_t* data, std::size_t size, Decoded* out);
DWORD DecodePng(const std::uint8_t* data, std::size_t size, Decoded* out);
// The usual PNG pictures (RGB or RGBA of 8 or 16 bits, not interlaced, nothing out of the ordinary) decoded
// without libpng, as DecodePng decodes them; false (out untouched) for any other file, which
// DecodePng leaves to libpng. The caller has checked that every chunk fits in the data.
bool DecodePngDirect(const std::uint8_t* data, std::size_t size, Decoded* out);
// Any PNG file through libpng (what DecodePng does with the files DecodePngDirect leaves).
DWORD DecodePngWithLibpng(const std::uint8_t* data, std::size_t size, Decoded* out);
DWORD DecodeJpeg(const std::uint8_t* data, std::size_t size, Decoded* out);
DWORD DecodeBmp(const std::uint8_t* data, std::size_t size, Decoded* out);

// A BMP file's header, as read by SHLoadDIBitmap.
struct BmpHeader {
    int width = 0, height = 0;  // height positive
    bool topDown = false;
    int bpp = 0;
    DWORD compression = 0;
    DWORD masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::size_t pixelOffset = 0, rowBytes = 0;
    std::vector<std::uint8_t> palette;  // BGRx entries
};
DWORD ParseBmpHeader(const std::uint8_t* data, std::size_t size, BmpHeader* out);

// Largest image decoded, in pixels (64 M by default; the fuzz targets lower it).
void SetDecodeLimit(std::uint64_t pixels);
bool WithinLimit(std::uint64_t width, std::uint64_t height);

}  // namespace wce::imaging
