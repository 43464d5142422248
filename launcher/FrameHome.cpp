// The home screen's drawing: the composition and background surfaces, icons with the focus pulse
// and the pressed frame, the sound and Wi-Fi indicators, the digital and analogue clock, the
// animation thread and the wait cursor.
#include "launcher/LauncherFrame.h"

#include "platform/core/debug.h"
#include "platform/gdi/gdi.h"

BOOL CLauncherFrame::InitHomeScreen() {
    // TODO(screens): surfaces, background, indicators, clock; BuildKeyMap; drawing lock,
    // launcher-active event and the animation thread (these also when main_bg.png is missing).
    return FALSE;
}

BOOL CLauncherFrame::LoadIndicatorImages() {
    // TODO(screens): the sound, Wi-Fi, Bluetooth, digit, AM/PM and clock-centre surfaces.
    return FALSE;
}

BOOL CLauncherFrame::LoadButtonImages() {
    // TODO(screens): focus and press skins, work surfaces, the nine icon rectangles, images loaded.
    return FALSE;
}

void CLauncherFrame::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // TODO(screens): copy the composition surface (800 x 480); log the first paint.
    RECT all{0, 0, 800, 480};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::EndPaint(m_hWnd, &ps);
}

void CLauncherFrame::UpdateBgMove(BOOL showNow) {
    // TODO(screens): move the focus frame from m_nIdxBtnOld to m_nIdxBtnSel.
    (void)showNow;
}

int CLauncherFrame::DrawPressed() {
    // TODO(screens): the pressed frame on m_nIdxBtnSel while m_bPressed is set.
    return 0;
}

int CLauncherFrame::DrawFocusFrame() {
    // TODO(screens): one step of the focus pulse (alpha table by m_nAniStep).
    return 0;
}

void CLauncherFrame::DrawSoundIndicator() {
    // TODO(screens): DrawWiFiIndicator, then the sound indicator when the mute state changed.
}

void CLauncherFrame::DrawWiFiIndicator() {
    // TODO(screens): the Wi-Fi or Bluetooth frame from Software\Vantelric\WiFi.
}

void CLauncherFrame::DrawClock(int hour, int minute) {
    // TODO(screens): digits, AM/PM, rotated needles, centre.
    m_nLastHour = hour;
    m_nLastMinute = minute;
}

void CLauncherFrame::UpdateClock(BOOL force) {
    // TODO(screens): draw the local time when forced or when the hour or minute changed.
    (void)force;
}

int CLauncherFrame::SetWaitCursor(int on) {
    // TODO(screens): the animated cursor of Spinres.dll (IDC_WAIT without it), or no cursor.
    return on == 0 || on == 1 ? 1 : 0;
}

void CLauncherFrame::ReleaseObjects() {
    // TODO(screens): end the animation thread, close the launcher-active event, delete the locks,
    // free the surfaces and the wait-cursor library.
}

UINT CLauncherFrame::AnimationThreadProc(LPVOID frame) {
    // TODO(screens): the focus pulse, one step per 150 ms while the launcher-active event is set.
    (void)frame;
    return 0;
}
