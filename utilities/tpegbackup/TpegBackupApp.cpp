// CTpegBackupApp: VxTpegBackup's application object: one instance (the mutex "VxTpegBackup"; a
// second start brings the first one's window forward), Fatshim linked, then the dialog.
#include "platform/afx/afxwin.h"
#include "platform/core/debug.h"
#include "platform/core/sync.h"
#include "utilities/tpegbackup/TpegBackupDefs.h"
#include "utilities/tpegbackup/TpegBackupDlg.h"

class CTpegBackupApp : public CWinApp {
public:
    CTpegBackupApp() : CWinApp(tpegbackup::kProgramName) {}
    BOOL InitInstance() override {
        m_hMutex = ::CreateMutexW(nullptr, FALSE, tpegbackup::kProgramName);
        if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            if (HWND running = ::FindWindowW(nullptr, tpegbackup::kProgramName)) ::SetForegroundWindow(running);
            return FALSE;
        }
        CTpegBackupDlg dlg;
        // Fatshim is linked by name: without it the program does not start.
        if (!dlg.LoadFatshim()) {
            RETAILMSG(1, (u"[VxTpegBackup] \\Windows\\Fatshim.dll cannot be loaded\r\n"));
            return FALSE;
        }
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;
    }

private:
    HANDLE m_hMutex = nullptr;
};

CTpegBackupApp theApp;
