// CPopupConnectFail: after a failed attempt, "'SSID'에 연결할 수 없습니다 / 다시 시도하시겠습니까?":
// "확인" (IDOK) tries again, "취소" (IDCANCEL) gives up.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CMainFrame;

class CPopupConnectFail : public CDialog {
public:
    explicit CPopupConnectFail(CMainFrame* parent);
    ~CPopupConnectFail() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int FocusToggle() const { return m_nFocus; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnButton(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    CMainFrame* m_pMain;
    CEDC m_edcPage;
    CUBtn m_btn[2];
    HFONT m_hBtnFont = nullptr;
    HFONT m_hMsgFont = nullptr;
    int m_nFocus = 0;
};
