// CWarningDlg "TDMB_Warning": the full-screen safety warning shown before the player opens, with its
// "자동전환" and "소리만 듣기" settings; confirming saves them, cancelling abandons the player.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

#define IDD_TDMB_WARNING 104
enum : UINT { IDC_WARN_AUTO = 101, IDC_WARN_SOUNDONLY = 102, IDC_WARN_CANCEL = 103, IDC_WARN_OK = 104 };

// The control an arrow key (37-40, 215 left, 216 right) moves the focus to; 0 when none.
UINT WarningDlgNextFocus(UINT id, UINT key);

class CWarningDlg : public CDialog {
public:
    explicit CWarningDlg(CWnd* parent = nullptr);
    ~CWarningDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Saves the two settings and ends with IDOK.
    void Confirm();
    UINT FocusId() const { return m_nFocusId; }
    void FocusControl(UINT id);
    BOOL TimerRunning() const { return m_bTimer; }

    CUBtn m_btn[4];  // ids 101-104

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnButton(UINT id);
    afx_msg void FocusNoted(UINT id);
    afx_msg void OnDestroy();
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    void StartAutoTimer();
    void StopAutoTimer();
    CEDC m_edcBack, m_edcFocus, m_edcSelect, m_edcPopFocus, m_edcPopSelect, m_edcCheck;
    HFONT m_hFontBtn = nullptr;
    HFONT m_hFontCheck = nullptr;
    UINT m_nFocusId = IDC_WARN_OK;
    BOOL m_bTimer = FALSE;
};
