// Waits across threads and processes: who a change wakes, what a wait returns, how many processes
// hold one named object, and what dead holders and owners leave behind. The waits run both with
// the vectored futex wait and on the common word used where the system lacks it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/kernel_region.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "tests/support/child.h"

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace {

using wce::kernel::UseVectoredWait;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Children take the wait mode of their parent as their first argument ("v" or "c").
void ApplyMode(const std::vector<std::string>& args) { UseVectoredWait(!args.empty() && args[0] == "v"); }

// Child: waits on two events; exits with the number of times its sleep was woken when the second
// ends the wait, 100 otherwise.
HU_CHILD(wait_two) {
    ApplyMode(args);
    HANDLE b = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"WAKE_B");
    HANDLE c = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"WAKE_C");
    HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"WAKE_READY");
    if (!b || !c || !ready) return 101;
    SetEvent(ready);
    HANDLE both[2] = {b, c};
    DWORD r = WaitForMultipleObjects(2, both, FALSE, 20000);
    return r == WAIT_OBJECT_0 + 1 ? static_cast<int>(wce::kernel::WakeupsOfThisThread()) : 100;
}

// Child: opens the shared event, says so through the semaphore and waits for the event.
HU_CHILD(open_shared) {
    HANDLE ev = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"SHARED_BY_MANY");
    HANDLE ready = OpenSemaphoreW(0, FALSE, u"SHARED_READY");
    if (!ready) return 3;
    if (!ev) {
        ReleaseSemaphore(ready, 1, nullptr);
        return 2;
    }
    ReleaseSemaphore(ready, 1, nullptr);
    return WaitForSingleObject(ev, 60000) == WAIT_OBJECT_0 ? 0 : 1;
}

// Child: makes the named event, says so, and waits on it until killed.
HU_CHILD(hold_and_wait) {
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, u"HELD_BY_CHILD");
    HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"HELD_READY");
    if (!ev || !ready) return 2;
    SetEvent(ready);
    WaitForSingleObject(ev, INFINITE);
    return 0;
}

// Child: waits for the auto-reset event or the end of the round; exits 0 when it got the event.
HU_CHILD(auto_waiter) {
    ApplyMode(args);
    HANDLE ev = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"AUTO_ONE");
    HANDLE done = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"AUTO_DONE");
    HANDLE ready = OpenSemaphoreW(0, FALSE, u"AUTO_READY");
    if (!ev || !done || !ready) return 3;
    ReleaseSemaphore(ready, 1, nullptr);
    HANDLE both[2] = {ev, done};
    DWORD r = WaitForMultipleObjects(2, both, FALSE, 20000);
    return r == WAIT_OBJECT_0 ? 0 : r == WAIT_OBJECT_0 + 1 ? 1 : 2;
}

// Child: sets the named event given as its argument.
HU_CHILD(set_named) {
    HANDLE ev = OpenEventW(EVENT_ALL_ACCESS, FALSE, U16(args.at(0)).c_str());
    if (!ev) return 2;
    SetEvent(ev);
    return 0;
}

// Child: takes the named mutex, says so, and waits to be killed.
HU_CHILD(own_mutex) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"OWNED_BY_CHILD");
    HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"OWNED_READY");
    if (!m || !ready || WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 2;
    SetEvent(ready);
    for (;;) pause();
}

class Waits : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !wce::kernel::VectoredWaitAvailable()) GTEST_SKIP() << "no vectored futex wait here";
        UseVectoredWait(GetParam());
    }
    void TearDown() override { UseVectoredWait(true); }
    std::string Mode() const { return GetParam() ? "v" : "c"; }
};

