// The Snapgrab window: hidden, it captures the screen on the launcher's 13824 and, when that fails,
// shows the small notice for 2.5 or 3 seconds.
#pragma once

#include "platform/windowing/winuser.h"

namespace snapgrab {

inline constexpr const WCHAR* kClass = u"SNAPGRAB";
inline constexpr const WCHAR* kTitle = u"Snapgrab";
inline constexpr UINT_PTR kNoticeTimer = 797;
inline constexpr int kNoticeW = 350, kNoticeH = 150;

inline constexpr const WCHAR* kTextNoSpace =
    u"SD카드에 캡쳐 이미지를 저장할 공간이\r\n부족합니다.\r\n타르보의 안정적인 동작을 위해 최소 10MB의 여유 공간이 필요합니다.";
inline constexpr const WCHAR* kTextNoCard = u"SD카드가 없거나 쓰기 방지가 되어 있어\r\n캡쳐 이미지를 저장할 수 없습니다.";

// The installed launcher, the one program whose capture requests (13824) are taken.
inline constexpr const WCHAR* kLauncherProgram = u"\\ResidentFlash\\Launcher\\Launcher.exe";
// Whether process `sender` may ask for a capture: it runs the installed launcher.
bool CaptureRequestAccepted(DWORD sender);

// Registers the class and creates the hidden window; NULL on failure.
HWND CreateSnapgrabWindow(HINSTANCE instance);
// How long the notice of a capture result stays (ms), and its text.
DWORD NoticeMs(int result);
const WCHAR* NoticeText(int result);

}  // namespace snapgrab
