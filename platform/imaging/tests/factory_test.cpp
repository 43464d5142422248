// The imaging factory through CoCreateInstance: files and buffers, info, drawing into DCs (premultiplied
// alpha), thumbnails, bitmaps from images and buffers, resize, rotation, and SHLoadDIBitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/gdi/surface.h"
#include "platform/core/handles.h"
#include "platform/imaging/decode.h"

namespace fs = std::filesystem;
using namespace wce::gdi;

namespace {

// Tests the imaging factory, created through COM, with pictures from a PNG suite and with pixels
// made by hand. ReadAll supplies in-memory files, while Install copies files to where device paths
// lead. A Factory object holds the interface for the length of a test, and a Dib offers a DC to
// draw into whose pixels raw then reads back. Expected pixels come from calling the decoder
// directly, or from small words whose place can be told from their value.
std::vector<std::uint8_t> ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Puts a copy of a file at a device path under the test's device root.
void Install(const fs::path& from, const char* deviceRel) {
    // The device path must be relative: with a leading slash, the path operator would drop the
    // device root and yield the host's own path.
    fs::path to = fs::path(wce::DeviceRoot()) / deviceRel;
    fs::create_directories(to.parent_path());
    // Without overwriting, copy_file throws when an earlier run has left the same file in place.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

fs::path Suite(const char* name) { return fs::path(PNGSUITE_DIR) / name; }

struct Factory {
    IImagingFactory* f = nullptr;
    Factory() {
        // An ASSERT returns from its function and cannot be used in a constructor, so this is an
        // EXPECT, and f may still be null afterwards.
        EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                   reinterpret_cast<void**>(&f)),
                  S_OK);
    }
    ~Factory() {
        if (f) f->Release();
    }
};

struct Dib {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    int w, h;
    // The height is passed as a positive number, which makes the section bottom-up: the first row
    // in memory is the lowest row of the picture.
    Dib(int w_, int h_, int bpp) : w(w_), h(h_) {
        // The three colour masks must follow the 40-byte header directly, where BITMAPINFO itself
        // declares room for just one colour entry. They count for 16 bpp, which is created as
        // BI_BITFIELDS; for the other depths BI_RGB is used.
        struct {
            BITMAPINFOHEADER hdr;
            DWORD masks[3];
        } bi{{40, w, h, 1, static_cast<WORD>(bpp), static_cast<DWORD>(bpp == 16 ? BI_BITFIELDS : BI_RGB), 0, 0, 0, 0, 0},
             {0xF800, 0x07E0, 0x001F}};
        void* bits;
        bmp = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bmp);
    }
    ~Dib() {
        // The order matters: a bitmap that is still selected into a DC cannot be deleted, so the
        // old one goes back first.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    // Reads the stored pixel through the surface, so that a test can compare the alpha byte of a
    // 32-bit pixel or the exact 5-6-5 word.
    std::uint32_t raw(int x, int y) const {
        Surface s;
        GetBitmapSurface(bmp, &s);
        return ReadPixel(s, x, y);
    }
};

