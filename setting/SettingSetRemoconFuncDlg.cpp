// CSettingSetRemoconFuncDlg: the thirteen options of a remote key and its save step.
#include "setting/SettingSetRemoconFuncDlg.h"

#include "common/ui/EGDILib.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/wstr.h"
#include "setting/SettingDefs.h"

using namespace setting;

namespace {

// Entry i places button i + 1. The fourth and fifth entries are the same rectangle, so buttons 4
// and 5 would cover each other if both were shown.
constexpr RECT kOptionRects[13] = {
    {154, 87, 360, 139},  {365, 87, 571, 139},  {576, 87, 782, 139},  {154, 149, 360, 201}, {154, 149, 360, 201},
    {365, 149, 571, 201}, {576, 149, 782, 201}, {154, 211, 360, 263}, {154, 273, 360, 325}, {365, 273, 571, 325},
    {576, 273, 782, 325}, {154, 335, 360, 387}, {154, 397, 360, 449},
};
// These strings serve as the title text and as the registry value names SaveKey writes under, so
// changing one for display also moves the stored setting.
constexpr const WCHAR* kKeyNames[4] = {u"F1", u"F2", u"F3", u"F4"};

}  // namespace

// A repeated number lets one button fill several cells of its row: the close button takes the
// whole top row. Number 4 is left out, which keeps the hidden button out of reach of the move
// keys.
void FillRemoconFuncGrid(CFocusGrid& grid) {
    grid.Assign(7, 3, {0, 0, 0, 1, 2, 3, 5, 6, 7, 8, 8, 8, 9, 10, 11, 12, 12, 12, 13, 13, 13});
    grid.SetCell(0, 0);
}

IMPLEMENT_DYNAMIC(CSettingSetRemoconFuncDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetRemoconFuncDlg, CSettingPageDlg)
    ON_CONTROL_RANGE(BN_CLICKED, 1000, 1014, OnBtnClicked)
    ON_WM_CLOSE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CSettingSetRemoconFuncDlg::CSettingSetRemoconFuncDlg(CWnd* parent) : CSettingPageDlg(kTemplate) { m_pParentWnd = parent; }

// The key is stored first because OnInitDialog reads it while DoModal is running.
INT_PTR CSettingSetRemoconFuncDlg::DoModalKey(int key) {
    m_nKey = key;
    return DoModal();
}

BOOL CSettingSetRemoconFuncDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceFullScreen(true, true);
    // A key outside 1 to 4 becomes 1 before Draw and SaveKey use m_nKey - 1 as an index into the
    // four names.
    if (m_nKey < 1 || m_nKey > 4) m_nKey = 1;
    m_nCode = m_nCodeInit = static_cast<int>(CSettingManager::GetRemoconFKey(m_nKey));
    // The back buffer has to exist before CreateButtons, which hands its DC to the buttons.
    Draw();
    CreateButtons();
    FillRemoconFuncGrid(m_grid);
    // Table indexes start at 0 and options at 1. For index 4, button 5 is checked and SelectOption
    // turns it back into index 4 to fetch the code.
    SelectOption(CSettingManager::GetFunctionKeyIndex(m_nCode) + 1);
    return TRUE;
}

