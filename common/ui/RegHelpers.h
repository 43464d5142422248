// ReadRegDWORDDef, ReadRegDWORD / WriteRegDWORD, ReadRegString / WriteRegString: one-call registry
// access with defaults, for settings code; SetRegDWORD, GetRegString and GetRegDWORD, the routines the
// launcher, the settings program and the vehicle-log programs share.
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

// With create 1 creates the key when it is absent (else opens it for writing) and writes a REG_DWORD:
// TRUE when the value was written, FALSE when the key cannot be opened or the write fails.
BOOL SetRegDWORD(HKEY root, LPCWSTR key, LPCWSTR name, DWORD value, BOOL create);
// Reads a REG_SZ or REG_EXPAND_SZ value of at most `bytes` bytes into the buffer, terminated within
// it: TRUE when read; FALSE, with an empty buffer, when the key or the value is missing or of another
// type, or the buffer cannot hold a terminator.
BOOL GetRegString(HKEY root, LPCWSTR key, LPCWSTR name, LPWSTR buffer, DWORD bytes);
// Opens the key for reading and reads a REG_DWORD into *value: TRUE when read; FALSE with a debug
// line naming the failing step (open, read) when the key cannot be opened or the value is missing,
// of another type or size; *value is then left as it was.
BOOL GetRegDWORD(HKEY root, LPCWSTR key, LPCWSTR name, DWORD* value);
// Reads a REG_SZ value into buffer (bufferBytes bytes): at most 259 UTF-16 units of it (a longer value
// gives its first 259) and a terminating zero, never more than the buffer holds. The key's open error
// is returned (0 when it opened); a missing value, or one of another type, leaves an empty string.
// When the key cannot be opened the buffer is zero-filled.
LONG ReadRegString(HKEY root, LPCWSTR subKey, LPCWSTR name, WCHAR* buffer, DWORD bufferBytes);
// Creates or opens the key and writes text as REG_SZ of length x 2 bytes (no terminating zero is
// stored); 0, or the error of the key creation.
LONG WriteRegString(HKEY root, LPCWSTR subKey, LPCWSTR name, LPCWSTR text);
