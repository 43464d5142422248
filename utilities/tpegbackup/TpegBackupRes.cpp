// VxTpegBackup's dialog template: the hidden dialog with its progress list and two buttons.
#include <mutex>

#include "platform/afx/afxwin.h"
#include "utilities/tpegbackup/TpegBackupDefs.h"

using namespace tpegbackup;

BOOL RegisterTpegBackupResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Off the screen and never activated (the modal run shows it); no control takes the focus.
        AfxDlgTemplate dlg;
        dlg.pixels = true;
        dlg.x = -1;
        dlg.y = -1;
        dlg.cx = 1;
        dlg.cy = 1;
        dlg.style = WS_POPUP;
        dlg.exStyle = WS_EX_NOACTIVATE;
        dlg.title = kProgramName;
        dlg.items = {
            {u"LISTBOX", u"", IDC_LIST_LOG, 7, 7, 300, 150, WS_VISIBLE | WS_VSCROLL | WS_BORDER},
            {u"BUTTON", u"Write", IDC_BTN_WRITE, 7, 162, 80, 24, WS_VISIBLE},
            {u"BUTTON", u"Close", IDC_BTN_CLOSE, 227, 162, 80, 24, WS_VISIBLE},
        };
        AfxRegisterDialogTemplate(IDD_VXTPEGBACKUP_DIALOG, dlg);
    });
    return TRUE;
}
