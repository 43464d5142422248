// ReadRegDWORDDef, ReadRegDWORD / WriteRegDWORD: one-call registry DWORD access with a default, for settings code.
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
