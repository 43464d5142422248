// DrawOutlinedText: four offset passes in the outline colour, then the text itself.
#include "common/ui/OutlinedText.h"

// Stamps the text with repeated DrawTextW calls, the unshifted pass last so that it covers the
// middle of the shifted ones and leaves an edge; each pass gets its own copy of the rectangle
// because DrawTextW may write to it.
BOOL DrawOutlinedText(HDC dc, LPCWSTR text, int length, const RECT* rc, UINT format, COLORREF textColour,
                      COLORREF outlineColour) {
    if (!dc || !text || !rc) return FALSE;
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = ::SetTextColor(dc, outlineColour);
    static constexpr int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& o : kOffsets) {
        RECT moved{rc->left + o[0], rc->top + o[1], rc->right + o[0], rc->bottom + o[1]};
        ::DrawTextW(dc, text, length, &moved, format);
    }
    ::SetTextColor(dc, textColour);
    RECT inPlace = *rc;
    ::DrawTextW(dc, text, length, &inPlace, format);
    ::SetTextColor(dc, oldColour);
    ::SetBkMode(dc, oldMode);
    return TRUE;
}
