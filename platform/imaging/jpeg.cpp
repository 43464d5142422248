// JPEG decoding with libjpeg-turbo (baseline and progressive; grey, YCbCr, CMYK) to BGRA.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>

#include "platform/imaging/decode.h"

namespace wce::imaging {
namespace {

// The callbacks get only cinfo.err, which points at pub, and cast it back to ErrorMgr, so pub must
// stay the first member.
struct ErrorMgr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool truncated;
};

// libjpeg requires that error_exit does not return: the jump lands at the setjmp in DecodeJpeg,
// which then goes on to its cleanup.
void ErrorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorMgr*>(c->err)->jump, 1); }
// Negative levels are warnings. Those other than an early end are ignored and decoding goes on.
void EmitMessage(j_common_ptr c, int level) {
    // A file that ends early decodes as grey filler in libjpeg; such a file is refused instead.
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<ErrorMgr*>(c->err)->truncated = true;
}
// Replaces the default handler, which prints to stderr.
void OutputMessage(j_common_ptr) {}

}  // namespace

DWORD DecodeJpeg(const std::uint8_t* data, std::size_t size, Decoded* out) {
    jpeg_decompress_struct cinfo{};
    ErrorMgr err{};
    // Fills in all the default handlers, so the three replacements below must come after it.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
    // Volatile because it changes between setjmp and a possible longjmp. It starts as a failure,
    // so a jump from inside libjpeg reports invalid data.
    volatile DWORD result = ERROR_INVALID_DATA;
    // The pointer is set before setjmp and never changed, so it is still valid for the delete
    // after a jump.
    std::vector<std::uint8_t>* row = new std::vector<std::uint8_t>;
    if (setjmp(err.jump) == 0) {
        jpeg_create_decompress(&cinfo);
        // Whole-image buffers (progressive files) may not grow without bound.
        cinfo.mem->max_memory_to_use = 512l * 1024 * 1024;
        if (size > 0xFFFFFFFFu) ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
        jpeg_read_header(&cinfo, TRUE);
        // Tested on the header alone, before any buffer is sized from the dimensions.
        if (!WithinLimit(cinfo.image_width, cinfo.image_height)) {
            result = ERROR_NOT_ENOUGH_MEMORY;
            ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
        }
        // libjpeg turns YCCK into CMYK but neither into RGB, so these two are converted by hand
        // below; the rest come out as BGRA with A = 255.
        bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
        out->width = w;
        out->height = h;
        out->bgra.assign(static_cast<std::size_t>(w) * h * 4, 0);
        row->resize(static_cast<std::size_t>(w) * cinfo.output_components);
        // EmitMessage only sets a flag and returns, so the loop has to test it.
        while (cinfo.output_scanline < cinfo.output_height && !err.truncated) {
            std::uint8_t* dst = out->bgra.data() + static_cast<std::size_t>(cinfo.output_scanline) * w * 4;
            JSAMPROW rp = cmyk ? row->data() : dst;
            if (jpeg_read_scanlines(&cinfo, &rp, 1) != 1) break;
            if (cmyk) {
                // Adobe writes inverted CMYK: each channel times K gives the colour.
                bool inverted = cinfo.saw_Adobe_marker;
                for (int x = 0; x < w; ++x) {
                    const std::uint8_t* p = row->data() + x * 4;
                    int c = p[0], m = p[1], y = p[2], k = p[3];
                    // After this step 255 means no ink. With c = 0 and k = 55 stored plainly they
                    // become 255 and 200, and red is 255 * 200 / 255 = 200.
                    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                    dst[x * 4 + 0] = static_cast<std::uint8_t>(y * k / 255);
                    dst[x * 4 + 1] = static_cast<std::uint8_t>(m * k / 255);
                    dst[x * 4 + 2] = static_cast<std::uint8_t>(c * k / 255);
                    dst[x * 4 + 3] = 0xFF;
                }
            }
        }
        if (!err.truncated && cinfo.output_scanline == cinfo.output_height) {
            out->codec = Codec::Jpeg;
            out->hasAlpha = false;
            out->format = PixelFormat24bppRGB;
            out->dpiX = out->dpiY = 96;
            if (cinfo.density_unit == 1 && cinfo.X_density && cinfo.Y_density) {
                out->dpiX = cinfo.X_density;
                out->dpiY = cinfo.Y_density;
            } else if (cinfo.density_unit == 2 && cinfo.X_density && cinfo.Y_density) {
                // Unit 2 is dots per centimetre: 118 becomes 299.72 dpi.
                out->dpiX = cinfo.X_density * 2.54;
                out->dpiY = cinfo.Y_density * 2.54;
            }
            result = ERROR_SUCCESS;
        }
    }
    delete row;
    jpeg_destroy_decompress(&cinfo);
    // Rows decoded before a failure are dropped, so the caller never gets half a picture.
    if (result != ERROR_SUCCESS) {
        out->bgra.clear();
        out->width = out->height = 0;
    }
    return result;
}

}  // namespace wce::imaging
