// ReadRegDWORDDef, ReadRegDWORD, WriteRegDWORD, ReadRegString, WriteRegString and the shared
// SetRegDWORD, GetRegString and GetRegDWORD over the registry API.
#include "common/ui/RegHelpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/debug.h"

// Wraps the Win32 registry calls so that settings code can read or write one DWORD or string value
// in a single call. A routine that obtains a key handle closes it before returning, so no handle
// or state is kept between calls. The readers check their output pointer before touching the
// registry, and differ in how a failure shows: a default stored, the old value left alone, or an
// empty string. Routines returning BOOL fold the cause into FALSE; those returning LONG pass on at
// least the error of opening or creating the key.
LONG ReadRegDWORDDef(HKEY root, LPCWSTR subKey, LPCWSTR name, DWORD* value, DWORD def) {
    if (!value) return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    // A null root skips the open and joins the failure path below, so the caller still receives
    // def.
    LONG rc = root ? RegOpenKeyExW(root, subKey, 0, 0, &key) : static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (rc != ERROR_SUCCESS || !key) {
        *value = def;
        return rc != ERROR_SUCCESS ? rc : static_cast<LONG>(ERROR_INVALID_HANDLE);
    }
    DWORD data = 0, type = 0, size = sizeof(data);
    rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    RegCloseKey(key);
    // A query can succeed on a value of another type or a shorter one; that becomes
    // ERROR_INVALID_DATA, so a result of 0 means *value came from the registry.
    if (rc == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof(data))) rc = ERROR_INVALID_DATA;
    *value = rc == ERROR_SUCCESS ? data : def;
    return rc;
}

BOOL ReadRegDWORD(HKEY root, DWORD* value, LPCWSTR subKey, LPCWSTR name) {
    if (!value || !root) return FALSE;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, 0, &key) != ERROR_SUCCESS || !key) return FALSE;
    // Read as bytes and joined low byte first, independent of the machine's byte order: 2C 01 00
    // 00 gives 300.
    BYTE data[4] = {};
    DWORD type = 0, size = sizeof(data);
    // With a four-byte buffer a longer value fails here with ERROR_MORE_DATA, so in effect the
    // value must be exactly four bytes long.
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    // Whatever its type, the first four bytes are the number; a shorter value is not one.
    if (rc != ERROR_SUCCESS || size < sizeof(data)) return FALSE;
    *value = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 | static_cast<DWORD>(data[2]) << 16 |
             static_cast<DWORD>(data[3]) << 24;
    return TRUE;
}

LONG WriteRegDWORD(HKEY root, LPCWSTR subKey, LPCWSTR name, DWORD value) {
    HKEY key = nullptr;
    DWORD disp = 0;
    LONG rc = RegCreateKeyExW(root, subKey, 0, nullptr, 0, 0, nullptr, &key, &disp);
    if (rc != ERROR_SUCCESS || !key) return rc != ERROR_SUCCESS ? rc : static_cast<LONG>(ERROR_INVALID_HANDLE);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

BOOL SetRegDWORD(HKEY root, LPCWSTR key, LPCWSTR name, DWORD value, BOOL create) {
    HKEY k = nullptr;
    LONG rc = create ? RegCreateKeyExW(root, key, 0, nullptr, 0, 0, nullptr, &k, nullptr)
                     : RegOpenKeyExW(root, key, 0, KEY_WRITE, &k);
    if (rc != ERROR_SUCCESS) return FALSE;
    // Unlike WriteRegDWORD, the result of the write is kept, because it decides the return value.
    rc = RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

BOOL GetRegString(HKEY root, LPCWSTR key, LPCWSTR name, LPWSTR buffer, DWORD bytes) {
    if (!buffer || bytes < sizeof(WCHAR)) return FALSE;
    // Emptied before the first step that can fail, so a missing key leaves a valid empty string.
    buffer[0] = 0;
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return FALSE;
    DWORD type = 0, size = bytes;
    LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        // Data of another type may already have been copied in, so the buffer is emptied again.
        buffer[0] = 0;
        return FALSE;
    }
    // Terminated within the buffer whatever the stored bytes hold.
    DWORD chars = size / sizeof(WCHAR);
    // With a 10-byte buffer cap is 5: a 6-byte value gets its zero at index 3, while an
    // unterminated 10-byte value loses its last character to the zero at index 4.
    DWORD cap = bytes / sizeof(WCHAR);
    buffer[chars < cap ? chars : cap - 1] = 0;
    return TRUE;
}

BOOL GetRegDWORD(HKEY root, LPCWSTR key, LPCWSTR name, DWORD* value) {
    if (!value) return FALSE;
    HKEY k = nullptr;
    LONG rc = RegOpenKeyExW(root, key, 0, KEY_READ, &k);
    if (rc != ERROR_SUCCESS) {
        NKDbgPrintfW(u"GetRegDWORD() RegOpenKeyEx(%s) Error(%d)\r\n", key ? key : u"", static_cast<int>(rc));
        return FALSE;
    }
    // Read into a local, so that a failed or mistyped read leaves *value unchanged.
    DWORD type = 0, v = 0, size = sizeof v;
    rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof v) {
        NKDbgPrintfW(u"GetRegDWORD() RegQueryValueEx(%s) Error(%d)\r\n", name ? name : u"", static_cast<int>(rc));
        return FALSE;
    }
    *value = v;
    return TRUE;
}

