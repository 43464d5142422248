// CLPopUpDlg: the launcher's full-screen question and notice dialog.
#include "launcher/LPopUpDlg.h"

#include <cstring>

#include "launcher/LauncherDefs.h"
#include "platform/core/debug.h"

IMPLEMENT_DYNAMIC(CLPopUpDlg, CDialog)

BEGIN_MESSAGE_MAP(CLPopUpDlg, CDialog)
    ON_WM_PAINT()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_POPUP_OK, IDC_POPUP_CANCEL, OnBtnClicked)
    ON_CONTROL_RANGE(BN_KILLFOCUS, IDC_POPUP_OK, IDC_POPUP_CANCEL, OnBtnKillFocus)
    ON_WM_ERASEBKGND()
    ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CLPopUpDlg::CLPopUpDlg(CWnd* parent)
    : CDialog(IDD_LPOPUP, parent),
      m_szTitle{},
      m_szMessage{},
      m_info{},
      m_hTitleFont(nullptr),
      m_hOldTitleFont(nullptr),
      m_hMsgFont(nullptr),
      m_hOldMsgFont(nullptr),
      m_hBtnFont(nullptr),
      m_nFocus(0),
      m_nBtnWidth(0),
      m_nBtnHeight(0),
      m_hFocusWnd(nullptr),
      m_rcTitle{},
      m_szLabel{} {}

CLPopUpDlg::~CLPopUpDlg() = default;

void CLPopUpDlg::SetPopUpInfo(const WCHAR* title, const WCHAR* message, const LPOPUPINFO* info) {
    // TODO(screens): copy the texts (a NULL one: "CLPopUpDlg() - lpText == NULL!!!") and the record.
    (void)title;
    (void)message;
    if (info) m_info = *info;
}

BOOL CLPopUpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // TODO(screens): "Launcher_Popup", labels, sizes and place, CalcTitleRect, CreatePopUpFont,
    // CalcBtnRects, button backgrounds, CreateButtons, DrawMessage, show with the focus mark.
    return TRUE;
}

BOOL CLPopUpDlg::PreTranslateMessage(MSG* msg) {
    // TODO(screens): Enter consumed; Left/Right/215/216 key-up move the focus mark (type 1).
    return CDialog::PreTranslateMessage(msg);
}

void CLPopUpDlg::OnPaint() {
    // TODO(screens): copy the background surface.
    CWnd::OnPaint();
}

void CLPopUpDlg::OnBtnClicked(UINT id) {
    // TODO(screens): ReleasePopUp, then IDOK (5001) or IDCANCEL (5002).
    ReleasePopUp();
    if (id == IDC_POPUP_OK)
        OnOK();
    else
        OnCancel();
}

void CLPopUpDlg::OnBtnKillFocus(UINT id) { NKDbgPrintfW(u"CLPopUpDlg::OnBtnKillFocus( nID=%d )\r\n", static_cast<int>(id)); }

BOOL CLPopUpDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CLPopUpDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    // TODO(screens): remember the focus window on deactivation; give it the mark back.
}

void CLPopUpDlg::CalcTitleRect() {
    // TODO(screens): x = (700 - W) / 2; (x, 104)-(x + W + 101, 204).
}

void CLPopUpDlg::CreatePopUpFont() {
    // TODO(screens): the background surface, icon and fonts.
}

void CLPopUpDlg::CalcBtnRects() {
    // TODO(screens): layout modes 1 and 0.
}

void CLPopUpDlg::CreateButtons() {
    // TODO(screens): skins, font, the one or two answer CUBtn.
}

void CLPopUpDlg::DrawMessage() {
    // TODO(screens): title and message into the background surface.
}

void CLPopUpDlg::CalcTextRect(RECT* area, UINT* format) {
    // TODO(screens): measure the title.
    (void)area;
    (void)format;
}

void CLPopUpDlg::ReleasePopUp() {
    // TODO(screens): close the buttons, free the fonts, surfaces and skins.
}
