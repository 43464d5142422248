// The image object: information, drawing, thumbnails, locking, resize, rotation, flip and clone.
#include "platform/imaging/image.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/surface.h"

namespace wce::imaging {

namespace {

// Holds each picture as one array of premultiplied 0xAARRGGBB words and converts at the edges:
// LoadPixel and FromDecoded bring pixels in, StorePixel brings them out. LockBits and UnlockBits
// use that pair around a single lock per image. GetThumbnail and Resize go through Scaled, while
// Clone, Rotate and Flip copy pixels into a new Image and leave the source as it was. Conform cuts
// pixels down to what a format without alpha can hold, so that the pixels match the reported
// format after scaling or writing.
std::uint32_t Premultiply(std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) {
    // Adding 127 rounds to the nearest value: 201 at alpha 128 is 100.9, and (25728 + 127) / 255
    // gives 101.
    auto m = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | m(r) << 16 | m(g) << 8 | m(b);
}

std::uint32_t Unpremultiply(std::uint32_t p) {
    std::uint32_t a = p >> 24;
    // Fully transparent pixels have no colour to recover, and the division below needs a non-zero
    // alpha.
    if (a == 0) return 0;
    if (a == 255) return p;
    // The cap matters when a channel exceeds its alpha: 130 at alpha 128 gives 259, which would
    // spill into the next channel once shifted.
    auto u = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return a << 24 | u((p >> 16) & 0xFF) << 16 | u((p >> 8) & 0xFF) << 8 | u(p & 0xFF);
}

// Repeating the top bits in the low ones stretches the range to its full width: 31 becomes 248 | 7
// = 255, and 0 stays 0. W6 does the same for 63.
inline std::uint32_t W5(std::uint32_t v) { return v << 3 | v >> 2; }
inline std::uint32_t W6(std::uint32_t v) { return v << 2 | v >> 4; }

}  // namespace

// The formats that StorePixel and LoadPixel convert. They all take whole bytes, so callers may
// divide the format's bit size by 8 after this test.
bool DirectFormat(PixelFormatID f) {
    switch (f) {
        case PixelFormat16bppRGB565:
        case PixelFormat16bppRGB555:
        case PixelFormat24bppRGB:
        case PixelFormat32bppRGB:
        case PixelFormat32bppARGB:
        case PixelFormat32bppPARGB: return true;
        default: return false;
    }
}

// Writes 2, 3 or 4 bytes depending on f. The default branch copies the word unchanged, which suits
// premultiplied ARGB, so other formats have to be kept out with DirectFormat beforehand.
void StorePixel(std::uint32_t p, PixelFormatID f, std::uint8_t* out) {
    // Formats without alpha take the colour as composed over black (the premultiplied values).
    std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    switch (f) {
        case PixelFormat16bppRGB565: {
            // Low bits are cut off, not rounded: 0xFF8040 gives 31, 32 and 8, packed as 0xFC08.
            std::uint16_t v = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            // out may lie at any address in a caller's buffer, so the value is copied as bytes
            // instead of through a 16-bit pointer.
            std::memcpy(out, &v, 2);
            break;
        }
        case PixelFormat16bppRGB555: {
            std::uint16_t v = static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
            std::memcpy(out, &v, 2);
            break;
        }
        case PixelFormat24bppRGB: out[0] = b; out[1] = g; out[2] = r; break;
        case PixelFormat32bppRGB: {
            std::uint32_t v = 0xFF000000u | (p & 0xFFFFFF);
            std::memcpy(out, &v, 4);
            break;
        }
        case PixelFormat32bppARGB: {
            std::uint32_t v = Unpremultiply(p);
            std::memcpy(out, &v, 4);
            break;
        }
        default: std::memcpy(out, &p, 4); break;
    }
}

// The reverse of StorePixel: the result is premultiplied whatever the input, and formats without
// alpha come back with alpha 255.
std::uint32_t LoadPixel(const std::uint8_t* in, PixelFormatID f) {
    switch (f) {
        case PixelFormat16bppRGB565: {
            std::uint32_t v = in[0] | in[1] << 8;
            return 0xFF000000u | W5(v >> 11) << 16 | W6((v >> 5) & 0x3F) << 8 | W5(v & 0x1F);
        }
        case PixelFormat16bppRGB555: {
            std::uint32_t v = in[0] | in[1] << 8;
            return 0xFF000000u | W5((v >> 10) & 0x1F) << 16 | W5((v >> 5) & 0x1F) << 8 | W5(v & 0x1F);
        }
        case PixelFormat24bppRGB: return 0xFF000000u | in[2] << 16 | in[1] << 8 | in[0];
        case PixelFormat32bppRGB: return 0xFF000000u | in[2] << 16 | in[1] << 8 | in[0];
        case PixelFormat32bppARGB: return Premultiply(in[0], in[1], in[2], in[3]);
        default: {
            std::uint32_t v;
            std::memcpy(&v, in, 4);
            // A premultiplied colour channel can never exceed its alpha.
            std::uint32_t a = v >> 24;
            // 0x80FF2010 is read as 0x80802010.
            std::uint32_t r = std::min((v >> 16) & 0xFF, a), g = std::min((v >> 8) & 0xFF, a), b = std::min(v & 0xFF, a);
            return a << 24 | r << 16 | g << 8 | b;
        }
    }
}

Image::Image(int w, int h, PixelFormatID fmt, const GUID& r)
    : width(w), height(h), px(static_cast<std::size_t>(w) * h), format(fmt), raw(r) {}

Image::Image(int w, int h, PixelFormatID fmt, const GUID& r, Pixels pixels)
    : width(w), height(h), px(std::move(pixels)), format(fmt), raw(r) {}

static_assert(std::endian::native == std::endian::little, "pixel words are read as B, G, R, A bytes");

// Whoever calls this must write each pixel before the image is read; FromDecoded and Scaled do.
Image* Image::Unset(int w, int h, PixelFormatID fmt, const GUID& raw) {
    return new Image(w, h, fmt, raw, Pixels::Unset(static_cast<std::size_t>(w) * h));
}

Image* Image::FromDecoded(const Decoded& d) {
    // Indexed by the value of Codec, so the order here must follow the enum.
    static const GUID* raws[] = {&ImageFormatPNG, &ImageFormatJPEG, &ImageFormatBMP};
    auto* img = Unset(d.width, d.height, d.format, *raws[static_cast<int>(d.codec)]);
    std::uint32_t* out = img->px.data();
    const std::size_t n = img->px.size();
    const std::uint8_t* s = d.bgra.data();
    std::size_t i = 0;
    // Each pass copies a whole opaque run or converts one pixel, so i moves on every time. Alphas
    // FF FF 80 FF are handled as a copy of two, one conversion and a copy of one.
    while (i < n) {
        // Runs of opaque pixels are their own premultiplied words (B, G, R, A bytes): copied whole.
        std::size_t run = i;
        while (run < n && s[run * 4 + 3] == 0xFF) ++run;
        if (run > i) {
            std::memcpy(out + i, s + i * 4, (run - i) * 4);
            i = run;
            continue;
        }
        out[i] = Premultiply(s[i * 4], s[i * 4 + 1], s[i * 4 + 2], s[i * 4 + 3]);
        ++i;
    }
    // Zero, negative and NaN all fail the comparison and become 96, since GetPhysicalDimension
    // divides by this value.
    img->dpiX = d.dpiX > 0 ? d.dpiX : 96;
    img->dpiY = d.dpiY > 0 ? d.dpiY : 96;
    // The read-only flag marks pictures that came from a decoder; Scaled, Clone, Rotate and Flip
    // take it off their results.
    img->flags = ImageFlagsColorSpaceRGB | ImageFlagsReadOnly | (d.hasAlpha ? ImageFlagsHasAlpha : 0);
    return img;
}

HRESULT Image::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // IUnknown is answered with the IImage pointer whichever interface is asked, so callers can
    // compare IUnknown pointers to see whether they hold the same object.
    if (iid == IID_IUnknown || iid == IID_IImage) *out = static_cast<IImage*>(this);
    else if (iid == IID_IBitmapImage) *out = static_cast<IBitmapImage*>(this);
    else if (iid == IID_IBasicBitmapOps) *out = static_cast<IBasicBitmapOps*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG Image::AddRef() { return ++refs_; }

ULONG Image::Release() {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
}

HRESULT Image::GetPhysicalDimension(SIZE* size) {
    if (!size) return E_POINTER;
    // The result is in 0.01 mm, 2540 to the inch: 96 pixels at 96 dpi give 2540.
    size->cx = static_cast<LONG>(std::lround(width * 2540.0 / dpiX));
    size->cy = static_cast<LONG>(std::lround(height * 2540.0 / dpiY));
    return S_OK;
}

HRESULT Image::GetImageInfo(ImageInfo* info) {
    if (!info) return E_POINTER;
    // Fields that are not assigned below reach the caller as zero.
    std::memset(info, 0, sizeof *info);
    info->RawDataFormat = raw;
    info->PixelFormat = format;
    info->Width = static_cast<UINT>(width);
    info->Height = static_cast<UINT>(height);
    info->TileWidth = static_cast<UINT>(width);
    info->TileHeight = 1;
    info->Xdpi = dpiX;
    info->Ydpi = dpiY;
    info->Flags = flags;
    return S_OK;
}

HRESULT Image::SetImageFlags(UINT f) {
    flags = f;
    return S_OK;
}

HRESULT Image::Draw(HDC hdc, const RECT* dst, const RECT* src) {
    if (!hdc || !dst) return E_INVALIDARG;
    int sx = 0, sy = 0, sw = width, sh = height;
    if (src) {
        // The source rectangle is given in 0.01 mm.
        sx = static_cast<int>(std::lround(src->left * dpiX / 2540.0));
        sy = static_cast<int>(std::lround(src->top * dpiY / 2540.0));
        // The far edge is rounded before the start is taken off, so source rectangles that touch
        // in 0.01 mm also touch in pixels. At 96 dpi the span from 0 to 1270 is 48 pixels.
        sw = static_cast<int>(std::lround(src->right * dpiX / 2540.0)) - sx;
        sh = static_cast<int>(std::lround(src->bottom * dpiY / 2540.0)) - sy;
        // Once sw and sh are known to be positive, comparing with width - sw avoids the sum sx +
        // sw, which could overflow. A rectangle that leaves the picture is refused, not clipped.
        if (sx < 0 || sy < 0 || sw <= 0 || sh <= 0 || sx > width - sw || sy > height - sh) return E_INVALIDARG;
    }
    int w = dst->right - dst->left, h = dst->bottom - dst->top;
    // An empty or reversed target draws nothing and counts as success.
    if (w <= 0 || h <= 0) return S_OK;
    // Drawing only reads the pixels: a shared view stays shared.
    const Pixels& pixels = px;
    gdi::Surface s{reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(pixels.data())), width, height, width * 4,
                   gdi::Format::Bgra32};
    bool scaled = w != sw || h != sh;
    return gdi::DrawSurface(hdc, dst->left, dst->top, w, h, s, sx, sy, sw, sh, scaled) ? S_OK : E_FAIL;
}

