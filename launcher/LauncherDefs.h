// The launcher's own numbers and names: frame and window timers, the messages it posts to itself,
// control and template ids, hot keys, driver codes, registry keys, files and the window titles it
// looks up. System-wide message numbers are in common/ipc/messages.h, shared object names in
// common/ipc/names.h.
#pragma once

#include "platform/core/types.h"
#include "platform/windowing/winuser.h"

// ---- frame timers (ids of the frame window) ----
inline constexpr UINT TIMER_DOCREATE = 10;       // 500 ms one shot: the delayed start-up stage
inline constexpr UINT TIMER_AUTORUN = 11;        // 100 ms one shot: auto-run step 1
// 16 TIMER_POLL_LATILONGITUDE (1000 ms, the position broadcast) is in launcher/gps/gps_function.h.
inline constexpr UINT TIMER_MAINRUN_WAIT = 17;   // 2000 ms: a program was started from an icon
inline constexpr UINT TIMER_AUTORUN_SD = 22;     // 100 ms one shot: auto-run step 2 (the card)
inline constexpr UINT TIMER_NAVI_FIX = 40;       // 10 ms: publish the last navigation fix record
inline constexpr UINT TIMER_CLOCK = 45;          // 2000 ms: redraw the home clock when it changed
inline constexpr UINT TIMER_CLOCK_START = 46;    // 200 ms one shot: draw the clock, arm timer 45
inline constexpr UINT TIMER_BKL_STEP = 60;       // 100 ms: one light-sensor backlight step
inline constexpr UINT TIMER_SPEED_VOLUME = 61;   // 50 ms one shot: apply the speed-dependent volume
inline constexpr UINT TIMER_SAVETTFF = 80;       // 30000 ms one shot: write the TTFF record

inline constexpr UINT kDoCreateDelayMs = 500;
inline constexpr UINT kAutorunDelayMs = 100;
inline constexpr UINT kMainRunWaitMs = 2000;
inline constexpr UINT kNaviFixDelayMs = 10;
inline constexpr UINT kClockPeriodMs = 2000;
inline constexpr UINT kClockStartMs = 200;
inline constexpr UINT kBklStepMs = 100;
inline constexpr UINT kSpeedVolumeDelayMs = 50;
inline constexpr UINT kSaveTtffDelayMs = 30000;

// ---- timers of the launcher's other windows ----
inline constexpr UINT TIMER_MULTI_HIDE = 1;      // quick panel: hide 3000 ms after it was left
inline constexpr UINT TIMER_VOLWND_HIDE = 13;    // volume window: hide after 3000 ms
inline constexpr UINT TIMER_POPUP_PWR = 14;      // power pop-up: countdown step or notice time
inline constexpr UINT TIMER_MUTEWND_HIDE = 19;   // mute notice: hide after its display time

// ---- messages the launcher posts to its own windows ----
// The quick panel puts its focus mark on the current button: (0, 0), posted to itself.
inline constexpr UINT WM_MULTI_SETFOCUS = 1306;
// Work the launcher's worker threads hand to the frame's thread (posted to the frame window; the
// WM_APP range holds no system-wide number, so no broadcast can be taken for one of these).
// The power-key thread saw "EVENT_POWERKEY_PRESSED": (0, 0).
inline constexpr UINT WM_LAUN_POWERKEY_PRESSED = WM_APP + 0x101;
// The start-up storage watch found the card "SDMMC": (0, 0); the frame runs DoSDProc.
inline constexpr UINT WM_LAUN_SDCARD_FOUND = WM_APP + 0x102;
// The AV-signal thread asks for the camera viewer (program row 9, "AV_AUTORUN"): (0, 0).
inline constexpr UINT WM_LAUN_REARCAM_START = WM_APP + 0x103;
// The clock thread's second: (0, 0); the frame redraws the quick panel's clock and applies the
// day/night backlight for the time the thread stored in m_mi.
inline constexpr UINT WM_LAUN_CLOCK_TICK = WM_APP + 0x104;

// ---- dialog templates and resources ----
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_LAUN_POPUP = 103;      // the launcher's build of the library pop-up
inline constexpr UINT IDD_POPUP_PWR = 104;       // CPopUpDlgPwr
inline constexpr UINT IDD_LPOPUP = 106;          // CLPopUpDlg
// The frame resource is IDR_MAINFRAME (128, platform/afx/afxres.h); its string is "Launcher".

