// CInitInfoPopUpDlg: composing the game notice, its answer button and check box, keys and focus.
#include "programbox/InitInfoPopUpDlg.h"

#include <cstring>
#include <string>

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "programbox/InfocaskDefs.h"
#include "programbox/InfocaskFrame.h"

namespace {
// Draws the whole notice once into an off-screen picture and lays child buttons over it, so
// painting is a plain copy. Run fills the POPUPINFO bytes and starts the modal loop; OnInitDialog
// then composes the picture and creates the controls from them. The type in those bytes decides
// which buttons exist and which takes the focus. Clicks and the timer end the dialog after
// ReleaseDrawing has given up the fonts and the picture.
constexpr int kW = 576, kH = 352, kBtnW = 262, kBtnH = 63;
constexpr UINT kTextFlags = 8272;  // word break, tab expansion, edit-control line breaking
const WCHAR kOk[] = u"확인";
const WCHAR kCancel[] = u"취소";
}  // namespace

// The range entry covers each id from IDC_POPUP_OK to IDC_POPUP_CANCEL, so a control id placed
// between them would also reach OnAnswer.
BEGIN_MESSAGE_MAP(CInitInfoPopUpDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_ACTIVATE()
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_POPUP_OK, IDC_POPUP_CANCEL, OnAnswer)
    ON_BN_CLICKED(IDC_INITINFO_CHECK, OnCheck)
END_MESSAGE_MAP()

CInitInfoPopUpDlg::CInitInfoPopUpDlg(CInfocaskFrame* owner) : CDialog(IDD_INFOCASK_POPUP, nullptr), m_pOwner(owner) {}

CInitInfoPopUpDlg::~CInitInfoPopUpDlg() { ReleaseDrawing(); }

INT_PTR CInitInfoPopUpDlg::Run() {
    // Of these fields the class itself reads back only nType and dwTimeout; the window's size
    // comes from kW and kH.
    POPUPINFO& p = Info();
    p.nWidth = 550;
    p.nHeight = 200;
    p.nLeft = p.nTop = p.nRight = p.nBottom = 30;
    p.dwReserved0 = 1;
    p.dwReserved1[0] = 36;
    p.dwReserved1[1] = 16;
    p.nType = 0;
    p.dwTimeout = 0;
    return DoModal();
}

