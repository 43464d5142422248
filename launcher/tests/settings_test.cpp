// Settings access and device state: each getter's default and whether it creates the value (with
// the broadcast or event its setter makes), bad stored values left alone, the setters' results, the
// sound levels reaching the mixer, the backlight event, the AV-out values, the guide line and the
// network prompt.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ui/UiConfig.h"
#include "launcher/LaunFunction.h"
#include "launcher/tests/func_fakes.h"
#include "launcher/tests/func_util.h"
#include "platform/core/sync.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"

namespace {

using functest::FakeFrameSide;
using functest::FakeSystemIo;
using functest::RegDword;
using functest::RegHas;

constexpr const char16_t* kSetting = u"Software\\Vantelric\\Setting";

// Fixture for the settings tests. A CLaunFunction works against the test registry, with device
// calls and the frame replaced by fakes, and one recorder window logs the broadcasts it makes. A
// test sets registry values, calls a getter or setter, then checks the result, the registry, the
// mixer or fake, and what Broadcasts() returns. Broadcasts() leaves the log as it is, so a test
// calls Drain() between steps that are to be judged apart.
class Settings : public wmtest::ServerSuite {
protected:
    void SetUp() override {
        // Each test starts with the launcher's values absent, which is what makes the getters take
        // their default and create paths.
        functest::ClearLauncherRegistry();
        wmtest::RegisterRecorder(u"FuncSettingsRec");
        // The window is made once and kept in a static for the later tests. It has to be a
        // top-level popup, because HWND_BROADCAST does not reach child windows.
        if (!listener) listener = wmtest::MakeWindow(u"FuncSettingsRec", u"listener", WS_POPUP, RECT{0, 0, 10, 10});
        // Needs the listener to exist, since Sync() waits for the marker to reach it. It discards
        // broadcasts left over from the test before.
        Drain();
        fm.SetSystemIo(&io);
        fm.SetFrameSide(&side);
    }
    // Posts a marker broadcast after everything this thread posted so far and pumps until it
    // arrives: posts from one thread to one window keep their order, so every earlier broadcast
    // has arrived too (no settling time that a busy machine can outlast).
    static void Sync() {
        // Each call gets its own number. Markers of earlier calls can still be in the log, as
        // Broadcasts() does not clear it, and one of those would otherwise end the wait too soon.
        static LPARAM serial = 0;
        const LPARAM mine = ++serial;
        // The marker goes out by HWND_BROADCAST so that it queues behind the broadcasts under
        // test. A failed ASSERT here leaves only Sync(), and the caller goes on.
        ASSERT_TRUE(::PostMessageW(HWND_BROADCAST, kMarker, 0, mine));
        ASSERT_TRUE(wmtest::PumpUntil([&] {
            // The window is compared as well, because a broadcast reaches every top-level window
            // and another recorder window could log the same marker.
            for (const wmtest::Seen& s : wmtest::Log())
                if (s.msg == kMarker && s.hwnd == listener && s.lp == mine) return true;
            return false;
        }));
    }
    // Lets every broadcast posted so far arrive, then forgets them.
    static void Drain() {
        Sync();
        wmtest::ClearLog();
    }
    // The broadcasts of one message that arrived, as (wParam, lParam).
    static std::vector<std::pair<WPARAM, LPARAM>> Broadcasts(UINT message) {
        // Waiting first is what gives an empty result its meaning: nothing was sent, rather than
        // nothing has arrived yet.
        Sync();
        std::vector<std::pair<WPARAM, LPARAM>> out;
        // Log order is kept, so callers can compare whole sequences, such as {1, 12} followed by
        // {0, 6}.
        for (const wmtest::Seen& s : wmtest::Log())
            if (s.msg == message && s.hwnd == listener) out.push_back({s.wp, s.lp});
        return out;
    }