// ---- control ids ----
// The volume window, a child of the frame.
inline constexpr UINT IDC_LAUN_VOLWND = 5011;
// Quick panel buttons (index in the panel's array in the comment).
inline constexpr UINT IDC_MULTI_CLOSE = 5010;       // 0
inline constexpr UINT IDC_MULTI_PROG_FIRST = 5011;  // 1-9: 5011 navigation ... 5019 black-box live view
inline constexpr UINT IDC_MULTI_PROG_LAST = 5019;
inline constexpr UINT IDC_MULTI_MUTE = 5020;        // 10
inline constexpr UINT IDC_MULTI_SPK_DOWN = 5021;    // 11
inline constexpr UINT IDC_MULTI_SPK_UP = 5022;      // 12
inline constexpr UINT IDC_MULTI_EAR_DOWN = 5023;    // 13
inline constexpr UINT IDC_MULTI_EAR_UP = 5030;      // 14
inline constexpr UINT IDC_MULTI_DAY_DOWN = 5024;    // 15
inline constexpr UINT IDC_MULTI_DAY_UP = 5025;      // 16
inline constexpr UINT IDC_MULTI_NIGHT_DOWN = 5026;  // 17
inline constexpr UINT IDC_MULTI_NIGHT_UP = 5027;    // 18
inline constexpr UINT IDC_MULTI_HAND_DOWN = 5028;   // 19
inline constexpr UINT IDC_MULTI_HAND_UP = 5029;     // 20
inline constexpr UINT IDC_MULTI_MAX_DOWN = 5031;    // 21
inline constexpr UINT IDC_MULTI_MAX_UP = 5032;      // 22
inline constexpr UINT IDC_MULTI_MIN_DOWN = 5033;    // 23
inline constexpr UINT IDC_MULTI_MIN_UP = 5034;      // 24
inline constexpr UINT IDC_MULTI_FIRST = 5010;
inline constexpr UINT IDC_MULTI_LAST = 5035;
// Quick panel level bars.
inline constexpr UINT IDC_BAR_SPEAKER = 5060;
inline constexpr UINT IDC_BAR_EARPHONE = 5061;
inline constexpr UINT IDC_BAR_DAY = 5070;
inline constexpr UINT IDC_BAR_NIGHT = 5071;
inline constexpr UINT IDC_BAR_HAND = 5072;
inline constexpr UINT IDC_BAR_MAX = 5073;
inline constexpr UINT IDC_BAR_MIN = 5074;
// Answer buttons of both launcher pop-ups: IDC_POPUP_OK 5001 and IDC_POPUP_CANCEL 5002
// (common/ui/PopUpDlg.h).

// ---- keys ----
inline constexpr UINT VK_LAUN_VOLUME_DOWN = 0xAE;   // 174
inline constexpr UINT VK_LAUN_VOLUME_UP = 0xAF;     // 175
inline constexpr UINT VK_LAUN_PANEL_CLOSE = 214;    // closes the quick panel (key-up)
inline constexpr UINT VK_LAUN_LEFT2 = 0xD7;         // 215: a second left key
inline constexpr UINT VK_LAUN_RIGHT2 = 0xD8;        // 216: a second right key
inline constexpr UINT VK_LAUN_OPEN = 0xC2;          // 194: synthesised for a remote F key

// ---- hot keys (registered on the frame window, each with a global atom of its name) ----
enum LaunHotKey : int {
    HK_TARVO,
    HK_DMB,
    HK_AUDIO,
    HK_MENU,
    HK_VIDEO,
    HK_MUTE,
    HK_BLUETOOTH,
    HK_LCD,
    HK_GAMEPACK,
    HK_F1,
    HK_F2,
    HK_F3,
    HK_F4,
    HK_F1_LONG,
    HK_F2_LONG,
    HK_F3_LONG,
    HK_F4_LONG,
    HK_SCREEN_CHANGE,
    HK_NAVI,
    HK_MULTI,
    HK_COUNT
};

struct LaunHotKeyDef {
    const WCHAR* atomName;
    UINT modifiers;
    UINT vk;
};

