// The application-data reset: the other programs' data files deleted, the maker's registry tree
// cleared and rebuilt with the factory values, the GPS receiver reset and the micro-controller
// re-armed. One list, run as the factory reset or as the initialisation's column.
#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/MicomAutoRun.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/windowing/winuser.h"
#include "setting/SettingDefs.h"
#include "setting/SettingManager.h"

using namespace setting;

namespace {

void DeleteFiles(std::initializer_list<const WCHAR*> paths) {
    for (const WCHAR* p : paths) DeleteFileW(p);
}

void SetDword(LPCWSTR key, LPCWSTR name, DWORD value) { SetRegDWORD(HKEY_LOCAL_MACHINE, key, name, value, TRUE); }

void CreateKey(LPCWSTR key) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) == ERROR_SUCCESS)
        RegCloseKey(k);
}

}  // namespace

void CSettingManager::RunResetList(ResetVariant variant) {
    const bool factory = variant == ResetVariant::Factory;
    NKDbgPrintfW(u"[SETTING] reset of the application data (%s)\r\n", factory ? u"factory" : u"initialisation");
    // 1 (the initialisation broadcasts WM_SETTING_RESET itself, before its check).
    // 2, 3: the T-DMB player's channel files and contents.
    DeleteFiles({u"\\ResidentFlash\\Telvisto\\Ensemble.txt", u"\\ResidentFlash\\Telvisto\\HideTip.txt",
                 u"\\ResidentFlash\\Telvisto\\Setting.txt", u"\\ResidentFlash\\Telvisto\\FicData.dat",
                 u"\\ResidentFlash\\Telvisto\\SwapChnlList_Dmb.dat", u"\\ResidentFlash\\Telvisto\\SwapChnlList_Dab.dat"});
    DeleteFolder(u"\\ResidentFlash\\Telvisto\\CONTENTS");
    // 4 (cleared again by step 8 with its key).
    SetUseDMBAutoChnSearch(1, HKEY_LOCAL_MACHINE, kKeyTelvisto, u"UseAutoScan");
    // 5: the players', the karaoke list's and the program box's files.
    DeleteFiles({u"\\ResidentFlash\\Sonelle\\cfg", u"\\ResidentFlash\\Sonelle\\playlist", u"\\ResidentFlash\\Sonelle\\eq",
                 u"\\ResidentFlash\\Movara\\playlist", u"\\ResidentFlash\\Avoria\\autoplay.txt",
                 u"\\ResidentFlash\\Gamedeck\\GameList.cfg", u"\\ResidentFlash\\INFOCASK\\INFOCASK.dat"});
    // 6 (cleared again by step 8).
    if (!factory) SetVideoSizeWarnSkip(0);
    // 7
    DeleteFiles({u"\\ResidentFlash\\TarvoKaraoke\\KaraplayMylist.ini", u"\\ResidentFlash\\TarvoKaraoke\\Karaplay.ini"});
    // 8, 9: the maker's key emptied (its build date spared), the keys the system needs made again.
    ClearRegKey(HKEY_LOCAL_MACHINE, kKeyVantelric, u"BuildDATE");
    CreateKey(kKeySetting);
    CreateKey(kKeyPowerTimeouts);
    // 10-23: boot mode, start program, brightness, volumes, automatic volume.
    SetBootMode(0, kDevMicom);
    SetDword(kKeySetting, u"Autorun", 0);
    if (!factory) SetDword(kKeySetting, u"TarvoAutoRoute", 1);
    SetDword(kKeySetting, u"UseAutoBright", 1);
    SetDword(kKeySetting, u"UseLightSensor", 0);
    if (!factory) {
        SetDword(kKeySetting, u"MinBright", 2);
        SetDword(kKeySetting, u"MaxBright", 10);
    }
    SetRegDWORDAndSignal(10, HKEY_LOCAL_MACHINE, kKeyBackLight, u"ACBacklightLevel", hu::ipc::kEventBackLightLevelChange);
    SetDword(kKeySetting, u"HandChangeBright", 10);
    SetDword(kKeySetting, u"DayBright", 10);
    // Both columns write levels inside 0-10, the range every reader of these values uses.
    SetDword(kKeySetting, u"NightBright", 5);
    SetDword(kKeySetting, u"BatteryBright", 10);
    SetRegDWORDAndSignal(10, HKEY_LOCAL_MACHINE, kKeyBackLight, u"BattBacklightLevel", hu::ipc::kEventBackLightLevelChange);
    SetDword(kKeySetting, u"UseAutoVolume", 0);
    SetDword(kKeySetting, u"MultiVolume", 1);
    SND_UseVolumeHeadset(14, HKEY_LOCAL_MACHINE, kKeyVolume, u"HeadsetVolume");
    SND_UseVolumeSpeaker(20, HKEY_LOCAL_MACHINE, kKeyVolume, u"Volume");
    SetDword(kKeySetting, u"MinSpeed", 60);
    // 24: sound on, through the launcher.
    RequestMute(0);
    // 25: the data partition emptied (its root stays).
    DeleteFolder(u"\\DataFlash");
    // 26: the remote control.
    SetDword(kKeyRemocon, u"Type", 1);
    SetDword(kKeyRemocon, u"F1", 195);
    SetDword(kKeyRemocon, u"F2", 189);
    SetDword(kKeyRemocon, u"F3", 134);
    SetDword(kKeyRemocon, u"F4", 207);
    // 27-30: the Wi-Fi and Bluetooth profiles and keys, the data checker's configuration.
    DeleteFileW(u"\\ResidentFlash\\VxRestore\\NETWISP\\NetSetup.cfg");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKeyWiFiReset);
    DeleteFileW(u"\\ResidentFlash\\scdb.sc");
    DeleteFileW(u"\\ResidentFlash\\VxRestore\\BTCM\\BtHistory.dat");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKeyBtcm);
    if (!factory) DeleteFileW(u"\\ResidentFlash\\DFCRC\\Config.dat");
    // 31, 32
    RegFlushKey(HKEY_LOCAL_MACHINE);
    if (factory) PostMessageW(HWND_BROADCAST, WM_SETTING_RESET, 0, 0);
    // 33-35
    GPSReset();
    SetTimeSignalDefaults();
    SetAutoRunForMICOM(TRUE, kDevMicom);
}