BOOL CInitInfoPopUpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // Positions below are screen coordinates less L and T. On an 800 x 480 screen L = 112 and T =
    // 64, so a button at (138, 330) lands at (26, 266) in the dialog.
    const int L = (sw - kW) / 2, T = (sh - kH) / 2;
    ::SetWindowPos(m_hWnd, HWND_TOP, L, T, kW, kH, SWP_HIDEWINDOW);
    POPUPINFO& p = Info();
    HDC screen = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(screen, kW, kH, 16);
    ::ReleaseDC(m_hWnd, screen);
    if (!m_edcBack.IsValid()) return FALSE;
    HDC b = m_edcBack.m_hDC;
    m_edcBack.FillSolidRect(0x0041FF);
    // The first fill stays visible as a frame 4 pixels wide around this one.
    RECT inner{4, 4, kW - 4, kH - 4};
    m_edcBack.FillSolidRect(&inner, 0x393029);
    ::SetTextColor(b, 0xFFFFFF);
    // Points become pixels by whole-number division: 17 points at 96 dpi give 22.
    const int dpi = hu::ui::ScreenDpiY();
    // Our stand-in face is wider than the device's: 17 points keep each notice line on its line
    // (19 would wrap them into each other).
    m_hBodyFont = p.lfMessage.lfHeight ? ::CreateFontIndirectW(&p.lfMessage) : hu::ui::MakeFont(dpi * 17 / 72, 400);
    // A zero lfHeight means no font was supplied in the info block, which is the case while m_info
    // keeps its initial zeros there.
    m_hBtnFont = p.lfButton.lfHeight ? ::CreateFontIndirectW(&p.lfButton) : hu::ui::MakeFont(dpi * 22 / 72, 400);
    {
        // The first frame of the icon (its frames are stacked), scaled into the 44 x 44 square.
        CEDC icon;
        if (icon.LoadFromFile(u"\\ResidentFlash\\Infocask\\Res\\game_popup_icon.png", 32)) {
            // A frame is taken as a square as wide as the sheet: 44 x 176 gives fh = 44. An image
            // no taller than wide is used whole.
            const int fh = icon.Height() > icon.Width() ? icon.Width() : icon.Height();
            ::AlphaBlend(b, 331 - L, 85 - T, 44, 44, icon.m_hDC, 0, 0, icon.Width(), fh, kLibBlend);
        }
    }
    // Answer buttons.
    const int type = p.nType;
    // Two buttons of 262 split the strip from 138 to 662 at 400; a single button takes all 524.
    if (type == 1) {
        m_rcBtn[0] = RECT{138 - L, 330 - T, 400 - L, 393 - T};
        m_rcBtn[1] = RECT{400 - L, 330 - T, 662 - L, 393 - T};
    } else {
        m_rcBtn[0] = RECT{138 - L, 330 - T, 138 - L + 2 * kBtnW, 330 - T + kBtnH};
    }
    {
        CEImage bg;
        CEDC tmp;
        if (bg.Load(u"\\ResidentFlash\\Common\\Popup_Btn_Bg.png") &&
            tmp.CreateEDC(b, static_cast<int>(bg.m_ImageInfo.Width), static_cast<int>(bg.m_ImageInfo.Height), 16)) {
            // The picture is flattened onto a solid colour first because the SRCCOPY stretch below
            // ignores transparency.
            tmp.FillSolidRect(0x39312B);
            RECT all{0, 0, tmp.Width(), tmp.Height()};
            bg.Draw(tmp.m_hDC, &all);
            for (int i = 0; i < (type == 1 ? 2 : 1); ++i) {
                const RECT& r = m_rcBtn[i];
                EGDILib::StretchBlt(b, r.left, r.top, r.right - r.left, r.bottom - r.top, tmp.m_hDC, 0, 0, tmp.Width(),
                                    tmp.Height(), SRCCOPY, STRETCH_HORZ, 2, FALSE);
            }
        }
    }
    // Texts.
    ::SetBkMode(b, TRANSPARENT);
    // The original font is kept and selected back after the texts: a font must not be deleted
    // while a DC holds it, and ReleaseDrawing deletes the button font before the picture's DC.
    HGDIOBJ old = ::SelectObject(b, m_hBtnFont);
    RECT title{381 - L, 91 - T, 381 - L + 64, 91 - T + 27};
    ::DrawTextW(b, boxtext::kNoticeTitle, -1, &title, kTextFlags);
    ::SelectObject(b, m_hBodyFont);
    RECT l1{146 - L, 144 - T, 146 - L + 528, 144 - T + 86};
    ::DrawTextW(b, boxtext::kNoticeLine1, -1, &l1, kTextFlags);
    // Starts 53 pixels below the first line's rectangle although that one is 86 high, so the first
    // notice must wrap to no more than fits in 53.
    RECT l2{146 - L, 197 - T, 146 - L + 528, 197 - T + 86};
    ::DrawTextW(b, boxtext::kNoticeLine2, -1, &l2, kTextFlags);
    ::SelectObject(b, old);

    m_edcBtnSelect.LoadFromFile(u"\\ResidentFlash\\Common\\Popup_Btn_Select.png", 32);
    m_edcBtnFocus.LoadFromFile(u"\\ResidentFlash\\Common\\Popup_Btn_Focus.png", 32);
    // Gives a button its text, font and state pictures before creating it over the back picture.
    // The label's rectangle is in the button's own coordinates, hence the zero origin. A picture
    // that failed to load is left out.
    auto answer = [&](CUBtn& btn, UINT id, const WCHAR* label, const RECT& r) {
        BTNTEXTITEM t{};
        t.pszText = label;
        t.rc = RECT{0, 0, r.right - r.left, r.bottom - r.top};
        t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = 0xFFFFFF;
        t.crText[1] = 0x000000;
        t.crText[2] = 0x808080;
        t.crText[3] = 0xFFFFFF;
        t.bOwned = TRUE;
        btn.AddBtnText(&t);
        btn.SetBtnFont(m_hBtnFont);
        if (m_edcBtnSelect.IsValid()) btn.SetBtnEDC(UBE_PRESSED, &m_edcBtnSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        if (m_edcBtnFocus.IsValid()) btn.SetBtnEDC(UBE_FOCUS, &m_edcBtnFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        btn.Create(0, &r, this, id, b);
        btn.ShowWindow(SW_SHOW);
    };
    // Types other than 0, 1 and 6 get no answer button. With two, Cancel stands on the left and OK
    // on the right.
    if (type == 0) answer(m_btnOk, IDC_POPUP_OK, kOk, m_rcBtn[0]);
    if (type == 6) answer(m_btnCancel, IDC_POPUP_CANCEL, kCancel, m_rcBtn[0]);
    if (type == 1) {
        answer(m_btnCancel, IDC_POPUP_CANCEL, kCancel, m_rcBtn[0]);
        answer(m_btnOk, IDC_POPUP_OK, kOk, m_rcBtn[1]);
    }
    if (type == 0) {
        // Static, so the pointer put into pszPath stays valid after this method returns.
        static const std::u16string checkPath = u"\\ResidentFlash\\Infocask\\Res\\Check-box_tight.png";
        m_edcCheckBg[0].LoadFromFile(u"\\ResidentFlash\\Common\\Btn_select.png", 32);
        m_edcCheckBg[1].LoadFromFile(u"\\ResidentFlash\\Common\\Btn_focus.png", 32);
        BTNIMAGEITEM it{};
        it.bFromFile = TRUE;
        it.pszPath = checkPath.c_str();
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.rc = RECT{13, 10, 47, 43};
        m_btnCheck.AddBtnImage(&it);
        BTNTEXTITEM t{};
        t.pszText = boxtext::kNoticeCheck;
        t.rc = RECT{53, 17, 181, 36};  // to the button's edge: the label is wider in our face
        t.uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = t.crText[1] = t.crText[2] = t.crText[3] = 0xFFFFFF;
        t.bOwned = TRUE;
        m_btnCheck.AddBtnText(&t);
        m_btnCheck.SetBtnFont(m_hBodyFont);
        if (m_edcCheckBg[0].IsValid()) m_btnCheck.SetBtnEDC(UBE_PRESSED, &m_edcCheckBg[0], DRAWMODE_ALPHA, STRETCH_NINE, 10);
        if (m_edcCheckBg[1].IsValid()) m_btnCheck.SetBtnEDC(UBE_FOCUS, &m_edcCheckBg[1], DRAWMODE_ALPHA, STRETCH_NINE, 10);
        RECT rc{305 - L, 260 - T, 305 - L + 183, 260 - T + 53};
        m_btnCheck.Create(1, &rc, this, IDC_INITINFO_CHECK, b);
        m_btnCheck.SetCheck(0);
        m_btnCheck.ShowWindow(SW_SHOW);
    }
    SetForegroundWindow();
    // The window was placed hidden and appears only now, with picture and buttons complete.
    ShowWindow(SW_SHOW);
    CUBtn& first = type == 1 ? m_btnOk : (type == 6 ? m_btnCancel : m_btnOk);
    if (first.m_hWnd) {
        first.SetBtnFocus(TRUE);
        first.SetFocus();
    }
    // Zero means no time-out; otherwise OnTimer closes the dialog after this many milliseconds.
    if (p.dwTimeout) SetTimer(1, p.dwTimeout, nullptr);
    // FALSE tells the dialog manager that the focus has been set here; TRUE would let it move the
    // focus to its own choice.
    return FALSE;
}

void CInitInfoPopUpDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // Once ReleaseDrawing has run there is nothing to copy, but BeginPaint and EndPaint must still
    // run to validate the window.
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, kW, kH, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Claims the erase as done, since OnPaint covers the whole area; erasing first would flicker.
BOOL CInitInfoPopUpDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CInitInfoPopUpDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    // Remembers the focused window on leaving and gives its button the focus mark again on return,
    // provided the handle still names a window.
    if (state == WA_INACTIVE) {
        CWnd* f = CWnd::GetFocus();
        m_hFocused = f ? f->m_hWnd : nullptr;
    } else if (m_hFocused && ::IsWindow(m_hFocused)) {
        if (m_hFocused == m_btnCheck.m_hWnd) m_btnCheck.SetBtnFocus(TRUE);
        else if (m_hFocused == m_btnOk.m_hWnd) m_btnOk.SetBtnFocus(TRUE);
        else if (m_hFocused == m_btnCancel.m_hWnd) m_btnCancel.SetBtnFocus(TRUE);
    }
}