    // A private message number in the WM_APP range, kept apart from the launcher's own messages so
    // that it is not counted as one of them.
    static constexpr UINT kMarker = WM_APP + 0x3A5;
    static HWND listener;
    // The fakes are declared before fm and so are destroyed after it; fm holds pointers to both
    // from SetUp() on.
    FakeSystemIo io;
    FakeFrameSide side;
    CLaunFunction fm;
};
HWND Settings::listener = nullptr;

using Getter = int (CLaunFunction::*)();

// One row for a getter without arguments: the HKEY_LOCAL_MACHINE value behind it, the default it
// answers when that value is absent, and whether that first read also writes the default.
struct GetterCase {
    const char* name;
    Getter get;
    const char16_t* key;
    const char16_t* value;
    int def;
    bool created;
    int broadcastItem;  // 1309's item when created, -1 none
};

// Runs every row twice, first with the value absent and then with 1 stored. For DayBright the
// first read gives 10, stores 10 and broadcasts (0, 10); the second gives 1, leaves 1 stored and
// broadcasts nothing.
TEST_F(Settings, NamedGettersDefaultsAndCreation) {
    const GetterCase cases[] = {
        {"UseAutoScan", &CLaunFunction::GetUseDMBAutoChnSearch, u"Software\\Vantelric\\Telvisto", u"UseAutoScan", 1, true, -1},
        {"AutoStart", &CLaunFunction::GetAutorunAVIN, u"Software\\Vantelric\\Camvista", u"AutoStart", 1, true, -1},
        {"DualSndOut", &CLaunFunction::GetDualSndOut, u"Software\\Vantelric", u"DualSndOut", 0, true, -1},
        {"TarvoAutoRoute", &CLaunFunction::GetTarvoAutoRoute, kSetting, u"TarvoAutoRoute", 1, true, -1},
        {"Autorun", &CLaunFunction::GetAutorun, kSetting, u"Autorun", 0, true, -1},
        {"AutoBatteryMode", &CLaunFunction::GetAutoBatteryMode, kSetting, u"AutoBatteryMode", 0, true, -1},
        {"UseAutoBright", &CLaunFunction::GetUseAutoBright, kSetting, u"UseAutoBright", 1, true, -1},
        {"DayBright", &CLaunFunction::GetDayBright, kSetting, u"DayBright", 10, true, 0},
        {"NightBright", &CLaunFunction::GetNightBright, kSetting, u"NightBright", 5, true, 1},
        {"HandChangeBright", &CLaunFunction::GetHandChangeBright, kSetting, u"HandChangeBright", 10, true, 2},
        {"MaxBright", &CLaunFunction::GetMaxBright, kSetting, u"MaxBright", 10, true, -1},
        {"MinBright", &CLaunFunction::GetMinBright, kSetting, u"MinBright", 2, true, -1},
        {"UseLightSensor", &CLaunFunction::GetUseLightSensor, kSetting, u"UseLightSensor", 0, true, -1},
        {"UseAutoVolume", &CLaunFunction::GetUseAutoVolume, kSetting, u"UseAutoVolume", 0, false, -1},
        {"MinSpeed", &CLaunFunction::GetMinSpeed, kSetting, u"MinSpeed", 60, false, -1},
        {"ACBacklightLevel", &CLaunFunction::GetACBacklightLevel, u"ControlPanel\\BackLight", u"ACBacklightLevel", 10, true, -1},
        {"BattBacklightLevel", &CLaunFunction::GetBattBacklightLevel, u"ControlPanel\\BackLight", u"BattBacklightLevel", 10, true, -1},
        {"EarJack", &CLaunFunction::GetEarJack, u"Software\\Vantelric", u"EarJack", 0, true, -1},
        {"ContivoOnOff", &CLaunFunction::GetContivoOnOff, u"Software\\Vantelric\\Launcher", u"ContivoOnOff", 0, true, -1},
        {"InfocaskAppInstall", &CLaunFunction::GetInfocaskAppInstall, u"Software\\Vantelric\\Infocask", u"InfocaskAppInstall", 0, true, -1},
        {"Remocon Type", &CLaunFunction::GetRemoconType, u"Software\\Vantelric\\Remocon", u"Type", 1, true, -1},
        {"WiFi Execution", &CLaunFunction::GetWiFiExecution, u"Software\\Vantelric\\WiFi", u"Execution", 0, true, -1},
        {"WiFi State", &CLaunFunction::GetWiFiState, u"Software\\Vantelric\\WiFi", u"State", 0, true, -1},
        {"WiFi Strength", &CLaunFunction::GetWiFiStrength, u"Software\\Vantelric\\WiFi", u"Strength", 0, true, -1},
        {"Volume", &CLaunFunction::GetSpeakerVolume, u"ControlPanel\\Volume", u"Volume", 20, true, -1},
        {"HeadsetVolume", &CLaunFunction::GetHeadsetVolume, u"ControlPanel\\Volume", u"HeadsetVolume", 14, true, -1},
        {"AUTOExtSpeaker", &CLaunFunction::IsAutoExtSpeaker, kSetting, u"AUTOExtSpeaker", 1, false, -1},
        {"UseBattery", &CLaunFunction::GetUsingBatteryReg, u"Software\\Vantelric\\Launcher", u"UseBattery", 0, true, -1},
    };
    for (const GetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, as rows share keys and a getter may write more than its own value;
        // GetSpeakerVolume, for one, also creates Level.
        functest::ClearLauncherRegistry();
        Drain();
        EXPECT_EQ((fm.*c.get)(), c.def);
        // Rows with created false, such as MinSpeed with 60, must answer the default and still
        // leave the registry without the value.
        EXPECT_EQ(RegHas(c.key, c.value), c.created);
        if (c.created) {
            EXPECT_EQ(RegDword(c.key, c.value), static_cast<DWORD>(c.def));
        }
        auto seen = Broadcasts(WM_LAUN_BRIGHTNESS_CHANGED);
        if (c.broadcastItem >= 0) {
            // ASSERT rather than EXPECT, because the next line indexes seen[0]. Exactly one
            // broadcast is allowed for a creation.
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0], (std::pair<WPARAM, LPARAM>{static_cast<WPARAM>(c.broadcastItem), c.def}));
        } else {
            // Getters that create a value without a broadcast item must stay silent, MaxBright and
            // MinBright among them although they are brightness settings.
            EXPECT_TRUE(seen.empty());
        }
        // A stored value is returned as it is and never rewritten.
        ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, c.key, c.value, 1), ERROR_SUCCESS);
        // Forgets the broadcast made by the creation above, so that the check after the second
        // read sees that read alone.
        Drain();
        EXPECT_EQ((fm.*c.get)(), 1);
        EXPECT_EQ(RegDword(c.key, c.value), 1u);
        EXPECT_TRUE(Broadcasts(WM_LAUN_BRIGHTNESS_CHANGED).empty());
    }
}