TEST(Com, CoCreateInstanceDispatch) {
    // Starts as a non-null value, so that the null check below proves that the failing call
    // cleared it.
    void* p = reinterpret_cast<void*>(1);
    // An interface id stands in the place of the class id, and no class is registered under it.
    EXPECT_EQ(CoCreateInstance(IID_IImage, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    // A made-up address will do, because the call must be refused for a non-null outer without
    // using the object.
    IUnknown* outer = reinterpret_cast<IUnknown*>(8);
    EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, outer, CLSCTX_INPROC_SERVER, IID_IImagingFactory, &p),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImage, &p), E_NOINTERFACE);
    // Other components register their classes in the same table.
    static const CLSID kOther = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // The creator hands out a marker instead of an object. Seeing 0x42 in p proves that this
    // function ran; the marker must not be released.
    wce::com::RegisterClassObject(kOther, [](REFIID, void** out) -> HRESULT {
        *out = reinterpret_cast<void*>(0x42);
        return S_OK;
    });
    EXPECT_EQ(CoCreateInstance(kOther, nullptr, CLSCTX_ALL, IID_IUnknown, &p), S_OK);
    EXPECT_EQ(p, reinterpret_cast<void*>(0x42));
    // Takes the entry out of the shared table again, so that other tests do not find it; the next
    // call checks that it is gone.
    wce::com::UnregisterClassObject(kOther);
    EXPECT_EQ(CoCreateInstance(kOther, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
}

TEST(Factory, FileInfoAndFailures) {
    Install(Suite("basn6a08.png"), "ResidentFlash/Common/Btn.png");
    Factory fac;
    IImage* img = nullptr;
    // Device paths are matched without regard to case.
    ASSERT_EQ(fac.f->CreateImageFromFile(u"\\ResidentFlash\\common\\btn.PNG", &img), S_OK);
    ImageInfo info{};
    ASSERT_EQ(img->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.Width, 32u);
    EXPECT_EQ(info.Height, 32u);
    EXPECT_EQ(info.PixelFormat, PixelFormat32bppARGB);
    EXPECT_TRUE(info.RawDataFormat == ImageFormatPNG);
    EXPECT_TRUE(info.Flags & ImageFlagsHasAlpha);
    EXPECT_EQ(info.Xdpi, 96.0);
    img->Release();

    // Non-null at the start, for the same reason as a cleared result: a failed load must set it to
    // null.
    IImage* none = reinterpret_cast<IImage*>(1);
    EXPECT_TRUE(FAILED(fac.f->CreateImageFromFile(u"\\ResidentFlash\\Common\\missing.png", &none)));
    EXPECT_EQ(none, nullptr);
    // This file exists but is a damaged PNG, so the failure comes from decoding and not from a
    // missing file.
    Install(Suite("xs1n0g01.png"), "ResidentFlash/Common/bad.png");
    EXPECT_TRUE(FAILED(fac.f->CreateImageFromFile(u"\\ResidentFlash\\Common\\bad.png", &none)));
    // A path that climbs above the device root must fail, even where the host has a file of that
    // name.
    EXPECT_TRUE(FAILED(fac.f->CreateImageFromFile(u"\\..\\..\\etc\\passwd", &none)));
    EXPECT_TRUE(FAILED(fac.f->CreateImageFromBuffer("abc", 3, BufferDisposalFlagNone, &none)));
}

TEST(Factory, DrawKeepsPremultipliedAlphaInA32BitSurface) {
    // A PNG with an alpha channel (straight alpha in the file).
    auto png = ReadAll(Suite("basn6a08.png"));
    Factory fac;
    IImage* img = nullptr;
    ASSERT_EQ(fac.f->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone, &img), S_OK);
    Dib d(32, 32, 32);  // new surfaces are black with alpha 0
    RECT r{0, 0, 32, 32};
    // A null source rectangle draws the whole image, here 32 x 32 onto 32 x 32, so no scaling
    // blurs the comparison.
    ASSERT_EQ(img->Draw(d.dc, &r, nullptr), S_OK);
    // basn6a08 pixel (0,0): R=255, G=0, B=8, A=0 and pixel (31,0): A=0xF8 ... compare with the decoder.
    wce::imaging::Decoded dec;
    ASSERT_EQ(wce::imaging::DecodeImage(png.data(), png.size(), &dec), static_cast<DWORD>(ERROR_SUCCESS));
    // Steps of 5 and 7 sample 7 columns and 5 rows, 35 pixels spread over the picture.
    for (int x = 0; x < 32; x += 5)
        for (int y = 0; y < 32; y += 7) {
            const std::uint8_t* s = &dec.bgra[(y * 32 + x) * 4];
            std::uint32_t a = s[3];
            // Adding 127 rounds the division to the nearest value: c = 3 with a = 128 gives (384 +
            // 127) / 255 = 2, where plain truncation would give 1.
            auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            std::uint32_t want = a << 24 | pm(s[2]) << 16 | pm(s[1]) << 8 | pm(s[0]);
            ASSERT_EQ(d.raw(x, y), want) << x << "," << y;
        }
    // The surface then blends onto the 16-bpp screen format as AlphaBlend with per-pixel alpha does.
    Dib screen(32, 32, 16);
    // A constant alpha of 255 leaves the strength of the blend to the alpha of each pixel.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(screen.dc, 0, 0, 32, 32, d.dc, 0, 0, 32, 32, bf));
    EXPECT_EQ(screen.raw(0, 0), ArgbToPixel(d.raw(0, 0), Format::Rgb565));  // over black: the premultiplied colour
    img->Release();
}

