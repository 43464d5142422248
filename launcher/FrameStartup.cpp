// The launcher's start-up: OnCreate (home screen, resident programs, timer 10) and, 500 ms later,
// DoCreate (named events, the partition question, the rear-camera wait, watch threads, quick
// panel and volume window, GPS port, hot keys, TIMER_AUTORUN); the two start-up notices.
#include "launcher/LauncherFrame.h"

#include "common/ipc/names.h"
#include "launcher/LPopUpDlg.h"
#include "platform/core/debug.h"

int CLauncherFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    SetWindowText(hu::ipc::kWndLauncher);
    // TODO(frame): the start-up sequence: the quick-view event and thread priority, the flags, mute
    // and time into m_mi, the icon rectangles, InitHomeScreen under the start-up lock, the font
    // link, the resident programs in their order, the tables, the power pop-up and mute window,
    // Snapgrab and Feedwarden, "PIC1:", the black-box link, the decoder-filter tool, UseTailLight,
    // timer 10.
    return 0;
}

int CLauncherFrame::DoCreate() {
    // TODO(frame): the delayed start-up stage (events, CheckDataPartition, watch threads, the
    // bounded rear-camera wait, power-key thread, sound settings, quick panel and volume window,
    // folders, the storage watch, battery mode left over, brightness, remote keys, automatic
    // volume, AV-out, GPS port, hot keys, light sensor, TIMER_AUTORUN).
    return 0;
}

int CLauncherFrame::CheckDataPartition() {
    // TODO(frame): ask "VxTpegBackup" (1424, 5000 ms); on 1 and a yes, post 1425.
    m_bPartitionAsked = TRUE;
    return 0;
}

BOOL CLauncherFrame::ShowStartupNotice(int kind) {
    // TODO(frame): CLPopUpDlg over the whole screen with the kind's title and text; on the first
    // button set m_bClosePopup and DoAutoRun. A refusal ends the input wait.
    (void)kind;
    return FALSE;
}

void CLauncherFrame::DoAutoRun() {
    // TODO(frame): arm TIMER_AUTORUN once when m_bClosePopup is set and m_bDoAutoRun is clear.
}
