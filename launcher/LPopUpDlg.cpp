// CLPopUpDlg: the launcher's full-screen question and notice dialog.
#include "launcher/LPopUpDlg.h"

#include <algorithm>
#include <cstring>

#include "common/ipc/names.h"
#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "launcher/LauncherDefs.h"
#include "platform/core/debug.h"

// Shows a topmost notice with one answer button, or a question with two when nType is 1. The
// caller's texts and layout record are copied first; start-up then fixes the size and draws frame,
// icon, button plates and texts into one background bitmap. Painting only copies that bitmap, and
// the buttons are child windows created over it. The steps of start-up depend on each other, since
// later ones use the rectangles, fonts and bitmap made by earlier ones. An answer frees the
// drawing resources and then ends the dialog with OK or Cancel.
IMPLEMENT_DYNAMIC(CLPopUpDlg, CDialog)

BEGIN_MESSAGE_MAP(CLPopUpDlg, CDialog)
    ON_WM_PAINT()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_POPUP_OK, IDC_POPUP_CANCEL, OnBtnClicked)
    ON_CONTROL_RANGE(BN_KILLFOCUS, IDC_POPUP_OK, IDC_POPUP_CANCEL, OnBtnKillFocus)
    ON_WM_ERASEBKGND()
    ON_WM_ACTIVATE()
END_MESSAGE_MAP()

namespace {
constexpr COLORREF kFrameColour = RGB(255, 65, 0);
constexpr COLORREF kInsideColour = RGB(41, 48, 57);
constexpr COLORREF kMessageColour = RGB(149, 152, 156);
constexpr int kIconSize = 100;
constexpr int kTextMargin = 40;  // the texts' distance from the dialog's sides
const WCHAR kOk[] = u"\uD655\uC778";      // 확인
const WCHAR kCancel[] = u"\uCDE8\uC18C";  // 취소

CString CommonPath(const WCHAR* file) { return CString(hu::ui::UiOptions().commonFolder) + file; }

void CopyText(WCHAR* dst, int size, const WCHAR* src) {
    // Zeroing the whole buffer first guarantees the terminator, because the loop copies at most
    // size - 1 characters: a buffer of 20 holds 19. A null source leaves an empty string.
    std::memset(dst, 0, static_cast<size_t>(size) * sizeof(WCHAR));
    for (int i = 0; src && i < size - 1 && src[i]; ++i) dst[i] = src[i];
}

HFONT DefaultFont(int points) {
    // Turns points into pixels, multiplying before dividing to keep the precision: 34 points at 96
    // dpi give 3264 / 72 = 45.
    return hu::ui::MakeFont(hu::ui::ScreenDpiY() * points / 72, FW_NORMAL, 2);
}
}  // namespace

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

CLPopUpDlg::~CLPopUpDlg() { ReleasePopUp(); }

// Must run before the dialog is initialised, as the layout is worked out there from m_info. A null
// text is logged and becomes empty, and a null record keeps the one already held.
void CLPopUpDlg::SetPopUpInfo(const WCHAR* title, const WCHAR* message, const LPOPUPINFO* info) {
    if (!title || !message) NKDbgPrintfW(u"CLPopUpDlg() - lpText == NULL!!!\r\n");
    CopyText(m_szTitle, 512, title);
    CopyText(m_szMessage, 512, message);
    if (info) m_info = *info;
}

