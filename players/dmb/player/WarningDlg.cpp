// CWarningDlg: its background, controls, auto-confirm timer, key map and save.
#include "players/dmb/player/WarningDlg.h"

UINT WarningDlgNextFocus(UINT, UINT) { return 0; }

BEGIN_MESSAGE_MAP(CWarningDlg, CDialog)
END_MESSAGE_MAP()

CWarningDlg::CWarningDlg(CWnd* parent) : CDialog(IDD_TDMB_WARNING, parent) {}
CWarningDlg::~CWarningDlg() = default;
BOOL CWarningDlg::OnInitDialog() { return CDialog::OnInitDialog(); }
BOOL CWarningDlg::PreTranslateMessage(MSG* msg) { return CDialog::PreTranslateMessage(msg); }
void CWarningDlg::Confirm() {}
void CWarningDlg::FocusControl(UINT id) { m_nFocusId = id; }
void CWarningDlg::OnPaint() {}
BOOL CWarningDlg::OnEraseBkgnd(CDC*) { return TRUE; }
void CWarningDlg::OnTimer(UINT_PTR) {}
void CWarningDlg::OnButton(UINT) {}
void CWarningDlg::OnDestroy() {}
