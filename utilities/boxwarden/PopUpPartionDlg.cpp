// CPopUpPartionDlg: composing the parking-mode event pop-up and its 5-second countdown.
#include "utilities/boxwarden/PopUpPartionDlg.h"

#include "common/ui/EGDILib.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UiConfig.h"
#include "platform/afx/afxres.h"
#include "platform/core/wstr.h"

namespace {
// Shows a modal pop-up with two event counts and a single button that closes it, by click or by
// countdown. Show fills a record of 32-bit words and runs the dialog; OnInitDialog replaces the
// size and position words, draws everything once into the memory bitmap m_edcBack, and creates the
// button over it. OnPaint then only copies that bitmap. The timer, OK and cancel paths end the
// dialog, and ReleaseDrawing frees the fonts and the bitmap.
constexpr int kW = 576, kH = 352;
const WCHAR kMessage[] = u"주차 모드 중 발생한\r\n이벤트 녹화가 존재합니다.";
const WCHAR kImpact[] = u"1) 충격 감지 녹화 : %d건";
const WCHAR kMotion[] = u"2) 모션 감지 녹화 : %d건";
const WCHAR kStartText[] = u"확인 (5초 후 자동 닫힘";
const WCHAR kCountText[] = u"확인 (%d초 후 자동 닫힘)";
constexpr UINT_PTR kCountTimer = 1;
constexpr UINT kTemplate = 130;
}  // namespace

