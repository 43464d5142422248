// CMainFrame: creation (library, options, the first screen or the automatic start), the step windows
// it shows and its destruction (library freed, the other programs told, the object store restored).
#include "update/app/MainFrame.h"

#include "common/ipc/messages.h"
#include "platform/core/debug.h"
#include "platform/core/process.h"
#include "platform/core/sysinfo.h"
#include "platform/core/threads.h"
#include "platform/devices/trust/trust.h"
#include "update/app/DlgUpdate.h"
#include "update/app/OSUpdate.h"
#include "update/app/UpdateApp.h"
#include "update/app/UpdateDoc.h"
#include "update/app/UpdateFiles.h"
#include "update/app/UpdateMessages.h"
#include "update/app/UpdateVersion.h"

using namespace hu::update;

// Carries the frame from its creation to its end. OnCreate loads the update library, reads the
// options and checks the package, then either starts the update by itself or shows the start or
// data-error window. A press in a step window comes back as WM_CTRL_NOTIFY and leads to the same
// StartUpdateProcess call as the automatic start, with its status handed to SetUpdateComplete.
// m_nCurWnd records which step window a repaint brings up again. OnDestroy releases the library
// and sets the memory division back.
BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ACTIVATE()
    ON_WM_PAINT()
    ON_WM_SETFOCUS()
    ON_MESSAGE(WM_CTRL_NOTIFY, OnCtrlNotify)
    ON_MESSAGE(WM_UPDATE_START, OnUpdateStart)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
    m_ctx.productVersion = GetProductVersion();
    // The callback holds this frame's pointer, so it must not be called after the frame is gone.
    // FALSE selects the search mode of MicomFileCheck, which writes the name it finds into the
    // buffer: the caller must supply kTextField bytes.
    m_ctx.micomSearch = [this](char* name) { return MicomFileCheck(name, FALSE); };
}

CMainFrame::~CMainFrame() = default;

// A missing library or package does not fail the creation; only the base class's failure returns
// -1, which makes the window creation fail.
int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    ::PostMessageW(HWND_BROADCAST, WM_UPDATE_RUNNING, 1, 0);
    SetWindowText(u"VxUpdate");
    SetTitle(u"VxUpdate");

    // The library in the object store runs only when it is signed for its place like the program,
    // and it is loaded from the very bytes the check read.
    if (wce::CheckedCardProgram lib = wce::CheckCardProgram(u"\\VxUpdate.dll")) m_hUpdateDll = wce::LoadCheckedCardLibrary(lib);
    if (!m_hUpdateDll) UpdTrace("VxUpdate.dll File Not found [%u]", GetLastError());
    // Set even when the module is null: COSUpdate's calls then give their failure values.
    SetUpdateLibrary(m_hUpdateDll);

    // The options must be read before UpdateFileCheck runs, since it and PackageVersionCheck look
    // at them.
    ReadUpdateOption();
    FindRestoreFolder();

    auto& app = UpdateApp();
    if (app.m_bStartRecoveryAgent || app.m_bStartDemoLauncher) {
        if (UpdateFileCheck()) {
            UpdTrace("WM_UPDATE_START");
            // Posted rather than called, so that OnCreate returns before the update sequence
            // begins.
            PostMessage(WM_UPDATE_START);
        } else {
            ShowStartWnd(FALSE);
            UpdTrace("UpdateFileCheck return 0");
        }
        return 0;
    }
    ShowStartWnd(UpdateFileCheck());
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    // DoModal runs its own message loop, so OnCreate does not return until this dialog is closed.
    if (m_sOption.SYS_MODE) {
        CDlgUpdate dlg(this);
        if (dlg.DoModal() == IDCANCEL) PostMessage(WM_CLOSE);
    }
    return 0;
}

DWORD CMainFrame::ReadUpdateOption() {
    std::string text;
    ReadUpdateIni(&m_sOption, &text);
    // The options that switch a check of the package off count only in a file signed by a trusted
    // key, and only for the bytes read here.
    if (m_sOption.N_VER_CHECK || m_sOption.N_DOWNGRADE_CHECK) {
        std::array<std::uint8_t, 32> digest{};
        // Comparing digests ties the check to the text already parsed: if the file changed between
        // the two reads, the digests differ and both options are cleared.
        if (!wce::IsTrustedCardData(kUpdateIniPath.data(), &digest) || digest != Sha256Of(text)) {
            UpdTrace("[VxUpdate] VxUpdate.ini is not signed by a trusted key: N_VER_CHECK and N_DOWNGRADE_CHECK "
                     "not taken");
            m_sOption.N_VER_CHECK = 0;
            m_sOption.N_DOWNGRADE_CHECK = 0;
        }
    }
    // Copied only after the signature test, so the context never receives a value that the test
    // has just cleared.
    m_ctx.nVerCheck = m_sOption.N_VER_CHECK != 0;
    return 0;
}

void CMainFrame::FindRestoreFolder() {
    m_arrRestoreFolder.clear();
    CUpdateDoc doc;
    if (doc.IsExist(u"\\ResidentFlash\\VxRestore")) m_arrRestoreFolder.push_back(u"\\ResidentFlash\\VxRestore");
    m_ctx.m_arrRestoreFolder = m_arrRestoreFolder;
}

