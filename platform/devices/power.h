// Power: the power line and battery as the system reports them, and suspending the unit.
//
// Suspending (SetSystemPowerState with POWER_STATE_SUSPEND) turns the display off, so that the
// screen is dark and touch and keys are dropped, and returns only when the unit wakes
// (`devicectl signal wake`); the display is then on again. The line and battery follow
// `devicectl signal ac on|off` and `battery critical`.
#pragma once

#include <cstddef>

#include "platform/core/types.h"

#define POWER_STATE_ON 0x00010000u
#define POWER_STATE_SUSPEND 0x00200000u
#define POWER_FORCE 0x00001000u

#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_UNKNOWN 0xFF
#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
#define BATTERY_FLAG_UNKNOWN 0xFF
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFFu
#define BATTERY_CHEMISTRY_LION 0x04

struct SYSTEM_POWER_STATUS_EX2 {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE Reserved1;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
    BYTE Reserved2;
    BYTE BackupBatteryFlag;
    BYTE BackupBatteryLifePercent;
    BYTE Reserved3;
    DWORD BackupBatteryLifeTime;
    DWORD BackupBatteryFullLifeTime;
    DWORD BatteryVoltage;  // mV
    DWORD BatteryCurrent;
    DWORD BatteryAverageCurrent;
    DWORD BatteryAverageInterval;
    DWORD BatterymAHourConsumed;
    DWORD BatteryTemperature;
    DWORD BackupBatteryVoltage;
    BYTE BatteryChemistry;
};
static_assert(sizeof(SYSTEM_POWER_STATUS_EX2) == 56 && offsetof(SYSTEM_POWER_STATUS_EX2, BatteryVoltage) == 24 &&
              offsetof(SYSTEM_POWER_STATUS_EX2, BatteryChemistry) == 52);
using PSYSTEM_POWER_STATUS_EX2 = SYSTEM_POWER_STATUS_EX2*;

// Copies min(length, 56) bytes of the status and returns that count; 0 (ERROR_INVALID_PARAMETER)
// without a record. The update flag is accepted; the status is always current.
DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL update);
// POWER_STATE_SUSPEND: suspends until the unit wakes, then ERROR_SUCCESS. POWER_STATE_ON: nothing to
// do, ERROR_SUCCESS. A state name or another state: ERROR_NOT_SUPPORTED. The options (POWER_FORCE)
// are accepted.
DWORD SetSystemPowerState(LPCWSTR stateName, DWORD stateFlags, DWORD options);

namespace wce::dev {

// The power line: on (external power) or off (battery). Going on ends a critical battery.
void SetExternalPower(bool on);
// The battery becomes critical.
void SetBatteryCritical();
// Wakes a suspended unit and turns the display on; false when it was not suspended.
bool WakeDevice();
// True while a caller of SetSystemPowerState is suspended.
bool DeviceSuspended();

}  // namespace wce::dev
