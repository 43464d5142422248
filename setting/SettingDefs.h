// The settings program's fixed names: registry keys, device names, paths, its private messages and
// the texts its windows show.
#pragma once

#include "platform/core/types.h"

namespace setting {

// ---- registry keys (HKLM unless said), spelt as the programs spell them ----
inline constexpr const WCHAR* kKeyVantelric = u"SoftWare\\Vantelric";
inline constexpr const WCHAR* kKeySetting = u"SoftWare\\Vantelric\\Setting";
inline constexpr const WCHAR* kKeyTimeSignal = u"SoftWare\\Vantelric\\TimeSignal";
inline constexpr const WCHAR* kKeyRemocon = u"SOFTWARE\\Vantelric\\Remocon";
inline constexpr const WCHAR* kKeyWiFi = u"SOFTWARE\\Vantelric\\WiFi";
inline constexpr const WCHAR* kKeyWiFiReset = u"Software\\Vantelric\\WiFi";
inline constexpr const WCHAR* kKeyTelvisto = u"SoftWare\\Vantelric\\Telvisto";
inline constexpr const WCHAR* kKeyMovara = u"Software\\Vantelric\\Movara";
inline constexpr const WCHAR* kKeyBtcm = u"Software\\Vantelric\\BTCM";
inline constexpr const WCHAR* kKeyTarvoSub = u"Software\\TarvoSub";
inline constexpr const WCHAR* kKeyPowerTimeouts = u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
inline constexpr const WCHAR* kKeyBackLight = u"ControlPanel\\BackLight";
inline constexpr const WCHAR* kKeyVolume = u"ControlPanel\\Volume";
inline constexpr const WCHAR* kKeyPlatform = u"Platform";
inline constexpr const WCHAR* kKeyTripdial = u"SOFTWARE\\Tripdial";  // HKCU

// ---- devices and paths ----
inline constexpr const WCHAR* kDevMicom = u"PIC1:";
inline constexpr const WCHAR* kDevUid = u"UID1:";
inline constexpr const WCHAR* kDevGps = u"COM7:";
inline constexpr const WCHAR* kResidentFlash = u"\\ResidentFlash";
inline constexpr const WCHAR* kCommonFolder = u"\\ResidentFlash\\Common\\";
inline constexpr const WCHAR* kResFolder = u"\\ResidentFlash\\Setting\\Res\\";
inline constexpr const WCHAR* kSpinres = u"\\ResidentFlash\\Spinres.dll";
inline constexpr const WCHAR* kNetwispRelative = u"\\netwisp\\Netwisp.EXE";
inline constexpr const WCHAR* kCardUpdater = u"\\SDMMC\\DeviceUpdate.exe";
inline constexpr const WCHAR* kResidentUpdater = u"\\VxUpdate.exe";
inline constexpr const WCHAR* kClickSound = u"\\ResidentFlash\\Launcher\\SND\\click.wav";

// ---- the program's own messages ----
// A level bar reports its new level: wParam the control's id, lParam the level.
inline constexpr UINT WM_LEVELCTRL_CHANGED = 2923;

// ---- the page pop-up record: size and the four margins, the following field and the two later
// fields as the pages fill them ----
inline constexpr int kPagePopupWidth = 550;
inline constexpr int kPagePopupHeight = 200;

// ---- colours ----
inline constexpr COLORREF kPageBackground = 0xA1A1A1;  // RGB(161, 161, 161)
inline constexpr COLORREF kTitleColour = 0xDCDCDC;     // RGB(220, 220, 220)
inline constexpr COLORREF kHeadingColour = 0x16191D;   // RGB(29, 25, 22)
inline constexpr COLORREF kDisabledText = 0x808080;    // RGB(128, 128, 128)
inline constexpr COLORREF kLineDark = 0x5D5D5F;        // RGB(95, 93, 93)
inline constexpr COLORREF kLineLight = 0xD0D0D0;       // RGB(208, 208, 208)

// ---- texts ----
inline constexpr const WCHAR* kTextApply = u"적용하시겠습니까?";

}  // namespace setting