BEGIN_MESSAGE_MAP(CPopUpPartionDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_BN_CLICKED(IDC_POPUP_OK, OnOk)
    ON_BN_CLICKED(IDC_POPUP_CANCEL, OnCancelBtn)
END_MESSAGE_MAP()

CPopUpPartionDlg::CPopUpPartionDlg() : CDialog(kTemplate, nullptr) {
    // The template is registered under a fixed id on first use; later dialogs find it and skip
    // this.
    if (!AfxFindDialogTemplate(kTemplate)) {
        AfxDlgTemplate t;
        t.pixels = true;
        t.cx = kW;
        t.cy = kH;
        t.style = WS_POPUP;
        AfxRegisterDialogTemplate(kTemplate, t);
    }
}

CPopUpPartionDlg::~CPopUpPartionDlg() { ReleaseDrawing(); }

INT_PTR CPopUpPartionDlg::Show(int impact, int motion) {
    // Starting from a zeroed record keeps nothing from an earlier Show. Words not set below stay
    // 0, among them word 18, which selects the default title font.
    m_info = PARTIONPOPUPINFO{};
    m_info.words[0] = 550;
    m_info.words[1] = 200;
    for (int i = 2; i <= 5; ++i) m_info.words[i] = 30;
    m_info.words[6] = 1;
    m_info.words[15] = 36;
    m_info.words[16] = 17;
    m_info.words[17] = 0;
    // Time to automatic closing in milliseconds; 0 would leave the pop-up open until it is
    // answered.
    m_info.words[64] = 5000;
    // No window to notify, so OnOk simply closes the dialog.
    m_info.words[66] = 0;
    m_info.words[67] = -1;
    m_nImpact = impact;
    m_nMotion = motion;
    return DoModal();
}

BOOL CPopUpPartionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(u"BoxwardenPopUp");
    // The 550 by 200 set in Show is replaced by the real drawing size.
    m_info.words[0] = kW;
    m_info.words[1] = kH;
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // Centres the pop-up: an 800 by 480 screen gives L = (800 - 576) / 2 = 112 and T = (480 - 352)
    // / 2 = 64.
    const int L = (sw - kW) / 2, T = (sh - kH) / 2;
    m_info.words[2] = L;
    m_info.words[3] = T;
    m_info.words[4] = L + kW;
    m_info.words[5] = T + kH;
    ::SetWindowPos(m_hWnd, HWND_TOP, L, T, kW, kH, SWP_HIDEWINDOW);
    HDC screen = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(screen, kW, kH, 16);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(m_hWnd, screen);
    if (!m_edcBack.IsValid()) return FALSE;
    HDC b = m_edcBack.m_hDC;
    m_edcBack.FillSolidRect(0x000041FF);
    // The second fill leaves a frame of the first colour, 4 pixels wide, on every side.
    RECT inner{4, 4, kW - 4, kH - 4};
    m_edcBack.FillSolidRect(&inner, 0x00393029);
    ::SetTextColor(b, 0xFFFFFF);
    ::SetBkMode(b, TRANSPARENT);
    // A nonzero word 18 means that a LOGFONT is laid over the words from there on; its first
    // member is the height.
    m_hTitleFont = m_info.words[18] ? ::CreateFontIndirectW(reinterpret_cast<const LOGFONT*>(&m_info.words[18]))
                                    : hu::ui::MakeFont(-25, 400);
    m_hBodyFont = hu::ui::MakeFont(-18, 400);
    // Scales with the screen's vertical resolution: 96 dpi gives 96 * 22 / 72 = 29 in integer
    // arithmetic.
    m_hBtnFont = hu::ui::MakeFont(dpi * 22 / 72, 400);
    CEDC img;
    // A picture that fails to load is skipped, and the text is drawn on the plain background.
    if (img.LoadFromFile(u"ResidentFlash\\Boxwarden\\Res\\pop_M_text_bg.png", 32))
        EGDILib::StretchBlt(b, 46, 174, 484, 69, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ, 8, TRUE);
    // 138 and 330 are screen coordinates, and subtracting L and T makes them relative to the
    // pop-up. On an 800 by 480 screen the button is at left 26, top 266, right 550, bottom 329,
    // inside the 576 by 352 area.
    const RECT btn{138 - L, 330 - T, 138 - L + 2 * 262, 330 - T + 63};
    m_info.words[7] = btn.left;
    m_info.words[8] = btn.top;
    m_info.words[9] = btn.right;
    m_info.words[10] = btn.bottom;
    if (img.LoadFromFile(u"ResidentFlash\\Boxwarden\\Res\\Popup_Btn_Bg.png", 32))
        EGDILib::StretchBlt(b, btn.left, btn.top, btn.right - btn.left, btn.bottom - btn.top, img.m_hDC, 0, 0, img.Width(),
                            img.Height(), SRCCOPY, STRETCH_HORZ, 2, TRUE);
    m_edcSelect.LoadFromFile(u"ResidentFlash\\Boxwarden\\Res\\Popup_Btn_Select.png", 16);
    m_edcFocus.LoadFromFile(u"ResidentFlash\\Boxwarden\\Res\\Popup_Btn_Focus.png", 32);
    BTNTEXTITEM t{};
    t.pszText = kStartText;
    t.rc = RECT{0, 0, btn.right - btn.left, btn.bottom - btn.top};
    t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    t.crText[0] = 0xFFFFFF;
    t.crText[1] = 0x000000;
    t.crText[2] = 0x808080;
    t.crText[3] = 0xFFFFFF;
    t.bOwned = TRUE;
    m_btnOk.AddBtnText(&t);
    m_btnOk.SetBtnFont(m_hBtnFont);
    // Only pictures that loaded are handed over. The button receives pointers to members, so both
    // bitmaps must outlive its use of them.
    if (m_edcSelect.IsValid()) m_btnOk.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_BITBLT, STRETCH_HORZ, 2);
    if (m_edcFocus.IsValid()) m_btnOk.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_HORZ, 2);
    m_btnOk.Create(0, &btn, this, IDC_POPUP_OK, b);
    m_btnOk.ShowWindow(SW_SHOW);

    HGDIOBJ old = ::SelectObject(b, m_hTitleFont);
    RECT msg{53, 59, 523, 119};
    ::DrawTextW(b, kMessage, -1, &msg, DT_CENTER | DT_WORDBREAK);
    ::SelectObject(b, m_hBodyFont);
    ::SetTextColor(b, 0x000096FF);
    WCHAR line[64];
    wsprintfW(line, kImpact, m_nImpact);
    RECT l1{190, 186, 410, 208};
    ::DrawTextW(b, line, -1, &l1, DT_LEFT | DT_SINGLELINE);
    wsprintfW(line, kMotion, m_nMotion);
    RECT l2{190, 210, 410, 232};
    ::DrawTextW(b, line, -1, &l2, DT_LEFT | DT_SINGLELINE);
    ::SelectObject(b, old);

    SetForegroundWindow();
    ShowWindow(SW_SHOW);
    // The focus look and the keyboard focus are set separately.
    m_btnOk.SetBtnFocus(TRUE);
    m_btnOk.SetFocus();
    m_nRemainMs = m_info.words[64];
    if (m_nRemainMs) SetTimer(kCountTimer, 1000, nullptr);
    // FALSE tells the dialog manager that the focus has been set here, so it does not move it.
    return FALSE;
}

