// ReadRegDWORDDef / WriteRegDWORD: one-call registry DWORD access with a default, for settings code.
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
// Creates or opens the key and writes a REG_DWORD; 0, or the error of the key creation. The result
// of the write itself is not reported.
LONG WriteRegDWORD(HKEY root, LPCWSTR subKey, LPCWSTR name, DWORD value);
