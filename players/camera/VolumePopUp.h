// CVolumePopUp: the shaped 152 x 124 pop-up in the middle of Camvista's screen that shows the level
// and the sound mark for two seconds after a volume key.
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CVolumePopUp : public CWnd {
    DECLARE_DYNAMIC(CVolumePopUp)
public:
    CVolumePopUp() = default;
    ~CVolumePopUp() override;

    void SetVolume(int level, int mute) {
        m_nLevel = level;
        m_nMute = mute;
    }
    void ShowPopUp();

    int m_nLevel = 0;
    int m_nMute = 0;
    UINT_PTR m_nHideTimer = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void CreateControls();

    std::vector<std::unique_ptr<CEDC>> m_images;  // the button's pictures, freed after the button
    CEDC m_edcCanvas, m_edcBg;
    CUBtn m_btn;
    HFONT m_hFont = nullptr;
};
