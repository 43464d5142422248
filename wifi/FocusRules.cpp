// The key-focus tables of the main window and the add page.
#include "wifi/FocusRules.h"

// Both functions map a focus index and an arrow key to the next index through fixed tables; they
// keep no state and check no range. Left and Right walk a ring over the controls a tab uses, while
// Up and Down follow tables of their own. An explicit test stands wherever the next control is not
// the neighbouring number, and plain i - 1 or i + 1 covers the rest. This works for the close
// button too, because its index is -1.
int MainFrameMoveFocus(int tab, FocusKey key, int i, bool rows) {
    if (tab == 0) {
        switch (key) {
        case FocusKey::Left:
            // With rows the list sits between 1 and 3; without rows Left from 3 gives 1 and Right
            // from 1 gives 3.
            if (i == 3) return rows ? kFocusList : 1;
            if (i == 8) return 3;
            if (i == 15) return 11;
            if (i == kFocusList) return 1;
            if (i == kFocusClose) return 15;
            // Index 0 gives -1, the close button, so the ring closes here without a test for 0.
            return i - 1;
        case FocusKey::Right:
            if (i == 1) return rows ? kFocusList : 3;
            if (i == 3) return 8;
            if (i == 11) return 15;
            if (i == 15) return kFocusClose;
            if (i == kFocusList) return 3;
            return i + 1;
        case FocusKey::Up:
            if (i == 15) return 8;
            if (i == 8) return 3;
            if (i == 3) return kFocusClose;
            return i;
        case FocusKey::Down:
            if (i == kFocusClose) return 3;
            if (i == 3) return 8;
            if (i == 8) return 15;
            return i;
        }
    }
    switch (key) {
    case FocusKey::Left:
        if (i == kFocusList) return 2;
        if (i == 12) return 7;
        if (i == 4) return rows ? kFocusList : 2;
        if (i == kFocusClose) return 15;
        return i - 1;
    case FocusKey::Right:
        if (i == 2) return rows ? kFocusList : 4;
        if (i == kFocusList) return 4;
        if (i == 7) return 12;
        if (i == 15) return kFocusClose;
        return i + 1;
    case FocusKey::Up:
        switch (i) {
        case 4: return 2;
        case 5: return 4;
        case 6: return 5;
        case 7: return 6;
        case 15: return 7;
        case 2: return kFocusClose;
        // The list and 12 to 14, for example, have no vertical neighbour and keep the focus.
        default: return i;
        }
    case FocusKey::Down:
        switch (i) {
        case kFocusClose: return 2;
        case 2: return 4;
        case 4: return 5;
        case 5: return 6;
        case 6: return 7;
        case 7: return 15;
        default: return i;
        }
    }
    return i;
}

int AddPageMoveFocus(int tab, FocusKey key, int i) {
    if (tab == 0) {
        switch (key) {
        case FocusKey::Left: return i == 0 ? 16 : i - 1;
        case FocusKey::Up: return i == 0 ? 0 : i - 1;
        case FocusKey::Right: return i == 16 ? 0 : i + 1;
        case FocusKey::Down:
            // Down passes over 2, while Right from 1 and Up from 3 both land on it.
            if (i == 1) return 3;
            if (i == 16) return 0;  // the last control leads back to the first
            return i + 1;
        }
        return i;
    }
    switch (key) {
    case FocusKey::Left:
    case FocusKey::Up:
        if (i == 0) return 23;
        // The gap in this tab's indexes is jumped both ways: 17 goes back to 2, and 2 goes on to
        // 17.
        if (i == 17) return 2;
        return i - 1;
    case FocusKey::Right:
    case FocusKey::Down:
        if (i == 2) return 17;
        if (i == 23) return 0;
        return i + 1;
    }
    return i;
}
