// The player frame's way into its dialogs (the safety warning, the options, the sound effect): one
// call each, returning the dialog's result; tests replace them.
#pragma once

#include "platform/afx/afxwin.h"

using PlayerDialogFn = int (*)(CWnd* parent);
struct PlayerDialogs {
    PlayerDialogFn warning;
    PlayerDialogFn options;
    PlayerDialogFn soundEffect;
};
PlayerDialogs& TDmbDialogs();
