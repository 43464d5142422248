// Small registry helpers for the layer's own settings, and the values a fresh device starts with.
#include <cstring>

#include "platform/registry/registry.h"

namespace wce::reg {
namespace {

// Reads one value's type and bytes; false when the key or the value is missing.
bool ReadValue(HKEY root, std::u16string_view path, std::u16string_view name, DWORD* type, std::string* data) {
    // The views need not end in a terminator, which the Reg* calls expect, so both are copied.
    std::u16string p(path), n(name);
    HKEY key;
    if (RegOpenKeyExW(root, p.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // Asks for the size alone; the loop below then reads the bytes, since another process may
    // change the value between the two calls.
    LONG err = RegQueryValueExW(key, n.c_str(), nullptr, type, nullptr, &size);
    while (err == ERROR_SUCCESS) {
        data->assign(size, '\0');
        err = RegQueryValueExW(key, n.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size);
        // The value may have shrunk since its size was asked: with 10 bytes expected and 6 read,
        // the 4 padding zeros are cut off.
        if (err == ERROR_SUCCESS) data->resize(size);
        if (err != ERROR_MORE_DATA) break;  // grew in between: read again with the new size
        // Lets the loop run again; size now holds what the failed read asked for.
        err = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return err == ERROR_SUCCESS;
}

// Returns the first error met. When only the flush fails, the value is already written and visible
// to other processes, but not yet known to be durable.
LONG WriteValue(HKEY root, std::u16string_view path, std::u16string_view name, DWORD type, const void* data,
                DWORD size) {
    std::u16string p(path), n(name);
    HKEY key;
    LONG err = RegCreateKeyExW(root, p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                               nullptr);
    if (err != ERROR_SUCCESS) return err;
    err = RegSetValueExW(key, n.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    if (err == ERROR_SUCCESS) err = RegFlushKey(key);
    RegCloseKey(key);
    return err;
}

}  // namespace

DWORD GetDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD def) {
    DWORD type = 0;
    std::string data;
    // The type is not compared: four bytes stored as REG_BINARY are accepted as well.
    if (!ReadValue(root, path, name, &type, &data) || data.size() != sizeof(DWORD)) return def;
    DWORD v;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

LONG SetDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value) {
    return WriteValue(root, path, name, REG_DWORD, &value, sizeof value);
}

std::u16string GetString(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string_view def) {
    DWORD type = 0;
    std::string data;
    if (!ReadValue(root, path, name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::u16string(def);
    // Rounds down to whole characters, so 5 bytes of data give 2 and the odd byte is dropped.
    std::u16string s(data.size() / sizeof(char16_t), u'\0');
    if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * sizeof(char16_t));
    auto end = s.find(u'\0');  // the text ends at its terminator, when it has one
    if (end != std::u16string::npos) s.resize(end);
    return s;
}

LONG SetString(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string_view value) {
    std::u16string s(value);
    // The size is in bytes and includes the terminator that c_str() supplies: "1024" is stored as
    // (4 + 1) * 2 = 10 bytes.
    return WriteValue(root, path, name, REG_SZ, s.c_str(), static_cast<DWORD>((s.size() + 1) * sizeof(char16_t)));
}

LONG SeedDefaults() {
    struct Seed {
        std::u16string_view key, name, value;
    };
    static constexpr Seed kSeeds[] = {
        {u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", u"\\SDMMC"},
        {u"Platform", u"Revision", u"1024"},
    };
    for (const Seed& s : kSeeds) {
        DWORD type = 0;
        std::string data;
        // A value of any type or length counts as present, even an empty one.
        if (ReadValue(HKEY_LOCAL_MACHINE, s.key, s.name, &type, &data)) continue;
        if (LONG err = SetString(HKEY_LOCAL_MACHINE, s.key, s.name, s.value); err != ERROR_SUCCESS) return err;
    }
    // Each SetString has flushed its own write; this also makes values found already present
    // durable when nothing had to be written.
    return RegFlushKey(HKEY_LOCAL_MACHINE);
}

}  // namespace wce::reg
