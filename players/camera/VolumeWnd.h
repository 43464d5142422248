// CVolumeWnd: the slider volume window at the right edge of Camvista's screen (200 x 416): plus, minus
// and mute buttons and an eight-step slider for the AV input's line-input level.
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CCamvistaFrm;

class CVolumeWnd : public CWnd {
    DECLARE_DYNAMIC(CVolumeWnd)
public:
    CVolumeWnd() = default;
    ~CVolumeWnd() override;

    void SetFrame(CCamvistaFrm* frame) { m_pFrame = frame; }
    void SetVolume(int level, int mute);
    void ApplyVolume(int level);
    void SetShow(BOOL b);
    BOOL IsShown() const { return m_bShown; }
    void HideWnd();
    void MoveFocus(UINT key);
    int GetFocusIndex() const { return m_nFocusItem; }
    void SetFocusIndex(int n);
    void VolumeUp();
    void VolumeDown();
    void SaveVolume();
    void ReleaseImages();
    void DrawVolume();

    int m_nLevel = 0;
    int m_nFocusItem = -1;
    UINT_PTR m_nHideTimer = 0;
    int m_nMute = 0;
    BOOL m_bShown = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnPlus();
    afx_msg void OnMinus();
    afx_msg void OnMuteButton();
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateButtons();
    void DrawSlider();
    void RestartHideTimer();
    void StepLevel(int step);

    CCamvistaFrm* m_pFrame = nullptr;
    HFONT m_hFont = nullptr;
    std::vector<std::unique_ptr<CEDC>> m_images;  // the buttons' pictures, freed after the buttons
    CEDC m_edcCanvas, m_edcPanel, m_edcBar, m_edcKnob;
    CUBtn m_btn[3];
};
