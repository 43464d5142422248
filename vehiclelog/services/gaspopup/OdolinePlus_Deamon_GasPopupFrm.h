// COdolinePlus_Deamon_GasPopupFrm: the refuelling question "주유 정보를 입력 하시겠습니까?" with
// "취소" and "확인"; OK tells the daemon, and either answer ends the program.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

inline constexpr UINT IDC_GASPOPUP_OK = 5001;
inline constexpr UINT IDC_GASPOPUP_CANCEL = 5002;

class COdolinePlus_Deamon_GasPopupFrm : public CFrameWnd {
public:
    static constexpr int kWidth = 576;
    static constexpr int kHeight = 352;
    static constexpr int kLeft = (800 - kWidth) / 2;
    static constexpr int kTop = (480 - kHeight) / 2;

    COdolinePlus_Deamon_GasPopupFrm();
    ~COdolinePlus_Deamon_GasPopupFrm() override;

    BOOL PreTranslateMessage(MSG* msg) override;

    CUBtn m_btn[2];   // 0 cancel (left), 1 OK (right)
    int m_nFocus = 1;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnClose();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnButton(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateButtons();
    void FocusButton(int index);
    void ReleaseDrawing();

    CEDC m_edcWindow;
    CEDC m_edcSelect;
    CEDC m_edcFocus;
    HFONT m_hFont = nullptr;
};
