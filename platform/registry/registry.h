// The device registry: keys and typed values shared by every process of the device root.
//
// One store per device root (<root>/.system/registry.db). Every call is its own transaction and a
// write is seen by every process as soon as the call returns. Writers of all processes take turns
// in the order they come (<root>/.system/registry.gate), so a write waits while others write but
// does not fail because of them. RegFlushKey makes all earlier writes durable, against a power cut
// too; a process killed at any point loses nothing flushed and leaves the store intact.
// Key and value names ignore case and keep the spelling they were created with. As on the device,
// access masks (samDesired) are accepted but not enforced, and every key is non-volatile.
// The functions return ERROR_* codes and do not touch the last error.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/types.h"

// ---- predefined keys ----
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

// ---- value types ----
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// ---- access rights (accepted, not enforced) ----
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu

// ---- key creation ----
#define REG_OPTION_RESERVED 0u
#define REG_OPTION_NON_VOLATILE 0u
#define REG_OPTION_VOLATILE 1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Longest key name component and value name, in characters; largest value data, in bytes.
#define WCE_REG_MAX_KEY_NAME 255u
#define WCE_REG_MAX_VALUE_NAME 16383u
#define WCE_REG_MAX_DATA (1024u * 1024u)

// Opens or creates lpSubKey below hKey (components separated by "\"; leading, trailing and doubled
// separators are ignored; NULL or "" names hKey itself). *lpdwDisposition tells which happened.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCloseKey(HKEY hKey);

// Reads a value (NULL or "" names the key's default value). lpData NULL asks only for type and size;
// a buffer smaller than the data gives ERROR_MORE_DATA with the size needed in *lpcbData.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
// Writes a value; the bytes are stored exactly as given (a REG_SZ with or without its terminator).
// REG_DWORD data must be 4 bytes.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes lpSubKey with all its sub-keys and values ("" deletes hKey itself; a root cannot be deleted).
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);

// Enumeration in creation order; ERROR_NO_MORE_ITEMS past the end. Name sizes are in characters:
// in, the buffer's size with its terminator; out, the name's length without it. Each open handle
// remembers where it stands, so asking for index i after i-1 (or i again) costs the same however
// large the key; the answers are always those of the key as it is at the call.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPWSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Counts and longest lengths of a key's sub-keys and values (names in characters, data in bytes).
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                      LPDWORD lpcSubKeys, LPDWORD lpcchMaxSubKeyLen, LPDWORD lpcchMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcchMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime);
// Makes every write made so far (by any process) durable before it returns.
LONG RegFlushKey(HKEY hKey);

// ---- helpers for the layer's own use ----
namespace wce::reg {

// A DWORD value, or def when the key or value is missing or is not 4 bytes of data.
DWORD GetDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD def);
// Writes a REG_DWORD (creating the key) and flushes; returns the ERROR_* code.
LONG SetDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value);
// A REG_SZ/REG_EXPAND_SZ value without its terminator, or def when missing or of another type.
std::u16string GetString(HKEY root, std::u16string_view path, std::u16string_view name,
                         std::u16string_view def = {});
// Writes a REG_SZ with its terminator (creating the key) and flushes; returns the ERROR_* code.
LONG SetString(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string_view value);

// Values every fresh device needs, written only where missing (existing values are kept), then
// flushed: HKLM "System\StorageManager\Profiles\SDMemory" "Folder" = "\SDMMC" (REG_SZ), the storage
// card's folder, and HKLM "Platform" "Revision" = "1024" (REG_SZ), the platform's revision. Called by
// `devicectl init`. Returns the ERROR_* code.
LONG SeedDefaults();

// Path of this device root's registry database.
std::string DatabasePath();

}  // namespace wce::reg