// In registration order (index = LaunHotKey). The first nine form a chain: the first failure
// stops the registration.
inline constexpr LaunHotKeyDef kLaunHotKeys[HK_COUNT] = {
    {u"TARVO_HOT_KEY", MOD_KEYUP, 0xC0},
    {u"DMB_HOT_KEY", MOD_KEYUP, 0xC3},
    {u"AUDIO_HOT_KEY", MOD_KEYUP, 0xC4},
    {u"MENU_HOT_KEY", MOD_KEYUP, 0xC5},
    {u"VIDEO_HOT_KEY", MOD_KEYUP, 0x83},
    {u"MUTE_HOT_KEY", MOD_KEYUP, 0xC1},
    {u"BLUETOOH_HOT_KEY", MOD_KEYUP, 0x84},
    {u"LCD_HOT_KEY", MOD_KEYUP, 0xCD},
    {u"GAMEPACK_HOT_KEY", MOD_KEYUP, 0xF3},
    {u"F1_HOT_KEY", MOD_KEYUP, 0x9A},
    {u"F2_HOT_KEY", MOD_KEYUP, 0x9B},
    {u"F3_HOT_KEY", MOD_KEYUP, 0x9C},
    {u"F4_HOT_KEY", MOD_KEYUP, 0x9D},
    {u"F1_LONG_HOT_KEY", 0, 0x8C},
    {u"F2_LONG_HOT_KEY", 0, 0x8D},
    {u"F3_LONG_HOT_KEY", 0, 0x8E},
    {u"F4_LONG_HOT_KEY", 0, 0x8F},
    {u"SCREEN_CHANGE_HOT_KEY", MOD_KEYUP, 0xD9},
    {u"NAVI_HOT_KEY", MOD_KEYUP, 0x97},
    {u"MULTI_HOT_KEY", MOD_KEYUP, 0x99},
};
inline constexpr int kHotKeyChainLength = 9;

// Unregistration order at shutdown.
inline constexpr LaunHotKey kLaunHotKeyUnregisterOrder[HK_COUNT] = {
    HK_TARVO, HK_DMB,   HK_AUDIO,   HK_MENU,    HK_VIDEO,   HK_GAMEPACK, HK_LCD,
    HK_BLUETOOTH,       HK_MUTE,    HK_F1,      HK_F2,      HK_F3,       HK_F4,
    HK_F1_LONG,         HK_F2_LONG, HK_F3_LONG, HK_F4_LONG, HK_SCREEN_CHANGE,
    HK_NAVI,            HK_MULTI,
};

// Remote F-key assignments (values of Software\Vantelric\Remocon F1-F4).
inline constexpr DWORD REMOTE_ACT_DMB = 0xC3;
inline constexpr DWORD REMOTE_ACT_VIDEO = 0x83;
inline constexpr DWORD REMOTE_ACT_AUDIO = 0xC4;
inline constexpr DWORD REMOTE_ACT_GAMEPACK = 0xB9;
inline constexpr DWORD REMOTE_ACT_CAPTURE = 0xBD;
inline constexpr DWORD REMOTE_ACT_SETTING = 0xBE;
inline constexpr DWORD REMOTE_ACT_PHOTO = 0xBB;
inline constexpr DWORD REMOTE_ACT_OPEN = 0xC2;

// ---- the unit's drivers ----
inline constexpr const WCHAR* kDevPic = u"PIC1:";
inline constexpr const WCHAR* kDevPicLogName = u"DEV1:";   // the name the start-up's error line gives
inline constexpr const WCHAR* kDevAvOut = u"AVO1:";
inline constexpr const WCHAR* kDevTvp = u"TVP1:";
inline constexpr const WCHAR* kDevBacklight = u"BKL1:";
inline constexpr const WCHAR* kDevBlackBox = u"MTK1:";
inline constexpr int kGpsComPort = 7;
inline constexpr int kGpsBaudRate = 9600;
// Control codes.
inline constexpr DWORD IOCTL_PIC_LAUNCHER_READY = 0xD0000010;   // "PIC1:", no data, at start-up
inline constexpr DWORD IOCTL_PIC_REARCAM_GUIDELINE = 0xD000001C; // "PIC1:", 2 bytes {5, 255 or 0}
inline constexpr DWORD IOCTL_AVO_LAUNCHER_CLOSE = 0xB0000198;   // "AVO1:", no data, at shutdown
inline constexpr DWORD IOCTL_TVP_SET_CHANNEL = 0xA0010010;      // "TVP1:", 4-byte channel
inline constexpr DWORD IOCTL_BKL_GET_LEVEL = 0x220008;          // "BKL1:", 4-byte level out
// The audio driver's messages (waveOutMessage on device 0, message, value, 0).
inline constexpr UINT WODM_LAUN_SPEAKER_LEVEL = 0x500D;
inline constexpr UINT WODM_LAUN_EARPHONE_LEVEL = 0x500F;
inline constexpr UINT WODM_LAUN_EXT_SPEAKER_LEVEL = 0x5017;
inline constexpr UINT WODM_LAUN_MUTE_ON = 0x5011;
inline constexpr UINT WODM_LAUN_MUTE_OFF = 0x5010;

