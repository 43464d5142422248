// The frame's window procedure: the system-wide messages it hears (dispatch), the program starts
// other programs ask for, the card and black-box device notices, the navigation program's speed,
// end and first-fix messages, the update program, and the work the worker threads post.
#include "launcher/LauncherFrame.h"

#include "common/ipc/messages.h"
#include "platform/core/debug.h"

LRESULT CLauncherFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // TODO(frame): dispatch the handled messages (then the base procedure, except 1299, 1735 and
    // 1934 in the cases that return their own value); check the senders of the platform notices
    // and of the navigation fix.
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

BOOL CLauncherFrame::IsNoticeSenderTrusted(UINT message) {
    // TODO(frame): 13569/13570/13571/13826/13827 only from the system; 29969 from the system or
    // the launcher itself (wce::GetMessageSenderProcessId).
    (void)message;
    return FALSE;
}

BOOL CLauncherFrame::GetPortName(const DEV_BROADCAST_HDR* header, WCHAR* name, int size) {
    // TODO(frame): a port notice's name, copied within dbch_size and size.
    (void)header;
    if (name && size > 0) name[0] = 0;
    return FALSE;
}

void CLauncherFrame::OnDeviceChangeMsg(WPARAM event, LPARAM header) {
    // TODO(frame): "DSK2" arrival and removal (card programs, the live-view button), "MTK1:".
    (void)event;
    (void)header;
}

LRESULT CLauncherFrame::OnRunInfocask(WPARAM code) {
    // TODO(frame): busy flag, census, conflict group, code map, CheckExcutableApp, ExcuteProgram.
    (void)code;
    return 0;
}

LRESULT CLauncherFrame::OnDmbRunTarvo() {
    // TODO(frame): busy flag, CheckExcutableApp(0), ExcuteProgram(0).
    return 0;
}

LRESULT CLauncherFrame::OnTarvoNipDmb() {
    // TODO(frame): the bounded rear-camera wait, or the busy flag and CheckExcutableApp(2);
    // row 2 with "TARVO_RUNNING".
    return 0;
}

void CLauncherFrame::OnTarvoSpeed(WPARAM speed) {
    // TODO(frame): keep the speed; apply the speed-dependent volume unless held.
    (void)speed;
}

void CLauncherFrame::OnTarvoExit() {
    // TODO(frame): take the GPS port back; resume the speed volume.
}

void CLauncherFrame::OnTtffMsg(WPARAM wParam, LPARAM lParam) {
    // TODO(frame): first-fix timing; timer 80.
    (void)wParam;
    (void)lParam;
}

void CLauncherFrame::OnCnMsg(WPARAM wParam, LPARAM lParam) {
    // TODO(frame): write the GPS diagnostic log once.
    (void)wParam;
    (void)lParam;
}

void CLauncherFrame::OnUpdateRunning(WPARAM running) {
    // TODO(frame): the update-running flag; the cursor and the partition check after an end.
    (void)running;
}

void CLauncherFrame::OnRearCamWndZOrder(WPARAM onTop) {
    // TODO(frame): m_bRearCamTopmost := (wParam = 1).
    (void)onTop;
}

void CLauncherFrame::OnAvinSignal(BOOL on) {
    // TODO(frame): SetInputSignal and the 1294 broadcast.
    (void)on;
}

void CLauncherFrame::OnPowerKeyPressed() {
    // TODO(frame): unless the rear camera is on top, ShowBattModePopup(3).
}

void CLauncherFrame::OnRearCamStart() {
    // TODO(frame): start program row 9 with "AV_AUTORUN" for the AV-signal thread.
}

void CLauncherFrame::OnClockTick() {
    // TODO(frame): the quick panel's clock, then ApplyAutoBrightness for the clock thread's time.
}
