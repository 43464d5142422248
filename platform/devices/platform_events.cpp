// Creating the platform's named events and the signals that set them with their event data.
#include "platform/devices/platform_events.h"

#include "platform/core/kernel.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/devices/device_block.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

// Keeps a table of named events, creates them, restores their starting state and turns device
// signals into event data plus a set event. Creation must come first, since the signal functions
// only open events by name. The two capture signals also record their source in the shared device
// block before setting their events.
struct EventSpec {
    const WCHAR* name;
    BOOL manualReset;
};

constexpr EventSpec kEvents[] = {
    {kEventAvInDetect, FALSE},    {kEventRearCamTrip, FALSE},   {kEventSyncLock, FALSE},
    {kEventPowerKey, FALSE},      {kEventRemoconEnable, TRUE},  {kEventMicomUpdate, TRUE},
    {kEventJackInterrupt, FALSE}, {kEventBacklightChange, FALSE}, {kEventSystemActivity, FALSE},
};

// Sets the named event with its data; the event may be missing when no device host runs.
void SetWithData(const WCHAR* name, DWORD data) {
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
    if (!h) {
        DeviceLog("EVENTS", "no event \"" + ToUtf8(name) + "\" (no device host runs): signal dropped");
        return;
    }
    // The data goes in before the event is set, so that a waiter released by SetEvent finds the
    // value of this signal.
    SetEventData(h, data);
    SetEvent(h);
    CloseHandle(h);
}

}  // namespace

std::vector<HANDLE> CreatePlatformEvents(bool reset) {
    std::vector<HANDLE> held;
    for (const auto& e : kEvents) {
        HANDLE h = CreateEventW(nullptr, e.manualReset, FALSE, e.name);
        if (!h) {
            DeviceLog("EVENTS", "cannot create \"" + ToUtf8(e.name) + "\"");
            // A failed event is skipped, so the result can be shorter than the table and its
            // positions need not match the table's rows.
            continue;
        }
        held.push_back(h);
    }
    if (reset) ResetPlatformEvents();
    return held;
}

void ResetPlatformEvents() {
    for (const auto& e : kEvents) {
        HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, e.name);
        if (!h) continue;
        ResetEvent(h);
        SetEventData(h, 0);
        // This compares pointers, not text; it holds because the table row was filled from this
        // same constant.
        if (e.name == kEventRemoconEnable) SetEvent(h);
        CloseHandle(h);
    }
}

void SignalRearCamera(bool on) {
    {
        kernel::Lock lock;
        Block()->avSignal = on ? kSignalRearCam : kSignalNone;
    }
    SetWithData(kEventAvInDetect, on ? kAvDataRearCam : 0);
    SetWithData(kEventRearCamTrip, on ? kAvDataRearCam : 0);
    // On gives 0x10 | 0x01 = 0x11; off leaves 0x10, which clears the signal bit but keeps the
    // source bit.
    SetWithData(kEventSyncLock, on ? (kSyncRearCam | kSyncSignal) : kSyncRearCam);
}

void SignalAvInput(bool on) {
    {
        kernel::Lock lock;
        Block()->avSignal = on ? kSignalAvIn : kSignalNone;
    }
    SetWithData(kEventAvInDetect, on ? kAvDataAvIn : 0);
    SetWithData(kEventRearCamTrip, on ? kAvDataAvIn : 0);
    SetWithData(kEventSyncLock, on ? kSyncSignal : 0);
}

void PressPowerKey() { SetWithData(kEventPowerKey, 0); }

}  // namespace wce::dev
