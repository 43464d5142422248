// CChimeonApp: Chimeon's application object: one instance (the mutex "Chimeon"), the hidden frame.
#include "platform/afx/afxres.h"
#include "platform/afx/afxwin.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "utilities/chimeon/MainFrame.h"

// Lets one instance run at a time and gives it a hidden main frame, whose window handlers and
// threads do the rest of the work.
class CChimeonApp : public CWinApp {
public:
    CChimeonApp() : CWinApp(u"Chimeon") {}
    BOOL InitInstance() override {
        HANDLE mutex = ::CreateMutexW(nullptr, TRUE, u"Chimeon");
        // The name's existence decides, not ownership of the mutex, so the error code must be read
        // before another call can overwrite it.
        const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
        if (mutex) ::ReleaseMutex(mutex);
        if (existed) return FALSE;
        AfxRegisterString(128, u"Chimeon");
        auto* frame = new CMainFrame;
        m_pMainWnd = frame;
        if (!frame->LoadFrame(128, WS_OVERLAPPED)) {
            m_pMainWnd = nullptr;
            return FALSE;
        }
        frame->ShowWindow(SW_HIDE);
        return TRUE;
    }
};

CChimeonApp theApp;
