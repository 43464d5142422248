// CEBitmapButton: an owner-drawn push button whose look is one frame of a vertical strip (normal,
// pressed, disabled, focused) in one bitmap resource.
#pragma once

#include "platform/afx/afxwin.h"
#include "update/app/MemoryDC.h"

class CEBitmapButton : public CButton {
public:
    CEBitmapButton() = default;

    BOOL SetBitmap(HINSTANCE module, UINT id, int frames);
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    // The frame shown for an owner-draw item state, and for a paint with the pressed flag, the
    // button's BM_GETSTATE bits and whether it is disabled.
    static int FrameOfItemState(UINT itemState, int frames);
    static int FrameOfPaint(bool pressed, UINT buttonState, bool disabled, int frames);

    BOOL m_bPressed = FALSE;
    CMemoryDC m_dcButton;
    CMemoryDC m_dcStrip;
    int m_nFrames = 1;

protected:
    void CopyFrame(int index);
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()
};