INSTANTIATE_TEST_SUITE_P(Modes, Waits, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Vectored" : "CommonWord"; });

TEST_P(Waits, AChangeWakesOnlyTheWaitersOfItsObject) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"WAKE_A");
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, u"WAKE_B");
    HANDLE c = CreateEventW(nullptr, FALSE, FALSE, u"WAKE_C");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"WAKE_READY");
    HANDLE sem = CreateSemaphoreW(nullptr, 0, 1000, u"WAKE_SEM");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"WAKE_MUTEX");
    auto child = hu::StartChild("wait_two", {Mode()});
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    Sleep(50);  // let the child fall asleep
    // Changes of other objects, some with a waiter of their own in this process.
    std::atomic<bool> stop{false};
    std::thread consumer([&] {
        while (!stop) WaitForSingleObject(sem, 20);
    });
    for (int i = 0; i < 50; ++i) {
        SetEvent(a);
        ResetEvent(a);
        ReleaseSemaphore(sem, 1, nullptr);
        WaitForSingleObject(mutex, 0);
        ReleaseMutex(mutex);
        Sleep(2);  // time for a wrongly woken child to fall asleep again
    }
    stop = true;
    consumer.join();
    SetEvent(c);
    EXPECT_LE(child.Wait(), 1);  // woken once, by C (or never slept)
    for (HANDLE h : {a, b, c, ready, sem, mutex}) CloseHandle(h);
}

TEST(NamedObjects, SixtyFourProcessesShareOneEventAndAllSeeItSet) {
    constexpr int kProcs = 64;
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, u"SHARED_BY_MANY");
    HANDLE ready = CreateSemaphoreW(nullptr, 0, kProcs, u"SHARED_READY");
    std::vector<hu::ChildProcess> children;
    for (int i = 0; i < kProcs; ++i) children.push_back(hu::StartChild("open_shared"));
    for (int i = 0; i < kProcs; ++i) ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    SetEvent(ev);
    int seen = 0;
    for (auto& c : children) seen += c.Wait() == 0;
    EXPECT_EQ(seen, kProcs);
    CloseHandle(ready);
    CloseHandle(ev);
}

TEST(NamedObjects, HolderKilledWhileWaitingIsReleased) {
    for (bool parentHolds : {false, true}) {
        SCOPED_TRACE(parentHolds ? "another holder left" : "sole holder");
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"HELD_READY");
        auto child = hu::StartChild("hold_and_wait");
        ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
        HANDLE mine = parentHolds ? OpenEventW(EVENT_ALL_ACCESS, FALSE, u"HELD_BY_CHILD") : nullptr;
        EXPECT_EQ(parentHolds, mine != nullptr);
        child.Kill();
        child.Wait();
        if (mine) {
            // Still there for the holder that lives...
            HANDLE again = CreateEventW(nullptr, FALSE, FALSE, u"HELD_BY_CHILD");
            EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
            CloseHandle(again);
            CloseHandle(mine);
        }
        // ...and gone with it: the dead process holds nothing.
        EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"HELD_BY_CHILD"), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        CloseHandle(ready);
    }
}

TEST(NamedObjects, ProcessesThatOnlyHoldObjectsAreNotListedAsPrograms) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"HELD_READY");
    auto child = hu::StartChild("hold_and_wait");
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    auto listed = wce::kernel::ListProcesses();
    EXPECT_TRUE(std::none_of(listed.begin(), listed.end(), [&](const auto& p) { return p.pid == child.pid; }));
    child.Kill();
    child.Wait();
    CloseHandle(ready);
}

TEST_P(Waits, AutoResetLetsExactlyOneOfSeveralWaitersThrough) {
    constexpr int kWaiters = 4;
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, u"AUTO_ONE");
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, u"AUTO_DONE");
    HANDLE ready = CreateSemaphoreW(nullptr, 0, kWaiters, u"AUTO_READY");
    std::vector<hu::ChildProcess> children;
    for (int i = 0; i < kWaiters; ++i) children.push_back(hu::StartChild("auto_waiter", {Mode()}));
    for (int i = 0; i < kWaiters; ++i) ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    Sleep(50);  // let them fall asleep
    SetEvent(ev);
    Sleep(100);
    SetEvent(done);  // whoever did not get the event ends through this one
    int got = 0, ended = 0;
    for (auto& c : children) {
        int rc = c.Wait();
        got += rc == 0;
        ended += rc == 1;
    }
    EXPECT_EQ(got, 1);
    EXPECT_EQ(ended, kWaiters - 1);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);  // consumed
    for (HANDLE h : {ev, done, ready}) CloseHandle(h);
}

DWORD WaitForEventThenEnd(LPVOID param) {
    WaitForSingleObject(static_cast<HANDLE>(param), 20000);
    return 0;
}

