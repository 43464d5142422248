// CSettingSetStartDlg: boot mode, start program and automatic route, kept in the page until the
// question is answered.
#include "setting/SettingSetStartDlg.h"

#include "common/ui/PopUpDlg.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "setting/SettingDefs.h"

using namespace setting;

// Holds the choice of boot mode, start program and automatic route until the page is left.
// OnInitDialog loads each setting into a current value and a copy as read, OnCommandRange changes
// the current ones, and ApplyChanges compares the pairs, asks, and writes. A button's index in
// m_btn is its id minus IDC_CLOSE, and the grid of 5 rows by 2 built here uses the same indices,
// with close and automatic route filling both cells of their rows. Ids, creation order and grid
// therefore have to change together.
void FillStartGrid(CFocusGrid& grid) {
    grid.Assign(5, 2, {0, 0, 1, 2, 3, 4, 5, 6, 7, 7});
    grid.SetCell(1, 0);
}

IMPLEMENT_DYNAMIC(CSettingSetStartDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetStartDlg, CSettingPageDlg)
    ON_WM_CLOSE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_CLOSE, IDC_AUTO_ROUTE, OnCommandRange)
END_MESSAGE_MAP()

CSettingSetStartDlg::CSettingSetStartDlg() : CSettingPageDlg(kTemplate) {}

BOOL CSettingSetStartDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceFullScreen(true, false);
    // The background comes first because the controls are created with the back buffer's DC.
    DrawBackground();
    CreateControls();
    FillStartGrid(m_grid);
    // The state.
    m_nBoot = CSettingManager::GetBootMode(kDevMicom);
    // An answer of -1 counts as automatic boot. The copy is taken after this replacement, so the
    // fallback alone is not seen as a change.
    if (m_nBoot == -1) m_nBoot = 0;
    m_nBootRead = m_nBoot;
    DWORD autorun = 0;
    // Autorun 0-3 becomes slot 2-5, and ApplyChanges subtracts the 2 again. A stored 3 gives slot
    // 5, which is button 6; a missing value gives slot 2, the basic menu.
    m_nSlot = GetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, u"Autorun", &autorun) ? static_cast<int>(autorun) + 2 : 2;
    m_nSlotRead = m_nSlot;
    for (int i = 1; i < 8; ++i) m_btn[i].SetCheck(0);
    const UINT bootId = m_nBoot == 0 ? IDC_BOOT_AUTO : IDC_BOOT_MANUAL;
    m_btn[bootId - IDC_CLOSE].SetCheck(1);
    // The grid is set to the button that gets the focus, so the first move key starts from there.
    m_grid.Find(static_cast<int>(bootId - IDC_CLOSE));
    FocusBtn(m_btn[bootId - IDC_CLOSE]);
    const int startSlot = m_nSlot + 1;  // slot 2 is button 1033
    // The range check protects the array index: a stored Autorun of 9 would lead to button 12.
    // Such a value leaves all four start buttons unchecked.
    if (startSlot >= 3 && startSlot <= 6) m_btn[startSlot].SetCheck(1);
    m_nRouteRead = CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"TarvoAutoRoute", -1);
    // A missing value is shown as on, while m_nRouteRead stays -1. The pair then differs, so
    // ApplyChanges asks even if nothing was touched, and agreeing stores the setting.
    m_nRoute = m_nRouteRead == -1 ? 1 : m_nRouteRead;
    m_btn[7].SetCheck(m_nRoute == 1);
    m_btn[7].EnableBtn(!(m_nSlot == 3 || m_nSlot == 5));
    return TRUE;
}

void CSettingSetStartDlg::DrawBackground() {
    CreateBackBuffer(kPageBackground);
    HFONT section = Font(22), title = Font(18);
    DrawTopBar(u"시작설정", title);
    const std::u16string dot = std::u16string(kResFolder) + u"Text_front_dot.png";
    DrawImage(dot.c_str(), 88, 117);
    DrawImage(dot.c_str(), 88, 273);
    const UINT v = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextIn(RECT{113, 108, 253, 138}, section, kHeadingColour, u"부팅설정", v);
    DrawTextIn(RECT{113, 264, 253, 294}, section, kHeadingColour, u"자동실행설정", v);
    DrawSeparator(217, kLineDark, kLineLight);
    CreateIndicator(IDC_INDICATOR);
}

