// The password pop-up: its page, the password edit with the system input panel, and its keys.
#include "wifi/PopupPassword.h"

#include <cstring>

#include "common/ui/EGDILib.h"
#include "platform/afx/vxsip/sip.h"
#include "platform/core/wstr.h"
#include "wifi/MainFrame.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispTexts.h"
#include "wifi/PageDraw.h"
#include "wifi/PopUpDlg.h"

namespace {
// Close and connect must stay adjacent, since the message map sends them to OnButton as one range.
// The edit and the hidden control lie outside it.
constexpr UINT IDC_PW_CLOSE = 4000;
constexpr UINT IDC_PW_CONNECT = 4001;
constexpr UINT IDC_PW_EDIT = 4002;
constexpr UINT IDC_PW_HIDDEN = 4003;
constexpr UINT_PTR kAcceptTimer = 1;
}  // namespace

BEGIN_MESSAGE_MAP(CPopupPassword, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_COMMAND_RANGE(IDC_PW_CLOSE, IDC_PW_CONNECT, OnButton)
    ON_EN_SETFOCUS(IDC_PW_EDIT, OnEditSetFocus)
    ON_REGISTERED_MESSAGE(g_uSipHideMsgPassword, OnInputPanelHidden)
END_MESSAGE_MAP()

CPopupPassword::CPopupPassword(CMainFrame* parent) : CDialog(IDD_POPUP_PASSWORD, parent), m_pMain(parent) {}

CPopupPassword::~CPopupPassword() {
    std::fill(m_strPassword.begin(), m_strPassword.end(), u'\0');
    for (HFONT f : {m_hLabelFont, m_hEditFont, m_hTitleFont})
        if (f) ::DeleteObject(f);
}

// Builds the page bitmap first and the controls on top of it. The background has to exist before
// anything is drawn on it, and the buttons are created with its DC.
BOOL CPopupPassword::OnInitDialog() {
    CDialog::OnInitDialog();
    page::PlaceFullScreen(this);
    m_hLabelFont = page::Font(-21);
    m_hEditFont = page::Font(-40);
    m_hTitleFont = page::Font(-18);
    page::MakeBackground(m_hWnd, m_edcPage);
    HDC b = m_edcPage.m_hDC;
    if (m_edcPage.IsValid()) {
        // Each separator is a dark line and a lighter one on neighbouring pixels, which together
        // look like an engraved groove.
        DrawLine(b, 30, 89, 770, 89, LINE_SOLID, 1, RGB(24, 28, 35), 0, 0);
        DrawLine(b, 30, 90, 770, 90, LINE_SOLID, 1, RGB(62, 72, 86), 0, 0);
        DrawLine(b, 31, 162, 771, 162, LINE_SOLID, 1, RGB(24, 28, 35), 0, 0);
        DrawLine(b, 31, 163, 771, 163, LINE_SOLID, 1, RGB(62, 72, 86), 0, 0);
        DrawLine(b, 145, 90, 145, 162, LINE_SOLID, 1, RGB(62, 72, 86), 0, 0);
        DrawLine(b, 146, 90, 146, 162, LINE_SOLID, 1, RGB(24, 28, 35), 0, 0);
    }
    page::BlendFile(m_edcPage, u"Options_TextPoint.png", 63, 121);
    page::Text(m_edcPage, m_hLabelFont, u"암호", RECT{87, 117, 131, 137}, RGB(255, 78, 0), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // Created without WS_VISIBLE, so it never shows. It exists to take the focus from the edit
    // when the input panel is hidden, see OnInputPanelHidden.
    m_pHidden = std::make_unique<CStatic>();
    m_pHidden->Create(u"", WS_CHILD, CRect(87, 117, 131, 137), this, IDC_PW_HIDDEN);
    page::BlendFile(m_edcPage, u"Popup_TextInput_03.png", 166, 109);
    m_pEdit = std::make_unique<CEdit>();
    m_pEdit->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, CRect(169, 112, 566, 139), this,
                    IDC_PW_EDIT);
    m_pEdit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hEditFont), TRUE);
    WCHAR ssid[33];
    GetSsidText(&m_pMain->CurrentRecord(), ssid);
    WCHAR title[64];
    StringCchPrintfW(title, 64, nwtext::kPasswordTitle, ssid);
    page::Text(m_edcPage, m_hTitleFont, title, RECT{30, 21, 630, 45}, RGB(255, 255, 255), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // Static, because the button items receive raw pointers into these strings.
    static const std::u16string closePath = page::Res(u"Top_Close_BT.png");
    static const std::u16string connectPath = page::Res(u"Popup_connect_btn.png");
    // The order must match m_nFocus: index 0 is close and index 1 is connect, as SetFocusIndex
    // uses the value directly as an index into m_btn.
    const struct {
        UINT id;
        const std::u16string* path;
        RECT image, rc;
    } specs[2] = {{IDC_PW_CLOSE, &closePath, {0, 0, 50, 50}, {738, 12, 788, 62}},
                  {IDC_PW_CONNECT, &connectPath, {0, 0, 141, 53}, {584, 100, 725, 154}}};
    for (int i = 0; i < 2; ++i) {
        BTNIMAGEITEM it{};
        it.bFromFile = TRUE;
        it.pszPath = specs[i].path->c_str();
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.rc = specs[i].image;
        m_btn[i].AddBtnImage(&it);
        m_btn[i].Create(0, &specs[i].rc, this, specs[i].id, m_edcPage.m_hDC);
    }
    m_nFocus = -1;
    return TRUE;
}

