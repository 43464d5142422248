// The application-data reset on a seeded device, both columns: file by file and value by value,
// the maker's key emptied but for its build date, the levels of both columns inside 0-10, the
// micro-controller's items, and the order of the launcher's messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/devices/state_text.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"
#include "setting/SettingDefs.h"
#include "setting/SettingManager.h"

namespace fs = std::filesystem;
using namespace setting;

namespace {

// Joins straight onto the device root with forward slashes and no path mapping, so the case of
// each path below counts wherever the host's file system tells cases apart.
std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }

// The parent folders come first because an ofstream does not make them. The stream is a temporary,
// closed at the end of its statement, so the file is complete when this returns.
void Write(const std::string& rel) {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel)) << "data";
}

// Gone after either variant. Seed writes each of these too, so that finding one missing proves a
// deletion. Some lie in a folder of their own (CONTENTS/ad, Tpeg), which makes the reset deal with
// sub-folders as well as files.
const std::vector<std::string> kDeleted = {
    "ResidentFlash/Telvisto/Ensemble.txt", "ResidentFlash/Telvisto/HideTip.txt",
    "ResidentFlash/Telvisto/Setting.txt", "ResidentFlash/Telvisto/FicData.dat",
    "ResidentFlash/Telvisto/SwapChnlList_Dmb.dat", "ResidentFlash/Telvisto/SwapChnlList_Dab.dat",
    "ResidentFlash/Telvisto/CONTENTS/ad/1.png", "ResidentFlash/Sonelle/cfg", "ResidentFlash/Sonelle/playlist",
    "ResidentFlash/Sonelle/eq", "ResidentFlash/Movara/playlist", "ResidentFlash/Avoria/autoplay.txt",
    "ResidentFlash/Gamedeck/GameList.cfg", "ResidentFlash/INFOCASK/INFOCASK.dat",
    "ResidentFlash/TarvoKaraoke/KaraplayMylist.ini", "ResidentFlash/TarvoKaraoke/Karaplay.ini",
    "DataFlash/agpsdndate.bin", "DataFlash/Tpeg/x.bin", "ResidentFlash/VxRestore/NETWISP/NetSetup.cfg",
    "ResidentFlash/scdb.sc", "ResidentFlash/VxRestore/BTCM/BtHistory.dat",
};
// Neighbours of deleted files in the same folders: a reset that emptied Telvisto, Movara or
// Sonelle whole would pass the list above and fail here.
const std::vector<std::string> kKept = {"ResidentFlash/Telvisto/Telvisto.exe", "ResidentFlash/Movara/Movara.exe",
                                        "ResidentFlash/Sonelle/Velatplayer.reg"};

// Puts back the full starting state, whatever an earlier reset left behind.
void Seed() {
    for (const auto& f : kDeleted) Write(f);
    for (const auto& f : kKept) Write(f);
    // In neither list, because its fate depends on the variant.
    Write("ResidentFlash/DFCRC/Config.dat");
    // Has to come before the writes below, which it would otherwise undo; it also keeps one
    // variant's results from being taken for the next one's.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SoftWare\\Vantelric");
    // Launcher\Batt lies two levels down, so the clearing also meets a sub-key that has a sub-key
    // of its own.
    for (const char16_t* key : {u"SoftWare\\Vantelric\\Telvisto", u"SoftWare\\Vantelric\\WiFi", u"SoftWare\\Vantelric\\BTCM",
                                u"SoftWare\\Vantelric\\Movara", u"SoftWare\\Vantelric\\Launcher\\Batt",
                                u"SoftWare\\Vantelric\\Setting"})
        SetRegDWORD(HKEY_LOCAL_MACHINE, key, u"Seeded", 7, TRUE);
    // The one value here that must survive; Mute, DualSndOut and EarJack are set beside it to be
    // cleared.
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyVantelric, u"BuildDATE", 20120807, TRUE);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyVantelric, u"Mute", 1, TRUE);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyVantelric, u"DualSndOut", 1, TRUE);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyVantelric, u"EarJack", 1, TRUE);
    // Seeded with values that differ from both expected results: TarvoAutoRoute 0 must be absent
    // after the factory reset and 1 after the initialisation, NightBright 3 must become 5 in both.
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, u"TarvoAutoRoute", 0, TRUE);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, u"NightBright", 3, TRUE);
}

