// Home-screen input: touch, keys and focus moves, the hot keys and remote F keys, the mute switch,
// the switch between battery and external-power settings, and the power-key thread.
#include "launcher/LauncherFrame.h"

#include "platform/core/debug.h"

DWORD CLauncherFrame::RegisterHotKeys(HWND hwnd) {
    // TODO(frame): kLaunHotKeys in order, the first nine as a chain; the last error or 0.
    (void)hwnd;
    return 0;
}

int CLauncherFrame::UnregisterHotKeys(HWND hwnd) {
    // TODO(frame): kLaunHotKeyUnregisterOrder: unregister each hot key, delete its atom.
    (void)hwnd;
    return 1;
}

int CLauncherFrame::OnHotKey(WPARAM wParam, LPARAM lParam) {
    // TODO(frame): the refusals, the blocked foreground titles, the remote-only keys, the actions.
    (void)wParam;
    (void)lParam;
    return 0;
}

void CLauncherFrame::OnRemoteFKey(int key) {
    // TODO(frame): the assignment of F1-F4 and its action.
    (void)key;
}

int CLauncherFrame::RunIcon(int icon) {
    // TODO(frame): IconToProgram, the card checks (notices 10, 11), ExcuteProgram.
    (void)icon;
    return 0;
}

int CLauncherFrame::MoveFocus(int target) {
    // TODO(frame): under the drawing lock: old := sel, sel := target, UpdateBgMove(1), step 5.
    (void)target;
    return 0;
}

int CLauncherFrame::MoveFocusLeft() { return MoveFocus(m_cKeyMap.GetLeft(m_nIdxBtnSel)); }
int CLauncherFrame::MoveFocusUp() { return MoveFocus(m_cKeyMap.GetUp(m_nIdxBtnSel)); }
int CLauncherFrame::MoveFocusRight() { return MoveFocus(m_cKeyMap.GetRight(m_nIdxBtnSel)); }
int CLauncherFrame::MoveFocusDown() { return MoveFocus(m_cKeyMap.GetDown(m_nIdxBtnSel)); }

void CLauncherFrame::StartMainRunWait() {
    // TODO(frame): arm timer 17 once.
}

void CLauncherFrame::StopMainRunWait() {
    // TODO(frame): kill timer 17 when armed.
}

int CLauncherFrame::SetMuteState(int mode) {
    // TODO(frame): toggle/set, the two broadcasts, SetMute, the notice, levels, m_mi, indicators.
    (void)mode;
    return 1;
}

int CLauncherFrame::DoChangeACStatus(int battery) {
    // TODO(frame): save / restore the settings under Software\Vantelric\Launcher\Batt.
    (void)battery;
    return 1;
}

void CLauncherFrame::BuildKeyMap() {
    // TODO(frame): the nine records of the home screen's focus table.
}

int CLauncherFrame::StartRow(int row, const WCHAR* cmdLine) {
    // TODO(frame): CheckExcutableApp, ExcuteProgram (and the quick panel's started flag) or ShowNotice.
    (void)row;
    (void)cmdLine;
    return 0;
}

void CLauncherFrame::OnVolumeKey(int delta) {
    // TODO(frame): DualSndOut / EarJack / speaker level step, click, ShowVolume.
    (void)delta;
}

void CLauncherFrame::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    // TODO(frame): focus moves and volume keys unless m_bWaitAutorun.
    CFrameWnd::OnKeyDown(ch, repeat, flags);
}

void CLauncherFrame::OnKeyUp(UINT ch, UINT repeat, UINT flags) {
    // TODO(frame): Enter presses the focused icon.
    CFrameWnd::OnKeyUp(ch, repeat, flags);
}

void CLauncherFrame::OnLButtonDown(UINT flags, CPoint pt) {
    // TODO(frame): capture; press the icon under the point (a flag, not the lock, across messages).
    CFrameWnd::OnLButtonDown(flags, pt);
}

void CLauncherFrame::OnMouseMove(UINT flags, CPoint pt) {
    // TODO(frame): leaving or re-entering the pressed icon.
    CFrameWnd::OnMouseMove(flags, pt);
}

void CLauncherFrame::OnLButtonUp(UINT flags, CPoint pt) {
    // TODO(frame): the waits, RunIcon, the main-run wait; release the capture.
    CFrameWnd::OnLButtonUp(flags, pt);
}

void CLauncherFrame::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CFrameWnd::OnActivate(state, other, minimized);
    // TODO(frame): inactive: main-run wait, clock timer, auto-upgrade wait; active: the
    // launcher-active event, UpdateBgMove, timer 46.
}

DWORD CLauncherFrame::ThreadWatchPowerKeyProc(LPVOID frame) {
    // TODO(frame): wait on "EVENT_POWERKEY_PRESSED"; post WM_LAUN_POWERKEY_PRESSED to the frame.
    (void)frame;
    return 0;
}
