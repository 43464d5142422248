// The frame's messages about the quick panel and the settings: showing and hiding the panel, its
// level buttons, brightness and volume re-applied after the settings pages, remote type, mute
// from other programs, the content-service switch.
#include "launcher/LauncherFrame.h"

#include "platform/core/debug.h"

void CLauncherFrame::OnRunMulti(WPARAM show) {
    // TODO(frame): show (foreground tests, census, UpdateProgramButtons, live-view button,
    // RefreshAll) or hide (brightness and volume re-applied).
    (void)show;
}

void CLauncherFrame::OnLevelChanged(UINT message, WPARAM item, LPARAM level) {
    // TODO(frame): 1305 / 1309: the panel's step buttons (CMultiWnd::UpdateStepButtons).
    (void)message;
    (void)item;
    (void)level;
}

void CLauncherFrame::OnSetVolumeLevel(WPARAM which, LPARAM level) {
    // TODO(frame): 1260: speaker and external, speaker, or earphone level.
    (void)which;
    (void)level;
}

void CLauncherFrame::OnSettingScreenOpen() {
    // TODO(frame): brightness editing on; the light-sensor use.
}

void CLauncherFrame::OnSettingScreenClose() {
    // TODO(frame): brightness re-applied by mode.
}

void CLauncherFrame::OnSettingSoundOpen() {
    // TODO(frame): sound editing on; SuspendWatchSpeedVolume.
}

void CLauncherFrame::OnSettingSoundClose() {
    // TODO(frame): the 1305 broadcasts; the speed-dependent volume and the GPS port.
}

void CLauncherFrame::OnSettingChangeRemoteType() {
    // TODO(frame): remote keys := (Remocon Type is 0).
}

void CLauncherFrame::OnAppMute(WPARAM state, LPARAM marker) {
    // TODO(frame): NM_APP_MUTE from another program (1224 is the launcher's own).
    (void)state;
    (void)marker;
}

void CLauncherFrame::OnContivoOnOff(WPARAM on) {
    // TODO(frame): ContivoOnOff and the GPS port, on a change only.
    (void)on;
}
