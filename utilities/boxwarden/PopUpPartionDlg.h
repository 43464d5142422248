// CPopUpPartionDlg: the parking-mode event pop-up: the impact and motion recording counts and one
// "확인" button that counts down and closes the pop-up after 5 seconds.
#pragma once

#include <cstdint>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

// The caller's record, read as 32-bit words (width, height, rectangle, button rectangles, type,
// fonts, auto-close time, notify window and message).
struct PARTIONPOPUPINFO {
    std::int32_t words[70];
};
static_assert(sizeof(PARTIONPOPUPINFO) == 280);

class CPopUpPartionDlg : public CDialog {
public:
    CPopUpPartionDlg();
    ~CPopUpPartionDlg() override;
    // Fills the record as the recorder link does and runs the pop-up modally.
    INT_PTR Show(int impact, int motion);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    PARTIONPOPUPINFO m_info{};
    int m_nImpact = 0, m_nMotion = 0;
    int m_nRemainMs = 0;
    CEDC m_edcBack, m_edcSelect, m_edcFocus;
    HFONT m_hTitleFont = nullptr, m_hBodyFont = nullptr, m_hBtnFont = nullptr;
    CUBtn m_btnOk;
    HWND m_hFocused = nullptr;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnOk();
    afx_msg void OnCancelBtn();
    DECLARE_MESSAGE_MAP()

private:
    void ReleaseDrawing();
};