void CPopUpPartionDlg::OnTimer(UINT_PTR id) {
    if (id != kCountTimer) return;
    // The old value decides. From 5000, four ticks leave 4000, 3000, 2000 and 1000 and show 4 to 1
    // seconds; the fifth finds 1000 and closes, five seconds after the start.
    const int was = m_nRemainMs;
    m_nRemainMs -= 1000;
    if (was <= 1000) {
        // The timer stops first, so no further tick runs on released drawing objects.
        KillTimer(kCountTimer);
        ReleaseDrawing();
        EndDialog(1);
        return;
    }
    WCHAR text[64];
    wsprintfW(text, kCountText, m_nRemainMs / 1000);
    m_btnOk.SetBtnText(0, text, 1, 1);
}

void CPopUpPartionDlg::OnOk() {
    // The handle is held in a 32-bit word and widened again. When it is set, that window's answer
    // to the message decides between IDOK and IDCANCEL.
    const HWND notify = reinterpret_cast<HWND>(static_cast<std::intptr_t>(m_info.words[66]));
    if (notify) {
        const LRESULT r = ::SendMessageW(notify, static_cast<UINT>(m_info.words[67]), static_cast<WPARAM>(m_info.words[68]),
                                         static_cast<LPARAM>(m_info.words[69]));
        EndDialog(r ? IDOK : IDCANCEL);
        return;
    }
    ReleaseDrawing();
    EndDialog(IDOK);
}

void CPopUpPartionDlg::OnCancelBtn() {
    ReleaseDrawing();
    EndDialog(IDCANCEL);
}

BOOL CPopUpPartionDlg::PreTranslateMessage(MSG* msg) {
    // Return is swallowed on key down and key up, so it does not reach the default dialog
    // handling, which would press OK.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return TRUE;
    if (msg->message == WM_KEYUP) {
        switch (msg->wParam) {
        case VK_RETURN:
        case VK_UP:
        case VK_DOWN:
            return TRUE;
        case VK_LEFT:
        case VK_RIGHT:
        case 215:
        case 216:
            if (m_btnOk.m_hWnd) m_btnOk.SetBtnFocus(TRUE);  // one button: the focus stays on it
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CPopUpPartionDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The bitmap is gone after ReleaseDrawing, and a late paint then draws nothing but still
    // validates the window.
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, kW, kH, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, since OnPaint covers the whole area; this avoids flicker.
BOOL CPopUpPartionDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CPopUpPartionDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE) {
        // The focused window is remembered on deactivation and given the focus back on activation,
        // if it still exists.
        CWnd* f = CWnd::GetFocus();
        m_hFocused = f ? f->m_hWnd : nullptr;
    } else if (m_hFocused && ::IsWindow(m_hFocused)) {
        ::SetFocus(m_hFocused);
    }
}

void CPopUpPartionDlg::ReleaseDrawing() {
    // Posted, not sent, so the button can finish handling its own click before it closes.
    if (m_btnOk.m_hWnd) m_btnOk.PostMessageW(WM_CLOSE, 0, 0);
    if (m_hBtnFont) {
        ::DeleteObject(m_hBtnFont);
        m_hBtnFont = nullptr;
    }
    // Each object is checked before it is freed and each font handle is cleared, so the destructor
    // may run this again after a button or the timer has.
    if (m_edcBack.m_pEDC) m_edcBack.DeleteEDC();
    for (HFONT* f : {&m_hTitleFont, &m_hBodyFont})
        if (*f) {
            ::DeleteObject(*f);
            *f = nullptr;
        }
}