// Returns a new Image and leaves this one unchanged. A zero fmt keeps the present format.
Image* Image::Scaled(int w, int h, PixelFormatID fmt, bool smooth) const {
    // Every pixel is written below, by the copy or by the scaling.
    auto* img = (w == width && h == height) ? new Image(w, h, format, raw) : Unset(w, h, format, raw);
    img->dpiX = dpiX;
    img->dpiY = dpiY;
    img->flags = flags & ~ImageFlagsReadOnly;
    if (w == width && h == height) {
        // At equal size no filter runs, so the pixels pass through exactly.
        img->px = px;
    } else {
        // pixman's a8r8g8b8 is premultiplied like px, so both buffers are used in place. The
        // const_cast serves pixman's signature; the source is just read.
        pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
                                                      const_cast<std::uint32_t*>(px.data()), width * 4);
        pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, img->px.data(), w * 4);
        pixman_transform_t tr;
        pixman_transform_init_identity(&tr);
        // The transform leads from target back to source, so the factor is source over target in
        // 16.16 fixed point: 200 to 100 gives 131072, which is 2.0. The shift is done in 64 bits
        // because a width of 32768 would overflow 32.
        tr.matrix[0][0] = static_cast<pixman_fixed_t>((static_cast<std::int64_t>(width) << 16) / w);
        tr.matrix[1][1] = static_cast<pixman_fixed_t>((static_cast<std::int64_t>(height) << 16) / h);
        pixman_image_set_transform(si, &tr);
        pixman_image_set_filter(si, smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
        // Bilinear samples at the border reach past the edge. Repeating the edge pixels keeps
        // transparent black from being mixed in and fading the border.
        pixman_image_set_repeat(si, PIXMAN_REPEAT_PAD);
        pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, di, 0, 0, 0, 0, 0, 0, w, h);
        pixman_image_unref(si);
        pixman_image_unref(di);
    }
    // Needed even when the format stays the same, since filtering makes colours that a 16-bit
    // format cannot hold.
    img->Conform(fmt ? fmt : format);
    return img;
}

