// CBoxwardenApp: Boxwarden's application object: one instance (the mutex "Boxwarden"), the hidden
// frame.
#include "platform/afx/afxres.h"
#include "platform/afx/afxwin.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "utilities/boxwarden/MainFrame.h"

// Starts the program: a named mutex turns a second instance away, then the frame is created and
// kept hidden, and its creation handler opens the recorder link.
class CBoxwardenApp : public CWinApp {
public:
    CBoxwardenApp() : CWinApp(u"Boxwarden") {}
    BOOL InitInstance() override {
        m_hMutex = ::CreateMutexW(nullptr, TRUE, u"Boxwarden");
        // Read straight after CreateMutexW, because a later call could overwrite the error code.
        if (::GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;
        AfxRegisterString(128, u"Boxwarden");
        auto* frame = new CMainFrame;
        m_pMainWnd = frame;
        if (!frame->LoadFrame(128, WS_OVERLAPPED)) {
            m_pMainWnd = nullptr;
            return FALSE;
        }
        frame->ShowWindow(SW_HIDE);
        return TRUE;
    }

private:
    HANDLE m_hMutex = nullptr;
};

CBoxwardenApp theApp;
