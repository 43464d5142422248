// Camvista's numbers and names: control ids, timers, private messages, registry keys and values,
// skin paths and the colours of its screens.
#pragma once

#include "platform/core/types.h"

// Controls of the frame, the video window and the volume windows.
enum : UINT {
    IDC_CAM_CLOSE = 1000,
    IDC_CAM_AUTOSTART = 1001,
    IDC_CAM_RATIO = 1002,
    IDC_CAM_VOLUME = 1003,
    IDC_CAM_FULLSCREEN = 1005,
    IDC_CAM_VIDEOAREA = 1006,
    IDC_CAM_REARCLOSE = 1007,
    IDC_VOL_PLUS = 1010,
    IDC_VOL_MINUS = 1011,
    IDC_VOL_MUTE = 1012,
    IDC_POPUP_BTN = 2000,
    IDW_CAM_SCREEN = 1002,
    IDW_CAM_SLIDER = 1003,
    IDW_CAM_POPUP = 1004,
};

// The frame's timers.
enum : UINT_PTR {
    TIMER_CLOCK = 2,
    TIMER_START_CHECK = 3,
    TIMER_HANDOVER = 4,
    TIMER_FOCUS = 5,
    TIMER_BACKLIGHT = 6,
};

// Messages the program's own windows post to the frame.
inline constexpr UINT WM_CAM_SLIDER_HIDDEN = 3025;  // wParam level, lParam mute
inline constexpr UINT WM_CAM_FOCUS_VIDEO = 3026;
inline constexpr UINT WM_CAM_FOCUS_FULL = 3027;
// Messages of others the frame takes without a name in common/ipc.
inline constexpr UINT WM_CAM_STOP_VIDEO_REQ = 1972;
inline constexpr UINT WM_CAM_IGNORED_1394 = 1394;

#ifndef VK_VOLUME_DOWN
#define VK_VOLUME_DOWN 0xAE
#define VK_VOLUME_UP 0xAF
#endif

// Unit keys.
inline constexpr UINT VK_UNIT_CLOSE = 209;
inline constexpr UINT VK_UNIT_CLOSE2 = 214;
inline constexpr UINT VK_UNIT_LEFT = 215;
inline constexpr UINT VK_UNIT_RIGHT = 216;

namespace cam {

// The application's mode (CCamvistaApp::m_bAutoRun), which every window reads: 1 rear camera, 0 AV input.
extern BYTE g_bAutoRun;

inline constexpr const WCHAR* kTitle = u"Camvista";
inline constexpr const WCHAR* kArgAutorun = u"AV_AUTORUN";
inline constexpr const WCHAR* kEventAvinClosed = u"EVENT_AVIN_MBE_CLOSED";
inline constexpr const WCHAR* kWndTelvisto = u"Telvisto";
inline constexpr const WCHAR* kWndMaclinko = u"Maclinko";
inline constexpr const WCHAR* kWndBackview = u"Backview";

// Registry (HKLM), as the keys are spelled where they are used.
inline constexpr const WCHAR* kKeyVantelric = u"SoftWare\\Vantelric";
inline constexpr const WCHAR* kKeyCamvista = u"SoftWare\\Vantelric\\Camvista";
inline constexpr const WCHAR* kKeyCamvistaAuto = u"Software\\Vantelric\\Camvista";
inline constexpr const WCHAR* kKeyBackview = u"Software\\Vantelric\\Backview";
inline constexpr const WCHAR* kKeySetting = u"SoftWare\\Vantelric\\Setting";
inline constexpr const WCHAR* kKeyVport = u"Drivers\\Display\\VPORT";
inline constexpr const WCHAR* kKeyBacklight = u"ControlPanel\\BackLight";

inline constexpr const WCHAR* kDevCapture = u"VxV1:";
inline constexpr const WCHAR* kDevMicom = u"PIC1:";
inline constexpr DWORD kIoctlCaptureOwner = 0xA0010010;

inline constexpr COLORREF kColorKey = RGB(248, 0, 248);
inline constexpr COLORREF kFocusColor = RGB(248, 80, 0);

// Skin.
inline constexpr const WCHAR* kCommon = u"\\ResidentFlash\\Common\\";
inline constexpr const WCHAR* kImages = u"\\ResidentFlash\\Camvista\\Images\\";
// As spelled where the volume windows load their pictures (the doubled backslash is the device's).
inline constexpr const WCHAR* kVolumeImages = u"\\ResidentFlash\\Common\\\\Volume\\";

}  // namespace cam
