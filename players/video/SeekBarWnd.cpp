// CSeekBarWnd: drawing the bar from the position and seeking on the second and later taps.
#include "players/video/SeekBarWnd.h"

#include <algorithm>

#include "players/video/MovaraDefs.h"
#include "players/video/PlayLogic.h"
#include "players/video/SRPlayMgr.h"

namespace {
// The strip is 20 rows; the bar takes rows 4 to 11, thick enough to be seen over a picture (two
// rows were a hairline).
constexpr int kStripHeight = 20, kBarTop = 4, kBarBottom = 12;
}  // namespace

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
    // Around the bar the picture shows through (the colour key) where the picture is; elsewhere
    // (above a letter-boxed picture, or over the still picture between files, where nothing takes
    // the key's place) the strip is black: the key showed there as a coloured band.
    m_edc.FillSolidRect(0x000000);
    if (m_pMgr && m_bPictureShown) {
        int x = 0, y = 0, w = 0, h = 0;
        m_pMgr->GetVideoRect(&x, &y, &w, &h);
        RECT picture{std::max(0, x), std::max(0, y), std::min(800, x + w), std::min(kStripHeight, y + h)};
        if (picture.right > picture.left && picture.bottom > picture.top) m_edc.FillSolidRect(&picture, SCREEN_COLORKEY);
    }
    RECT track{0, kBarTop, 800, kBarBottom};
    m_edc.FillSolidRect(&track, 0xA1A1A1);
    if (m_nLastWidth > 0) {
        RECT done{0, kBarTop, m_nLastWidth, kBarBottom};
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
