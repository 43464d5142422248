// CSettingSetRemoconDlg: the remote's type and its function keys' labels.
#include "setting/SettingSetRemoconDlg.h"

#include "common/ipc/messages.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/RegHelpers.h"
#include "setting/SettingDefs.h"
#include "setting/SettingSetRemoconFuncDlg.h"

using namespace setting;

// Offers a choice of remote types and, for type 0 only, the functions of F1 to F4. The grid of
// four rows by three columns holds indexes into m_btn, with numbers repeated where a button spans
// several cells; the hidden third type, m_btn[3], is in no cell. Clicks keep the grid in step
// through SetCell, so keys continue from the button last used. A new type stays in m_nType until
// ApplyType asks about it on leaving, whereas a function key is edited in its own dialog and read
// again afterwards.
void FillRemoconGrid(CFocusGrid& grid, int type) {
    grid.Assign(4, 3, {0, 0, 0, 1, 2, 2, 4, 5, 5, 6, 7, 7});
    grid.SetCell(1, type == 0 ? 0 : type == 1 ? 1 : 2);
}

IMPLEMENT_DYNAMIC(CSettingSetRemoconDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetRemoconDlg, CSettingPageDlg)
    ON_CONTROL_RANGE(BN_CLICKED, 1000, 1008, OnBtnClicked)
END_MESSAGE_MAP()

CSettingSetRemoconDlg::CSettingSetRemoconDlg(CWnd* parent) : CSettingPageDlg(kTemplate) { m_pParentWnd = parent; }

BOOL CSettingSetRemoconDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceFullScreen(true, false);
    // A missing value counts as type 1. Both members start equal, so ApplyType can tell later
    // whether the user changed anything.
    m_nType = m_nTypeInit = CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeyRemocon, u"Type", 1);
    DrawBackground();
    CreateControls();
    ShowType(m_nType);
    FillRemoconGrid(m_grid, m_nType);
    FocusBtn(m_btn[m_grid.Current()]);
    return TRUE;
}

void CSettingSetRemoconDlg::DrawBackground() {
    CreateBackBuffer(kPageBackground);
    HFONT heading = Font(22), title = Font(18);
    // This font is kept in a member because CreateControls sets it on the four key buttons too, so
    // DrawBackground has to run first.
    m_hKeyFont = Font(20);
    DrawTopBar(u"리모컨 설정", title);
    const std::u16string dot = std::u16string(kResFolder) + u"Text_front_dot.png";
    DrawImage(dot.c_str(), 49, 56);
    DrawImage(dot.c_str(), 49, 271);
    const UINT v = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextIn(RECT{74, 47, 366, 77}, heading, kHeadingColour, u"리모컨 설정", v);
    DrawTextIn(RECT{74, 262, 366, 292}, heading, kHeadingColour, u"리모컨 F1~F4 기능 설정", v);
    DrawSeparator(247, kLineDark, kLineLight);
    const std::u16string plate = std::u16string(kResFolder) + u"setting_remote_btn_nor.png";
    // These plates lie under the key buttons and match their rectangles in CreateControls: 136 +
    // 232 = 368 and 309 + 72 = 381.
    for (POINT p : {POINT{136, 309}, POINT{500, 309}, POINT{136, 391}, POINT{500, 391}})
        DrawImageStretched(plate.c_str(), RECT{p.x, p.y, p.x + 232, p.y + 72});
    DrawTextIn(RECT{74, 335, 120, 359}, m_hKeyFont, kHeadingColour, u"F1", v);
    DrawTextIn(RECT{438, 335, 484, 359}, m_hKeyFont, kHeadingColour, u"F2", v);
    DrawTextIn(RECT{74, 417, 120, 441}, m_hKeyFont, kHeadingColour, u"F3", v);
    DrawTextIn(RECT{438, 417, 484, 441}, m_hKeyFont, kHeadingColour, u"F4", v);
    CreateIndicator(IDC_INDICATOR);
}

