// The table of device openers that CreateFileW consults for names like "COM7:", and DeviceIoControl.
#include "platform/core/devices_hook.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/core/files.h"

namespace wce {
namespace {

struct Entry {
    std::u16string prefix;
    DeviceOpener opener;
};

std::mutex& TableLock() {
    static std::mutex m;
    return m;
}

std::vector<Entry>& Table() {
    static std::vector<Entry> t;
    return t;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(s[i]) != Lower(prefix[i])) return false;
    return true;
}

}  // namespace

void RegisterDeviceOpener(std::u16string_view prefix, DeviceOpener opener) {
    std::lock_guard<std::mutex> g(TableLock());
    for (auto& e : Table()) {
        if (e.prefix.size() == prefix.size() && StartsWithNoCase(e.prefix, prefix)) {
            e.opener = std::move(opener);
            return;
        }
    }
    Table().push_back({std::u16string(prefix), std::move(opener)});
}

bool OpenDeviceByName(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE* out) {
    if (!name || !out) return false;
    std::u16string_view n(name);
    if (n.empty() || n.back() != u':') return false;
    DeviceOpener chosen;
    std::size_t best = 0;
    {
        std::lock_guard<std::mutex> g(TableLock());
        for (auto& e : Table()) {
            if (e.prefix.size() >= best && StartsWithNoCase(n, e.prefix)) {
                chosen = e.opener;
                best = e.prefix.size();
            }
        }
    }
    if (!chosen) return false;
    *out = chosen(n, access, share, disposition, flags);
    return true;
}

std::shared_ptr<StreamDevice> LookupStreamDevice(HANDLE h) {
    DWORD saved = GetLastError();
    auto obj = LookupHandle(h);
    SetLastError(saved);
    // Devices opened by name, and store handles of the storage manager, which take controls too.
    if (!obj || (obj->Kind() != ObjKind::Device && obj->Kind() != ObjKind::Store)) return nullptr;
    return std::dynamic_pointer_cast<StreamDevice>(obj);
}

}  // namespace wce

BOOL DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                     LPOVERLAPPED overlapped) {
    if (returned) *returned = 0;
    auto dev = wce::LookupStreamDevice(h);
    if (!dev) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD got = 0;
    BOOL ok = dev->IoControl(code, in, inSize, out, outSize, &got);
    if (returned) *returned = got;
    return ok;
}
