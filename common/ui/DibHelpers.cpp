// DIB-section and region helpers shared by the programs' drawing code.
#include "common/ui/DibHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/handles.h"
#include "platform/windowing/winuser.h"

// Maps a format to its bit depth through a fixed table. CreateDIBFromPixels puts the result
// straight into biBitCount and into its row size, so a format added here must also be considered
// in the switch there, which fills the masks or colour table.
int GetPixelFormatBpp(UINT format) {
    switch (format) {
    // The indexed formats take the depth of their pixels, so that no copy reads past what they hold.
    case 0x30101:
        return 1;
    case 0x30803:
        return 8;
    case 0x21005: case 0x21006: case 0x61007:
        return 16;
    case 0x21808:
        return 24;
    case 0x22009: case 0xE200B: case 0x26200A:
        return 32;
    default:
        return 0;
    }
}

// Builds the bitmap header and colour table in a zeroed block, lets GDI allocate the pixel memory,
// then copies the caller's pixels in. The caller owns the returned bitmap. A width or height of
// zero or less is refused with ERROR_INVALID_PARAMETER.
HBITMAP CreateDIBFromPixels(int width, int height, UINT format, const void* pixels, BOOL topDown) {
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Room for the header and a full table of 256 entries, the most an 8-bit format needs; the
    // smaller mask sets use the start of the same space.
    std::vector<std::uint8_t> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
    auto* colours = reinterpret_cast<DWORD*>(block.data() + sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER& h = info->bmiHeader;
    const int bits = GetPixelFormatBpp(format);
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    // A negative biHeight is how GDI marks a top-down DIB. The size computed below uses the
    // positive height, so both orientations copy the same number of bytes.
    h.biHeight = topDown == 1 ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = BI_RGB;
    DWORD entries = 0;
    switch (format) {
    case 0x21006:
        // BI_BITFIELDS makes GDI read the first three table words as red, green and blue masks;
        // without it a 16-bit DIB is taken as 5-5-5.
        h.biCompression = BI_BITFIELDS;
        colours[0] = 0xF800, colours[1] = 0x07E0, colours[2] = 0x001F;
        entries = 3;
        break;
    case 0x21808:
        colours[0] = 0x00FF0000, colours[1] = 0x0000FF00, colours[2] = 0x000000FF;
        entries = 3;
        break;
    case 0x30803:
        std::memset(colours, 0xFF, 256 * 4);
        entries = 256;
        break;
    case 0x26200A:
        colours[0] = 0x00FF0000, colours[1] = 0x0000FF00, colours[2] = 0x000000FF, colours[3] = 0xFF000000;
        entries = 4;
        break;
    default:
        break;
    }
    h.biClrUsed = entries;
    // DIB rows are padded to whole 32-bit words: 24 bits at width 5 is 120 bits, (120 + 31) / 32 =
    // 4 words, so 16 bytes a row. The source pixels must carry the same padding, as they are
    // copied in one block.
    h.biSizeImage = entries ? static_cast<DWORD>(((bits * width + 31) / 32 * 4) * height) : 0;
    void* dib = nullptr;
    HBITMAP bmp = ::CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &dib, nullptr, 0);
    if (bmp && dib && pixels && h.biSizeImage) std::memcpy(dib, pixels, h.biSizeImage);
    return bmp;
}

namespace {
// Gathers one-pixel-high rectangles and turns them into a region every 2000.
class RegionBuilder {
public:
    void Add(int x0, int x1, int y) {
        rects_.push_back(RECT{x0, y, x1, y + 1});
        // Flushing in batches bounds the size of the buffer handed to ExtCreateRegion.
        if (rects_.size() == 2000) Flush();
    }
    // Flushes the last partial batch and hands the region over. The class has no destructor that
    // deletes it, so the caller owns it, and Finish is the last call on a builder.
    HRGN Finish() {
        Flush();
        return result_;
    }

private:
    void Flush() {
        if (rects_.empty()) return;
        std::vector<std::uint8_t> buf(sizeof(RGNDATAHEADER) + rects_.size() * sizeof(RECT));
        auto* data = reinterpret_cast<RGNDATA*>(buf.data());
        // RGNDATA needs a bounding rectangle around all its rectangles; it starts from the first
        // one and grows, so the batch must not be empty here.
        RECT bound{rects_[0].left, rects_[0].top, rects_[0].right, rects_[0].bottom};
        for (const RECT& r : rects_) {
            bound.left = std::min(bound.left, r.left);
            bound.top = std::min(bound.top, r.top);
            bound.right = std::max(bound.right, r.right);
            bound.bottom = std::max(bound.bottom, r.bottom);
        }
        data->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(rects_.size()),
                                  static_cast<DWORD>(rects_.size() * sizeof(RECT)), bound};
        std::memcpy(buf.data() + sizeof(RGNDATAHEADER), rects_.data(), rects_.size() * sizeof(RECT));
        HRGN part = ::ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), data);
        if (part) {
            ::CombineRgn(result_, result_, part, RGN_OR);
            ::DeleteObject(part);
        }
        rects_.clear();
    }
    std::vector<RECT> rects_;
    HRGN result_ = ::CreateRectRgn(0, 0, 0, 0);
};
}  // namespace

