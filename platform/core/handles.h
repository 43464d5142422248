// The per-process handle table: every HANDLE a program holds names one kernel object.
#pragma once

#include <memory>

#include "platform/core/types.h"

namespace wce {

namespace kernel {
struct WaitWord;
}

enum class ObjKind {
    File,
    FindSearch,
    ChangeNotify,
    Event,
    Mutex,
    Semaphore,
    Thread,
    Process,
    Mapping,
    Snapshot,
    StoreSearch,
    Store,
    PartitionSearch,
    Device,
    Other,
};

// Base of everything a HANDLE can stand for. Objects are reference counted: closing the last handle
// (and dropping the last internal reference) destroys the object.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    virtual ObjKind Kind() const = 0;
};

// Objects a wait can be made on. TryAcquire and PollIntervalMs are called with the kernel lock held
// (see kernel.h); TryAcquire consumes the signal where the object's kind does so (auto-reset event,
// mutex, semaphore) and reports an abandoned mutex through *abandoned.
class Waitable : public KernelObject {
public:
    virtual bool TryAcquire(bool* abandoned) = 0;
    // Milliseconds between re-checks when the state can change without a wake-up (a peer that dies,
    // a file system change); 0 when every change wakes the waiters.
    virtual DWORD PollIntervalMs() { return 0; }
    // The word its waiters sleep on, woken (kernel::Wake) at each change of its state; nullptr for
    // an object whose changes wake the device's word for such objects (kernel::WakeAll).
    virtual kernel::WaitWord* WakeWord() { return nullptr; }
};

// Registers the object and returns its new handle (never NULL or INVALID_HANDLE_VALUE, and its
// value fits in 32 bits). Returns NULL with ERROR_TOO_MANY_OPEN_FILES when the table is full.
HANDLE AddHandle(std::shared_ptr<KernelObject> obj);
// The object behind a handle, or nullptr (ERROR_INVALID_HANDLE set) for an unknown handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE h, ObjKind kind) {
    auto obj = LookupHandle(h);
    if (!obj || obj->Kind() != kind) return nullptr;
    return std::static_pointer_cast<T>(obj);
}
// Removes the handle; false (ERROR_INVALID_HANDLE) when it was not open.
bool RemoveHandle(HANDLE h);

}  // namespace wce

// Last error of the calling thread.
DWORD GetLastError();
void SetLastError(DWORD err);
BOOL CloseHandle(HANDLE h);
// Pseudo handles of the calling process and thread.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();
