// The registry calls: key handles of this process and the Reg* functions over the store.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "platform/registry/store.h"

namespace {

using wce::reg::store::EnumCursor;
using wce::reg::store::KeyId;

// Picks which of a handle's two cursors an enumeration call uses, so walking a key's sub-keys and
// its values by turns on one handle does not disturb either position.
enum class Walk { SubKeys, Values };

// Open keys of this process: small numbers below the predefined keys, never reused while open.
// Each keeps where its last enumeration of sub-keys and of values stood.
class HandleTable {
public:
    // Probes upward from next_, skipping numbers still open, and returns nullptr when no free one
    // turns up. Numbers advance even after a close: open gives 0x100, closing it and opening again
    // gives 0x101, so a stale 0x100 keeps failing until next_ has wrapped round from kLast to
    // kFirst.
    HKEY Add(KeyId id) {
        std::lock_guard<std::mutex> lock(mu_);
        for (std::uint32_t tries = 0; tries < kLast - kFirst; ++tries) {
            std::uint32_t h = next_;
            next_ = next_ >= kLast ? kFirst : next_ + 1;
            if (keys_.emplace(h, Entry{id, {}, {}}).second) return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(h));
        }
        return nullptr;
    }
    // Copies the id out under the lock, so the caller can go on using it in the store even if
    // another thread closes the handle meanwhile.
    bool Find(HKEY h, KeyId* out) {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = keys_.find(Value(h));
        if (it == keys_.end()) return false;
        *out = it->second.id;
        return true;
    }
    // A copy of the handle's cursor (a fresh one for a predefined key or an unknown handle).
    EnumCursor Cursor(HKEY h, Walk walk) {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = keys_.find(Value(h));
        if (it == keys_.end()) return {};
        return walk == Walk::SubKeys ? it->second.subKeys : it->second.values;
    }
    // Cursors are copied out and written back, so mu_ is not held during the store query. If two
    // threads enumerate on one handle the last write wins; that costs speed, not correctness,
    // because the store checks the cursor's key, index and delete count before using it.
    void SetCursor(HKEY h, Walk walk, const EnumCursor& c) {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = keys_.find(Value(h));
        if (it == keys_.end()) return;  // closed meanwhile
        (walk == Walk::SubKeys ? it->second.subKeys : it->second.values) = c;
    }
    bool Remove(HKEY h) {
        std::lock_guard<std::mutex> lock(mu_);
        return keys_.erase(Value(h)) > 0;
    }

private:
    // The range must stay below 0x80000000, where the predefined keys begin, or a table number
    // could be taken for a root.
    static constexpr std::uint32_t kFirst = 0x100;
    static constexpr std::uint32_t kLast = 0x7FFFFFFF;
    // A handle wider than 32 bits becomes 0, which lies below kFirst and so is not in the table.
    // Plain truncation would let 0x100000100 match the open handle 0x100.
    static std::uint32_t Value(HKEY h) {
        auto v = reinterpret_cast<ULONG_PTR>(h);
        return v > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(v);
    }
    struct Entry {
        KeyId id;
        EnumCursor subKeys;
        EnumCursor values;
    };
    std::mutex mu_;
    std::unordered_map<std::uint32_t, Entry> keys_;
    std::uint32_t next_ = kFirst;
};

HandleTable& Handles() {
    static HandleTable* table = new HandleTable;  // outlives every static destructor
    return *table;
}

// Maps a predefined key to its store id by offset, so the store's four root ids must be
// consecutive and in the order of the HKEY_* constants. For example 0xFFFFFFFF80000002 has an
// all-ones upper half and the low half 0x80000002, giving kClassesRoot + 2.
bool RootId(HKEY h, KeyId* out) {
    // Also accepted sign-extended, as a root that travelled through a 32-bit LONG arrives.
    auto v = reinterpret_cast<ULONG_PTR>(h) & 0xFFFFFFFFu;
    if ((reinterpret_cast<ULONG_PTR>(h) >> 32) != 0 && (reinterpret_cast<ULONG_PTR>(h) >> 32) != 0xFFFFFFFFu)
        return false;
    if (v < 0x80000000u || v > 0x80000003u) return false;
    *out = wce::reg::store::kClassesRoot + static_cast<KeyId>(v - 0x80000000u);
    return true;
}

