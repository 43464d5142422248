// The Snapgrab window procedure: capture on 13824, the shutter sound, the notice and its timer.
#include "utilities/snapgrab/SnapgrabWnd.h"

#include "common/ipc/messages.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "platform/devices/mmsystem.h"
#include "platform/windowing/system.h"
#include "utilities/snapgrab/CapMsg.h"

namespace snapgrab {
namespace {

// Holds the notice as a finished picture in a memory DC. ShowNotice draws into it and WM_PAINT
// only copies it out, so a repaint needs no text layout. oldBmp is the bitmap the DC was created
// with, kept because it must be selected back before bmp can be deleted.
struct Notice {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ oldBmp = nullptr;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
};
Notice g_notice;
CCapMsg g_cap;

void MakeNotice(HWND hwnd) {
    HDC screen = ::GetDC(hwnd);
    g_notice.dc = ::CreateCompatibleDC(screen);
    g_notice.bmp = ::CreateCompatibleBitmap(screen, kNoticeW, kNoticeH);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(hwnd, screen);
    if (!g_notice.dc || !g_notice.bmp) return;
    g_notice.oldBmp = ::SelectObject(g_notice.dc, g_notice.bmp);
    // A COLORREF is 0x00BBGGRR, so this is red 255, green 66, blue 0: an orange frame drawn with a
    // pen 5 pixels wide.
    g_notice.pen = ::CreatePen(PS_SOLID, 5, 0x000042FF);
    g_notice.brush = ::CreateSolidBrush(0);
    // 14 points turned into pixels with integer arithmetic: at 96 dpi, 96 * 14 / 72 gives 18, so
    // -18 is passed.
    g_notice.font = hu::ui::MakeFont(-(dpi * 14 / 72), 400);
    ::SelectObject(g_notice.dc, g_notice.pen);
    ::SelectObject(g_notice.dc, g_notice.brush);
    ::SelectObject(g_notice.dc, g_notice.font);
    ::SetTextColor(g_notice.dc, 0xFFFFFF);
    ::SetBkMode(g_notice.dc, TRANSPARENT);
}

// GDI does not delete a bitmap that is still selected into a DC, so the old one goes back first.
// Deleting the DC then releases the pen, brush and font before the loop deletes them.
void FreeNotice() {
    if (g_notice.dc) {
        if (g_notice.oldBmp) ::SelectObject(g_notice.dc, g_notice.oldBmp);
        ::DeleteDC(g_notice.dc);
    }
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(g_notice.bmp), static_cast<HGDIOBJ>(g_notice.pen),
                      static_cast<HGDIOBJ>(g_notice.brush), static_cast<HGDIOBJ>(g_notice.font)})
        if (o) ::DeleteObject(o);
    // Clears the handles, so a second call deletes nothing twice and ShowNotice and WM_PAINT skip
    // their drawing.
    g_notice = Notice{};
}

// Draws the text for the result, then shows the window without activating it. Setting a timer
// whose id is already running restarts it, so a second failure while the notice is up gives it its
// full time again.
void ShowNotice(HWND hwnd, int result) {
    if (!g_notice.dc) return;
    ::Rectangle(g_notice.dc, 0, 0, 347, 147);
    const WCHAR* text = NoticeText(result);
    // The first DrawTextW only measures: DT_CALCRECT sets the bottom to the height of the text
    // wrapped to 320 pixels.
    RECT calc{10, 0, 330, 0};
    ::DrawTextW(g_notice.dc, text, -1, &calc, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    const int h = calc.bottom - calc.top;
    // Centres the text on y = 75, half the notice's height: a text 60 pixels high runs from 45 to
    // 105.
    RECT rc{10, 75 - h / 2, 330, 75 - h / 2 + h};
    ::DrawTextW(g_notice.dc, text, -1, &rc, DT_CENTER | DT_WORDBREAK);
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    ::SetWindowPos(hwnd, HWND_TOPMOST, sw / 2 - kNoticeW / 2, sh / 2 - kNoticeH / 2, kNoticeW, kNoticeH,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::SetTimer(hwnd, kNoticeTimer, NoticeMs(result), nullptr);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        g_cap.Init();
        MakeNotice(hwnd);
        return 0;
    case WM_LAUN_CAPTURE: {
        const DWORD sender = wce::GetMessageSenderProcessId();
        if (!CaptureRequestAccepted(sender)) {
            NKDbgPrintfW(u"[Snapgrab] capture request from process %u (%s) ignored: not the launcher\r\n",
                         static_cast<unsigned>(sender), wce::GetMessageSenderImagePath().c_str());
            return 0;
        }
        const int result = g_cap.Capture();
        NKDbgPrintfW(u"[Snapgrab] capture: %d\r\n", result);
        // Only a result of 1 or more is a saved capture; 0 and below go to the notice.
        if (result >= 1) {
            // With SND_ASYNC the call returns while the sound still plays from this memory, so the
            // bytes must outlive this case. A string local to it would not do.
            const std::string& wave = ShutterWave();
            ::PlaySoundW(reinterpret_cast<LPCWSTR>(wave.data()), nullptr, SND_MEMORY | SND_ASYNC);
        } else {
            ShowNotice(hwnd, result);
        }
        return 0;
    }
    case WM_TIMER:
        if (wp == kNoticeTimer) {
            ::KillTimer(hwnd, kNoticeTimer);
            ::ShowWindow(hwnd, SW_HIDE);
        }
        return 0;
    // BeginPaint and EndPaint run even without a notice DC, because they validate the window;
    // otherwise WM_PAINT would keep coming.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        if (g_notice.dc) ::BitBlt(dc, 0, 0, kNoticeW, kNoticeH, g_notice.dc, 0, 0, SRCCOPY);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        FreeNotice();
        ::PostMessageW(hwnd, WM_DESTROY, 0, 0);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    case WM_LBUTTONDOWN:
        return 0;
    default:
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

bool CaptureRequestAccepted(DWORD sender) { return wce::ProcessRunsProgram(sender, kLauncherProgram); }

DWORD NoticeMs(int result) { return result == CAP_NO_SPACE ? 3000 : 2500; }
// Any result but CAP_NO_SPACE gets the card text, so a failed write or a folder that cannot be
// made reads the same as a missing card.
const WCHAR* NoticeText(int result) { return result == CAP_NO_SPACE ? kTextNoSpace : kTextNoCard; }

// WM_CREATE is handled inside CreateWindowExW, so the capture object and the notice are set up
// before the handle is returned. Without WS_VISIBLE the window stays hidden until ShowNotice.
HWND CreateSnapgrabWindow(HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClass;
    if (!::RegisterClassW(&wc)) return nullptr;
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    return ::CreateWindowExW(WS_EX_NOACTIVATE, kClass, kTitle, WS_POPUP, sw / 2 - kNoticeW / 2, sh / 2 - kNoticeH / 2,
                             kNoticeW, kNoticeH, nullptr, nullptr, instance, nullptr);
}

}  // namespace snapgrab