BOOL CLPopUpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(hu::ipc::kWndLauncherPopup);
    // Only labels 0 and 3 get a text. The other entries stay empty, so a record that names one of
    // them gets a button without text.
    std::memset(m_szLabel, 0, sizeof(m_szLabel));
    CopyText(m_szLabel[0], 20, kOk);
    CopyText(m_szLabel[3], 20, kCancel);
    m_hTitleFont = m_hMsgFont = m_hBtnFont = nullptr;
    m_hOldTitleFont = m_hOldMsgFont = nullptr;

    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // One bad dimension replaces both: a record of 600 by 0 becomes 800 by 480, not 600 by 480.
    if (m_info.nWidth <= 0 || m_info.nHeight <= 0) {
        m_info.nWidth = 800;
        m_info.nHeight = 480;
    }
    // Limited to the screen before centring, so the left and top computed below cannot be
    // negative.
    m_info.nWidth = std::min(m_info.nWidth, sw);
    m_info.nHeight = std::min(m_info.nHeight, sh);
    // The default button size comes from the dialog's width (800 when the record gives none).
    m_nBtnWidth = m_info.nBtnWidth > 0 ? m_info.nBtnWidth
                  : m_info.nType == 1  ? (m_info.nWidth - 50) / 2
                                       : m_info.nWidth - 50;
    m_nBtnHeight = m_info.nBtnHeight > 0 ? m_info.nBtnHeight : 63;
    // Centres the dialog: 600 wide on an 800-pixel screen gives left 100 and right 700.
    m_info.nLeft = (sw - m_info.nWidth) / 2;
    m_info.nTop = (sh - m_info.nHeight) / 2;
    m_info.nRight = m_info.nLeft + m_info.nWidth;
    m_info.nBottom = m_info.nTop + m_info.nHeight;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_info.nLeft, m_info.nTop, m_info.nWidth, m_info.nHeight, SWP_HIDEWINDOW);

    // The order matters: CreatePopUpFont draws the icon at the title rectangle's left edge and
    // makes the background bitmap, and the plates below need both that bitmap and the button
    // rectangles.
    CalcTitleRect();
    CreatePopUpFont();
    CalcBtnRects();
    // The answer buttons' plates, drawn into the background under each button.
    CEImage plate;
    if (m_edcBack.IsValid() && plate.Load(CommonPath(u"Popup_Btn_Bg.png"))) {
        CEDC tmp;
        if (tmp.CreateEDC(m_edcBack.m_hDC, static_cast<int>(plate.m_ImageInfo.Width),
                          static_cast<int>(plate.m_ImageInfo.Height))) {
            // The plate is laid over a solid colour close to the dialog's inside, because the
            // SRCCOPY stretch below copies pixels without blending and would lose the
            // transparency.
            tmp.FillSolidRect(0x39312B);
            plate.Draw(tmp.m_hDC, tmp.GetRect());
            const RECT* rects[2] = {&m_info.rcBtn1, &m_info.rcBtn2};
            for (int i = 0; i < (m_info.nType == 1 ? 2 : 1); ++i) {
                const RECT& r = *rects[i];
                EGDILib::StretchBlt(m_edcBack.m_hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, tmp.m_hDC, 0,
                                    0, tmp.Width(), tmp.Height(), SRCCOPY, STRETCH_HORZ, 2, FALSE);
            }
        }
    }
    // Comes after the plates, since each button is handed the background's DC when it is created.
    CreateButtons();
    DrawMessage();

    ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_info.nLeft, m_info.nTop, 0, 0, SWP_NOSIZE);
    SetForegroundWindow();
    ShowWindow(SW_SHOW);
    m_nFocus = 0;
    m_btn[0].SetBtnFocus(TRUE);
    // FALSE tells the dialog manager that the focus has been set here, so it does not move it to a
    // control of its own choice.
    return FALSE;
}

