// Tests of the words of the shared message pop-up in its default form (576 x 352, centred on the
// 800 x 480 screen, its default font, white): one line is centred from y 117, more lines are broken
// as the pop-up breaks them from y 127, between its side margins and 30 px above its buttons.
#pragma once

#include <string>

#include "common/ui/UiConfig.h"
#include "tests/support/drawn_text.h"

namespace hu::test {

// How many pixels of the screen's pop-up text area differ from `text` drawn there alone (0: the
// pop-up shows exactly these words; -1: nothing to compare).
inline int PopupWordsDiffer(const std::u16string& text) {
    constexpr UINT kMultiLine = 0x2051;  // edit-control breaking, tabs, word break, centred
    HFONT font = hu::ui::MakeFont(hu::ui::ScreenDpiY() * 22 / 72, FW_NORMAL);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE line{};
    ::GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()), 0, nullptr, nullptr, &line);
    RECT calc{20, 0, 556, 236};
    ::DrawTextW(dc, text.c_str(), -1, &calc, kMultiLine | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    const int lines = line.cy > 0 ? (calc.bottom - calc.top) / line.cy : 1;
    const RECT area{132, lines <= 1 ? 117 : 127, 668, 300};
    const int d = InkDifferenceOnScreen(area, text.c_str(), font, lines <= 1 ? DT_CENTER : kMultiLine, RGB(255, 255, 255));
    ::DeleteObject(font);
    return d;
}

}  // namespace hu::test
