// The WinInet handle table, closing (with children and blocked calls) and InternetSetOption.
#include "platform/net/inet_objects.h"

#include <unordered_map>

#include "platform/core/handles.h"

namespace wce::net {

namespace {

// Keeps the table of open WinInet handles and closes objects together with everything opened from
// them. The table owns each object through byHandle, while a parent holds its children weakly and
// byObject finds a child's handle when its parent closes. Closing takes the handle out first, then
// marks and wakes the tree, so calls still holding a shared pointer can finish. The table's mutex
// and an object's mu are taken one after the other, not nested.
struct Table {
    std::mutex mu;
    std::unordered_map<std::uintptr_t, std::shared_ptr<InetObject>> byHandle;
    std::unordered_map<InetObject*, std::uintptr_t> byObject;
    std::uintptr_t next = 0xCC0004;
};

Table& GetTable() {
    static Table* table = new Table;  // outlives static destructors of late callers
    return *table;
}

// Marks the object and its descendants closed, wakes blocked calls and drops their handles.
void CloseTree(const std::shared_ptr<InetObject>& obj) {
    // Set before Wake, so a send that stores its transfer too late to be woken still sees the
    // flag.
    obj->closed = true;
    obj->Wake();
    // Strong references are collected under the lock and used after it, so the recursion holds no
    // parent's mutex.
    std::vector<std::shared_ptr<InetObject>> kids;
    {
        std::lock_guard<std::mutex> lock(obj->mu);
        for (auto& w : obj->children)
            if (auto k = w.lock()) kids.push_back(k);
        obj->children.clear();
    }
    for (auto& k : kids) {
        {
            Table& t = GetTable();
            std::lock_guard<std::mutex> lock(t.mu);
            auto it = t.byObject.find(k.get());
            // The child's handle may already have been closed by another thread; its own children
            // are still visited below.
            if (it != t.byObject.end()) {
                t.byHandle.erase(it->second);
                t.byObject.erase(it);
            }
        }
        CloseTree(k);
    }
}

}  // namespace

void Request::Wake() {
    // Guards xfer against Send replacing it at the same moment.
    std::lock_guard<std::mutex> lock(wakeMu);
    if (xfer) xfer->Wake();
}

HINTERNET AddInet(const std::shared_ptr<InetObject>& obj) {
    if (obj->parent) {
        std::lock_guard<std::mutex> lock(obj->parent->mu);
        // Timeouts are copied once, so a later change on the parent does not reach children that
        // already exist.
        obj->timeouts = obj->parent->timeouts;
        auto& kids = obj->parent->children;
        // Closed children leave expired weak pointers behind; clearing them here keeps a
        // long-lived session's list short.
        std::erase_if(kids, [](const std::weak_ptr<InetObject>& w) { return w.expired(); });
        kids.push_back(obj);
    }
    Table& t = GetTable();
    std::lock_guard<std::mutex> lock(t.mu);
    std::uintptr_t h = t.next;
    // Handle values go up by 4 and are not reused after closing, so a stale handle does not find a
    // newer object.
    t.next += 4;
    t.byHandle[h] = obj;
    t.byObject[obj.get()] = h;
    return reinterpret_cast<HINTERNET>(h);
}

std::shared_ptr<InetObject> FindInet(HINTERNET h) {
    Table& t = GetTable();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.byHandle.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == t.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Returned by value: the caller's reference keeps the object alive after the table lock is
    // released.
    return it->second;
}

bool CloseInet(HINTERNET h) {
    std::shared_ptr<InetObject> obj;
    {
        Table& t = GetTable();
        std::lock_guard<std::mutex> lock(t.mu);
        auto it = t.byHandle.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == t.byHandle.end()) return false;
        obj = it->second;
        t.byObject.erase(obj.get());
        t.byHandle.erase(it);
    }
    // Runs outside the table lock, which CloseTree takes itself for each child; std::mutex is not
    // recursive.
    CloseTree(obj);
    return true;
}

}  // namespace wce::net

BOOL InternetCloseHandle(HINTERNET handle) {
    if (!wce::net::CloseInet(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
    auto obj = wce::net::FindInet(handle);
    if (!obj) return FALSE;
    // Any kind of handle is accepted; a value set on a session or connection is inherited by what
    // is opened from it afterwards.
    if (option != INTERNET_OPTION_CONNECT_TIMEOUT && option != INTERNET_OPTION_SEND_TIMEOUT &&
        option != INTERNET_OPTION_RECEIVE_TIMEOUT) {
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return FALSE;
    }
    if (buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (bufferLength != sizeof(DWORD)) {
        SetLastError(ERROR_INTERNET_BAD_OPTION_LENGTH);
        return FALSE;
    }
    DWORD value = *static_cast<const DWORD*>(buffer);
    // Send copies the timeouts under the same mutex.
    std::lock_guard<std::mutex> lock(obj->mu);
    if (option == INTERNET_OPTION_CONNECT_TIMEOUT) obj->timeouts.connect = value;
    if (option == INTERNET_OPTION_SEND_TIMEOUT) obj->timeouts.send = value;
    if (option == INTERNET_OPTION_RECEIVE_TIMEOUT) obj->timeouts.receive = value;
    return TRUE;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
    // The supported options are plain numbers, so no text needs converting.
    return InternetSetOptionW(handle, option, buffer, bufferLength);
}