void CSettingSetRemoconFuncDlg::Draw() {
    CreateBackBuffer(0x0041FF);
    RECT inner{4, 4, 796, 476};
    m_edcBack.FillSolidRect(&inner, 0x393029);
    const std::u16string mark = std::u16string(kResFolder) + u"Options_TextFoint.png";
    DrawImage(mark.c_str(), 33, 169);
    DrawImage(mark.c_str(), 33, 311);
    HDC dc = m_edcBack.m_hDC;
    for (int y : {81, 267, 391}) {
        ::DrawLine(dc, 30, y, 770, y, LINE_SOLID, 1, 0x231C18 /* RGB(24, 28, 35) */, 0, 0);
        ::DrawLine(dc, 30, y + 1, 770, y + 1, LINE_SOLID, 1, 0x56483E /* RGB(62, 72, 86) */, 0, 0);
    }
    ::DrawLine(dc, 143, 81, 143, 462, LINE_SOLID, 1, 0x56483E, 0, 0);
    ::DrawLine(dc, 144, 81, 144, 462, LINE_SOLID, 1, 0x231C18, 0, 0);
    HFONT title = Font(20), group = Font(21);
    DrawTextIn(RECT{34, 28, 234, 52}, title, 0xFFFFFF, wce::Format(u"리모콘 %s 기능 설정", kKeyNames[m_nKey - 1]).c_str(),
               DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    DrawTextIn(RECT{53, 164, 138, 188}, group, 0x004EFF /* RGB(255, 78, 0) */, u"단말설정", DT_LEFT);
    DrawTextIn(RECT{53, 306, 138, 355}, group, 0x004EFF, u"타르보\r\n기능", DT_LEFT);
}

void CSettingSetRemoconFuncDlg::CreateButtons() {
    HFONT label = Font(18);
    LoadStateSkins();
    AddImage(m_btn[0], (std::u16string(kCommonFolder) + u"Top_Close_BT.png").c_str(), RECT{0, 0, 50, 50}, 4);
    ApplyStateSkins(m_btn[0]);
    RECT closeRc{741, 10, 791, 60};
    m_btn[0].Create(0, &closeRc, this, IDC_CLOSE, m_edcBack.m_hDC);
    m_btn[0].ShowWindow(SW_SHOW);
    const std::u16string radio = std::u16string(kCommonFolder) + u"PopUp_RadioBtn.png";
    for (int i = 1; i <= 13; ++i) {
        CUBtn& b = m_btn[i];
        AddImage(b, radio.c_str(), RECT{0, 0, 56, 56}, 4);
        AddText(b, CSettingManager::GetFunctionKeyName(i - 1), RECT{60, 0, 200, 56}, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                BtnColours{0xD7D6D4, 0x000000, kDisabledText, 0xD7D6D4});
        b.SetBtnFont(label);
        ApplyStateSkins(b);
        b.Create(1, &kOptionRects[i - 1], this, IDC_CLOSE + i, m_edcBack.m_hDC);
        // Creating button 4 keeps button numbers one above the table indexes; hiding it leaves its
        // place to button 5.
        b.ShowWindow(i == 4 ? SW_HIDE : SW_SHOW);
    }
}

// The choice is held in m_nCode until SaveKey runs. An option outside 1 to 13 changes nothing, so
// the code loaded by OnInitDialog stands.
void CSettingSetRemoconFuncDlg::SelectOption(int option) {
    if (option < 1 || option > 13) return;
    for (int i = 1; i <= 13; ++i) m_btn[i].SetCheck(i == option);
    // The hidden option (its code may be stored) has no cell: the focus starts on the close button.
    if (m_grid.Find(option)) FocusBtn(m_btn[option]);
    else {
        m_grid.SetCell(0, 0);
        FocusBtn(m_btn[0]);
    }
    m_nCode = CSettingManager::GetFunctionKeyCode(option - 1);
}

// Nothing is written before the question, so a refusal needs no undo. Choosing another option and
// then the first one again leaves the codes equal, and no question appears.
void CSettingSetRemoconFuncDlg::SaveKey() {
    if (m_nCode == m_nCodeInit) return;
    if (!ShowPagePopup(kTextApply, POPUP_OKCANCEL)) return;
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyRemocon, kKeyNames[m_nKey - 1], static_cast<DWORD>(m_nCode), TRUE);
    RegFlushKey(HKEY_LOCAL_MACHINE);
}

void CSettingSetRemoconFuncDlg::OnBtnClicked(UINT id) {
    if (id == IDC_CLOSE) {
        SaveKey();
        PostMessage(WM_CLOSE);
    } else if (id > IDC_CLOSE && id <= IDC_CLOSE + 13) {
        SelectOption(static_cast<int>(id - IDC_CLOSE));
    }
}

void CSettingSetRemoconFuncDlg::OnClose() { Default(); }

void CSettingSetRemoconFuncDlg::OnTimer(UINT_PTR) { Default(); }

BOOL CSettingSetRemoconFuncDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && CFocusGrid::IsMoveKey(static_cast<UINT>(msg->wParam))) {
        FocusBtn(m_btn[m_grid.Move(static_cast<UINT>(msg->wParam))]);
        return TRUE;
    }
    // Key 209 ends the dialog without SaveKey, so a changed choice is dropped.
    if (msg->message == WM_KEYUP && msg->wParam == 209) {
        OnOK();
        return TRUE;
    }
    if (msg->message == WM_KEYUP && msg->wParam == 214) {
        SaveKey();
        OnOK();
        return TRUE;
    }
    // Return is kept from the default dialog handling, where it would act as the default button.
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
