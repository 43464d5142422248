// The Wi-Fi manager's message pop-up: layout by the message's line count, the caution line and the
// highlighted box, the answer buttons, the notification window, keys and the time-out.
#include "wifi/PopUpDlg.h"

#include <cstring>

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispTexts.h"

namespace netwisp {
namespace {

// Shows a modal message with zero, one or two answer buttons, its text drawn once onto an
// off-screen surface. SetPopUpInfo has to run before the dialog opens, because OnInitDialog takes
// the button layout, fonts, texts and time-out from what it stored. The message's line count
// decides how far down the caution, box and second text go. An answer or the time-out releases the
// drawing objects and then ends the dialog with IDOK or IDCANCEL.
constexpr int kWidth = 576, kHeight = 352;
constexpr UINT_PTR kTimeoutTimer = 1;
constexpr UINT kMultiLine = 0x2051;  // edit-control breaking, tabs, word break, centred

// The target must hold 512 characters. At most 511 are copied, so the zero fill supplies the
// terminator. A null source is logged and gives an empty text, which DrawMessage then tests by its
// first character.
void CopyText(WCHAR* dst, LPCWSTR src) {
    std::memset(dst, 0, 512 * sizeof(WCHAR));
    if (!src) {
        NKDbgPrintfW(u"CPopUpDlg::SetPopUpInfo() a text is NULL\r\n");
        return;
    }
    for (int i = 0; i < 511 && src[i]; ++i) dst[i] = src[i];
}

// A zero height means the caller chose no font, so the default face is made at the given height.
// The caller owns the result.
HFONT FontOr(const LOGFONTW& lf, LONG height) {
    if (lf.lfHeight != 0) return ::CreateFontIndirectW(&lf);
    return hu::ui::MakeFont(height, FW_NORMAL);
}

}  // namespace

BEGIN_MESSAGE_MAP(CPopUpDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_NWPOPUP_OK, IDC_NWPOPUP_CANCEL, OnBtnClicked)
    ON_CONTROL_RANGE(BN_KILLFOCUS, IDC_NWPOPUP_OK, IDC_NWPOPUP_CANCEL, OnBtnKillFocus)
END_MESSAGE_MAP()

CPopUpDlg::CPopUpDlg(CWnd* parent) : CDialog(IDD_NETWISP_POPUP, parent) {}

// ReleaseDrawing may have run already when the pop-up was answered; the button images are not part
// of it and are freed here.
CPopUpDlg::~CPopUpDlg() {
    ReleaseDrawing();
    m_edcSelect.DeleteEDC();
    m_edcFocus.DeleteEDC();
}

// A null info keeps the settings already in m_info.
void CPopUpDlg::SetPopUpInfo(LPCWSTR message, LPCWSTR second, LPCWSTR caution, const POPUPINFO* info) {
    CopyText(m_szMessage, message);
    CopyText(m_szSecond, second);
    CopyText(m_szCaution, caution);
    if (info) m_info = *info;
}

// Sets how many entries of m_btn are in use, and the layout, drawing and release code all go by
// it. Any other type has no buttons and serves as a plain notice.
int CPopUpDlg::ButtonCount() const {
    switch (m_info.nType) {
    case NWPOPUP_OK:
    case NWPOPUP_NO: return 1;
    case NWPOPUP_OKCANCEL:
    case NWPOPUP_WIFION_OK: return 2;
    default: return 0;
    }
}

BOOL CPopUpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // Size and position are worked out here whatever the caller put in them. On an 800 x 480
    // screen the left edge is (800 - 576) / 2 = 112 and the top (480 - 352) / 2 = 64.
    m_info.nWidth = kWidth;
    m_info.nHeight = kHeight;
    m_info.nLeft = (sw - kWidth) / 2;
    m_info.nTop = (sh - kHeight) / 2;
    m_info.nRight = m_info.nLeft + kWidth;
    m_info.nBottom = m_info.nTop + kHeight;
    ::SetWindowPos(m_hWnd, HWND_TOP, m_info.nLeft, m_info.nTop, kWidth, kHeight, SWP_HIDEWINDOW);
    // This comes first because it also creates the back surface that the later steps draw on.
    // CalcLayout must follow before the background and buttons, which use its rectangles.
    CreatePopUpFont();
    CalcLayout();
    if (ButtonCount()) CreateBackground();
    if (ButtonCount()) CreateButtons();
    DrawMessage();
    SetForegroundWindow();
    ShowWindow(SW_SHOW);
    // With two buttons the focus starts on index 1, the right-hand one, which is OK in both
    // two-button types.
    m_nFocus = (m_info.nType == NWPOPUP_OKCANCEL || m_info.nType == NWPOPUP_WIFION_OK) ? 1 : 0;
    if (ButtonCount()) m_btn[m_nFocus].SetBtnFocus(TRUE);
    // A zero time-out sets no timer, and the pop-up stays until something else closes it.
    if (m_info.dwTimeout) SetTimer(kTimeoutTimer, m_info.dwTimeout);
    // FALSE tells Windows that the focus has been set here and must not be moved to a default
    // control.
    return FALSE;
}

