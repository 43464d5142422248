// CRegistry: open/create, typed queries and writes on one key.
#include "vehiclelog/data/vlog_registry.h"

// Holds at most one open registry key and routes reads and writes through its handle. Open and
// Create first close the former key and keep the new handle only on success, so after a failure
// the object has no key and later queries and writes fail. The typed calls are built on QueryValue
// and SetValue.
CRegistry::~CRegistry() { Close(); }

BOOL CRegistry::Open(HKEY root, LPCWSTR subKey) {
    Close();
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, 0, &k) != ERROR_SUCCESS) return FALSE;
    m_hKey = k;
    return TRUE;
}

BOOL CRegistry::Create(HKEY root, LPCWSTR subKey) {
    Close();
    HKEY k = nullptr;
    DWORD disp = 0;
    // An existing key is opened by this call as well, so Create serves both cases.
    if (RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp) != ERROR_SUCCESS) return FALSE;
    m_hKey = k;
    return TRUE;
}

BOOL CRegistry::QueryValue(LPCWSTR name, LPBYTE data, LPDWORD size, LPDWORD type) {
    if (!m_hKey) return FALSE;
    return RegQueryValueExW(m_hKey, name, nullptr, type, data, size) == ERROR_SUCCESS;
}

int CRegistry::QueryString(LPCWSTR name, LPWSTR buffer, DWORD chars) {
    if (!buffer || chars == 0) return 0;
    // The registry counts in bytes, two per character. A value too big for the buffer fails the
    // query and gives an empty string.
    DWORD size = chars * 2, type = 0;
    if (!QueryValue(name, reinterpret_cast<LPBYTE>(buffer), &size, &type) || type != REG_SZ) {
        buffer[0] = 0;
        return 0;
    }
    // A stored string without its terminator, or filling the buffer, is cut to fit.
    DWORD n = size / 2;
    buffer[n < chars ? n : chars - 1] = 0;
    // Bytes, not characters: "ab" stored with its terminator returns 6.
    return static_cast<int>(size);
}

DWORD CRegistry::QueryDWORD(LPCWSTR name) {
    DWORD v = 0, size = sizeof(v), type = 0;
    // A stored 0 and a failed read look the same to the caller.
    if (!QueryValue(name, reinterpret_cast<LPBYTE>(&v), &size, &type) || type != REG_DWORD || size != sizeof(v)) return 0;
    return v;
}

BOOL CRegistry::SetValue(LPCWSTR name, const BYTE* data, DWORD size, DWORD type) {
    if (!m_hKey) return FALSE;
    return RegSetValueExW(m_hKey, name, 0, type, data, size) == ERROR_SUCCESS;
}

int CRegistry::SetDWORD(LPCWSTR name, DWORD value) {
    return SetValue(name, reinterpret_cast<const BYTE*>(&value), sizeof(value), REG_DWORD) ? 4 : 0;
}

void CRegistry::Flush(HKEY root) { RegFlushKey(root); }

// Clearing the handle lets Close run again, as it does from Open, Create and the destructor.
void CRegistry::Close() {
    if (m_hKey) RegCloseKey(m_hKey);
    m_hKey = nullptr;
}
