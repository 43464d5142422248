// CVolumeWnd: the slider volume window at the right edge, opened and closed by the frame's volume
// button: a 21-step slider, plus and minus buttons and a mute button. It changes the level and mute
// itself, stores them, and tells the frame and the launcher.
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CMainFrame;

#define IDC_VOLWND_PLUS 2000
#define IDC_VOLWND_MINUS 2001
#define IDC_VOLWND_MUTE 2002

// The slider window's left edge: it ends at x 732, left of the frame's close and page buttons.
inline constexpr int kVolumeWndLeft = 532;

class CVolumeWnd : public CWnd {
    DECLARE_DYNAMIC(CVolumeWnd)
public:
    explicit CVolumeWnd(CMainFrame* frame) : m_pFrame(frame) {}
    ~CVolumeWnd() override;

    // A child of the frame at (kVolumeWndLeft, 0), 200 x 416, identifier 59750, at the top of the
    // z-order.
    BOOL Create(CWnd* parent);
    void Refresh();
    void DrawVolume();
    BOOL ProcessKey(UINT vk);
    void SetFocusIndex(int index);
    void SaveVolume();

    int m_nLevel = 16;
    BOOL m_bMute = FALSE;
    int m_nFocusIndex = 3;
    BOOL m_bVisible = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnClose();
    afx_msg void OnPlus();
    afx_msg void OnMinus();
    afx_msg void OnMute();
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateButtons();
    void RestartTimer();
    void Release();

    CMainFrame* m_pFrame;
    CEDC m_edc, m_edcSlider, m_edcBar, m_edcKnob;
    std::vector<std::unique_ptr<CEDC>> m_btnImages;
    CUBtn m_btn[3];
    HFONT m_hFont = nullptr;
};