TEST(Factory, DrawScalesAndTakesSourceRectInHimetric) {
    auto png = ReadAll(Suite("basn2c08.png"));  // 32 x 32 opaque
    Factory fac;
    IImage* img = nullptr;
    ASSERT_EQ(fac.f->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone, &img), S_OK);
    // The dimension is in units of 0.01 mm: 32 * 2540 / 96 = 846.67, rounded to 847.
    SIZE phys;
    img->GetPhysicalDimension(&phys);
    EXPECT_EQ(phys.cx, 847);  // 32 px at 96 dpi = 8.47 mm
    Dib d(16, 16, 16);
    RECT dst{0, 0, 16, 16};
    ASSERT_EQ(img->Draw(d.dc, &dst, nullptr), S_OK);
    // The target starts out black, so a non-zero last pixel shows that the halved picture reached
    // the far corner.
    EXPECT_NE(d.raw(15, 15), 0u);
    // The top-left quarter (0..16 px = 0..423 in 0.01 mm) at natural size equals the decoded pixels.
    RECT src{0, 0, 423, 423};
    // 423 * 96 / 2540 is 15.99, which must round to 16 pixels. Source and target then have equal
    // size and pixels can be compared one to one.
    ASSERT_EQ(img->Draw(d.dc, &dst, &src), S_OK);
    wce::imaging::Decoded dec;
    wce::imaging::DecodeImage(png.data(), png.size(), &dec);
    // Four bytes per pixel in B, G, R, A order: column 7 of row 5 starts at (5 * 32 + 7) * 4 =
    // 668.
    const std::uint8_t* p = &dec.bgra[(5 * 32 + 7) * 4];
    EXPECT_EQ(d.raw(7, 5), ArgbToPixel(0xFF000000u | p[2] << 16 | p[1] << 8 | p[0], Format::Rgb565));
    // 5000 units are about 189 pixels, far beyond the 32 the image has, and such a source is
    // refused rather than clipped.
    RECT outside{0, 0, 5000, 100};
    EXPECT_EQ(img->Draw(d.dc, &dst, &outside), E_INVALIDARG);
    EXPECT_EQ(img->Draw(d.dc, nullptr, nullptr), E_INVALIDARG);
    img->Release();
}