// The verbose-log switch (LaunLog.cpp): the launcher's optional debug lines are written only
// once "\SDMMC\ShowLaunRetail.txt" was found; write them with RETAILMSG(LaunVerboseLog(), (...)).
bool LaunVerboseLog();
void SetLaunVerboseLog(bool on);

namespace laun {

// ---- registry keys (HKLM unless noted) ----
inline constexpr const WCHAR* kKeyVantelric = u"Software\\Vantelric";
inline constexpr const WCHAR* kKeySetting = u"Software\\Vantelric\\Setting";
inline constexpr const WCHAR* kKeyAVOut = u"Software\\Vantelric\\Setting\\AVOut";
inline constexpr const WCHAR* kKeyLauncher = u"Software\\Vantelric\\Launcher";
inline constexpr const WCHAR* kKeyLauncherBatt = u"SoftWare\\Vantelric\\Launcher\\Batt";
inline constexpr const WCHAR* kKeyTelvisto = u"Software\\Vantelric\\Telvisto";
inline constexpr const WCHAR* kKeyCamvista = u"Software\\Vantelric\\Camvista";
inline constexpr const WCHAR* kKeyInfocask = u"SoftWare\\Vantelric\\Infocask";
inline constexpr const WCHAR* kKeyRemocon = u"SOFTWARE\\Vantelric\\Remocon";
inline constexpr const WCHAR* kKeyWiFi = u"SOFTWARE\\Vantelric\\WiFi";
inline constexpr const WCHAR* kKeyDiagGps = u"Software\\Vantelric\\Diagnosis\\GPS";
inline constexpr const WCHAR* kKeyVolume = u"ControlPanel\\Volume";
inline constexpr const WCHAR* kKeyBackLight = u"ControlPanel\\BackLight";
inline constexpr const WCHAR* kKeyFontLink = u"SoftWare\\Microsoft\\FontLink\\systemLink";
inline constexpr const WCHAR* kKeyFontLinkOld = u"software\\Microsoft\\FontLink\\SystemLink";
inline constexpr const WCHAR* kKeyTripdial = u"SOFTWARE\\Tripdial\\";  // HKCU

// ---- files and folders ----
inline constexpr const WCHAR* kLauncherFolder = u"\\ResidentFlash\\Launcher";
inline constexpr const WCHAR* kMultiListFile = u"ResidentFlash\\Launcher\\multilist.dat";
inline constexpr const WCHAR* kSoundFolder = u"\\ResidentFlash\\Launcher\\SND\\";
inline constexpr const WCHAR* kSoundClick = u"click.wav";     // sound 0
inline constexpr const WCHAR* kSoundInfEnd = u"infend.wav";   // sound 1
inline constexpr const WCHAR* kEndingProgram = u"\\ResidentFlash\\Launcher\\Ending.exe";
inline constexpr const WCHAR* kVerboseLogSwitch = u"\\SDMMC\\ShowLaunRetail.txt";
inline constexpr const WCHAR* kFontFolder = u"\\ResidentFlash";
inline constexpr const WCHAR* kFontFile = u"\\YGO550.TTF";
inline constexpr const WCHAR* kFontLinkName = u"윤고딕 550";
inline constexpr const WCHAR* kFontLinkOldName = u"윤고딕550";
inline constexpr const WCHAR* kFontLinkValue = u"\\Windows\\gulim.ac3,굴림";
inline constexpr const WCHAR* kSpinresModule = u"\\ResidentFlash\\Spinres.dll";
inline constexpr const WCHAR* kRestoreFolder = u"\\ResidentFlash\\VxRestore";
inline constexpr const WCHAR* kRestoreLauncherFolder = u"\\ResidentFlash\\VxRestore\\Launcher";
inline constexpr const WCHAR* kDiagFolder = u"\\ResidentFlash\\VxRestore\\DiagnosticData";
inline constexpr const WCHAR* kDiagGpsCnFile = u"DIAG_GPS_CN.vxr";
inline constexpr const WCHAR* kDiagGpsTtffFile = u"DIAG_GPS_TTFF.vxr";
inline constexpr const WCHAR* kCardFolder = u"SDMMC";
inline constexpr const WCHAR* kUsbFolder = u"USB Disk";
inline constexpr const WCHAR* kCardInfocaskFolder = u"SDMMC\\Infocask";
inline constexpr const WCHAR* kCardUpdater = u"SDMMC\\DeviceUpdate.exe";
inline constexpr const WCHAR* kRouteTableDefault = u"SDMMC\\TarvoData\\routetbl.bin";
// Factory tools looked for at card insertion.
inline constexpr const WCHAR* kFactoryTestName = u"Factest.exe";
inline constexpr const WCHAR* kFactoryIdName = u"IdScribe.exe";
inline constexpr const WCHAR* kFactorySerialName = u"SerialScribe.exe";

// ---- resident programs started at boot (in this order) ----
inline constexpr const WCHAR* kOrbitfetchProgram = u"\\Residentflash\\Orbitfetch.exe";
inline constexpr const WCHAR* kNetwispProgram = u"\\ResidentFlash\\netwisp\\Netwisp.exe";
inline constexpr const WCHAR* kTpegBackupProgram = u"\\ResidentFlash\\DFCRC\\VxTpegBackup.exe";
inline constexpr const WCHAR* kChimeonProgram = u"\\ResidentFlash\\Chimeon\\Chimeon.exe";
inline constexpr const WCHAR* kBoxwardenProgram = u"\\ResidentFlash\\Boxwarden\\Boxwarden.exe";
// (then the T-DMB player, program row 2, with "LAUNCHER_RUNNING")
inline constexpr const WCHAR* kOdolineDaemonProgram = u"\\ResidentFlash\\OdolinePlus\\OdolinePlus_Deamon.exe";
// After the launcher's own windows:
inline constexpr const WCHAR* kSnapgrabProgram = u"\\ResidentFlash\\Snapgrab.exe";
// (and \ResidentFlash\Feedwarden.exe, hu::ipc::kFeedwardenProgram)

// ---- command lines ----
inline constexpr const WCHAR* kArgLauncherRunning = u"LAUNCHER_RUNNING";
inline constexpr const WCHAR* kArgDmbRunning = u"DMB_RUNNING";
inline constexpr const WCHAR* kArgTarvoRunning = u"TARVO_RUNNING";
inline constexpr const WCHAR* kArgDmbPip = u"DMB_PIP";
inline constexpr const WCHAR* kArgAvAutorun = u"AV_AUTORUN";
inline constexpr const WCHAR* kArgGamePack = u"GAMEPACK";
inline constexpr const WCHAR* kArgNetwork = u"network";
inline constexpr const WCHAR* kArgManualHw = u"HW";
inline constexpr const WCHAR* kArgManualSw = u"SW";
inline constexpr const WCHAR* kArgManualCar = u"CAR";

// ---- window titles the launcher looks up, posts to or tests ----
inline constexpr const WCHAR* kWndVolume = u"LauncherVolWnd";
inline constexpr const WCHAR* kWndMute = u"MuteWnd";
inline constexpr const WCHAR* kWndBar = u"Slider";
inline constexpr const WCHAR* kWndTarvoSub = u"TarvoSub";
inline constexpr const WCHAR* kWndSlideShow = u"SlideShow";
inline constexpr const WCHAR* kWndDmbMidware = u"DmbMidware";
inline constexpr const WCHAR* kWndOrbitfetch = u"Orbitfetch";
inline constexpr const WCHAR* kWndSnapgrab = u"Snapgrab";
inline constexpr const WCHAR* kWndNetwisp = u"Netwisp";
inline constexpr const WCHAR* kWndPanKeeper = u"PanKeeper";
inline constexpr const WCHAR* kWndSyncoria = u"Syncoria";
inline constexpr const WCHAR* kWndSyncoriaLogin = u"Syncoria_Login";
inline constexpr const WCHAR* kWndChimeon = u"Chimeon";
inline constexpr const WCHAR* kWndBoxwarden = u"Boxwarden";
inline constexpr const WCHAR* kWndTripDic = u"TRIP_DIC";
inline constexpr const WCHAR* kWndTripCaller = u"TRIP_CALLER";
inline constexpr const WCHAR* kWndGamedeck = u"Gamedeck";
inline constexpr const WCHAR* kWndGuidebookHw = u"Guidebook_hw";
inline constexpr const WCHAR* kWndGuidebookUser = u"Guidebook_user";
inline constexpr const WCHAR* kWndGuidebookCar = u"Guidebook_car";
// Foreground titles over which hot keys and the quick panel are refused (substring tests).
inline constexpr const WCHAR* kWndSpeakplay = u"Speakplay";
inline constexpr const WCHAR* kWndMaclinko = u"Maclinko";

}  // namespace laun
