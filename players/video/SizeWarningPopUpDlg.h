// CSizeWarningPopUpDlg: the modal notice that a movie is too large to play on the device.
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

#define IDD_SIZEWARNING 132

class CSizeWarningPopUpDlg : public CDialog {
    DECLARE_DYNAMIC(CSizeWarningPopUpDlg)
public:
    explicit CSizeWarningPopUpDlg(CWnd* parent = nullptr);
    ~CSizeWarningPopUpDlg() override;

    BOOL OnInitDialog() override;
    // Writes SizeWarnSkip under the player's key and flushes.
    static void SaveSkip(DWORD value);

    CUBtn m_btnCheck;  // 1000, created hidden
    CUBtn m_btnOk;     // 1001

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnClose();
    afx_msg void OnCheck();
    afx_msg void OnOk();
    afx_msg void OnNothing();
    DECLARE_MESSAGE_MAP()

private:
    void Release();
    CEDC m_edcBack, m_edcPopupSelect, m_edcPopupFocus, m_edcSelect, m_edcFocus;
    std::vector<std::unique_ptr<CEDC>> m_btnImages;
    HFONT m_hOkFont = nullptr, m_hCheckFont = nullptr, m_hMsgFont = nullptr;
};
