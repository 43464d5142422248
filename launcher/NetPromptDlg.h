// CNetPromptDlg: the network-connection prompt of a program start that needs the network. It waits
// for the Wi-Fi manager to report a connection and ends by itself when it does; "확인" gives up.
#pragma once

#include "common/ui/PopUpDlg.h"

class CNetPromptDlg : public CPopUpDlg {
public:
    // DoModal: IDOK when the user gave up, IDCANCEL when the connection came.
    explicit CNetPromptDlg(CWnd* parent = nullptr);

    static constexpr UINT_PTR kPollTimer = 2;    // 1 is the library pop-up's own time-out
    static constexpr UINT kPollMs = 500;
    static const WCHAR kText[];

    BOOL OnInitDialog() override;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()
};
