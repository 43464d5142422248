// The switch between the external-power settings and the battery-saving ones: what is kept aside
// under Launcher\Batt, what battery mode changes, and what comes back with external power.
#include <gtest/gtest.h>

#include "launcher/LauncherFrame.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"

namespace {

// Both tests read this key in two ways: the single values show what was kept aside, and the
// presence of the key itself shows whether anything is kept at all.
constexpr const WCHAR* kBatt = u"SoftWare\\Vantelric\\Launcher\\Batt";

// Creates the key when it is not there yet, so the tests need no prepared registry. ASSERT_EQ
// leaves only this helper: a key that cannot be opened fails the test, but the caller runs on.
void Put(const WCHAR* key, const WCHAR* name, DWORD v) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, 0, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    RegCloseKey(k);
}

// The value, or -1 when absent.
long long Get(const WCHAR* key, const WCHAR* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &k) != ERROR_SUCCESS) return -1;
    DWORD v = 0, type = 0, size = 4;
    LONG r = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(k);
    // The wide return type keeps -1 apart from stored data: a DWORD of 0xFFFFFFFF would come back
    // as 4294967295.
    return r == ERROR_SUCCESS ? static_cast<long long>(v) : -1;
}

// Opening is the whole test, so an open that fails for another reason also counts as absent.
bool KeyExists(const WCHAR* key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

class PowerSource : public wmtest::ServerSuite {
protected:
    // Mute starts at 0 and the automatic settings at 1, the opposite of what battery mode writes,
    // so a switch that did nothing would show. The levels 15, 9, 7 and 70 all differ, so a value
    // restored under the wrong name shows too.
    void SetUp() override {
        ::InitializeCriticalSection(&frame_.m_csStartup);
        Put(u"Software\\Vantelric", u"Mute", 0);
        Put(u"ControlPanel\\Volume", u"Volume", 15);
        Put(u"ControlPanel\\Volume", u"HeadsetVolume", 9);
        Put(u"Software\\Vantelric\\Setting", u"MultiVolume", 0);
        Put(u"Software\\Vantelric\\Setting", u"UseAutoBright", 1);
        Put(u"Software\\Vantelric\\Setting", u"HandChangeBright", 7);
        Put(u"Software\\Vantelric\\Setting", u"UseAutoVolume", 1);
        Put(u"Software\\Vantelric\\Setting", u"MinSpeed", 70);
    }
    void TearDown() override {
        if (frame_.m_csStartup.impl) ::DeleteCriticalSection(&frame_.m_csStartup);
    }
    CLauncherFrame frame_;
};

TEST_F(PowerSource, BatteryKeepsTheFirstSavedSettingsAndExternalPowerBringsThemBack) {
    // The argument 1 is the switch to the battery; 0, further down, is the return to external
    // power.
    frame_.DoChangeACStatus(1);
    EXPECT_EQ(Get(kBatt, u"Mute"), 0);
    EXPECT_EQ(Get(kBatt, u"Level"), 15);
    EXPECT_EQ(Get(kBatt, u"HeadsetLevel"), 9);
    EXPECT_EQ(Get(kBatt, u"UseAutoBright"), 1);
    EXPECT_EQ(Get(kBatt, u"HandChangeBright"), 7);
    EXPECT_EQ(Get(kBatt, u"UseAutoVolume"), 1);
    EXPECT_EQ(Get(kBatt, u"MinSpeed"), 70);
    // Battery mode: muted, no automatic volume or brightness.
    EXPECT_EQ(Get(u"Software\\Vantelric", u"Mute"), 1);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Setting", u"UseAutoVolume"), 0);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Setting", u"UseAutoBright"), 0);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Launcher", u"UseBattery"), 1);
    EXPECT_TRUE(frame_.m_cFuncMgr.m_bBatteryMode);
    EXPECT_EQ(frame_.m_cFuncMgr.m_nLCDBKLChangeMode, 0);

    // A second switch to the battery keeps what the first one saved.
    Put(u"ControlPanel\\Volume", u"Volume", 3);
    // Had this second switch saved again, Level would now read 3 instead of 15.
    frame_.DoChangeACStatus(1);
    EXPECT_EQ(Get(kBatt, u"Level"), 15);

    frame_.DoChangeACStatus(0);
    EXPECT_EQ(Get(u"Software\\Vantelric", u"Mute"), 0);
    // The volume was 3 just before the return, so 15 can only come from the saved Level.
    EXPECT_EQ(Get(u"ControlPanel\\Volume", u"Volume"), 15);
    EXPECT_EQ(Get(u"ControlPanel\\Volume", u"HeadsetVolume"), 9);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Setting", u"UseAutoBright"), 1);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Setting", u"HandChangeBright"), 7);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Setting", u"UseAutoVolume"), 1);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Setting", u"MinSpeed"), 70);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Setting", u"MultiVolume"), 0);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Launcher", u"UseBattery"), 0);
    EXPECT_FALSE(KeyExists(kBatt));
    EXPECT_FALSE(frame_.m_cFuncMgr.m_bBatteryMode);
    EXPECT_EQ(frame_.m_cFuncMgr.m_nLCDBKLChangeMode, 1);  // automatic brightness came back
}

TEST_F(PowerSource, ExternalPowerWithNothingSavedKeepsTheSettings) {
    // Nothing was kept aside, so there is nothing to copy back. Absent values must not be written
    // as zeros: the settings stay at the 15, 7 and 70 of SetUp.
    frame_.DoChangeACStatus(0);
    EXPECT_EQ(Get(u"ControlPanel\\Volume", u"Volume"), 15);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Setting", u"HandChangeBright"), 7);
    EXPECT_EQ(Get(u"Software\\Vantelric\\Setting", u"MinSpeed"), 70);
    EXPECT_FALSE(KeyExists(kBatt));
}

}  // namespace