// Formats with alpha return before the loop, so their pixels stay at 8 bits a channel, even for
// ARGB1555. A format without alpha that StorePixel does not know is kept as opaque 32-bit colour
// but still reported as fmt.
void Image::Conform(PixelFormatID fmt) {
    format = fmt;
    bool alpha = fmt == PixelFormat32bppARGB || fmt == PixelFormat32bppPARGB || fmt == PixelFormat16bppARGB1555;
    if (alpha) return;
    flags &= ~ImageFlagsHasAlpha;
    PixelFormatID store = DirectFormat(fmt) ? fmt : PixelFormat32bppRGB;
    for (auto& p : px) {
        std::uint8_t b[4];
        // The trip through the stored bytes drops what the format cannot hold: blue 0x85 in RGB565
        // comes back as 0x84. A second trip changes nothing more.
        StorePixel(p, store, b);
        p = LoadPixel(b, store);
    }
}

HRESULT Image::GetThumbnail(UINT w, UINT h, IImage** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // One zero side is enough to have both worked out here; the other value is then ignored.
    if (w == 0 || h == 0) {
        // Unspecified: 120 pixels on the longer side, keeping the proportions.
        double k = 120.0 / std::max(width, height);
        // 480 x 240 gives 120 x 60. The lower bound of 1 keeps a 2000 x 10 strip, whose height
        // comes to 0.6, from ending up with no rows.
        w = std::max(1u, static_cast<UINT>(width * k));
        h = std::max(1u, static_cast<UINT>(height * k));
    }
    // This bound is fixed and does not follow SetDecodeLimit.
    if (w > 65535 || h > 65535 || static_cast<std::uint64_t>(w) * h > 64ull * 1024 * 1024) return E_INVALIDARG;
    *out = static_cast<IImage*>(Scaled(static_cast<int>(w), static_cast<int>(h), 0, true));
    return S_OK;
}

