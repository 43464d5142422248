// CSettingManager: the settings program's service object. Every window embeds one and does its
// registry, device, sound, process, version and folder work through it.
#pragma once

#include <string>

#include "platform/core/types.h"
#include "platform/registry/registry.h"
#include "platform/windowing/winuser.h"

// The micro-controller's automatic start of the AV input (shared with the camera viewer).
#include "common/ui/MicomAutoRun.h"

// Which column of the application-data reset runs.
enum class ResetVariant { Factory, Initialise };

class CSettingManager {
public:
    CSettingManager();
    ~CSettingManager();
    CSettingManager(const CSettingManager&) = delete;
    CSettingManager& operator=(const CSettingManager&) = delete;

    // ---- registry (SettingManager.cpp) ----
    // The value when it reads, else def; nothing is written.
    static int GetRegDWORDDef(HKEY root, LPCWSTR key, LPCWSTR name, int def);
    // SetRegDWORD with the key created: 1, or -1 when the write failed.
    static int SetRegValue(HKEY root, LPCWSTR key, LPCWSTR name, DWORD value);
    // Writes, flushes HKLM and sets the named event (created auto-reset when missing); -1 always.
    static int SetRegDWORDAndSignal(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR event);
    // Empties the key: every sub-key and every value but `spare` go; the key itself stays. FALSE
    // when the key cannot be opened or asked for its counts.
    static BOOL ClearRegKey(HKEY root, LPCWSTR key, LPCWSTR spare);
    // Reads with write-back: a value that cannot be read is written with its default and returned.
    static DWORD GetRemoconFKey(int key);  // 1-4: "F1".."F4", defaults 195, 189, 134, 207
    static DWORD GetWiFiValue(LPCWSTR name);         // default 0
    static DWORD GetTimeSignalValue(LPCWSTR name);   // default 1
    static DWORD SND_GetVolumeSpeakerLevel(HKEY root, LPCWSTR key, LPCWSTR name);  // default 20
    static DWORD SND_GetVolumeHeadsetLevel(HKEY root, LPCWSTR key, LPCWSTR name);  // default 14
    static int SetUseDMBAutoChnSearch(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name);
    static int SetVideoSizeWarnSkip(DWORD value);
    static int SetTimeSignalDefaults();
    // "Mute" under the maker's key read as the windows show it: 1 muted, anything else (a missing
    // value included) not.
    static int ReadMuteFlag();

    // ---- sound and mute ----
    // Writes the level to `name` and "Level" (headset: "HeadsetLevel") of the key and, unless "Mute"
    // reads 1, applies it with the driver's message 0x500D (headset 0x500F). 1, or -1.
    static int SND_UseVolumeSpeaker(DWORD volume, HKEY root, LPCWSTR key, LPCWSTR name);
    static int SND_UseVolumeHeadset(DWORD volume, HKEY root, LPCWSTR key, LPCWSTR name);
    // Asks the launcher for the mute state (1259 broadcast); 1.
    static int RequestMute(int state);

    // ---- micro-controller and devices ----
    static BOOL GetDeviceNumber(LPWSTR out, int outChars);
    static BOOL GetMicomVersion(LPWSTR out, int outChars);
    // 0 automatic, 1 manual, -1 when the device cannot be asked or answers anything else.
    static int GetBootMode(LPCWSTR device);
    static int SetBootMode(int mode, LPCWSTR device);
    static int TouchCalibrate();
    // The GPS receiver on "COM7:": 9600 8N1, then its reset sentences.
    static BOOL GPSReset();
    // The restart of the unit through the micro-controller: FALSE when the device cannot be opened.
    static BOOL RestartUnit();

    // ---- processes and cursor ----
    static constexpr int kProgramCount = 15;
    static constexpr int kProgramSelf = 13;
    static LPCWSTR ProgramName(int index);
    static BOOL IsProgramRunning(int index);
    static int CountRunningPrograms();
    BOOL SetWaitCursor(HWND window, int on);

    // ---- remote-control function keys ----
    static constexpr int kFunctionRows = 13;
    static int GetFunctionKeyCode(int row);
    static LPCWSTR GetFunctionKeyName(int row);
    // The first row of the code, 5 when none has it (code 0 finds row 12).
    static int GetFunctionKeyIndex(int code);

    // ---- component versions (SettingVersions.cpp); text results of 260 characters unless said ----
    static BOOL ReadAppVersion(LPCWSTR path, LPWSTR out);
    static BOOL ReadVersionText(LPCWSTR path, LPWSTR out, int outChars);
    static BOOL ReadOilDataVersion(LPCWSTR path, LPWSTR out, int outChars);
    static BOOL ReadMapVersion(LPCWSTR path, LPWSTR out);
    static BOOL ReadSafetyPointVersion(LPCWSTR path, LPWSTR out);
    static BOOL ReadAgpsDate(LPCWSTR path, LPWSTR out);
    static BOOL GetFileProductVersion(LPCWSTR path, LPWSTR out);

    // ---- folder services (SettingFolders.cpp) ----
    static void DeleteFolder(LPCWSTR path);
    // 1 all copied; 2 a file could not be prepared or copied; -1 an empty source or a folder that
    // cannot be made.
    static int CopyFolder(LPCWSTR source, LPCWSTR destination);
    static BOOL PrepareCopyTarget(LPCWSTR path);
    static int GetMaxBackupNumber(LPCWSTR pattern);
    // 0 when the source is missing; else 1 (moved to the next numbered backup folder, deleted, or
    // kept after a failed copy, whose partial backup folder is removed).
    static int BackupFolder(BOOL copy, LPCWSTR source, LPCWSTR nameFormat);

    // ---- the application-data reset (AppDataReset.cpp) ----
    static void RunResetList(ResetVariant variant);

private:
    HMODULE m_hSpinres = nullptr;
    HCURSOR m_hWaitCursor = nullptr;
    HCURSOR m_hOldCursor = nullptr;
};

// The trip computer's version strings (HKCU): the registry string of at most 32 bytes, trimmed, or
// the empty text; TRUE always.
BOOL GetTripComVer(LPWSTR out, HKEY root, LPCWSTR key, LPCWSTR name);
BOOL GetTripCarInfoVer(LPWSTR out, HKEY root, LPCWSTR key, LPCWSTR name);
