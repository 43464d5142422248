// The frame's power and backlight messages: external power, battery critical, the power-off
// cancel and system-off, the light sensor and the touch lock.
#include "launcher/LauncherFrame.h"

#include "common/ipc/messages.h"
#include "launcher/FrameDevice.h"
#include "launcher/FrameRules.h"
#include "launcher/PopUpDlgPwr.h"
#include "launcher/PowerOff.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"

// Reacts to changes in external power, battery, light sensor and touch lock by showing the battery
// popup, setting the backlight or powering off. Attaching and detaching share a removal counter:
// each detach raises it and an attach clears it, so only detaches with no attach between them add
// up. An attach also drops a battery warning that was held back during start-up. Light sensor
// steps only set a target level and start a timer, while the touch lock saves the current level
// and puts it back on unlock.
void CLauncherFrame::OnAcAttached() {
    ShowBattModePopup(PWR_MODE_AC_CONNECTED);
    m_nACRemovals = 0;
    DoChangeACStatus(0);
    m_bBatteryCritical = 0;
}

void CLauncherFrame::OnAcDetached() {
    NKDbgPrintfW(u"[LAUNCHER] external power removed\r\n");
    ShowBattModePopup(PWR_MODE_AC_REMOVED);
    ++m_nACRemovals;
    DoChangeACStatus(1);
    if (m_nACRemovals > 3) {
        // The fourth removal without a connection in between: the unit goes off at once.
        NKDbgPrintfW(u"[LAUNCHER] external power removed %d times: power off\r\n", m_nACRemovals);
        IPowerOffActions* actions = m_pPopUpDlgPwr ? m_pPopUpDlgPwr->m_pActions : nullptr;
        // The popup's own actions are used when the popup exists and has them; otherwise
        // DevicePowerOffActions() supplies them.
        RunPowerOff(actions ? *actions : DevicePowerOffActions(), PowerOffSequence::AcRemovedFourth);
    }
}

void CLauncherFrame::OnBatteryCritical() {
    if (m_bWaitAutorun) {
        // Played once the start-up is over (the auto-run step posts it again).
        m_bBatteryCritical = 1;
        return;
    }
    NKDbgPrintfW(u"[LAUNCHER] WM_BATTERY_CRITICAL\r\n");
    m_cFuncMgr.PlayLauncherSound(1);
}

void CLauncherFrame::OnPowerOffCancel() {
    NKDbgPrintfW(u"[LAUNCHER] power-off cancelled by a tap\r\n");
    if (m_bBattPopupPending) {
        // Cleared before the popup is shown, so one held-back popup appears once and a later
        // cancel does not repeat it.
        m_bBattPopupPending = FALSE;
        ShowBattModePopup(PWR_MODE_AC_REMOVED);
    }
    StartTripIfPresent();
    // The power-key countdown had let the black box go.
    m_cFuncMgr.ConnectBlackBox();
}

void CLauncherFrame::OnSystemOff() {
    ::PostMessageW(HWND_BROADCAST, WM_LAUN_POWER_BATTERY, 0, 0);
    ShowBattModePopup(PWR_MODE_SAVING);
}

void CLauncherFrame::OnLightSensor(WPARAM step) {
    if (m_cFuncMgr.m_nLCDBKLChangeMode != 2) return;
    // Valid steps are 0 to 10. WPARAM is unsigned, so a negative step arrives as a huge number and
    // is refused here too.
    if (step > 10) {
        NKDbgPrintfW(u"[LAUNCHER] WM_OS_LIGHT_SENSOR %u: no such step\r\n", static_cast<unsigned>(step));
        return;
    }
    m_nLSensorStep = static_cast<int>(step);
    BOOL opened = FALSE;
    DWORD raw = 0;
    LaunDeviceControl(kDevBacklight, IOCTL_BKL_GET_LEVEL, nullptr, 0, &raw, sizeof raw, OPEN_EXISTING, &opened);
    if (!opened) return;
    const int level = static_cast<int>(raw);
    // The driver's DWORD is read as signed; a negative level is replaced by 2.
    m_nBklCurLevel = level < 0 ? 2 : level;
    m_nBklMax = m_cFuncMgr.GetMaxBright();
    m_nBklMin = m_cFuncMgr.GetMinBright();
    // The previous target goes in along with the new step, so the result can depend on both.
    m_nBklTarget = laun::LightSensorTarget(m_nLSensorStep, m_nBklMax, m_nBklMin, m_nBklTarget);
    // Restarting the timer puts the next step a full kBklStepMs after the latest sensor message.
    KillTimer(TIMER_BKL_STEP);
    SetTimer(TIMER_BKL_STEP, kBklStepMs);
}

void CLauncherFrame::OnTouchLock() {
    // A second lock must stop here: it would read the level again after the dimming to 10, and the
    // unlock could then restore the dimmed level.
    if (m_bSetTouchLock) {
        NKDbgPrintfW(u"[LAUNCHER] touch lock: already locked\r\n");
        return;
    }
    m_bSetTouchLock = TRUE;
    m_nCurBriVal = m_cFuncMgr.GetACBacklightLevel();
    CLaunFunction::SetBacklightLevel(10, TRUE);
}

void CLauncherFrame::OnTouchUnlock() {
    if (!m_bSetTouchLock) {
        NKDbgPrintfW(u"[LAUNCHER] touch unlock: not locked\r\n");
        return;
    }
    CLaunFunction::SetBacklightLevel(m_nCurBriVal, TRUE);
    m_bSetTouchLock = FALSE;
}
