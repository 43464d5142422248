// COptionDlg: the player's settings page (template 103, 800 x 480): automatic rescans, the regions
// of a manual scan and the advertisement pictures; closing it saves the settings.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

#define IDD_TDMB_OPTION 103
enum : UINT {
    IDC_OPT_CLOSE = 101, IDC_OPT_AUTO_ON = 102, IDC_OPT_AUTO_OFF = 103, IDC_OPT_REGION_ALL = 104,
    IDC_OPT_REGION_LAST = 111, IDC_OPT_ADV_ON = 112, IDC_OPT_ADV_OFF = 113
};

// The control that an arrow key (37-40, or 215 left, 216 right) moves the focus to from a control;
// 0 when the key moves nothing.
UINT OptionDlgNextFocus(UINT id, UINT key);
// The region boxes 104-111 (index 0-7) after a tap on box `index`: 0 clears 1-7; any other clears
// 0 and, when then no box is checked, checks itself again.
void OptionRegionToggle(bool checked[8], int index);
// The scan-region mask of the boxes: 0 when "전국" is checked, else the OR of 0x01..0x40.
BYTE OptionRegionMask(const bool checked[8]);

class COptionDlg : public CDialog {
public:
    explicit COptionDlg(CWnd* parent = nullptr);
    ~COptionDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Stores the three settings and closes.
    void SaveAndClose();
    // The control that has (or last had) the focus.
    UINT FocusId() const { return m_nFocusId; }
    void FocusControl(UINT id);

    CUBtn m_btn[13];  // ids 101-113, index id - 101

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnButton(UINT id);
    afx_msg void FocusNoted(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    void SetRegionBoxes(const bool checked[8]);
    void ReadRegionBoxes(bool checked[8]) const;
    CEDC m_edcBack, m_edcFocus, m_edcSelect, m_edcRadio, m_edcCheck, m_edcClose;
    HFONT m_hFont = nullptr;
    HFONT m_hFontSmall = nullptr;
    UINT m_nFocusId = IDC_OPT_CLOSE;
};
