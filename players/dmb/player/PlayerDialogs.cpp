// The player frame's dialogs: the safety warning, the options and the sound effect, run modally.
#include "players/dmb/player/PlayerDialogs.h"

#include "players/dmb/player/OptionDlg.h"
#include "players/dmb/player/SoundEffectDlg.h"
#include "players/dmb/player/WarningDlg.h"

namespace {
int RunWarning(CWnd* parent) {
    CWarningDlg dlg(parent);
    return static_cast<int>(dlg.DoModal());
}
int RunOptions(CWnd* parent) {
    COptionDlg dlg(parent);
    return static_cast<int>(dlg.DoModal());
}
int RunSoundEffect(CWnd* parent) {
    CSoundEffectDlg dlg(parent);
    return static_cast<int>(dlg.DoModal());
}
PlayerDialogs g_dialogs{&RunWarning, &RunOptions, &RunSoundEffect};
}  // namespace

PlayerDialogs& TDmbDialogs() { return g_dialogs; }