// One read of an absent volume writes two values from the same default: Volume, checked in the
// table above, and Level.
TEST_F(Settings, SpeakerVolumeCreatesItsLevelToo) {
    EXPECT_EQ(fm.GetSpeakerVolume(), 20);
    EXPECT_EQ(RegDword(u"ControlPanel\\Volume", u"Level"), 20u);
}

TEST_F(Settings, RemoteKeysDefaults) {
    const int defaults[4] = {195, 189, 134, 207};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(fm.GetRemoconKey(n), defaults[n - 1]);
        // The value name is built from the key number: n = 3 gives F3, whose default is
        // defaults[2], 134.
        EXPECT_EQ(RegDword(u"Software\\Vantelric\\Remocon", (u"F" + std::u16string(1, static_cast<char16_t>(u'0' + n))).c_str()),
                  static_cast<DWORD>(defaults[n - 1]));
    }
    // Numbers outside 1 to 4 answer 0; both neighbours of the range are tried.
    EXPECT_EQ(fm.GetRemoconKey(0), 0);
    EXPECT_EQ(fm.GetRemoconKey(5), 0);
}

// A getter copies what it has just read into a public member, so code that uses the member sees
// the state of the last read and not later registry changes.
TEST_F(Settings, CachedValuesFollowTheLastRead) {
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto", u"UseAutoScan", 0);
    EXPECT_EQ(fm.GetUseDMBAutoChnSearch(), 0);
    EXPECT_EQ(fm.m_nUseAutoScan, 0);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Launcher", u"ContivoOnOff", 1);
    EXPECT_EQ(fm.GetContivoOnOff(), 1);
    EXPECT_EQ(fm.m_nContivoOnOff, 1);
    // UseAutoScan counts as on only when it is 1.
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto", u"UseAutoScan", 2);
    // 2 is neither returned as it stands nor replaced by the default of 1; it reads as off.
    EXPECT_EQ(fm.GetUseDMBAutoChnSearch(), 0);
}