BOOL CLPopUpDlg::PreTranslateMessage(MSG* msg) {
    // Swallowed so that the dialog's default handling of Enter cannot answer the question.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return TRUE;
    if (msg->message == WM_KEYUP) {
        switch (msg->wParam) {
        case VK_RETURN:
        case VK_UP:
        case VK_DOWN:
            return TRUE;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_LAUN_LEFT2:
        case VK_LAUN_RIGHT2:
            // Left and right do the same, as there are at most two buttons: 1 - m_nFocus turns 0
            // into 1 and 1 into 0. With a single button the focus stays on 0.
            m_nFocus = m_info.nType == 1 ? 1 - m_nFocus : 0;
            if (m_btn[m_nFocus].m_hWnd) m_btn[m_nFocus].SetBtnFocus(TRUE);
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CLPopUpDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // Everything but the buttons was drawn in advance, so a repaint needs no fonts or images.
    // After ReleasePopUp the bitmap is gone and nothing is copied.
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, m_edcBack.Width(), m_edcBack.Height(), m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

void CLPopUpDlg::OnBtnClicked(UINT id) {
    // Frees the resources while the dialog window still exists. The destructor calls this again
    // and then finds the font handles already null.
    ReleasePopUp();
    if (id == IDC_POPUP_OK)
        OnOK();
    else
        OnCancel();
}

void CLPopUpDlg::OnBtnKillFocus(UINT id) { NKDbgPrintfW(u"CLPopUpDlg::OnBtnKillFocus( nID=%d )\r\n", static_cast<int>(id)); }

// Reports the background as erased without painting it, since OnPaint covers the window with the
// bitmap; erasing first would only add flicker.
BOOL CLPopUpDlg::OnEraseBkgnd(CDC*) { return TRUE; }

// On deactivation the handle of the focused button is remembered, and on the next activation the
// focus goes back to it.
void CLPopUpDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    const int count = m_info.nType == 1 ? 2 : 1;
    if (state == WA_INACTIVE) {
        // The focused answer; when the focus has gone already, the one the keys last marked.
        const HWND focus = ::GetFocus();
        m_hFocusWnd = m_btn[m_nFocus].m_hWnd;
        for (int i = 0; i < count; ++i)
            if (focus && m_btn[i].m_hWnd == focus) m_hFocusWnd = focus;
        return;
    }
    // On the first activation no button has been remembered yet, and a remembered one may have
    // been destroyed since; in both cases the focus is left as it is.
    if (!m_hFocusWnd || !::IsWindow(m_hFocusWnd)) return;
    for (int i = 0; i < count; ++i) {
        if (m_btn[i].m_hWnd == m_hFocusWnd) {
            // Kept in step with the restored button, so the next arrow key starts from the one the
            // user sees marked.
            m_nFocus = i;
            m_btn[i].SetBtnFocus(TRUE);
        }
    }
}

void CLPopUpDlg::CalcTitleRect() {
    // The icon and the title beside it form one block centred on the title's width. A title wider
    // than the width the caller gave (this face draws wider than the device's) widens the block, as
    // far as the dialog allows, so that it stays on one line beside its icon.
    int width = m_info.nTitleWidth;
    // A height of 0 means the record carries no font. CreatePopUpFont follows the same rule, so
    // the title is measured in the font it is later drawn with.
    HFONT font = m_info.lfTitle.lfHeight != 0 ? ::CreateFontIndirectW(&m_info.lfTitle) : DefaultFont(34);
    // A memory DC of its own is needed, because the background bitmap is made only after this
    // method has run.
    if (HDC dc = ::CreateCompatibleDC(nullptr)) {
        HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
        int len = 0;
        while (m_szTitle[len]) ++len;
        SIZE size{};
        if (len > 0 && ::GetTextExtentPoint32W(dc, m_szTitle, len, &size)) {
            // The icon column takes 101 pixels, the 100 of the icon and one more. In an 800-wide
            // dialog the title can thus grow to 800 - 80 - 101 = 619.
            const int room = m_info.nWidth - 2 * kTextMargin - 101;
            if (size.cx + 4 > width) width = std::min(size.cx + 4, room);
        }
        // The font has to leave the DC before it is deleted, as GDI does not delete an object that
        // is still selected.
        if (old) ::SelectObject(dc, old);
        ::DeleteDC(dc);
    }
    if (font) ::DeleteObject(font);
    // A title width of 300 gives x = 200 and a block from 200 to 601, about the middle of an
    // 800-wide dialog.
    const int x = (700 - width) / 2;
    m_rcTitle = RECT{x, 104, x + width + 101, 204};
}

// Besides the fonts this makes the background bitmap that the later steps draw into, and puts
// frame and icon on it.
void CLPopUpDlg::CreatePopUpFont() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, m_info.nWidth, m_info.nHeight);
    ::ReleaseDC(m_hWnd, dc);
    if (m_edcBack.IsValid()) {
        // The whole bitmap is filled with the frame colour and then all but 4 pixels on each side
        // with the inside colour, which leaves a 4-pixel border.
        m_edcBack.FillSolidRect(kFrameColour);
        RECT inner{4, 4, m_info.nWidth - 4, m_info.nHeight - 4};
        m_edcBack.FillSolidRect(&inner, kInsideColour);
        // Loaded with 32 bits because the blend takes its transparency from the alpha of each
        // pixel.
        if (m_edcIcon.LoadFromFile(CommonPath(u"upgrd_icon.png"), 32)) {
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            ::AlphaBlend(m_edcBack.m_hDC, m_rcTitle.left, 104, kIconSize, kIconSize, m_edcIcon.m_hDC, 0, 0, kIconSize,
                         kIconSize, blend);
        }
        ::SetTextColor(m_edcBack.m_hDC, RGB(255, 255, 255));
    }
    if (m_info.lfTitle.lfHeight != 0) {
        m_hTitleFont = ::CreateFontIndirectW(&m_info.lfTitle);
        // Made from the same description as the title font but as a second handle, so ReleasePopUp
        // can delete each of the two exactly once.
        m_hMsgFont = ::CreateFontIndirectW(&m_info.lfTitle);
    } else {
        m_hTitleFont = DefaultFont(34);
        m_hMsgFont = DefaultFont(20);
    }
}

