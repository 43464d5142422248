// CSettingSetSoundDlg: the sound page: loudspeaker and headset levels applied as they change, mute
// through the launcher, both outputs at once, the volume adjustment beside the navigation program,
// and the speed-dependent volume with its minimum speed; confirmed at close, announced with 1380.
#pragma once

#include "setting/FocusGrid.h"
#include "setting/SettingPageDlg.h"
#include "setting/ULevelCtrl.h"

// The page's key movement over its 5 x 3 map: the cell the key leads to from (row, col).
void SoundFocusMove(int* row, int* col, UINT key);
// The button index (0-10 = ids 1060-1070) at a cell of the map.
int SoundFocusIndex(int row, int col);

class CSettingSetSoundDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetSoundDlg)
public:
    CSettingSetSoundDlg();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;

    void LoadSoundSettings();
    void SaveSoundSettings();
    void UpdateAutoVolumeButtons();

    static constexpr UINT kTemplate = 132;
    static constexpr UINT IDC_CLOSE = 1060, IDC_AUTO_ON = 1061, IDC_AUTO_OFF = 1062, IDC_SPEED = 1063,
                          IDC_MULTI = 1064, IDC_DUAL = 1065, IDC_SPK_MINUS = 1066, IDC_SPK_PLUS = 1067,
                          IDC_HS_MINUS = 1068, IDC_HS_PLUS = 1069, IDC_MUTE = 1070;
    static constexpr UINT IDC_LEVEL_SPEAKER = 1071, IDC_LEVEL_HEADSET = 1072, IDC_INDICATOR = 1116;

    int m_nSpeaker = 20, m_nSpeakerInit = 20;
    int m_nHeadset = 14, m_nHeadsetInit = 14;
    int m_nMuteFlag = 0, m_nMuteInit = 0;
    int m_nMulti = 1, m_nMultiInit = 1;
    int m_nMinSpeed = 60, m_nMinSpeedInit = 60;
    int m_nDual = 0, m_nDualInit = 0;
    int m_nAutoVolume = 0;
    int m_nRow = 1, m_nCol = 1, m_nSavedRow = 1, m_nSavedCol = 1;
    CUBtn m_btn[11];
    CULevelCtrl m_level[2];  // loudspeaker, headset

protected:
    afx_msg void OnClose();
    afx_msg void OnBtnClicked(UINT id);
    afx_msg LRESULT OnLevelChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPowerExternal(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPowerBattery(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRunMulti(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    void FocusCell(int row, int col);
    void ShowMuteImage();
    void PostSoundClose();
    void FollowLevelButtons(UINT minus, UINT plus, int level);
    // A level taken and applied (and shown on its control when redraw is set).
    void SetSpeakerLevel(int level, BOOL redraw);
    void SetHeadsetLevel(int level, BOOL redraw);
    CEDC m_edcStepFocus[2];
};
