// CPIPMarquee: the mini view's scrolling title, which also drags the player bar around the screen.
#pragma once

#include "common/ui/EMarquee.h"

// The drag rule the mini view and its title share: a move shorter than this in both directions
// waits (and accumulates).
inline constexpr int kDragThreshold = 21;

// Follows a press, moves and the release in screen coordinates; posts the player command 20 with
// (dx, dy) once a move reaches the threshold.
class CBarDrag {
public:
    void Begin(POINT screen);
    // TRUE when a move was posted.
    BOOL Move(POINT screen);
    void End() { m_bDragging = FALSE; }
    BOOL Dragging() const { return m_bDragging; }
    // The command 20 argument for a move: dx in the low 16 bits, dy in the high 16.
    static LPARAM Pack(int dx, int dy);

private:
    BOOL m_bDragging = FALSE;
    POINT m_ptLast{};
};

class CPIPMarquee : public CEMarquee {
public:
    ~CPIPMarquee() override;

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CBarDrag m_drag;
};
