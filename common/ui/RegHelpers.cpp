// ReadRegDWORDDef, ReadRegDWORD, WriteRegDWORD, ReadRegString and WriteRegString over the registry API.
#include "common/ui/RegHelpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

LONG ReadRegDWORDDef(HKEY root, LPCWSTR subKey, LPCWSTR name, DWORD* value, DWORD def) {
    if (!value) return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    LONG rc = root ? RegOpenKeyExW(root, subKey, 0, 0, &key) : static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (rc != ERROR_SUCCESS || !key) {
        *value = def;
        return rc != ERROR_SUCCESS ? rc : static_cast<LONG>(ERROR_INVALID_HANDLE);
    }
    DWORD data = 0, type = 0, size = sizeof(data);
    rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof(data))) rc = ERROR_INVALID_DATA;
    *value = rc == ERROR_SUCCESS ? data : def;
    return rc;
}

BOOL ReadRegDWORD(HKEY root, DWORD* value, LPCWSTR subKey, LPCWSTR name) {
    if (!value || !root) return FALSE;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, 0, &key) != ERROR_SUCCESS || !key) return FALSE;
    BYTE data[4] = {};
    DWORD type = 0, size = sizeof(data);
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

LONG ReadRegString(HKEY root, LPCWSTR subKey, LPCWSTR name, WCHAR* buffer, DWORD bufferBytes) {
    if (!buffer || bufferBytes < sizeof(WCHAR)) return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    LONG rc = root ? RegOpenKeyExW(root, subKey, 0, 0, &key) : static_cast<LONG>(ERROR_INVALID_HANDLE);
    std::memset(buffer, 0, bufferBytes);
    if (rc != ERROR_SUCCESS || !key) return rc != ERROR_SUCCESS ? rc : static_cast<LONG>(ERROR_INVALID_HANDLE);
    // The value is read whole (a longer one is cut below, as a 520-byte read would give it).
    constexpr DWORD kReadBytes = 520;
    DWORD type = 0, size = 0;
    LONG q = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(std::max<DWORD>(size, kReadBytes) + sizeof(WCHAR), 0);
    if (q == ERROR_SUCCESS && type == REG_SZ) {
        DWORD got = static_cast<DWORD>(data.size() - sizeof(WCHAR));
        q = RegQueryValueExW(key, name, nullptr, &type, data.data(), &got);
    }
    RegCloseKey(key);
    if (q != ERROR_SUCCESS || type != REG_SZ) return ERROR_SUCCESS;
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
    DWORD units = 0;
    if (text)
        while (text[units]) ++units;
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text ? text : u""), units * sizeof(WCHAR));
    RegCloseKey(key);
    return ERROR_SUCCESS;
}
