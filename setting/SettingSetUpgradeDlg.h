// CSettingSetUpgradeDlg: the firmware upgrade page: a full-screen picture with cancel and confirm;
// confirm starts the update program from the card and waits for it to announce itself.
#pragma once

#include "setting/SettingPageDlg.h"

class CSettingSetUpgradeDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetUpgradeDlg)
public:
    CSettingSetUpgradeDlg();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    static constexpr UINT kTemplate = 136;
    static constexpr UINT IDC_CANCEL = 1111, IDC_CONFIRM = 1112;

    int m_nFocus = 1;

protected:
    afx_msg void OnClose();
    afx_msg void OnCancelButton();
    afx_msg void OnConfirm();
    afx_msg LRESULT OnUpdateRunning(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    CUBtn m_btn[2];
};
