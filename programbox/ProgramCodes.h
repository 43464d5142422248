// The names of the system's own programs that the box starts through the launcher (1299 with a
// program code), and the focus ring of the box's keys.
#pragma once

#include <string>

namespace box {

struct ProgramCode {
    int code;               // 0: no match
    const char16_t* debug;  // the debug line of the match
};

// The first row of the code table whose name equals `name` byte for byte (system code page text,
// read up to its NUL); {0, nullptr} when none does.
ProgramCode ProgramCodeFor(const std::string& name);

// Focus indexes: -1 the list, 0 close, 1-3 the tab buttons, 4 page up, 5 move up, 6 move down,
// 7 page down, 8 Delete, 9 Run.
struct FocusMove {
    int index;     // the new focus index
    int listStep;  // -1 or +1: the list selection moves one row and the index stays -1; else 0
};
// The move for key 37-40, 215 or 216 from `index`; `atFirst` / `atLast`: the list is empty or its
// first / last row is selected. A key the ring does not know leaves the index.
FocusMove MoveFocus(int key, int index, bool atFirst, bool atLast);

}  // namespace box
