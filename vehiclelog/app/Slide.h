// The sliding transition of record and list pages: two scroll primitives over a double-height
// picture, and the routine that prepares that picture for a page's area.
#pragma once

#include <functional>

#include "platform/windowing/winuser.h"

class CPageBase;

// Copies the (bottom - top)-high window of src (a picture twice that height) to the area in steps,
// 10 ms apart: SlideUp from row 0 to the height, SlideDown from the height to 0. 0 without drawing
// when steps is 0.
int SlideUp(HDC dst, int left, int top, int right, int bottom, HDC src, int steps);
int SlideDown(HDC dst, int left, int top, int right, int bottom, HDC src, int steps);
// The offsets a slide copies, in order (the last is the final copy); for tests.
void SlideOffsets(int height, int steps, bool up, const std::function<void(int)>& each);
// Slides the page's new state into the area: from below when up (next record or list page), from
// above otherwise; then invalidates the page's rectangle.
void SlideArea(CPageBase* page, const RECT& area, bool up);
