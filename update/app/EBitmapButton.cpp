// CEBitmapButton: bitmap-strip buttons of the update screens.
#include "update/app/EBitmapButton.h"

#include "platform/core/debug.h"

// Draws a button from a vertical strip of equally tall frames: 0 normal, 1 pressed, 2 disabled, 3
// focused. SetBitmap loads the strip; each paint then chooses a frame, copies it into m_dcButton
// and copies that to the screen. OnCreate has to make m_dcButton first, as nothing is drawn
// without it. The mouse handlers keep m_bPressed, which the paint reads.
BEGIN_MESSAGE_MAP(CEBitmapButton, CButton)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

int CEBitmapButton::FrameOfItemState(UINT state, int frames) {
    // Later tests win: disabled over focus, focus over selected. Selected with focus gives frame 3
    // of four, but frame 1 of a three-frame strip.
    int idx = (state & ODS_SELECTED) && frames > 1 ? 1 : 0;
    if ((state & ODS_FOCUS) && frames >= 4) idx = 3;
    if ((state & ODS_DISABLED) && frames >= 3) idx = 2;
    return idx;
}

int CEBitmapButton::FrameOfPaint(bool pressed, UINT buttonState, bool disabled, int frames) {
    int idx;
    // Here a press outranks focus, unlike in FrameOfItemState: pressed and focused with four
    // frames gives 1.
    if (pressed) {
        idx = frames > 1 ? 1 : 0;
    } else {
        idx = (buttonState & BST_PUSHED) && frames > 1 ? 1 : 0;
        if ((buttonState & BST_FOCUS) && frames >= 4) idx = 3;
    }
    if (disabled && frames > 2) idx = 2;
    return idx;
}

int CEBitmapButton::OnCreate(LPCREATESTRUCT cs) {
    if (CButton::OnCreate(cs) == -1) return -1;
    CClientDC screen(nullptr);
    HDC dc = screen.m_hDC;
    if (m_dcButton.Create(dc, cs->cx, cs->cy, MDC_FORMAT_SCREEN)) m_dcButton.FillSolid(RGB(0, 0, 0));
    return 0;
}

BOOL CEBitmapButton::SetBitmap(HINSTANCE module, UINT id, int frames) {
    CClientDC screen(nullptr);
    HDC dc = screen.m_hDC;
    if (!m_dcStrip.LoadBitmap(dc, module, id)) return FALSE;
    // CopyFrame divides by this, so it must not be 0.
    m_nFrames = frames > 0 ? frames : 1;
    CopyFrame(0);
    Invalidate();
    return TRUE;
}

void CEBitmapButton::CopyFrame(int index) {
    if (!m_dcButton.m_hDC || !m_dcStrip.m_hDC) return;
    // A strip 120 high with four frames gives 30 each; frame 2 starts at 60.
    const int frameHeight = m_dcStrip.Height() / m_nFrames;
    BitBlt(m_dcButton.m_hDC, 0, 0, m_dcButton.Width(), m_dcButton.Height(), m_dcStrip.m_hDC, 0, index * frameHeight,
           SRCCOPY);
}

void CEBitmapButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    const int idx = FrameOfItemState(dis->itemState, m_nFrames);
    NKDbgPrintfW(u"...\t nIdx = %d\r\n", idx);
    CopyFrame(idx);
    Invalidate();
}

void CEBitmapButton::OnPaint() {
    CPaintDC paint(this);
    if (!m_dcButton.m_hDC) return;
    const int idx = FrameOfPaint(m_bPressed, GetState(), !IsWindowEnabled(), m_nFrames);
    CopyFrame(idx);
    BitBlt(paint.m_hDC, 0, 0, m_dcButton.Width(), m_dcButton.Height(), m_dcButton.m_hDC, 0, 0, SRCCOPY);
}

void CEBitmapButton::OnLButtonDown(UINT flags, CPoint pt) {
    // Set before the base handler, so that a paint during it already shows the pressed frame.
    m_bPressed = TRUE;
    CButton::OnLButtonDown(flags, pt);
}

void CEBitmapButton::OnLButtonUp(UINT flags, CPoint pt) {
    m_bPressed = FALSE;
    Invalidate(TRUE);
    CButton::OnLButtonUp(flags, pt);
}

void CEBitmapButton::OnLButtonDblClk(UINT flags, CPoint pt) {
    // Windows sends a double click in place of the second button-down, so this press goes straight
    // to OnLButtonUp and m_bPressed stays clear.
    SendMessage(WM_LBUTTONUP, flags, MAKELONG(pt.x, pt.y));
}
