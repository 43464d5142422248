// CRegistryKey: open/create a key, read and write DWORD values, close on destruction.
#include "common/ui/RegistryKey.h"

#include "platform/core/handles.h"

CRegistryKey::~CRegistryKey() { Close(); }

BOOL CRegistryKey::Open(HKEY root, LPCWSTR subKey, REGSAM access) {
    Close();
    HKEY k = nullptr;
    LONG rc = RegOpenKeyExW(root, subKey, 0, access, &k);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    m_hKey = k;
    return TRUE;
}

BOOL CRegistryKey::Create(HKEY root, LPCWSTR subKey) {
    Close();
    HKEY k = nullptr;
    DWORD disp = 0;
    LONG rc = RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k, &disp);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    m_hKey = k;
    return TRUE;
}

DWORD CRegistryKey::QueryDWORD(LPCWSTR name, DWORD def) const {
    if (!m_hKey) return 0;
    DWORD value = 0, type = 0, size = sizeof(value);
    LONG rc = RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    if (rc != ERROR_SUCCESS || size != sizeof(value)) return def;
    return value;
}

BOOL CRegistryKey::SetDWORD(LPCWSTR name, DWORD value) {
    if (!m_hKey) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    LONG rc = RegSetValueExW(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    return TRUE;
}

void CRegistryKey::Close() {
    if (m_hKey) RegCloseKey(m_hKey);
    m_hKey = nullptr;
}