// Another program's mistake in the registry is reported, answered with the default and kept.
TEST_F(Settings, BadStoredValuesAreLeftAlone) {
    // The key is opened by hand here because the test needs values of the wrong type, which
    // SetDword cannot write.
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSetting, 0, nullptr, 0, 0, nullptr, &k, nullptr), ERROR_SUCCESS);
    const char16_t text[] = u"bright";
    // sizeof counts bytes and includes the terminating null, as REG_SZ data should: 7 characters
    // of 2 bytes make 14.
    RegSetValueExW(k, u"DayBright", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    const unsigned char two[2] = {1, 2};
    // Wrong in both type and size: two binary bytes where a four-byte DWORD is expected.
    RegSetValueExW(k, u"Autorun", 0, REG_BINARY, two, sizeof two);
    RegCloseKey(k);
    // From here the type is right and the number is out of range. 21 for the headset and 11 for
    // the night brightness show that values this close above their defaults of 14 and 5 are
    // already refused.
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\Volume", u"Volume", 99);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\Volume", u"HeadsetVolume", 21);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kSetting, u"NightBright", 11);
    Drain();

    EXPECT_EQ(fm.GetDayBright(), 10);
    EXPECT_EQ(fm.GetAutorun(), 0);
    EXPECT_EQ(fm.GetSpeakerVolume(), 20);
    EXPECT_EQ(fm.GetHeadsetVolume(), 14);
    EXPECT_EQ(fm.GetNightBright(), 5);
    // Falling back to a default is not a creation, so DayBright and NightBright announce nothing
    // here, though they do when their values are absent.
    EXPECT_TRUE(Broadcasts(WM_LAUN_BRIGHTNESS_CHANGED).empty());
    EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, kSetting, u"DayBright"), u"bright");
    EXPECT_EQ(RegDword(u"ControlPanel\\Volume", u"Volume"), 99u);
    EXPECT_EQ(RegDword(kSetting, u"NightBright"), 11u);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSetting, 0, KEY_READ, &k), ERROR_SUCCESS);
    // With no data buffer the call reports just type and size, enough to see that the binary value
    // was not replaced by a DWORD 0.
    RegQueryValueExW(k, u"Autorun", nullptr, &type, nullptr, &size);
    RegCloseKey(k);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
}

// One row for a static getter that takes root, key and value name: its answer when the value is
// absent, whether it then creates it, and its answer for one stored number.
struct TypedCase {
    const char* name;
    int (*get)(HKEY, LPCWSTR, LPCWSTR);
    int absent;
    bool created;
    DWORD stored;
    int fromStored;
};

// The getters differ in how they treat a missing value and in how they convert a stored one.
// IsRegFlagSet turns 7 into 1 and GetLSensorUse turns 2 into 0, while the GetRegDWORD family
// returns 7 unchanged.
TEST_F(Settings, TypedGettersOverACallersKey) {
    const TypedCase cases[] = {
        {"IsRegFlagSet", &CLaunFunction::IsRegFlagSet, 0, false, 7, 1},
        {"GetRegDWORDOr0", &CLaunFunction::GetRegDWORDOr0, 0, false, 7, 7},
        {"GetRegDWORDOr1", &CLaunFunction::GetRegDWORDOr1, 1, false, 7, 7},
        {"GetRegDWORDOr60", &CLaunFunction::GetRegDWORDOr60, 60, false, 7, 7},
        {"GetLSensorUse 1", &CLaunFunction::GetLSensorUse, 0, true, 1, 1},
        {"GetLSensorUse other than 1", &CLaunFunction::GetLSensorUse, 0, true, 2, 0},
        {"GetRegDWORDCreate10", &CLaunFunction::GetRegDWORDCreate10, 10, true, 7, 7},
        {"GetRegDWORDCreate2", &CLaunFunction::GetRegDWORDCreate2, 2, true, 7, 7},
    };
    const char16_t* key = u"Software\\Vantelric\\Test";
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the value absent again for each row. The result is ignored, as the key need not
        // exist on the first pass.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
        EXPECT_EQ(c.get(HKEY_LOCAL_MACHINE, key, u"V"), c.absent);
        EXPECT_EQ(RegHas(key, u"V"), c.created);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, key, u"V", c.stored);
        EXPECT_EQ(c.get(HKEY_LOCAL_MACHINE, key, u"V"), c.fromStored);
        // Conversion affects the answer alone: after GetLSensorUse has answered 0 for a stored 2,
        // the registry still holds 2.
        EXPECT_EQ(RegDword(key, u"V"), c.stored);
    }
}