void CPopUpDlg::CreatePopUpFont() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, m_info.nWidth, m_info.nHeight);
    ::ReleaseDC(m_hWnd, dc);
    // The orange fill remains visible as a 4 pixel frame around the darker inner rectangle.
    m_edcBack.FillSolidRect(RGB(255, 65, 0));
    RECT inner{4, 4, m_info.nWidth - 4, m_info.nHeight - 4};
    m_edcBack.FillSolidRect(&inner, RGB(41, 48, 57));
    if (m_edcBack.IsValid()) ::SetTextColor(m_edcBack.m_hDC, RGB(255, 255, 255));
    m_hMsgFont = FontOr(m_info.lfMessage, -22);
    m_hSecondFont = hu::ui::MakeFont(-20, FW_NORMAL);
}

// The numbers are screen positions, turned into window positions by taking off the pop-up's
// corner. With the corner at (112, 64) a single button is {26, 266, 550, 329}; two buttons share
// the same strip and meet at 288.
void CPopUpDlg::CalcLayout() {
    const int l = m_info.nLeft, t = m_info.nTop;
    m_info.rcBtn1 = RECT{};
    m_info.rcBtn2 = RECT{};
    if (ButtonCount() == 1) {
        m_info.rcBtn1 = RECT{138 - l, 330 - t, 662 - l, 393 - t};
    } else if (ButtonCount() == 2) {
        m_info.rcBtn1 = RECT{138 - l, 330 - t, 400 - l, 393 - t};
        m_info.rcBtn2 = RECT{400 - l, 330 - t, 662 - l, 393 - t};
    }
}

void CPopUpDlg::CreateBackground() {
    CEImage image;
    // Without the strip image the buttons are still created, on the plain background.
    if (!image.Load(u"\\ResidentFlash\\Common\\Popup_Btn_Bg.png")) return;
    CEDC tmp;
    if (!tmp.CreateEDC(m_edcBack.m_hDC, image.m_ImageInfo.Width, image.m_ImageInfo.Height)) return;
    // The image is first drawn over a solid colour, because the stretch below copies pixels with
    // SRCCOPY and does no blending.
    tmp.FillSolidRect(RGB(43, 49, 57));
    image.Draw(tmp.m_hDC, tmp.GetRect());
    const RECT* rects[2] = {&m_info.rcBtn1, &m_info.rcBtn2};
    for (int i = 0; i < ButtonCount(); ++i) {
        const RECT& r = *rects[i];
        EGDILib::StretchBlt(m_edcBack.m_hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, tmp.m_hDC, 0, 0,
                            tmp.Width(), tmp.Height(), SRCCOPY, STRETCH_HORZ, 2, FALSE);
    }
}

