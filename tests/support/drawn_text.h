// Tests of what a screen says: whether a text is drawn at a place, compared with the same text drawn
// alone in the same font, format and colour. A pixel counts where one side shows the ink's colour
// and the other plainly not (the anti-aliased edges of glyphs blend with the background and decide
// nothing), with colours as the 16-bit screen holds them. Header only: the test links the drawing
// layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/windowing/winuser.h"

namespace hu::test {

// The rectangle's pixels of a DC, as 0x00RRGGBB.
inline std::vector<std::uint32_t> PixelsOf(HDC from, const RECT& rc) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    std::vector<std::uint32_t> out;
    if (w <= 0 || h <= 0) return out;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bmp || !bits) {
        if (bmp) DeleteObject(bmp);
        if (dc) DeleteDC(dc);
        return out;
    }
    HGDIOBJ old = SelectObject(dc, bmp);
    BitBlt(dc, 0, 0, w, h, from, rc.left, rc.top, SRCCOPY);
    const auto* p = static_cast<const std::uint32_t*>(bits);
    out.assign(p, p + static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (auto& px : out) px &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return out;
}

// A colour as the 16-bit screen keeps it.
inline std::uint32_t As565(std::uint32_t rgb) {
    return ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
}

// How far two colours lie apart once both are as the 16-bit screen keeps them (the largest channel
// difference, 0-255).
inline int InkDistance(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t x = As565(a), y = As565(b);
    auto channel = [](std::uint32_t c, int shift, int bits) {
        const int v = static_cast<int>((c >> shift) & ((1u << bits) - 1));
        return v * 255 / ((1 << bits) - 1);
    };
    int d = 0;
    for (auto [shift, bits] : {std::pair{11, 5}, std::pair{5, 6}, std::pair{0, 5}})
        d = std::max(d, std::abs(channel(x, shift, bits) - channel(y, shift, bits)));
    return d;
}

// How many of the rectangle's pixels differ between what `shown` holds there and `text` drawn alone
// (DrawTextW with `format` into the whole rectangle): ink on one side, plainly none on the other.
// 0 when the words are there; -1 when the text alone leaves no pixel of its ink (nothing to compare).
// With `missingOnly`, only the text's own ink pixels that `shown` lacks count (other marks in the
// rectangle, a caret say, are allowed).
inline int InkDifference(HDC shown, const RECT& rc, const WCHAR* text, HFONT font, UINT format, COLORREF ink,
                         bool missingOnly = false) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bmp || !bits) return -1;
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    // A background far from the ink.
    const COLORREF bg = (GetRValue(ink) + GetGValue(ink) + GetBValue(ink)) > 384 ? RGB(0, 0, 0) : RGB(255, 255, 255);
    HBRUSH brush = CreateSolidBrush(bg);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    DrawTextW(dc, text, -1, &all, format);
    if (oldFont) SelectObject(dc, oldFont);
    const auto* ref = static_cast<const std::uint32_t*>(bits);
    const std::vector<std::uint32_t> got = PixelsOf(shown, rc);
    const std::uint32_t want = (GetRValue(ink) << 16) | (GetGValue(ink) << 8) | GetBValue(ink);
    int inked = 0, differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const int r = InkDistance(ref[i] & 0xFFFFFF, want), g = InkDistance(got[i], want);
        // Ink on one side and plainly no ink on the other: the edges of glyphs, which blend with
        // whatever lies under them, decide nothing.
        const bool refInk = r <= 16, gotInk = g <= 16, refNone = r > 96, gotNone = g > 96;
        inked += refInk;
        differ += (refInk && gotNone) || (!missingOnly && gotInk && refNone);
    }
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    return inked ? differ : -1;
}

// The same on the screen the window server composes.
inline int InkDifferenceOnScreen(const RECT& rc, const WCHAR* text, HFONT font, UINT format, COLORREF ink,
                                 bool missingOnly = false) {
    HDC screen = GetDC(nullptr);
    const int d = InkDifference(screen, rc, text, font, format, ink, missingOnly);
    ReleaseDC(nullptr, screen);
    return d;
}

}  // namespace hu::test
