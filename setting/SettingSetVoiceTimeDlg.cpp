// CSettingSetVoiceTimeDlg: the three time-signal values read, changed in the page, and applied
// after the question.
#include "setting/SettingSetVoiceTimeDlg.h"

#include "common/ui/PopUpDlg.h"
#include "common/ui/RegHelpers.h"
#include "platform/registry/registry.h"
#include "setting/SettingDefs.h"

using namespace setting;

// Edits three time-signal values in memory and writes them to the registry only after a question.
// Each value is held twice, as read and as edited. The buttons change the edited copy,
// UpdateControlStates shows it, and ApplyChanges compares the two. One numbering ties the page
// together: a grid cell holds an index into m_btn, and that index plus IDC_CLOSE is the button's
// command id. Read in pairs, the eight cells follow the layout: close button, check box, then the
// two radio pairs.
void FillVoiceTimeGrid(CFocusGrid& grid) {
    grid.Assign(4, 2, {0, 0, 1, 1, 2, 3, 4, 5});
    grid.SetCell(0, 1);
}

IMPLEMENT_DYNAMIC(CSettingSetVoiceTimeDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetVoiceTimeDlg, CSettingPageDlg)
    ON_WM_CLOSE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_CLOSE, IDC_PARTNER_OFF, OnCommandRange)
END_MESSAGE_MAP()

CSettingSetVoiceTimeDlg::CSettingSetVoiceTimeDlg() : CSettingPageDlg(kTemplate) {}

BOOL CSettingSetVoiceTimeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_mgr.SetWaitCursor(m_hWnd, 1);
    PlaceFullScreen(false, false);
    // Both copies start equal, so closing an untouched page asks nothing and writes nothing.
    m_timeSignal = m_timeSignalRead = CSettingManager::GetTimeSignalValue(u"TimeSignal");
    m_tarvoOnly = m_tarvoOnlyRead = CSettingManager::GetTimeSignalValue(u"TarvoOnly");
    m_chimeonUse = m_chimeonUseRead = CSettingManager::GetTimeSignalValue(u"ChimeonUse");
    // The order matters: the buttons take the back buffer's DC when they are created, and their
    // checks are set once they exist.
    DrawBackground();
    CreateControls();
    UpdateControlStates();
    FillVoiceTimeGrid(m_grid);
    FocusBtn(m_btn[0]);
    m_mgr.SetWaitCursor(m_hWnd, 0);
    return TRUE;
}

void CSettingSetVoiceTimeDlg::DrawBackground() {
    CreateBackBuffer(kPageBackground);
    HFONT small = Font(15), title = Font(18), heading = Font(22);
    DrawTopBar(u"기타안내", title);
    const std::u16string dot = std::u16string(kResFolder) + u"Text_front_dot.png";
    // Each dot lies 9 pixels below the top of its heading's rectangle: 72 gives 81, 223 gives 232,
    // 311 gives 320. A heading that moves needs its dot moved too.
    for (int y : {81, 232, 320}) DrawImage(dot.c_str(), 49, y);
    const UINT v = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextIn(RECT{74, 72, 214, 102}, heading, kHeadingColour, u"시보설정", v);
    DrawTextIn(RECT{74, 223, 214, 253}, heading, kHeadingColour, u"안내 설정", v);
    DrawTextIn(RECT{74, 311, 214, 341}, heading, kHeadingColour, u"제휴 안내 제공", v);
    DrawImage((std::u16string(kResFolder) + u"info_image.png").c_str(), 49, 128);
    DrawTextIn(RECT{88, 133, 422, 151}, small, kHeadingColour, u"매 시 정각마다 시각을 안내해 드리는 기능입니다.", v);
    DrawSeparator(188, 0x5F5D5B /* RGB(91, 93, 95) */, kLineLight);
    CreateIndicator(IDC_INDICATOR);
}

