// CEUpdateWnd: the base of the update program's step windows: a background copy and a screen copy,
// the screen copy painted whole.
#include "update/app/UpdateWnd.h"

// Keeps each step's picture in memory and answers a paint by copying it out. Init fills
// m_dcBackground, then m_dcScreen from it, and Redraw only invalidates, so drawing reaches the
// display through OnPaint.
BEGIN_MESSAGE_MAP(CEUpdateWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CEUpdateWnd::CreateStep(LPCWSTR name, CWnd* parent, UINT id) {
    return Create(nullptr, name, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 480), parent, id);
}

void CEUpdateWnd::Init(HINSTANCE module, UINT id) {
    CRect rc;
    GetClientRect(&rc);
    CClientDC screen(nullptr);
    HDC dc = screen.m_hDC;
    m_dcBackground.LoadBitmap(dc, module, id);
    if (m_dcScreen.Create(dc, rc.Width(), rc.Height(), MDC_FORMAT_SCREEN)) {
        m_dcScreen.FillSolid(RGB(0, 0, 0));
        BitBlt(m_dcScreen.m_hDC, 0, 0, m_dcBackground.Width(), m_dcBackground.Height(), m_dcBackground.m_hDC, 0, 0,
               SRCCOPY);
    }
    Redraw(TRUE);
}

void CEUpdateWnd::Redraw(BOOL erase) { Invalidate(erase); }

void CEUpdateWnd::OnPaint() {
    // Constructed even without a screen copy: it validates the window, and otherwise WM_PAINT
    // would keep coming.
    CPaintDC paint(this);
    if (m_dcScreen.m_hDC)
        BitBlt(paint.m_hDC, 0, 0, m_dcScreen.Width(), m_dcScreen.Height(), m_dcScreen.m_hDC, 0, 0, SRCCOPY);
}

// TRUE reports the background as erased, which avoids a flash before OnPaint covers it.
BOOL CEUpdateWnd::OnEraseBkgnd(CDC*) { return TRUE; }
