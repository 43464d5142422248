// CLPopUpDlg: the launcher's full-screen message dialog with an icon, a title, a message and one
// or two answer buttons (the start-up questions), and its settings record LPOPUPINFO.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

// Copied whole by SetPopUpInfo; an in-memory record.
struct LPOPUPINFO {
    int nWidth, nHeight;                // 0 width: 800 x 480
    int nLeft, nTop, nRight, nBottom;   // set when the dialog opens: centred on the screen
    int nLayoutMode;                    // 1 buttons at the bottom edge; 0 at fixed places
    RECT rcBtn1, rcBtn2;                // set when the dialog opens
    int nType;                          // 0 one answer button, 1 two
    LOGFONT lfTitle;                    // title and message when its height is not 0
    LOGFONT lfButton;                   // when its height is not 0
    int nTextPlacement;                 // 0 fixed places
    int nAnswerMode;                    // 2: with two buttons the first answers IDOK
    int nBtnWidth, nBtnHeight;          // 0: defaults
    int nTitleWidth;                    // W: the icon and title block is centred on it
    int nLabel1, nLabel2;               // answer label indices: 0 "확인", 3 "취소"
};

class CLPopUpDlg : public CDialog {
    DECLARE_DYNAMIC(CLPopUpDlg)
public:
    explicit CLPopUpDlg(CWnd* parent = nullptr);
    ~CLPopUpDlg() override;

    // Copies the texts (NULL leaves one empty, with a debug line) and, when info is not NULL, the record.
    void SetPopUpInfo(const WCHAR* title, const WCHAR* message, const LPOPUPINFO* info);
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;

    static constexpr int kLabelCount = 4;

    WCHAR m_szTitle[512];
    WCHAR m_szMessage[512];
    LPOPUPINFO m_info;
    CEDC m_edcBack;
    CEDC m_edcIcon;
    HFONT m_hTitleFont;
    HGDIOBJ m_hOldTitleFont;
    HFONT m_hMsgFont;
    HGDIOBJ m_hOldMsgFont;
    HFONT m_hBtnFont;
    CUBtn m_btn[2];
    int m_nFocus;
    CEDC m_edcSelect;            // pressed skin
    CEDC m_edcFocus;             // focus skin
    int m_nBtnWidth;
    int m_nBtnHeight;
    HWND m_hFocusWnd;            // the focus window remembered on deactivation
    RECT m_rcTitle;              // the icon and title block
    WCHAR m_szLabel[kLabelCount][20];

protected:
    afx_msg void OnPaint();
    afx_msg void OnBtnClicked(UINT id);
    afx_msg void OnBtnKillFocus(UINT id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    DECLARE_MESSAGE_MAP()

    void CalcTitleRect();
    void CreatePopUpFont();
    void CalcBtnRects();
    void CreateButtons();
    void DrawMessage();
    void CalcTextRect(RECT* area, UINT* format);
    void ReleasePopUp();
};
