// CVolumeIconWnd "TDMB_VOLUMEICONWND": the shaped pop-up that shows the volume level and the sound
// state for one second after a volume key (large, or small in picture-in-picture mode).
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

class CTDmbMainFrame;

class CVolumeIconWnd : public CWnd {
    DECLARE_DYNAMIC(CVolumeIconWnd)
public:
    BOOL Create(CTDmbMainFrame* frame);
    void SetMode(int mode);
    void Show(int cmd);
    // Centres the window on the frame's client area.
    void Centre();
    void Draw(HDC dc);
    int m_nMode = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    HRGN MakeRegion(CEDC& back);
    CTDmbMainFrame* m_pFrame = nullptr;
    CEDC m_edcLarge, m_edcSmall, m_edcSoundOn, m_edcSoundOff;
    HFONT m_font = nullptr;
    UINT_PTR m_uTimer = 0;
};