// Copies the bitmap into a 32-bit DIB, then scans each row for runs of non-key pixels and joins
// them into one region, which the caller owns. GDI selects a bitmap into one DC at a time, so it
// must not be selected elsewhere during the call.
HRGN CreateRegionFromBitmap(HBITMAP bitmap, COLORREF key, COLORREF tolerance) {
    BITMAP bm{};
    if (!bitmap || ::GetObjectW(bitmap, sizeof(bm), &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC srcDC = ::CreateCompatibleDC(nullptr);
    HDC dibDC = ::CreateCompatibleDC(nullptr);
    if (!srcDC || !dibDC) {
        if (srcDC) ::DeleteDC(srcDC);
        if (dibDC) ::DeleteDC(dibDC);
        return nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(dibDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HRGN result = nullptr;
    if (dib && bits) {
        HGDIOBJ oldDib = ::SelectObject(dibDC, dib);
        HGDIOBJ oldSrc = ::SelectObject(srcDC, bitmap);
        ::BitBlt(dibDC, 0, 0, bm.bmWidth, bm.bmHeight, srcDC, 0, 0, SRCCOPY);
        BITMAP dm{};
        ::GetObjectW(dib, sizeof(dm), &dm);
        BYTE lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = static_cast<BYTE>(key >> (8 * i));
            // The upper bound is clamped to a byte: a key channel of 250 with tolerance 10 gives
            // 250 to 255. Without the clamp 260 would wrap to 4 and nothing would match.
            hi[i] = static_cast<BYTE>(std::min(255, lo[i] + static_cast<int>((tolerance >> (8 * i)) & 0xFF)));
        }
        // COLORREF bytes are R, G, B; the DIB's pixel words are 0x00RRGGBB.
        auto isKey = [&](std::uint32_t px) {
            BYTE r = static_cast<BYTE>(px >> 16), g = static_cast<BYTE>(px >> 8), b = static_cast<BYTE>(px);
            return r >= lo[0] && r <= hi[0] && g >= lo[1] && g <= hi[1] && b >= lo[2] && b <= hi[2];
        };
        RegionBuilder builder;
        for (int y = 0; y < bm.bmHeight; ++y) {
            // The DIB is bottom-up, so image row 0 is the last in memory: with height 10, y = 0
            // reads memory row 9.
            const auto* row = static_cast<const std::uint8_t*>(bits) +
                              static_cast<std::ptrdiff_t>(bm.bmHeight - 1 - y) * dm.bmWidthBytes;
            int x = 0;
            while (x < bm.bmWidth) {
                std::uint32_t px;
                std::memcpy(&px, row + 4 * x, 4);
                if (isKey(px)) {
                    ++x;
                    continue;
                }
                int x0 = x;
                while (x < bm.bmWidth) {
                    std::memcpy(&px, row + 4 * x, 4);
                    if (isKey(px)) break;
                    ++x;
                }
                // x is one past the run, matching the exclusive right edge of a RECT. Pixels key,
                // key, red, red, key give Add(2, 4, y).
                builder.Add(x0, x, y);
            }
        }
        result = builder.Finish();
        ::SelectObject(srcDC, oldSrc);
        ::SelectObject(dibDC, oldDib);
        ::DeleteObject(dib);
    }
    ::DeleteDC(srcDC);
    ::DeleteDC(dibDC);
    return result;
}