TEST_F(Settings, SettersResultsWhenTheRegistryRefuses) {
    // A key name longer than the registry takes: every write fails.
    const std::u16string bad = u"Software\\" + std::u16string(300, u'k');
    // Points into bad, which must stay alive and unchanged while k is in use.
    const LPCWSTR k = bad.c_str();
    // Callers cannot test all setters for failure in one way. StoreDWORD and StoreDWORDFlush
    // answer -1, StoreDWORDQuiet answers 0, and StoreDWORDAlways and StoreDWORDAndLevel answer 1
    // even though nothing was written.
    EXPECT_EQ(CLaunFunction::StoreDWORD(1, HKEY_LOCAL_MACHINE, k, u"V"), -1);
    EXPECT_EQ(CLaunFunction::StoreDWORDFlush(1, HKEY_LOCAL_MACHINE, k, u"V"), -1);
    EXPECT_EQ(CLaunFunction::StoreDWORDQuiet(1, HKEY_LOCAL_MACHINE, k, u"V"), 0);
    EXPECT_EQ(CLaunFunction::StoreDWORDAlways(1, HKEY_LOCAL_MACHINE, k, u"V"), 1);
    EXPECT_EQ(CLaunFunction::StoreDWORDAndLevel(1, HKEY_LOCAL_MACHINE, k, u"V"), 1);
    // The failure result of StoreBrightness depends on its first argument, the broadcast item: 0
    // for item 1, but -1 for item 3.
    EXPECT_EQ(CLaunFunction::StoreBrightness(1, 4, HKEY_LOCAL_MACHINE, k, u"V"), 0);
    EXPECT_EQ(CLaunFunction::StoreBrightness(3, 4, HKEY_LOCAL_MACHINE, k, u"V"), -1);
    EXPECT_EQ(CLaunFunction::SetBacklightLevel(4, FALSE, HKEY_LOCAL_MACHINE, k, u"V"), 0);
    EXPECT_EQ(CLaunFunction::StoreEarJack(1, HKEY_LOCAL_MACHINE, k, u"V"), -1);
    EXPECT_EQ(fm.SetHeadsetVolume(5, HKEY_LOCAL_MACHINE, k, u"V"), 0);
    // The brightness is announced whether or not it could be stored.
    auto seen = Broadcasts(WM_LAUN_BRIGHTNESS_CHANGED);
    EXPECT_EQ(seen, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 4}, {3, 4}}));

    const char16_t* good = u"Software\\Vantelric\\Test";
    EXPECT_EQ(CLaunFunction::StoreDWORD(3, HKEY_LOCAL_MACHINE, good, u"V"), 1);
    EXPECT_EQ(CLaunFunction::StoreDWORDQuiet(4, HKEY_LOCAL_MACHINE, good, u"V"), 1);
    EXPECT_EQ(CLaunFunction::StoreDWORDAndLevel(5, HKEY_LOCAL_MACHINE, good, u"V"), 1);
    // StoreDWORDAndLevel writes its number under the given name and also as Level in the same key.
    EXPECT_EQ(RegDword(good, u"Level"), 5u);
    EXPECT_EQ(CLaunFunction::StoreBrightness(4, 3, HKEY_LOCAL_MACHINE, good, u"MinBright"), 1);
    EXPECT_EQ(RegDword(good, u"MinBright"), 3u);
}

TEST_F(Settings, BacklightLevelSetsTheDisplayEvent) {
    // The event is auto-reset and starts unsignalled, so each successful wait below uses up the
    // signal and the next wait tests only what happened since. The setter reaches it by name.
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, u"BackLightLevelChangeEvent");
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(CLaunFunction::SetBacklightLevel(7, FALSE), 1);
    // A timeout of 0 polls without blocking. With FALSE the level is stored but the event stays
    // unset; with TRUE, below, it is set.
    EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(RegDword(u"ControlPanel\\BackLight", u"ACBacklightLevel"), 7u);
    EXPECT_EQ(CLaunFunction::SetBacklightLevel(8, TRUE), 1);
    EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // Creating a missing level announces it too; reading a stored one does not.
    for (Getter get : {&CLaunFunction::GetACBacklightLevel, &CLaunFunction::GetBattBacklightLevel}) {
        // Removes the stored level, so the first read below creates it and the second finds it.
        functest::ClearLauncherRegistry();
        EXPECT_EQ((fm.*get)(), 10);
        EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_EQ((fm.*get)(), 10);
        EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    CloseHandle(ev);
}

