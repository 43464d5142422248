// CScreenWnd: the window the television picture shows in. It paints the colour key 0x00F800F8
// where the play core's overlay shows the picture, the idle pictures, the radio slide and the
// status, scan, no-signal and radio texts; it applies the five screen modes and cycles them on taps;
// in picture-in-picture mode a drag moves the whole player.
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"
#include "platform/core/cstring.h"

class CTDmbMainFrame;

constexpr COLORREF kTDmbColorKey = 0x00F800F8;

class CScreenWnd : public CWnd {
    DECLARE_DYNAMIC(CScreenWnd)
public:
    CScreenWnd() = default;
    ~CScreenWnd() override;

    BOOL Create(CTDmbMainFrame* frame);
    void SetSize(int mode);
    void Redraw();
    // A slide of the radio service: the encoded picture of `length` bytes, shown at width x height.
    void SetSlideImage(int width, int height, const BYTE* data, DWORD length);
    void Draw(HDC dc);

    BOOL m_bDrawColorKey = FALSE;
    BOOL m_bSkipColorKey = FALSE;
    CEDC m_edcIdleTv, m_edcIdleRadio, m_edcSlide;
    POINT m_ptDragStart{0, 0};
    BOOL m_bDragging = FALSE;
    int m_cxScreen = 800, m_cyScreen = 480;
    CString m_strStatus, m_strScan, m_strNoSignal, m_strRadioText;
    HFONT m_fontRadioText = nullptr, m_fontStatus = nullptr, m_fontScan = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    DECLARE_MESSAGE_MAP()

private:
    void MakeFonts(int statusPt, int radioPt);
    RECT DragRect(POINT screenPt, bool* moveAnchorX, bool* moveAnchorY) const;
    CTDmbMainFrame* m_pFrame = nullptr;
    DWORD m_dwLastOverlayMove = 0;
};