HRESULT Image::GetSize(SIZE* size) {
    if (!size) return E_POINTER;
    *size = SIZE{width, height};
    return S_OK;
}

HRESULT Image::GetPixelFormatID(PixelFormatID* f) {
    if (!f) return E_POINTER;
    *f = format;
    return S_OK;
}

HRESULT Image::LockBits(const RECT* rect, UINT lflags, PixelFormatID fmt, BitmapData* data) {
    if (!data || !(lflags & (ImageLockModeRead | ImageLockModeWrite))) return E_INVALIDARG;
    // One lock at a time: the buffer, rectangle, flags and format of the lock are single fields
    // that UnlockBits reads back.
    if (locked_) return E_FAIL;
    // An image whose own format cannot be stored directly is handed out as 32-bit ARGB.
    if (fmt == PixelFormatDontCare) fmt = DirectFormat(format) ? format : PixelFormat32bppARGB;
    if (!DirectFormat(fmt)) return E_NOTIMPL;
    RECT r = rect ? *rect : RECT{0, 0, width, height};
    if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.left >= r.right || r.top >= r.bottom)
        return E_INVALIDARG;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int bpp = static_cast<int>(GetPixelFormatSize(fmt) / 8);
    std::uint8_t* base;
    int stride;
    // With this flag the pixels go to the caller's buffer at the caller's stride; without it they
    // go to lockBuf_, which belongs to the image.
    if (lflags & ImageLockModeUserInputBuf) {
        if (!data->Scan0 || std::abs(data->Stride) < w * bpp) return E_INVALIDARG;
        base = static_cast<std::uint8_t*>(data->Scan0);
        stride = data->Stride;
    } else {
        // Rows are padded to 4 bytes: 5 pixels of 3 bytes make 15, rounded up to 16.
        stride = (w * bpp + 3) & ~3;
        // A lock for writing alone starts from zeros, and UnlockBits loads the whole rectangle
        // back, so pixels the caller skips do not keep their old values.
        lockBuf_.assign(static_cast<std::size_t>(stride) * h, 0);
        base = lockBuf_.data();
    }
    const Pixels& pixels = px;
    if (lflags & ImageLockModeRead)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                StorePixel(pixels[static_cast<std::size_t>(r.top + y) * width + r.left + x], fmt,
                           base + static_cast<std::ptrdiff_t>(y) * stride + x * bpp);
    data->Width = static_cast<UINT>(w);
    data->Height = static_cast<UINT>(h);
    data->Stride = stride;
    data->PixelFormat = fmt;
    data->Scan0 = base;
    data->Reserved = 0;
    // Set after the last refusal, so a failed call leaves the image unlocked.
    locked_ = true;
    lockRect_ = r;
    lockFlags_ = lflags;
    lockFormat_ = fmt;
    return S_OK;
}