// Names of the direct sub-keys, sorted so that a comparison does not depend on the order of
// enumeration. A missing key also gives an empty list, so empty alone does not prove that the key
// exists.
std::vector<std::u16string> SubKeys(const char16_t* key) {
    std::vector<std::u16string> out;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &k) != ERROR_SUCCESS) return out;
    WCHAR name[262];
    for (DWORD i = 0;; ++i) {
        // Set anew on each turn: the call replaces it with the length of the name found, and a
        // short name would leave too little room for a longer one after it.
        DWORD len = 261;
        if (RegEnumKeyExW(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.push_back(name);
    }
    RegCloseKey(k);
    std::sort(out.begin(), out.end());
    return out;
}

// Same walk over the values, but unsorted: the callers expect a single name.
std::vector<std::u16string> Values(const char16_t* key) {
    std::vector<std::u16string> out;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &k) != ERROR_SUCCESS) return out;
    WCHAR name[81];
    for (DWORD i = 0;; ++i) {
        DWORD len = 80;
        if (RegEnumValueW(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.push_back(name);
    }
    RegCloseKey(k);
    return out;
}

// 0xDEAD comes back when the value is not there, which the table of expected values uses for "not
// written".
DWORD Reg(const char16_t* key, const char16_t* name) {
    DWORD v = 0xDEAD;
    GetRegDWORD(HKEY_LOCAL_MACHINE, key, name, &v);
    return v;
}

// The test process runs the reset itself and owns a window that records the messages meant for the
// launcher.
class Resets : public wmtest::ServerSuite {
protected:
    void SetUp() override {
        wmtest::RegisterRecorder(u"ResetWatch");
        watch = wmtest::MakeWindow(u"ResetWatch", u"watch", WS_POPUP, RECT{0, 0, 1, 1});
        Seed();
        // Cleared last, so that messages from making the window are not in the log.
        wmtest::ClearLog();
    }
    void TearDown() override { ::DestroyWindow(watch); }
    // The launcher's messages the reset posted, in order: 1259 and 1279; read once `expected` have
    // come, and a little longer for any that should not.
    std::vector<UINT> Posted(std::size_t expected) {
        auto count = [&] {
            std::size_t n = 0;
            for (const auto& s : wmtest::Log())
                n += s.hwnd == watch && (s.msg == WM_APP_REQ_MUTE || s.msg == WM_SETTING_RESET);
            return n;
        };
        // The result is not checked here: if a message fails to come, the returned list is too
        // short and the caller's comparison fails.
        wmtest::PumpUntil([&] { return count() >= expected; });
        // After an initialisation one message is expected; without this wait a wrong
        // WM_SETTING_RESET right behind the mute request would be missed.
        wmtest::Pump(300);
        std::vector<UINT> out;
        for (const auto& s : wmtest::Log())
            if (s.hwnd == watch && (s.msg == WM_APP_REQ_MUTE || s.msg == WM_SETTING_RESET)) {
                EXPECT_EQ(s.wp, 0u);
                EXPECT_EQ(s.lp, 0);
                out.push_back(s.msg);
            }
        return out;
    }
    HWND watch = nullptr;
};

TEST_F(Resets, BothColumnsFileByFileAndValueByValue) {
    for (ResetVariant variant : {ResetVariant::Factory, ResetVariant::Initialise}) {
        const bool factory = variant == ResetVariant::Factory;
        SCOPED_TRACE(factory ? "factory reset" : "initialisation");
        // The factory pass has deleted the files, so the second pass needs them back; the log is
        // cleared for the same reason, or the first pass's two messages would count again.
        Seed();
        wmtest::ClearLog();
        // The file and registry checks follow without waiting, so they rely on the work being done
        // on return; only the messages are waited for.
        CSettingManager::RunResetList(variant);

        for (const auto& f : kDeleted) EXPECT_FALSE(fs::exists(Host(f))) << f;
        for (const auto& f : kKept) EXPECT_TRUE(fs::exists(Host(f))) << f;
        // Here the folder itself must go, while DataFlash must stay as an empty folder.
        EXPECT_FALSE(fs::exists(Host("ResidentFlash/Telvisto/CONTENTS")));
        EXPECT_TRUE(fs::is_directory(Host("DataFlash")));
        EXPECT_TRUE(fs::is_empty(Host("DataFlash")));
        // Kept by the factory reset, deleted by the initialisation.
        EXPECT_EQ(fs::exists(Host("ResidentFlash/DFCRC/Config.dat")), factory);

        // The maker's key: its build date and the three rebuilt sub-keys, nothing else.
        EXPECT_EQ(SubKeys(u"SoftWare\\Vantelric"),
                  (std::vector<std::u16string>{u"Remocon", u"Setting", u"TimeSignal"}));
        EXPECT_EQ(Values(u"SoftWare\\Vantelric"), std::vector<std::u16string>{u"BuildDATE"});
        EXPECT_EQ(Reg(kKeyVantelric, u"BuildDATE"), 20120807u);

        // One row per value with the result for each variant. The columns differ only in
        // TarvoAutoRoute, MinBright and MaxBright, which the factory reset leaves absent.
        struct Value {
            const char16_t* key;
            const char16_t* name;
            DWORD factory, initialise;  // 0xDEAD: not written
        } values[] = {
            {kKeySetting, u"Autorun", 0, 0},
            {kKeySetting, u"TarvoAutoRoute", 0xDEAD, 1},
            {kKeySetting, u"UseAutoBright", 1, 1},
            {kKeySetting, u"UseLightSensor", 0, 0},
            {kKeySetting, u"MinBright", 0xDEAD, 2},
            {kKeySetting, u"MaxBright", 0xDEAD, 10},
            {kKeySetting, u"HandChangeBright", 10, 10},
            {kKeySetting, u"DayBright", 10, 10},
            {kKeySetting, u"NightBright", 5, 5},
            {kKeySetting, u"BatteryBright", 10, 10},
            {kKeySetting, u"UseAutoVolume", 0, 0},
            {kKeySetting, u"MultiVolume", 1, 1},
            {kKeySetting, u"MinSpeed", 60, 60},
            {kKeyBackLight, u"ACBacklightLevel", 10, 10},
            {kKeyBackLight, u"BattBacklightLevel", 10, 10},
            {kKeyVolume, u"Volume", 20, 20},
            {kKeyVolume, u"Level", 20, 20},
            {kKeyVolume, u"HeadsetVolume", 14, 14},
            {kKeyVolume, u"HeadsetLevel", 14, 14},
            {kKeyRemocon, u"Type", 1, 1},
            {kKeyRemocon, u"F1", 195, 195},
            {kKeyRemocon, u"F2", 189, 189},
            {kKeyRemocon, u"F3", 134, 134},
            {kKeyRemocon, u"F4", 207, 207},
            {kKeyTimeSignal, u"TimeSignal", 1, 1},
            {kKeyTimeSignal, u"TarvoOnly", 1, 1},
            {kKeyTimeSignal, u"ChimeonUse", 1, 1},
        };
        for (const Value& v : values)
            EXPECT_EQ(Reg(v.key, v.name), factory ? v.factory : v.initialise)
                << std::string(v.name, v.name + std::char_traits<char16_t>::length(v.name));
        HKEY k = nullptr;
        // Only the key's presence is checked, not its values.
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPowerTimeouts, 0, 0, &k), ERROR_SUCCESS);
        if (k) RegCloseKey(k);

        // The micro-controller: automatic boot, the AV input's automatic start on.
        const std::string state = wce::dev::DriverStateText();
        EXPECT_NE(state.find("boot automatic"), std::string::npos) << state;
        EXPECT_NE(state.find("AV auto-start on"), std::string::npos) << state;

        // Sound on through the launcher; the factory reset then tells it of the reset.
        EXPECT_EQ(Posted(factory ? 2 : 1), factory ? (std::vector<UINT>{WM_APP_REQ_MUTE, WM_SETTING_RESET})
                                    : std::vector<UINT>{WM_APP_REQ_MUTE});
    }
}

// Several values stand around the spared one because deleting during an enumeration shifts the
// indexes, and a careless loop would skip some.
TEST_F(Resets, ClearRegKeySparesOneValueAndKeepsTheKey) {
    for (const char16_t* name : {u"A", u"Spare", u"B", u"C"})
        SetRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\ClearMe", name, 1, TRUE);
    SetRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\ClearMe\\Sub\\Deep", u"X", 1, TRUE);
    SetRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\ClearMe\\Other", u"Y", 1, TRUE);
    // Asked for as "spare" but stored as "Spare": the match ignores case, and the stored spelling
    // must remain.
    EXPECT_TRUE(CSettingManager::ClearRegKey(HKEY_LOCAL_MACHINE, u"Software\\ClearMe", u"spare"));
    EXPECT_TRUE(SubKeys(u"Software\\ClearMe").empty());
    // Also proves that the key itself is still there, which the empty sub-key list cannot.
    EXPECT_EQ(Values(u"Software\\ClearMe"), std::vector<std::u16string>{u"Spare"});
    EXPECT_FALSE(CSettingManager::ClearRegKey(HKEY_LOCAL_MACHINE, u"Software\\NotThere", u"spare"));
}

}  // namespace
