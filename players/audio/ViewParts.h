// What the audio player's views draw and build alike: skin paths, pictures drawn at their own size,
// image buttons from a list of files, digit strings from glyph strips, and the key-focus map.
#pragma once

#include <initializer_list>
#include <map>
#include <string>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

// "\ResidentFlash\Sonelle\Res\" + rel, "\ResidentFlash\Common\" + rel.
std::u16string SonelleRes(const char16_t* rel);
std::u16string CommonRes(const char16_t* rel);

// Loads a picture; FALSE (the picture left empty) when the file cannot be decoded.
BOOL LoadPicture(CEDC& edc, const std::u16string& path, int bpp);
// A 32-bpp picture blended at its own size (any other depth copied).
void DrawPicture(HDC dst, int x, int y, CEDC& src);
// The picture stretched into (x, y, w, h) with a stretch type and border.
void StretchPicture(HDC dst, int x, int y, int w, int h, CEDC& src, int stretchType, int border);

struct ButtonDef {
    UINT id;
    RECT rc;
    int style;
    std::initializer_list<std::u16string> images;  // full device paths, four state frames each
    RECT imageRect;                                // inside the button
    int kind = 0;                                  // image item kind
};
// Adds the image items and creates the button; pressed and focus backgrounds when given.
BOOL MakeButton(CUBtn& btn, const ButtonDef& def, CWnd* parent, HDC background, CEDC* pressed = nullptr,
                CEDC* focus = nullptr);

// Two-digit numbers from a glyph strip (digits 0-9 at rows 0-9, the colon at row 10), blended.
void DrawGlyph(HDC dst, int x, int y, CEDC& strip, int glyph, int glyphW, int glyphH);

// A time in ms as the six digits of HH:MM:SS.
struct HmsDigits {
    int h10, h1, m10, m1, s10, s1;
};
HmsDigits SplitTime(long ms);

// The key-focus map of a window: id -> {left, up, right, down}.
struct KeyNav {
    UINT left, up, right, down;
};
using KeyNavMap = std::map<UINT, KeyNav>;
// The neighbour of `id` for an arrow key (37-40); 0 when none.
UINT NavTarget(const KeyNavMap& map, UINT id, UINT vk);

// Decimal text of a number ("%d").
std::u16string NumberText(int value);
// "%03d/%03d", in brackets when asked.
std::u16string CounterText(int current, int count, bool brackets);

// 12-hour clock: hour for display and whether it is afternoon.
int ClockHour12(int hour);