HRESULT Image::UnlockBits(const BitmapData* data) {
    if (!data) return E_INVALIDARG;
    if (!locked_) return E_FAIL;
    locked_ = false;
    // A lock taken just for reading ends without touching px.
    if (lockFlags_ & ImageLockModeWrite) {
        const int w = lockRect_.right - lockRect_.left, h = lockRect_.bottom - lockRect_.top;
        const int bpp = static_cast<int>(GetPixelFormatSize(lockFormat_) / 8);
        const auto* base = static_cast<const std::uint8_t*>(data->Scan0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[static_cast<std::size_t>(lockRect_.top + y) * width + lockRect_.left + x] =
                    LoadPixel(base + static_cast<std::ptrdiff_t>(y) * data->Stride + x * bpp, lockFormat_);
        // The lock's format may be finer than the image's, as when ARGB is written into an RGB565
        // picture, so the pixels are cut down again.
        Conform(format);
    }
    // Scan0 from a lock without a caller's buffer points in here and must not be used after this.
    lockBuf_.clear();
    return S_OK;
}

HRESULT Image::Clone(const RECT* rect, IBitmapImage** out, BOOL) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // No rectangle means the whole picture; an empty one, or one that reaches outside, is refused.
    RECT r = rect ? *rect : RECT{0, 0, width, height};
    if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.left >= r.right || r.top >= r.bottom)
        return E_INVALIDARG;
    auto* img = new Image(r.right - r.left, r.bottom - r.top, format, raw);
    img->dpiX = dpiX;
    img->dpiY = dpiY;
    img->flags = flags & ~ImageFlagsReadOnly;
    const Pixels& pixels = px;
    // Copied row by row because the two widths may differ. The format is the same on both sides,
    // so the pixels need no conversion.
    for (int y = 0; y < img->height; ++y)
        std::memcpy(&img->px[static_cast<std::size_t>(y) * img->width],
                    pixels.data() + static_cast<std::size_t>(r.top + y) * width + r.left, img->width * 4);
    *out = static_cast<IBitmapImage*>(img);
    return S_OK;
}

