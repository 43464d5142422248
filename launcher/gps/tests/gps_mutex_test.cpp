// The GPS record's publication when another holder keeps GPSDATA_SHAREDMEM_MUTEX: the wait is
// bounded, the publication (and its black-box feed) skipped, and the mutex left with its holder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/ipc/gps_record.h"
#include "launcher/gps/gps_function.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"

namespace {

struct CountingHost : ILaunGpsHost {
    std::atomic<int> gpsFeeds{0};
    bool CheckProgStatus(int) override { return false; }
    bool IsTdmbRunning() override { return false; }
    DWORD UseAutoVolume() override { return 0; }
    DWORD ContivoOnOff() override { return 0; }
    DWORD UseAutoScan() override { return 0; }
    void SetFrameTimer(UINT, UINT) override {}
    void KillFrameTimer(UINT) override {}
    void ResumeGpsLogThread() override {}
    void SuspendGpsLogThread() override {}
    void SendGpsToBlackBox(const GpsDataToMem&) override { ++gpsFeeds; }
    bool SendClockToBlackBox() override { return true; }
};

// Holds the mutex on a thread of its own until told to let go.
class Holder {
public:
    Holder() {
        thread_ = std::thread([this] {
            HANDLE m = CreateMutexW(nullptr, TRUE, GPSDATA_SHAREDMEM_MUTEX);
            if (GetLastError() == ERROR_ALREADY_EXISTS) WaitForSingleObject(m, INFINITE);
            held_ = true;
            while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ReleaseMutex(m);
            CloseHandle(m);
        });
        while (!held_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void Release() {
        release_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ~Holder() { Release(); }

private:
    std::thread thread_;
    std::atomic<bool> held_{false}, release_{false};
};

// A navigation fix record with a longitude (1/360000 degree) and fix 1.
void Publish(CLaunGpsFunction& fn, std::int32_t longitude) {
    unsigned char fix[136] = {};
    std::int32_t one = 1;
    std::memcpy(fix + 20, &longitude, 4);
    std::memcpy(fix + 36, &one, 4);
    ASSERT_TRUE(fn.SetNaviGpsData(fix, sizeof fix));
}

// Whether some other thread could take the mutex right now.
bool FreeForOthers() {
    bool free = false;
    std::thread([&] {
        HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, GPSDATA_SHAREDMEM_MUTEX);
        if (!m) return;
        DWORD r = WaitForSingleObject(m, 0);
        free = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
        if (free) ReleaseMutex(m);
        CloseHandle(m);
    }).join();
    return free;
}

TEST(GpsMutex, AHeldMutexSkipsThePublicationAndStaysWithItsHolder) {
    EXPECT_EQ(CLaunGpsFunction::kMutexWaitMs, 10000u);
    CountingHost host;
    CLaunGpsFunction fn(&host);
    fn.SetMutexWaitMs(200);
    COdolinePlus_DeamonGPS reader;

    for (int round = 0; round < 2; ++round) {  // the first publication opens the mutex, the second reuses it
        SCOPED_TRACE(round);
        Holder holder;
        const int feeds = host.gpsFeeds;
        auto t0 = std::chrono::steady_clock::now();
        Publish(fn, 360000 * (10 + round));
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(190));
        EXPECT_EQ(host.gpsFeeds, feeds);  // nothing went to the recorder either
        EXPECT_FALSE(FreeForOthers());    // not released by the launcher
        holder.Release();
        EXPECT_TRUE(FreeForOthers());

        Publish(fn, 360000 * (20 + round));
        EXPECT_EQ(host.gpsFeeds, feeds + 1);
        EXPECT_TRUE(FreeForOthers());
        GpsDataToMem r{};
        ASSERT_TRUE(reader.ReadGpsData(&r));
        EXPECT_FLOAT_EQ(r.longitude, static_cast<float>(20 + round));
    }
}

}  // namespace
