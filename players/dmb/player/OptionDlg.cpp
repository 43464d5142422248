// COptionDlg: its background, controls, region rules, key map and save.
#include "players/dmb/player/OptionDlg.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "players/common/SkinImage.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/player/TDmbUtil.h"

namespace {
// Runs a full-screen settings page whose window template is registered in code and whose look is
// painted once into an off-screen bitmap. OnInitDialog makes fonts, background and controls in
// that order, then fills the controls from the shared configuration. Taps go through OnButton,
// which changes just the controls; SaveAndClose copies them into the configuration and ends the
// dialog. Arrow keys are caught in PreTranslateMessage and follow a fixed table, with m_nFocusId
// as the starting point. The region rules are free functions on plain arrays, apart from the
// window.
const std::u16string kCommon = u"\\ResidentFlash\\Common\\";
const std::u16string kImages = u"\\ResidentFlash\\Telvisto\\Images\\";

struct Control {
    UINT id;
    int style;  // 0 push, 2 radio, 1 check box
    const WCHAR* text;
    int x, y, w, h;
};
// Row order is part of the contract: row i becomes m_btn[i] with id 101 + i, and the methods below
// use fixed indices, 1 and 2 for automatic scan, 3 to 10 for the regions, 11 and 12 for
// advertisements. The key map follows the same order.
const Control kControls[13] = {
    {101, 0, nullptr, 738, 12, 50, 50},
    {102, 2, u"사용 함", 77, 136, 148, 48},
    {103, 2, u"사용 안 함", 251, 136, 183, 48},
    {104, 1, u"전국", 78, 249, 162, 41},
    {105, 1, u"수도권", 257, 249, 162, 41},
    {106, 1, u"충청권", 436, 249, 162, 41},
    {107, 1, u"강원권", 614, 249, 162, 41},
    {108, 1, u"경남권", 78, 296, 162, 41},
    {109, 1, u"경북권", 257, 296, 162, 41},
    {110, 1, u"전남북권", 436, 296, 162, 41},
    {111, 1, u"제주권", 614, 296, 162, 41},
    {112, 2, u"사용함", 77, 410, 148, 48},
    {113, 2, u"사용 안 함", 251, 410, 183, 48},
};

// {left, right, up, down} of the controls 101-113.
constexpr UINT kKeyMap[13][4] = {
    {113, 102, 102, 102}, {101, 103, 101, 104}, {102, 104, 101, 104}, {103, 105, 102, 108}, {104, 106, 102, 109},
    {105, 107, 102, 110}, {106, 108, 102, 111}, {107, 109, 104, 112}, {108, 110, 105, 112}, {109, 111, 106, 112},
    {110, 112, 107, 112}, {111, 113, 104, 101}, {112, 101, 104, 101},
};

// Registers a bare popup under the id unless one is already there, so opening the page again
// reuses it. The size here is in dialog units and is provisional, since OnInitDialog sets 800 x
// 480 pixels.
void EnsureTemplate(UINT id) {
    if (AfxFindDialogTemplate(id)) return;
    AfxDlgTemplate t;
    t.cx = 267;
    t.cy = 160;
    t.style = WS_POPUP;
    AfxRegisterDialogTemplate(id, t);
}

// LineTo leaves out its end point, so a line from 30 to 770 colours pixels 30 to 769. The pen is
// deselected before it is deleted, because GDI does not free a pen still selected in a DC.
void Line(HDC dc, int x1, int y, int x2, COLORREF colour) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, x1, y, nullptr);
    ::LineTo(dc, x2, y);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

// DT_VCENTER works only together with DT_SINGLELINE, so the text must fit on one line. Without a
// font the DC's current one is used.
void Text(HDC dc, HFONT font, COLORREF colour, const WCHAR* text, RECT rc) {
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, text, -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // Putting the old font back leaves the dialog's font free to be deleted later.
    if (old) ::SelectObject(dc, old);
}
}  // namespace

UINT OptionDlgNextFocus(UINT id, UINT key) {
    // The check comes before the subtraction, since an id below 101 would wrap to a huge index.
    if (id < IDC_OPT_CLOSE || id > IDC_OPT_ADV_OFF) return 0;
    // Focus on 104 uses row 3, {103, 105, 102, 108}, so down leads to 108, the box below it.
    const UINT* n = kKeyMap[id - IDC_OPT_CLOSE];
    switch (key) {
    case VK_LEFT: case 215: return n[0];
    case VK_RIGHT: case 216: return n[1];
    case VK_UP: return n[2];
    case VK_DOWN: return n[3];
    default: return 0;
    }
}

