// CMuteWnd: the mute notice box, shown for its display time.
#include "launcher/MuteWnd.h"

#include "common/ipc/names.h"
#include "common/ui/UiConfig.h"
#include "launcher/LauncherDefs.h"
#include "platform/core/debug.h"

// Draws one line of text on an off-screen surface and copies that surface to the screen until a
// timer hides the box. SetMessage stores the text and duration and ShowMessage draws from them, so
// SetMessage has to come first. OnPaint only copies what is there, and OnTimer hides the window
// and frees the surface. ShowMessage itself does not make a hidden window visible.
IMPLEMENT_DYNAMIC(CMuteWnd, CWnd)

BEGIN_MESSAGE_MAP(CMuteWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {
constexpr int kWidth = 516, kHeight = 234;
constexpr COLORREF kFrameColour = RGB(255, 65, 0);
constexpr COLORREF kInsideColour = RGB(41, 48, 57);
}  // namespace

CMuteWnd::CMuteWnd() : m_szText{}, m_uFormat(0), m_nKind(-1), m_nDurationMs(0), m_rcWnd{142, 123, 658, 357}, m_bCreated(FALSE) {}

CMuteWnd::~CMuteWnd() {
    if (m_hWnd) DestroyWindow();
}

BOOL CMuteWnd::Create(CWnd* frame) {
    (void)frame;  // a pop-up of its own, without a parent
    // Centred on an 800 x 480 screen: (800 - 516) / 2 = 142 and (480 - 234) / 2 = 123. OnCreate
    // works the place out again from the real screen size.
    m_rcWnd = RECT{142, 123, 658, 357};
    LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    return CreateEx(0, cls, laun::kWndMute, WS_POPUP, m_rcWnd, nullptr, 0);
}

void CMuteWnd::SetMessage(int kind, int durationMs, const WCHAR* text) {
    // The old notice's timer would otherwise hide the new one early.
    if (m_nKind != -1 && m_hWnd) KillTimer(TIMER_MUTEWND_HIDE);
    m_nKind = kind;
    m_nDurationMs = durationMs;
    int n = 0;
    // Null text gives an empty line; longer text is cut at 511 characters to leave room for the
    // terminator.
    for (; text && n < 511 && text[n]; ++n) m_szText[n] = text[n];
    m_szText[n] = 0;
}

void CMuteWnd::ShowMessage() {
    // Only a new surface needs the frame colour; one left from a running notice keeps its frame,
    // and the inner fill below wipes its text.
    if (m_bCreated && !m_edc.IsValid() && m_edc.CreateEDC(nullptr, kWidth, kHeight)) m_edc.FillSolidRect(kFrameColour);
    if (m_edc.IsValid()) {
        RECT inner{4, 4, kWidth - 4, kHeight - 4};
        m_edc.FillSolidRect(&inner, kInsideColour);
        HDC dc = m_edc.m_hDC;
        HFONT font = hu::ui::MakeFont(hu::ui::ScreenDpiY() * 22 / 72, FW_NORMAL);
        HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(255, 255, 255));
        RECT all{0, 0, kWidth, kHeight};
        ::DrawTextW(dc, m_szText, -1, &all, m_uFormat | DT_SINGLELINE);
        if (old) ::SelectObject(dc, old);
        if (font) ::DeleteObject(font);
    }
    if (!m_hWnd) return;
    Invalidate(TRUE);
    SetTimer(TIMER_MUTEWND_HIDE, static_cast<UINT>(m_nDurationMs));
}

// WM_CLOSE is posted, so the window outlives this call: OnPaint then has no surface to copy, and
// ShowMessage makes no new one.
void CMuteWnd::Close() {
    m_edc.DeleteEDC();
    m_bCreated = FALSE;
    m_nKind = -1;
    if (m_hWnd) PostMessage(WM_CLOSE);
}

int CMuteWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    SetWindowText(hu::ipc::kWndLauncherPopup);
    m_uFormat = DT_CENTER | DT_VCENTER;
    // Top-most, hidden, in the middle of the screen.
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2, y = (::GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, kWidth, kHeight, SWP_HIDEWINDOW);
    // The box's surface is made when a notice shows and freed when it hides.
    m_bCreated = TRUE;
    return 0;
}

void CMuteWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, kWidth, kHeight, m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

void CMuteWnd::OnTimer(UINT_PTR id) {
    if (id == TIMER_MUTEWND_HIDE) {
        KillTimer(TIMER_MUTEWND_HIDE);
        ShowWindow(SW_HIDE);
        m_edc.DeleteEDC();
    }
    CWnd::OnTimer(id);
}
