// Skin paths, picture drawing, image buttons, glyph strips and key maps shared by the views.
#include "players/audio/ViewParts.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/ui/EGDILib.h"
#include "players/audio/SonelleDefs.h"

// Both folder constants end in a backslash, so rel starts without one: u"a.bmp" becomes the folder
// followed by a.bmp.
std::u16string SonelleRes(const char16_t* rel) { return std::u16string(kResFolder) + rel; }
std::u16string CommonRes(const char16_t* rel) { return std::u16string(kCommonFolder) + rel; }

BOOL LoadPicture(CEDC& edc, const std::u16string& path, int bpp) { return edc.LoadFromFile(path.c_str(), bpp); }

void DrawPicture(HDC dst, int x, int y, CEDC& src) {
    // A picture that did not load draws nothing and leaves the background as it is.
    if (!src.IsValid()) return;
    // Only 32-bit pictures carry alpha and are blended; others are copied opaque.
    if (src.BitsPixel() == 32)
        ::AlphaBlend(dst, x, y, src.Width(), src.Height(), src.m_hDC, 0, 0, src.Width(), src.Height(), kLibBlend);
    else
        ::BitBlt(dst, x, y, src.Width(), src.Height(), src.m_hDC, 0, 0, SRCCOPY);
}

void StretchPicture(HDC dst, int x, int y, int w, int h, CEDC& src, int stretchType, int border) {
    if (!src.IsValid()) return;
    EGDILib::StretchBlt(dst, x, y, w, h, src.m_hDC, 0, 0, src.Width(), src.Height(), SRCCOPY, stretchType, border,
                        FALSE);
}

// Hands over the images and the two optional state pictures, then creates the window. A null or
// invalid state picture is skipped.
BOOL MakeButton(CUBtn& btn, const ButtonDef& def, CWnd* parent, HDC background, CEDC* pressed, CEDC* focus) {
    for (const auto& path : def.images) {
        BTNIMAGEITEM it{};
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.bFromFile = TRUE;
        // Points into def, which must stay alive during the call.
        it.pszPath = path.c_str();
        it.rc = def.imageRect;
        it.nKind = def.kind;
        btn.AddBtnImage(&it);
    }
    if (pressed && pressed->IsValid()) btn.SetBtnEDC(UBE_PRESSED, pressed, DRAWMODE_STRETCH, STRETCH_NINE, 0);
    if (focus && focus->IsValid()) btn.SetBtnEDC(UBE_FOCUS, focus, DRAWMODE_STRETCH, STRETCH_NINE, 10);
    // Create takes a pointer to a changeable RECT, while def is const, so it gets a copy.
    RECT rc = def.rc;
    return btn.Create(def.style, &rc, parent, def.id, background);
}

// The strip holds its glyphs one below the other: glyph 3 at a height of 20 starts at row 60. The
// index is not checked, so the caller keeps it within the strip.
void DrawGlyph(HDC dst, int x, int y, CEDC& strip, int glyph, int glyphW, int glyphH) {
    if (!strip.IsValid()) return;
    // AlphaBlend fails when the source rectangle reaches beyond the bitmap, so the width is
    // limited to the strip's.
    const int w = std::min(glyphW, strip.Width());
    if (strip.BitsPixel() == 32)
        ::AlphaBlend(dst, x, y, w, glyphH, strip.m_hDC, 0, glyph * glyphH, w, glyphH, kLibBlend);
    else
        ::BitBlt(dst, x, y, w, glyphH, strip.m_hDC, 0, glyph * glyphH, SRCCOPY);
}

// 3725000 ms is 3725 s, or 1 h 2 min 5 s, and gives 0, 1, 0, 2, 0, 5. Negative times count as 0.
// Hours stop at 99 to fit two digits, while minutes and seconds run on.
HmsDigits SplitTime(long ms) {
    if (ms < 0) ms = 0;
    const long seconds = ms / 1000;
    const long hours = std::min(seconds / 3600, 99L), minutes = (seconds % 3600) / 60, secs = seconds % 60;
    return {static_cast<int>(hours / 10), static_cast<int>(hours % 10), static_cast<int>(minutes / 10),
            static_cast<int>(minutes % 10), static_cast<int>(secs / 10), static_cast<int>(secs % 10)};
}

// 0 means no move, for an unknown control as for another key, so 0 cannot serve as a control id in
// the map.
UINT NavTarget(const KeyNavMap& map, UINT id, UINT vk) {
    auto it = map.find(id);
    if (it == map.end()) return 0;
    switch (vk) {
    case VK_LEFT: return it->second.left;
    case VK_UP: return it->second.up;
    case VK_RIGHT: return it->second.right;
    case VK_DOWN: return it->second.down;
    default: return 0;
    }
}

std::u16string NumberText(int value) {
    std::string s = std::to_string(value);
    // Digits and the minus sign are ASCII, so widening each char gives correct UTF-16.
    return std::u16string(s.begin(), s.end());
}

std::u16string CounterText(int current, int count, bool brackets) {
    char buf[32];
    // Three digits are a minimum: 7 of 123 gives 007/123, and 1000 keeps all four. Two full-length
    // ints with brackets need 26 bytes with the terminator, so the buffer suffices.
    std::snprintf(buf, sizeof buf, brackets ? "(%03d/%03d)" : "%03d/%03d", current, count);
    std::string s = buf;
    return std::u16string(s.begin(), s.end());
}

// Midnight and noon both show 12; 13 gives 1 and 23 gives 11.
int ClockHour12(int hour) {
    if (hour == 0 || hour == 12) return 12;
    return hour > 12 ? hour - 12 : hour;
}
