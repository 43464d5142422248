// CInputFDataPopup: the hosted form, the status strip, its clock and the keys that close it.
#include "vehiclelog/app/InputFDataPopup.h"

#include "platform/core/clock.h"
#include "vehiclelog/app/MainWnd.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/data/vlog_registry.h"

// Runs the refuelling form as a modal window of its own. WM_CREATE builds the page with the price
// given here, and from then on the window procedure passes touches, commands, timers and most keys
// on to it. The window itself paints the status strip, follows the mute state and the clock, and
// decides which commands end the modal loop. The time it shows is g_stLocalTime, which the main
// window's status bar and TodayDate use as well.
int ShowInputFDataPopup(HWND owner, int price) {
    CInputFDataPopup p(price);
    return p.DoModal(0, kInputFDataClass, nullptr, kPopupStyle, 0, 0, 800, 480, owner, nullptr, g_hInstance);
}

CInputFDataPopup::~CInputFDataPopup() {
    // Acts only if WM_DESTROY has not released the page already; that handler clears the pointer,
    // so the page is not deleted twice.
    if (m_pPage) {
        m_pPage->Release(-1);
        delete m_pPage;
        m_pPage = nullptr;
    }
}

void CInputFDataPopup::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc) return;
    const RECT u = ps.rcPaint;
    const int w = u.right - u.left, h = u.bottom - u.top;
    // An empty update area draws nothing, but EndPaint below must still run to match BeginPaint.
    if (w > 0 && h > 0) {
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ old = SelectObject(mem, bmp);
        SetBkMode(mem, TRANSPARENT);
        // The bitmap is only as large as the update area, so the origin is shifted to let the
        // drawing code use window coordinates: when only the clock is repainted, u.left is 608 and
        // x 608 falls on bitmap column 0.
        SetViewportOrgEx(mem, -u.left, -u.top, nullptr);
        if (m_pPage) m_pPage->Draw(mem);
        CMainWnd::DrawStatusBar(mem, m_nMute);
        SetViewportOrgEx(mem, 0, 0, nullptr);
        BitBlt(dc, u.left, u.top, w, h, mem, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    }
    EndPaint(m_hWnd, &ps);
}

LRESULT CInputFDataPopup::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_CREATE: {
        GetLocalTime(&g_stLocalTime);
        // Aims the first tick at the next full minute: at 20 seconds past, the wait is 40000 ms.
        SetTimer(hwnd, kInputClockTimer, 60000u - g_stLocalTime.wSecond * 1000u, nullptr);
        CRegistry reg;
        // If the key cannot be opened, m_nMute keeps its initial 0.
        if (reg.Open(HKEY_LOCAL_MACHINE, kVantelricKey)) m_nMute = reg.QueryDWORD(u"Mute") ? 1 : 0;
        m_pPage = new CFuelInputPage;
        m_pPage->Create(19, RECT{0, 0, 800, 480}, hwnd, 1, m_nArg);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, kInputClockTimer);
        KillTimer(hwnd, kFocusTimer);
        if (m_pPage) {
            m_pPage->Release(-1);
            delete m_pPage;
            m_pPage = nullptr;
        }
        break;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND:
    case WM_MOUSEMOVE: return 0;
    case WM_KEYDOWN:
        if (m_pPage) m_pPage->OnKeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_KEYUP:
        if (wParam == kKeyConfirm) {
            PostMessageW(hwnd, WM_COMMAND, 1900, 0);
        } else if (wParam == kKeyBack) {
            // While m_hParent exists, the key is passed on to it and this window does not close
            // itself; without one, the key closes the window like kKeyConfirm does.
            if (m_hParent && IsWindow(m_hParent)) PostMessageW(m_hParent, WM_KEYUP, wParam, lParam);
            else PostMessageW(hwnd, WM_COMMAND, 1900, 0);
        } else if (m_pPage) {
            m_pPage->OnKeyUp(static_cast<UINT>(wParam));
        }
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == 1900 || id == 1902) EndModal(1);
        else if (m_pPage) m_pPage->OnCommand(wParam, lParam);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kInputClockTimer) {
            if (!g_bClockAligned) {
                SetTimer(hwnd, kInputClockTimer, 60000, nullptr);
                g_bClockAligned = true;
            }
            GetLocalTime(&g_stLocalTime);
            // Covers just the clock, from its first picture at 608 to the end of the last digit,
            // drawn at 690 and 16 wide.
            RECT rc{608, 0, 706, 30};
            InvalidateRect(hwnd, &rc, FALSE);
        } else if (m_pPage) {
            m_pPage->OnTimer(static_cast<UINT>(wParam));
        }
        return 0;
    case WM_CTLCOLOREDIT: return m_pPage ? m_pPage->OnCtlColor(wParam, lParam) : 0;
    case WM_LBUTTONDOWN:
        if (m_pPage) m_pPage->OnLButtonDown(x, y);
        return 0;
    case WM_LBUTTONUP:
        if (m_pPage) m_pPage->OnLButtonUp(x, y);
        return 0;
    default: break;
    }
    if (msg == WM_LAUN_MUTE_CHANGED) {
        m_nMute = wParam ? 1 : 0;
        // The two mute pictures lie side by side from 537 to 586.
        RECT rc{537, 0, 586, 30};
        InvalidateRect(hwnd, &rc, FALSE);
        return 0;
    }
    // The message number is a variable and so cannot be a case label. While it is still 0 the
    // first test keeps WM_NULL, which is also 0, from matching.
    if (g_uInputPanelMsg && msg == g_uInputPanelMsg) return 0;
    return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
}
