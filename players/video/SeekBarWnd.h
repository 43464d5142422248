// CSeekBarWnd: the strip over a whole-screen picture that shows how far playback has got and seeks
// on a tap; around the bar the picture stays visible (the video colour key where it lies).
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

class CSRPlayMgr;

class CSeekBarWnd : public CWnd {
public:
    // A hidden child of the frame at (0, 0), 800 x 20.
    BOOL Create(CWnd* parent, CSRPlayMgr* manager);
    void DrawProgress();
    void ResetFirstTap() { m_nFirstTap = 0; }
    // Whether the screen under the strip shows the playing picture (the overlay, through the colour
    // key) or the still idle picture between files or after a stop; the screen window says so
    // before each drawing.
    void SetPictureShown(bool shown) { m_bPictureShown = shown; }

    int m_nFirstTap = 0;
    int m_nLastWidth = 0;  // the orange part drawn last (0..800)

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

private:
    CEDC m_edc;
    CSRPlayMgr* m_pMgr = nullptr;
    bool m_bPictureShown = true;
};
