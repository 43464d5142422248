// CSettingSetDeviceInfoDlg: the device-information page: the device number and the versions of
// the unit's components in a two-column list of 12 rows, six per screen.
#pragma once

#include <string>

#include "common/ui/UListCtrl.h"
#include "setting/SettingPageDlg.h"

class CSettingSetDeviceInfoDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetDeviceInfoDlg)
public:
    CSettingSetDeviceInfoDlg();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Fills the 24 value texts from their sources (empty ones become " ").
    static void CollectVersions(std::u16string (&texts)[24]);
    // The label of text i (0-23).
    static LPCWSTR Label(int i);

    static constexpr UINT kTemplate = 133;
    static constexpr UINT IDC_CLOSE = 1100, IDC_PAGEUP = 1101, IDC_PAGEDOWN = 1102, IDC_LIST = 1103;
    static constexpr UINT IDC_INDICATOR = 1118;

    int m_nPage = 0;
    int m_nFocus = 1;
    std::u16string m_texts[24];
    CUListCtrl m_list;

protected:
    afx_msg void OnClose();
    afx_msg void OnButton(UINT id);
    afx_msg void OnListSelChange();
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    void DrawScrollBar(BOOL show);
    void MoveFocus(UINT key);
    CUBtn m_btn[3];
    CEDC m_edcSelBar;
    CEDC m_edcTrack;
    CEDC m_edcThumb;
    HFONT m_hValueFont = nullptr;
    HFONT m_hLabelFont = nullptr;
};
