// COptionDlg: its background, controls, region rules, key map and save.
#include "players/dmb/player/OptionDlg.h"

UINT OptionDlgNextFocus(UINT, UINT) { return 0; }
void OptionRegionToggle(bool[8], int) {}
BYTE OptionRegionMask(const bool[8]) { return 0; }

BEGIN_MESSAGE_MAP(COptionDlg, CDialog)
END_MESSAGE_MAP()

COptionDlg::COptionDlg(CWnd* parent) : CDialog(IDD_TDMB_OPTION, parent) {}
COptionDlg::~COptionDlg() = default;
BOOL COptionDlg::OnInitDialog() { return CDialog::OnInitDialog(); }
BOOL COptionDlg::PreTranslateMessage(MSG* msg) { return CDialog::PreTranslateMessage(msg); }
void COptionDlg::SaveAndClose() {}
void COptionDlg::FocusControl(UINT id) { m_nFocusId = id; }
void COptionDlg::OnPaint() {}
BOOL COptionDlg::OnEraseBkgnd(CDC*) { return TRUE; }
void COptionDlg::OnActivate(UINT, CWnd*, BOOL) {}
void COptionDlg::OnButton(UINT) {}
