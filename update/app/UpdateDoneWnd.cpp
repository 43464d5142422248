// CEUpdateDoneWnd: "upgrade complete" with its five-second countdown, after which the library resets
// the device.
#include "platform/core/debug.h"
#include "update/app/OSUpdate.h"
#include "update/app/UpdateWnd.h"
#include "platform/core/wstr.h"

namespace {
// Shows the finished screen and counts down on it before the device is reset. OnCreate makes the
// font, Init paints the picture and prepares one bitmap for each countdown step, and the countdown
// ticks copy these in turn onto the screen bitmap. Once they are used up, the tick handler stops
// the timers and asks the library for the reset. The step bitmaps are drawn with the font, so it
// has to exist before Init prepares them.
constexpr UINT_PTR kCountTimer = 101;
constexpr UINT_PTR kAcTimer = 100;
constexpr int kCountX = 349, kCountY = 351, kCountW = 102, kCountH = 26;
}  // namespace

BEGIN_MESSAGE_MAP(CEUpdateDoneWnd, CEUpdateWnd)
    ON_WM_CREATE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

int CEUpdateDoneWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CEUpdateWnd::OnCreate(cs) == -1) return -1;
    LOGFONTW lf{};
    lf.lfHeight = 26;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = 1;
    lf.lfQuality = 6;
    std::u16string_view face = u"굴림";
    // copy() adds no terminator; the zeroed LOGFONTW supplies it.
    face.copy(lf.lfFaceName, face.size());
    m_hCountFont = CreateFontIndirectW(&lf);
    return 0;
}

void CEUpdateDoneWnd::Init(HINSTANCE module, UINT id) {
    CEUpdateWnd::Init(module, id);
    {
        CClientDC screen(nullptr);
        HDC dc = screen.m_hDC;
        CMemoryDC pic;
        if (m_dcScreen.m_hDC && pic.LoadBitmap(dc, module, IDB_DONE))
            BitBlt(m_dcScreen.m_hDC, 62, 89, pic.Width(), pic.Height(), pic.m_hDC, 0, 0, SRCCOPY);
    }
    // Has to follow the picture, because the countdown's background is copied out of the screen
    // bitmap.
    CreateCountTextBG();
    if (m_dcScreen.m_hDC) {
        m_hOldFont = SelectObject(m_dcScreen.m_hDC, m_hCountFont);
        SetBkMode(m_dcScreen.m_hDC, TRANSPARENT);
        SetTextColor(m_dcScreen.m_hDC, RGB(255, 65, 0));
    }
}

void CEUpdateDoneWnd::CreateCountTextBG() {
    NKDbgPrintfW(u"CreateCountTextBG\r\n");
    if (!m_dcScreen.m_hDC) return;
    HDC dc = ::GetDC(m_hWnd);
    if (m_dcPatch.Create(dc, kCountW, kCountH, MDC_FORMAT_SCREEN))
        BitBlt(m_dcPatch.m_hDC, 0, 0, kCountW, kCountH, m_dcScreen.m_hDC, kCountX, kCountY, SRCCOPY);
    for (int i = 0; i < 5; ++i) {
        CMemoryDC& c = m_dcCount[i];
        if (!c.Create(dc, kCountW, kCountH, MDC_FORMAT_SCREEN)) continue;
        BitBlt(c.m_hDC, 0, 0, kCountW, kCountH, m_dcPatch.m_hDC, 0, 0, SRCCOPY);
        WCHAR text[32];
        // i = 0 reads 5 seconds and i = 4 reads 1, so m_nCount indexes the steps in display order.
        wsprintfW(text, u"< %d초 >", 5 - i);
        HGDIOBJ old = SelectObject(c.m_hDC, m_hCountFont);
        SetBkMode(c.m_hDC, TRANSPARENT);
        SetTextColor(c.m_hDC, RGB(255, 65, 0));
        RECT rc = {0, 0, kCountW, kCountH};
        DrawTextW(c.m_hDC, text, -1, &rc, DT_CENTER | DT_VCENTER);
        SelectObject(c.m_hDC, old);
    }
    ::ReleaseDC(m_hWnd, dc);
}

void CEUpdateDoneWnd::DrawDoneWndText() {
    if (!m_hCountFont || m_nCount < 0 || m_nCount > 4 || !m_dcScreen.m_hDC) return;
    BitBlt(m_dcScreen.m_hDC, kCountX, kCountY, kCountW, kCountH, m_dcCount[m_nCount].m_hDC, 0, 0, SRCCOPY);
    UpdateWindow();
    Invalidate();
}

void CEUpdateDoneWnd::OnTimer(UINT_PTR id) {
    if (id != kCountTimer) return;
    // Counting from 0, five ticks draw 5 down to 1 and the sixth falls through to the reset.
    if (m_nCount < 5) {
        DrawDoneWndText();
        ++m_nCount;
        return;
    }
    KillTimer(kCountTimer);
    KillTimer(kAcTimer);
    COSUpdate().UpdateResetDevice();
}

void CEUpdateDoneWnd::OnDestroy() {
    // The font must be out of the DC before DeleteObject, since GDI does not free a selected font.
    if (m_dcScreen.m_hDC && m_hOldFont) SelectObject(m_dcScreen.m_hDC, m_hOldFont);
    m_dcPatch.Release();
    for (auto& c : m_dcCount) c.Release();
    KillTimer(kCountTimer);
    if (m_hCountFont) {
        DeleteObject(m_hCountFont);
        m_hCountFont = nullptr;
    }
    CEUpdateWnd::OnDestroy();
}