// Follows each level through the registry, the mixer and the broadcast. In the broadcast, wParam
// is 1 for the speaker and 0 for both the headset and the external level; lParam is the level.
TEST_F(Settings, SoundLevelsReachTheMixerAndAreAnnounced) {
    // Stored: the registry, the mixer and 1305 (1, level).
    EXPECT_EQ(fm.SetSpeakerVolume(7, TRUE), 1);
    EXPECT_EQ(RegDword(u"ControlPanel\\Volume", u"Volume"), 7u);
    EXPECT_EQ(RegDword(u"ControlPanel\\Volume", u"Level"), 7u);
    EXPECT_EQ(wce::sound::Snapshot().speakerLevel, 7u);
    EXPECT_EQ(Broadcasts(WM_LAUN_VOLUME_CHANGED), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 7}}));
    Drain();

    // Not stored: the mixer and the broadcast only.
    EXPECT_EQ(fm.SetSpeakerVolume(16, FALSE), 1);
    // Still the 7 from the stored step above, while the mixer has already moved to 16.
    EXPECT_EQ(RegDword(u"ControlPanel\\Volume", u"Volume"), 7u);
    EXPECT_EQ(wce::sound::Snapshot().speakerLevel, 16u);
    EXPECT_EQ(Broadcasts(WM_LAUN_VOLUME_CHANGED), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 16}}));
    Drain();

    // No root: nothing announced.
    fm.SetSpeakerVolume(9, FALSE, nullptr);
    EXPECT_EQ(wce::sound::Snapshot().speakerLevel, 9u);
    EXPECT_TRUE(Broadcasts(WM_LAUN_VOLUME_CHANGED).empty());

    EXPECT_EQ(fm.SetHeadsetVolume(11), 1);
    EXPECT_EQ(RegDword(u"ControlPanel\\Volume", u"HeadsetVolume"), 11u);
    EXPECT_EQ(RegDword(u"ControlPanel\\Volume", u"HeadsetLevel"), 11u);
    EXPECT_EQ(wce::sound::Snapshot().headsetLevel, 11u);
    EXPECT_EQ(Broadcasts(WM_LAUN_VOLUME_CHANGED), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 11}}));
    // Needed because the external level is announced with wParam 0 as well; without it the
    // headset's {0, 11} would still be in the list.
    Drain();

    EXPECT_EQ(fm.SetExtVolume(13, TRUE), 1);
    EXPECT_EQ(RegDword(kSetting, u"ExrVolume"), 13u);
    EXPECT_EQ(wce::sound::Snapshot().extLevel, 13u);
    EXPECT_EQ(Broadcasts(WM_LAUN_VOLUME_CHANGED), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 13}}));

    // A level the driver refuses changes nothing there; the registry still takes it.
    EXPECT_EQ(fm.SetSpeakerVolume(25, TRUE), 1);
    // 9 is the level of the last speaker call the driver accepted; the headset and external calls
    // in between changed their own levels.
    EXPECT_EQ(wce::sound::Snapshot().speakerLevel, 9u);
}

// The argument of GetVolumeMute chooses the source: TRUE reads the registry and refreshes the
// cache, FALSE answers from the cache alone.
TEST_F(Settings, MuteIsCachedAndReachesTheMixer) {
    EXPECT_EQ(fm.GetVolumeMute(TRUE), 0);  // absent: written as 0
    EXPECT_EQ(RegDword(u"Software\\Vantelric", u"Mute"), 0u);
    EXPECT_EQ(fm.SetMute(1), 1);
    EXPECT_EQ(wce::sound::Snapshot().mute, 1u);
    EXPECT_EQ(RegDword(u"Software\\Vantelric", u"Mute"), 1u);
    // Another program clears it: the cache still answers 1 until the registry is read.
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"Mute", 0);
    EXPECT_EQ(fm.GetVolumeMute(FALSE), 1);
    EXPECT_EQ(fm.GetVolumeMute(TRUE), 0);
    // The read just before brought the cache up to date, so the cached answer is now 0 too.
    EXPECT_EQ(fm.GetVolumeMute(FALSE), 0);
    EXPECT_EQ(fm.SetMute(0), 1);
    EXPECT_EQ(wce::sound::Snapshot().mute, 0u);
}

// The values are written straight to the registry, past the setters, so only ApplySoundSettings
// can have carried them to the mixer.
TEST_F(Settings, StoredSoundSettingsApplyAtStartUp) {
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"Mute", 1);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\Volume", u"Volume", 12);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\Volume", u"HeadsetVolume", 6);
    fm.ApplySoundSettings();
    auto s = wce::sound::Snapshot();
    EXPECT_EQ(s.mute, 1u);
    EXPECT_EQ(s.speakerLevel, 12u);
    EXPECT_EQ(s.headsetLevel, 6u);
    // The speaker is announced before the headset, and the mute adds no volume broadcast of its
    // own.
    EXPECT_EQ(Broadcasts(WM_LAUN_VOLUME_CHANGED), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 12}, {0, 6}}));
    // Turns the mute off again so that this test does not leave the mixer muted.
    fm.SetMute(0);
}

