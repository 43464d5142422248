// CSettingSetScreenDlg: the screen page: one fixed brightness or day and night brightnesses by the
// month's sunrise and sunset, each level stored and applied as it changes, and the touch
// calibration; it holds the backlight from its opening (1374) to its close (1375).
#pragma once

#include "platform/core/types.h"
#include "setting/FocusGrid.h"
#include "setting/SettingPageDlg.h"
#include "setting/ULevelCtrl.h"

// Night before the month's sunrise minute and after its sunset minute (a month outside 1-12: day).
bool IsNightTime(const SYSTEMTIME& t);
// The page's focus map for mode 0 (manual) or 1 (automatic), the cell at row 1 (column 0 or 1).
void FillScreenGrid(CFocusGrid& grid, int mode);

class CSettingSetScreenDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetScreenDlg)
public:
    CSettingSetScreenDlg();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;

    static BOOL IsNightTime();
    void LoadBrightness();
    void SaveBrightness();
    void ShowModeControls(int mode);
    void DrawModeLabels(BOOL toWindow);

    static constexpr UINT kTemplate = 131;
    static constexpr UINT IDC_CLOSE = 1200, IDC_MODE = 1201, IDC_MANUAL_MINUS = 1202, IDC_MANUAL_PLUS = 1203,
                          IDC_DAY_MINUS = 1204, IDC_DAY_PLUS = 1205, IDC_NIGHT_MINUS = 1206, IDC_NIGHT_PLUS = 1207,
                          IDC_CALIBRATE = 1208;
    static constexpr UINT IDC_LEVEL_DAY = 1049, IDC_LEVEL_NIGHT = 1050, IDC_LEVEL_MANUAL = 1051;
    static constexpr UINT IDC_INDICATOR = 1115;

    int m_nMode = 1, m_nDay = 10, m_nNight = 5, m_nManual = 10;
    int m_nModeInit = 1, m_nDayInit = 10, m_nNightInit = 5, m_nManualInit = 10;
    CFocusGrid m_grid;
    CUBtn m_btn[9];
    CULevelCtrl m_level[3];  // day, night, manual

protected:
    afx_msg void OnClose();
    afx_msg void OnBtnClicked(UINT id);
    afx_msg LRESULT OnLevelChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAutoBrightEnable(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAutoBrightDisable(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRunMulti(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    void MakeCaptions();
    void FocusCell();
    void PostScreenClose();
    CEDC m_edcCaption[4];  // day, night, manual, blank
    CEDC m_edcStepFocus[2];  // "-Btn_focus.png", "+Btn_focus.png"
    HFONT m_hCaptionFont = nullptr;
};
