// CPopUpDlg: composing the pop-up once, its answer buttons, keys and time-out.
#include "common/ui/PopUpDlg.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"

namespace {
// Size in pixels, used unless popupRecordSize is on and the record gives a positive width and
// height.
constexpr int kWidth = 576, kHeight = 352;
constexpr UINT kMultiLine = 0x2051;  // edit-control breaking, tabs, word break, centred
const WCHAR kOk[] = u"\uD655\uC778";
const WCHAR kCancel[] = u"\uCDE8\uC18C";

std::u16string CommonPath(const char16_t* file) {
    return std::u16string(hu::ui::UiOptions().commonFolder) + file;
}

// Registers the template once per id. Its size hardly matters, as OnInitDialog sets the window's
// position and size in pixels.
void EnsureTemplate(UINT id) {
    if (AfxFindDialogTemplate(id)) return;
    AfxDlgTemplate t;
    t.cx = 186;
    t.cy = 95;
    t.style = WS_POPUP;
    AfxRegisterDialogTemplate(id, t);
}

// A height of 0 means the record names no font. The default then scales with the screen: at 96
// dpi, 22 points give 96 * 22 / 72 = 29. The caller owns the font; ReleaseDrawing deletes it.
HFONT FontOr(const LOGFONT& lf) {
    if (lf.lfHeight != 0) return ::CreateFontIndirectW(&lf);
    if (const int points = hu::ui::UiOptions().popupDefaultFontPoints)
        return hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * points / 72), FW_NORMAL);
    return hu::ui::MakeFont(hu::ui::ScreenDpiY() * 22 / 72, FW_NORMAL);
}

UINT_PTR TimeoutTimer() { return hu::ui::UiOptions().popupTimeoutTimerId; }
}  // namespace

BEGIN_MESSAGE_MAP(CPopUpDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_POPUP_OK, IDC_POPUP_CANCEL, OnBtnClicked)
    ON_CONTROL_RANGE(BN_SETFOCUS, IDC_POPUP_OK, IDC_POPUP_CANCEL, OnBtnSetFocus)
    ON_CONTROL_RANGE(BN_KILLFOCUS, IDC_POPUP_OK, IDC_POPUP_CANCEL, OnBtnKillFocus)
END_MESSAGE_MAP()

CPopUpDlg::CPopUpDlg(CWnd* parent) : CDialog(hu::ui::UiOptions().popupTemplateId, parent) {
    EnsureTemplate(hu::ui::UiOptions().popupTemplateId);
}

CPopUpDlg::~CPopUpDlg() {
    // ReleaseDrawing may have run already at a click or time-out. The skins are deleted here as
    // well because it keeps them unless popupFreeSkinsOnRelease is set.
    ReleaseDrawing();
    m_edcSelect.DeleteEDC();
    m_edcFocus.DeleteEDC();
}

void CPopUpDlg::SetPopUpInfo(LPCWSTR text, const POPUPINFO* info) {
    std::memset(m_szText, 0, sizeof(m_szText));
    if (!text) {
        NKDbgPrintfW(u"CPopUpDlg() - lpText == NULL!!!\r\n");
    } else {
        // Copies at most 511 units and writes no terminator; the zeroing above provides it. Longer
        // text is cut. Call this before the dialog is created, since OnInitDialog composes the
        // picture from the text and the record.
        for (int i = 0; i < 511 && text[i]; ++i) m_szText[i] = text[i];
    }
    if (info) m_info = *info;
}

