// Thread objects: start gate, cooperative pause and stop, exit codes and priorities.
#include "platform/core/threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/kernel.h"

namespace wce::kernel {
void AbandonMutexesOf(int pid, int tid);
}

namespace {

// Unwinds a thread that was asked to stop or called ExitThread.
struct ThreadEnd {
    // Becomes the thread's exit code when the worker in CreateThread catches this.
    DWORD code;
};

// State shared between a thread and those who control it. The mutex m guards the suspend, pause
// and stop fields, and cv carries news both ways: the thread reports that it parked or blocked, a
// controller that it resumed or stopped it. The atomics are also read without m.
class ThreadObj : public wce::Waitable {
public:
    wce::ObjKind Kind() const override { return wce::ObjKind::Thread; }
    // Acquiring takes nothing away, so an ended thread satisfies every later wait as well.
    bool TryAcquire(bool*) override { return done.load(std::memory_order_seq_cst); }
    wce::kernel::WaitWord* WakeWord() override { return &endWord; }

    std::mutex m;
    std::condition_variable cv;
    int suspendCount = 0;
    bool atPause = false;   // parked in a pause point
    bool blocking = false;  // inside a layer call that blocks
    // Stays false until the start gate is passed; SuspendThread need not wait for a thread that
    // has not begun its function.
    bool started = false;
    // Never cleared once set; the thread acts on it at its next pause point.
    bool stopRequested = false;
    DWORD stopCode = 0;
    std::atomic<bool> done{false};
    std::atomic<DWORD> exitCode{STILL_ACTIVE};
    std::atomic<int> tid{0};
    int priority = THREAD_PRIORITY_NORMAL;
    int cePriority = 251;  // the CE value of THREAD_PRIORITY_NORMAL
    wce::kernel::WaitWord endWord{};                  // waiters for the thread's end sleep here
    wce::kernel::WaitWord* sleepingOn = nullptr;     // the word this thread sleeps on in a wait (under m)
};

// Null on threads the layer did not start. The raw pointer stays valid because the worker's lambda
// holds a shared_ptr to the object.
thread_local ThreadObj* t_self = nullptr;

// Threads the layer started, kept joinable: a thread whose function has returned still runs its
// thread-local clean-up, which must not race with the end of the process.
struct Started {
    std::shared_ptr<ThreadObj> obj;
    std::thread thread;
};
std::mutex& StartedLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<Started>& StartedThreads() {
    static auto* v = new std::vector<Started>;  // never destroyed: threads may outlive main
    return *v;
}

// Joins the threads whose function has returned (their remaining clean-up is short).
void JoinFinishedThreads() {
    // Finished threads are moved out under the lock and joined after it is released, so a slow
    // clean-up does not hold up others that need the list.
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> g(StartedLock());
        auto& v = StartedThreads();
        for (auto it = v.begin(); it != v.end();) {
            // A thread of the layer may itself get here through CreateThread, and joining itself
            // would fail.
            if (it->obj->done.load(std::memory_order_acquire) && it->thread.get_id() != std::this_thread::get_id()) {
                done.push_back(std::move(it->thread));
                it = v.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& t : done) t.join();
}

// The order matters. The exit code is stored before done, so whoever sees done reads the final
// code; done is set before the wake, so a woken waiter finds the thread acquirable. Taking m
// before notifying keeps SuspendThread from missing the change between its check and its sleep.
void Finish(ThreadObj* t, DWORD code) {
    t->exitCode.store(code, std::memory_order_release);
    t->done.store(true, std::memory_order_seq_cst);
    wce::kernel::AbandonMutexesOf(static_cast<int>(::getpid()), t->tid.load());
    wce::kernel::Wake(&t->endWord);
    std::lock_guard<std::mutex> g(t->m);
    t->cv.notify_all();
}

std::shared_ptr<ThreadObj> LookupThread(HANDLE h) {
    return wce::LookupHandleAs<ThreadObj>(h, wce::ObjKind::Thread);
}

void ApplyNice(ThreadObj* t) {
    // Lower priorities become a higher nice value of the thread; higher ones keep the default.
    static const int kNice[8] = {0, 0, 0, 0, 2, 5, 10, 19};
    // A tid of 0 means the thread has not published its id yet. On Linux setpriority with a thread
    // id affects that one thread: priority 3 gives nice 0, priority 5 gives nice 5.
    int tid = t->tid.load();
    if (tid > 0 && t->priority >= 0 && t->priority < 8) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNice[t->priority]);
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto t = std::make_shared<ThreadObj>();
    // The worker then parks at its start gate until ResumeThread brings the count to 0.
    if (flags & 0x4 /* CREATE_SUSPENDED */) t->suspendCount = 1;
    // The handle is made before the thread, so a failure here leaves no running thread to undo.
    HANDLE h = wce::AddHandle(t);
    if (!h) return nullptr;
    JoinFinishedThreads();
    try {
        // The copy of t keeps the object alive even if every handle is closed while the thread
        // runs.
        std::thread worker([t, start, param]() {
            t_self = t.get();
            {
                std::lock_guard<std::mutex> g(t->m);
                t->tid = static_cast<int>(::syscall(SYS_gettid));
                t->cv.notify_all();
            }
            DWORD code = 0;
            try {
                {
                    std::unique_lock<std::mutex> lk(t->m);
                    // A stop opens the gate too, so a thread terminated while still suspended ends
                    // without ever calling start.
                    while (t->suspendCount > 0 && !t->stopRequested) {
                        t->atPause = true;
                        t->cv.notify_all();
                        t->cv.wait(lk);
                    }
                    t->atPause = false;
                    if (t->stopRequested) throw ThreadEnd{t->stopCode};
                    t->started = true;
                }
                code = start(param);
            } catch (const ThreadEnd& e) {
                code = e.code;
            }
            // Reached by a normal return, by ExitThread and by a stop alike.
            Finish(t.get(), code);
        });
        std::lock_guard<std::mutex> g(StartedLock());
        StartedThreads().push_back(Started{t, std::move(worker)});
    } catch (...) {
        wce::RemoveHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        std::unique_lock<std::mutex> lk(t->m);
        // The id is published before the start gate, so this returns for a suspended thread too.
        t->cv.wait(lk, [&] { return t->tid.load() != 0; });
    }
    if (threadId) *threadId = static_cast<DWORD>(t->tid.load());
    return h;
}

DWORD SuspendThread(HANDLE h) {
    auto t = LookupThread(h);
    if (!t) return 0xFFFFFFFFu;
    DWORD prev;
    {
        std::unique_lock<std::mutex> lk(t->m);
        // The caller gets the count from before this call: 0 for a thread that was running.
        prev = static_cast<DWORD>(t->suspendCount++);
        if (t.get() != t_self) {
            // Suspension is cooperative, so this waits until the thread is parked, blocked in a
            // layer call, not yet started or ended. After two seconds it gives up with a message;
            // the count stays raised and the thread parks at its next pause point.
            bool paused = t->cv.wait_for(lk, std::chrono::seconds(2), [&] {
                return t->atPause || t->blocking || !t->started || t->done.load();
            });
            if (!paused) std::fprintf(stderr, "[THREAD] SuspendThread: thread %d reached no pause point\n", t->tid.load());
        }
    }
    // Done after the lock is released, because the pause point takes m itself and a std::mutex
    // cannot be locked twice by one thread.
    if (t.get() == t_self) wce::ThreadPausePoint();
    return prev;
}

DWORD ResumeThread(HANDLE h) {
    auto t = LookupThread(h);
    if (!t) return 0xFFFFFFFFu;
    std::lock_guard<std::mutex> g(t->m);
    DWORD prev = static_cast<DWORD>(t->suspendCount);
    // Suspensions nest: after two SuspendThread calls the first resume only lowers the count to 1,
    // and the second wakes the thread. A count of 0 is left alone.
    if (t->suspendCount > 0 && --t->suspendCount == 0) t->cv.notify_all();
    return prev;
}

// Only asks for the stop and returns at once; a caller that needs the thread gone must wait on its
// handle.
BOOL TerminateThread(HANDLE h, DWORD exitCode) {
    auto t = LookupThread(h);
    if (!t) return FALSE;
    {
        std::lock_guard<std::mutex> g(t->m);
        // A thread that has already ended keeps its own exit code.
        if (t->done.load()) return TRUE;
        t->stopRequested = true;
        t->stopCode = exitCode;
        t->cv.notify_all();
        // Ends a wait the thread is blocked in; the word stays valid while sleepingOn names it.
        if (t->sleepingOn) wce::kernel::Wake(t->sleepingOn);
    }
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
    auto t = LookupThread(h);
    if (!t || !exitCode) {
        if (t) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = t->done.load(std::memory_order_acquire) ? t->exitCode.load() : STILL_ACTIVE;
    return TRUE;
}

void ExitThread(DWORD exitCode) {
    // Unwinding runs the destructors of the thread's frames on the way to the handler in
    // CreateThread. A catch (...) in between that does not rethrow would keep the thread alive.
    if (t_self) throw ThreadEnd{exitCode};
    // A thread the layer did not start (the main thread) ends the process as the device would.
    std::fflush(nullptr);
    ::_exit(static_cast<int>(exitCode));
}

BOOL SetThreadPriority(HANDLE h, int priority) {
    if (priority < 0 || priority > 7) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (h == GetCurrentThread()) {
        if (!t_self) return TRUE;
        t_self->priority = priority;
        // Maps 0..7 onto 248..255, so priority 3 reads back as 251 through CeGetThreadPriority.
        t_self->cePriority = 248 + priority;
        ApplyNice(t_self);
        return TRUE;
    }
    auto t = LookupThread(h);
    if (!t) return FALSE;
    t->priority = priority;
    t->cePriority = 248 + priority;
    ApplyNice(t.get());
    return TRUE;
}

int GetThreadPriority(HANDLE h) {
    if (h == GetCurrentThread()) return t_self ? t_self->priority : THREAD_PRIORITY_NORMAL;
    auto t = LookupThread(h);
    return t ? t->priority : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL CeSetThreadPriority(HANDLE h, int priority) {
    if (priority < 0 || priority > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThreadObj* t = nullptr;
    // Keeps the object alive while the raw pointer t is in use.
    std::shared_ptr<ThreadObj> keep;
    if (h == GetCurrentThread()) {
        t = t_self;
    } else {
        keep = LookupThread(h);
        if (!keep) return FALSE;
        t = keep.get();
    }
    if (!t) return TRUE;
    // The exact value is kept for CeGetThreadPriority: 253 also sets priority 5 and nice 5, while
    // 100 sets priority 0 and nice 0.
    t->cePriority = priority;
    // 248..255 are the eight ordinary levels; real-time levels below them keep the default.
    t->priority = priority >= 248 ? priority - 248 : 0;
    ApplyNice(t);
    return TRUE;
}

int CeGetThreadPriority(HANDLE h) {
    if (h == GetCurrentThread()) return t_self ? t_self->cePriority : 251;
    auto t = LookupThread(h);
    return t ? t->cePriority : THREAD_PRIORITY_ERROR_RETURN;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }
namespace {
// Zero means not read yet.
std::atomic<DWORD> gProcessId{0};
}  // namespace

// Asked for every message that crosses programs: the id is read from the kernel once (and again in
// a child made by fork).
DWORD GetCurrentProcessId() {
    DWORD pid = gProcessId.load(std::memory_order_relaxed);
    if (!pid) {
        // The static makes sure the fork handler is registered only once. Threads that race
        // through here store the same id, so relaxed order is enough.
        static const bool once = (::pthread_atfork(nullptr, nullptr, [] { gProcessId.store(0, std::memory_order_relaxed); }), true);
        (void)once;
        pid = static_cast<DWORD>(::getpid());
        gProcessId.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

namespace wce {

// Parks the calling thread while it is suspended; a stop request wins over a suspension. Since it
// may throw ThreadEnd, it must not be called from a destructor.
void ThreadPausePoint() {
    ThreadObj* t = t_self;
    if (!t) return;
    std::unique_lock<std::mutex> lk(t->m);
    while (t->suspendCount > 0 && !t->stopRequested) {
        t->atPause = true;
        t->cv.notify_all();
        t->cv.wait(lk);
    }
    t->atPause = false;
    if (t->stopRequested) throw ThreadEnd{t->stopCode};
}

void ThreadSleep(DWORD ms) {
    ThreadObj* t = t_self;
    if (!t) {
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    {
        std::unique_lock<std::mutex> lk(t->m);
        // Announced so that a SuspendThread already waiting can return while this thread sleeps.
        t->blocking = true;
        t->cv.notify_all();
        // INFINITE needs its own branch: as a number of milliseconds it would run out after about
        // 49 days. Both waits test only stopRequested, so a notification for a resume does not cut
        // the sleep short.
        if (ms == INFINITE)
            t->cv.wait(lk, [&] { return t->stopRequested; });
        else if (ms)
            t->cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return t->stopRequested; });
        t->blocking = false;
    }
    if (ms == 0) std::this_thread::yield();
    // A suspension or stop that arrived during the sleep takes effect here, after the block above
    // has released m.
    ThreadPausePoint();
}

BlockingScope::BlockingScope() {
    if (ThreadObj* t = t_self) {
        std::lock_guard<std::mutex> g(t->m);
        t->blocking = true;
        t->cv.notify_all();
    }
}

BlockingScope::~BlockingScope() {
    if (ThreadObj* t = t_self) {
        std::lock_guard<std::mutex> g(t->m);
        // Nobody is notified, since clearing the flag cannot satisfy a waiting SuspendThread.
        t->blocking = false;
    }
}

// Threads still running are not waited for, so one that never ends cannot hold up the shutdown.
void ProcessShutdown() { JoinFinishedThreads(); }

namespace kernel {

// The stop check and the recording of the word happen under one lock. TerminateThread therefore
// either comes first, and this returns false so the caller must not sleep, or it finds the word
// and wakes it.
bool BeginSleep(WaitWord* word) {
    ThreadObj* t = t_self;
    if (!t) return true;  // a thread the layer did not start cannot be stopped
    std::lock_guard<std::mutex> g(t->m);
    if (t->stopRequested) return false;
    t->sleepingOn = word;
    return true;
}

// Must run before the word goes away. Taking m also waits out a TerminateThread that is just
// waking that word.
void EndSleep() {
    if (ThreadObj* t = t_self) {
        std::lock_guard<std::mutex> g(t->m);
        t->sleepingOn = nullptr;
    }
}

}  // namespace kernel

// Lets a caller learn of a stop without the exception ThreadPausePoint would throw.
bool ThreadStopRequested() {
    ThreadObj* t = t_self;
    if (!t) return false;
    std::lock_guard<std::mutex> g(t->m);
    return t->stopRequested;
}

}  // namespace wce
