// CRegistryKey: a scoped owner of one open registry key with DWORD read and write.
#pragma once

#include "platform/core/types.h"
#include "platform/registry/registry.h"

class CRegistryKey {
public:
    CRegistryKey() = default;
    ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Opens an existing key for reading (users try this first); TRUE on success.
    BOOL Open(HKEY root, LPCWSTR subKey, REGSAM access = KEY_READ);
    // Opens or creates the key with full access; TRUE on success.
    BOOL Create(HKEY root, LPCWSTR subKey);
    // The value as a 4-byte number, or def when it cannot be read; 0 when no key is open.
    // The value's type is not checked.
    DWORD QueryDWORD(LPCWSTR name, DWORD def) const;
    // Writes a REG_DWORD; FALSE when no key is open or the write fails.
    BOOL SetDWORD(LPCWSTR name, DWORD value);
    // Closes the key and returns to the zero state.
    void Close();

    HKEY Handle() const { return m_hKey; }
    bool IsOpen() const { return m_hKey != nullptr; }

private:
    HKEY m_hKey = nullptr;
};
