// ReadRegDWORDDef, ReadRegDWORD / WriteRegDWORD, ReadRegString / WriteRegString: one-call registry
// access with defaults, for settings code.
#pragma once

#include "platform/core/types.h"
#include "platform/registry/registry.h"

// Reads a REG_DWORD. On success stores it in *value and returns 0; otherwise stores def and returns
// the registry error of the open or the query (the caller may then write the default back).
// A NULL value pointer gives ERROR_INVALID_PARAMETER and stores nothing.
LONG ReadRegDWORDDef(HKEY root, LPCWSTR subKey, LPCWSTR name, DWORD* value, DWORD def);
// The same under the name other programs use for it.
inline LONG ReadRegDWORD(HKEY root, LPCWSTR subKey, LPCWSTR name, DWORD* value, DWORD def) {
    return ReadRegDWORDDef(root, subKey, name, value, def);
}
// Opens the sub-key (access rights 0), reads the named value into *value as a 4-byte number and
// closes the key: TRUE when it was read. The value's type is not checked; on any failure *value is
// left as it was. FALSE for a NULL value pointer.
BOOL ReadRegDWORD(HKEY root, DWORD* value, LPCWSTR subKey, LPCWSTR name);
// Creates or opens the key and writes a REG_DWORD; 0, or the error of the key creation. The result
// of the write itself is not reported.
LONG WriteRegDWORD(HKEY root, LPCWSTR subKey, LPCWSTR name, DWORD value);

// Reads a REG_SZ value into buffer (bufferBytes bytes): at most 259 UTF-16 units of it (a longer value
// gives its first 259) and a terminating zero, never more than the buffer holds. The key's open error
// is returned (0 when it opened); a missing value, or one of another type, leaves an empty string.
// When the key cannot be opened the buffer is zero-filled.
LONG ReadRegString(HKEY root, LPCWSTR subKey, LPCWSTR name, WCHAR* buffer, DWORD bufferBytes);
// Creates or opens the key and writes text as REG_SZ of length x 2 bytes (no terminating zero is
// stored); 0, or the error of the key creation.
LONG WriteRegString(HKEY root, LPCWSTR subKey, LPCWSTR name, LPCWSTR text);
