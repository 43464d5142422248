// CDlgOption: the options dialog (template 130): slide-show time, picture ratio, turning of portrait
// pictures and slide-show effect, each stepped with its previous and next buttons and written at once,
// and the "TIP 보기" check.
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/KeyMap.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CDlgOption : public CDialog {
    DECLARE_DYNAMIC(CDlgOption)
public:
    explicit CDlgOption(CWnd* parent = nullptr);
    ~CDlgOption() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Draws value row k into the background and, when asked, to the window.
    void DrawValue(int row, BOOL show);

    DWORD m_values[4] = {};
    int m_nFocus = 0;    // button index, id - 300
    CUBtn m_btn[10];     // 300 close, 301-308 previous/next per row, 309 the tips check

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnButton(UINT id);
    afx_msg void OnBtnSetFocus(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateButtons();
    void FocusIndex(int index);
    CEDC m_edcBack, m_edcValueBox, m_edcSelect, m_edcFocus;
    std::vector<std::unique_ptr<CEDC>> m_btnImages;
    HFONT m_hFont = nullptr;
    CEKeyMap m_keyMap, m_ringMap;
};
