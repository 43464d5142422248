// Text: one layout engine for DrawText (measuring with DT_CALCRECT and drawing), ExtTextOut and extents.
#include <algorithm>

#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/gdi/font.h"

using namespace wce::gdi;

namespace {

// One character of a line: its code point and its advance in pixels.
struct Ch {
    char32_t c;
    // Comes from the font, from a tab stop in Layout, or from the caller's spacing array in
    // ExtTextOutW; DrawLine just adds it up and never measures again.
    int adv;
};
using Line = std::vector<Ch>;

int Width(const Line& l) {
    int w = 0;
    for (const Ch& c : l) w += c.adv;
    return w;
}

// Joins a high and a low surrogate into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600. A surrogate without its partner, including a high one in the last position,
// passes through as its own value.
std::u32string Decode(const char16_t* s, int n) {
    std::u32string out;
    for (int i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

// Line break characters get no width, so those left in the text by DT_SINGLELINE or passed to
// ExtTextOutW take no room. The callers here hold ff.lock while they use the face.
int Advance(FontFace& ff, char32_t c) {
    if (c == U'\r' || c == U'\n') return 0;
    return ff.Get(c).advance;
}

// Blends one glyph onto the target at the pen position (device coordinates), inside `clip` rectangles.
void DrawGlyph(const Target& t, const std::vector<RECT>& clip, const Glyph& g, int penX, int baseY, COLORREF colour) {
    if (g.coverage.empty()) return;
    // g.top is the height of the bitmap's upper edge above the baseline, so it is subtracted;
    // device y grows downwards.
    RECT box{penX + g.left, baseY - g.top, penX + g.left + g.width, baseY - g.top + g.rows};
    std::uint32_t cr = GetRValue(colour), cg = GetGValue(colour), cb = GetBValue(colour);
    // Each rectangle is blended separately, so the rectangles must not overlap: a pixel covered by
    // two of them would be blended twice.
    for (const RECT& c : clip) {
        RECT r;
        if (!Intersect(box, c, &r)) continue;
        for (int y = r.top; y < r.bottom; ++y) {
            // Coverage is indexed from the unclipped box, so a glyph cut off at the left or top
            // still reads the matching part of its bitmap.
            const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(y - box.top) * g.width;
            for (int x = r.left; x < r.right; ++x) {
                std::uint32_t a = cov[x - box.left];
                if (!a) continue;
                std::uint32_t d = PixelToArgb(ReadPixel(t.surf, x, y), t.surf.format);
                // Adding 127 rounds the division to nearest: source 255 over 0 at coverage 128
                // gives (32640 + 127) / 255 = 128.
                auto mix = [a](std::uint32_t dst, std::uint32_t src) { return (dst * (255 - a) + src * a + 127) / 255; };
                std::uint32_t da = d >> 24;
                // Alpha grows towards 255 by the coverage, so an opaque pixel stays opaque, while
                // text on a fully transparent pixel takes the coverage itself as its alpha.
                std::uint32_t out = (da + ((255 - da) * a + 127) / 255) << 24 | mix((d >> 16) & 0xFF, cr) << 16 |
                                    mix((d >> 8) & 0xFF, cg) << 8 | mix(d & 0xFF, cb);
                WritePixel(t.surf, x, y, ArgbToPixel(out, t.surf.format));
            }
        }
    }
}

// The clip rectangles of a target further limited to a logical rectangle (when given).
std::vector<RECT> ClipTo(const Target& t, const RECT* logical) {
    // Without a rectangle the target's own clip applies unchanged. Otherwise the rectangle is
    // first moved to device coordinates, because t.clip is compared with it there.
    if (!logical) return t.clip;
    RECT d{logical->left + t.dx, logical->top + t.dy, logical->right + t.dx, logical->bottom + t.dy};
    std::vector<RECT> out;
    for (const RECT& c : t.clip) {
        RECT r;
        if (Intersect(d, c, &r)) out.push_back(r);
    }
    return out;
}

void DrawLine(const Target& t, const std::vector<RECT>& clip, FontFace& ff, const Line& l, int x, int y,
              COLORREF colour) {
    // The given y is the top of the line; adding the ascent yields the baseline that DrawGlyph
    // expects.
    int pen = x + t.dx, base = y + t.dy + ff.ascent;
    for (const Ch& c : l) {
        // White space draws nothing but still moves the pen below, which keeps the text after a
        // tab or space in place.
        if (c.c != U'\t' && c.c != U'\r' && c.c != U'\n' && c.c != U' ') DrawGlyph(t, clip, ff.Get(c.c), pen, base, colour);
        pen += c.adv;
    }
}

// Removes the mnemonic marks: "&&" is one '&', a lone '&' is dropped.
std::u32string StripPrefix(const std::u32string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != U'&') out.push_back(s[i]);
        else if (i + 1 < s.size()) out.push_back(s[++i]);
    }
    return out;
}

// Breaks the text into lines as DrawText does for the flags and the available width.
std::vector<Line> Layout(FontFace& ff, const std::u32string& text, UINT fmt, int maxWidth) {
    // Tab stops lie 8 average character widths apart; the minimum of 1 keeps the modulo below from
    // dividing by zero.
    const int tabStop = std::max(1, 8 * ff.aveWidth);
    std::vector<std::u32string> paras;
    if (fmt & DT_SINGLELINE) {
        paras.push_back(text);
    } else {
        std::u32string cur;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'\r' || text[i] == U'\n') {
                paras.push_back(cur);
                cur.clear();
                // CR LF counts as one break, while a lone CR or LF is a break of its own.
                if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            } else {
                cur.push_back(text[i]);
            }
        }
        // Pushed even when empty, so "a\n" gives two lines and empty text gives one line of normal
        // height.
        paras.push_back(cur);
    }
    std::vector<Line> lines;
    const bool wrap = (fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE);
    for (const auto& p : paras) {
        Line line;
        int x = 0;
        std::size_t lastSpace = std::string::npos;  // index in `line` just after a space
        for (char32_t c : p) {
            int adv;
            // A tab runs to the next stop: with stops every 56 pixels and x = 70 it is 56 - 14 =
            // 42 wide and ends at 112. Without DT_EXPANDTABS it has no width.
            if (c == U'\t') adv = (fmt & DT_EXPANDTABS) ? tabStop - x % tabStop : 0;
            else adv = Advance(ff, c);
            // A space never causes a break; it may hang over the edge and is trimmed later. The
            // test for an empty line lets a character wider than the whole width still take a
            // line, instead of producing empty lines.
            if (wrap && c != U' ' && x + adv > maxWidth && !line.empty()) {
                Line rest;
                // After a space, the unfinished word moves to the next line. With no space on the
                // line, the word itself is split before the current character.
                if (lastSpace != std::string::npos) {
                    rest.assign(line.begin() + static_cast<std::ptrdiff_t>(lastSpace), line.end());
                    line.resize(lastSpace);
                }
                while (!line.empty() && line.back().c == U' ') line.pop_back();
                lines.push_back(std::move(line));
                line = std::move(rest);
                x = Width(line);
                lastSpace = std::string::npos;
                // The tab's width depended on the old pen position, so it is worked out again from
                // the start of the new line.
                if (c == U'\t' && (fmt & DT_EXPANDTABS)) adv = tabStop - x % tabStop;
            }
            if (wrap && c == U' ' && line.empty() && !lines.empty() && x == 0) continue;  // no leading break space
            line.push_back({c, adv});
            x += adv;
            if (c == U' ') lastSpace = line.size();
        }
        // Trailing spaces are dropped so that they don't count in the measured width or shift
        // centred and right-aligned lines.
        if (wrap)
            while (!line.empty() && line.back().c == U' ') line.pop_back();
        lines.push_back(std::move(line));
    }
    if (fmt & DT_END_ELLIPSIS) {
        int dotW = Advance(ff, U'.') * 3;
        for (Line& l : lines) {
            if (Width(l) <= maxWidth) continue;
            while (!l.empty() && Width(l) + dotW > maxWidth) l.pop_back();
            for (int i = 0; i < 3; ++i) l.push_back({U'.', Advance(ff, U'.')});
        }
    }
    return lines;
}

