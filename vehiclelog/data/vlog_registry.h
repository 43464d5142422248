// CRegistry: the vehicle log's wrapper of one open registry key with DWORD and string values.
#pragma once

#include "platform/core/types.h"
#include "platform/registry/registry.h"

class CRegistry {
public:
    CRegistry() = default;
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    BOOL Open(HKEY root, LPCWSTR subKey);
    BOOL Create(HKEY root, LPCWSTR subKey);
    BOOL QueryValue(LPCWSTR name, LPBYTE data, LPDWORD size, LPDWORD type);
    // Bytes read for a REG_SZ value (buffer of `chars` characters, always terminated), else 0.
    int QueryString(LPCWSTR name, LPWSTR buffer, DWORD chars);
    // The value when it is a REG_DWORD, else 0.
    DWORD QueryDWORD(LPCWSTR name);
    BOOL SetValue(LPCWSTR name, const BYTE* data, DWORD size, DWORD type);
    // 4 on success, 0 on failure.
    int SetDWORD(LPCWSTR name, DWORD value);
    static void Flush(HKEY root);
    void Close();
    HKEY Handle() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};
