// CMuteWnd: the mute notice box, shown for its display time.
#include "launcher/MuteWnd.h"

#include "launcher/LauncherDefs.h"
#include "platform/core/debug.h"

IMPLEMENT_DYNAMIC(CMuteWnd, CWnd)

BEGIN_MESSAGE_MAP(CMuteWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CMuteWnd::CMuteWnd() : m_szText{}, m_uFormat(0), m_nKind(-1), m_nDurationMs(0), m_rcWnd{142, 123, 658, 357} {}

CMuteWnd::~CMuteWnd() = default;

BOOL CMuteWnd::Create(CWnd* frame) {
    // TODO(screens): the pop-up "MuteWnd" with a registered plain class, no parent.
    (void)frame;
    return FALSE;
}

void CMuteWnd::SetMessage(int kind, int durationMs, const WCHAR* text) {
    // TODO(screens): stop a running notice; kind, duration, text.
    (void)kind;
    (void)durationMs;
    (void)text;
}

void CMuteWnd::ShowMessage() {
    // TODO(screens): the framed box with the text; timer 19.
}

void CMuteWnd::Close() {
    // TODO(screens): free the surface, kind -1, WM_CLOSE.
    m_nKind = -1;
}

int CMuteWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // TODO(screens): "Launcher_Popup", top-most 516 x 234 hidden and centred, the orange surface.
    return 0;
}

void CMuteWnd::OnPaint() {
    // TODO(screens): copy the surface.
    CWnd::OnPaint();
}

void CMuteWnd::OnTimer(UINT_PTR id) {
    // TODO(screens): timer 19 hides the window.
    CWnd::OnTimer(id);
}
