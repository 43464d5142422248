// CPopUpDlg: the programs' modal skinned message pop-up with "확인"/"취소" answer buttons or a
// time-out, and its settings record POPUPINFO.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

// Pop-up types.
enum : int { POPUP_OK = 0, POPUP_OKCANCEL = 1, POPUP_CANCEL = 6 };
#define IDC_POPUP_OK 5001
#define IDC_POPUP_CANCEL 5002

struct POPUPINFO {
    int nWidth, nHeight;               // set when the dialog opens: 576 x 352
    int nLeft, nTop, nRight, nBottom;  // set when the dialog opens: centred on the screen
    DWORD dwReserved0;
    RECT rcBtn1;                       // dialog coordinates, computed
    RECT rcBtn2;
    DWORD dwReserved1[2];
    int nType;                         // POPUP_OK, POPUP_OKCANCEL, POPUP_CANCEL, other: no button
    LOGFONT lfMessage;                 // height 0: the default font
    LOGFONT lfButton;
    DWORD dwTimeout;                   // ms; 0 none; else ends with IDOK
    int nTextPlacement;                // 1 fixed placement, else measured
    DWORD dwReserved2;
};
static_assert(sizeof(POPUPINFO) == 268);
static_assert(offsetof(POPUPINFO, nType) == 68 && offsetof(POPUPINFO, lfMessage) == 72 &&
              offsetof(POPUPINFO, lfButton) == 164 && offsetof(POPUPINFO, dwTimeout) == 256 &&
              offsetof(POPUPINFO, nTextPlacement) == 260);

class CPopUpDlg : public CDialog {
public:
    explicit CPopUpDlg(CWnd* parent = nullptr);
    ~CPopUpDlg() override;

    void SetPopUpInfo(LPCWSTR text, const POPUPINFO* info);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void PostNcDestroy() override;
    // Timer 100 (1 ms): the remembered answer button gets the focus back (where the build restores
    // the focus, UiOptions().popupRestoresFocus). Returns 1.
    BOOL ScheduleFocusRestore();
    static constexpr UINT_PTR kFocusTimer = 100;
    // Layout mode 1 (UiOptions().popupLayoutModes): the answer buttons' size; 0 takes the defaults
    // (the width less 50, halved for two buttons; 63 high).
    void SetButtonSize(int width, int height) {
        m_nRecBtnWidth = width;
        m_nRecBtnHeight = height;
    }
    // Layout mode 1: `count` buttons of bw x bh, adjacent, centred together, 25 pixels above the
    // bottom of a W x H pop-up (bw or bh 0: the defaults).
    static void LayoutButtons(int width, int height, int bw, int bh, int count, RECT* first, RECT* second);
    // True once an answer button closed the pop-up.
    BOOL ClosedByButton() const { return m_bClosedByButton; }

    WCHAR m_szText[512] = {};
    POPUPINFO m_info{};
    CEDC m_edcBack;
    HFONT m_hMsgFont = nullptr;
    HGDIOBJ m_hOldFont = nullptr;
    HFONT m_hBtnFont = nullptr;
    CUBtn m_btn[2];
    int m_nFocus = 0;
    CEDC m_edcSelect;
    CEDC m_edcFocus;
    int m_nBtnWidth = 262;
    int m_nBtnHeight = 63;
    // Where the message was drawn (dialog coordinates), for the owner's checks.
    RECT m_rcText{};
    // The window that had the focus when the pop-up was left (popupRefocusOnActivate).
    HWND m_hFocusWnd = nullptr;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnBtnClicked(UINT id);
    afx_msg void OnBtnSetFocus(UINT id);
    afx_msg void OnBtnKillFocus(UINT id);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    DECLARE_MESSAGE_MAP()

private:
    bool HasButtons() const { return m_info.nType == 0 || m_info.nType == 1 || m_info.nType == 6; }
    int ButtonCount() const { return m_info.nType == 1 ? 2 : HasButtons() ? 1 : 0; }
    void CreatePopUpFont();
    void CalcBtnRects();
    void CreateBackground();
    void CreateButtons();
    void DrawMessage();
    void CalcTextRect(RECT* area, UINT* format);
    void ReleaseDrawing();
    void MoveFocusMark();
    bool LayoutMode1() const;
    void OnActivateFocus(UINT state);
    void ForwardActivate(UINT state);
    ULONGLONG m_activatedTick = 0;
    bool m_bWasActivated = false;
    BOOL m_bClosedByButton = FALSE;
    int m_nRecBtnWidth = 0;
    int m_nRecBtnHeight = 0;
};