void CSettingSetStartDlg::CreateControls() {
    // This converts 14 points to pixels in whole numbers: at 96 dpi, 96 * 14 / 72 gives 18. The
    // minus sign asks for character height rather than cell height.
    HFONT font = AdoptFont(hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * 14 / 72), FW_NORMAL));
    CreateCloseButton(m_btn[0], IDC_CLOSE);
    // rc is in page coordinates, text is relative to the button. Labels start at 60, 4 pixels past
    // the 56-pixel radio image.
    struct Spec {
        UINT id;
        RECT rc;
        const WCHAR* label;
        RECT text;
        int style;
    } specs[7] = {
        {IDC_BOOT_AUTO, {313, 95, 463, 151}, u"자동부팅", {60, 0, 200, 56}, 2},
        {IDC_BOOT_MANUAL, {505, 95, 655, 151}, u"수동부팅", {60, 0, 200, 56}, 2},
        {IDC_START_MENU, {313, 251, 463, 307}, u"기본메뉴", {60, 0, 200, 56}, 2},
        {IDC_START_TARVO, {505, 251, 655, 307}, u"타르보", {60, 0, 200, 56}, 2},
        {IDC_START_DMB, {313, 336, 463, 392}, u"DMB", {60, 0, 200, 56}, 2},
        {IDC_START_BOTH, {505, 336, 710, 392}, u"타르보+DMB", {60, 0, 205, 56}, 2},
        {IDC_AUTO_ROUTE, {266, 402, 684, 458}, u"타르보 자동 실행 (경로 탐색 결과 있을 경우)", {60, 0, 400, 56}, 1},
    };
    const std::u16string radio = std::u16string(kCommonFolder) + u"RadioBtn.png";
    const std::u16string check = std::u16string(kCommonFolder) + u"Check-box_tight.png";
    const BtnColours ink{0x000000, 0x000000, kDisabledText, 0x000000};
    for (int i = 0; i < 7; ++i) {
        CUBtn& b = m_btn[1 + i];
        // The check box image is 34 x 33 a frame, the radio image 56 x 56.
        AddImage(b, (specs[i].style == 1 ? check : radio).c_str(),
                 specs[i].style == 1 ? RECT{11, 11, 45, 44} : RECT{0, 0, 56, 56}, 4);
        AddText(b, specs[i].label, specs[i].text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
        b.SetBtnFont(font);
        ApplyStateSkins(b);
        b.Create(specs[i].style, &specs[i].rc, this, specs[i].id, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    }
}

// The radio buttons are made exclusive here: slot s is button s + 1, so slot 4 checks button 5 and
// clears 3, 4 and 6.
void CSettingSetStartDlg::SelectStart(int slot) {
    m_nSlot = slot;
    for (int s = 2; s <= 5; ++s) m_btn[s + 1].SetCheck(s == slot);
    // Automatic route is disabled for slots 3 and 5, whose programs already include the one it
    // would start. m_nRoute keeps its value and is still written.
    m_btn[7].EnableBtn(slot == 2 || slot == 4);
}

void CSettingSetStartDlg::OnCommandRange(UINT id) {
    switch (id) {
        case IDC_BOOT_AUTO:
        case IDC_BOOT_MANUAL:
            m_nBoot = id == IDC_BOOT_AUTO ? 0 : 1;
            m_btn[1].SetCheck(m_nBoot == 0);
            m_btn[2].SetCheck(m_nBoot == 1);
            // Row 1 holds the two boot buttons in the order of their values, so the boot mode
            // serves as the column.
            m_grid.SetCell(1, m_nBoot);
            break;
        case IDC_START_MENU:
        case IDC_START_TARVO:
        case IDC_START_DMB:
        case IDC_START_BOTH:
            SelectStart(static_cast<int>(id - IDC_START_MENU) + 2);
            m_grid.Find(static_cast<int>(id - IDC_CLOSE));
            break;
        case IDC_AUTO_ROUTE:
            // The state is read back from the button, which must have toggled before it sends the
            // click.
            m_nRoute = m_btn[7].GetCheck() ? 1 : 0;
            m_grid.SetCell(4, 0);
            break;
        case IDC_CLOSE:
            // The page closes whatever the answer; a refusal just leaves the stored settings as
            // they were.
            ApplyChanges();
            m_grid.SetCell(0, 0);
            OnOK();
            break;
        default:
            break;
    }
}

void CSettingSetStartDlg::ApplyChanges() {
    // With all three pairs equal there is no question and no write. One difference is enough to
    // write all three settings.
    if (m_nBoot == m_nBootRead && m_nSlot == m_nSlotRead && m_nRoute == m_nRouteRead) return;
    if (!ShowPagePopup(kTextApply, POPUP_OKCANCEL)) return;
    CSettingManager::SetBootMode(m_nBoot, kDevMicom);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, u"Autorun", static_cast<DWORD>(m_nSlot - 2), TRUE);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, u"TarvoAutoRoute", static_cast<DWORD>(m_nRoute), TRUE);
}

// WM_CLOSE goes to the default handling without passing through ApplyChanges.
void CSettingSetStartDlg::OnClose() { Default(); }

BOOL CSettingSetStartDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && CFocusGrid::IsMoveKey(static_cast<UINT>(msg->wParam))) {
        // The grid gives the index of the next button. Returning TRUE keeps the dialog from also
        // moving the focus for the same key.
        FocusBtn(m_btn[m_grid.Move(static_cast<UINT>(msg->wParam))]);
        return TRUE;
    }
    if (msg->message == WM_KEYUP && msg->wParam == 209) {
        // Key 209 leaves without the question, so changed choices are dropped; key 214 below
        // applies them first, as the close button does.
        OnOK();
        return TRUE;
    }
    if (msg->message == WM_KEYUP && msg->wParam == 214) {
        ApplyChanges();
        OnOK();
        return TRUE;
    }
    FollowMute(msg);
    // Return is held back from the dialog's default command, which could close the page without
    // ApplyChanges.
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
