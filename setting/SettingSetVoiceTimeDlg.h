// CSettingSetVoiceTimeDlg: the time-signal page: the hourly time signal on or off, only while the
// navigation program runs or always, and the partner announcements; written after "적용하시겠습니까?".
#pragma once

#include "setting/FocusGrid.h"
#include "setting/SettingPageDlg.h"

// The page's focus grid (slot = id - 100), its start cell on the close button.
void FillVoiceTimeGrid(CFocusGrid& grid);

class CSettingSetVoiceTimeDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetVoiceTimeDlg)
public:
    CSettingSetVoiceTimeDlg();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Asks and writes the three values when one of them changed.
    void ApplyChanges();

    static constexpr UINT kTemplate = 139;
    static constexpr UINT IDC_CLOSE = 100, IDC_USE = 101, IDC_TARVO_ONLY = 102, IDC_ALWAYS = 103,
                          IDC_PARTNER_ON = 104, IDC_PARTNER_OFF = 105;
    static constexpr UINT IDC_INDICATOR = 1117;

    DWORD m_timeSignal = 1, m_timeSignalRead = 1;
    DWORD m_tarvoOnly = 1, m_tarvoOnlyRead = 1;
    DWORD m_chimeonUse = 1, m_chimeonUseRead = 1;
    CFocusGrid m_grid;
    CUBtn m_btn[6];

protected:
    afx_msg void OnClose();
    afx_msg void OnCommandRange(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    void UpdateControlStates();
};
