// Events, mutexes, semaphores and shared memory, within one process and across processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "tests/support/child.h"

namespace {

// Child: opens the named event and sets it.
HU_CHILD(set_event) {
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVT_CROSS");
    if (!h) return 2;
    SetEvent(h);
    CloseHandle(h);
    return 0;
}

// Child: creates the named mutex and reports whether it already existed (exit 183) or not (0).
HU_CHILD(create_mutex) {
    HANDLE h = CreateMutexW(nullptr, FALSE, u"MUTEX_SINGLE");
    if (!h) return 2;
    DWORD err = GetLastError();
    CloseHandle(h);
    return err == ERROR_ALREADY_EXISTS ? 183 : 0;
}

// Child: takes the mutex, signals that it holds it, then waits to be killed.
HU_CHILD(hold_mutex) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"MUTEX_HELD");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"EVT_HELD");
    if (WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 2;
    SetEvent(ready);
    for (;;) pause();
}

// Child: writes a pattern into the named block, then waits for the parent's go to exit.
HU_CHILD(write_shm) {
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32, u"GPS_TEST_SHM");
    if (!map) return 2;
    auto* p = static_cast<unsigned char*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    for (int i = 0; i < 32; ++i) p[i] = static_cast<unsigned char>(i * 3);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, u"EVT_SHM_WRITTEN");
    SetEvent(done);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"EVT_SHM_EXIT");
    WaitForSingleObject(go, 10000);
    UnmapViewOfFile(p);
    CloseHandle(map);
    return 0;
}

TEST(Sync, SecondCreateOfNamedMutexSeesAlreadyExists) {
    HANDLE first = CreateMutexW(nullptr, FALSE, u"MUTEX_SINGLE");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexW(nullptr, TRUE, u"MUTEX_SINGLE");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(hu::StartChild("create_mutex").Wait(), 183);
    CloseHandle(second);
    CloseHandle(first);
    // Gone with its last handle: a new create is a fresh object.
    EXPECT_EQ(hu::StartChild("create_mutex").Wait(), 0);
}

TEST(Sync, NameOfAnotherKindIsRefused) {
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, u"SHARED_NAME");
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"SHARED_NAME"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"NO_SUCH_EVENT"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    CloseHandle(ev);
}

TEST(Sync, EventSetInAnotherProcessReleasesWait) {
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, u"EVT_CROSS");
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    auto child = hu::StartChild("set_event");
    EXPECT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(child.Wait(), 0);
    // Auto-reset: the signal was consumed by the wait.
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    CloseHandle(ev);
}

TEST(Sync, AutoAndManualResetSemantics) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE autoEv = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    // Several sets coalesce; one waiter of two is woken.
    SetEvent(autoEv);
    SetEvent(autoEv);
    std::atomic<int> woken{0};
    std::thread a([&] { if (WaitForSingleObject(autoEv, 300) == WAIT_OBJECT_0) ++woken; });
    std::thread b([&] { if (WaitForSingleObject(autoEv, 300) == WAIT_OBJECT_0) ++woken; });
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
    CloseHandle(manual);
    CloseHandle(autoEv);
}

TEST(Sync, WaitForMultipleReportsLowestSignalledIndex) {
    HANDLE h[3];
    for (auto& x : h) x = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 20), WAIT_TIMEOUT);
    SetEvent(h[2]);
    SetEvent(h[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_FAILED);  // wait-all does not exist here
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    HANDLE bogus[1] = {reinterpret_cast<HANDLE>(0x7777)};
    EXPECT_EQ(WaitForMultipleObjects(1, bogus, FALSE, 0), WAIT_FAILED);
    for (auto x : h) CloseHandle(x);
}

TEST(Sync, EventDataTravelsWithTheEvent) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"AV IN DETECT");
    HANDLE b = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"AV IN DETECT");
    ASSERT_NE(b, nullptr);
    SetEventData(a, 0x11);
    SetEvent(a);
    EXPECT_EQ(GetEventData(b), 0x11u);
    CloseHandle(b);
    CloseHandle(a);
}

TEST(Sync, MutexIsRecursiveAndOwnedByThread) {
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    std::thread other([&] {
        EXPECT_EQ(WaitForSingleObject(m, 30), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseMutex(m));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    });
    other.join();
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    std::thread taker([&] { EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_OBJECT_0); ReleaseMutex(m); });
    taker.join();
    CloseHandle(m);
}