HRESULT Image::Rotate(float angle, InterpolationHint, IBitmapImage** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Brings the angle into one turn: 450 becomes 90, and -90 becomes 270.
    float a = std::fmod(angle, 360.0f);
    if (a < 0) a += 360.0f;
    int quarter = static_cast<int>(a / 90.0f);
    // Multiples of 90 up to 360 are exact in a float, so comparing for equality is enough.
    if (a != quarter * 90.0f) return E_NOTIMPL;  // only quarter turns
    bool swap = quarter % 2 == 1;
    auto* img = new Image(swap ? height : width, swap ? width : height, format, raw);
    // The axes trade places on odd quarters, so their resolutions do too, and the physical size
    // turns with the picture.
    img->dpiX = swap ? dpiY : dpiX;
    img->dpiY = swap ? dpiX : dpiY;
    img->flags = flags & ~ImageFlagsReadOnly;
    const int nw = img->width, nh = img->height;
    const Pixels& pixels = px;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int nx, ny;
            // One turn of a 3 x 2 picture makes it 2 x 3, and pixel (0, 0) goes to (1, 0), the new
            // top right corner. A tiny negative angle that rounds to 360 gives quarter 4 and takes
            // the default, a plain copy.
            switch (quarter) {
                case 1: nx = height - 1 - y; ny = x; break;           // 90 clockwise
                case 2: nx = width - 1 - x; ny = height - 1 - y; break;
                case 3: nx = y; ny = width - 1 - x; break;            // 270 clockwise
                default: nx = x; ny = y; break;
            }
            img->px[static_cast<std::size_t>(ny) * nw + nx] = pixels[static_cast<std::size_t>(y) * width + x];
        }
    (void)nh;
    *out = static_cast<IBitmapImage*>(img);
    return S_OK;
}

// With both flags set the result equals a half turn; with neither it is a plain copy.
HRESULT Image::Flip(BOOL flipX, BOOL flipY, IBitmapImage** out) {
    if (!out) return E_POINTER;
    auto* img = new Image(width, height, format, raw);
    img->dpiX = dpiX;
    img->dpiY = dpiY;
    img->flags = flags & ~ImageFlagsReadOnly;
    const Pixels& pixels = px;
    // Walks the source in order and mirrors the target position: in a row of 4, flipX sends x = 0
    // to 3.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img->px[static_cast<std::size_t>(flipY ? height - 1 - y : y) * width + (flipX ? width - 1 - x : x)] =
                pixels[static_cast<std::size_t>(y) * width + x];
    *out = static_cast<IBitmapImage*>(img);
    return S_OK;
}

HRESULT Image::Resize(UINT w, UINT h, PixelFormatID fmt, InterpolationHint hint, IBitmapImage** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Unlike in GetThumbnail, a zero side is an error here and does not stand for a default.
    if (w == 0 || h == 0 || w > 65535 || h > 65535 || static_cast<std::uint64_t>(w) * h > 64ull * 1024 * 1024)
        return E_INVALIDARG;
    *out = static_cast<IBitmapImage*>(
        Scaled(static_cast<int>(w), static_cast<int>(h), fmt, hint != InterpolationHintNearestNeighbor));
    return S_OK;
}

}  // namespace wce::imaging
