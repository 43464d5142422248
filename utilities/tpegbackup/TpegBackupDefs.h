// VxTpegBackup's fixed names: folders, files, timers and the dialog's controls.
#pragma once

#include "platform/core/types.h"

namespace tpegbackup {

// Serves as the mutex name and as the window title that a second start searches for, so the dialog
// must go on setting this same title.
inline constexpr const WCHAR* kProgramName = u"VxTpegBackup";
inline constexpr const WCHAR* kWorkFolder = u"\\VxSDI_OPS";
inline constexpr const WCHAR* kWorkBackupFolder = u"\\VxSDI_OPS\\Backup";
inline constexpr const WCHAR* kDataFlash = u"\\DataFlash";
// The durable folders are the working folders with \DataFlash in front. WorkPathOf relies on this
// when it turns one path into the other.
inline constexpr const WCHAR* kDurableFolder = u"\\DataFlash\\VxSDI_OPS";
inline constexpr const WCHAR* kDurableBackupFolder = u"\\DataFlash\\VxSDI_OPS\\Backup";
inline constexpr const WCHAR* kConfigFile = u"\\ResidentFlash\\DFCRC\\Config.dat";
inline constexpr const WCHAR* kDebugFlagFile = u"\\SDMMC\\tepgbkdebug.txt";
// AfterBootFileCopy leaves files with these three names out of the restore.
inline constexpr const WCHAR* kBackupSumName = u"tpegcrc.dat";
inline constexpr const WCHAR* kStatusSumName = u"statuscrc.dat";
inline constexpr const WCHAR* kTarvoSumName = u"tarvocrc.dat";
inline constexpr const WCHAR* kStatusFileName = u"VxStatus.bin";
// The launcher, the only program that may ask the check (1424) or order the fresh start (1425).
inline constexpr const WCHAR* kLauncherProgram = u"\\ResidentFlash\\Launcher\\Launcher.exe";

inline constexpr UINT IDD_VXTPEGBACKUP_DIALOG = 102;
inline constexpr int IDC_LIST_LOG = 1000;
inline constexpr int IDC_BTN_WRITE = 1001;
inline constexpr int IDC_BTN_CLOSE = 1002;

// Timer ids share one space per window, and setting a running id replaces its period, so each
// value must stay distinct.
inline constexpr UINT_PTR TI_CHANGE_NOTIFY = 10;
inline constexpr UINT_PTR TI_MAKED_BKFOLDER = 11;
inline constexpr UINT_PTR TI_ONCE_COPY = 12;
inline constexpr UINT_PTR TI_MAKED_VXFOLDER = 21;
inline constexpr UINT_PTR TI_GPS = 100;
inline constexpr UINT_PTR TI_STARTUP_CHECK = 101;

inline constexpr DWORD kWatchFilter = 0x80000019u;
// The limit itself counts as moving: 15.0 does, 14.9 does not.
inline constexpr float kMovingSpeedKmh = 15.0f;

}  // namespace tpegbackup
