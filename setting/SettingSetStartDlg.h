// CSettingSetStartDlg: the start-up page: the micro-controller's boot mode, the program the launcher
// starts at power-on ("Autorun") and the automatic route guidance ("TarvoAutoRoute"), written after
// "적용하시겠습니까?".
#pragma once

#include "setting/FocusGrid.h"
#include "setting/SettingPageDlg.h"

// The page's focus grid (slot = id - 1030).
void FillStartGrid(CFocusGrid& grid);

class CSettingSetStartDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetStartDlg)
public:
    CSettingSetStartDlg();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void ApplyChanges();

    static constexpr UINT kTemplate = 134;
    static constexpr UINT IDC_CLOSE = 1030, IDC_BOOT_AUTO = 1031, IDC_BOOT_MANUAL = 1032, IDC_START_MENU = 1033,
                          IDC_START_TARVO = 1034, IDC_START_DMB = 1035, IDC_START_BOTH = 1036, IDC_AUTO_ROUTE = 1037;
    static constexpr UINT IDC_INDICATOR = 1114;

    int m_nBoot = 0, m_nBootRead = 0;
    int m_nSlot = 2, m_nSlotRead = 2;   // "Autorun" + 2
    int m_nRoute = 1, m_nRouteRead = -1;
    CFocusGrid m_grid;
    CUBtn m_btn[9];

protected:
    afx_msg void OnClose();
    afx_msg void OnCommandRange(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    void SelectStart(int slot);
};
