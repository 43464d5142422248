// The program conflict lists of "multilist.dat": for each program, the programs that may not run
// while it runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/ProgramTable.h"

struct ConflictList {
    std::uint32_t count;
    std::uint32_t index[kProgramEntries];
};

// Reads the file's text: tokens split at every '/'; the token "E" ends a record; a record's first
// token is a program index n (decimal), each further token a program appended to n's list.
// Indices outside 0-21 and conflicts beyond 22 per program are ignored; every list is cleared
// first. Returns the number of records read; *ignored (when given) counts the tokens left out.
int ParseMultiList(const char* text, std::size_t size, ConflictList lists[kProgramEntries], int* ignored = nullptr);
