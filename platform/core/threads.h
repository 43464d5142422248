// Threads: creation (also suspended), cooperative pause and stop in place of SuspendThread and
// TerminateThread, exit codes, priorities.
#pragma once

#include "platform/core/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID param);

#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, LPDWORD threadId);
// Pauses the thread at its next pause point (any Sleep or wait of the layer, or
// wce::ThreadPausePoint); a thread blocked in such a call counts as paused at once. Returns the
// previous suspend count. A thread that reaches no pause point within two seconds is reported as
// paused anyway, with a debug line: the device's pre-emptive suspension cannot be had here.
DWORD SuspendThread(HANDLE h);
DWORD ResumeThread(HANDLE h);
// Asks the thread to stop: it ends at its next pause point with the given exit code; a thread that
// never started ends at once. Returns TRUE when the request was made.
BOOL TerminateThread(HANDLE h, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode);
[[noreturn]] void ExitThread(DWORD exitCode);
BOOL SetThreadPriority(HANDLE h, int priority);
int GetThreadPriority(HANDLE h);
BOOL CeSetThreadPriority(HANDLE h, int priority);
int CeGetThreadPriority(HANDLE h);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

namespace wce {
// A place where a pause or stop asked by another thread takes effect.
void ThreadPausePoint();
// Sleeps for ms milliseconds as a pause point: a stop request ends the sleep early.
void ThreadSleep(DWORD ms);
// Marks the calling thread as blocked in the layer (it counts as paused) for the scope's lifetime.
// The caller calls ThreadPausePoint after the scope, so that a pending pause or stop takes effect.
class BlockingScope {
public:
    BlockingScope();
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;
};
// Waits until every thread of the layer whose function has returned has fully ended; programs call
// it before main returns (the framework's entry does), so that no ending thread races with the
// process's own clean-up.
void ProcessShutdown();
// True when the calling thread has been asked to stop (for loops that want to end cleanly).
bool ThreadStopRequested();
}  // namespace wce