void CPopupPassword::OnPaint() { page::Paint(m_hWnd, m_edcPage); }
BOOL CPopupPassword::OnEraseBkgnd(CDC*) { return TRUE; }

// Shared end of the connect button and the Return key. It takes the text from the edit, hides the
// panel, and ends the dialog with IDOK only if the text is not empty; otherwise it shows a notice
// and the dialog stays open.
void CPopupPassword::Accept() {
    WCHAR text[128] = {};
    if (m_pEdit) m_pEdit->GetWindowText(text, 127);
    m_strPassword = text;
    // The stack copy of the password is cleared as soon as the member holds it.
    std::memset(text, 0, sizeof text);
    SipShowIM(SIPF_OFF);
    if (!m_strPassword.empty()) {
        OnOK();
        return;
    }
    // When the notice returns nonzero the edit gets the focus back, and its focus notification
    // reopens the input panel through OnEditSetFocus.
    if (m_pMain->ShowPopup(nwtext::kNoPassword, nullptr, netwisp::NWPOPUP_OK, nullptr, 0, 0, 0, netwisp::NWPOPUP_CAUTION, u"") &&
        m_pEdit)
        m_pEdit->SetFocus();
}

void CPopupPassword::OnButton(UINT id) {
    // The panel is hidden before the dialog ends, because it belongs to the system and would not
    // close with this window.
    if (id == IDC_PW_CLOSE) {
        SipShowIM(SIPF_OFF);
        OnCancel();
        return;
    }
    m_nFocus = 1;
    Accept();
}

void CPopupPassword::OnEditSetFocus() { SipShowIM(SIPF_ON); }

void CPopupPassword::OnTimer(UINT_PTR id) {
    if (id != kAcceptTimer) return;
    // A window timer repeats until it is killed, so this makes it fire once. It is stopped before
    // Accept, which may open a modal notice whose message loop would deliver further ticks.
    KillTimer(kAcceptTimer);
    Accept();
}

void CPopupPassword::OnActivate(UINT state, CWnd*, BOOL) {
    // Another window coming to the front, including the notice from Accept, must not be covered by
    // the panel.
    if (state == WA_INACTIVE) SipShowIM(SIPF_OFF);
}

LRESULT CPopupPassword::OnInputPanelHidden(WPARAM, LPARAM) {
    // An edit that already has the focus sends no EN_SETFOCUS when tapped. Moving the focus away
    // lets the next tap bring the panel back.
    if (m_pHidden) m_pHidden->SetFocus();
    return 1;
}

// Moves the key focus to the edit (negative index) or to a button. The edit shows the panel
// through its own focus notification, while for a button the panel is hidden here. An index of 0
// or more must be below 2, the size of m_btn.
void CPopupPassword::SetFocusIndex(int index) {
    m_nFocus = index;
    if (index < 0) {
        if (m_pEdit) m_pEdit->SetFocus();
        return;
    }
    SipShowIM(SIPF_OFF);
    m_btn[index].SetBtnFocus(TRUE);
}

BOOL CPopupPassword::PreTranslateMessage(MSG* msg) {
    const WPARAM key = msg->wParam;
    if (msg->message == WM_KEYDOWN) {
        // Return is swallowed on the way down and acts on its release below, so the dialog's
        // default handling never sees it. Up and down have no use here.
        if (key == VK_RETURN || key == VK_UP || key == VK_DOWN) return TRUE;
        if (key == VK_NW_CLOSE || key == VK_NW_CLOSE2) {
            SipShowIM(SIPF_OFF);
            OnCancel();
            return TRUE;
        }
        int next = m_nFocus;
        switch (key) {
        // Left and right stop at the ends: right goes from the edit (-1) to connect (1) to close
        // (0) and stays there, left goes back the same way and stays at the edit.
        case VK_LEFT: next = m_nFocus == 0 ? 1 : m_nFocus == 1 ? -1 : -1; break;
        case VK_RIGHT: next = m_nFocus == -1 ? 1 : m_nFocus == 1 ? 0 : 0; break;
        // These two keys wrap around instead: the left one runs -1, 0, 1, -1 and the right one -1,
        // 1, 0, -1.
        case VK_NW_LEFT2: next = m_nFocus == -1 ? 0 : m_nFocus == 0 ? 1 : -1; break;
        case VK_NW_RIGHT2: next = m_nFocus == -1 ? 1 : m_nFocus == 1 ? 0 : -1; break;
        default: return CDialog::PreTranslateMessage(msg);
        }
        SetFocusIndex(next);
        return CDialog::PreTranslateMessage(msg);
    }
    if (msg->message == WM_KEYUP) {
        if (key == VK_RETURN) {
            SipShowIM(SIPF_OFF);
            // Accept runs 100 ms later from OnTimer, after this key message has been fully
            // handled.
            SetTimer(kAcceptTimer, 100);
            return TRUE;
        }
        if (key == VK_NW_CLOSE || key == VK_NW_CLOSE2) {
            SipShowIM(SIPF_OFF);
            OnCancel();
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}
