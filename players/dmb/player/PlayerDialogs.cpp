// The player frame's dialogs: the safety warning, the options and the sound effect, run modally.
#include "players/dmb/player/PlayerDialogs.h"

#include "players/dmb/player/OptionDlg.h"
#include "players/dmb/player/SoundEffectDlg.h"
#include "players/dmb/player/TDmbPopUp.h"
#include "players/dmb/player/WarningDlg.h"

namespace {
// The dialogs' buttons hold pictures of surfaces the dialogs declare after them (so free first):
// the buttons let go of them while the surfaces still exist.
template <class Dlg>
int Run(CWnd* parent) {
    Dlg dlg(parent);
    const int result = static_cast<int>(dlg.DoModal());
    for (CUBtn& b : dlg.m_btn) b.DestroyWindow();
    return result;
}
int RunPopUp(CTDmbPopUpDlg* popUp, int) { return static_cast<int>(popUp->DoModal()); }
PlayerDialogs g_dialogs{&Run<CWarningDlg>, &Run<COptionDlg>, &Run<CSoundEffectDlg>, &RunPopUp};
}  // namespace

PlayerDialogs& TDmbDialogs() { return g_dialogs; }
