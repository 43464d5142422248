// CSettingSetSoundSetAutoVolDlg: the automatic-volume notice drawn once with its one button.
#include "setting/SettingSetSoundSetAutoVolDlg.h"

#include "common/ui/EGDILib.h"
#include "setting/SettingDefs.h"

using namespace setting;

// Shows a fixed notice and waits for its one button. OnInitDialog paints the border, the text and
// the button's plate into the back buffer, then creates the button over them with that buffer's
// DC, so the painting has to come first. A click reaches OnConfirm, which ends the dialog through
// OnOK; no choice is stored here.
IMPLEMENT_DYNAMIC(CSettingSetSoundSetAutoVolDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetSoundSetAutoVolDlg, CSettingPageDlg)
    ON_BN_CLICKED(IDC_CONFIRM, OnConfirm)
END_MESSAGE_MAP()

CSettingSetSoundSetAutoVolDlg::CSettingSetSoundSetAutoVolDlg() : CSettingPageDlg(kTemplate) {}

BOOL CSettingSetSoundSetAutoVolDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(u"Setting");
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 576, 312, SWP_NOZORDER | SWP_HIDEWINDOW);
    CreateBackBuffer(0x0041FF, 576, 312);  // RGB(255, 65, 0) around
    // The inner rectangle leaves 4 pixels of the outer colour on each side: 576 - 572 across and
    // 312 - 308 down.
    RECT inner{4, 4, 572, 308};
    m_edcBack.FillSolidRect(&inner, 0x393029);  // RGB(41, 48, 57)
    HFONT big = Font(27), text = Font(20);
    const UINT wrap = DT_CENTER | DT_WORDBREAK;
    DrawTextIn(RECT{4, 42, 572, 76}, big, 0xFFFFFF, u"- 사 용 안 내 -", wrap);
    // Without DT_SINGLELINE the \r\n breaks take effect, giving three lines in a box 95 pixels
    // high; a longer text could wrap to a fourth.
    DrawTextIn(RECT{4, 97, 572, 192}, text, 0xD7D6D4,
               u"자동볼륨조절 사용 시 볼륨크기를 13단계로 전환합니다.\r\n(13단계이하 볼륨은 권장하지 않습니다.)\r\n"
               u"AUX 사용시 동일하게 자동볼륨조절 기능이 적용됩니다.",
               wrap);
    CEDC plate;
    // The plate belongs to the page, not to the button: it is stretched to 524 pixels at (26,
    // 226), the same place and width as the button's rectangle below. If the image fails to load,
    // the notice still works without it.
    if (plate.LoadFromFile((std::u16string(kCommonFolder) + u"Popup_Btn_Bg.png").c_str(), 32) && m_edcBack.IsValid())
        EGDILib::StretchBlt(m_edcBack.m_hDC, 26, 226, 524, plate.Height(), plate.m_hDC, 0, 0, plate.Width(), plate.Height(),
                            SRCCOPY, STRETCH_HORZ, 2, TRUE);
    AddText(m_btn, u"확 인", RECT{0, 0, 524, 62}, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
            BtnColours{0xFFFFFF, 0xFFFFFF, kDisabledText, 0xFFFFFF});
    m_btn.SetBtnFont(big);
    m_edcPressed.LoadFromFile((std::u16string(kCommonFolder) + u"Popup_Btn_Select.png").c_str(), 32);
    m_edcFocusSkin.LoadFromFile((std::u16string(kCommonFolder) + u"Popup_Btn_Focus.png").c_str(), 32);
    if (m_edcPressed.IsValid()) m_btn.SetBtnEDC(UBE_PRESSED, &m_edcPressed, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    if (m_edcFocusSkin.IsValid()) m_btn.SetBtnEDC(UBE_FOCUS, &m_edcFocusSkin, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    RECT rc{26, 226, 550, 288};
    m_btn.Create(0, &rc, this, IDC_CONFIRM, m_edcBack.m_hDC);
    m_btn.ShowWindow(SW_SHOW);
    FocusBtn(m_btn);
    // FALSE keeps the dialog manager from moving the focus that was just set.
    return FALSE;
}

void CSettingSetSoundSetAutoVolDlg::OnConfirm() { OnOK(); }
