// CVolumeWnd "TDMB_VOLUMEWND": the normal view's vertical volume slider with plus, minus and sound
// buttons; it reports the wanted level (2025) and sound state (2026) to the frame.
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CTDmbMainFrame;

class CVolumeWnd : public CWnd {
    DECLARE_DYNAMIC(CVolumeWnd)
public:
    enum { IDC_VOLWND_PLUS = 1, IDC_VOLWND_MINUS = 2, IDC_VOLWND_SOUND = 3 };
    struct NavEntry {
        CWnd* control;
        CWnd* left;
        CWnd* right;
        CWnd* up;
        CWnd* down;
    };

    BOOL Create(CTDmbMainFrame* frame);
    void SetAutoHide(BOOL on) { m_bAutoHide = on; }
    void SetVolume(int level, BOOL muted);
    void Show(int cmd);
    void Hide();
    void OnKey(UINT key);
    void BuildKeyNav();
    // The level a pen-down at (x, y) sets, or -1 outside the slider's column.
    static int LevelAt(int x, int y);

    int m_nLevel = 0;
    BOOL m_bMuted = FALSE;
    BOOL m_bAutoHide = FALSE;
    UINT_PTR m_uHideTimer = 0;
    std::vector<NavEntry> m_keyNavNormal, m_keyNavNip;
    // The buttons' pictures outlive the buttons, which let go of them as they go.
    std::vector<std::unique_ptr<CEDC>> m_images;
    CUBtn m_btn[3];

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnCommandRange(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void Update(bool full = true);
    void RestartTimer();
    void Report(UINT msg, WPARAM wp);
    CTDmbMainFrame* m_pFrame = nullptr;
    CEDC m_edcSlider, m_edcCenterBar, m_edcKnob, m_edcBack;
    CEDC m_edcSoundImages[2];
    HFONT m_hFont = nullptr;
};