TEST_F(Settings, AvOutValuesCreatedClampedAndRewritten) {
    const char16_t* key = u"Software\\Vantelric\\Setting\\AVOut";
    // With the key absent, this one call creates the position, both sizes and the five picture
    // values.
    EXPECT_EQ(fm.LoadAVOutSettings(), 1);
    EXPECT_EQ(RegDword(key, u"Position"), 134219776u);
    EXPECT_EQ(RegDword(key, u"SizeVer"), 480u);
    EXPECT_EQ(RegDword(key, u"SizeHor"), 720u);
    const std::pair<const char16_t*, DWORD> picture[] = {
        {u"Brightness", 128}, {u"Hue", 64}, {u"Saturation", 64}, {u"Contrast", 64}, {u"Sharpness", 4}};
    for (auto& [name, def] : picture) EXPECT_EQ(RegDword(key, name), def) << static_cast<int>(def);

    // Each row gives the sizes written and the sizes expected after loading. Height is capped at
    // 480 and width at 720, each by itself, so 481 by 721 becomes 480 by 720; smaller values, 0
    // included, are kept.
    struct {
        DWORD ver, hor, storedVer, storedHor;
    } sizes[] = {{600, 1000, 480, 720}, {0, 0, 0, 0}, {480, 720, 480, 720}, {481, 721, 480, 720}, {100, 200, 100, 200}};
    for (auto& s : sizes) {
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, key, u"SizeVer", s.ver);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, key, u"SizeHor", s.hor);
        // A value other than the default of 64, to show that loading corrects the sizes without
        // resetting the picture values.
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, key, u"Hue", 3);
        fm.LoadAVOutSettings();
        EXPECT_EQ(RegDword(key, u"SizeVer"), s.storedVer) << s.ver;
        EXPECT_EQ(RegDword(key, u"SizeHor"), s.storedHor) << s.hor;
        EXPECT_EQ(RegDword(key, u"Hue"), 3u);
    }
}

TEST_F(Settings, GuideLineGoesToTheMicroController) {
    // The fake answers only for devices listed here, so the list decides whether the call finds
    // the controller.
    io.drivers = {u"PIC1:"};
    // CamGuideLine is absent, so it is created as 1 and the line is sent as on.
    EXPECT_EQ(fm.InitRearCamGuideLine(), 1);
    EXPECT_EQ(RegDword(kSetting, u"CamGuideLine"), 1u);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kSetting, u"CamGuideLine", 0);
    EXPECT_EQ(fm.InitRearCamGuideLine(), 1);
    // ASSERT guards the indexing below. Each call must have sent exactly one request.
    ASSERT_EQ(io.calls.size(), 2u);
    EXPECT_EQ(io.calls[0].device, u"PIC1:");
    EXPECT_EQ(io.calls[0].code, 0xD000001Cu);
    // The second byte carries the setting: 255 when CamGuideLine is 1 and 0 when it is 0. The
    // first byte is the same in both.
    EXPECT_EQ(io.calls[0].in, (std::vector<unsigned char>{5, 255}));
    EXPECT_EQ(io.calls[1].in, (std::vector<unsigned char>{5, 0}));
    // Without the device only a line is logged.
    io.drivers.clear();
    EXPECT_EQ(fm.InitRearCamGuideLine(), 0);
    // The count has not moved, so nothing was sent without the device.
    EXPECT_EQ(io.calls.size(), 2u);
}

TEST_F(Settings, ChannelSwitchOnTheVideoInput) {
    // No driver is listed yet, so the switch fails; the count of 1 further down shows that this
    // attempt sent no request.
    EXPECT_FALSE(fm.SetChannel(1));
    io.drivers = {u"TVP1:"};
    EXPECT_TRUE(fm.SetChannel(0x01020304));
    ASSERT_EQ(io.calls.size(), 1u);
    EXPECT_EQ(io.calls[0].code, 0xA0010010u);
    // The channel travels as a four-byte little-endian number, lowest byte first: 0x01020304
    // arrives as 4, 3, 2, 1.
    EXPECT_EQ(io.calls[0].in, (std::vector<unsigned char>{4, 3, 2, 1}));
}

