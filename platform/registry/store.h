// The registry's SQLite store: keys and values by key id, one connection per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace wce::reg::store {

using KeyId = std::int64_t;

// Fixed ids of the predefined keys.
constexpr KeyId kClassesRoot = 1;
constexpr KeyId kCurrentUser = 2;
constexpr KeyId kLocalMachine = 3;
constexpr KeyId kUsers = 4;
inline bool IsRoot(KeyId id) { return id >= kClassesRoot && id <= kUsers; }

// Name as compared: upper-case folding of ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic and
// full-width Latin letters; one unit in, one unit out.
std::u16string Fold(std::u16string_view name);
// Components of a key path, empty ones (leading, trailing, doubled "\") dropped.
std::vector<std::u16string_view> SplitPath(std::u16string_view path);

struct Value {
    std::u16string name;
    DWORD type = 0;
    std::string data;
};

struct KeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyLen = 0;
    DWORD values = 0;
    DWORD maxValueNameLen = 0;
    DWORD maxDataLen = 0;
};

// Where an enumeration of one key stands: the index last returned and its row, with the store's
// count of delete transactions then. Kept by each open handle so that walking index i after i-1
// costs one index step; any delete since makes the next call find its index from the start.
struct EnumCursor {
    KeyId key = 0;
    std::int64_t deletes = -1;
    DWORD index = 0;
    std::int64_t row = 0;  // 0: no position
};

// Every function returns ERROR_SUCCESS or an ERROR_* code; a key id that no longer exists gives
// ERROR_KEY_DELETED.
LONG CheckKey(KeyId key);
// Walks path below base; ERROR_FILE_NOT_FOUND when a component is missing.
LONG OpenPath(KeyId base, std::u16string_view path, KeyId* out);
// Walks path below base creating what is missing; *created tells whether the last key is new.
LONG CreatePath(KeyId base, std::u16string_view path, KeyId* out, bool* created);
// Deletes the key (with everything below it); roots are refused with ERROR_ACCESS_DENIED.
LONG DeleteTree(KeyId key);
LONG GetValue(KeyId key, std::u16string_view name, Value* out);
LONG SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size);
LONG DeleteValue(KeyId key, std::u16string_view name);
// The index-th sub-key name or value in creation order; ERROR_NO_MORE_ITEMS past the end. The
// cursor (may be null) is used when it fits and updated.
LONG EnumKey(KeyId key, DWORD index, std::u16string* name, EnumCursor* cursor = nullptr);
LONG EnumValue(KeyId key, DWORD index, Value* out, EnumCursor* cursor = nullptr);
LONG QueryInfo(KeyId key, KeyInfo* out);
// Makes every committed write durable.
LONG Flush();

}  // namespace wce::reg::store
