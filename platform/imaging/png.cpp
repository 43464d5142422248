// PNG decoding to 8-bit BGRA: the usual pictures directly (png_direct.cpp), all others with libpng.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/imaging/decode.h"

namespace wce::imaging {
namespace {

// The read position in the caller's bytes. pos never passes size, so size - pos cannot wrap.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// png_error does not return, so the copy runs only when all n bytes are there.
void ReadFn(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (n > r->size - r->pos) png_error(png, "truncated");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

// libpng requires that this does not return; control resumes at the setjmp in DecodePngWithLibpng.
void ErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningFn(png_structp, png_const_charp) {}

// Every chunk must fit in the data: a claimed length past the end is a truncated or hostile file,
// refused before any buffer is sized from it.
bool ChunksFit(const std::uint8_t* data, std::size_t size) {
    // Starts after the 8 signature bytes, whose values are not compared here. Each chunk has 12
    // bytes besides its data (length, type, CRC): a 13-byte IHDR at 8 puts the next chunk at 33.
    std::size_t pos = 8;
    while (pos + 12 <= size) {
        std::uint32_t len = std::uint32_t(data[pos]) << 24 | data[pos + 1] << 16 | data[pos + 2] << 8 | data[pos + 3];
        // The loop condition keeps this subtraction from wrapping, and adding len to pos instead
        // could overflow a 32-bit size_t.
        if (len > size - pos - 12) return false;
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return true;
        pos += 12 + static_cast<std::size_t>(len);
    }
    // Running out of data before IEND counts as truncated.
    return false;
}

// Text, colour profile and palette-suggestion chunks are not used: libpng skips them unread.
const png_byte kIgnored[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0,
                             'i', 'C', 'C', 'P', 0, 's', 'P', 'L', 'T', 0};

}  // namespace

// When the direct decoder returns false, libpng decodes the same bytes from the start.
DWORD DecodePng(const std::uint8_t* data, std::size_t size, Decoded* out) {
    if (size < 8 || !ChunksFit(data, size)) return ERROR_INVALID_DATA;
    if (DecodePngDirect(data, size, out)) return ERROR_SUCCESS;
    return DecodePngWithLibpng(data, size, out);
}

DWORD DecodePngWithLibpng(const std::uint8_t* data, std::size_t size, Decoded* out) {
    if (size < 8 || !ChunksFit(data, size)) return ERROR_INVALID_DATA;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
    if (!png) return ERROR_NOT_ENOUGH_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    Reader reader{data, size, 0};
    // Everything that must survive a longjmp lives outside the protected block.
    Decoded* d = out;
    std::vector<png_bytep>* rows = new std::vector<png_bytep>;
    // Volatile because it is written after setjmp and read after a possible longjmp.
    volatile DWORD result = ERROR_INVALID_DATA;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &reader, ReadFn);
        png_set_user_limits(png, 65535, 65535);
        // A chunk's claimed length must not make us allocate without bound (hostile files).
        png_set_chunk_malloc_max(png, 16u * 1024 * 1024);
        png_set_chunk_cache_max(png, 1000);
        // The 5 counts the names in kIgnored, each four letters and a zero byte; a name added
        // there must raise it.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored, 5);
        png_read_info(png, info);
        png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        if (!WithinLimit(w, h)) {
            result = ERROR_NOT_ENOUGH_MEMORY;
            png_error(png, "too large");
        }
        int colour = png_get_color_type(png, info);
        int depth = png_get_bit_depth(png, info);
        // A tRNS chunk gives transparency to colour types without an alpha channel. png_set_expand
        // below turns it into real alpha, so it counts as alpha here.
        bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        d->hasAlpha = (colour & PNG_COLOR_MASK_ALPHA) || trns;
        d->codec = Codec::Png;
        d->format = d->hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
        png_uint_32 resX, resY;
        int unit;
        if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX && resY) {
            // pHYs holds pixels per metre: 3780 becomes 96.012 dpi.
            d->dpiX = resX * 0.0254;
            d->dpiY = resY * 0.0254;
        } else {
            d->dpiX = d->dpiY = 96;
        }
        // Palette entries become RGB, grey below 8 bits becomes 8-bit, and tRNS becomes alpha.
        // With the steps below, every colour type ends as four bytes per pixel.
        png_set_expand(png);
        if (depth == 16) png_set_scale_16(png);
        // Palette images carry the colour bit too, so only true grey gets here.
        if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        png_set_bgr(png);
        if (!d->hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        // Lets png_read_image run all the passes of an interlaced file. Like the other transforms,
        // it must be set before png_read_update_info, which computes the final row size.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // Each row pointer below has room for exactly w * 4 bytes, so a longer row would write
        // past its place.
        if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) png_error(png, "unexpected layout");
        d->width = static_cast<int>(w);
        d->height = static_cast<int>(h);
        d->bgra.assign(static_cast<std::size_t>(w) * h * 4, 0);
        rows->resize(h);
        // These point into bgra, which must not be resized until the image is read.
        for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = d->bgra.data() + static_cast<std::size_t>(y) * w * 4;
        png_read_image(png, rows->data());
        // Reads on to IEND, so an error raised after the pixels still refuses the file.
        png_read_end(png, nullptr);
        result = ERROR_SUCCESS;
    }
    delete rows;
    png_destroy_read_struct(&png, &info, nullptr);
    if (result != ERROR_SUCCESS) {
        out->bgra.clear();
        out->width = out->height = 0;
    }
    return result;
}

}  // namespace wce::imaging