TEST_P(Waits, SleepingWaitReturnsTheLowestIndexThatCanBeAcquired) {
    // The objects, in index order: an auto-reset event, a semaphore, a mutex owned by a helper
    // thread, a thread of the layer, and a named event.
    struct Case {
        const char* name;
        std::vector<int> before;  // made acquirable before the wait starts
        int during;               // changed while the waiter sleeps (-1: none)
        DWORD expected;
    } cases[] = {
        {"event set", {}, 0, WAIT_OBJECT_0},
        {"semaphore released", {}, 1, WAIT_OBJECT_0 + 1},
        {"mutex released", {}, 2, WAIT_OBJECT_0 + 2},
        {"thread ended", {}, 3, WAIT_OBJECT_0 + 3},
        {"named event set by another process", {}, 4, WAIT_OBJECT_0 + 4},
        {"two ready: the lower wins", {4, 1}, -1, WAIT_OBJECT_0 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HANDLE sem = CreateSemaphoreW(nullptr, 0, 1, nullptr);
        HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
        HANDLE threadGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE thread = CreateThread(nullptr, 0, WaitForEventThenEnd, threadGo, 0, nullptr);
        HANDLE named = CreateEventW(nullptr, FALSE, FALSE, u"LOWEST_NAMED");
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE owned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread owner([&] {
            WaitForSingleObject(mutex, 0);
            SetEvent(owned);
            WaitForSingleObject(release, 20000);
            ReleaseMutex(mutex);
        });
        ASSERT_EQ(WaitForSingleObject(owned, 5000), WAIT_OBJECT_0);
        std::function<void(int)> act = [&](int i) {
            switch (i) {
                case 0: SetEvent(ev); break;
                case 1: ReleaseSemaphore(sem, 1, nullptr); break;
                case 2: SetEvent(release); break;
                case 3:
                    SetEvent(threadGo);
                    WaitForSingleObject(thread, 5000);
                    break;
                case 4: EXPECT_EQ(hu::StartChild("set_named", {"LOWEST_NAMED"}).Wait(), 0); break;
            }
        };
        for (int i : c.before) act(i);
        HANDLE all[5] = {ev, sem, mutex, thread, named};
        std::atomic<DWORD> result{WAIT_FAILED};
        std::thread waiter([&] {
            result = WaitForMultipleObjects(5, all, FALSE, 10000);
            if (result == WAIT_OBJECT_0 + 2) ReleaseMutex(mutex);
        });
        Sleep(30);  // let the waiter fall asleep
        if (c.during >= 0) act(c.during);
        waiter.join();
        EXPECT_EQ(result.load(), c.expected);
        SetEvent(release);
        SetEvent(threadGo);
        owner.join();
        WaitForSingleObject(thread, 5000);
        for (HANDLE h : {ev, sem, mutex, threadGo, thread, named, release, owned}) CloseHandle(h);
    }
}

TEST_P(Waits, MutexOfAKilledOwnerIsAbandonedToAWaiterAlreadyAsleep) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"OWNED_BY_CHILD");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"OWNED_READY");
    HANDLE other = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto child = hu::StartChild("own_mutex");
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] {
        HANDLE both[2] = {other, m};
        result = WaitForMultipleObjects(2, both, FALSE, 10000);
        if (result == WAIT_ABANDONED_0 + 1) ReleaseMutex(m);
    });
    Sleep(50);
    child.Kill();
    child.Wait();
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_ABANDONED_0 + 1);
    for (HANDLE h : {m, ready, other}) CloseHandle(h);
}

DWORD SleepLong(LPVOID) {
    Sleep(INFINITE);
    return 0;
}

