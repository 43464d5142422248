// CSeekBarWnd: drawing the bar from the position and seeking on the second and later taps.
#include "players/video/SeekBarWnd.h"

#include "players/video/MovaraDefs.h"
#include "players/video/PlayLogic.h"
#include "players/video/SRPlayMgr.h"

BEGIN_MESSAGE_MAP(CSeekBarWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CSeekBarWnd::Create(CWnd* parent, CSRPlayMgr* manager) {
    m_pMgr = manager;
    // Made hidden at once (its colour-key strip never shows before it is asked for).
    if (!CWnd::Create(nullptr, u"", WS_CHILD | WS_CLIPCHILDREN, RECT{0, 0, 800, 20}, parent, IDW_SEEKBAR))
        return FALSE;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 800, 20, SWP_NOZORDER | SWP_HIDEWINDOW | SWP_NOACTIVATE);
    return TRUE;
}

int CSeekBarWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    HDC dc = ::GetDC(m_hWnd);
    m_edc.CreateEDC(dc, 800, 20, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edc.FillSolidRect(SCREEN_COLORKEY);
    return 0;
}

void CSeekBarWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, 800, 20, m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CSeekBarWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CSeekBarWnd::DrawProgress() {
    const int pos = m_pMgr ? m_pMgr->GetPos() : 0, dur = m_pMgr ? m_pMgr->GetDuration() : 0;
    m_nLastWidth = movara::SeekBarWidth(pos, dur);
    RECT track{0, 4, 800, 6};
    m_edc.FillSolidRect(&track, 0xA1A1A1);
    if (m_nLastWidth > 0) {
        RECT done{0, 4, m_nLastWidth, 6};
        m_edc.FillSolidRect(&done, 0x0042FF);
    }
    if (m_hWnd) Invalidate(FALSE);
}

void CSeekBarWnd::OnLButtonDown(UINT flags, CPoint pt) {
    if (m_nFirstTap == 0) {
        // The first tap after the bar was shown only arms it.
        m_nFirstTap = 1;
        return;
    }
    if (m_pMgr) m_pMgr->Seek(movara::SeekBarTarget(pt.x, m_pMgr->GetDuration()));
    CWnd::OnLButtonDown(flags, pt);
}
