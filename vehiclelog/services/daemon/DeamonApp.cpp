// COdolinePlusDeamonApp: single instance through the mutex "OdolinePlus_Deamon", then the dialog.
#include "vehiclelog/services/daemon/DeamonApp.h"

#include "platform/core/debug.h"
#include "platform/core/sync.h"
#include "vehiclelog/services/daemon/DeamonDefs.h"
#include "vehiclelog/services/daemon/OdolinePlus_Deamon.h"
#include "vehiclelog/services/service_names.h"

COdolinePlusDeamonApp::COdolinePlusDeamonApp() : CWinApp(vlogsvc::kDeamonName) {}

BOOL COdolinePlusDeamonApp::InitInstance() {
    m_hMutex = ::CreateMutexW(nullptr, FALSE, vlogsvc::kDeamonName);
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        // The running daemon's window is hidden and never activated: nothing comes up.
        if (HWND running = ::FindWindowW(nullptr, vlogsvc::kDeamonName)) ::SetForegroundWindow(running);
        RETAILMSG(1, (u"[OdolinePlus_Deamon] already running\r\n"));
        return FALSE;
    }
    if (!RegisterDeamonResources()) {
        RETAILMSG(1, (u"Class Registration Failed\n"));
        return FALSE;
    }
    COdolinePlus_Deamon dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
