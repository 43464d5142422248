// Fuzz target: the imaging factory from a buffer (any format), then info, thumbnail and drawing into a DC.
#include <cstddef>
#include <cstdint>

#include "platform/imaging/decode.h"

// Decodes each input through one imaging factory and draws it into one memory DC; both are made on
// the first run and kept for the process, while the image and its thumbnail are released every
// run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wce::imaging::SetDecodeLimit(1u * 1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static IImagingFactory* factory = [] {
        IImagingFactory* f = nullptr;
        CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         reinterpret_cast<void**>(&f));
        return f;
    }();
    static HDC dc = [] {
        HDC d = CreateCompatibleDC(nullptr);
        SelectObject(d, CreateCompatibleBitmap(nullptr, 64, 48));
        return d;
    }();
    if (!factory || size == 0 || size > 0xFFFFFFFFu) return 0;
    IImage* img = nullptr;
    if (FAILED(factory->CreateImageFromBuffer(data, static_cast<UINT>(size), BufferDisposalFlagNone, &img))) return 0;
    ImageInfo info;
    img->GetImageInfo(&info);
    // The rectangle runs from -3 to 70 across a bitmap 64 wide, so the drawing overhangs both side
    // edges.
    RECT r{-3, 2, 70, 40};
    img->Draw(dc, &r, nullptr);
    IImage* thumb = nullptr;
    if (SUCCEEDED(img->GetThumbnail(7, 5, &thumb))) thumb->Release();
    img->Release();
    return 0;
}