void CPopUpDlg::CreateButtons() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcSelect.LoadFromFile(u"\\ResidentFlash\\Common\\Popup_Btn_Select.png", 16);
    m_edcFocus.LoadFromFile(u"\\ResidentFlash\\Common\\Popup_Btn_Focus.png", 32);
    ::ReleaseDC(m_hWnd, dc);
    // The fallback height scales with the screen: 96 dpi gives 96 * 22 / 72 = 29.
    m_hBtnFont = FontOr(m_info.lfButton, hu::ui::ScreenDpiY() * 22 / 72);
    struct Spec {
        UINT id;
        LPCWSTR label;
        const RECT* rc;
    } specs[2];
    int n = 0;
    switch (m_info.nType) {
    case NWPOPUP_OK: specs[n++] = {IDC_NWPOPUP_OK, nwtext::kOk, &m_info.rcBtn1}; break;
    // The single "no" button carries the cancel id, so pressing it ends the dialog with IDCANCEL.
    case NWPOPUP_NO: specs[n++] = {IDC_NWPOPUP_CANCEL, nwtext::kNo, &m_info.rcBtn1}; break;
    // Cancel or retry goes in slot 0 on the left and OK in slot 1 on the right. The starting focus
    // in OnInitDialog depends on this order.
    case NWPOPUP_OKCANCEL:
        specs[n++] = {IDC_NWPOPUP_CANCEL, m_info.nLabelSelector == 2 ? nwtext::kRetry : nwtext::kCancel, &m_info.rcBtn1};
        specs[n++] = {IDC_NWPOPUP_OK, nwtext::kOk, &m_info.rcBtn2};
        break;
    case NWPOPUP_WIFION_OK:
        // Turning Wi-Fi on uses the cancel id, so the caller receives IDCANCEL for that choice and
        // IDOK for the plain OK.
        specs[n++] = {IDC_NWPOPUP_CANCEL, nwtext::kTurnWifiOn, &m_info.rcBtn1};
        specs[n++] = {IDC_NWPOPUP_OK, nwtext::kOk, &m_info.rcBtn2};
        break;
    default: break;
    }
    for (int i = 0; i < n; ++i) {
        CUBtn& b = m_btn[i];
        m_pszLabel[i] = specs[i].label;
        const RECT& r = *specs[i].rc;
        BTNTEXTITEM t{};
        t.pszText = specs[i].label;
        // The text rectangle is relative to the button, so it starts at 0, 0.
        t.rc = RECT{0, 0, r.right - r.left, r.bottom - r.top};
        // One line, centred both ways in the button (DT_VCENTER acts on a single line only).
        t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = RGB(255, 255, 255);
        t.crText[1] = RGB(0, 0, 0);
        t.crText[2] = RGB(128, 128, 128);
        t.crText[3] = RGB(255, 255, 255);
        t.bOwned = TRUE;
        b.AddBtnText(&t);
        b.SetBtnFont(m_hBtnFont);
        // Either state image may be missing; the button then goes without that effect.
        if (m_edcSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        if (m_edcFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        b.Create(0, &r, this, specs[i].id, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    }
}

// Finds the line count by dividing the wrapped height by the height of one line: 72 over 24 gives
// 3. It measures with the font selected in the back surface, so the right font has to be selected
// before the call. Only the top of the area and the format are changed for the caller.
int CPopUpDlg::CalcTextRect(const WCHAR* text, RECT* area, UINT* format) {
    HDC dc = m_edcBack.m_hDC;
    int len = 0;
    while (text[len]) ++len;
    SIZE line{};
    ::GetTextExtentExPointW(dc, text, len, 0, nullptr, nullptr, &line);
    RECT calc = *area;
    ::DrawTextW(dc, text, -1, &calc, kMultiLine | DT_CALCRECT);
    // The test avoids a division by zero when the text has no measured height.
    int lines = line.cy > 0 ? (calc.bottom - calc.top) / line.cy : 1;
    if (lines < 1) lines = 1;
    // Text of several lines starts 10 pixels higher than a single line; both are screen positions
    // made relative to the window.
    area->top = (lines > 1 ? 117 : 127) - m_info.nTop;
    *format = lines > 1 ? kMultiLine : DT_CENTER;
    return lines;
}

void CPopUpDlg::DrawMessage() {
    if (!m_edcBack.IsValid()) return;
    HDC dc = m_edcBack.m_hDC;
    HGDIOBJ old = m_hMsgFont ? ::SelectObject(dc, m_hMsgFont) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 255, 255));
    const int w = m_info.nWidth;
    RECT area{10, 0, w - 10, 300};
    UINT format = DT_CENTER;
    m_nMessageLines = CalcTextRect(m_szMessage, &area, &format);
    ::DrawTextW(dc, m_szMessage, -1, &area, format);
    // The layout has room for two message lines, and each further line moves everything below down
    // by 30. A message of four lines puts the caution at 120 + 60 = 180.
    const int extra = m_nMessageLines - 2 > 0 ? m_nMessageLines - 2 : 0;
    const int style = m_info.nSecondStyle;
    m_rcCaution = m_rcSecond = m_rcBox = RECT{};
    // The caution line appears only along with a second text, and an empty caution falls back to
    // the standard wording. The grey set afterwards is for the second text.
    if (style == NWPOPUP_CAUTION && m_szSecond[0]) {
        ::SetTextColor(dc, RGB(255, 65, 0));
        m_rcCaution = RECT{20, 120 + 30 * extra, w - 20, 150 + 30 * extra};
        RECT r = m_rcCaution;
        ::DrawTextW(dc, m_szCaution[0] ? m_szCaution : nwtext::kCaution, -1, &r, DT_CENTER);
        ::SetTextColor(dc, RGB(148, 152, 156));
    } else if (style == NWPOPUP_CAUTION) {
        ::SetTextColor(dc, RGB(148, 152, 156));
    }
    // Selected before the measuring below, so the second text is counted in its own font.
    if (m_hSecondFont) ::SelectObject(dc, m_hSecondFont);
    RECT probe{20, 0, w - 20, 300};
    UINT secondFormat = DT_CENTER;
    // Just the line count is kept; the moved top of the probe rectangle is not used.
    const int secondLines = m_szSecond[0] ? CalcTextRect(m_szSecond, &probe, &secondFormat) : 0;
    if (style == NWPOPUP_BOX) {
        ::SetTextColor(dc, RGB(255, 150, 0));
        CEImage image;
        CEDC box;
        // 484 wide in a pop-up of 576 leaves 46 on each side. The box is drawn before the second
        // text so that the text lies on top of it.
        m_rcBox = RECT{46, 163 + 30 * extra, 46 + 484, 163 + 30 * extra + 69};
        if (image.Load(u"\\ResidentFlash\\NETWISP\\Res\\pop_M_text_bg.png") &&
            box.CreateEDC(dc, image.m_ImageInfo.Width, image.m_ImageInfo.Height)) {
            box.FillSolidRect(RGB(0, 0, 0));
            image.Draw(box.m_hDC, box.GetRect());
            EGDILib::StretchBlt(dc, m_rcBox.left, m_rcBox.top, 484, 69, box.m_hDC, 0, 0, box.Width(), box.Height(), SRCCOPY,
                                STRETCH_HORZ, 8, FALSE);
        }
    }
    if (m_szSecond[0]) {
        m_rcSecond = RECT{20, 170 + 30 * extra, w - 20, 300 + 30 * extra};
        RECT r = m_rcSecond;
        ::DrawTextW(dc, m_szSecond, -1, &r, secondLines > 1 ? kMultiLine : DT_CENTER);
    }
    // Takes the pop-up's fonts out of the surface, so that ReleaseDrawing can delete them.
    if (old) ::SelectObject(dc, old);
}

