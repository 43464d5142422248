// DrawOutlinedText: text with a one-pixel outline, for captions drawn straight over pictures.
#pragma once

#include "platform/gdi/gdi.h"

// Draws text (length units, -1 up to its zero) four times in the outline colour, into rc moved one
// pixel left, right, up and down, then once in the text colour into rc, all with a transparent
// background; the DC's background mode and text colour are restored. FALSE for a missing DC, text
// or rectangle.
BOOL DrawOutlinedText(HDC dc, LPCWSTR text, int length, const RECT* rc, UINT format, COLORREF textColour,
                      COLORREF outlineColour);