// The shared pointers keep the device context and the font face alive until the calling function
// returns.
struct Ctx {
    std::shared_ptr<DC> dc;
    std::shared_ptr<FontFace> ff;
};

// Must succeed before either pointer is used; on failure the callers return their own failure
// value at once.
bool Open(HDC hdc, Ctx* c) {
    c->dc = GetDC(hdc);
    if (!c->dc) return false;
    c->ff = DCFace(*c->dc);
    if (!c->ff) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

}  // namespace

// Decodes and strips the text, lays it out, then either reports the size or draws line by line.
// Measuring and drawing share the same Layout call, so a rectangle from DT_CALCRECT matches the
// later drawing.
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT fmt) {
    Ctx c;
    if (!Open(hdc, &c)) return 0;
    if (!text || !rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative count means that the text ends with a null character.
    if (count < 0) count = static_cast<int>(wce::U16Len(text));
    std::u32string s = Decode(text, count);
    // Must come before the layout, or the marks would take up width.
    if (!(fmt & DT_NOPREFIX)) s = StripPrefix(s);
    FontFace& ff = *c.ff;
    // Held through layout and drawing. The mutex is not recursive, so the helpers called from here
    // must not lock it again.
    std::lock_guard<std::mutex> g(ff.lock);
    const int lineH = ff.ascent + ff.descent;
    std::vector<Line> lines = Layout(ff, s, fmt, rc->right - rc->left);
    const int total = lineH * static_cast<int>(lines.size());
    // Returns before a target is needed. The incoming width is still the wrapping limit; only
    // right and bottom are changed.
    if (fmt & DT_CALCRECT) {
        int w = 0;
        for (const Line& l : lines) w = std::max(w, Width(l));
        rc->right = rc->left + w;
        rc->bottom = rc->top + total;
        return total;
    }
    Target t;
    if (!TargetOf(*c.dc, &t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<RECT> clip = ClipTo(t, (fmt & DT_NOCLIP) ? nullptr : rc);
    int y = rc->top;
    // Vertical alignment applies to single lines only: a 16-pixel line in a rectangle 40 high
    // starts 12 below the top, and the function then returns 12 + 16 = 28.
    if (fmt & DT_SINGLELINE) {
        if (fmt & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - lineH) / 2;
        else if (fmt & DT_BOTTOM) y = rc->bottom - lineH;
    }
    // Kept to recognise the first line, which is drawn even if it doesn't fit, and to work out the
    // returned height.
    const int startY = y;
    for (const Line& l : lines) {
        // An edit control does not show a partly visible last line.
        if ((fmt & DT_EDITCONTROL) && y + lineH > rc->bottom && y != startY) break;
        int w = Width(l);
        int x = rc->left;
        if (fmt & DT_CENTER) x = rc->left + (rc->right - rc->left - w) / 2;
        else if (fmt & DT_RIGHT) x = rc->right - w;
        if (c.dc->bkMode == OPAQUE) {
            RECT bg{x, y, x + w, y + lineH};
            // The copy carries the narrowed clip, so the background stays within the same limits
            // as the glyphs and t itself is unchanged.
            Target tt = t;
            tt.clip = clip;
            FillLogical(tt, bg, c.dc->bk);
        }
        DrawLine(t, clip, ff, l, x, y, c.dc->text);
        y += lineH;
    }
    return (fmt & (DT_VCENTER | DT_BOTTOM)) && (fmt & DT_SINGLELINE) ? startY - rc->top + total : total;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const int* dx) {
    Ctx c;
    if (!Open(hdc, &c)) return FALSE;
    // Null text is accepted with a zero count, which allows a call that only fills the rectangle.
    if (!text && count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Target t;
    if (!TargetOf(*c.dc, &t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((options & ETO_OPAQUE) && rc) FillLogical(t, *rc, c.dc->bk);
    std::vector<RECT> clip = ClipTo(t, (options & ETO_CLIPPED) ? rc : nullptr);
    FontFace& ff = *c.ff;
    std::lock_guard<std::mutex> g(ff.lock);
    Line l;
    // Index into dx, which has one entry for each UTF-16 unit and not for each character. A
    // surrogate pair takes the sum of its two entries: "A" and a pair with {8, 5, 6} advance by 8
    // and 11.
    int unit = 0;
    for (UINT i = 0; i < count; ++i) {
        char32_t ch = text[i];
        int adv;
        bool pair = ch >= 0xD800 && ch < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (pair) ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        adv = dx ? dx[unit] : Advance(ff, ch);
        if (pair) {
            ++i;
            ++unit;
            if (dx) adv += dx[unit];
        }
        ++unit;
        l.push_back({ch, adv});
    }
    // With ETO_OPAQUE the background is the caller's rectangle, painted above, so the text's own
    // box is not filled.
    if (c.dc->bkMode == OPAQUE && !(options & ETO_OPAQUE)) {
        Target tt = t;
        tt.clip = clip;
        FillLogical(tt, RECT{x, y, x + Width(l), y + ff.ascent + ff.descent}, c.dc->bk);
    }
    DrawLine(t, clip, ff, l, x, y, c.dc->text);
    return TRUE;
}

// Walks the text once, adding up advances. dx receives running totals, not single widths, and size
// covers the whole text even when only part of it fits.
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, LPSIZE size) {
    Ctx c;
    if (!Open(hdc, &c)) return FALSE;
    if ((!text && count) || count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontFace& ff = *c.ff;
    std::lock_guard<std::mutex> g(ff.lock);
    int x = 0, n = 0;
    bool fitting = true;
    for (int i = 0; i < count; ++i) {
        char32_t ch = text[i];
        bool pair = ch >= 0xD800 && ch < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (pair) ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        x += Advance(ff, ch);
        int units = pair ? 2 : 1;
        for (int k = 0; k < units; ++k) {
            // With advances of 7, 7, 7 and a limit of 15 the totals are 7, 14, 21 and n becomes 2.
            // Both halves of a pair share one total, so a pair is counted whole or not at all.
            if (fitting && x <= maxExtent) ++n;
            if (dx) dx[i + k] = x;
        }
        if (x > maxExtent) fitting = false;
        if (pair) ++i;
    }
    if (fit) *fit = n;
    if (size) *size = SIZE{x, ff.ascent + ff.descent};
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The largest int serves as the limit because the number of fitting characters isn't wanted
    // here.
    return GetTextExtentExPointW(hdc, text, count, 0x7FFFFFFF, nullptr, nullptr, size);
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
    auto dc = GetDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->text;
    // Clearing the top byte keeps a stored colour from ever equalling CLR_INVALID, so a caller can
    // tell the old colour from a failure.
    dc->text = colour & 0xFFFFFF;
    return old;
}
COLORREF GetTextColor(HDC hdc) {
    auto dc = GetDC(hdc);
    return dc ? dc->text : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF colour) {
    auto dc = GetDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bk;
    dc->bk = colour & 0xFFFFFF;
    return old;
}
COLORREF GetBkColor(HDC hdc) {
    auto dc = GetDC(hdc);
    return dc ? dc->bk : CLR_INVALID;
}
// The mode decides whether DrawTextW and ExtTextOutW fill behind the text. A rejected mode leaves
// the old one in place, and 0 signals failure because it is neither valid mode.
int SetBkMode(HDC hdc, int mode) {
    auto dc = GetDC(hdc);
    if (!dc) return 0;
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}
int GetBkMode(HDC hdc) {
    auto dc = GetDC(hdc);
    return dc ? dc->bkMode : 0;
}
