// The player frame's way into its dialogs (the safety warning, the options, the sound effect) and
// its pop-up questions: one call each, returning the dialog's result; tests replace them.
#pragma once

#include "platform/afx/afxwin.h"

using PlayerDialogFn = int (*)(CWnd* parent);
class CTDmbPopUpDlg;
// Runs a pop-up filled for a kind (its text in the pop-up) and gives its answer.
using PlayerPopUpFn = int (*)(CTDmbPopUpDlg* popUp, int kind);
struct PlayerDialogs {
    PlayerDialogFn warning;
    PlayerDialogFn options;
    PlayerDialogFn soundEffect;
    PlayerPopUpFn popUp;
};
PlayerDialogs& TDmbDialogs();
