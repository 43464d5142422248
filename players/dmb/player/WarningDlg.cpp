// CWarningDlg: its background, controls, auto-confirm timer, key map and save.
#include "players/dmb/player/WarningDlg.h"

#include <algorithm>
#include <string>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "players/common/SkinImage.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/player/TDmbUtil.h"

namespace {
const std::u16string kCommon = u"\\ResidentFlash\\Common\\";
const std::u16string kImages = u"\\ResidentFlash\\Telvisto\\Images\\";
// The id that OnTimer checks before it confirms; the auto timer is the only one this dialog
// starts.
constexpr UINT_PTR kAutoTimer = 1;
constexpr UINT kAutoMs = 3000;

// {left, right, up, down} of the controls 101-104.
constexpr UINT kKeyMap[4][4] = {{104, 102, 103, 103}, {101, 103, 104, 104}, {102, 104, 101, 101}, {103, 101, 102, 102}};

// Registers a bare pop-up template unless one exists for the id, so a second dialog reuses the
// first one's. Its 267 x 160 does not decide the final size: OnInitDialog sets 800 x 480.
void EnsureTemplate(UINT id) {
    if (AfxFindDialogTemplate(id)) return;
    AfxDlgTemplate t;
    t.cx = 267;
    t.cy = 160;
    t.style = WS_POPUP;
    AfxRegisterDialogTemplate(id, t);
}

// Draws one white line in the middle of rc. Without a font the text uses whatever dc holds, and
// there is nothing to put back.
void Centred(HDC dc, HFONT font, const WCHAR* text, RECT rc) {
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, 0xFFFFFF);
    ::DrawTextW(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The font has to leave the dc before the caller deletes it.
    if (old) ::SelectObject(dc, old);
}
}  // namespace

// Looks up the row id - 101 and picks the column by key: 104 with VK_LEFT reads row 3, column 0
// and gives 103. Ids outside 101-104 and other keys give 0, which PreTranslateMessage takes as
// "stay".
UINT WarningDlgNextFocus(UINT id, UINT key) {
    if (id < IDC_WARN_AUTO || id > IDC_WARN_OK) return 0;
    const UINT* n = kKeyMap[id - IDC_WARN_AUTO];
    switch (key) {
    case VK_LEFT: case 215: return n[0];
    case VK_RIGHT: case 216: return n[1];
    case VK_UP: return n[2];
    case VK_DOWN: return n[3];
    default: return 0;
    }
}

BEGIN_MESSAGE_MAP(CWarningDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_ACTIVATE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_WARN_AUTO, IDC_WARN_OK, OnButton)
    ON_CONTROL_RANGE(BN_SETFOCUS, IDC_WARN_AUTO, IDC_WARN_OK, FocusNoted)
END_MESSAGE_MAP()

CWarningDlg::CWarningDlg(CWnd* parent) : CDialog(IDD_TDMB_WARNING, parent) { EnsureTemplate(IDD_TDMB_WARNING); }

// Members are destroyed in reverse order of declaration, so m_btn would outlive the pictures its
// buttons point into. Destroying the buttons here first keeps those pointers valid; the fonts
// follow once no button uses them.
CWarningDlg::~CWarningDlg() {
    // Also without a window: the button lets go of its image items, which point into the pictures.
    for (CUBtn& b : m_btn) b.DestroyWindow();
    if (m_hFontBtn) ::DeleteObject(m_hFontBtn);
    if (m_hFontCheck) ::DeleteObject(m_hFontCheck);
}

// The order matters: CreateControls hands the fonts and the background's DC to the buttons, so
// both must exist before it runs. The checks and the focus need the finished buttons.
BOOL CWarningDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(u"TDMB_Warning");
    m_hFontBtn = CreatePointFont(hu::ui::kFaceName, 22, FW_NORMAL);
    m_hFontCheck = CreatePointFont(hu::ui::kFaceName, 20, FW_NORMAL);
    DrawBackground();
    CreateControls();
    // A stored auto setting checks the box and starts the countdown directly, without going
    // through OnButton.
    if (g_Doc.m_Config.m_dwAutoClose == 1) {
        m_btn[0].SetCheck(1);
        StartAutoTimer();
    }
    if (g_Doc.m_Config.m_bSoundOnlyAirplay == 1) m_btn[1].SetCheck(1);
    FocusControl(IDC_WARN_OK);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 800, 480, SWP_NOZORDER | SWP_SHOWWINDOW);
    // FALSE tells the dialog manager that the focus is already set, so it does not move it to a
    // default control.
    return FALSE;
}