// Can run twice, on an answer or time-out and again in the destructor, so the font handles are set
// to null after deletion. WM_CLOSE is posted, not sent, because the caller may still be inside a
// button's click; the button closes once messages are pumped again.
void CPopUpDlg::ReleaseDrawing() {
    for (int i = 0; i < ButtonCount(); ++i)
        if (m_btn[i].m_hWnd) m_btn[i].PostMessage(WM_CLOSE);
    if (m_hBtnFont) ::DeleteObject(m_hBtnFont);
    m_hBtnFont = nullptr;
    m_edcBack.DeleteEDC();
    if (m_hMsgFont) ::DeleteObject(m_hMsgFont);
    if (m_hSecondFont) ::DeleteObject(m_hSecondFont);
    m_hMsgFont = m_hSecondFont = nullptr;
}

void CPopUpDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, m_edcBack.Width(), m_edcBack.Height(), m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CPopUpDlg::OnEraseBkgnd(CDC*) { return TRUE; }

// Remembers which window had the focus when the pop-up loses activation and gives it back on
// return, provided that window still exists and is one of the answer buttons.
void CPopUpDlg::OnActivate(UINT state, CWnd*, BOOL) {
    if (state == WA_INACTIVE) {
        m_hFocusWnd = ::GetFocus();
        return;
    }
    if (!m_hFocusWnd || !::IsWindow(m_hFocusWnd)) return;
    for (int i = 0; i < ButtonCount(); ++i)
        if (m_btn[i].m_hWnd == m_hFocusWnd) m_btn[i].SetBtnFocus(TRUE);
}