// The array must already hold the tapped box's new state. If box 2 was the sole one checked and
// the tap cleared it, nothing remains and box 2 is checked again.
void OptionRegionToggle(bool checked[8], int index) {
    if (index < 0 || index > 7) return;
    if (index == 0) {
        // Set rather than toggled, so tapping the whole-country box while it is checked leaves it
        // checked.
        checked[0] = true;
        for (int i = 1; i < 8; ++i) checked[i] = false;
        return;
    }
    // Cleared before the search below, which covers index 0 too and would otherwise count it as a
    // remaining choice.
    checked[0] = false;
    bool any = false;
    for (int i = 0; i < 8; ++i) any = any || checked[i];
    if (!any) checked[index] = true;  // one box always stays checked
}

// Box i supplies bit i - 1: boxes 1 and 3 give 0x01 | 0x04 = 5. An array with nothing checked also
// gives 0, the whole-country value, which is why OptionRegionToggle keeps one box checked.
BYTE OptionRegionMask(const bool checked[8]) {
    if (checked[0]) return 0;
    BYTE mask = 0;
    for (int i = 1; i < 8; ++i)
        if (checked[i]) mask |= static_cast<BYTE>(1u << (i - 1));
    return mask;
}

BEGIN_MESSAGE_MAP(COptionDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_ACTIVATE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_OPT_CLOSE, IDC_OPT_ADV_OFF, OnButton)
    ON_CONTROL_RANGE(BN_SETFOCUS, IDC_OPT_CLOSE, IDC_OPT_ADV_OFF, FocusNoted)
END_MESSAGE_MAP()

COptionDlg::COptionDlg(CWnd* parent) : CDialog(IDD_TDMB_OPTION, parent) { EnsureTemplate(IDD_TDMB_OPTION); }

// The controls draw from the background, the skins and the fonts: they go first.
COptionDlg::~COptionDlg() {
    // Also without a window: the button lets go of its image items, which point into the pictures.
    for (CUBtn& b : m_btn) b.DestroyWindow();
    if (m_hFont) ::DeleteObject(m_hFont);
    if (m_hFontSmall) ::DeleteObject(m_hFontSmall);
}

BOOL COptionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hFont = CreatePointFont(hu::ui::kFaceName, 15, FW_NORMAL);
    m_hFontSmall = CreatePointFont(hu::ui::kFaceName, 12, FW_NORMAL);
    // The text needs the fonts made above, and the buttons created next take this bitmap's DC as
    // their background.
    DrawBackground();
    CreateControls();
    const CTelvistoConfig& cfg = g_Doc.m_Config;
    // Only a stored 1 means on; another value shows as off. The advertisement setting is read the
    // same way.
    const bool autoScan = cfg.m_bUseAutoScan == 1;
    m_btn[1].SetCheck(autoScan ? 1 : 0);
    m_btn[2].SetCheck(autoScan ? 0 : 1);
    m_btn[11].SetCheck(cfg.m_bAdvUse == 1 ? 1 : 0);
    m_btn[12].SetCheck(cfg.m_bAdvUse == 1 ? 0 : 1);
    bool boxes[8] = {};
    if (cfg.m_byScanRegion == 0) boxes[0] = true;
    // The reverse of OptionRegionMask: a stored 5 checks boxes 1 and 3.
    for (int i = 1; i < 8; ++i) boxes[i] = (cfg.m_byScanRegion >> (i - 1)) & 1;
    // A stored mask of unknown bits only: the whole country, so that one box is checked.
    if (!OptionRegionMask(boxes) && !boxes[0]) boxes[0] = true;
    SetRegionBoxes(boxes);
    // The regions apply to a manual scan, so their boxes are disabled while automatic scanning is
    // on.
    for (int i = 3; i <= 10; ++i) m_btn[i].EnableBtn(autoScan ? FALSE : TRUE);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 800, 480, SWP_NOZORDER | SWP_SHOWWINDOW);
    FocusControl(IDC_OPT_CLOSE);
    // FALSE tells the dialog manager that the focus is already set, so it does not move it to a
    // control of its own choice.
    return FALSE;
}

