// The power line and battery status, suspend and wake.
#include "platform/devices/power.h"

#include <cstring>

#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/threads.h"
#include "platform/devices/device_block.h"
#include "platform/devices/sim_device.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/windowing/system.h"

namespace wce::dev {
namespace {

// Signalled once the wake counter has moved past the value seen at suspend.
class WakeWait : public Waitable {
public:
    explicit WakeWait(std::uint32_t gen) : gen_(gen) {}
    ObjKind Kind() const override { return ObjKind::Other; }
    bool TryAcquire(bool*) override { return Block()->wakeGen != gen_; }

private:
    std::uint32_t gen_;
};

}  // namespace

void SetExternalPower(bool on) {
    kernel::Lock lock;
    DeviceBlock* b = Block();
    b->acLine = on ? 1 : 0;
    if (on) {
        b->batteryFlag = BATTERY_FLAG_HIGH;
        b->batteryPercent = 100;
    }
}

void SetBatteryCritical() {
    kernel::Lock lock;
    Block()->batteryFlag = BATTERY_FLAG_CRITICAL;
    Block()->batteryPercent = 3;
}

bool WakeDevice() {
    bool was;
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        was = b->suspended != 0;
        b->suspended = 0;
        ++b->wakeGen;
    }
    kernel::WakeAll();
    // The audio driver powers up with the stored levels and mute: the power-off sequence left it
    // muted with the external speaker at 0, and nothing else would undo that.
    if (was) sound::ReloadStoredLevels();
    wm::SetDisplayPower(true);
    return was;
}

bool DeviceSuspended() {
    kernel::Lock lock;
    return Block()->suspended != 0;
}

}  // namespace wce::dev

using namespace wce;
using namespace wce::dev;

DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL) {
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEM_POWER_STATUS_EX2 s{};
    {
        kernel::Lock lock;
        const DeviceBlock* b = Block();
        s.ACLineStatus = static_cast<BYTE>(b->acLine ? AC_LINE_ONLINE : AC_LINE_OFFLINE);
        s.BatteryFlag = static_cast<BYTE>(b->batteryFlag);
        s.BatteryLifePercent = static_cast<BYTE>(b->batteryPercent);
    }
    s.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
    s.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    s.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BatteryVoltage = s.BatteryFlag == BATTERY_FLAG_CRITICAL ? 3300 : 4100;
    s.BatteryChemistry = BATTERY_CHEMISTRY_LION;
    DWORD n = length < sizeof s ? length : static_cast<DWORD>(sizeof s);
    std::memcpy(status, &s, n);
    return n;
}

DWORD SetSystemPowerState(LPCWSTR stateName, DWORD stateFlags, DWORD) {
    if (stateName && *stateName) return ERROR_NOT_SUPPORTED;
    if (stateFlags == POWER_STATE_ON) return ERROR_SUCCESS;
    if (stateFlags != POWER_STATE_SUSPEND) return ERROR_NOT_SUPPORTED;
    std::uint32_t gen;
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        b->suspended = 1;
        ++b->suspends;
        gen = b->wakeGen;
    }
    DeviceLog("POWER", "suspended");
    wm::SetDisplayPower(false);
    WakeWait wake(gen);
    Waitable* w = &wake;
    DWORD r;
    {
        BlockingScope blocking;
        r = kernel::WaitAny(&w, 1, INFINITE);
    }
    ThreadPausePoint();
    // The unit is awake (or this thread was told to stop): the display comes back either way.
    wm::SetDisplayPower(true);
    DeviceLog("POWER", r == WAIT_OBJECT_0 ? "woken" : "suspend ended without a wake");
    return ERROR_SUCCESS;
}
