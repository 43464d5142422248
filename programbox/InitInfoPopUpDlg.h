// CInitInfoPopUpDlg: the notice shown before the games tab (two lines on using games) with the
// check box "다시 보지 않음" that turns the notice off in the registry.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CInfocaskFrame;

class CInitInfoPopUpDlg : public CDialog {
public:
    explicit CInitInfoPopUpDlg(CInfocaskFrame* owner);
    ~CInitInfoPopUpDlg() override;
    // Shows the notice modally (type 0, no time-out); the dialog's result.
    INT_PTR Run();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    WCHAR m_szText[512] = {};
    BYTE m_info[272] = {};  // POPUPINFO layout and one word
    CEDC m_edcBack;
    CUBtn m_btnOk, m_btnCancel, m_btnCheck;
    CEDC m_edcCheckBg[2];
    CEDC m_edcBtnSelect, m_edcBtnFocus;
    HFONT m_hBodyFont = nullptr, m_hBtnFont = nullptr;
    int m_nFocusToggle = 1;
    HWND m_hFocused = nullptr;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnClose();
    afx_msg void OnAnswer(UINT id);
    afx_msg void OnCheck();
    DECLARE_MESSAGE_MAP()

private:
    POPUPINFO& Info() { return *reinterpret_cast<POPUPINFO*>(m_info); }
    void ReleaseDrawing();
    void FocusToggle();
    CInfocaskFrame* m_pOwner;
    int m_nAnswer = 0;
    RECT m_rcBtn[2]{};
};
