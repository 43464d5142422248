// CUBar: the level bar's surfaces, level stepping and drawing.
#include "launcher/UBar.h"

#include <algorithm>

#include "launcher/LauncherDefs.h"
#include "platform/core/debug.h"

// Shows a level as a partly filled bar, composed off screen and copied to the window when it
// paints. Init prepares three surfaces: the parent's background, a picture of double height and
// the display. SetLevelCount sets the number of levels and their pixel widths, and Draw lays the
// filled picture over the empty one up to the current level's width. SetLevel and SetLevelCount
// change only the state, so a caller must call Draw afterwards; StepUp and StepDown do both.
IMPLEMENT_DYNAMIC(CUBar, CWnd)

BEGIN_MESSAGE_MAP(CUBar, CWnd)
    ON_WM_PAINT()
    ON_WM_CLOSE()
    ON_WM_CREATE()
END_MESSAGE_MAP()

namespace {
// Pixels of the 56-pixel full bar shown at each level.
constexpr int kWidths21[21] = {0, 3, 6, 9, 11, 15, 17, 20, 22, 25, 28, 31, 33, 36, 39, 42, 44, 47, 50, 53, 56};
constexpr int kWidths11[11] = {0, 6, 11, 17, 22, 28, 33, 39, 44, 50, 56};
}  // namespace

CUBar::CUBar()
    : m_rcBar{}, m_nCtrlId(0), m_nCurIconPosIdx(0), m_pnFillWidth(nullptr), m_nLevelCount(0) {}

CUBar::~CUBar() {
    delete[] m_pnFillWidth;
    m_pnFillWidth = nullptr;
}

const int* CUBar::FillWidthTable(int n) {
    if (n == 21) return kWidths21;
    if (n == 11) return kWidths11;
    return nullptr;
}

BOOL CUBar::Create(const RECT* rect, CWnd* parent, int id, HDC background, HDC source, LPCWSTR picture) {
    if (!rect) return FALSE;
    // Without a background DC the window is still created, but it has no surfaces and m_nCtrlId
    // keeps its old value.
    if (background) {
        Init(background, rect, source, picture);
        m_nCtrlId = id;
    }
    return CWnd::Create(nullptr, u"Slider", WS_CHILD, *rect, parent, static_cast<UINT>(id));
}

int CUBar::Init(HDC background, const RECT* rect, HDC source, LPCWSTR picture) {
    m_rcBar = *rect;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    m_nCurIconPosIdx = 0;
    m_edcDisplay.CreateEDC(background, w, h);
    m_edcDisplay.FillSolidRect(RGB(0, 0, 0));
    // Twice the bar's height: the upper half holds the empty bar, the lower half the full one.
    m_edcPicture.CreateEDC(background, w, 2 * h);
    m_edcBackground.CreateEDC(background, w, h);
    if (source) {
        // The parent's pixels under the bar: what the transparent parts of the picture keep.
        m_edcBackground.BitBlt(0, 0, w, h, source, rect->left, rect->top, SRCCOPY);
        m_edcDisplay.BitBlt(0, 0, w, h, source, rect->left, rect->top, SRCCOPY);
        m_edcPicture.BitBlt(0, 0, w, h, source, rect->left, rect->top, SRCCOPY);
        // The lower half gets the same parent pixels as the upper one, so transparent parts look
        // alike in both.
        m_edcPicture.BitBlt(0, h, w, h, source, rect->left, rect->top, SRCCOPY);
    }
    if (picture && m_edcPicture.IsValid() && m_cImage.Load(picture)) {
        RECT all{0, 0, w, 2 * h};
        m_cImage.Draw(m_edcPicture.m_hDC, &all);
    }
    m_cImage.Release();
    return 1;
}

void CUBar::SetLevelCount(int n) {
    delete[] m_pnFillWidth;
    m_pnFillWidth = nullptr;
    m_nLevelCount = std::max(0, n);
    if (m_nLevelCount == 0) return;
    m_pnFillWidth = new int[m_nLevelCount]();
    // Only 21 and 11 have a table. With another count the widths stay at the zeros set above, and
    // no level shows a fill.
    if (const int* table = FillWidthTable(n)) std::copy(table, table + n, m_pnFillWidth);
    // Keeps the index inside the new array: level 20 of 21 becomes level 10 when the count changes
    // to 11.
    m_nCurIconPosIdx = std::min(m_nCurIconPosIdx, m_nLevelCount - 1);
}

void CUBar::SetLevel(int level) {
    // Clamping here lets the steps run past either end: StepDown at 0 asks for -1 and stays at 0,
    // StepUp at 10 of 11 asks for 11 and stays at 10.
    if (level < 0 || m_nLevelCount == 0) m_nCurIconPosIdx = 0;
    else m_nCurIconPosIdx = std::min(level, m_nLevelCount - 1);
}

void CUBar::StepUp() {
    SetLevel(m_nCurIconPosIdx + 1);
    Draw();
}

void CUBar::StepDown() {
    SetLevel(m_nCurIconPosIdx - 1);
    Draw();
}

void CUBar::Draw() {
    if (m_edcDisplay.IsValid() && m_edcPicture.IsValid()) {
        const int w = m_rcBar.right - m_rcBar.left, h = m_rcBar.bottom - m_rcBar.top;
        if (m_nCurIconPosIdx == 0) m_edcDisplay.BitBlt(0, 0, w, h, &m_edcBackground, 0, 0, SRCCOPY);
        m_edcDisplay.BitBlt(0, 0, w, h, &m_edcPicture, 0, 0, SRCCOPY);
        if (m_nCurIconPosIdx > 0 && m_pnFillWidth) {
            // With 11 levels, level 5 uncovers 28 pixels of the full bar. The clamp matters for a
            // bar narrower than 56 pixels: at a width of 40, the top level fills 40.
            const int fill = std::clamp(m_pnFillWidth[m_nCurIconPosIdx], 0, w);
            m_edcDisplay.BitBlt(0, 0, fill, h, &m_edcPicture, 0, h, SRCCOPY);
        }
    }
    // FALSE leaves the old pixels unerased, since OnPaint copies the whole display surface over
    // them.
    if (m_hWnd) Invalidate(FALSE);
}

BOOL CUBar::PreTranslateMessage(MSG* msg) {
    // The owner steps the bar by keys: a key that reaches a focused bar goes to the owner as well.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && m_hWnd) {
        if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageW(parent, msg->message, msg->wParam, msg->lParam);
    }
    // The key is passed on as well as posted, so the bar's own handling still takes place.
    return CWnd::PreTranslateMessage(msg);
}

void CUBar::OnPaint() {
    PAINTSTRUCT ps;
    // Called even without a display surface: BeginPaint marks the window as painted, and without
    // it WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcDisplay.IsValid())
        ::BitBlt(dc, 0, 0, m_edcDisplay.Width(), m_edcDisplay.Height(), m_edcDisplay.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

void CUBar::OnClose() {
    delete[] m_pnFillWidth;
    m_pnFillWidth = nullptr;
    // With a count of 0, SetLevel gives only 0, and Draw skips the fill because the table is null,
    // until SetLevelCount is called again.
    m_nLevelCount = 0;
    CWnd::OnClose();
}

int CUBar::OnCreate(LPCREATESTRUCT cs) { return CWnd::OnCreate(cs) == -1 ? -1 : 0; }
