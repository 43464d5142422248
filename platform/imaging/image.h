// The one image object behind IImage, IBitmapImage and IBasicBitmapOps: premultiplied 32-bpp pixels.
#pragma once

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "platform/imaging/decode.h"

namespace wce::imaging {

// The pixels of an image: owned, or a read-only view of memory another owner keeps alive (a mapped
// file of the decode cache, shared by every program that shows the picture). The first write (a
// non-const access) copies a view into pixels of the image's own; reads through a const reference
// never do.
class Pixels {
public:
    Pixels() = default;
    explicit Pixels(std::size_t n) : own_(n, 0) {}
    // Pixels the caller writes whole before reading them: not cleared first.
    static Pixels Unset(std::size_t n) {
        Pixels p;
        p.own_.resize(n);
        return p;
    }
    Pixels(std::shared_ptr<const void> keep, const std::uint32_t* view, std::size_t n)
        : keep_(std::move(keep)), view_(view), n_(n) {}

    std::size_t size() const { return view_ ? n_ : own_.size(); }
    const std::uint32_t* data() const { return view_ ? view_ : own_.data(); }
    std::uint32_t* data() {
        Own();
        return own_.data();
    }
    std::uint32_t operator[](std::size_t i) const { return data()[i]; }
    std::uint32_t& operator[](std::size_t i) {
        Own();
        return own_[i];
    }
    std::uint32_t* begin() { return data(); }
    std::uint32_t* end() {
        Own();
        return own_.data() + own_.size();
    }
    // Whether the pixels are still the shared view.
    bool Shared() const { return view_ != nullptr; }

private:
    void Own() {
        if (!view_) return;
        own_.assign(view_, view_ + n_);
        view_ = nullptr;
        n_ = 0;
        keep_.reset();
    }
    // Growing leaves new pixels unset (Unset); every other path fills them.
    template <class T>
    struct NoClear : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = NoClear<U>;
        };
        NoClear() = default;
        template <class U>
        NoClear(const NoClear<U>&) noexcept {}
        template <class U, class... A>
        void construct(U* p, A&&... a) {
            if constexpr (sizeof...(A) == 0) ::new (static_cast<void*>(p)) U;
            else ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
    };
    std::vector<std::uint32_t, NoClear<std::uint32_t>> own_;
    std::shared_ptr<const void> keep_;
    const std::uint32_t* view_ = nullptr;
    std::size_t n_ = 0;
};

// Pixels are held as premultiplied B, G, R, A bytes (0xAARRGGBB words), whatever format the image
// reports: decoded PNGs are therefore premultiplied, and drawing them blends them as AlphaBlend does
// with AC_SRC_ALPHA. Formats without alpha are held with A = 255 and, for 16-bpp formats, with the
// colours the format can hold (so reading them back in that format is exact).
class Image final : public IImage, public IBitmapImage, public IBasicBitmapOps {
public:
    Image(int w, int h, PixelFormatID fmt, const GUID& raw);
    Image(int w, int h, PixelFormatID fmt, const GUID& raw, Pixels pixels);
    // An image whose pixels the caller writes whole before they are read.
    static Image* Unset(int w, int h, PixelFormatID fmt, const GUID& raw);
    static Image* FromDecoded(const Decoded& d);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IImage
    HRESULT GetPhysicalDimension(SIZE* size) override;
    HRESULT GetImageInfo(ImageInfo* info) override;
    HRESULT SetImageFlags(UINT flags) override;
    HRESULT Draw(HDC hdc, const RECT* dst, const RECT* src) override;
    HRESULT PushIntoSink(IImageSink*) override { return E_NOTIMPL; }
    HRESULT GetThumbnail(UINT width, UINT height, IImage** out) override;

    // IBitmapImage
    HRESULT GetSize(SIZE* size) override;
    HRESULT GetPixelFormatID(PixelFormatID* format) override;
    HRESULT LockBits(const RECT* rect, UINT flags, PixelFormatID format, BitmapData* data) override;
    HRESULT UnlockBits(const BitmapData* data) override;
    HRESULT GetPalette(ColorPalette**) override { return E_NOTIMPL; }
    HRESULT SetPalette(const ColorPalette*) override { return E_NOTIMPL; }

    // IBasicBitmapOps
    HRESULT Clone(const RECT* rect, IBitmapImage** out, BOOL needCloneProperty) override;
    HRESULT Rotate(float angle, InterpolationHint hint, IBitmapImage** out) override;
    HRESULT Flip(BOOL flipX, BOOL flipY, IBitmapImage** out) override;
    HRESULT Resize(UINT width, UINT height, PixelFormatID format, InterpolationHint hint, IBitmapImage** out) override;
    HRESULT AdjustBrightness(float) override { return E_NOTIMPL; }
    HRESULT AdjustContrast(float, float) override { return E_NOTIMPL; }
    HRESULT AdjustGamma(float) override { return E_NOTIMPL; }

    // A copy scaled to w x h in the given format (0 = this image's).
    Image* Scaled(int w, int h, PixelFormatID fmt, bool smooth) const;
    // Reduces the pixels to what `fmt` can hold and makes it the reported format.
    void Conform(PixelFormatID fmt);

    int width, height;
    Pixels px;  // premultiplied 0xAARRGGBB, top row first
    PixelFormatID format;
    GUID raw;
    double dpiX = 96, dpiY = 96;
    UINT flags = ImageFlagsColorSpaceRGB;

private:
    ~Image() = default;
    std::atomic<ULONG> refs_{1};
    bool locked_ = false;
    RECT lockRect_{};
    UINT lockFlags_ = 0;
    PixelFormatID lockFormat_ = 0;
    std::vector<std::uint8_t> lockBuf_;
};

// Whether the pixel format can be read and written by LockBits and CreateBitmapFromBuffer.
bool DirectFormat(PixelFormatID f);
// Converts one premultiplied pixel to and from a format's bytes.
void StorePixel(std::uint32_t argb, PixelFormatID f, std::uint8_t* out);
std::uint32_t LoadPixel(const std::uint8_t* in, PixelFormatID f);

}  // namespace wce::imaging
