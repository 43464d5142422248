// CSettingSetCustomerDlg: the customer-support page: how to reach the maker's support, and a close
// button.
#pragma once

#include "setting/SettingPageDlg.h"

class CSettingSetCustomerDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetCustomerDlg)
public:
    CSettingSetCustomerDlg();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    static constexpr UINT kTemplate = 130;
    static constexpr UINT IDC_CLOSE = 1090;
    static constexpr UINT IDC_INDICATOR = 1117;

protected:
    afx_msg void OnClose();
    afx_msg void OnCloseButton();
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    CUBtn m_btnClose;
};