TEST(Sync, MutexOfEndedThreadIsAbandoned) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    std::thread owner([&] { WaitForSingleObject(m, 0); });  // ends without releasing
    owner.join();
    EXPECT_EQ(WaitForSingleObject(m, 2000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // abandonment is reported once
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST(Sync, MutexOfKilledProcessIsAbandoned) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"MUTEX_HELD");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"EVT_HELD");
    auto child = hu::StartChild("hold_mutex");
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 50), WAIT_TIMEOUT);
    child.Kill();
    child.Wait();
    EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
    ReleaseMutex(m);
    CloseHandle(ready);
    CloseHandle(m);
}

// The process and thread ids the layer keeps are those of a forked child in the child, so what
// the child takes is the child's and is abandoned when it ends.
TEST(Sync, MutexTakenInAForkedChildIsTheChilds) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"MUTEX_FORKED");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the parent's ids are known before the fork
    ASSERT_TRUE(ReleaseMutex(m));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HANDLE c = CreateMutexW(nullptr, FALSE, u"MUTEX_FORKED");
        _exit(c && WaitForSingleObject(c, 1000) == WAIT_OBJECT_0 ? 0 : 2);  // ends holding it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(WaitForSingleObject(m, 2000), WAIT_ABANDONED);
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST(Sync, SharedMemoryCrossesProcessesAndVanishesWithLastHandle) {
    auto child = hu::StartChild("write_shm");
    HANDLE written = CreateEventW(nullptr, TRUE, FALSE, u"EVT_SHM_WRITTEN");
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"EVT_SHM_EXIT");
    ASSERT_EQ(WaitForSingleObject(written, 10000), WAIT_OBJECT_0);
    // Create-or-open: the existing block is returned and the size argument is ignored.
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"GPS_TEST_SHM");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    auto* p = static_cast<unsigned char*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], static_cast<unsigned char>(i * 3));
    UnmapViewOfFile(p);
    CloseHandle(map);
    SetEvent(go);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"GPS_TEST_SHM"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A new block is zero-filled.
    map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32, u"GPS_TEST_SHM");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    p = static_cast<unsigned char*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    unsigned char zero[32] = {};
    EXPECT_EQ(std::memcmp(p, zero, 32), 0);
    UnmapViewOfFile(p);
    CloseHandle(map);
    CloseHandle(written);
    CloseHandle(go);
}

// The table is read only up to its highest slot in use: objects made after many others, and left
// when those close, are still found by name (here and in another process), a mutex there is
// still abandoned by its ending thread, and the slots freed below are used again.
TEST(Sync, ObjectsAboveClosedOnesAreStillFoundByName) {
    std::vector<HANDLE> low;
    for (int i = 0; i < 40; ++i) {
        std::u16string name = u"EVT_LOW_" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        low.push_back(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        ASSERT_NE(low.back(), nullptr);
    }
    HANDLE high = CreateEventW(nullptr, TRUE, FALSE, u"EVT_CROSS");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"MUTEX_HIGH");
    ASSERT_NE(high, nullptr);
    ASSERT_NE(mutex, nullptr);
    for (HANDLE h : low) CloseHandle(h);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVT_LOW_A"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    HANDLE again = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVT_CROSS");
    ASSERT_NE(again, nullptr);
    CloseHandle(again);
    auto child = hu::StartChild("set_event");
    EXPECT_EQ(WaitForSingleObject(high, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(child.Wait(), 0);

    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
    ReleaseMutex(mutex);

    // A new object takes a freed slot below; the one above is still the same object.
    HANDLE reuse = CreateEventW(nullptr, TRUE, FALSE, u"EVT_REUSE");
    ASSERT_NE(reuse, nullptr);
    HANDLE same = CreateMutexW(nullptr, FALSE, u"MUTEX_HIGH");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(same);
    CloseHandle(reuse);
    CloseHandle(mutex);
    CloseHandle(high);
}

TEST(Sync, SemaphoreCountsAndLimits) {
    HANDLE s = CreateSemaphoreW(nullptr, 1, 2, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    LONG prev = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &prev));
    EXPECT_EQ(prev, 0);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
    CloseHandle(s);
}

}  // namespace
