// The frame's notices: a message text in the launcher's pop-up, the mute notice and the entry to
// the power pop-up.
#include "launcher/LauncherFrame.h"

#include "common/ui/PopUpDlg.h"
#include "launcher/PopUpDlgPwr.h"
#include "platform/core/debug.h"

BOOL CLauncherFrame::ShowNotice(int code) {
    // TODO(screens): TRUE at once while the camera viewer runs with the rear camera on top (a
    // question then counts as "no" for code 188); the text (191 from the refused pair); the
    // pop-up record by code; the launcher's CPopUpDlg modally.
    (void)code;
    return FALSE;
}

void CLauncherFrame::ShowMuteNotice(int code) {
    // TODO(screens): codes 22 and 23: CMuteWnd::SetMessage (1000 ms) and ShowMessage; show it and
    // bring it forward when it was hidden.
    (void)code;
}

int CLauncherFrame::ShowBattModePopup(int mode) {
    // TODO(screens): the rules of modes 0-4 (the pending flag, the countdown that runs, the
    // black-box link for mode 3); mode 1 plays sound 1 only.
    (void)mode;
    return 1;
}
