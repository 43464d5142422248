// CNetworkDetailPage: the read-only page of one saved network: name, authentication, encryption,
// key (eight mask characters for a keyed profile) and how it gets its address, with the adapter's
// live addresses when it is the network connected now.
#pragma once

#include <memory>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CMainFrame;

class CNetworkDetailPage : public CDialog {
public:
    explicit CNetworkDetailPage(CMainFrame* parent);
    ~CNetworkDetailPage() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // For tests: the radio of a control id (3001-3012) and the edits (3013-3019).
    CUBtn& Radio(UINT id) { return m_btn[id - 3000]; }
    CEdit* Edit(UINT id) { return m_edits[id - 3013].get(); }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void Fill();

    CMainFrame* m_pMain;
    CEDC m_edcPage, m_edcRadio, m_edcBtnFocus;
    HFONT m_hFont35 = nullptr, m_hFont20 = nullptr, m_hFont18 = nullptr, m_hFont16 = nullptr;
    CUBtn m_btn[13];
    std::unique_ptr<CEdit> m_edits[7];
};
