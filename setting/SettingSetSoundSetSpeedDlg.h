// CSettingSetSoundSetSpeedDlg: the chooser of the minimum speed (60, 70, 80, 90 or 100 km/h) from
// which the launcher raises the volume; every way out ends it with 1 and the speed shown.
#pragma once

#include "setting/SettingPageDlg.h"

class CSettingSetSoundSetSpeedDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetSoundSetSpeedDlg)
public:
    CSettingSetSoundSetSpeedDlg();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The first table index of the speed, 0 when none has it.
    static int IndexOfSpeed(int kmh);
    static int SpeedAt(int index);
    // The km/h of the chosen index.
    int GetMinSpeed() const { return SpeedAt(m_nIndex); }
    void DrawSpeed(int index);

    static constexpr UINT kTemplate = 140;
    static constexpr UINT IDC_CLOSE = 1130, IDC_LEFT = 1131, IDC_RIGHT = 1132;

    int m_nSpeed = 60;  // handed in by the page before DoModal
    int m_nIndex = 0;

protected:
    afx_msg void OnBtn(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    CUBtn m_btn[3];
    CEDC m_edcBox;
    CEDC m_edcBlank;
    CEDC m_edcPressed;
    CEDC m_edcArrowFocus;
    HFONT m_hBoxFont = nullptr;
    HFONT m_hSentenceFont = nullptr;
};
