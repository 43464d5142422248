// CDlgHelp: the tips page shown at start (template 133) with its "다시 보지 않음" check and "확 인".
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CDlgHelp : public CDialog {
    DECLARE_DYNAMIC(CDlgHelp)
public:
    explicit CDlgHelp(CWnd* parent = nullptr);
    ~CDlgHelp() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    static constexpr UINT_PTR TI_POSTINIT = 1;
    CUBtn m_btnCheck;  // 100
    CUBtn m_btnOk;     // 101
    int m_nNextKeyFocus = 0;  // the keys give the focus to the check button, then OK, in turn

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnCheck();
    afx_msg void OnOk();
    DECLARE_MESSAGE_MAP()

private:
    CEDC m_edcBack, m_edcSelect, m_edcFocus, m_edcPopupSelect, m_edcPopupFocus;
    std::vector<std::unique_ptr<CEDC>> m_btnImages;
    HFONT m_hCheckFont = nullptr, m_hOkFont = nullptr;
};
