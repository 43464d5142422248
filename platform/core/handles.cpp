// Handle table and the thread's last error.
#include "platform/core/handles.h"

#include <mutex>
#include <unordered_map>

namespace {

thread_local DWORD t_lastError = 0;

struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<wce::KernelObject>> map;
    std::uintptr_t next = 0x1000;
};

HandleTable& Table() {
    static HandleTable* t = new HandleTable;  // lives until process exit, past static destructors
    return *t;
}

}  // namespace

namespace wce {

HANDLE AddHandle(std::shared_ptr<KernelObject> obj) {
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    if (t.map.size() >= 0x100000) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    // Values step by 4 and wrap inside 32 bits, skipping values still in use.
    for (;;) {
        std::uintptr_t v = t.next;
        t.next += 4;
        if (t.next >= 0x7FFF0000u) t.next = 0x1000;
        if (!t.map.count(v)) {
            t.map.emplace(v, std::move(obj));
            return reinterpret_cast<HANDLE>(v);
        }
    }
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE h) {
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.map.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == t.map.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

bool RemoveHandle(HANDLE h) {
    std::shared_ptr<KernelObject> victim;
    {
        auto& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.map.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == t.map.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        victim = std::move(it->second);
        t.map.erase(it);
    }
    // The object is destroyed here, outside the table lock, when this was its last reference.
    return true;
}

}  // namespace wce

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD err) { t_lastError = err; }

BOOL CloseHandle(HANDLE h) {
    // The pseudo handles of the current process and thread need no closing.
    auto v = reinterpret_cast<std::uintptr_t>(h);
    if (v == static_cast<std::uintptr_t>(-1) || v == static_cast<std::uintptr_t>(-2)) return TRUE;
    return wce::RemoveHandle(h) ? TRUE : FALSE;
}