void CSettingSetRemoconDlg::CreateControls() {
    CreateCloseButton(m_btn[0], IDC_CLOSE);
    const std::u16string radio = std::u16string(kCommonFolder) + u"RadioBtn.png";
    const RECT types[3] = {{56, 88, 266, 233}, {293, 88, 503, 233}, {530, 88, 740, 233}};
    for (int i = 0; i < 3; ++i) {
        CUBtn& b = m_btn[1 + i];
        AddImage(b, radio.c_str(), RECT{0, 0, 56, 56}, 4);
        // The file number is the type plus one, so type 0 loads the image ending in 01.
        const std::u16string thumb = std::u16string(kResFolder) + u"setting_remote_thumnail_0" + char16_t(u'1' + i) + u".png";
        AddImage(b, thumb.c_str(), RECT{62, 8, 265, 145}, 4);
        ApplyStateSkins(b);
        b.Create(1, &types[i], this, IDC_TYPE0 + i, m_edcBack.m_hDC);
        // The third type's button is created but hidden, which keeps the later indexes fixed and
        // lets ShowType set its mark for a stored type other than 0 or 1.
        b.ShowWindow(i == 2 ? SW_HIDE : SW_SHOW);
    }
    const RECT keys[4] = {{136, 309, 368, 381}, {500, 309, 732, 381}, {136, 391, 368, 463}, {500, 391, 732, 463}};
    for (int k = 0; k < 4; ++k) {
        CUBtn& b = m_btn[4 + k];
        // The stored function of key k + 1 is turned into a row number, and the row into the
        // caption. Keys count from 1, the loop from 0.
        const int row = CSettingManager::GetFunctionKeyIndex(static_cast<int>(CSettingManager::GetRemoconFKey(k + 1)));
        AddText(b, CSettingManager::GetFunctionKeyName(row), RECT{23, 0, 232, 51}, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                BtnColours{0xFFFFFF, 0x000000, kDisabledText, 0xFFFFFF});
        b.SetBtnFont(m_hKeyFont);
        ApplyStateSkins(b);
        b.Create(0, &keys[k], this, IDC_F1 + k, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    }
}

// Any type other than 0 and 1 marks the third button, so one mark is on for every value. The F1 to
// F4 buttons can be used only with type 0.
void CSettingSetRemoconDlg::ShowType(int type) {
    m_btn[1].SetCheck(type == 0);
    m_btn[2].SetCheck(type == 1);
    m_btn[3].SetCheck(type != 0 && type != 1);
    for (int k = 0; k < 4; ++k) m_btn[4 + k].EnableBtn(type == 0);
}

void CSettingSetRemoconDlg::OnBtnClicked(UINT id) {
    if (id == IDC_CLOSE) {
        m_grid.SetCell(0, 0);
        // The question is asked before OnOK, while the page is still there to carry the pop-up.
        ApplyType();
        OnOK();
    } else if (id >= IDC_TYPE0 && id <= IDC_TYPE2) {
        m_nType = static_cast<int>(id - IDC_TYPE0);
        ShowType(m_nType);
        m_grid.SetCell(1, m_nType);
    } else if (id >= IDC_F1 && id <= IDC_F4) {
        const int key = static_cast<int>(id - IDC_F1) + 1;
        // These cells must agree with the grid: F3 is cell (3, 0), which holds index 6, the same
        // button as m_btn[3 + key].
        const int cells[4][2] = {{2, 0}, {2, 1}, {3, 0}, {3, 1}};
        m_grid.SetCell(cells[key - 1][0], cells[key - 1][1]);
        CSettingSetRemoconFuncDlg func;
        func.DoModalKey(key);
        CUBtn& b = m_btn[3 + key];
        FocusBtn(b);
        // The setting is read again after the dialog closes, so the caption shows what is stored
        // whether or not the user changed it.
        const int row = CSettingManager::GetFunctionKeyIndex(static_cast<int>(CSettingManager::GetRemoconFKey(key)));
        b.SetBtnText(0, CSettingManager::GetFunctionKeyName(row), 1, 1);
    }
}

void CSettingSetRemoconDlg::ApplyType() {
    // An unchanged type leaves without a question, a write or a broadcast. Going from 1 to 0 and
    // back to 1 counts as unchanged.
    if (m_nType == m_nTypeInit) return;
    if (ShowPagePopup(kTextApply, POPUP_OKCANCEL)) {
        SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyRemocon, u"Type", static_cast<DWORD>(m_nType), TRUE);
        // The value is written and flushed before the broadcast, so a receiver that reads the
        // registry finds the new type.
        RegFlushKey(HKEY_LOCAL_MACHINE);
        ::PostMessageW(HWND_BROADCAST, WM_SETTING_CHANGEROTETYPE, 0, reinterpret_cast<LPARAM>(m_hWnd));
    } else {
        // On refusal the type found at opening is written back, and nobody is notified.
        SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyRemocon, u"Type", static_cast<DWORD>(m_nTypeInit), TRUE);
    }
}

BOOL CSettingSetRemoconDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const UINT key = static_cast<UINT>(msg->wParam);
        if (CFocusGrid::IsMoveKey(key)) {
            FocusBtn(m_btn[m_grid.Move(key)]);
            return TRUE;
        }
        if (key == 209) {
            OnOK();
            return TRUE;
        }
    } else if (msg->message == WM_KEYUP && msg->wParam == 214) {
        // Key 214 leaves by the same steps as the close button, including the question about a
        // changed type.
        m_grid.SetCell(0, 0);
        ApplyType();
        OnOK();
        return TRUE;
    }
    // The result is ignored, so a mute message updates the strip and still continues to the normal
    // handling.
    FollowMute(msg);
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