void CLPopUpDlg::CalcBtnRects() {
    const int bw = m_nBtnWidth, bh = m_nBtnHeight, w = m_info.nWidth, h = m_info.nHeight;
    // Both are cleared first, so with a single button the second rectangle stays empty.
    m_info.rcBtn1 = RECT{};
    m_info.rcBtn2 = RECT{};
    if (m_info.nLayoutMode == 1) {
        if (m_info.nType == 1) {
            // The two buttons touch and are centred as a pair, 25 pixels above the bottom edge.
            // With w = 800 and bw = 375, x0 is 25 and the buttons span 25 to 400 and 400 to 775.
            const int x0 = (w - 2 * bw) / 2;
            m_info.rcBtn1 = RECT{x0, h - 25 - bh, x0 + bw, h - 25};
            m_info.rcBtn2 = RECT{x0 + bw, h - 25 - bh, x0 + 2 * bw, h - 25};
        } else {
            m_info.rcBtn1 = RECT{(w - bw) / 2, h - 25 - bh, (w + bw) / 2, h - 25};
        }
    } else {
        // These places are screen positions turned into dialog coordinates: with the dialog's left
        // edge at 100, 138 becomes 38, and at 0 it stays 138.
        const int x1 = 138 - m_info.nLeft, x2 = 400 - m_info.nLeft, y = 330 - m_info.nTop;
        if (m_info.nType == 1) {
            m_info.rcBtn1 = RECT{x1, y, x1 + bw, y + bh};
            m_info.rcBtn2 = RECT{x2, y, x2 + bw, y + bh};
        } else {
            m_info.rcBtn1 = RECT{x1, y, x1 + 2 * bw, y + bh};
        }
    }
}