TEST_P(Waits, TimeOutsEndWaitsThatNothingSatisfies) {
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE sem = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);  // owned by this thread, alive
    HANDLE thread = CreateThread(nullptr, 0, SleepLong, nullptr, 0, nullptr);
    struct Case {
        const char* name;
        std::vector<HANDLE> handles;
    } cases[] = {
        {"one event", {ev}},
        {"event and semaphore", {ev, sem}},
        {"mutex owned by a live thread", {mutex}},
        {"running thread and event", {thread, ev}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<DWORD> result{WAIT_FAILED};
        std::chrono::steady_clock::duration took{};
        std::thread waiter([&] {
            auto t0 = std::chrono::steady_clock::now();
            result = WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), FALSE, 60);
            took = std::chrono::steady_clock::now() - t0;
        });
        waiter.join();
        EXPECT_EQ(result.load(), WAIT_TIMEOUT);
        EXPECT_GE(took, std::chrono::milliseconds(60));  // never early
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), FALSE, 0),
                  c.handles[0] == mutex ? WAIT_OBJECT_0 : WAIT_TIMEOUT);  // the owner itself may recurse
    }
    ReleaseMutex(mutex);
    ReleaseMutex(mutex);
    TerminateThread(thread, 0);
    WaitForSingleObject(thread, 5000);
    for (HANDLE h : {ev, sem, mutex, thread}) CloseHandle(h);
}

DWORD WaitOnTwoForever(LPVOID param) {
    auto* h = static_cast<HANDLE*>(param);
    WaitForMultipleObjects(2, h, FALSE, INFINITE);
    return 7;
}

TEST_P(Waits, TerminateEndsAThreadAsleepOnSeveralObjects) {
    HANDLE never[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateSemaphoreW(nullptr, 0, 1, nullptr)};
    HANDLE h = CreateThread(nullptr, 0, WaitOnTwoForever, never, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateThread(h, 9));
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 9u);
    CloseHandle(h);
    for (HANDLE x : never) CloseHandle(x);
}

// Child with a device root of its own: puts a region of another layout where the kernel looks for
// its region, then checks that the kernel made a fresh one instead of reading it.
HU_CHILD(foreign_region) {
    using namespace wce::kernel;
    const bool legacy = args.at(0) == "legacy";
    std::string name = legacy ? RegionShmName(1) : RegionShmName();
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::ftruncate(fd, sizeof(Region)) != 0) return 2;
    auto* r = static_cast<Region*>(::mmap(nullptr, sizeof(Region), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ::close(fd);
    if (r == MAP_FAILED) return 3;
    // A header that differs only by its version, and a live named event in it.
    r->magic = kRegionMagic;
    r->version = legacy ? 1 : kRegionVersion + 1;
    r->size = sizeof(Region);
    r->slots[0].kind = SlotKind::Event;
    r->slots[0].serial = 1;
    std::u16string planted = u"PLANTED";
    r->slots[0].nameLen = static_cast<std::uint32_t>(planted.size());
    std::memcpy(r->slots[0].name, planted.data(), planted.size() * sizeof(char16_t));
    r->holders[0][0] = 1;
    r->procs[0].inUse = 1;
    r->procs[0].pid = static_cast<std::int32_t>(::getpid());
    r->procs[0].start = SelfStartTime();
    ::munmap(r, sizeof(Region));
    int rc = 0;
    if (OpenEventW(EVENT_ALL_ACCESS, FALSE, u"PLANTED")) rc = 4;  // read the foreign region
    HANDLE ev = CreateEventW(nullptr, FALSE, TRUE, u"FRESH");
    if (!ev || WaitForSingleObject(ev, 0) != WAIT_OBJECT_0) rc = rc ? rc : 5;
    CloseHandle(ev);
    if (legacy) {
        int old = ::shm_open(name.c_str(), O_RDONLY, 0);
        if (old >= 0) {
            ::close(old);
            rc = rc ? rc : 6;  // the old layout's region was left behind
        }
    }
    wce::ShutdownDeviceRootForTests();
    return rc;
}

TEST(KernelRegion, RegionOfAnotherLayoutIsReplacedNotRead) {
    for (const char* kind : {"other-version", "legacy"}) {
        SCOPED_TRACE(kind);
        std::string root = (std::filesystem::temp_directory_path() / "hu-root-XXXXXX").string();
        ASSERT_NE(mkdtemp(root.data()), nullptr);
        std::string saved = std::getenv("DEVICE_ROOT");
        setenv("DEVICE_ROOT", root.c_str(), 1);
        auto child = hu::StartChild("foreign_region", {kind});
        setenv("DEVICE_ROOT", saved.c_str(), 1);
        EXPECT_EQ(child.Wait(), 0);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
}

}  // namespace
