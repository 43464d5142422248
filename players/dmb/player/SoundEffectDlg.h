// CSoundEffectDlg "SoundEffectDlg": the pop-up "음향 모드" with six listening presets; "확인" stores
// the choice as "SndEffect" (only stored: no sound processing follows from it).
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

#define IDD_TDMB_SOUNDEFFECT 130
enum : UINT { IDC_SND_FIRST = 1500, IDC_SND_LAST = 1505, IDC_SND_OK = 1506 };

// One arrow key (37-40) on the 3 x 3 grid {0,1,2},{3,4,5},{6,6,6}: the new row and column.
void SoundEffectGridMove(UINT key, int* row, int* col);
// The stored "SndEffect" (0 when missing; a value outside 0-5 gives 0).
int ReadSndEffect();

class CSoundEffectDlg : public CDialog {
public:
    explicit CSoundEffectDlg(CWnd* parent = nullptr);
    ~CSoundEffectDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    int m_nSel = 0;
    int m_grid[3][3] = {{0, 1, 2}, {3, 4, 5}, {6, 6, 6}};
    int m_nRow = 0, m_nCol = 0;
    CUBtn m_btn[7];  // 1500-1506
    // The button that has the focus (its index in m_btn).
    int FocusIndex() const { return m_grid[m_nRow][m_nCol]; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateButtons();
    void FreeDrawing();
    CEDC m_edcBack, m_edcBtnSelect, m_edcBottomPress, m_edcBtnFocus, m_edcBottomFocus, m_edcRadio;
    HFONT m_hFontItem = nullptr, m_hFontOk = nullptr, m_hFontTitle = nullptr;
};
