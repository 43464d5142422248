// The parser of "multilist.dat", the program conflict lists.
#include "launcher/MultiList.h"

#include <cstring>

int ParseMultiList(const char* text, std::size_t size, ConflictList lists[kProgramEntries]) {
    // TODO(functions): tokens at '/', records ended by "E", indices 0-21, at most 22 per list.
    (void)text;
    (void)size;
    if (lists) std::memset(lists, 0, sizeof(ConflictList) * kProgramEntries);
    return 0;
}