void CLPopUpDlg::CreateButtons() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcSelect.LoadFromFile(CommonPath(u"Popup_Btn_Select.png"), 16);
    m_edcFocus.LoadFromFile(CommonPath(u"Popup_Btn_Focus.png"), 32);
    ::ReleaseDC(m_hWnd, dc);
    m_hBtnFont = m_info.lfButton.lfHeight != 0 ? ::CreateFontIndirectW(&m_info.lfButton) : DefaultFont(22);
    // The label numbers come from the caller's record, so they are checked before indexing; a
    // number outside the table is logged and gives an empty text. Both are looked up even when
    // only one button is made.
    auto label = [&](int index) -> const WCHAR* {
        if (index < 0 || index >= kLabelCount) {
            NKDbgPrintfW(u"CLPopUpDlg: no answer label %d\r\n", index);
            return u"";
        }
        return m_szLabel[index];
    };
    struct ButtonDef {
        UINT id;
        const WCHAR* text;
        const RECT* rc;
    } defs[2] = {{IDC_POPUP_OK, label(m_info.nLabel1), &m_info.rcBtn1},
                  {IDC_POPUP_CANCEL, label(m_info.nLabel2), &m_info.rcBtn2}};
    const int count = m_info.nType == 1 ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        CUBtn& b = m_btn[i];
        const RECT& r = *defs[i].rc;
        BTNTEXTITEM t{};
        t.pszText = defs[i].text;
        // The text rectangle is in the button's own coordinates, hence it starts at 0, 0 whatever
        // the button's place in the dialog.
        t.rc = RECT{0, 0, r.right - r.left, r.bottom - r.top};
        t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = RGB(255, 255, 255);
        t.crText[1] = RGB(0, 0, 0);
        t.crText[2] = RGB(128, 128, 128);
        t.crText[3] = RGB(255, 255, 255);
        t.bOwned = TRUE;
        b.AddBtnText(&t);
        b.SetBtnFont(m_hBtnFont);
        // The button gets a pointer to this member and not a picture of its own, so the skin must
        // outlive its use; ReleasePopUp detaches it before deleting it. A skin that failed to load
        // is left out.
        if (m_edcSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        if (m_edcFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        b.Create(0, &r, this, defs[i].id, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    }
}

void CLPopUpDlg::DrawMessage() {
    if (!m_edcBack.IsValid()) return;
    HDC dc = m_edcBack.m_hDC;
    ::SetBkMode(dc, TRANSPARENT);
    m_hOldTitleFont = m_hTitleFont ? ::SelectObject(dc, m_hTitleFont) : nullptr;
    ::SetTextColor(dc, RGB(255, 255, 255));
    // Starts to the right of the icon column, at the height meant for a one-line title;
    // CalcTextRect moves it when the title wraps.
    RECT title{m_rcTitle.left + 101, 129, m_rcTitle.right, 204};
    UINT format = DT_CENTER | DT_WORDBREAK;
    CalcTextRect(&title, &format);
    ::DrawTextW(dc, m_szTitle, -1, &title, format);
    // Puts the former font back so that m_hTitleFont is free to be deleted in ReleasePopUp.
    if (m_hOldTitleFont) ::SelectObject(dc, m_hOldTitleFont);
    m_hOldTitleFont = nullptr;

    m_hOldMsgFont = m_hMsgFont ? ::SelectObject(dc, m_hMsgFont) : nullptr;
    ::SetTextColor(dc, kMessageColour);
    // Kept clear of the frame: a message drawn from 5 to 795 ran into both borders.
    RECT message{kTextMargin, 217, m_info.nWidth - kTextMargin, 329};
    ::DrawTextW(dc, m_szMessage, -1, &message, DT_CENTER | DT_WORDBREAK);
    if (m_hOldMsgFont) ::SelectObject(dc, m_hOldMsgFont);
    m_hOldMsgFont = nullptr;
}

// Measures the title with the font selected in the background's DC, so DrawMessage has to select
// the title font before calling it. The format is only read.
void CLPopUpDlg::CalcTextRect(RECT* area, UINT* format) {
    HDC dc = m_edcBack.m_hDC;
    int len = 0;
    while (m_szTitle[len]) ++len;
    SIZE line{};
    ::GetTextExtentExPointW(dc, m_szTitle, len, 0, nullptr, nullptr, &line);
    RECT calc = *area;
    ::DrawTextW(dc, m_szTitle, -1, &calc, *format | DT_CALCRECT);
    const int height = calc.bottom - calc.top;
    // The wrapped height divided by the height of one line tells whether the title broke. With
    // lines of 45 a height of 90 gives 2, and the top moves to 104 + (100 - 90) / 2 = 109; a
    // height of 135 would give a negative offset, so the top stays at 104.
    if (line.cy > 0 && height / line.cy > 1) {
        // A title of several lines is centred beside the icon (rows 104-204).
        area->top = 104 + std::max(0, (kIconSize - height) / 2);
        area->bottom = area->top + height;
    }
}

// May run more than once, from the click and again from the destructor, so the font handles are
// set to null after deletion.
void CLPopUpDlg::ReleasePopUp() {
    const int count = m_info.nType == 1 ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        // The buttons close later: they must not draw from the skins freed below.
        m_btn[i].m_bg[UBE_PRESSED] = CUBtn::Background{};
        m_btn[i].m_bg[UBE_FOCUS] = CUBtn::Background{};
        // Posted and not sent, so a click still being handled can finish before the button
        // receives its close message.
        if (m_btn[i].m_hWnd) m_btn[i].PostMessage(WM_CLOSE);
    }
    if (m_hBtnFont) ::DeleteObject(m_hBtnFont);
    m_hBtnFont = nullptr;
    m_edcBack.DeleteEDC();
    if (m_hTitleFont) ::DeleteObject(m_hTitleFont);
    if (m_hMsgFont) ::DeleteObject(m_hMsgFont);
    m_hTitleFont = m_hMsgFont = nullptr;
    m_edcSelect.DeleteEDC();
    m_edcFocus.DeleteEDC();
    m_edcIcon.DeleteEDC();
}
