// Where the unit's arrow keys move the key focus: the main window's table (by tab, -2 the list, -1
// the close button, 0-15 the buttons 1002-1017) and the add page's (0-23).
#pragma once

enum class FocusKey { Left, Right, Up, Down };

inline constexpr int kFocusList = -2;
inline constexpr int kFocusClose = -1;

// The main window: the new focus index. "list" targets fall back to the named button when the list
// has no rows.
int MainFrameMoveFocus(int tab, FocusKey key, int index, bool listHasRows);
// The add page: security tab 0..16 (down from 16 wraps to 0), IP settings tab over 0, 1, 2, 17..23.
int AddPageMoveFocus(int tab, FocusKey key, int index);
