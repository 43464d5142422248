// The daemon's window class and its two dialog templates (the hidden main dialog, the reminder).
#include <mutex>

#include "platform/afx/afxwin.h"
#include "vehiclelog/services/daemon/DeamonDefs.h"
#include "vehiclelog/services/service_names.h"

BOOL RegisterDeamonResources() {
    static std::once_flag once;
    static BOOL registered = FALSE;
    std::call_once(once, [] {
        WNDCLASSW wc{};
        wc.style = kDeamonClassStyle;
        wc.lpfnWndProc = DefDlgProcW;
        wc.cbWndExtra = kDeamonClassExtra;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = vlogsvc::kDeamonName;
        registered = AfxRegisterClass(&wc);

        // The main dialog never shows: it is made hidden, off the screen, and it never takes the
        // activation from the program in front (not even while the modal run shows it).
        AfxDlgTemplate main;
        main.pixels = true;
        main.x = -1;
        main.y = -1;
        main.cx = 1;
        main.cy = 1;
        main.style = WS_POPUP;
        main.exStyle = WS_EX_APPWINDOW | WS_EX_NOACTIVATE;
        main.title = vlogsvc::kDeamonName;
        main.className = vlogsvc::kDeamonName;
        AfxRegisterDialogTemplate(IDD_ODOLINEPLUS_DEAMON, main);

        // The reminder: placed and shown by its own initialisation.
        AfxDlgTemplate spare;
        spare.pixels = true;
        spare.cx = 576;
        spare.cy = 352;
        spare.style = WS_POPUP;
        AfxRegisterDialogTemplate(IDD_SPAREPOPUP_DLG, spare);
    });
    return registered;
}
