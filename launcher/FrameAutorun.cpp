// The frame's timers: the auto-run steps (TIMER_AUTORUN, TIMER_AUTORUN_SD), the storage card's
// first examination (DoSDProc, factory tools), and the periodic work of the timer table.
#include "launcher/LauncherFrame.h"

#include "platform/core/debug.h"

void CLauncherFrame::OnTimer(UINT_PTR id) {
    // TODO(frame): the timer table: 10 DoCreate, 11 DoAutoRunStep, 16 the position broadcast,
    // 17 the main-run wait, 22 DoAutoRunSDStep, 40 PublishNaviFix, 45/46 the clock, 60
    // DoBacklightStep, 61 the speed volume, 80 TIMER_SAVETTFF.
    if (id == TIMER_DOCREATE) KillTimer(TIMER_DOCREATE);
    CFrameWnd::OnTimer(id);
}

int CLauncherFrame::DoSDProc() {
    // TODO(frame): the verbose-log switch file, CopyTpegData, RunFactoryTools (card tools only
    // when trusted), the folder "SDMMC\Infocask", TIMER_AUTORUN_SD.
    return 0;
}

BOOL CLauncherFrame::RunFactoryTools() {
    // TODO(frame): Factest / IdScribe / SerialScribe on "SDMMC" then "USB Disk"; start only a
    // trusted card program; close the launcher after a start.
    return FALSE;
}

void CLauncherFrame::StartTripIfPresent() {
    // TODO(frame): start program row 16 when its file is on the card.
}

void CLauncherFrame::DoAutoRunStep() {
    // TODO(frame): auto-run step 1: the T-DMB player for Autorun 2, the battery-critical
    // re-post, the five brightness broadcasts, end of the input wait.
    KillTimer(TIMER_AUTORUN);
}

void CLauncherFrame::DoAutoRunSDStep() {
    // TODO(frame): auto-run step 2: the update offer (188), the trip program, the vehicle-log
    // reminder (2509), the Autorun table.
    KillTimer(TIMER_AUTORUN_SD);
}

void CLauncherFrame::DoBacklightStep() {
    // TODO(frame): one step of the light-sensor backlight toward m_nBklTarget through "BKL1:".
    KillTimer(TIMER_BKL_STEP);
}

void CLauncherFrame::FetchAutorunSettings() {
    // TODO(frame): fill m_nTarvoAutoRoute, m_nTarvoDataPresent and m_nAutorun while still -1.
}
