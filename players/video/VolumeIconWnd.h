// CVolumeIconWnd: the small shaped pop-up in the middle of the screen that shows the speaker state
// and the level for 3 seconds after each volume key. It only shows; the frame changes the level.
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

class CVolumeIconWnd : public CWnd {
public:
    ~CVolumeIconWnd() override;
    // A child of the frame at (324, 188), 152 x 124, created hidden.
    BOOL Create(CWnd* parent);
    // Reads the level and mute state, composes, restarts the 3-s timer and shapes the window.
    void Refresh();
    // The level shown: Volume under the player's key (16 without the value, 10 without the key),
    // bounded to 0-20.
    static int ReadLevel();

    int m_nLayout = 2;
    int m_nShownLevel = -1;
    BOOL m_bShownMute = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void Release();
    CEDC m_edc, m_edcBg, m_edcOn, m_edcOff;
    HFONT m_hFont = nullptr;
};
