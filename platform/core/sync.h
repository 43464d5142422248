// Events, mutexes, semaphores, waits, critical sections, interlocked operations and shared memory.
// Named objects are shared by every process of the device root. The device's table holds 4,096
// objects (named or not, mappings included); one process may hold at most a quarter of it: past
// that a create of a new object fails with ERROR_NOT_ENOUGH_QUOTA (with a debug line), while opening
// an existing one still works.
#pragma once

#include "platform/core/types.h"

#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3
#define CREATE_SUSPENDED 0x00000004

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE h);
BOOL ResetEvent(HANDLE h);
BOOL PulseEvent(HANDLE h);
BOOL EventModify(HANDLE h, DWORD func);
BOOL SetEventData(HANDLE h, DWORD data);
DWORD GetEventData(HANDLE h);

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL ReleaseMutex(HANDLE h);

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCWSTR name);
HANDLE OpenSemaphoreW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount);

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
// Waits for any of the handles (the device supports no wait-all); the lowest signalled index wins.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name);
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID base);
BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes);

// Critical sections: recursive per thread, local to the process.
struct CRITICAL_SECTION {
    void* impl;
    DWORD reserved[4];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

LONG InterlockedIncrement(volatile LONG* p);
LONG InterlockedDecrement(volatile LONG* p);
LONG InterlockedExchange(volatile LONG* p, LONG v);
LONG InterlockedExchangeAdd(volatile LONG* p, LONG v);
LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand);

namespace wce {
// SetEvent on a change-notification handle forces it signalled (implemented by the files layer).
bool ForceChangeSignal(HANDLE h);
}  // namespace wce
