// CSettingSetSoundSetAutoVolDlg: the notice shown the first time the speed-dependent volume is
// switched on: both levels will become 13. It ends with 1 only through its button.
#pragma once

#include "setting/SettingPageDlg.h"

class CSettingSetSoundSetAutoVolDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetSoundSetAutoVolDlg)
public:
    CSettingSetSoundSetAutoVolDlg();
    BOOL OnInitDialog() override;

    static constexpr UINT kTemplate = 141;
    static constexpr UINT IDC_CONFIRM = 1139;

protected:
    afx_msg void OnConfirm();
    DECLARE_MESSAGE_MAP()

private:
    CUBtn m_btn;
    CEDC m_edcPressed;
    CEDC m_edcFocusSkin;
};
