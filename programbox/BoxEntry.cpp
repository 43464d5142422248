// Readers and writers of the program box record's code-page text fields.
#include "programbox/BoxEntry.h"

#include <cstring>

#include "platform/core/codepage.h"

namespace box {

// Reads and writes the text fields of a box record by byte offset, so the same functions serve
// both layouts and only the offset functions know where a field lies. Text is held as code-page
// bytes and becomes UTF-16 on the way out. TextAt is bounded by the record's end, FieldText by the
// field's own size. The residency and delete tests build on these readers.
BOXENTRY ZeroEntry() {
    BOXENTRY e;
    std::memset(&e, 0, sizeof e);
    return e;
}

std::string TextAt(const BOXENTRY& e, std::size_t offset) {
    if (offset >= kEntrySize) return {};
    const char* p = reinterpret_cast<const char*>(e.raw) + offset;
    return std::string(p, ::strnlen(p, kEntrySize - offset));
}

std::string FieldText(const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); }

// The field is zeroed first, so whatever is copied ends in a NUL. `size` must be at least 1.
void StoreText(char* field, std::size_t size, const std::u16string& text) {
    std::memset(field, 0, size);
    const std::string mb = wce::ToAnsi(text);
    std::size_t n = mb.size() < size ? mb.size() : size - 1;
    // A double-byte character is never cut in half at the end.
    std::size_t i = 0;
    while (i < n) {
        // A byte from 0x81 up starts a two-byte character. With a field of 4 bytes and two such
        // characters, n is 3: the first moves i to 2, the second would need byte 3, so only 2
        // bytes are stored.
        const bool lead = static_cast<unsigned char>(mb[i]) >= 0x81;
        if (lead && i + 1 >= n) break;
        i += lead ? 2 : 1;
    }
    std::memcpy(field, mb.data(), i);
}

// The program layout has 520 bytes of paths before the info block, hence 520 + 40 against 40.
std::size_t NameOffset(Layout l) { return l == Layout::Program ? 560 : 40; }
std::size_t FileOffset(Layout l) { return l == Layout::Program ? 580 : 60; }
std::size_t SizeOffset(Layout l) { return l == Layout::Program ? 640 : 120; }
std::size_t DateOffset(Layout l) { return l == Layout::Program ? 680 : 160; }
std::size_t DescOffset(Layout l) { return l == Layout::Program ? 720 : 200; }
std::size_t PictureOffset(Layout l) { return l == Layout::Program ? 0 : 456; }
std::size_t ExeOffset(Layout l) { return l == Layout::Program ? 260 : 716; }

std::u16string DisplayName(const BOXENTRY& e, Layout l) {
    const BOXINFO& info = l == Layout::Program ? e.prog.info : e.game.info;
    return wce::FromAnsi(FieldText(info.szName, sizeof info.szName));
}

std::u16string WideAt(const BOXENTRY& e, std::size_t offset) { return wce::FromAnsi(TextAt(e, offset)); }

// Searching backwards from position 0 tests only the start of the path.
bool IsResidentPath(const std::string& path) { return path.rfind("\\ResidentFlash\\", 0) == 0; }

bool RowIsResident(const BOXENTRY& e, Layout l) {
    return IsResidentPath(TextAt(e, l == Layout::Program ? 0 : 716));
}

// Tests the picture path in both layouts, because DeleteEntryFolder derives the folder to remove
// from that same path.
bool CanDelete(const BOXENTRY& e, Layout l) { return !IsResidentPath(TextAt(e, PictureOffset(l))); }

}  // namespace box
