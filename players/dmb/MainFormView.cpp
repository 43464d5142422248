// CMainFormView, the hidden window's form with "TDMB 실행" and "종료" (shown in mode 0 only).
#include "platform/afx/afxapp.h"
#include "players/dmb/MainFrame.h"

IMPLEMENT_DYNCREATE(CMainFormView, CFormView)

BEGIN_MESSAGE_MAP(CMainFormView, CFormView)
    ON_BN_CLICKED(IDC_TDMB_EXIT, OnExit)
    ON_BN_CLICKED(IDC_TDMB_RUN, OnRun)
END_MESSAGE_MAP()

CMainFormView::CMainFormView() : CFormView(IDD_TDMB_FORM) {}

void CMainFormView::OnExit() {
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd) ::PostMessageW(app->m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
}

void CMainFormView::OnRun() {
    if (g_pMainFrame) g_pMainFrame->ExecuteTelvisto(0);
}