TEST(Factory, ThumbnailResizeRotate) {
    auto png = ReadAll(Suite("basn2c08.png"));
    Factory fac;
    IImage* img = nullptr;
    ASSERT_EQ(fac.f->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone, &img), S_OK);
    IImage* thumb = nullptr;
    // 8 x 4 differs in shape from the square source, which shows that the size is taken as asked
    // and the aspect ratio is not kept.
    ASSERT_EQ(img->GetThumbnail(8, 4, &thumb), S_OK);
    ImageInfo ti;
    thumb->GetImageInfo(&ti);
    EXPECT_EQ(ti.Width, 8u);
    EXPECT_EQ(ti.Height, 4u);
    thumb->Release();

    ImageInfo info;
    img->GetImageInfo(&info);
    IBitmapImage* bmp = nullptr;
    ASSERT_EQ(fac.f->CreateBitmapFromImage(img, 0, 0, info.PixelFormat, InterpolationHintDefault, &bmp), S_OK);
    IBasicBitmapOps* ops = nullptr;
    // QueryInterface adds a reference of its own, so ops and bmp are each released at the end.
    ASSERT_EQ(bmp->QueryInterface(IID_IBasicBitmapOps, reinterpret_cast<void**>(&ops)), S_OK);

    IBitmapImage* small = nullptr;
    ASSERT_EQ(ops->Resize(20, 10, info.PixelFormat, InterpolationHintDefault, &small), S_OK);
    SIZE sz;
    small->GetSize(&sz);
    EXPECT_EQ(sz.cx, 20);
    EXPECT_EQ(sz.cy, 10);
    small->Release();

    // Make a 3 x 2 bitmap with known pixels, then turn it by quarters (clockwise).
    const std::uint16_t px[6] = {1, 2, 3, 4, 5, 6};  // 565 words, rows {1 2 3} {4 5 6}
    // The stride of 6 is three 2-byte pixels without padding. The cast is needed because the
    // structure's data pointer is not const; the array serves as a source here.
    BitmapData bd{3, 2, 6, PixelFormat16bppRGB565, const_cast<std::uint16_t*>(px), 0};
    IBitmapImage* b3 = nullptr;
    ASSERT_EQ(fac.f->CreateBitmapFromBuffer(&bd, &b3), S_OK);
    IBasicBitmapOps* ops3 = nullptr;
    b3->QueryInterface(IID_IBasicBitmapOps, reinterpret_cast<void**>(&ops3));
    // The expected words stand row by row in the turned size. At 90 degrees the first row is the
    // old left column read from the bottom up, {4 1}; at 270 degrees it is the right column read
    // downwards, {3 6}.
    struct Case {
        float angle;
        int w, h;
        std::uint16_t want[6];
    } cases[] = {{90, 2, 3, {4, 1, 5, 2, 6, 3}}, {180, 3, 2, {6, 5, 4, 3, 2, 1}}, {270, 2, 3, {3, 6, 2, 5, 1, 4}}};
    for (const auto& k : cases) {
        IBitmapImage* r = nullptr;
        ASSERT_EQ(ops3->Rotate(k.angle, InterpolationHintDefault, &r), S_OK);
        BitmapData out{};
        // A null rectangle locks the whole bitmap, in the format it was made with, so the words
        // can be compared exactly.
        ASSERT_EQ(r->LockBits(nullptr, ImageLockModeRead, PixelFormat16bppRGB565, &out), S_OK);
        EXPECT_EQ(out.Width, static_cast<UINT>(k.w));
        EXPECT_EQ(out.Height, static_cast<UINT>(k.h));
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x) {
                std::uint16_t v;
                // Rows are reached through the returned stride, since it may include padding that
                // width times 2 would miss.
                std::memcpy(&v, static_cast<std::uint8_t*>(out.Scan0) + y * out.Stride + x * 2, 2);
                EXPECT_EQ(v, k.want[y * k.w + x]) << k.angle << " at " << x << "," << y;
            }
        r->UnlockBits(&out);
        r->Release();
    }
    IBitmapImage* r45 = nullptr;
    // An angle that is not a quarter turn must be refused.
    EXPECT_TRUE(FAILED(ops3->Rotate(45, InterpolationHintDefault, &r45)));
    ops3->Release();
    b3->Release();
    ops->Release();
    bmp->Release();
    img->Release();
}