// Composes the whole still picture once, off screen; OnPaint then only copies it. If the bitmap
// cannot be made, nothing is drawn and OnPaint leaves the window's pixels alone.
void CWarningDlg::DrawBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    CEDC img;
    if (skinimg::Load(img, kImages + u"upgrd_bg.png"))
        ::StretchBlt(b, 0, 0, 800, 480, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    // The icon's first 100 x 100 (the picture may hold more frames below it).
    if (skinimg::Load(img, kImages + u"upgrd_icon.png"))
        skinimg::Blend(b, 234, 53, img, 0, std::max(1, img.Height() / std::max(1, std::min(100, img.Height()))));
    HFONT title = CreatePointFont(hu::ui::kFaceName, 32, FW_NORMAL);
    HFONT lines = CreatePointFont(hu::ui::kFaceName, 18, FW_NORMAL);
    Centred(b, title, u"주 의 사 항", RECT{335, 74, 575, 124});
    const WCHAR* const texts[3] = {u"DMB 시청은 안전 운전을 저해할 수 있으며,",
                                   u"DMB 조작으로 인한 사고의 모든 책임은 운전자에게 있습니다.",
                                   u"DMB는 소리만 듣기를 권장합니다."};
    // The 60-pixel-high boxes overlap because they step by only 35; the vertically centred text
    // lies at y 190, 225 and 260.
    for (int i = 0; i < 3; ++i) Centred(b, lines, texts[i], RECT{0, 160 + 35 * i, 800, 220 + 35 * i});
    if (title) ::DeleteObject(title);
    if (lines) ::DeleteObject(lines);
    // The plates keep their rounded corners: stretched in nine parts, blended over the background.
    if (skinimg::Load(img, kCommon + u"Popup_Btn_Bg.png")) {
        // A third of each side is the limit, so that two borders and a middle always fit: a
        // picture 24 wide and 30 high gets 8, not 10.
        const int border = std::min({10, img.Width() / 3, img.Height() / 3});
        // Both plates are 342 wide and meet at x 400; these positions must match the rectangles of
        // 취소 and 확인 in CreateControls.
        for (int x : {58, 400})
            EGDILib::StretchBlt(b, x, 389, 342, 63, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_NINE,
                                border, TRUE);
    }
}

