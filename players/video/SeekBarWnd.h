// CSeekBarWnd: the thin strip over a whole-screen picture that shows how far playback has got and
// seeks on a tap; everything but the bar is the video colour key, so the picture stays visible.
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
};
