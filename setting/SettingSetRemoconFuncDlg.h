// CSettingSetRemoconFuncDlg: the choice of the function of one remote key (F1 to F4) among the
// thirteen of the function table, written after "적용하시겠습니까?".
#pragma once

#include "setting/FocusGrid.h"
#include "setting/SettingPageDlg.h"

// The dialog's focus map (index i is option button 1000 + i, 0 the close button).
void FillRemoconFuncGrid(CFocusGrid& grid);

class CSettingSetRemoconFuncDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetRemoconFuncDlg)
public:
    explicit CSettingSetRemoconFuncDlg(CWnd* parent = nullptr);
    // Stores the key number (1-4) and runs the dialog.
    virtual INT_PTR DoModalKey(int key);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void SelectOption(int option);
    void SaveKey();

    static constexpr UINT kTemplate = 104;
    static constexpr UINT IDC_CLOSE = 1000;

    int m_nKey = 1;
    int m_nCodeInit = 0, m_nCode = 0;
    CFocusGrid m_grid;
    CUBtn m_btn[14];

protected:
    afx_msg void OnBtnClicked(UINT id);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void Draw();
    void CreateButtons();
    CEDC m_edcRadio;
};