LONG ReadRegString(HKEY root, LPCWSTR subKey, LPCWSTR name, WCHAR* buffer, DWORD bufferBytes) {
    if (!buffer || bufferBytes < sizeof(WCHAR)) return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    LONG rc = root ? RegOpenKeyExW(root, subKey, 0, 0, &key) : static_cast<LONG>(ERROR_INVALID_HANDLE);
    // The copy loop below stores no terminator; it relies on this fill for it.
    std::memset(buffer, 0, bufferBytes);
    if (rc != ERROR_SUCCESS || !key) return rc != ERROR_SUCCESS ? rc : static_cast<LONG>(ERROR_INVALID_HANDLE);
    // The value is read whole (a longer one is cut below, as a 520-byte read would give it).
    constexpr DWORD kReadBytes = 520;
    DWORD type = 0, size = 0;
    LONG q = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    // At least 522 bytes, zeroed, with a spare WCHAR the query is not told about, so the copy loop
    // stays in range and finds a zero after short or unterminated data.
    std::vector<BYTE> data(std::max<DWORD>(size, kReadBytes) + sizeof(WCHAR), 0);
    if (q == ERROR_SUCCESS && type == REG_SZ) {
        DWORD got = static_cast<DWORD>(data.size() - sizeof(WCHAR));
        q = RegQueryValueExW(key, name, nullptr, &type, data.data(), &got);
    }
    RegCloseKey(key);
    if (q != ERROR_SUCCESS || type != REG_SZ) return ERROR_SUCCESS;
    // Both limits leave room for the terminator: a 64-byte buffer takes min(259, 31) = 31 units.
    const DWORD maxUnits = std::min<DWORD>(kReadBytes / sizeof(WCHAR) - 1, bufferBytes / sizeof(WCHAR) - 1);
    for (DWORD i = 0; i < maxUnits; ++i) {
        WCHAR c = static_cast<WCHAR>(data[2 * i] | data[2 * i + 1] << 8);
        if (!c) break;
        buffer[i] = c;
    }
    return ERROR_SUCCESS;
}

LONG WriteRegString(HKEY root, LPCWSTR subKey, LPCWSTR name, LPCWSTR text) {
    HKEY key = nullptr;
    DWORD disp = 0;
    LONG rc = RegCreateKeyExW(root, subKey, 0, nullptr, 0, 0, nullptr, &key, &disp);
    if (rc != ERROR_SUCCESS || !key) return rc != ERROR_SUCCESS ? rc : static_cast<LONG>(ERROR_INVALID_HANDLE);
    // Stays 0 for null text, which is therefore stored as an empty string.
    DWORD units = 0;
    if (text)
        while (text[units]) ++units;
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text ? text : u""), units * sizeof(WCHAR));
    RegCloseKey(key);
    return ERROR_SUCCESS;
}