void CInitInfoPopUpDlg::OnTimer(UINT_PTR id) {
    if (id == 1) {
        // A window timer repeats until killed. The result 1 equals IDOK, so a time-out counts as
        // OK.
        KillTimer(1);
        ReleaseDrawing();
        EndDialog(1);
    }
}

void CInitInfoPopUpDlg::OnClose() {
    // Only the check box faces go here; the fonts and back picture are left to ReleaseDrawing, at
    // the latest from the destructor.
    m_edcCheckBg[0].DeleteEDC();
    m_edcCheckBg[1].DeleteEDC();
    CDialog::OnClose();
}

void CInitInfoPopUpDlg::OnAnswer(UINT id) {
    if (id == IDC_POPUP_OK) {
        m_nFocusToggle = 1;
        ReleaseDrawing();
        EndDialog(IDOK);
    } else {
        // Any id in the range other than OK counts as Cancel.
        ReleaseDrawing();
        EndDialog(IDCANCEL);
    }
}

void CInitInfoPopUpDlg::OnCheck() {
    if (m_pOwner) {
        // Stored at the click itself, so the choice holds however the notice is then closed. The
        // value must be set before it is written.
        m_pOwner->SetInitInfoOff(m_btnCheck.GetCheck() ? 1 : 0);
        m_nFocusToggle = 0;
        m_pOwner->WriteInitInfoOff();
    }
}

