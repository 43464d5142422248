// CSettingSetInitializeDlg: the initialisation page: the navigation user data on the card backed up
// into a numbered folder or deleted with the vehicle-log data, the application data reset, the
// notice, and the restart of the unit.
#pragma once

#include "setting/FocusGrid.h"
#include "setting/SettingPageDlg.h"

class CSettingSetInitializeDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetInitializeDlg)
public:
    CSettingSetInitializeDlg();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The button the key moves the focus to from `current` (ids 1080-1083).
    static UINT NextFocus(UINT current, UINT key);
    // Whether the root folder lists the storage card "SDMMC" as a folder.
    static BOOL IsCardPresent();
    void RunInitialize();

    static constexpr UINT kTemplate = 135;
    static constexpr UINT IDC_CLOSE = 1080, IDC_BACKUP = 1081, IDC_NO_BACKUP = 1082, IDC_RUN = 1083;
    static constexpr UINT IDC_INDICATOR = 1119;

    UINT m_focus = IDC_BACKUP;

protected:
    afx_msg void OnClose();
    afx_msg void OnCommandRange(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    void Focus(UINT id);
    CUBtn m_btn[4];
};
