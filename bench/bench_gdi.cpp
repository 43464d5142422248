// Drawing benchmarks: full-screen blits, each timed beside its floor in the same iteration (memcpy of
// the same bytes, or the same pixman call made directly), and a line of Korean text.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "platform/gdi/surface.h"

using namespace wce::gdi;

namespace {

constexpr int kW = 800, kH = 480;

struct Dib {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    void* bits = nullptr;
    Dib(int w, int h, int bpp) {
        struct {
            BITMAPINFOHEADER hdr;
            DWORD masks[3];
        } bi{{40, w, h, 1, static_cast<WORD>(bpp), static_cast<DWORD>(bpp == 16 ? BI_BITFIELDS : BI_RGB), 0, 0, 0, 0, 0},
             {0xF800, 0x07E0, 0x001F}};
        bmp = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bmp);
        // Something other than zeros, with varied alpha for 32 bpp (premultiplied: colour <= alpha).
        auto* p = static_cast<std::uint8_t*>(bits);
        std::size_t n = static_cast<std::size_t>(((w * bpp + 31) / 32) * 4) * h;
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(i * 7);
        if (bpp == 32)
            for (std::size_t i = 0; i < n; i += 4) {
                std::uint8_t a = p[i + 3];
                for (int k = 0; k < 3; ++k) p[i + k] = std::min(p[i + k], a);
            }
    }
    ~Dib() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    Surface surf() const {
        Surface s;
        GetBitmapSurface(bmp, &s);
        return s;
    }
};

// A full-screen 16-bpp copy; x_memcpy against memcpy of the same bytes.
void BM_BitBlt16_FullScreen(benchmark::State& st) {
    Dib src(kW, kH, 16), dst(kW, kH, 16);
    std::vector<std::uint8_t> a(kW * kH * 2, 1), b(kW * kH * 2);
    bench::Paired(
        st, "x_memcpy", [&] { return BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY) != FALSE; },
        [&] {
            std::memcpy(b.data(), a.data(), a.size());
            benchmark::ClobberMemory();
            return true;
        });
    st.SetBytesProcessed(st.iterations() * kW * kH * 2);
}
BENCHMARK(BM_BitBlt16_FullScreen)->UseManualTime();

void PixmanScaled(const Surface& s, const Surface& d, pixman_op_t op, pixman_format_code_t sf, pixman_format_code_t df) {
    pixman_image_t* si = pixman_image_create_bits(sf, s.width, s.height, reinterpret_cast<std::uint32_t*>(s.top), s.stride);
    pixman_image_t* di = pixman_image_create_bits(df, d.width, d.height, reinterpret_cast<std::uint32_t*>(d.top), d.stride);
    if (s.width != d.width || s.height != d.height) {
        pixman_transform_t tr;
        pixman_transform_init_scale(&tr, pixman_int_to_fixed(s.width) / d.width, pixman_int_to_fixed(s.height) / d.height);
        pixman_image_set_transform(si, &tr);
        pixman_image_set_filter(si, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(si, PIXMAN_REPEAT_PAD);
    }
    pixman_image_composite32(op, si, nullptr, di, 0, 0, 0, 0, 0, 0, d.width, d.height);
    pixman_image_unref(si);
    pixman_image_unref(di);
}

// A 400 x 240 16-bpp picture stretched to the 800 x 480 screen; x_pixman against the same scaled
// composite made directly.
void BM_StretchBlt16_FullScreen(benchmark::State& st) {
    Dib src(kW / 2, kH / 2, 16), dst(kW, kH, 16), raw(kW, kH, 16);
    const Surface s = src.surf(), d = raw.surf();
    bench::Paired(
        st, "x_pixman", [&] { return StretchBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW / 2, kH / 2, SRCCOPY) != FALSE; },
        [&] {
            PixmanScaled(s, d, PIXMAN_OP_SRC, PIXMAN_r5g6b5, PIXMAN_r5g6b5);
            return true;
        });
}
BENCHMARK(BM_StretchBlt16_FullScreen)->UseManualTime();

// A full-screen 32-bpp per-pixel-alpha picture over the 16-bpp screen; x_pixman against the same
// OVER composite made directly (each side on a screen of its own, both blended over the same start).
void BM_AlphaBlend32on16_FullScreen(benchmark::State& st) {
    Dib src(kW, kH, 32), dst(kW, kH, 16), raw(kW, kH, 16);
    const Surface s = src.surf(), d = raw.surf();
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    bench::Paired(
        st, "x_pixman", [&] { return AlphaBlend(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW, kH, bf) != FALSE; },
        [&] {
            PixmanScaled(s, d, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5);
            return true;
        });
}
BENCHMARK(BM_AlphaBlend32on16_FullScreen)->UseManualTime();

void BM_DrawText_KoreanLine(benchmark::State& st) {
    Dib dst(kW, 40, 16);
    LOGFONTW lf{};
    lf.lfHeight = -21;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::memcpy(lf.lfFaceName, u"윤고딕 550", sizeof(u"윤고딕 550"));
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dst.dc, f);
    SetBkMode(dst.dc, TRANSPARENT);
    SetTextColor(dst.dc, 0xFFFFFF);
    const char16_t* text = u"메모리가 부족하여 선택하신 이미지를 열 수 없습니다. 001/120 PAGE";
    for (auto _ : st) {
        RECT r{0, 0, kW, 40};
        DrawTextW(dst.dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dst.dc, old);
    DeleteObject(f);
}
BENCHMARK(BM_DrawText_KoreanLine);

}  // namespace

BENCHMARK_MAIN();