// Turns a handle into a store id for the Reg* calls. Only the handle is checked here: one whose
// key has been deleted still resolves, and it is left to the store call to notice.
LONG Resolve(HKEY h, KeyId* out) {
    if (RootId(h, out) || Handles().Find(h, out)) return ERROR_SUCCESS;
    return ERROR_INVALID_HANDLE;
}

std::u16string_view View(LPCWSTR s) { return wce::U16View(s); }

// Copies a name into a caller's buffer of *cch characters; ERROR_MORE_DATA when it does not fit.
LONG PutName(const std::u16string& name, LPWSTR buf, LPDWORD cch) {
    // On entry *cch counts the terminator, on return it does not: "Folder" needs at least 7 and
    // reports 6. When the name does not fit, *cch stays as it was, unlike the size in PutData.
    if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
    std::memcpy(buf, name.data(), name.size() * sizeof(WCHAR));
    buf[name.size()] = u'\0';
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Copies value data into a caller's buffer, or reports its size; ERROR_MORE_DATA when too small.
LONG PutData(const std::string& data, LPBYTE buf, LPDWORD cb) {
    auto size = static_cast<DWORD>(data.size());
    // Without a buffer this is a size query and succeeds; cb may then be null too, which leaves a
    // plain test that the value exists.
    if (!buf) {
        if (cb) *cb = size;
        return ERROR_SUCCESS;
    }
    // Callers must have refused a buffer without a size pointer, since cb is dereferenced
    // unchecked from here on.
    if (*cb < size) {
        *cb = size;
        return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(buf, data.data(), size);
    *cb = size;
    return ERROR_SUCCESS;
}

// The store keeps neither a class nor a write time for a key, so callers get an empty string,
// length 0 and a zero time. The terminator is written only if the caller's count leaves room for
// it.
void ClearClassAndTime(LPWSTR cls, LPDWORD cchClass, LPFILETIME time) {
    if (cls && cchClass && *cchClass > 0) cls[0] = u'\0';
    if (cchClass) *cchClass = 0;
    if (time) *time = FILETIME{0, 0};
}

// Shared path of create and open: resolve the handle, walk the path in the store, then register
// the id found under a new handle. *phkResult and *disposition are written only on success. Each
// success adds a table entry that lasts until RegCloseKey, even when the same key is opened twice.
LONG OpenOrCreate(HKEY hKey, LPCWSTR lpSubKey, bool create, PHKEY phkResult, LPDWORD disposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    KeyId base = 0, id = 0;
    if (LONG err = Resolve(hKey, &base)) return err;
    bool created = false;
    LONG err = create ? wce::reg::store::CreatePath(base, View(lpSubKey), &id, &created)
                      : wce::reg::store::OpenPath(base, View(lpSubKey), &id);
    if (err != ERROR_SUCCESS) return err;
    HKEY h = Handles().Add(id);
    if (!h) return ERROR_TOO_MANY_OPEN_FILES;
    *phkResult = h;
    // The store sets created when it had to add at least one component of the path, and leaves it
    // false if another process made the key first.
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
    return OpenOrCreate(hKey, lpSubKey, true, phkResult, lpdwDisposition);
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    return OpenOrCreate(hKey, lpSubKey, false, phkResult, nullptr);
}

// Predefined keys have no table entry, so closing one does nothing and they stay usable.
LONG RegCloseKey(HKEY hKey) {
    KeyId id;
    if (RootId(hKey, &id)) return ERROR_SUCCESS;
    return Handles().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    KeyId key;
    if (LONG err = Resolve(hKey, &key)) return err;
    wce::reg::store::Value v;
    if (LONG err = wce::reg::store::GetValue(key, View(lpValueName), &v)) return err;
    // Set before the data is copied, so the type is valid even when the call ends in
    // ERROR_MORE_DATA.
    if (lpType) *lpType = v.type;
    return PutData(v.data, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    // A null pointer is fine with a zero size and stores an empty value.
    if (cbData && !lpData) return ERROR_INVALID_PARAMETER;
    if (dwType == REG_DWORD && cbData != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    KeyId key;
    if (LONG err = Resolve(hKey, &key)) return err;
    return wce::reg::store::SetValue(key, View(lpValueName), dwType, lpData, cbData);
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    KeyId key;
    if (LONG err = Resolve(hKey, &key)) return err;
    return wce::reg::store::DeleteValue(key, View(lpValueName));
}

// The path is resolved to an id first and the tree deleted in a second store call; if another
// process removes the key in between, the result is ERROR_FILE_NOT_FOUND, as for a missing path.
// Handles open on deleted keys stay in the table and still need closing.
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    KeyId base, key;
    if (LONG err = Resolve(hKey, &base)) return err;
    if (LONG err = wce::reg::store::OpenPath(base, View(lpSubKey), &key)) return err;
    return wce::reg::store::DeleteTree(key);
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                   LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    KeyId key;
    if (LONG err = Resolve(hKey, &key)) return err;
    std::u16string name;
    EnumCursor cursor = Handles().Cursor(hKey, Walk::SubKeys);
    LONG err = wce::reg::store::EnumKey(key, dwIndex, &name, &cursor);
    // Stored before the error check because the store clears the cursor when there is no such
    // item, and that reset must reach the handle too.
    Handles().SetCursor(hKey, Walk::SubKeys, cursor);
    if (err != ERROR_SUCCESS) return err;
    // The cursor already stands at dwIndex, so a retry with a larger buffer finds the same row
    // directly. A buffer of WCE_REG_MAX_KEY_NAME + 1 characters holds any name.
    if ((err = PutName(name, lpName, lpcchName)) != ERROR_SUCCESS) return err;
    ClearClassAndTime(lpClass, lpcchClass, lpftLastWriteTime);
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    KeyId key;
    if (LONG err = Resolve(hKey, &key)) return err;
    wce::reg::store::Value v;
    EnumCursor cursor = Handles().Cursor(hKey, Walk::Values);
    LONG err = wce::reg::store::EnumValue(key, dwIndex, &v, &cursor);
    Handles().SetCursor(hKey, Walk::Values, cursor);
    if (err != ERROR_SUCCESS) return err;
    // The name is delivered before the data, so ERROR_MORE_DATA can come from either. After a call
    // that failed on the data, *lpcchValueName already holds the name's length: for "Revision" it
    // is 8, and passing 8 back fails because 9 are needed. Callers must set it to the buffer size
    // again before each call.
    if ((err = PutName(v.name, lpValueName, lpcchValueName)) != ERROR_SUCCESS) return err;
    if (lpType) *lpType = v.type;
    return PutData(v.data, lpData, lpcbData);
}

// Every output is optional and written only once the store query has succeeded. The longest name
// lengths leave out the terminator, so a buffer sized from them needs one character more.
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcchMaxSubKeyLen, LPDWORD lpcchMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcchMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      LPFILETIME lpftLastWriteTime) {
    KeyId key;
    if (LONG err = Resolve(hKey, &key)) return err;
    wce::reg::store::KeyInfo info;
    if (LONG err = wce::reg::store::QueryInfo(key, &info)) return err;
    ClearClassAndTime(lpClass, lpcchClass, lpftLastWriteTime);
    if (lpcSubKeys) *lpcSubKeys = info.subKeys;
    if (lpcchMaxSubKeyLen) *lpcchMaxSubKeyLen = info.maxSubKeyLen;
    if (lpcchMaxClassLen) *lpcchMaxClassLen = 0;
    if (lpcValues) *lpcValues = info.values;
    if (lpcchMaxValueNameLen) *lpcchMaxValueNameLen = info.maxValueNameLen;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = info.maxDataLen;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    return ERROR_SUCCESS;
}

// The handle is only checked for validity; the flush covers the whole store, not just this key.
LONG RegFlushKey(HKEY hKey) {
    KeyId key;
    if (LONG err = Resolve(hKey, &key)) return err;
    return wce::reg::store::Flush();
}
