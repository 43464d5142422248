// CSettingSetSoundSetSpeedDlg: the speed shown in its box and sentence, stepped by the arrows.
#include "setting/SettingSetSoundSetSpeedDlg.h"

#include "common/ui/EGDILib.h"
#include "setting/SettingDefs.h"

using namespace setting;

namespace {

// Lets the user step through five fixed speeds and keeps the choice as an index into one table.
// The caller sets m_nSpeed before DoModal; OnInitDialog turns it into m_nIndex, the arrow buttons
// change that index in OnBtn, and GetMinSpeed turns it back into km/h afterwards. DrawSpeed
// repaints just the two places that show the speed, using the box, blank and fonts that
// OnInitDialog prepares, so it can't run usefully before them. Key handling moves the focus
// between the buttons or closes the dialog; it does not change the speed itself.
struct Speed {
    int kmh;
    const WCHAR* box;
    const WCHAR* sentence;
};
// The entry count is repeated as 5 in IndexOfSpeed and SpeedAt and as the last index 4 in OnBtn,
// so a new speed means changing those as well.
constexpr Speed kSpeeds[5] = {{60, u"60 Km", u"60Km"}, {70, u"70 Km", u"70Km"}, {80, u"80 Km", u"80Km"},
                              {90, u"90 Km", u"90Km"}, {100, u"100 Km", u"100Km"}};

}  // namespace

IMPLEMENT_DYNAMIC(CSettingSetSoundSetSpeedDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetSoundSetSpeedDlg, CSettingPageDlg)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_CLOSE, IDC_RIGHT, OnBtn)
END_MESSAGE_MAP()

CSettingSetSoundSetSpeedDlg::CSettingSetSoundSetSpeedDlg() : CSettingPageDlg(kTemplate) {}

int CSettingSetSoundSetSpeedDlg::IndexOfSpeed(int kmh) {
    for (int i = 0; i < 5; ++i)
        if (kSpeeds[i].kmh == kmh) return i;
    // A speed outside the table, such as 85, opens the dialog at 60, and GetMinSpeed then returns
    // 60 even if no arrow is pressed.
    return 0;
}

// An index outside 0-4 falls back to the first entry, so SpeedAt(5) is 60.
int CSettingSetSoundSetSpeedDlg::SpeedAt(int index) { return kSpeeds[index >= 0 && index < 5 ? index : 0].kmh; }

BOOL CSettingSetSoundSetSpeedDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(u"Setting");
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 560, 340, SWP_NOZORDER | SWP_HIDEWINDOW);
    CreateBackBuffer(0x0041FF, 560, 340);
    RECT inner{4, 4, 556, 336};
    m_edcBack.FillSolidRect(&inner, 0x393029);
    HDC screen = ::GetDC(nullptr);
    // The box fills the gap between the arrows, x 199 to 361; the blank has the size of the
    // speed's place in the sentence, 244 to 309 by 242 to 267.
    m_edcBox.CreateEDC(screen, 162, 62, 16);
    m_edcBlank.CreateEDC(screen, 65, 25, 16);
    ::ReleaseDC(nullptr, screen);
    // The blank has the page's inner colour, so copying it over the old speed erases it. The box
    // gets the same fill first and stays plain if its image fails to load.
    m_edcBlank.FillSolidRect(0x393029);
    m_edcBox.FillSolidRect(0x393029);
    CEDC box;
    if (box.LoadFromFile((std::u16string(kResFolder) + u"volume_popup_box.png").c_str(), 32) && m_edcBox.IsValid())
        ::StretchBlt(m_edcBox.m_hDC, 0, 0, 162, 62, box.m_hDC, 0, 0, box.Width(), box.Height(), SRCCOPY);
    CEDC plate;
    if (plate.LoadFromFile((std::u16string(kCommonFolder) + u"Popup_Btn_Bg.png").c_str(), 32) && m_edcBack.IsValid())
        for (int x : {71, 361})
            EGDILib::StretchBlt(m_edcBack.m_hDC, x, 159, 128, plate.Height(), plate.m_hDC, 0, 0, plate.Width(),
                                plate.Height(), SRCCOPY, STRETCH_HORZ, 2, TRUE);
    HFONT heading = Font(26), sentence = Font(20);
    // Both fonts are kept in members because DrawSpeed needs them again at each step.
    m_hBoxFont = Font(25);
    m_hSentenceFont = sentence;
    Font(18);
    DrawTextIn(RECT{20, 67, 540, 137}, heading, 0xFFFFFF, u"자동 볼륨 조절기능 적용 시 차량의\r\n최소 속도를 설정하세요.",
               DT_CENTER | DT_WORDBREAK);
    // The sentence is painted once with a run of spaces where DrawSpeed puts the coloured speed.
    // As the text is centred, a change of wording, font or rectangle moves that gap away from
    // DrawSpeed's fixed coordinates.
    DrawTextIn(RECT{20, 241, 540, 302}, sentence, 0x9B9B9B, u"차량속도가              이상일 경우\r단위로 볼륨이 커집니다.",
               DT_CENTER | DT_WORDBREAK);
    m_nIndex = IndexOfSpeed(m_nSpeed);

    m_edcPressed.LoadFromFile((std::u16string(kCommonFolder) + u"Bottom_Press_Bg.png").c_str(), 32);
    m_edcArrowFocus.LoadFromFile((std::u16string(kCommonFolder) + u"Bottom_focus.png").c_str(), 32);
    // The order sets the index in m_btn: 0 close, 1 left, 2 right, on which the focus code relies.
    // rc is in dialog coordinates, at is relative to the button.
    const struct {
        UINT id;
        RECT rc;
        const WCHAR* folder;
        const WCHAR* image;
        RECT at;
    } specs[3] = {
        {IDC_CLOSE, {495, 15, 545, 65}, kCommonFolder, u"Top_Close_BT.png", {0, 0, 50, 50}},
        {IDC_LEFT, {71, 159, 199, 221}, kResFolder, u"volume_popup_btn_l.png", {52, 18, 124, 62}},
        {IDC_RIGHT, {361, 159, 489, 221}, kResFolder, u"volume_popup_btn_r.png", {56, 18, 132, 62}},
    };
    for (int i = 0; i < 3; ++i) {
        AddImage(m_btn[i], (std::u16string(specs[i].folder) + specs[i].image).c_str(), specs[i].at, i == 0 ? 4 : 1);
        if (m_edcPressed.IsValid()) m_btn[i].SetBtnEDC(UBE_PRESSED, &m_edcPressed, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        if (i > 0 && m_edcArrowFocus.IsValid()) m_btn[i].SetBtnEDC(UBE_FOCUS, &m_edcArrowFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        m_btn[i].Create(0, &specs[i].rc, this, specs[i].id, m_edcBack.m_hDC);
        m_btn[i].ShowWindow(SW_SHOW);
    }
    DrawSpeed(m_nIndex);
    FocusBtn(m_btn[1]);
    return FALSE;
}

// The index is used unchecked, so callers must pass 0-4. Each place is first restored from its
// prepared bitmap and then written, otherwise the digits of 100 would remain under those of 60.
void CSettingSetSoundSetSpeedDlg::DrawSpeed(int index) {
    if (!m_edcBack.IsValid()) return;
    HDC dc = m_edcBack.m_hDC;
    if (m_edcBox.IsValid()) ::BitBlt(dc, 199, 159, 162, 62, m_edcBox.m_hDC, 0, 0, SRCCOPY);
    DrawTextIn(RECT{199, 159, 361, 221}, m_hBoxFont, 0x000000, kSpeeds[index].box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    CopyToWindow(RECT{199, 159, 361, 221});
    if (m_edcBlank.IsValid()) ::BitBlt(dc, 244, 242, 65, 25, m_edcBlank.m_hDC, 0, 0, SRCCOPY);
    DrawTextIn(RECT{244, 242, 309, 267}, m_hSentenceFont, 0x0541FF, kSpeeds[index].sentence,
               DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    CopyToWindow(RECT{244, 242, 309, 267});
}

void CSettingSetSoundSetSpeedDlg::OnBtn(UINT id) {
    if (id == IDC_CLOSE) {
        OnOK();
        return;
    }
    // The steps wrap round: left from 60 (index 0) gives 100 (index 4), and right from 100 gives
    // 60. The message range holds three ids, so the else branch is the right arrow.
    if (id == IDC_LEFT) m_nIndex = m_nIndex == 0 ? 4 : m_nIndex - 1;
    else m_nIndex = m_nIndex == 4 ? 0 : m_nIndex + 1;
    DrawSpeed(m_nIndex);
}

BOOL CSettingSetSoundSetSpeedDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
            case 215:
                // Keys 215 and 216 are replaced by a synthetic arrow press, which comes back
                // through this function as a new WM_KEYDOWN and is handled in the case below.
                keybd_event(VK_LEFT, 0, 0, 0);
                keybd_event(VK_LEFT, 0, KEYEVENTF_KEYUP, 0);
                return TRUE;
            case 216:
                keybd_event(VK_RIGHT, 0, 0, 0);
                keybd_event(VK_RIGHT, 0, KEYEVENTF_KEYUP, 0);
                return TRUE;
            case VK_LEFT:
            case VK_RIGHT: {
                // The dialog's own arrow keys: the focus to the previous or next of its buttons.
                int at = 0;
                for (int i = 0; i < 3; ++i)
                    if (m_btn[i].IsFocus()) at = i;
                // Adding 2 modulo 3 steps back without going negative: from button 0 it gives 2.
                // With no button focused, the count starts from 0.
                at = msg->wParam == VK_LEFT ? (at + 2) % 3 : (at + 1) % 3;
                FocusBtn(m_btn[at]);
                return TRUE;
            }
            default:
                break;
        }
    } else if (msg->message == WM_KEYUP && (msg->wParam == 209 || msg->wParam == 214)) {
        // Both keys leave as the close button does, so neither of them discards the speed shown.
        OnOK();
        return TRUE;
    }
    // Return stops here; the dialog's own handling would turn it into the default command.
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
