// The connect-failure pop-up: its page, message and two answers.
#include "wifi/PopupConnectFail.h"

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/core/wstr.h"
#include "wifi/MainFrame.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispTexts.h"
#include "wifi/PageDraw.h"

namespace {
// The two ids must stay adjacent and in this order, because the message map routes them to
// OnButton as one range.
constexpr UINT IDC_FAIL_OK = 1001;
constexpr UINT IDC_FAIL_CANCEL = 1002;
}  // namespace

BEGIN_MESSAGE_MAP(CPopupConnectFail, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_COMMAND_RANGE(IDC_FAIL_OK, IDC_FAIL_CANCEL, OnButton)
END_MESSAGE_MAP()

CPopupConnectFail::CPopupConnectFail(CMainFrame* parent) : CDialog(IDD_POPUP_CONNECT_FAIL, parent), m_pMain(parent) {}

CPopupConnectFail::~CPopupConnectFail() {
    for (HFONT f : {m_hBtnFont, m_hMsgFont})
        if (f) ::DeleteObject(f);
}

BOOL CPopupConnectFail::OnInitDialog() {
    CDialog::OnInitDialog();
    page::PlaceFullScreen(this);
    // Turns 22 points into pixels for the current screen: at 96 dpi, 22 * 96 / 72 gives 29 in
    // integer arithmetic.
    const LONG height = hu::ui::ScreenDpiY() * 22 / 72;
    m_hBtnFont = hu::ui::MakeFont(height, FW_NORMAL);
    m_hMsgFont = hu::ui::MakeFont(height, FW_NORMAL);
    page::MakeBackground(m_hWnd, m_edcPage);
    // An SSID has at most 32 characters, and one more unit holds the terminator.
    WCHAR ssid[33];
    GetSsidText(&m_pMain->CurrentRecord(), ssid);
    WCHAR text[160];
    StringCchPrintfW(text, 160, nwtext::kConnectFail, ssid);
    page::Text(m_edcPage, m_hMsgFont, text, RECT{21, 133, 778, 214}, RGB(255, 255, 255), DT_CENTER | DT_WORDBREAK);
    // Static, so the path that c_str() hands to the button items stays valid after this method
    // returns.
    static const std::u16string plate = page::Res(u"PopupL_btn_bg.png");
    // The order fixes the indexes: m_btn[0] is cancel and m_btn[1] is confirm, and
    // PreTranslateMessage relies on that.
    const struct {
        UINT id;
        LPCWSTR label;
        RECT rc;
    } specs[2] = {{IDC_FAIL_CANCEL, nwtext::kCancel, {56, 390, 398, 454}}, {IDC_FAIL_OK, nwtext::kOk, {400, 390, 742, 454}}};
    for (int i = 0; i < 2; ++i) {
        BTNIMAGEITEM it{};
        it.bFromFile = TRUE;
        it.pszPath = plate.c_str();
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_STRETCH;
        // Image and text rectangles are relative to the button, not the page: 398 - 56 gives the
        // width 342 and 454 - 390 the height 64.
        it.rc = RECT{0, 0, 342, 64};
        m_btn[i].AddBtnImage(&it);
        BTNTEXTITEM t{};
        t.pszText = specs[i].label;
        t.rc = RECT{0, 20, 342, 48};
        t.uFormat = DT_CENTER | DT_VCENTER;
        t.crText[0] = RGB(255, 255, 255);
        t.crText[1] = RGB(0, 0, 0);
        t.crText[2] = RGB(128, 128, 128);
        t.crText[3] = RGB(255, 255, 255);
        t.bOwned = TRUE;
        m_btn[i].AddBtnText(&t);
        m_btn[i].SetBtnFont(m_hBtnFont);
        m_btn[i].Create(0, &specs[i].rc, this, specs[i].id, m_edcPage.m_hDC);
    }
    return TRUE;
}

void CPopupConnectFail::OnPaint() { page::Paint(m_hWnd, m_edcPage); }
// Claiming the erase is done keeps the default background from flashing before OnPaint draws the
// page.
BOOL CPopupConnectFail::OnEraseBkgnd(CDC*) { return TRUE; }

void CPopupConnectFail::OnButton(UINT id) {
    if (id == IDC_FAIL_OK) OnOK();
    else OnCancel();
}

BOOL CPopupConnectFail::PreTranslateMessage(MSG* msg) {
    // m_nFocus is a toggle state, not a button index: it starts at 0, then alternates 1 (m_btn[1])
    // and 2 (m_btn[0]). The key still goes on to the base class.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_UP) {
        // The first press focuses "확인", the next "취소", and so on.
        m_nFocus = m_nFocus == 1 ? 2 : 1;
        m_btn[m_nFocus == 1 ? 1 : 0].SetBtnFocus(TRUE);
    }
    return CDialog::PreTranslateMessage(msg);
}
