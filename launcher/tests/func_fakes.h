// Fakes of the function manager's ways out (LaunFunctionIo.h) for its tests: processes, windows,
// memory, ticks and drivers on one side, the frame's posts, timers and flags on the other.
#pragma once

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "launcher/LaunFunctionIo.h"
#include "platform/core/clock.h"

namespace functest {

// A control call that found its driver. The input bytes are copied, so a test can check them after
// the caller's buffer is gone.
struct DeviceCall {
    std::u16string device;
    DWORD code;
    std::vector<unsigned char> in;
};

// Tests set the public fields and read back what was recorded. The containers are guarded by mu
// because threads under test may call in at the same time; tick and sleptMs are atomic and are
// used without it.
class FakeSystemIo : public ILaunSystemIo {
public:
    BOOL DeviceControl(LPCWSTR device, DWORD, DWORD, DWORD, DWORD code, const void* in, DWORD inSize, void*, DWORD,
                       bool* opened) override {
        std::lock_guard<std::mutex> g(mu);
        *opened = drivers.count(device) != 0;
        if (!*opened) return FALSE;
        const auto* p = static_cast<const unsigned char*>(in);
        calls.push_back({device, code, std::vector<unsigned char>(p, p + inSize)});
        return TRUE;
    }
    bool RunningProcesses(std::vector<std::u16string>* names) override {
        std::lock_guard<std::mutex> g(mu);
        // Counted before the failure check, so failed attempts show up in the count too.
        ++snapshots;
        if (snapshotFails) return false;
        names->assign(processes.begin(), processes.end());
        return true;
    }
    bool WindowExists(LPCWSTR title) override {
        std::lock_guard<std::mutex> g(mu);
        return title && windows.count(title) != 0;
    }
    // Titles come out in the set's sorted order, without duplicates, not in window order.
    bool TopLevelTitles(std::vector<std::u16string>* titles) override {
        std::lock_guard<std::mutex> g(mu);
        ++censuses;
        if (titlesFail) return false;
        titles->assign(windows.begin(), windows.end());
        return true;
    }
    DWORD AvailablePhysicalMemory() override { return freeMemory; }
    DWORD TickCount() override { return tick; }
    // Adds up the requested time without moving tick, so code that waits for a tick to pass needs
    // the test to advance it. No lock is held here, so a real sleep does not block other threads.
    void Sleep(DWORD ms) override {
        sleptMs += ms;
        if (realSleep) ::Sleep(ms);
    }
    bool ReadNotification(HANDLE, void* buffer, DWORD size, DWORD* read) override {
        std::lock_guard<std::mutex> g(mu);
        if (notifications.empty()) return false;
        const std::vector<unsigned char>& m = notifications.front();
        *read = static_cast<DWORD>(m.size());
        std::memcpy(buffer, m.data(), m.size() < size ? m.size() : size);
        // Removed only after the copy, because m refers to the queue's front element.
        notifications.pop_front();
        return true;
    }

    std::mutex mu;
    std::set<std::u16string> drivers;       // device names that open
    std::vector<DeviceCall> calls;
    std::vector<std::u16string> processes;  // executable names
    std::set<std::u16string> windows;       // top-level titles
    bool snapshotFails = false;
    int snapshots = 0;
    int censuses = 0;                       // looks at every top-level title
    bool titlesFail = false;                // the windows cannot be listed: each is asked for
    DWORD freeMemory = 64u * 1024 * 1024;
    std::atomic<DWORD> tick{100000};
    std::atomic<DWORD> sleptMs{0};
    bool realSleep = false;  // threads under test sleep for real
    std::deque<std::vector<unsigned char>> notifications;
};

struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class FakeFrameSide : public ILaunFrameSide {
public:
    bool IsClosing() override { return closing; }
    void Post(UINT message, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard<std::mutex> g(mu);
        posted.push_back({message, wParam, lParam});
    }
    // Only noted: no timer ever fires, and KillTimer does not take the entry out again, so
    // TimerCount counts every start, including timers since killed.
    void SetTimer(UINT id, UINT ms) override {
        std::lock_guard<std::mutex> g(mu);
        timers.push_back({id, ms});
    }
    void KillTimer(UINT id) override {
        std::lock_guard<std::mutex> g(mu);
        killed.push_back(id);
    }
    void StoreClockTime(const SYSTEMTIME& time) override {
        std::lock_guard<std::mutex> g(mu);
        clock = time;
        ++clockStores;
    }
    bool BrightnessHeld() override { return held; }
    // The exchange lets just one caller get true, even when two threads ask at once; later calls
    // get false until a test clears cardSeen.
    bool TakeCardSeen() override { return !cardSeen.exchange(true); }
    int StartProgram(int row, LPCWSTR cmdLine) override {
        std::lock_guard<std::mutex> g(mu);
        // A null command line is stored as an empty string, so the two look the same in started.
        started.push_back({row, cmdLine ? cmdLine : u""});
        return 1;
    }
    HWND PromptParent() override { return nullptr; }

    // Takes mu itself, and the mutex is not recursive, so a test must not hold mu while calling
    // it.
    int Count(UINT message) {
        std::lock_guard<std::mutex> g(mu);
        int n = 0;
        for (const Posted& p : posted) n += p.message == message;
        return n;
    }
    int TimerCount(UINT id) {
        std::lock_guard<std::mutex> g(mu);
        int n = 0;
        for (auto& t : timers) n += t.first == id;
        return n;
    }

    std::mutex mu;
    std::atomic<bool> closing{false};
    bool held = false;
    std::atomic<bool> cardSeen{false};
    std::vector<Posted> posted;
    std::vector<std::pair<UINT, UINT>> timers;
    std::vector<UINT> killed;
    SYSTEMTIME clock{};
    // Tells repeated stores apart, since clock keeps only the latest time.
    int clockStores = 0;
    std::vector<std::pair<int, std::u16string>> started;
};

}  // namespace functest
