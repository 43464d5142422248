// CPIPMarquee and the bar's drag rule.
#include "players/audio/PIPMarquee.h"

#include <cstdint>
#include <cstdlib>

#include "common/ui/UiConfig.h"
#include "players/audio/SonelleDefs.h"

void CBarDrag::Begin(POINT screen) {
    m_ptLast = screen;
    m_bDragging = TRUE;
}

LPARAM CBarDrag::Pack(int dx, int dy) {
    // Each half is a signed 16-bit value: dx -3, dy 5 packs to 0x0005FFFD, so the receiver must
    // sign-extend both halves.
    return static_cast<LPARAM>((static_cast<std::uint32_t>(dx) & 0xFFFF) | (static_cast<std::uint32_t>(dy & 0xFFFF) << 16));
}

BOOL CBarDrag::Move(POINT screen) {
    if (!m_bDragging) return FALSE;
    const int dx = screen.x - m_ptLast.x, dy = screen.y - m_ptLast.y;
    // m_ptLast stays put below the threshold, so slow movement adds up until one axis reaches it.
    if (std::abs(dx) < kDragThreshold && std::abs(dy) < kDragThreshold) return FALSE;
    PostPlayerCtrlMsg(CMD_MOVE_MINI, Pack(dx, dy));
    m_ptLast = screen;
    return TRUE;
}


BEGIN_MESSAGE_MAP(CPIPMarquee, CEMarquee)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPIPMarquee::~CPIPMarquee() {
    if (m_hWnd) DestroyWindow();
}

void CPIPMarquee::OnLButtonDown(UINT flags, CPoint pt) {
    POINT screen{pt.x, pt.y};
    // Screen coordinates are needed because the bar moves under the pointer, which would shift
    // client coordinates.
    ClientToScreen(&screen);
    m_drag.Begin(screen);
    // Capture keeps mouse moves coming when the pointer leaves the window during a drag.
    SetCapture();
    CEMarquee::OnLButtonDown(flags, pt);
}

void CPIPMarquee::OnMouseMove(UINT flags, CPoint pt) {
    POINT screen{pt.x, pt.y};
    ClientToScreen(&screen);
    m_drag.Move(screen);
    CEMarquee::OnMouseMove(flags, pt);
}

void CPIPMarquee::OnLButtonUp(UINT flags, CPoint pt) {
    ::ReleaseCapture();
    m_drag.End();
    CEMarquee::OnLButtonUp(flags, pt);
}

BOOL CPIPMarquee::OnEraseBkgnd(CDC*) { return TRUE; }