TEST_F(Settings, BatteryModeValues) {
    EXPECT_EQ(fm.GetUsingBatteryReg(), 0);
    EXPECT_EQ(fm.SetUseBattery(1), 1);
    EXPECT_EQ(fm.GetUsingBatteryReg(), 1);
    // Registry key names ignore case, so this SoftWare path and the Software path opened below are
    // the same key.
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"SoftWare\\Vantelric\\Launcher\\Batt", u"Mute", 1);
    EXPECT_EQ(fm.DeleteBatterySettings(), 1);
    HKEY k = nullptr;
    // The key itself must be gone, and not merely the value in it.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Launcher\\Batt", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDword(u"Software\\Vantelric\\Launcher", u"UseBattery"), 1u);  // the parent key stays
}

TEST_F(Settings, StringsAndTheTripComputer) {
    // With no version string stored the answer is no. Of the strings tried below, the one with TFT
    // in capitals counts and the one with tft in small letters does not.
    EXPECT_FALSE(fm.IsTripComputerFitted());
    wce::reg::SetString(HKEY_CURRENT_USER, u"SOFTWARE\\Tripdial", u"TRIP_COM_VER", u"V2.1 TFT");
    EXPECT_TRUE(fm.IsTripComputerFitted());
    wce::reg::SetString(HKEY_CURRENT_USER, u"SOFTWARE\\Tripdial", u"TRIP_COM_VER", u"V2.1 tft LCD");
    EXPECT_FALSE(fm.IsTripComputerFitted());

    EXPECT_TRUE(CLaunFunction::SetRegStringFlush(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"S", u"0123456789"));
    // Filled with x so that the check of small[0] proves the failed call emptied the buffer.
    WCHAR small[4] = {u'x', u'x', u'x', u'x'};
    // The size is given in bytes. The buffer has 8, while the text needs 22: ten characters and
    // the null, 2 bytes each.
    EXPECT_FALSE(CLaunFunction::GetRegString(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"S", small, sizeof small));
    EXPECT_EQ(small[0], 0);
    WCHAR big[32];
    EXPECT_TRUE(CLaunFunction::GetRegString(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"S", big, sizeof big));
    EXPECT_EQ(std::u16string(big), u"0123456789");
    EXPECT_TRUE(CLaunFunction::DeleteRegValue(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"S"));
    // The value was deleted by the line above, so there is nothing left to remove and the result
    // is false.
    EXPECT_FALSE(CLaunFunction::DeleteFontReg(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"S"));
    EXPECT_FALSE(CLaunFunction::DeleteRegKey(HKEY_LOCAL_MACHINE, u""));  // never a root
}

// The network prompt: ready at once, the connection arriving while it shows, or given up.
TEST_F(Settings, NetworkReadyPromptAndGivingUp) {
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", u"Execution", 2);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", u"State", 5);
    // With Execution 2 and State 5 the network is already up, and the answer is -1 with no prompt
    // to wait for.
    EXPECT_EQ(fm.CheckWiFiReady(), -1);

    // Gives the prompt a title by which the helper thread can find its window.
    hu::ui::UiOptions().popupTitle = u"net-prompt";
    // CheckWiFiReady does not return while its prompt is up, so whatever ends the prompt has to
    // come from another thread. The helper waits until the window exists and is visible, then runs
    // act; if no window appears it ends without acting.
    auto whilePrompt = [](std::function<void()> act) {
        // act is captured by value because the thread outlives this call and its parameter.
        return std::thread([act] {
            HWND w = wmtest::WaitWindow(u"net-prompt");
            if (!w) return;
            wmtest::WaitUntil([&] { return ::IsWindowVisible(w) != FALSE; });
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            act();
        });
    };
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", u"State", 3);
    std::thread connect = whilePrompt(
        [] { wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", u"State", 5); });
    // The prompt starts with State 3 and closes by itself once the other thread stores 5, which
    // gives 1.
    EXPECT_EQ(fm.CheckWiFiReady(), 1);
    // Joined before State goes back to 3, so the helper's write of 5 cannot land in the next case;
    // a std::thread destroyed unjoined would also end the program.
    connect.join();

    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", u"State", 3);
    std::thread giveUp = whilePrompt([] {
        // A touch on the prompt, held for 40 ms, stands for the user giving up. State stays 3, so
        // the 0 below comes from the touch.
        wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, 400, 361, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, 400, 361, 0);
    });
    EXPECT_EQ(fm.CheckWiFiReady(), 0);
    giveUp.join();
    // The options are shared by the whole process, so the title is cleared for the tests that
    // follow.
    hu::ui::UiOptions().popupTitle = nullptr;
}

}  // namespace
