// CPopupPassword: "SSID 암호입력", the key of a secured network that has no saved profile. IDOK
// means a non-empty key was entered (GetPassword); IDCANCEL that the user gave up.
#pragma once

#include <memory>
#include <string>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CMainFrame;

class CPopupPassword : public CDialog {
public:
    explicit CPopupPassword(CMainFrame* parent);
    ~CPopupPassword() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    std::u16string GetPassword() const { return m_strPassword; }
    int FocusIndex() const { return m_nFocus; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnButton(UINT id);
    afx_msg void OnEditSetFocus();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg LRESULT OnInputPanelHidden(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Accept();
    void SetFocusIndex(int index);

    CMainFrame* m_pMain;
    std::u16string m_strPassword;
    int m_nFocus = -1;  // -1 the edit, 0 close, 1 connect
    CEDC m_edcPage;
    CUBtn m_btn[2];
    std::unique_ptr<CEdit> m_pEdit;
    std::unique_ptr<CStatic> m_pHidden;
    HFONT m_hLabelFont = nullptr, m_hEditFont = nullptr, m_hTitleFont = nullptr;
};