void CSettingSetVoiceTimeDlg::CreateControls() {
    HFONT font = Font(18);
    CreateCloseButton(m_btn[0], IDC_CLOSE);
    const BtnColours ink{kHeadingColour, kHeadingColour, kHeadingColour, kHeadingColour};
    const UINT v = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    const std::u16string check = std::u16string(kCommonFolder) + u"Check-box_tight.png";
    const std::u16string radio = std::u16string(kCommonFolder) + u"RadioBtn.png";
    AddImage(m_btn[1], check.c_str(), RECT{14, 12, 48, 45}, 4);
    AddText(m_btn[1], u"시보 기능 사용", RECT{58, 14, 192, 42}, v, ink);
    struct Radio {
        const WCHAR* text;
        RECT rc;
    } radios[4] = {{u"타르보 실행 시 만", {313, 209, 532, 265}},
                   {u"전체 안내", {565, 209, 784, 265}},
                   {u"사용함", {313, 297, 532, 353}},
                   {u"사용 안 함", {565, 297, 784, 353}}};
    for (int i = 0; i < 4; ++i) {
        AddImage(m_btn[2 + i], radio.c_str(), RECT{0, 0, 56, 56}, 4);
        AddText(m_btn[2 + i], radios[i].text, RECT{58, 14, 215, 42}, v, ink);
    }
    RECT checkRc{308, 59, 500, 115};
    for (int i = 1; i < 6; ++i) {
        m_btn[i].SetBtnFont(font);
        ApplyStateSkins(m_btn[i]);
        // Button 1 is the check box, and buttons 2 to 5 take radios[0] to radios[3]. For i = 4
        // this is radios[2], created with id 104, which is IDC_PARTNER_ON. Reordering the radios
        // table would therefore put texts on the wrong commands.
        const RECT& rc = i == 1 ? checkRc : radios[i - 2].rc;
        m_btn[i].Create(i == 1 ? 1 : 2, &rc, this, IDC_CLOSE + i, m_edcBack.m_hDC);
        m_btn[i].ShowWindow(SW_SHOW);
    }
}

// Derives every check mark from the values. The two radios of a pair test the same value in
// opposite ways, so exactly one of them is checked, and a click handler only has to set the value.
void CSettingSetVoiceTimeDlg::UpdateControlStates() {
    m_btn[1].SetCheck(m_timeSignal != 0);
    m_btn[2].SetCheck(m_tarvoOnly != 0);
    m_btn[3].SetCheck(m_tarvoOnly == 0);
    m_btn[4].SetCheck(m_chimeonUse != 0);
    m_btn[5].SetCheck(m_chimeonUse == 0);
    // Switching the signal off disables the four radios but keeps their values, so switching it on
    // again brings back the same choices.
    for (int i = 2; i < 6; ++i) m_btn[i].EnableBtn(m_timeSignal != 0);
}

void CSettingSetVoiceTimeDlg::OnCommandRange(UINT id) {
    switch (id) {
        case IDC_CLOSE:
            ApplyChanges();
            OnOK();
            return;
        case IDC_USE:
            m_timeSignal = m_timeSignal ? 0 : 1;
            break;
        case IDC_TARVO_ONLY:
            m_tarvoOnly = 1;
            break;
        case IDC_ALWAYS:
            m_tarvoOnly = 0;
            break;
        case IDC_PARTNER_ON:
            m_chimeonUse = 1;
            break;
        case IDC_PARTNER_OFF:
            m_chimeonUse = 0;
            break;
        default:
            return;
    }
    UpdateControlStates();
}

void CSettingSetVoiceTimeDlg::ApplyChanges() {
    // The comparison is with the values read at opening, not with a record of clicks. A signal
    // read as 1, switched to 0 and back to 1, raises no question.
    if (m_timeSignal == m_timeSignalRead && m_tarvoOnly == m_tarvoOnlyRead && m_chimeonUse == m_chimeonUseRead) return;
    if (!ShowPagePopup(kTextApply, POPUP_OKCANCEL)) return;
    // After consent all three values are written, even if only one changed. The read copies are
    // not refreshed, as both callers here close the page straight afterwards.
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyTimeSignal, u"TimeSignal", m_timeSignal, TRUE);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyTimeSignal, u"TarvoOnly", m_tarvoOnly, TRUE);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyTimeSignal, u"ChimeonUse", m_chimeonUse, TRUE);
    // Registry changes may be held in memory for a while, and the flush forces them to storage
    // now.
    RegFlushKey(HKEY_LOCAL_MACHINE);
}

void CSettingSetVoiceTimeDlg::OnClose() {
    if (m_indicator.m_hWnd) m_indicator.ReleaseIndicator();
    for (CUBtn& b : m_btn)
        if (b.m_hWnd) b.PostMessage(WM_CLOSE);
    Default();
}

BOOL CSettingSetVoiceTimeDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const UINT key = static_cast<UINT>(msg->wParam);
        if (CFocusGrid::IsMoveKey(key)) {
            FocusBtn(m_btn[m_grid.Move(key)]);
            return TRUE;
        }
        // This key closes the page without ApplyChanges, so edits are dropped. The release of key
        // 214 below asks and applies before closing.
        if (key == 209) {
            OnOK();
            return TRUE;
        }
    } else if (msg->message == WM_KEYUP && msg->wParam == 214) {
        ApplyChanges();
        OnOK();
        return TRUE;
    }
    FollowMute(msg);
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
