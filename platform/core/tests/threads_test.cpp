// Threads: suspended start, cooperative pause and stop, exit codes, waits on thread handles.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"

namespace {

// Counts runs of CountAndReturn across tests, so a test that checks it sets it to zero before
// creating its thread.
std::atomic<int> g_runs{0};

// Hands its parameter back as the exit code, so a test chooses the code it expects to read from
// the handle.
DWORD CountAndReturn(LPVOID param) {
    ++g_runs;
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(param));
}

// Never returns by itself; it can only be paused or ended from outside, at its Sleep. The counter
// belongs to the caller and must outlive the thread.
DWORD SleepLoop(LPVOID param) {
    auto* ticks = static_cast<std::atomic<int>*>(param);
    for (;;) {
        ++*ticks;
        Sleep(5);
    }
}

// Returns 7 only if the wait ends normally, so any other exit code shows that the thread was
// stopped inside the wait.
DWORD WaitForever(LPVOID param) {
    WaitForSingleObject(static_cast<HANDLE>(param), INFINITE);
    return 7;
}

TEST(Threads, ExitCodeAndWaitOnHandle) {
    g_runs = 0;
    DWORD tid = 0;
    HANDLE h = CreateThread(nullptr, 0, CountAndReturn, reinterpret_cast<LPVOID>(1001), 0, &tid);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 1001u);
    EXPECT_EQ(g_runs.load(), 1);
    CloseHandle(h);
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
    g_runs = 0;
    HANDLE h = CreateThread(nullptr, 0, CountAndReturn, reinterpret_cast<LPVOID>(5), CREATE_SUSPENDED, nullptr);
    // The timeout shows that a suspended thread's handle is not signalled; the checks below add
    // that its function has not run.
    EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(g_runs.load(), 0);
    // The result is the suspend count before the call: 1 drops to 0 and the thread starts.
    EXPECT_EQ(ResumeThread(h), 1u);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(g_runs.load(), 1);
    CloseHandle(h);
}

TEST(Threads, TerminatingANeverStartedThreadEndsItWithoutRunning) {
    g_runs = 0;
    HANDLE h = CreateThread(nullptr, 0, CountAndReturn, nullptr, CREATE_SUSPENDED, nullptr);
    // The exit code comes from this call, since CountAndReturn would have returned 0 for its null
    // parameter.
    EXPECT_TRUE(TerminateThread(h, 0x0ABECEDA));
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 0x0ABECEDAu);
    EXPECT_EQ(g_runs.load(), 0);
    CloseHandle(h);
}

TEST(Threads, SuspendPausesAtSleepAndResumeContinues) {
    std::atomic<int> ticks{0};
    HANDLE h = CreateThread(nullptr, 0, SleepLoop, &ticks, 0, nullptr);
    while (ticks.load() < 3) Sleep(1);
    // The three ticks awaited above prove the loop is running; the returned 0 means it was not
    // suspended before.
    EXPECT_EQ(SuspendThread(h), 0u);
    int frozen = ticks.load();
    // Sixty milliseconds is room for about twelve rounds of the 5 ms loop, so a thread that had
    // not paused would go well past the one tick allowed.
    Sleep(60);
    EXPECT_LE(ticks.load(), frozen + 1);  // at most the tick of a sleep that was ending
    EXPECT_EQ(ResumeThread(h), 1u);
    int resumedFrom = ticks.load();
    while (ticks.load() < resumedFrom + 3) Sleep(1);
    EXPECT_TRUE(TerminateThread(h, 3));
    // This wait must come before the test returns, because the thread writes to ticks on this
    // stack.
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(h);
}

TEST(Threads, TerminateEndsAThreadBlockedInAWait) {
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE h = CreateThread(nullptr, 0, WaitForever, never, 0, nullptr);
    // The timeout also gives the thread time to enter its wait on the event, which nobody sets.
    EXPECT_EQ(WaitForSingleObject(h, 30), WAIT_TIMEOUT);
    TerminateThread(h, 9);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 9u);
    CloseHandle(h);
    CloseHandle(never);
}

TEST(Threads, PrioritiesAreRecorded) {
    // Suspended, so the thread cannot finish while its priorities are being set and read back.
    HANDLE h = CreateThread(nullptr, 0, CountAndReturn, nullptr, CREATE_SUSPENDED, nullptr);
    EXPECT_TRUE(SetThreadPriority(h, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_TRUE(CeSetThreadPriority(h, 247));
    EXPECT_EQ(CeGetThreadPriority(h), 247);
    // The two setters take different ranges: 9 is refused here, while CeSetThreadPriority accepted
    // 247.
    EXPECT_FALSE(SetThreadPriority(h, 9));
    // Lets the thread run to its end before its handle is closed.
    ResumeThread(h);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
}

}  // namespace
