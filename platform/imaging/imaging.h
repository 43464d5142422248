// The imaging factory and its interfaces: decoding PNG, JPEG and BMP into images, bitmaps made from
// images or pixel buffers, drawing into DCs, thumbnails, resize and rotation; SHLoadDIBitmap.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/imaging/com.h"

// ---- identifiers ----
inline constexpr CLSID CLSID_ImagingFactory = {0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IImagingFactory = {0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IImage = {0x327ABDA9, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IBitmapImage = {0x327ABDAA, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IBasicBitmapOps = {0x327ABDAF, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// Raw data formats reported in ImageInfo.
inline constexpr GUID ImageFormatMemoryBMP = {0xB96B3CAA, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatBMP = {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatJPEG = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatPNG = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// ---- pixel formats ----
using PixelFormatID = UINT;
#define PixelFormatDontCare 0u
#define PixelFormat1bppIndexed 0x00030101u
#define PixelFormat4bppIndexed 0x00030402u
#define PixelFormat8bppIndexed 0x00030803u
#define PixelFormat16bppRGB555 0x00021005u
#define PixelFormat16bppRGB565 0x00021006u
#define PixelFormat16bppARGB1555 0x00061007u
#define PixelFormat24bppRGB 0x00021808u
#define PixelFormat32bppRGB 0x00022009u
#define PixelFormat32bppARGB 0x0026200Au
#define PixelFormat32bppPARGB 0x000E200Bu
// Bits per pixel of a format: bits 8..15 of its identifier.
inline UINT GetPixelFormatSize(PixelFormatID f) { return (f >> 8) & 0xFF; }

// ---- records ----
#define ImageFlagsNone 0u
#define ImageFlagsHasAlpha 0x0002u
#define ImageFlagsColorSpaceRGB 0x0010u
#define ImageFlagsColorSpaceGRAY 0x0040u
#define ImageFlagsHasRealDPI 0x1000u
#define ImageFlagsHasRealPixelSize 0x2000u
#define ImageFlagsReadOnly 0x00010000u

struct ImageInfo {
    GUID RawDataFormat;
    PixelFormatID PixelFormat;
    UINT Width;
    UINT Height;
    UINT TileWidth;
    UINT TileHeight;
    double Xdpi;
    double Ydpi;
    UINT Flags;
};
static_assert(sizeof(ImageInfo) == 64);

struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    PixelFormatID PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};

#define ImageLockModeRead 0x0001u
#define ImageLockModeWrite 0x0002u
#define ImageLockModeUserInputBuf 0x0004u

enum InterpolationHint {
    InterpolationHintDefault = 0,
    InterpolationHintNearestNeighbor = 1,
    InterpolationHintBilinear = 2,
    InterpolationHintAveraging = 3,
    InterpolationHintBicubic = 4,
};

enum BufferDisposalFlag {
    BufferDisposalFlagNone = 0,
    BufferDisposalFlagGlobalFree = 1,
    BufferDisposalFlagCoTaskMemFree = 2,
    BufferDisposalFlagUnmapView = 3,
};

// Interfaces the factory names but this layer does not provide (their calls return E_NOTIMPL).
struct IStream;
struct IImageSink;
struct IImageDecoder;
struct IImageEncoder;
struct ImageCodecInfo;
struct ColorPalette;
enum DecoderInitFlag { DecoderInitFlagNone = 0 };

// ---- interfaces ----
struct IImage : IUnknown {
    virtual HRESULT GetPhysicalDimension(SIZE* size) = 0;  // in 0.01 mm
    virtual HRESULT GetImageInfo(ImageInfo* info) = 0;
    virtual HRESULT SetImageFlags(UINT flags) = 0;
    // Draws the image (or the part `src`, in 0.01 mm) scaled into `dst`, blended by its alpha.
    virtual HRESULT Draw(HDC hdc, const RECT* dst, const RECT* src) = 0;
    virtual HRESULT PushIntoSink(IImageSink* sink) = 0;
    virtual HRESULT GetThumbnail(UINT width, UINT height, IImage** out) = 0;
};

struct IBitmapImage : IUnknown {
    virtual HRESULT GetSize(SIZE* size) = 0;
    virtual HRESULT GetPixelFormatID(PixelFormatID* format) = 0;
    virtual HRESULT LockBits(const RECT* rect, UINT flags, PixelFormatID format, BitmapData* data) = 0;
    virtual HRESULT UnlockBits(const BitmapData* data) = 0;
    virtual HRESULT GetPalette(ColorPalette** palette) = 0;
    virtual HRESULT SetPalette(const ColorPalette* palette) = 0;
};

struct IBasicBitmapOps : IUnknown {
    virtual HRESULT Clone(const RECT* rect, IBitmapImage** out, BOOL needCloneProperty) = 0;
    // Turns the bitmap clockwise by 90, 180 or 270 degrees.
    virtual HRESULT Rotate(float angle, InterpolationHint hint, IBitmapImage** out) = 0;
    virtual HRESULT Flip(BOOL flipX, BOOL flipY, IBitmapImage** out) = 0;
    virtual HRESULT Resize(UINT width, UINT height, PixelFormatID format, InterpolationHint hint,
                           IBitmapImage** out) = 0;
    virtual HRESULT AdjustBrightness(float percent) = 0;
    virtual HRESULT AdjustContrast(float shadow, float highlight) = 0;
    virtual HRESULT AdjustGamma(float gamma) = 0;
};

struct IImagingFactory : IUnknown {
    virtual HRESULT CreateImageFromStream(IStream* stream, IImage** out) = 0;
    virtual HRESULT CreateImageFromFile(const WCHAR* path, IImage** out) = 0;
    virtual HRESULT CreateImageFromBuffer(const void* buffer, UINT size, BufferDisposalFlag disposal, IImage** out) = 0;
    virtual HRESULT CreateNewBitmap(UINT width, UINT height, PixelFormatID format, IBitmapImage** out) = 0;
    virtual HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height, PixelFormatID format,
                                          InterpolationHint hint, IBitmapImage** out) = 0;
    virtual HRESULT CreateBitmapFromBuffer(BitmapData* data, IBitmapImage** out) = 0;
    virtual HRESULT CreateImageDecoder(IStream* stream, DecoderInitFlag flags, IImageDecoder** out) = 0;
    virtual HRESULT CreateImageEncoderToStream(REFCLSID clsid, IStream* stream, IImageEncoder** out) = 0;
    virtual HRESULT CreateImageEncoderToFile(REFCLSID clsid, const WCHAR* path, IImageEncoder** out) = 0;
    virtual HRESULT GetInstalledDecoders(UINT* count, ImageCodecInfo** codecs) = 0;
    virtual HRESULT GetInstalledEncoders(UINT* count, ImageCodecInfo** codecs) = 0;
    virtual HRESULT InstallImageCodec(const ImageCodecInfo* codec) = 0;
    virtual HRESULT UninstallImageCodec(const WCHAR* name, UINT flags) = 0;
};

// Loads a .bmp file as a DIB section: 16-bpp files keep their pixel words (5-6-5 for bit fields
// 0xF800/0x07E0/0x001F, else 5-5-5), 32-bpp files stay 32 bpp, all others become 24 bpp.
HBITMAP SHLoadDIBitmap(LPCWSTR path);
namespace wce::imaging {
// The same from a .bmp file's bytes in memory (a bitmap compiled into a program).
HBITMAP DIBitmapFromBmp(const std::uint8_t* data, std::size_t size);
}  // namespace wce::imaging