void COptionDlg::DrawBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    CEDC img;
    if (skinimg::Load(img, kImages + u"Options_Bg.png"))
        ::StretchBlt(b, 0, 0, 800, 480, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    // A dark line with a lighter one directly below it makes an engraved divider above each of the
    // three sections.
    for (int y : {80, 194, 347}) {
        Line(b, 30, y, 770, RGB(25, 29, 35));
        Line(b, 30, y + 1, 770, RGB(65, 74, 86));
    }
    if (skinimg::Load(img, kImages + u"Options_Title_DMB.png")) skinimg::BlendScaled(b, 33, 30, 198, 53, img);
    CEDC bullet;
    skinimg::Load(bullet, kImages + u"Options_TextFoint.png");
    for (int y : {106, 221, 374}) skinimg::Blend(b, 55, y, bullet);
    const COLORREF orange = RGB(255, 78, 0), grey = RGB(168, 168, 168);
    Text(b, m_hFont, orange, u"자동채널검색", RECT{76, 99, 206, 123});
    Text(b, m_hFont, orange, u"수동채널검색", RECT{76, 213, 206, 237});
    Text(b, m_hFont, orange, u"광고 제공", RECT{76, 366, 206, 390});
    Text(b, m_hFontSmall, grey, u"DMB 채널 권역 변경 시 자동으로 채널 스캔", RECT{202, 102, 502, 122});
    Text(b, m_hFontSmall, grey, u"DMB 수신 대기 시 광고 제공", RECT{172, 368, 472, 388});
}

