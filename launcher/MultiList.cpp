// The parser of "multilist.dat", the program conflict lists.
#include "launcher/MultiList.h"

#include <cstring>

namespace {

// A token as a program index: decimal digits only, 0-21; -1 otherwise.
int TokenIndex(const char* p, std::size_t n) {
    if (n == 0 || n > 4) return -1;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v < kProgramEntries ? v : -1;
}

// Spaces and line ends around a token are not part of it (the file may end in a line break).
void Trim(const char** p, std::size_t* n) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (*n > 0 && blank(**p)) {
        ++*p;
        --*n;
    }
    while (*n > 0 && blank((*p)[*n - 1])) --*n;
}

}  // namespace

int ParseMultiList(const char* text, std::size_t size, ConflictList lists[kProgramEntries], int* ignored) {
    int skipped = 0;
    if (ignored) *ignored = 0;
    if (!lists) return 0;
    std::memset(lists, 0, sizeof(ConflictList) * kProgramEntries);
    if (!text) return 0;

    int records = 0;
    int owner = -1;          // the record's program, -1 when ignored
    bool recordOpen = false; // a first token has been read
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && text[i] != '/') continue;
        const char* tok = text + start;
        std::size_t n = i - start;
        start = i + 1;
        Trim(&tok, &n);
        if (n == 1 && tok[0] == 'E') {
            if (recordOpen) ++records;
            recordOpen = false;
            owner = -1;
            continue;
        }
        if (n == 0) continue;  // an empty token (doubled or trailing separator) is nothing
        int index = TokenIndex(tok, n);
        if (!recordOpen) {
            recordOpen = true;
            owner = index;
            if (index < 0) ++skipped;
            continue;
        }
        if (owner < 0 || index < 0) {
            ++skipped;
            continue;
        }
        ConflictList& l = lists[owner];
        if (l.count < static_cast<std::uint32_t>(kProgramEntries))
            l.index[l.count++] = static_cast<std::uint32_t>(index);
        else
            ++skipped;
    }
    if (ignored) *ignored = skipped;
    return records;
}