void CPopUpDlg::OnBtnClicked(UINT id) {
    // Stopped first, so the time-out cannot end the dialog while the notification below is being
    // handled.
    KillTimer(kTimeoutTimer);
    int result = IDCANCEL;
    if (id == IDC_NWPOPUP_OK) {
        result = IDOK;
        // With a notification window the answer is up to that window: OK sends it the message and
        // waits, and a zero reply turns the result into IDCANCEL. The cancel id sends nothing.
        if (m_info.hNotifyWnd && ::IsWindow(m_info.hNotifyWnd))
            result = ::SendMessageW(m_info.hNotifyWnd, m_info.uNotifyMsg, 1, m_info.lNotifyParam) ? IDOK : IDCANCEL;
    }
    // Done after the notification, so the pop-up can still paint itself while the receiver works.
    ReleaseDrawing();
    if (result == IDOK) OnOK();
    else OnCancel();
}

void CPopUpDlg::OnBtnKillFocus(UINT id) {
    NKDbgPrintfW(u"CPopUpDlg::OnBtnKillFocus( nID=%d )\r\n", static_cast<int>(id));
}

// A time-out counts as IDOK, but it ends the dialog directly and sends no notification.
void CPopUpDlg::OnTimer(UINT_PTR id) {
    if (id == kTimeoutTimer) {
        KillTimer(kTimeoutTimer);
        ReleaseDrawing();
        EndDialog(IDOK);
    }
}

BOOL CPopUpDlg::PreTranslateMessage(MSG* msg) {
    // The focused answer button takes Enter itself (before the pop-up sees it); what reaches the
    // pop-up is swallowed.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam == VK_RETURN) return TRUE;
    if (msg->message == WM_KEYUP) {
        switch (msg->wParam) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_NW_LEFT2:
        case VK_NW_RIGHT2:
            // With two buttons, left and right both switch between 0 and 1; with fewer the index
            // stays 0.
            m_nFocus = (m_info.nType == NWPOPUP_OKCANCEL || m_info.nType == NWPOPUP_WIFION_OK) && m_nFocus == 0 ? 1 : 0;
            if (ButtonCount() && m_btn[m_nFocus].m_hWnd) m_btn[m_nFocus].SetBtnFocus(TRUE);
            return TRUE;
        case VK_UP:
        case VK_DOWN:
            // Up and down do not change the choice; they set the focus on the current button
            // again.
            if (ButtonCount() && m_btn[m_nFocus].m_hWnd) m_btn[m_nFocus].SetBtnFocus(TRUE);
            return TRUE;
        default: break;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

}  // namespace netwisp
