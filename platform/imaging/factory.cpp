// The imaging factory (CreateImageFromFile/Buffer, bitmaps), the class registry behind
// CoCreateInstance, and SHLoadDIBitmap.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/imaging/decode_cache.h"
#include "platform/imaging/image.h"

namespace wce::imaging {
namespace {

// Turns device paths and memory buffers into image objects and hands out the factory that does it.
// CreateImageFromFile maps the path, asks the decoded cache, and on a miss reads, decodes and, for
// skin pictures, stores the result. CoCreateInstance looks up a creator in a registry guarded by a
// mutex, where the imaging factory is listed from the start. SHLoadDIBitmap goes another way: it
// reads the file and fills a DIB section, keeping the file's pixel layout where the DIB can have
// the same one.
constexpr std::size_t kMaxFile = 256u * 1024 * 1024;

// Reads a host file whole; ERROR_* on failure.
DWORD ReadHostFile(const std::string& host, std::vector<std::uint8_t>* out) {
    std::FILE* f = std::fopen(host.c_str(), "rbe");
    if (!f) return ERROR_FILE_NOT_FOUND;
    out->clear();
    // Sized once from the file's length (the loop below still reads to its end, whatever it is now).
    struct stat st {};
    // A file above the limit gets no reserve, so memory for its full length is not claimed before
    // the loop refuses it.
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxFile)
        out->reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Tested before the insert, so the vector does not grow past the limit; a file of exactly
        // 256 MiB still passes.
        if (out->size() + n > kMaxFile) {
            std::fclose(f);
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        out->insert(out->end(), buf, buf + n);
    }
    // fread returns 0 both at the end and on an error. ferror tells them apart and has to be asked
    // before the stream is closed.
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    return bad ? ERROR_READ_FAULT : ERROR_SUCCESS;
}

// Reads a device path's file whole; ERROR_* on failure.
DWORD ReadDeviceFile(const WCHAR* path, std::vector<std::uint8_t>* out) {
    if (!path) return ERROR_INVALID_PARAMETER;
    std::string host;
    DWORD err = wce::MapPath(path, wce::PathMust::Exist, &host);
    return err != ERROR_SUCCESS ? err : ReadHostFile(host, out);
}

// Leaves *out untouched on failure, so callers clear it first. A picture over the pixel limit is
// reported as E_OUTOFMEMORY, other failures as the wrapped Win32 code.
HRESULT FromBytes(const std::uint8_t* data, std::size_t size, IImage** out) {
    Decoded d;
    DWORD err = DecodeImage(data, size, &d);
    if (err != ERROR_SUCCESS) return err == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(err);
    *out = static_cast<IImage*>(Image::FromDecoded(d));
    return S_OK;
}

// Gives null for a null pointer and for an IImage of another class, so the result must be tested
// before Image's fields are used.
Image* Own(IImage* img) { return dynamic_cast<Image*>(img); }

class Factory final : public IImagingFactory {
public:
    // A successful query adds a reference that the caller must release; an unknown interface
    // leaves null in *out.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IImagingFactory) {
            *out = static_cast<IImagingFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The result of the decrement is kept, because refs_ may not be read again: once this
        // reference is gone, another thread can delete the object.
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    HRESULT CreateImageFromStream(IStream*, IImage** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CreateImageFromFile(const WCHAR* path, IImage** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!path) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
        std::string host;
        DWORD err = wce::MapPath(path, wce::PathMust::Exist, &host);
        if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
        // Skin pictures come decoded from the device's cache while it holds them as the file is now.
        struct stat source {};
        // The stat is taken before the file is read, so that StoreCachedImage can later tell
        // whether the file changed meanwhile. Paths outside the skin volume do not cost a stat.
        const bool cacheable = CacheableDevicePath(path) && ::stat(host.c_str(), &source) == 0 && S_ISREG(source.st_mode);
        if (cacheable) {
            if (Image* img = LoadCachedImage(host, source)) {
                *out = static_cast<IImage*>(img);
                return S_OK;
            }
        }
        std::vector<std::uint8_t> bytes;
        err = ReadHostFile(host, &bytes);
        if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
        HRESULT hr = FromBytes(bytes.data(), bytes.size(), out);
        // A length that differs from the stat means that other bytes were decoded than source
        // describes, so nothing is stored. The store has no result, and the caller gets the
        // decoded picture either way.
        if (SUCCEEDED(hr) && cacheable && bytes.size() == static_cast<std::size_t>(source.st_size))
            if (Image* img = Own(*out)) StoreCachedImage(host, source, *img);
        return hr;
    }
    HRESULT CreateImageFromBuffer(const void* buffer, UINT size, BufferDisposalFlag, IImage** out) override {
        // The data is decoded at once; the caller keeps (and frees) its buffer.
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!buffer || size == 0) return E_INVALIDARG;
        return FromBytes(static_cast<const std::uint8_t*>(buffer), size, out);
    }
    HRESULT CreateNewBitmap(UINT w, UINT h, PixelFormatID fmt, IBitmapImage** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!WithinLimit(w, h) || !(DirectFormat(fmt) || fmt == PixelFormatDontCare)) return E_INVALIDARG;
        // PixelFormatDontCare is zero, so the test on fmt turns it into 32-bit ARGB.
        auto* img = new Image(static_cast<int>(w), static_cast<int>(h), fmt ? fmt : PixelFormat32bppARGB, ImageFormatMemoryBMP);
        // For a format without alpha this makes the pixels opaque: a zero word in RGB565 becomes
        // 0xFF000000.
        img->Conform(img->format);
        *out = static_cast<IBitmapImage*>(img);
        return S_OK;
    }
    HRESULT CreateBitmapFromImage(IImage* image, UINT w, UINT h, PixelFormatID fmt, InterpolationHint hint,
                                  IBitmapImage** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        Image* src = Own(image);
        if (!src) return E_INVALIDARG;
        // Each zero side takes the source's length on its own, without keeping proportions: 0 x 50
        // from a 200 x 100 picture gives 200 x 50.
        if (w == 0) w = static_cast<UINT>(src->width);
        if (h == 0) h = static_cast<UINT>(src->height);
        if (!WithinLimit(w, h)) return E_INVALIDARG;
        Image* img = src->Scaled(static_cast<int>(w), static_cast<int>(h), fmt, hint != InterpolationHintNearestNeighbor);
        // Scaled carries over the source's file format, which no longer fits a bitmap made in
        // memory.
        img->raw = ImageFormatMemoryBMP;
        *out = static_cast<IBitmapImage*>(img);
        return S_OK;
    }
    HRESULT CreateBitmapFromBuffer(BitmapData* data, IBitmapImage** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!data || !data->Scan0 || !DirectFormat(data->PixelFormat) || !WithinLimit(data->Width, data->Height))
            return E_INVALIDARG;
        const int bpp = static_cast<int>(GetPixelFormatSize(data->PixelFormat) / 8);
        // The stride may be negative, for rows that run upwards in memory from Scan0, so its
        // magnitude is what must hold a row: 10 pixels of 24 bits need 30 bytes. Widening to 64
        // bits first keeps the absolute value of the smallest int from overflowing.
        if (static_cast<std::int64_t>(std::abs(static_cast<std::int64_t>(data->Stride))) < static_cast<std::int64_t>(data->Width) * bpp)
            return E_INVALIDARG;
        auto* img = new Image(static_cast<int>(data->Width), static_cast<int>(data->Height), data->PixelFormat,
                              ImageFormatMemoryBMP);
        const auto* base = static_cast<const std::uint8_t*>(data->Scan0);
        // Pixels are converted and copied one by one, so the bitmap does not depend on the
        // caller's buffer afterwards. The row offset is computed as ptrdiff_t to let a negative
        // stride step backwards.
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x)
                img->px[static_cast<std::size_t>(y) * img->width + x] =
                    LoadPixel(base + static_cast<std::ptrdiff_t>(y) * data->Stride + x * bpp, data->PixelFormat);
        img->Conform(data->PixelFormat);
        *out = static_cast<IBitmapImage*>(img);
        return S_OK;
    }
    HRESULT CreateImageDecoder(IStream*, DecoderInitFlag, IImageDecoder** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CreateImageEncoderToStream(REFCLSID, IStream*, IImageEncoder** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CreateImageEncoderToFile(REFCLSID, const WCHAR*, IImageEncoder** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetInstalledDecoders(UINT* count, ImageCodecInfo** codecs) override {
        // Cleared even though the call fails, so a caller that loops over the result finds no
        // entries.
        if (count) *count = 0;
        if (codecs) *codecs = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetInstalledEncoders(UINT* count, ImageCodecInfo** codecs) override {
        if (count) *count = 0;
        if (codecs) *codecs = nullptr;
        return E_NOTIMPL;
    }
    HRESULT InstallImageCodec(const ImageCodecInfo*) override { return E_NOTIMPL; }
    HRESULT UninstallImageCodec(const WCHAR*, UINT) override { return E_NOTIMPL; }

private:
    // Private, so outside code can end a factory just through Release.
    ~Factory() = default;
    std::atomic<ULONG> refs_{1};
};

HRESULT CreateFactory(REFIID iid, void** out) {
    auto* f = new Factory;
    HRESULT hr = f->QueryInterface(iid, out);
    // Drops the reference the factory was born with. After a successful query the caller's
    // reference keeps it alive; after a failed one the count reaches zero and the factory is
    // deleted here.
    f->Release();
    return hr;
}

struct Registry {
    std::mutex lock;
    std::vector<std::pair<CLSID, wce::com::Creator>> classes{{CLSID_ImagingFactory, CreateFactory}};
};
Registry& Reg() {
    // Allocated and not deleted, so the registry can still be used by code that runs while static
    // objects are destroyed.
    static Registry* r = new Registry;
    return *r;
}

}  // namespace
}  // namespace wce::imaging

namespace wce::com {

void RegisterClassObject(REFCLSID clsid, Creator creator) {
    auto& r = imaging::Reg();
    std::lock_guard<std::mutex> g(r.lock);
    // A class id is held once at most: registering it again swaps the creator in place.
    // UnregisterClassObject relies on this when it stops at the first match.
    for (auto& c : r.classes)
        if (c.first == clsid) {
            c.second = creator;
            return;
        }
    r.classes.emplace_back(clsid, creator);
}

void UnregisterClassObject(REFCLSID clsid) {
    auto& r = imaging::Reg();
    std::lock_guard<std::mutex> g(r.lock);
    for (std::size_t i = 0; i < r.classes.size(); ++i)
        if (r.classes[i].first == clsid) {
            r.classes.erase(r.classes.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

}  // namespace wce::com

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Other context bits may be set as well, as long as the in-process one is among them.
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    // The creator is copied out under the lock and called after it is released. The mutex is not
    // recursive, so a creator that registers or creates classes itself would otherwise deadlock.
    wce::com::Creator creator = nullptr;
    {
        auto& r = wce::imaging::Reg();
        std::lock_guard<std::mutex> g(r.lock);
        for (auto& c : r.classes)
            if (c.first == clsid) creator = c.second;
    }
    if (!creator) return REGDB_E_CLASSNOTREG;
    return creator(iid, out);
}

HBITMAP SHLoadDIBitmap(LPCWSTR path) {
    std::vector<std::uint8_t> bytes;
    DWORD err = wce::imaging::ReadDeviceFile(path, &bytes);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return nullptr;
    }
    return wce::imaging::DIBitmapFromBmp(bytes.data(), bytes.size());
}

HBITMAP wce::imaging::DIBitmapFromBmp(const std::uint8_t* data, std::size_t size) {
    BmpHeader h;
    DWORD err = ParseBmpHeader(data, size, &h);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return nullptr;
    }
    // The three masks follow the header directly, where BI_BITFIELDS expects them; with BI_RGB
    // they are not read.
    struct {
        BITMAPINFOHEADER hdr;
        DWORD masks[3];
    } bi{};
    bi.hdr.biSize = sizeof(BITMAPINFOHEADER);
    bi.hdr.biWidth = h.width;
    // A negative height marks a top-down DIB. Keeping the file's row order lets the rows be copied
    // below without turning the picture over.
    bi.hdr.biHeight = h.topDown ? -h.height : h.height;
    bi.hdr.biPlanes = 1;
    bool rgb565 = h.masks[0] == 0xF800 && h.masks[1] == 0x07E0 && h.masks[2] == 0x1F;
    bool rgb555 = h.masks[0] == 0x7C00 && h.masks[1] == 0x03E0 && h.masks[2] == 0x1F;
    bool raw16 = h.bpp == 16 && (rgb565 || rgb555);
    bool raw32 = h.bpp == 32 && h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF;
    bool raw24 = h.bpp == 24;
    if (raw16) {
        bi.hdr.biBitCount = 16;
        // BI_RGB at 16 bits means 5-5-5, so the 5-6-5 layout has to be spelled out with masks.
        bi.hdr.biCompression = rgb565 ? BI_BITFIELDS : BI_RGB;
        bi.masks[0] = 0xF800, bi.masks[1] = 0x07E0, bi.masks[2] = 0x1F;
    } else {
        // Files that need decoding, such as those with a palette or other masks, become 32 bits
        // when they have an alpha mask and 24 otherwise.
        bi.hdr.biBitCount = static_cast<WORD>(raw32 || h.masks[3] ? 32 : 24);
        bi.hdr.biCompression = BI_RGB;
    }
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp) return nullptr;
    // DIB rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4
    // gives 16 bytes.
    const std::size_t dibRow = ((static_cast<std::size_t>(h.width) * bi.hdr.biBitCount + 31) / 32) * 4;
    if (raw16 || raw24 || raw32) {
        // Same memory layout as the file: rows are copied as they are.
        for (int y = 0; y < h.height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(bits) + dibRow * y, data + h.pixelOffset + h.rowBytes * y,
                        std::min(dibRow, h.rowBytes));
        return bmp;
    }
    Decoded d;
    err = DecodeBmp(data, size, &d);
    if (err != ERROR_SUCCESS) {
        // The DIB section exists by now and would leak if decoding failed without this.
        DeleteObject(bmp);
        SetLastError(err);
        return nullptr;
    }
    const int bpp = bi.hdr.biBitCount / 8;
    for (int y = 0; y < h.height; ++y) {
        // DIB memory order follows the header: bottom-up unless top-down.
        int srcRow = h.topDown ? y : h.height - 1 - y;
        std::uint8_t* dst = static_cast<std::uint8_t*>(bits) + dibRow * y;
        const std::uint8_t* src = d.bgra.data() + static_cast<std::size_t>(srcRow) * h.width * 4;
        // Takes the first bpp bytes of each B, G, R, A pixel, so at 3 bytes the alpha falls away;
        // at 4 it is kept, not premultiplied.
        for (int x = 0; x < h.width; ++x) std::memcpy(dst + x * bpp, src + x * 4, bpp);
    }
    return bmp;
}
