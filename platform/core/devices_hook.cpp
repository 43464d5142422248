// The table of device openers that CreateFileW consults for names like "COM7:", and DeviceIoControl.
#include "platform/core/devices_hook.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/utf.h"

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

// A driver's name: letters and digits ending in ':' ("UBH1:", "COM7:"), or "\\.\" before one.
bool LooksLikeDeviceName(std::u16string_view n) {
    if (StartsWithNoCase(n, u"\\\\.\\")) n.remove_prefix(4);
    if (n.size() < 2 || n.back() != u':') return false;
    n.remove_suffix(1);
    for (char16_t c : n) {
        const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!alnum) return false;
    }
    return true;
}

DeviceOpener Find(std::u16string_view n) {
    DeviceOpener chosen;
    std::size_t best = 0;
    std::lock_guard<std::mutex> g(TableLock());
    for (auto& e : Table()) {
        if (e.prefix.size() >= best && StartsWithNoCase(n, e.prefix)) {
            chosen = e.opener;
            best = e.prefix.size();
        }
    }
    return chosen;
}

// Set on the thread that loads a library of the layer while its drivers register.
thread_local bool t_loadingLayer = false;

}  // namespace

bool LoadLayerLibrary(const std::string& fileName) {
    static std::recursive_mutex m;  // a library may load another as it loads
    static std::map<std::string, bool> tried;
    std::lock_guard<std::recursive_mutex> g(m);
    auto it = tried.find(fileName);
    if (it != tried.end()) return it->second;
    std::string path = fileName;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LoadLayerLibrary), &info) && info.dli_fname) {
        const std::string self = info.dli_fname;
        const auto slash = self.rfind('/');
        if (slash != std::string::npos) path = self.substr(0, slash + 1) + fileName;
    }
    const bool outer = t_loadingLayer;
    t_loadingLayer = true;
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);  // never closed: what registers stays
    t_loadingLayer = outer;
    if (!lib) {
        const char* why = ::dlerror();
        const std::u16string line = FromUtf8("layer: cannot load " + path + ": " + (why ? why : "unknown error") + "\r\n");
        OutputDebugStringW(line.c_str());
    }
    tried[fileName] = lib != nullptr;
    return lib != nullptr;
}

namespace {

// The unit's drivers live in their own library, which registers them as it loads. A program that
// calls nothing in it directly may not have it among its libraries at all (the linker drops a
// library nothing refers to), so the first driver name no opener claims loads it.
void LoadDrivers() { LoadLayerLibrary(WCE_DEVICES_LIBRARY); }

}  // namespace

void RegisterDeviceOpener(std::u16string_view prefix, DeviceOpener opener) {
    std::lock_guard<std::mutex> g(TableLock());
    for (auto& e : Table()) {
        if (e.prefix.size() == prefix.size() && StartsWithNoCase(e.prefix, prefix)) {
            // Drivers loaded on demand never replace an opener the program registered itself.
            if (!t_loadingLayer) e.opener = std::move(opener);
            return;
        }
    }
    Table().push_back({std::u16string(prefix), std::move(opener)});
}

bool OpenDeviceByName(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE* out) {
    if (!name || !out) return false;
    std::u16string_view n(name);
    if (n.empty() || n.back() != u':') return false;
    DeviceOpener chosen = Find(n);
    if (!chosen && LooksLikeDeviceName(n)) {
        LoadDrivers();
        chosen = Find(n);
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
