// CSettingSetRemoconDlg: the remote-control page: which remote is in use ("Type", announced with
// 1388 after "적용하시겠습니까?") and, for type 0, the function of each of the keys F1 to F4.
#pragma once

#include "setting/FocusGrid.h"
#include "setting/SettingPageDlg.h"

// The page's focus map, the cell on the checked type (column 2 for a type other than 0 or 1).
void FillRemoconGrid(CFocusGrid& grid, int type);

class CSettingSetRemoconDlg : public CSettingPageDlg {
    DECLARE_DYNAMIC(CSettingSetRemoconDlg)
public:
    explicit CSettingSetRemoconDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void ApplyType();

    static constexpr UINT kTemplate = 103;
    static constexpr UINT IDC_CLOSE = 1000, IDC_TYPE0 = 1001, IDC_TYPE1 = 1002, IDC_TYPE2 = 1003, IDC_F1 = 1004,
                          IDC_F4 = 1007;
    static constexpr UINT IDC_INDICATOR = 1121;

    int m_nType = 1, m_nTypeInit = 1;
    CFocusGrid m_grid;
    CUBtn m_btn[8];

protected:
    afx_msg void OnBtnClicked(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    void ShowType(int type);
    HFONT m_hKeyFont = nullptr;
};