// Loads the shared state pictures, then builds the buttons from one table. The table must stay in
// id order, since the other methods reach a button as m_btn[id - 101] and Confirm reads entries 0
// and 1 as the settings.
void CWarningDlg::CreateControls() {
    skinimg::Load(m_edcFocus, kCommon + u"Btn_focus.png");
    skinimg::Load(m_edcSelect, kCommon + u"Btn_select.png");
    skinimg::Load(m_edcPopFocus, kCommon + u"Popup_Btn_Focus.png");
    skinimg::Load(m_edcPopSelect, kCommon + u"Popup_Btn_Select.png");
    skinimg::Load(m_edcCheck, kImages + u"Check-box_tight.png");
    struct Spec {
        UINT id;
        int style;
        const WCHAR* text;
        RECT rc;
    } const specs[4] = {{IDC_WARN_AUTO, 1, u"자동전환", {189, 289, 392, 330}},
                        {IDC_WARN_SOUNDONLY, 1, u"소리만 듣기", {436, 289, 639, 330}},
                        {IDC_WARN_CANCEL, 0, u"취소", {58, 389, 400, 452}},
                        {IDC_WARN_OK, 0, u"확인", {400, 389, 742, 452}}};
    for (int i = 0; i < 4; ++i) {
        const Spec& s = specs[i];
        CUBtn& b = m_btn[i];
        const int w = s.rc.right - s.rc.left, h = s.rc.bottom - s.rc.top;
        BTNTEXTITEM t{};
        t.pszText = s.text;
        if (s.style == 1) {
            if (m_edcCheck.IsValid()) {
                BTNIMAGEITEM it{};
                it.pEDC = m_edcCheck.m_pEDC;
                // Frames are 33 high and stacked: a picture 132 high has 4, and one lower than 33
                // still counts as 1.
                it.nFrames = std::max(1, m_edcCheck.Height() / 33);
                it.nDrawMode = 4;
                // Centred vertically: the check boxes are 41 high, so the mark runs from 4 to 37.
                it.rc = RECT{8, (h - 33) / 2, 42, (h - 33) / 2 + 33};
                b.AddBtnImage(&it);
            }
            t.rc = RECT{51, 5, 211, 35};
            t.uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
            t.crText[0] = RGB(170, 174, 176);
            t.crText[1] = 0x000000;
            t.crText[2] = RGB(128, 128, 128);
            t.crText[3] = RGB(170, 174, 176);
            b.SetBtnFont(m_hFontCheck);
            // A state picture that failed to load is left out, and the button is still created.
            if (m_edcSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 10);
            if (m_edcFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        } else {
            t.rc = RECT{0, 0, w, h};
            t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
            t.crText[0] = t.crText[3] = 0xFFFFFF;
            t.crText[1] = 0x000000;
            t.crText[2] = 0x808080;
            b.SetBtnFont(m_hFontBtn);
            if (m_edcPopSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcPopSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
            if (m_edcPopFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcPopFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        }
        b.AddBtnText(&t);
        b.Create(s.style, &s.rc, this, s.id, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    }
}

// A second start while the timer runs does not restart the three seconds. m_bTimer stays FALSE if
// SetTimer fails.
void CWarningDlg::StartAutoTimer() {
    if (m_bTimer) return;
    m_bTimer = SetTimer(kAutoTimer, kAutoMs, nullptr) != 0;
}

// Does nothing when no timer runs, so Confirm and the later OnDestroy can both call it.
void CWarningDlg::StopAutoTimer() {
    if (!m_bTimer) return;
    KillTimer(kAutoTimer);
    m_bTimer = FALSE;
}

// The sound-only box needs no case: its state is read only in Confirm.
void CWarningDlg::OnButton(UINT id) {
    switch (id) {
    case IDC_WARN_AUTO:
        // The box has already toggled itself when the click arrives, so GetCheck gives the new
        // state.
        if (m_btn[0].GetCheck()) StartAutoTimer();
        else StopAutoTimer();
        break;
    case IDC_WARN_CANCEL:
        StopAutoTimer();
        EndDialog(IDCANCEL);
        break;
    case IDC_WARN_OK:
        Confirm();
        break;
    default:
        break;
    }
}

void CWarningDlg::OnTimer(UINT_PTR id) {
    if (id == kAutoTimer) Confirm();
}

// Shared by the 확인 button, the Enter key and the timer. The timer stops first, so it cannot
// confirm a second time, and the settings are stored before the dialog ends.
void CWarningDlg::Confirm() {
    StopAutoTimer();
    g_Doc.m_Config.m_dwAutoClose = m_btn[0].GetCheck() ? 1 : 0;
    g_Doc.m_Config.m_bSoundOnlyAirplay = m_btn[1].GetCheck() ? 1 : 0;
    g_Doc.m_Config.CreateConfig();
    EndDialog(IDOK);
}

// Refusing other ids keeps m_nFocusId a valid index into m_btn. A button without a window is only
// recorded, and OnActivate can give it the focus later.
void CWarningDlg::FocusControl(UINT id) {
    if (id < IDC_WARN_AUTO || id > IDC_WARN_OK) return;
    CUBtn& old = m_btn[m_nFocusId - IDC_WARN_AUTO];
    if (m_nFocusId != id && old.m_hWnd) old.SetBtnFocus(FALSE);
    m_nFocusId = id;
    if (m_btn[id - IDC_WARN_AUTO].m_hWnd) m_btn[id - IDC_WARN_AUTO].SetBtnFocus(TRUE);
}

// Keeps m_nFocusId in step when a button gets the focus by another way than FocusControl, so the
// next arrow key starts from the right place.
void CWarningDlg::FocusNoted(UINT id) { m_nFocusId = id; }

// Enter confirms on release, whichever control has the focus, 취소 included; its key-down is
// swallowed so that the base class does not act on it.
BOOL CWarningDlg::PreTranslateMessage(MSG* msg) {
    const UINT key = static_cast<UINT>(msg->wParam);
    if (msg->message == WM_KEYDOWN) {
        if (key == VK_RETURN) return TRUE;
        // VK_LEFT to VK_DOWN are the consecutive codes 37-40. Arrow keys are consumed even when
        // the focus stays, which keeps the dialog's own navigation out.
        if ((key >= VK_LEFT && key <= VK_DOWN) || key == 215 || key == 216) {
            if (const UINT next = WarningDlgNextFocus(m_nFocusId, key)) FocusControl(next);
            return TRUE;
        }
    } else if (msg->message == WM_KEYUP && key == VK_RETURN) {
        Confirm();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

// Showing the dialog activates it and hands the focus to the dialog itself: the control that has
// the focus ("확인" at first) takes it back, with its focus frame.
void CWarningDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    // The window check covers an activation that comes while the buttons do not exist.
    if (state != WA_INACTIVE && m_btn[m_nFocusId - IDC_WARN_AUTO].m_hWnd) m_btn[m_nFocusId - IDC_WARN_AUTO].SetBtnFocus(TRUE);
}

// The timer belongs to the window, so it is stopped while m_hWnd still exists.
void CWarningDlg::OnDestroy() {
    StopAutoTimer();
    CDialog::OnDestroy();
}

// BeginPaint and EndPaint run even without a background, since otherwise the region would stay
// invalid and WM_PAINT would keep coming.
void CWarningDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, which avoids a flicker before OnPaint covers the full area.
BOOL CWarningDlg::OnEraseBkgnd(CDC*) { return TRUE; }
