// CUBar: the level bar's surfaces, level stepping and drawing.
#include "launcher/UBar.h"

#include "launcher/LauncherDefs.h"
#include "platform/core/debug.h"

IMPLEMENT_DYNAMIC(CUBar, CWnd)

BEGIN_MESSAGE_MAP(CUBar, CWnd)
    ON_WM_PAINT()
    ON_WM_CLOSE()
    ON_WM_CREATE()
END_MESSAGE_MAP()

CUBar::CUBar()
    : m_rcBar{}, m_nCtrlId(0), m_nCurIconPosIdx(0), m_pnFillWidth(nullptr), m_nLevelCount(0) {}

CUBar::~CUBar() {
    delete[] m_pnFillWidth;
    m_pnFillWidth = nullptr;
}

const int* CUBar::FillWidthTable(int n) {
    // TODO(screens): the widths for 21 and 11 levels.
    (void)n;
    return nullptr;
}

BOOL CUBar::Create(const RECT* rect, CWnd* parent, int id, HDC background, HDC source, LPCWSTR picture) {
    // TODO(screens): Init when background is set, then the hidden child window "Slider".
    (void)rect;
    (void)parent;
    (void)id;
    (void)background;
    (void)source;
    (void)picture;
    return FALSE;
}

int CUBar::Init(HDC background, const RECT* rect, HDC source, LPCWSTR picture) {
    // TODO(screens): the display, picture and background surfaces.
    (void)background;
    (void)rect;
    (void)source;
    (void)picture;
    return 1;
}

void CUBar::SetLevelCount(int n) {
    // TODO(screens): allocate and fill the widths.
    (void)n;
}

void CUBar::SetLevel(int level) {
    // TODO(screens): clamp to 0..n-1.
    (void)level;
}

void CUBar::StepUp() {
    // TODO(screens): level + 1 clamped, Draw.
}

void CUBar::StepDown() {
    // TODO(screens): level - 1 clamped, Draw.
}

void CUBar::Draw() {
    // TODO(screens): the empty bar, then fill-width[level] pixels of the full bar.
}

BOOL CUBar::PreTranslateMessage(MSG* msg) {
    // TODO(screens): WM_KEYDOWN and WM_KEYUP also posted to the parent.
    return CWnd::PreTranslateMessage(msg);
}

void CUBar::OnPaint() {
    // TODO(screens): copy the display surface.
    CWnd::OnPaint();
}

void CUBar::OnClose() {
    // TODO(screens): free the fill widths.
    CWnd::OnClose();
}

int CUBar::OnCreate(LPCREATESTRUCT cs) { return CWnd::OnCreate(cs) == -1 ? -1 : 0; }
