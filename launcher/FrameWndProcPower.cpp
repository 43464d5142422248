// The frame's power and backlight messages: external power, battery critical, the power-off
// cancel and system-off, the light sensor and the touch lock.
#include "launcher/LauncherFrame.h"

#include "launcher/PowerOff.h"
#include "platform/core/debug.h"

void CLauncherFrame::OnAcAttached() {
    // TODO(frame): ShowBattModePopup(2), removals := 0, DoChangeACStatus(0), battery critical off.
}

void CLauncherFrame::OnAcDetached() {
    // TODO(frame): ShowBattModePopup(0), count, DoChangeACStatus(1); the fourth removal powers off
    // (RunPowerOff, PowerOffSequence::AcRemovedFourth).
}

void CLauncherFrame::OnBatteryCritical() {
    // TODO(frame): sound 1, or keep it for the end of start-up.
}

void CLauncherFrame::OnPowerOffCancel() {
    // TODO(frame): the pending removal's pop-up, the trip program, the black-box link.
}

void CLauncherFrame::OnSystemOff() {
    // TODO(frame): broadcast 1270, ShowBattModePopup(4).
}

void CLauncherFrame::OnLightSensor(WPARAM step) {
    // TODO(frame): brightness mode 2: read "BKL1:", the target, timer 60.
    (void)step;
}

void CLauncherFrame::OnTouchLock() {
    // TODO(frame): save ACBacklightLevel, store 10 with the event.
}

void CLauncherFrame::OnTouchUnlock() {
    // TODO(frame): restore the saved level with the event.
}
