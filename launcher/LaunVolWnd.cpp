// CLaunVolWnd: the volume window's drawing (labels, bars, numbers) and its three-second showing.
#include "launcher/LaunVolWnd.h"

#include "launcher/LauncherDefs.h"
#include "platform/core/debug.h"

IMPLEMENT_DYNAMIC(CLaunVolWnd, CWnd)

BEGIN_MESSAGE_MAP(CLaunVolWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

// TODO(screens): 0, 9, 18, 27, 36, 44, 54, 63, 72, 81, 88, 99, 108, 117, 126, 132, 141, 150, 159, 168, 176.
const int CLaunVolWnd::kFillWidths[21] = {};

CLaunVolWnd::CLaunVolWnd()
    : m_rcWnd{251, 191, 549, 289},
      m_rcLabel1{8, 14, 68, 37},
      m_anFillWidth{},
      m_rcLabel2{8, 63, 68, 86},
      m_rcNumber1{259, 14, 290, 37},
      m_rcNumber2{259, 63, 290, 86},
      m_rcShown{},
      m_hNumberFont(nullptr),
      m_szNumber{} {}

CLaunVolWnd::~CLaunVolWnd() = default;

BOOL CLaunVolWnd::Create(CWnd* frame) {
    // TODO(screens): the child window "LauncherVolWnd", id 5011, at m_rcWnd.
    (void)frame;
    return FALSE;
}

void CLaunVolWnd::ShowVolume(int kind, int mark, int level, BOOL show) {
    // TODO(screens): hide, or draw and show for 3000 ms (timer 13).
    (void)kind;
    (void)mark;
    (void)level;
    (void)show;
}

void CLaunVolWnd::Close() {
    // TODO(screens): free the surfaces and the font, WM_CLOSE.
}

BOOL CLaunVolWnd::PreTranslateMessage(MSG* msg) { return CWnd::PreTranslateMessage(msg); }

int CLaunVolWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // TODO(screens): CreateDrawing, the fill widths, placed on top and hidden, the text colour.
    return 0;
}

void CLaunVolWnd::CreateDrawing() {
    // TODO(screens): the main and background surfaces, check lines, bars, separator, labels, font.
}

void CLaunVolWnd::DrawRow(int output, int level, int y0) {
    // TODO(screens): label, empty bar, the level's fill, the number.
    (void)output;
    (void)level;
    (void)y0;
}

void CLaunVolWnd::DrawVolume(int kind, int mark, int level, BOOL redraw) {
    // TODO(screens): one row (kind 0, 1) or two rows (kind 2); the shown rectangle.
    (void)kind;
    (void)mark;
    (void)level;
    (void)redraw;
}

void CLaunVolWnd::OnPaint() {
    // TODO(screens): copy the main surface.
    CWnd::OnPaint();
}

void CLaunVolWnd::OnTimer(UINT_PTR id) {
    // TODO(screens): timer 13 hides the window.
    CWnd::OnTimer(id);
}

BOOL CLaunVolWnd::OnEraseBkgnd(CDC*) { return TRUE; }