void CInitInfoPopUpDlg::FocusToggle() {
    m_nFocusToggle = m_nFocusToggle ? 0 : 1;
    CUBtn& answer = Info().nType == 6 ? m_btnCancel : m_btnOk;
    // After the flip, 1 selects the check box and 0 the answer. Without a check box the answer
    // keeps the focus either way.
    if (m_nFocusToggle == 1 && m_btnCheck.m_hWnd) {
        answer.SetBtnFocus(FALSE);
        m_btnCheck.SetBtnFocus(TRUE);
        m_btnCheck.SetFocus();
    } else if (answer.m_hWnd) {
        m_btnCheck.SetBtnFocus(FALSE);
        answer.SetBtnFocus(TRUE);
        answer.SetFocus();
    }
}

BOOL CInitInfoPopUpDlg::PreTranslateMessage(MSG* msg) {
    // Both halves of the key are swallowed so that the dialog's default Enter handling cannot end
    // it past OnAnswer.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam == VK_RETURN) {
        // A focused button has taken Enter itself before this point.
        return TRUE;
    }
    // Acting on release gives one move per press, since a held key repeats only WM_KEYDOWN. Every
    // direction does the same because there are just two stops.
    if (msg->message == WM_KEYUP) {
        switch (msg->wParam) {
        case 37:
        case 38:
        case 39:
        case 40:
        case 215:
        case 216:
            FocusToggle();
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CInitInfoPopUpDlg::ReleaseDrawing() {
    // Posted, not sent: the button handles the close after the current handler has returned, which
    // may be running for its own click.
    if (m_btnOk.m_hWnd) m_btnOk.PostMessageW(WM_CLOSE, 0, 0);
    if (m_btnCancel.m_hWnd) m_btnCancel.PostMessageW(WM_CLOSE, 0, 0);
    if (m_hBtnFont) {
        ::DeleteObject(m_hBtnFont);
        m_hBtnFont = nullptr;
    }
    // The body font can be tied to the picture because OnInitDialog creates it only once the
    // picture is valid.
    if (m_edcBack.IsValid()) {
        m_edcBack.DeleteEDC();
        if (m_hBodyFont) {
            ::DeleteObject(m_hBodyFont);
            m_hBodyFont = nullptr;
        }
    }
}