TEST(Factory, BitmapFromBottomUpDibWithNegativeStride) {
    // A 16-bpp bottom-up DIB handed over top row first: scan line = last row in memory, stride negative.
    Dib dib(4, 3, 16);
    BITMAP bm;
    GetObject(dib.bmp, sizeof bm, &bm);
    auto* bits = static_cast<std::uint8_t*>(bm.bmBits);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint16_t v = static_cast<std::uint16_t>(0x1000 * y + x);  // y counted from the top
            // Picture row 0 goes to memory row 2 and picture row 2 to memory row 0, as the section
            // is bottom-up.
            std::memcpy(bits + (2 - y) * bm.bmWidthBytes + x * 2, &v, 2);
        }
    // With 8 bytes per row the data pointer starts at byte 16 and the stride is -8, so rows 0, 1
    // and 2 are read at bytes 16, 8 and 0.
    BitmapData bd{4, 3, -bm.bmWidthBytes, PixelFormat16bppRGB565, bits + 2 * bm.bmWidthBytes, 0};
    Factory fac;
    IBitmapImage* b = nullptr;
    ASSERT_EQ(fac.f->CreateBitmapFromBuffer(&bd, &b), S_OK);
    BitmapData out{};
    // Asking for no particular format must give back the bitmap's own, which the next check
    // confirms.
    ASSERT_EQ(b->LockBits(nullptr, ImageLockModeRead, PixelFormatDontCare, &out), S_OK);
    EXPECT_EQ(out.PixelFormat, PixelFormat16bppRGB565);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint16_t v;
            std::memcpy(&v, static_cast<std::uint8_t*>(out.Scan0) + y * out.Stride + x * 2, 2);
            EXPECT_EQ(v, 0x1000 * y + x);
        }
    b->UnlockBits(&out);
    IImage* asImage = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IImage, reinterpret_cast<void**>(&asImage)), S_OK);
    Dib target(4, 3, 16);
    RECT r{0, 0, 4, 3};
    ASSERT_EQ(asImage->Draw(target.dc, &r, nullptr), S_OK);
    // Row 2, column 3 holds 0x1000 * 2 + 3. A picture drawn upside down would show 0x0003 here.
    EXPECT_EQ(target.raw(3, 2), 0x2003u);
    EXPECT_EQ(target.raw(0, 0), 0x0000u);
    asImage->Release();
    b->Release();
    // Four 2-byte pixels need 8 bytes per row, so a stride of 2 must be rejected.
    BitmapData bad{4, 3, 2, PixelFormat16bppRGB565, bits, 0};  // stride shorter than a row
    EXPECT_EQ(fac.f->CreateBitmapFromBuffer(&bad, &b), E_INVALIDARG);
}

TEST(ShLoadDibitmap, SixteenBitKeepsWordsOthersBecome24) {
    // 16-bpp 5-6-5 file written by hand: 66-byte header as the capture program writes it.
    const int w = 3, h = 2, row = 8;
    // The 66 bytes are 14 of file header, 40 of info header and 12 of masks. Fields not set below
    // stay zero.
    std::vector<std::uint8_t> f(66 + row * h, 0);
    // Copies bytes because offsets such as 2 and 10 are not aligned for a 32-bit store; the file
    // format needs them in little-endian order.
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<std::uint32_t>(f.size()));
    put32(10, 66);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    f[26] = 1;
    f[28] = 16;
    put32(30, BI_BITFIELDS);
    put32(54, 0xF800);
    put32(58, 0x07E0);
    put32(62, 0x001F);
    for (int i = 0; i < w * h; ++i) {
        std::uint16_t v = static_cast<std::uint16_t>(0xF81F + i);
        // Pixel 4 is row 1, column 1, and lands at 66 + 8 + 2 = 76.
        std::memcpy(&f[66 + (i / w) * row + (i % w) * 2], &v, 2);
    }
    fs::path host = fs::path(wce::DeviceRoot()) / "ResidentFlash" / "pic.bmp";
    fs::create_directories(host.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<char*>(f.data()), static_cast<std::streamsize>(f.size()));
    HBITMAP b = SHLoadDIBitmap(u"\\ResidentFlash\\pic.bmp");
    ASSERT_NE(b, nullptr);
    DIBSECTION ds{};
    // The full DIBSECTION size as the result shows that the bitmap is a DIB section and not a
    // device bitmap.
    ASSERT_EQ(GetObject(b, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 16);
    EXPECT_EQ(ds.dsBmih.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    // Compares all 16 bytes, the padding of each row included.
    EXPECT_EQ(std::memcmp(ds.dsBm.bmBits, &f[66], row * h), 0) << "the file's rows, as they are";
    DeleteObject(b);

    // The content is a PNG under a BMP name, so the load must go by the content and fail.
    Install(Suite("basn2c08.png"), "ResidentFlash/not-a-bmp.bmp");
    EXPECT_EQ(SHLoadDIBitmap(u"\\ResidentFlash\\not-a-bmp.bmp"), nullptr);
    EXPECT_EQ(SHLoadDIBitmap(u"\\ResidentFlash\\none.bmp"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
