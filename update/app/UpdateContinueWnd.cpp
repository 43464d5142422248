// CEUpdateContinueWnd: the "upgrade in progress" screen with its progress bar, drawn by a thread of
// its own whenever "DrawProgressEvent" is signalled.
#include <atomic>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "update/app/UpdateWnd.h"
#include "platform/core/wstr.h"

namespace {

// Paints the progress bar and percent text into the window's memory DC and copies both areas to
// the screen from a separate thread. SetPos and Redraw do not paint themselves; they signal an
// event, and the thread wakes, reads the current position and paints through DrawProgress.
// CreateStep starts that thread once window and font exist, and OnDestroy joins it before the font
// is deleted. The thread handle, stop flag and event are file-wide, so they serve one drawing
// thread at a time.
constexpr int kBarX = 92, kBarY = 343, kBarW = 618, kBarH = 12;
constexpr RECT kTextRect = {368, 304, 433, 334};

std::atomic<bool> gDrawStop{false};
HANDLE gDrawThread = nullptr;

// Auto-reset event: several signals that arrive before the thread wakes merge into one draw, which
// loses nothing because DrawProgress reads the latest position.
HANDLE DrawEvent() {
    static HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"DrawProgressEvent");
    return event;
}

DWORD WINAPI DrawProgressThread(LPVOID param) {
    auto* wnd = static_cast<CEUpdateContinueWnd*>(param);
    do {
        WaitForSingleObject(DrawEvent(), INFINITE);
        // A stop request arrives through the same event as a draw request, so the flag is tested
        // before painting.
        if (gDrawStop) break;
        wnd->DrawProgress(TRUE);
    } while (!gDrawStop);
    return 0;
}

// The drawing thread ends before the window object it draws goes away.
void StopDrawThread() {
    if (!gDrawThread) return;
    // The flag must be set before the signal; a thread woken too early would paint and then wait
    // again without end.
    gDrawStop = true;
    SetEvent(DrawEvent());
    WaitForSingleObject(gDrawThread, INFINITE);
    CloseHandle(gDrawThread);
    gDrawThread = nullptr;
}

BOOL StartDrawThread(CEUpdateContinueWnd* wnd) {
    StopDrawThread();
    gDrawStop = false;
    // Drops a signal left over from the previous thread.
    ResetEvent(DrawEvent());
    gDrawThread = CreateThread(nullptr, 0, DrawProgressThread, wnd, 0, nullptr);
    return gDrawThread != nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CEUpdateContinueWnd, CEUpdateWnd)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

int CEUpdateContinueWnd::BarWidth(int pos, int max) {
    // With pos 325 and max 650 this gives 309, half of the 618-pixel bar. The caller must rule out
    // a max of 0.
    return static_cast<int>(static_cast<float>(pos) / static_cast<float>(max) * 618.0f);
}

int CEUpdateContinueWnd::PercentText(int pos, int max) {
    const float w = static_cast<float>(pos) / static_cast<float>(max) * 618.0f;
    return static_cast<int>(w * 100 / 618);
}

BOOL CEUpdateContinueWnd::CreateStep(LPCWSTR name, CWnd* parent, UINT id) {
    // The drawing thread starts once the window exists, so that it never draws into a half-made one.
    LOGFONTW lf{};
    lf.lfHeight = -24;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = 1;
    lf.lfQuality = 6;
    std::u16string_view face = u"굴림";
    // copy() adds no terminator; the zeroed LOGFONTW supplies it.
    face.copy(lf.lfFaceName, face.size());
    m_hPercentFont = CreateFontIndirectW(&lf);
    if (!CEUpdateWnd::CreateStep(name, parent, id)) return FALSE;
    StartDrawThread(this);
    return TRUE;
}

void CEUpdateContinueWnd::Init(HINSTANCE module, UINT id) {
    CEUpdateWnd::Init(module, id);
    CClientDC screen(nullptr);
    HDC dc = screen.m_hDC;
    m_dcBarFull.LoadBitmap(dc, module, IDB_BAR_FULL);
    m_dcBarEmpty.LoadBitmap(dc, module, IDB_BAR_EMPTY);
    CMemoryDC pic;
    if (m_dcScreen.m_hDC && pic.LoadBitmap(dc, module, IDB_CONTINUE))
        BitBlt(m_dcScreen.m_hDC, 62, 68, pic.Width(), pic.Height(), pic.m_hDC, 0, 0, SRCCOPY);
    Redraw(TRUE);
}

void CEUpdateContinueWnd::Redraw(BOOL erase) {
    if (m_dcScreen.m_hDC) SetBkMode(m_dcScreen.m_hDC, TRANSPARENT);
    SetEvent(DrawEvent());
    if (erase) Invalidate(erase);
}

BOOL CEUpdateContinueWnd::SetPos(int pos) {
    // The bar never moves backwards; a refused position leaves the old one in place.
    if (pos < m_nPos || pos < m_nMin || pos > m_nMax) return FALSE;
    m_nPos = pos;
    SetEvent(DrawEvent());
    return TRUE;
}

BOOL CEUpdateContinueWnd::SetMax(int max) {
    if (max < m_nPos) return FALSE;
    m_nMax = max;
    Invalidate();
    return TRUE;
}

BOOL CEUpdateContinueWnd::DrawProgress(BOOL onScreen) {
    if (!IsWindow() || !m_dcScreen.m_hDC) return FALSE;
    HDC mem = m_dcScreen.m_hDC;
    if (m_dcBarEmpty.m_hDC) BitBlt(mem, kBarX, kBarY, kBarW, kBarH, m_dcBarEmpty.m_hDC, 0, 0, SRCCOPY);
    const int pos = m_nPos, max = m_nMax, min = m_nMin;
    // An empty range would divide by zero below.
    if (max == min) return FALSE;
    const int w = BarWidth(pos - min, max - min);
    if (m_dcBarFull.m_hDC && w > 0) BitBlt(mem, kBarX, kBarY, w, kBarH, m_dcBarFull.m_hDC, 0, 0, SRCCOPY);
    WCHAR text[16];
    wsprintfW(text, u"%d%%", PercentText(pos - min, max - min));
    SetTextColor(mem, RGB(249, 114, 25));
    SetBkMode(mem, TRANSPARENT);
    HGDIOBJ old = SelectObject(mem, m_hPercentFont);
    RECT rc = kTextRect;
    // The text is drawn transparently, so the background is put back first or the old digits would
    // show through.
    if (m_dcBackground.m_hDC)
        BitBlt(mem, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_dcBackground.m_hDC, rc.left, rc.top,
               SRCCOPY);
    DrawTextW(mem, text, -1, &rc, DT_CENTER | DT_VCENTER);
    SelectObject(mem, old);
    if (onScreen) {
        HDC client = ::GetDC(m_hWnd);
        if (client) {
            BitBlt(client, kBarX, kBarY, kBarW, kBarH, mem, kBarX, kBarY, SRCCOPY);
            BitBlt(client, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, rc.left, rc.top, SRCCOPY);
            ::ReleaseDC(m_hWnd, client);
        }
    }
    return TRUE;
}

void CEUpdateContinueWnd::OnDestroy() {
    // The thread selects m_hPercentFont while drawing, so it must have ended before the font is
    // deleted.
    StopDrawThread();
    if (m_hPercentFont) {
        DeleteObject(m_hPercentFont);
        m_hPercentFont = nullptr;
    }
    CEUpdateWnd::OnDestroy();
}