BOOL CPopUpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (const char16_t* title = hu::ui::UiOptions().popupTitle) SetWindowText(title);
    m_nBtnWidth = 262;
    m_nBtnHeight = 63;
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    int width = kWidth, height = kHeight;
    if (hu::ui::UiOptions().popupRecordSize && m_info.nWidth > 0 && m_info.nHeight > 0) {
        width = std::min(m_info.nWidth, sw);
        height = std::min(m_info.nHeight, sh);
    }
    // Writes the size really used back into the record, because the later steps take it from
    // there. On an 800 x 480 screen the default size gives left 112 and top 64.
    m_info.nWidth = width;
    m_info.nHeight = height;
    m_info.nLeft = (sw - width) / 2;
    m_info.nTop = (sh - height) / 2;
    m_info.nRight = m_info.nLeft + width;
    m_info.nBottom = m_info.nTop + height;
    m_bWasActivated = false;
    m_bClosedByButton = FALSE;
    const bool byPlacement = hu::ui::UiOptions().popupShowByPlacement;
    if (LayoutMode1()) {
        // Without a recorded width, two buttons share the width less 50 and a single one takes all
        // of it: 263 or 526 pixels in a pop-up 576 wide.
        m_nBtnWidth = m_nRecBtnWidth > 0 ? m_nRecBtnWidth : (m_info.nType == 1 ? (width - 50) / 2 : width - 50);
        m_nBtnHeight = m_nRecBtnHeight > 0 ? m_nRecBtnHeight : 63;
    }
    ::SetWindowPos(m_hWnd, hu::ui::UiOptions().popupTopMost ? HWND_TOPMOST : HWND_TOP, m_info.nLeft, m_info.nTop, width,
                   height, byPlacement ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    // The order matters. CreatePopUpFont makes the surface the others draw on, CalcBtnRects places
    // the buttons, CreateBackground paints behind them, CreateButtons hands that surface's DC to
    // each button, and DrawMessage fits the text above the first button's rectangle.
    CreatePopUpFont();
    CalcBtnRects();
    if (HasButtons()) CreateBackground();
    if (m_info.nType != -1) CreateButtons();
    DrawMessage();
    // Otherwise the window was kept hidden while its picture was composed and appears here
    // complete.
    if (!byPlacement) {
        SetForegroundWindow();
        ShowWindow(SW_SHOW);
    }
    // "확인" has the focus first: the second button, unless the layout modes put it on the left.
    m_nFocus = m_info.nType == 1 ? (hu::ui::UiOptions().popupLayoutModes && m_info.dwReserved2 == 0 ? 0 : 1) : 0;
    if (HasButtons()) m_btn[m_nFocus].SetBtnFocus(TRUE);
    if (m_info.dwTimeout) SetTimer(TimeoutTimer(), m_info.dwTimeout);
    // FALSE tells the dialog manager that the focus has been set here; TRUE would let it move the
    // focus to its own choice.
    return FALSE;
}

void CPopUpDlg::CreatePopUpFont() {
    HDC dc = ::GetDC(m_hWnd);
    // Besides the font, this makes the off-screen surface that OnPaint copies to the window. It is
    // filled in the frame colour and then again four pixels further in, which leaves a four-pixel
    // border.
    m_edcBack.CreateEDC(dc, m_info.nWidth, m_info.nHeight);
    ::ReleaseDC(m_hWnd, dc);
    m_edcBack.FillSolidRect(0x0041FF);
    RECT inner{4, 4, m_info.nWidth - 4, m_info.nHeight - 4};
    m_edcBack.FillSolidRect(&inner, 0x393029);
    if (m_edcBack.IsValid()) ::SetTextColor(m_edcBack.m_hDC, 0xFFFFFF);
    m_hMsgFont = FontOr(m_info.lfMessage);
}

bool CPopUpDlg::LayoutMode1() const { return hu::ui::UiOptions().popupLayoutModes && m_info.dwReserved0 == 1; }

void CPopUpDlg::LayoutButtons(int width, int height, int bw, int bh, int count, RECT* first, RECT* second) {
    // For a 576 x 352 pop-up with two buttons and no given size, bw is 263 and bh 63: the buttons
    // run from 25 to 288 and from 288 to 551, between 264 and 327. A count other than 1 or 2
    // leaves both rectangles empty.
    if (bw <= 0) bw = count == 2 ? (width - 50) / 2 : width - 50;
    if (bh <= 0) bh = 63;
    const int bottom = height - 25, top = bottom - bh;
    *first = RECT{};
    *second = RECT{};
    if (count == 1) {
        *first = RECT{(width - bw) / 2, top, (width - bw) / 2 + bw, bottom};
    } else if (count == 2) {
        const int left = (width - 2 * bw) / 2;
        *first = RECT{left, top, left + bw, bottom};
        *second = RECT{left + bw, top, left + 2 * bw, bottom};
    }
}