void COptionDlg::CreateControls() {
    // The strips are members because several buttons share them and keep pointing to them after
    // this method returns.
    skinimg::Load(m_edcFocus, kCommon + u"Btn_focus.png");
    skinimg::Load(m_edcSelect, kCommon + u"Btn_select.png");
    skinimg::Load(m_edcClose, kCommon + u"Top_Close_BT.png");
    skinimg::Load(m_edcRadio, kImages + u"RadioBtn_tight.png");
    skinimg::Load(m_edcCheck, kImages + u"Check-box_tight.png");
    for (int i = 0; i < 13; ++i) {
        const Control& c = kControls[i];
        CUBtn& b = m_btn[i];
        CEDC& strip = c.style == 0 ? m_edcClose : c.style == 2 ? m_edcRadio : m_edcCheck;
        const int fw = c.style == 0 ? 50 : c.style == 2 ? 40 : 34, fh = c.style == 0 ? 50 : c.style == 2 ? 40 : 33;
        if (strip.IsValid()) {
            BTNIMAGEITEM it{};
            it.pEDC = strip.m_pEDC;
            // Frames are stacked vertically, so the count comes from the height: a radio strip 160
            // high with frames of 40 has 4. A strip shorter than one frame still counts as 1.
            it.nFrames = std::max(1, strip.Height() / fh);
            it.nDrawMode = 4;
            // Centres the picture in the control: (48 - 40) / 2 for a radio button and (41 - 33) /
            // 2 for a check box both give 4.
            const int x = c.style == 0 ? 0 : 8, y = c.style == 0 ? 0 : (c.h - fh) / 2;
            it.rc = RECT{x, y, x + fw, y + fh};
            b.AddBtnImage(&it);
        }
        if (c.text) {
            BTNTEXTITEM t{};
            t.pszText = c.text;
            // Text starts at 54, clear of the picture, which ends at 48 for a radio button and 42
            // for a check box.
            t.rc = RECT{54, 0, c.w, c.h};
            t.uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
            t.crText[0] = t.crText[1] = t.crText[3] = 0xFFFFFF;
            t.crText[2] = 0x808080;
            b.AddBtnText(&t);
            b.SetBtnFont(m_hFont);
        }
        // The close button gets no shared focus or pressed overlay.
        if (c.style != 0) {
            if (m_edcSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 10);
            if (m_edcFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        }
        const RECT rc{c.x, c.y, c.x + c.w, c.y + c.h};
        b.Create(c.style, &rc, this, c.id, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    }
}

void COptionDlg::SetRegionBoxes(const bool checked[8]) {
    // The offset 3 is the index of id 104, the whole-country box; ReadRegionBoxes uses the same
    // mapping.
    for (int i = 0; i < 8; ++i) m_btn[3 + i].SetCheck(checked[i] ? 1 : 0);
}

void COptionDlg::ReadRegionBoxes(bool checked[8]) const {
    for (int i = 0; i < 8; ++i) checked[i] = m_btn[3 + i].GetCheck() != 0;
}

void COptionDlg::OnButton(UINT id) {
    if (id == IDC_OPT_CLOSE) {
        SaveAndClose();
    } else if (id == IDC_OPT_AUTO_ON || id == IDC_OPT_AUTO_OFF) {
        // Both buttons of the pair are set explicitly, which keeps exactly one checked even when
        // the chosen one is tapped again.
        m_btn[1].SetCheck(id == IDC_OPT_AUTO_ON ? 1 : 0);
        m_btn[2].SetCheck(id == IDC_OPT_AUTO_ON ? 0 : 1);
        for (int i = 3; i <= 10; ++i) m_btn[i].EnableBtn(id == IDC_OPT_AUTO_ON ? FALSE : TRUE);
    } else if (id >= IDC_OPT_REGION_ALL && id <= IDC_OPT_REGION_LAST) {
        bool boxes[8];
        ReadRegionBoxes(boxes);
        // Id 107 becomes index 3. The boxes are read back first, so the rule works on what the
        // page shows now.
        OptionRegionToggle(boxes, static_cast<int>(id - IDC_OPT_REGION_ALL));
        SetRegionBoxes(boxes);
    } else if (id == IDC_OPT_ADV_ON || id == IDC_OPT_ADV_OFF) {
        m_btn[11].SetCheck(id == IDC_OPT_ADV_ON ? 1 : 0);
        m_btn[12].SetCheck(id == IDC_OPT_ADV_ON ? 0 : 1);
    }
}

void COptionDlg::SaveAndClose() {
    CTelvistoConfig& cfg = g_Doc.m_Config;
    cfg.m_bUseAutoScan = m_btn[1].GetCheck() ? 1 : 0;
    cfg.m_bAdvUse = m_btn[11].GetCheck() ? 1 : 0;
    bool boxes[8];
    ReadRegionBoxes(boxes);
    // The mask is stored even while automatic scanning has the boxes disabled, so the manual
    // choice is kept for later.
    cfg.m_byScanRegion = OptionRegionMask(boxes);
    // Called after the three fields are set, so that it works with the new values.
    cfg.CreateConfig();
    EndDialog(IDOK);
}

void COptionDlg::FocusControl(UINT id) {
    if (id < IDC_OPT_CLOSE || id > IDC_OPT_ADV_OFF) return;
    // The index stays in range because m_nFocusId starts at 101 and changes only here, after the
    // check, and in FocusNoted, which serves the same id range.
    CUBtn& old = m_btn[m_nFocusId - IDC_OPT_CLOSE];
    // The old button gives up the focus before the new one takes it. The window checks let this
    // run without created buttons, and then just the id is recorded.
    if (m_nFocusId != id && old.m_hWnd) old.SetBtnFocus(FALSE);
    m_nFocusId = id;
    if (m_btn[id - IDC_OPT_CLOSE].m_hWnd) m_btn[id - IDC_OPT_CLOSE].SetBtnFocus(TRUE);
}

// Follows focus changes that did not come from FocusControl, such as a button gaining it by
// itself; otherwise the next arrow key would start from an outdated control.
void COptionDlg::FocusNoted(UINT id) { m_nFocusId = id; }

BOOL COptionDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const UINT key = static_cast<UINT>(msg->wParam);
        // Arrow keys are taken before the dialog's own keyboard navigation sees them, and are
        // consumed even when the table gives no target.
        if ((key >= VK_LEFT && key <= VK_DOWN) || key == 215 || key == 216) {
            if (const UINT next = OptionDlgNextFocus(m_nFocusId, key)) FocusControl(next);
            return TRUE;
        }
    } else if (msg->message == WM_KEYUP && msg->wParam == 214) {
        // Releasing this key does the same as the close button, so the settings are stored here
        // too.
        SaveAndClose();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void COptionDlg::OnActivate(UINT state, CWnd*, BOOL) {
    // Puts the focus back where it was when the page becomes active again. Activation can arrive
    // before OnInitDialog has made the buttons, hence the window check.
    if (state != WA_INACTIVE && m_btn[0].m_hWnd) FocusControl(m_nFocusId);
}

void COptionDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// OnPaint covers the whole 800 x 480 page, so erasing first would only add flicker.
BOOL COptionDlg::OnEraseBkgnd(CDC*) { return TRUE; }