// Each step window is created on its first use and reused after that, while Init runs on every
// call. m_nCurWnd is set before the window is shown, so a repaint picks the same one.
void CMainFrame::ShowStartWnd(BOOL valid) {
    CEUpdateWnd* wnd;
    if (valid) {
        m_nCurWnd = IDW_UPDATE_START;
        wnd = &m_wndStart;
        if (!m_wndStart.IsWindow()) m_wndStart.CreateStep(u"UpdateStartWnd", this, IDW_UPDATE_START);
    } else {
        m_nCurWnd = IDW_UPDATE_ERROR;
        wnd = &m_wndDataErr;
        if (!m_wndDataErr.IsWindow()) m_wndDataErr.CreateStep(u"UpdateDataErrWnd", this, IDW_UPDATE_ERROR);
    }
    wnd->Init(nullptr, IDB_BACKGROUND);
    wnd->ShowWindow(SW_SHOW);
}

// The IsWindow tests cover a step whose window does not exist; an id without a case shows nothing.
void CMainFrame::ShowCurWnd() {
    switch (m_nCurWnd) {
        case IDW_UPDATE_START:
            if (m_wndStart.IsWindow()) m_wndStart.ShowWindow(SW_SHOW);
            break;
        case IDW_UPDATE_ERROR:
            if (m_wndDataErr.IsWindow()) m_wndDataErr.ShowWindow(SW_SHOW);
            break;
        case IDW_UPDATE_CONTINUE:
            if (m_wndContinue.IsWindow()) m_wndContinue.ShowWindow(SW_SHOW);
            break;
        case IDW_UPDATE_DONE:
            if (m_wndDone.IsWindow()) m_wndDone.ShowWindow(SW_SHOW);
            break;
        default: break;
    }
}

void CMainFrame::OnPaint() {
    // Needed although nothing is drawn: its constructor and destructor validate the update region,
    // without which WM_PAINT would keep coming.
    CPaintDC paint(this);
    ShowCurWnd();
}

void CMainFrame::OnSetFocus(CWnd*) {}

void CMainFrame::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CFrameWnd::OnActivate(state, other, minimized);
    // The frame can be activated before the start window exists, or when only the data-error
    // window was made; there is then no button to focus.
    if (!m_wndStart.IsWindow()) return;
    if (state != WA_INACTIVE) {
        // Only a saved focus on the start button returns there. Any other saved handle, also one
        // outside this window, puts the focus on the cancel button.
        if (m_wndStart.m_hSavedFocus == m_wndStart.m_btnStart.m_hWnd)
            m_wndStart.m_btnStart.SetFocus();
        else
            m_wndStart.m_btnCancel.SetFocus();
    } else {
        m_wndStart.m_hSavedFocus = ::GetFocus();
    }
}

// Meaningful only inside a message handler, since it asks who sent the message being handled.
bool CMainFrame::FromThisProcess() const {
    return wce::GetMessageSenderProcessId() == GetCurrentProcessId();
}

LRESULT CMainFrame::OnUpdateStart(WPARAM, LPARAM) {
    // Only this program starts its update; a message from elsewhere is ignored.
    if (!FromThisProcess() || m_bRunning) return 0;
    SetUpdateComplete(StartUpdateProcess());
    return 0;
}

LRESULT CMainFrame::OnCtrlNotify(WPARAM wParam, LPARAM lParam) {
    if (!FromThisProcess()) return 0;
    if (wParam == IDW_UPDATE_START && lParam == IDC_UPDATE_OK) {
        if (!m_bRunning) SetUpdateComplete(StartUpdateProcess());
    } else if (wParam == IDW_UPDATE_ERROR && lParam == IDC_UPDATE_OK) {
        PostMessage(WM_CLOSE);
    }
    return 0;
}

void CMainFrame::OnDestroy() {
    // Cleared before FreeLibrary, so that a later COSUpdate call finds no module instead of a
    // freed handle.
    SetUpdateLibrary(nullptr);
    if (m_hUpdateDll) FreeLibrary(m_hUpdateDll);
    m_hUpdateDll = nullptr;
    for (LPCWSTR title : {u"Setting", u"Launcher"}) {
        if (HWND w = ::FindWindowW(nullptr, title)) {
            UpdTrace("SEND_MSG WM_UPDATE_CANCEL");
            ::PostMessageW(w, WM_UPDATE_CANCEL, 0, 0);
        }
    }
    const int pages = UpdateApp().m_nStorePages;
    // Zero, the initial value, means there is no division to set back.
    if (pages > 0) {
        UpdTrace("OnDestroy/SetSystemMemoryDivision [%d]pages", pages);
        if (SetSystemMemoryDivision(static_cast<DWORD>(pages)) != SYSDIV_CHANGED) {
            UpdTrace("SetSystemMemoryDivision Err [%u]", GetLastError());
            // A division that does not report SYSDIV_CHANGED is tried once more with twice the
            // pages, for example 1000 and then 2000.
            if (SetSystemMemoryDivision(static_cast<DWORD>(pages) * 2) != SYSDIV_CHANGED)
                UpdTrace("SetSystemMemoryDivision Err [%u]", GetLastError());
        } else {
            UpdTrace("SetSystemMemoryDivision OK");
        }
    }
    m_pszSYSVer.reset();
    m_pszDatFileVer.reset();
    EndThreadProgress();
    m_arrRestoreFolder.clear();
    ::PostMessageW(HWND_BROADCAST, WM_UPDATE_RUNNING, 0, 0);
    CFrameWnd::OnDestroy();
}