void CPopUpDlg::CalcBtnRects() {
    if (LayoutMode1()) {
        LayoutButtons(m_info.nWidth, m_info.nHeight, m_nBtnWidth, m_nBtnHeight, ButtonCount(), &m_info.rcBtn1,
                      &m_info.rcBtn2);
        return;
    }
    // The constants are screen positions, turned into window positions by taking off the pop-up's
    // corner. With the corner at 112, 64 they become 26, 288 and 266, so two buttons 262 wide
    // touch at 288 and end at 550.
    const int x1 = 138 - m_info.nLeft, x2 = 400 - m_info.nLeft, y = 330 - m_info.nTop;
    m_info.rcBtn1 = RECT{};
    m_info.rcBtn2 = RECT{};
    if (m_info.nType == 1) {
        m_info.rcBtn1 = RECT{x1, y, x1 + m_nBtnWidth, y + m_nBtnHeight};
        m_info.rcBtn2 = RECT{x2, y, x2 + m_nBtnWidth, y + m_nBtnHeight};
    } else if (HasButtons()) {
        // A single button covers the place of both: 26 to 550 in the same example.
        m_info.rcBtn1 = RECT{x1, y, x1 + 2 * m_nBtnWidth, y + m_nBtnHeight};
    }
}

void CPopUpDlg::CreateBackground() {
    CEImage image;
    std::u16string path = CommonPath(u"Popup_Btn_Bg.png");
    // Without the picture the plain surface stays, and the buttons and message are still made.
    if (!image.Load(path.c_str())) return;
    CEDC tmp;
    if (!tmp.CreateEDC(m_edcBack.m_hDC, image.m_ImageInfo.Width, image.m_ImageInfo.Height)) return;
    // Filled before the picture is drawn, so places it does not fully cover get this colour and
    // not whatever the new surface held.
    tmp.FillSolidRect(0x39312B);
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
    m_edcSelect.LoadFromFile(CommonPath(u"Popup_Btn_Select.png").c_str(), ::GetDeviceCaps(dc, BITSPIXEL));
    m_edcFocus.LoadFromFile(CommonPath(u"Popup_Btn_Focus.png").c_str(), 32);
    ::ReleaseDC(m_hWnd, dc);
    // One font for both buttons. The dialog keeps ownership and deletes it in ReleaseDrawing.
    m_hBtnFont = FontOr(m_info.lfButton);
    struct Spec {
        UINT id;
        const WCHAR* label;
        const RECT* rc;
    } specs[2];
    int n = 0;
    const WCHAR* okLabel = kOk;
    if (m_info.dwTimeout && hu::ui::UiOptions().popupTimeoutOkLabel) okLabel = hu::ui::UiOptions().popupTimeoutOkLabel;
    // Types other than 0, 1 and 6 add no entry, so no button is created for them.
    if (m_info.nType == 0) specs[n++] = {IDC_POPUP_OK, okLabel, &m_info.rcBtn1};
    if (m_info.nType == 6) specs[n++] = {IDC_POPUP_CANCEL, kCancel, &m_info.rcBtn1};
    // The order of the entries decides the index in m_btn, and index 0 is the left button. The
    // start focus in OnInitDialog tests the same options to find the OK button, so the two
    // conditions must change together.
    if (m_info.nType == 1 && hu::ui::UiOptions().popupLayoutModes && m_info.dwReserved2 == 0) {
        specs[n++] = {IDC_POPUP_OK, kOk, &m_info.rcBtn1};
        specs[n++] = {IDC_POPUP_CANCEL, kCancel, &m_info.rcBtn2};
    } else if (m_info.nType == 1) {
        specs[n++] = {IDC_POPUP_CANCEL, kCancel, &m_info.rcBtn1};
        specs[n++] = {IDC_POPUP_OK, kOk, &m_info.rcBtn2};
    }
    for (int i = 0; i < n; ++i) {
        CUBtn& b = m_btn[i];
        const RECT& r = *specs[i].rc;
        BTNTEXTITEM t{};
        t.pszText = specs[i].label;
        // Relative to the button's own corner, unlike r, which is relative to the pop-up.
        t.rc = RECT{0, 0, r.right - r.left, r.bottom - r.top};
        t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = 0xFFFFFF;
        t.crText[1] = 0x000000;
        t.crText[2] = 0x808080;
        t.crText[3] = 0xFFFFFF;
        t.bOwned = TRUE;
        b.AddBtnText(&t);
        b.SetBtnFont(m_hBtnFont);
        // Both buttons are given the address of the same skin, so it must live as long as they may
        // draw; ReleaseDrawing detaches it before freeing it early.
        if (m_edcSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        if (m_edcFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        b.Create(0, &r, this, specs[i].id, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    }
}

void CPopUpDlg::CalcTextRect(RECT* area, UINT* format) {
    HDC dc = m_edcBack.m_hDC;
    int len = 0;
    while (m_szText[len]) ++len;
    SIZE line{};
    ::GetTextExtentExPointW(dc, m_szText, len, 0, nullptr, nullptr, &line);
    RECT calc = *area;
    ::DrawTextW(dc, m_szText, -1, &calc, kMultiLine | DT_CALCRECT);
    // The wrapped height divided by the height of one line gives the number of lines: 60 over 30
    // is 2. A line height of 0 counts as one line. The message font must already be selected, as
    // DrawMessage does.
    const int lines = line.cy > 0 ? (calc.bottom - calc.top) / line.cy : 1;
    const bool oneLine = lines <= 1;
    const int top = hu::ui::UiOptions().popupOneLineLower ? (oneLine ? 127 : 117) : (oneLine ? 117 : 127);
    // top is a screen position: 127 with the pop-up at 64 becomes 63 inside it. The bottom stays
    // as the caller set it.
    area->top = top - m_info.nTop;
    *format = lines <= 1 ? DT_CENTER : kMultiLine;
}

void CPopUpDlg::DrawMessage() {
    if (!m_edcBack.IsValid()) return;
    HDC dc = m_edcBack.m_hDC;
    // Selected before any measuring, since the placements below depend on this font's line height.
    m_hOldFont = m_hMsgFont ? ::SelectObject(dc, m_hMsgFont) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    const int width = m_info.nWidth;
    // Pop-ups without buttons keep their text 30 pixels above the bottom edge.
    const int lower = HasButtons() ? m_info.rcBtn1.top - (LayoutMode1() ? 0 : 30) : m_info.nHeight - 30;
    RECT area;
    UINT format = kMultiLine;
    if (LayoutMode1() && m_info.nTextPlacement != 1) {
        // Measured in the area above the buttons: more lines are centred in it, one line is centred
        // on its middle.
        area = RECT{20, 0, width - 20, lower};
        // Measured on a copy, because DT_CALCRECT overwrites the rectangle with the size of the
        // text.
        RECT calc = area;
        ::DrawTextW(dc, m_szText, -1, &calc, kMultiLine | DT_CALCRECT);
        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc, &tm);
        const int measured = calc.bottom - calc.top, areaHeight = area.bottom - area.top;
        const int lines = tm.tmHeight > 0 ? measured / tm.tmHeight : 1;
        if (lines > 1) {
            // With 264 pixels above the buttons and three lines of 29, measured is 87 and the text
            // starts at (264 - 87) / 2 = 88. Text taller than the area starts at 0, and the bottom
            // is moved down to fit it.
            area.top = measured < areaHeight ? (areaHeight - measured) / 2 : 0;
            area.bottom = std::max(area.bottom, area.top + measured);
        } else {
            // DT_VCENTER works only together with DT_SINGLELINE, so one line needs this format and
            // not the multi-line one.
            format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        }
    } else if (m_info.nTextPlacement == 1 && hu::ui::UiOptions().popupCentredPlacement) {
        // Measured in the text area, then centred vertically in the whole pop-up.
        area = RECT{20, 0, width - 20, lower};
        RECT calc = area;
        ::DrawTextW(dc, m_szText, -1, &calc, kMultiLine | DT_CALCRECT);
        const int textHeight = calc.bottom - calc.top;
        // Uses the full height, not the part above the buttons: 87 pixels of text in 352 start at
        // 132 and end at 219.
        area.top = (m_info.nHeight - textHeight) / 2;
        area.bottom = area.top + textHeight;
    } else if (m_info.nTextPlacement == 1) {
        // Looks for a CR LF pair in the text. A long line that merely wraps does not count and
        // keeps the lower start of 150.
        bool twoLines = false;
        for (int i = 0; m_szText[i] && m_szText[i + 1]; ++i)
            if (m_szText[i] == u'\r' && m_szText[i + 1] == u'\n') twoLines = true;
        const int top = twoLines ? 131 : 150;
        area = RECT{0, top, width - 20, m_info.nBottom - top};
    } else {
        area = RECT{20, 0, width - 20, lower};
        CalcTextRect(&area, &format);
    }
    m_rcText = area;
    ::DrawTextW(dc, m_szText, -1, &area, format);
    // The font must leave the DC before ReleaseDrawing deletes it, as GDI does not delete an
    // object that is still selected.
    if (m_hOldFont) ::SelectObject(dc, m_hOldFont);
    m_hOldFont = nullptr;
}

void CPopUpDlg::ReleaseDrawing() {
    const bool freeSkins = hu::ui::UiOptions().popupFreeSkinsOnRelease;
    // Runs after a click, after the time-out and from the destructor. Font handles are set to null
    // once deleted, so a second run does not delete them again.
    for (int i = 0; i < ButtonCount(); ++i) {
        if (freeSkins) {
            // The buttons close later: they must not draw from the skins freed below.
            m_btn[i].m_bg[UBE_PRESSED] = CUBtn::Background{};
            m_btn[i].m_bg[UBE_FOCUS] = CUBtn::Background{};
        }
        // Posted, not sent: a button whose click led here can finish handling it before it closes.
        if (m_btn[i].m_hWnd) m_btn[i].PostMessage(WM_CLOSE);
    }
    if (freeSkins) {
        m_edcSelect.DeleteEDC();
        m_edcFocus.DeleteEDC();
    }
    if (m_hBtnFont) ::DeleteObject(m_hBtnFont);
    m_hBtnFont = nullptr;
    m_edcBack.DeleteEDC();
    if (m_hMsgFont) ::DeleteObject(m_hMsgFont);
    m_hMsgFont = nullptr;
}

void CPopUpDlg::OnPaint() {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when the surface has been released; without them the window
    // would stay invalid and WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, m_edcBack.Width(), m_edcBack.Height(), m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, since OnPaint copies the complete picture; erasing first would
// flicker.
BOOL CPopUpDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CPopUpDlg::ForwardActivate(UINT state) {
    const char16_t* const* except = hu::ui::UiOptions().popupForwardActivateExcept;
    // An empty first entry switches forwarding off. A pop-up closed by its button does not report
    // the deactivation that its closing causes.
    if (!except[0] || m_bClosedByButton) return;
    CWnd* parent = GetParent();
    if (!parent || !parent->m_hWnd) return;
    WCHAR title[64] = {};
    if (HWND fg = ::GetForegroundWindow()) ::GetWindowTextW(fg, title, 64);
    // Nothing is forwarded when the window now in front has one of the two listed titles. With no
    // foreground window the title stays empty.
    for (int i = 0; i < 2; ++i)
        if (except[i] && std::u16string_view(title) == except[i]) return;
    ::PostMessageW(parent->m_hWnd, WM_ACTIVATE, state, reinterpret_cast<LPARAM>(this));
}

void CPopUpDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    OnActivateFocus(state);
    (void)other;
    (void)minimized;
    ForwardActivate(state);
}

void CPopUpDlg::OnActivateFocus(UINT state) {
    if (state != WA_INACTIVE) {
        // Recorded before the option test below, because the click guard in OnBtnClicked needs
        // both values even when focus restoring is off.
        m_activatedTick = ::GetTickCount();
        m_bWasActivated = true;
    }
    if (!hu::ui::UiOptions().popupRefocusOnActivate && !hu::ui::UiOptions().popupRestoresFocus) return;
    if (state == WA_INACTIVE) {
        // The focused button; when the focus has gone already, the one the keys last marked.
        const HWND focus = ::GetFocus();
        // Starts from the marked button; the loop replaces it if one of the buttons really holds
        // the focus.
        m_hFocusWnd = HasButtons() ? m_btn[m_nFocus].m_hWnd : nullptr;
        for (int i = 0; i < ButtonCount(); ++i)
            if (focus && m_btn[i].m_hWnd == focus) m_hFocusWnd = focus;
        return;
    }
    // Back in front: the button that had the focus gets the mark again.
    if (!m_hFocusWnd || !::IsWindow(m_hFocusWnd)) return;
    for (int i = 0; i < ButtonCount(); ++i) {
        if (m_btn[i].m_hWnd == m_hFocusWnd) {
            m_nFocus = i;
            m_btn[i].SetBtnFocus(TRUE);
        }
    }
}

BOOL CPopUpDlg::ScheduleFocusRestore() {
    // Puts off the focus mark to a timer message, so it is set after the current message has been
    // handled. The result is 1 even without a window.
    if (m_hWnd) SetTimer(kFocusTimer, 1);
    return 1;
}

void CPopUpDlg::PostNcDestroy() {
    CDialog::PostNcDestroy();
    if (UINT msg = hu::ui::UiOptions().popupDestroyedMessage)
        if (HWND main = hu::ui::MainWindow()) ::PostMessageW(main, msg, 0, 0);
}

void CPopUpDlg::OnBtnClicked(UINT id) {
    const DWORD guard = hu::ui::UiOptions().popupClickGuardMs;
    const bool notYet = hu::ui::UiOptions().popupGuardUntilActivated && !m_bWasActivated;
    // The unsigned difference stays right when the tick counter wraps. With a guard of 500 and
    // activation at tick 10000, a click at 10300 is ignored and one at 10500 is accepted.
    if (notYet || (guard && ::GetTickCount() - m_activatedTick < guard)) {
        NKDbgPrintfW(u"CPopUpDlg::OnBtnClicked( nID=%d ) ignored\r\n", static_cast<int>(id));
        return;
    }
    // Stopped first, so the time-out cannot end the dialog a second time. The flag is set before
    // the dialog closes because ForwardActivate reads it during the deactivation.
    KillTimer(TimeoutTimer());
    m_bClosedByButton = TRUE;
    ReleaseDrawing();
    if (id == IDC_POPUP_OK) OnOK();
    else OnCancel();
}

void CPopUpDlg::OnBtnSetFocus(UINT) {}

void CPopUpDlg::OnBtnKillFocus(UINT id) {
    NKDbgPrintfW(u"CPopUpDlg::OnBtnKillFocus( nID=%d )\r\n", static_cast<int>(id));
}

void CPopUpDlg::OnTimer(UINT_PTR id) {
    if (id == kFocusTimer && hu::ui::UiOptions().popupRestoresFocus) {
        KillTimer(kFocusTimer);
        MoveFocusMark();
        return;
    }
    if (id != TimeoutTimer()) return;
    KillTimer(TimeoutTimer());
    ReleaseDrawing();
    // A time-out gives the same result as OK, whatever buttons are shown. m_bClosedByButton is not
    // set here, so the deactivation can still be forwarded.
    EndDialog(IDOK);
}

void CPopUpDlg::MoveFocusMark() {
    if (HasButtons() && m_btn[m_nFocus].m_hWnd) m_btn[m_nFocus].SetBtnFocus(TRUE);
}

BOOL CPopUpDlg::PreTranslateMessage(MSG* msg) {
    // Return is swallowed on press and on release, so neither a button nor the dialog's default
    // handling sees it.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return TRUE;
    if (msg->message == WM_KEYUP) {
        switch (msg->wParam) {
        case VK_UP: case VK_DOWN:
            if (hu::ui::UiOptions().popupRestoresFocus) MoveFocusMark();
            return TRUE;
        case VK_RETURN:
            return TRUE;
        case VK_LEFT: case VK_RIGHT: case 215: case 216:
            // With two buttons each of these keys switches to the other one, 0 to 1 or 1 to 0,
            // whatever its direction; otherwise the mark stays at 0.
            m_nFocus = m_info.nType == 1 ? 1 - m_nFocus : 0;
            MoveFocusMark();
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}
