// COdolinePlus_Deamon_GasPopupApp: single instance through its mutex; a second start brings the
// open question forward and ends.
#include "vehiclelog/services/gaspopup/GasPopupApp.h"

#include "platform/core/debug.h"
#include "platform/core/sync.h"
#include "vehiclelog/services/gaspopup/OdolinePlus_Deamon_GasPopupFrm.h"
#include "vehiclelog/services/service_names.h"

// Starts the refuelling question as a single running copy. InitInstance uses one name for the
// mutex, the window search and the new frame's title, which is how a second start finds the first
// one's window. Once the frame is shown, it handles the question itself.
COdolinePlus_Deamon_GasPopupApp::COdolinePlus_Deamon_GasPopupApp() : CWinApp(vlogsvc::kGasPopupName) {}

BOOL COdolinePlus_Deamon_GasPopupApp::InitInstance() {
    m_hMutex = ::CreateMutexW(nullptr, FALSE, vlogsvc::kGasPopupName);
    // CreateMutexW also succeeds when the name exists already; the last error alone tells the
    // cases apart, so no other call may come in between.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND open = ::FindWindowW(nullptr, vlogsvc::kGasPopupName)) ::SetForegroundWindow(open);
        return FALSE;
    }
    auto* frame = new COdolinePlus_Deamon_GasPopupFrm;
    const CRect rc(COdolinePlus_Deamon_GasPopupFrm::kLeft, COdolinePlus_Deamon_GasPopupFrm::kTop,
                   COdolinePlus_Deamon_GasPopupFrm::kLeft + COdolinePlus_Deamon_GasPopupFrm::kWidth,
                   COdolinePlus_Deamon_GasPopupFrm::kTop + COdolinePlus_Deamon_GasPopupFrm::kHeight);
    if (!frame->Create(nullptr, vlogsvc::kGasPopupName, WS_POPUP, rc)) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon_GasPopup] the window cannot be made\r\n"));
        return FALSE;
    }
    m_pMainWnd = frame;
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
}
