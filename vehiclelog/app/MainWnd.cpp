// CMainWnd: creation, the two backgrounds, paint, the status bar, and the program's messages.
#include "vehiclelog/app/MainWnd.h"

#include "common/ipc/messages.h"
#include "platform/afx/vxsip/vxsipdll.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/threads.h"
#include "platform/core/wstr.h"
#include "vehiclelog/app/CommandLine.h"
#include "platform/devices/storage.h"
#include "platform/windowing/system.h"
#include "vehiclelog/app/DeviceChange.h"
#include "vehiclelog/app/InputFDataPopup.h"
#include "vehiclelog/app/PageLists.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/SdCardPopup.h"
#include "vehiclelog/data/vlog_registry.h"

// Runs the main window, which owns the current page, two prepared backgrounds and the button
// groups. The window procedure hands each message to a handler; WM_ODOLINE_SHOW_PAGE swaps the
// page through ShowPage, and two further messages let another copy of the program add a toll or
// open the refuelling form. Handlers that run such a pop-up check afterwards that this window
// still exists, since it can be closed meanwhile. Closing goes through DestoryWindowFrame, which
// announces the exit before the window is destroyed.
const char16_t* const kPopupClasses[11] = {u"CHECKPOPUP",      u"CDATAPOPUP",  u"CTYPEPOPUP", u"FDATAPOPUP",
                                           u"INFOPOPUP",       u"INPUTFDATAPOPUP", u"MTYPEPOPUP", u"OILPOPUP",
                                           u"RDATAPOPUP",      u"SDCARDPOPUP", u"YESNOPOPUP"};

namespace {
int ReadMute() {
    CRegistry reg;
    // -1 keeps an unreadable key apart from 0, not muted, so that OnCreate can leave m_nMute as it
    // is.
    if (!reg.Open(HKEY_LOCAL_MACHINE, kVantelricKey)) return -1;
    // Any non-zero value counts as muted: it picks a sprite cell.
    return reg.QueryDWORD(u"Mute") ? 1 : 0;
}
}  // namespace

bool SenderIsOdolinePlus() {
    std::u16string sender = wce::GetMessageSenderImagePath();
    std::u16string self = wce::GetProcessImagePath(GetCurrentProcessId());
    // An empty path on either side fails the test; otherwise two failed lookups would count as
    // equal.
    return !sender.empty() && !self.empty() && _wcsicmp(sender.c_str(), self.c_str()) == 0;
}

CMainWnd::~CMainWnd() {
    // Covers an object that goes away without WM_DESTROY. OnDestroy clears whatever it frees, so
    // nothing is freed twice.
    if (m_pPage) {
        m_pPage->Release(-1);
        delete m_pPage;
        m_pPage = nullptr;
    }
    if (m_hBgStrip) DeleteObject(m_hBgStrip);
    if (m_hBgPlain) DeleteObject(m_hBgPlain);
    m_hBgStrip = m_hBgPlain = nullptr;
}

void CMainWnd::ClockCells(int hour, int minute, int cells[5]) {
    // Twelve-hour clock, with hour 0 and hour 12 both shown as 12: 0:05 gives the cells 0, 1, 2,
    // 0, 5 and 13:47 gives 1, 0, 1, 4, 7.
    int h12 = hour % 12 == 0 ? 12 : hour % 12;
    cells[0] = hour / 12 ? 1 : 0;
    cells[1] = h12 / 10;
    cells[2] = h12 % 10;
    cells[3] = minute / 10;
    cells[4] = minute % 10;
}

void CMainWnd::DrawStatusBar(HDC hdc, int mute) {
    const int m = mute ? 1 : 0;
    // The cells of a picture are stacked 30 pixels apart, so 30 times the index is the top of the
    // wanted one.
    g_ImageTable.DrawPart(280, hdc, Rc(537, 0, 560, 30), Rc(0, 30 * m, 23, 30 * m + 30));
    g_ImageTable.DrawPart(281, hdc, Rc(560, 0, 586, 30), Rc(0, 30 * m, 26, 30 * m + 30));
    g_ImageTable.Draw(282, hdc, 596, 0);
    int c[5];
    ClockCells(g_stLocalTime.wHour, g_stLocalTime.wMinute, c);
    g_ImageTable.DrawPart(283, hdc, Rc(608, 0, 634, 30), Rc(0, 30 * c[0], 26, 30 * c[0] + 30));
    const int xs[4] = {634, 650, 674, 690};
    for (int i = 0; i < 4; ++i)
        g_ImageTable.DrawPart(284, hdc, Rc(xs[i], 0, xs[i] + 16, 30), Rc(0, 30 * c[i + 1], 16, 30 * c[i + 1] + 30));
    // Row 300 follows the ten digits at 0 to 270. Its cell fills the 8 pixels between the hours,
    // ending at 666, and the minutes, starting at 674.
    g_ImageTable.DrawPart(284, hdc, Rc(666, 0, 674, 30), Rc(0, 300, 8, 330));
}

bool CMainWnd::StripVisible(int first) const {
    if (first == 2007) return m_stripMaint.Visible();
    if (first == 2010) return m_stripTwo.Visible();
    // Any value other than 2007 and 2010 asks about the car strip.
    return m_stripCar.Visible();
}

void CMainWnd::FindSdDevice() {
    // The name found here is what OnDeviceChange compares with a removed device. It stays empty
    // when no card is found, and removals are then ignored.
    m_strSdDevice.clear();
    STOREINFO si{};
    si.cbSize = sizeof(si);
    HANDLE h = FindFirstStore(&si);
    if (h == INVALID_HANDLE_VALUE || !h) return;
    do {
        if ((si.dwDeviceType & STORAGE_DEVICE_TYPE_REMOVABLE_DRIVE) && _wcsicmp(si.szStoreName, u"SD Memory Card") == 0) {
            // Ends the name at seven characters at most, so the copy below cannot run past them.
            si.szDeviceName[7] = 0;
            m_strSdDevice = si.szDeviceName;
            break;
        }
        // Sets the size again before the structure is reused for the next store.
        si.cbSize = sizeof(si);
    } while (FindNextStore(h, &si));
    FindCloseStore(h);
}

LRESULT CMainWnd::OnCreate() {
    FindSdDevice();
    int mute = ReadMute();
    if (mute >= 0) m_nMute = mute;
    HDC dc = GetDC(m_hWnd);
    BuildBackgrounds(dc);
    ReleaseDC(m_hWnd, dc);
    CreateControls();
    // Fills the shared time before the first paint, since the status bar reads g_stLocalTime and
    // not the clock.
    GetLocalTime(&g_stLocalTime);
    // Waits for the rest of the current minute: at 45 seconds past, 15000 ms.
    SetTimer(m_hWnd, kClockTimer, static_cast<UINT>(60 - g_stLocalTime.wSecond) * 1000u, nullptr);
    return 0;
}

void CMainWnd::BuildBackgrounds(HDC dc) {
    HDC mem = CreateCompatibleDC(dc);
    m_hBgStrip = CreateCompatibleBitmap(dc, 800, 480);
    HGDIOBJ old = SelectObject(mem, m_hBgStrip);
    g_ImageTable.Draw(0, mem, 0, 0, 703, 77);
    g_ImageTable.Draw(1, mem, 0, 77, 800, 1);
    g_ImageTable.Draw(2, mem, 0, 78, 800, 402);
    g_ImageTable.Draw(3, mem, 703, 0);
    g_ImageTable.Draw(9, mem, 21, 5);
    m_hBgPlain = CreateCompatibleBitmap(dc, 800, 480);
    // Selecting the second bitmap also releases the first from the device context; the original
    // goes back before DeleteDC.
    SelectObject(mem, m_hBgPlain);
    g_ImageTable.Draw(4, mem, 0, 0, 703, 77);
    g_ImageTable.Draw(5, mem, 0, 77, 800, 403);
    g_ImageTable.Draw(6, mem, 703, 0);
    g_ImageTable.Draw(9, mem, 21, 5);
    SelectObject(mem, old);
    DeleteDC(mem);
    // The window's backgrounds are kept put together: their pictures need not stay decoded.
    for (int n = 0; n <= 6; ++n) g_ImageTable.Unload(n);
}

void CMainWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc) return;
    const RECT u = ps.rcPaint;
    const int w = u.right - u.left, h = u.bottom - u.top;
    if (w > 0 && h > 0) {
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ old = SelectObject(mem, bmp);
        SetBkMode(mem, TRANSPARENT);
        // Lets everything below draw in window coordinates although the bitmap holds only the
        // update area; what falls outside it is clipped.
        SetViewportOrgEx(mem, -u.left, -u.top, nullptr);
        // One visible strip is enough to need the background made for strips.
        const bool strip = m_stripMaint.Visible() || m_stripTwo.Visible() || m_stripCar.Visible();
        HDC bg = CreateCompatibleDC(dc);
        HGDIOBJ oldBg = SelectObject(bg, strip ? m_hBgStrip : m_hBgPlain);
        BitBlt(mem, 0, 0, 800, 480, bg, 0, 0, SRCCOPY);
        SelectObject(bg, oldBg);
        DeleteDC(bg);
        // Later drawing covers earlier: the page lies on the background, the buttons on the page,
        // and the status bar comes last.
        if (m_pPage) m_pPage->Draw(mem);
        m_bottom.DrawAll(mem);
        m_stripMaint.DrawAll(mem);
        m_stripTwo.DrawAll(mem);
        m_stripCar.DrawAll(mem);
        m_exit.DrawAll(mem);
        DrawStatusBar(mem, m_nMute);
        // The copy below reads the bitmap from its own corner, so the shift has to be undone
        // first.
        SetViewportOrgEx(mem, 0, 0, nullptr);
        BitBlt(dc, u.left, u.top, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    }
    EndPaint(m_hWnd, &ps);
}

void CMainWnd::OnDestroy() {
    KillTimer(m_hWnd, kClockTimer);
    KillTimer(m_hWnd, kFocusTimer);
    m_exit.DestroyAll();
    m_bottom.DestroyAll();
    m_stripMaint.DestroyAll();
    m_stripTwo.DestroyAll();
    m_stripCar.DestroyAll();
    ReleasePage();
    if (m_hBgStrip) DeleteObject(m_hBgStrip);
    if (m_hBgPlain) DeleteObject(m_hBgPlain);
    m_hBgStrip = m_hBgPlain = nullptr;
    // Ends the program's message loop, so destroying this window ends the program.
    PostQuitMessage(0);
}

void CMainWnd::DestoryWindowFrame() {
    RETAILMSG(1, (u"[OdolinePlus] DestoryWindowFrame: WM_APP_STATE (7, 2)\r\n"));
    // Posted first, because DestroyWindow runs OnDestroy before it returns, and that already posts
    // the quit message.
    PostMessageW(HWND_BROADCAST, WM_APP_STATE, APP_ODOLINEPLUS, 2);
    if (m_hWnd) DestroyWindow(m_hWnd);
}

void CMainWnd::ReleasePage() {
    if (!m_pPage) return;
    CPageBase* page = m_pPage;
    // Cleared before the page is released, so that a message handled meanwhile finds no page
    // instead of one half taken down.
    m_pPage = nullptr;
    page->Release(-1);
    delete page;
}

void CMainWnd::ShowPage(WPARAM idAndArg, LPARAM value, BOOL repaint) {
    const int id = LOWORD(idAndArg);
    // Asking for the page already shown changes nothing, even if the arguments differ.
    if (m_pPage && m_pPage->Id() == id) return;
    // Tested before the old page is released, so a refused id leaves the current page in place.
    // Page 19 is hosted by CInputFDataPopup instead.
    if (id > 18) return;
    if (m_pPage) {
        m_nPrevPage = m_pPage->Id();
        CPageBase* page = m_pPage;
        m_pPage = nullptr;
        // The old page is told the id of its successor; elsewhere -1 stands for none.
        page->Release(id);
        delete page;
    }
    m_pPage = CreatePage(idAndArg, value);
    if (repaint) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMainWnd::RefreshShownList(bool fuel) {
    if (!m_pPage) return;
    if (fuel) {
        // dynamic_cast gives null for a page of another type, so a page that is neither the list
        // nor the calendar is left alone.
        if (auto* p = dynamic_cast<CFuelListPage*>(m_pPage)) p->Refresh();
        else if (auto* c = dynamic_cast<CFuelCalendarPage*>(m_pPage)) c->Reload();
    } else {
        if (auto* p = dynamic_cast<CExpenseListPage*>(m_pPage)) p->Refresh();
        else if (auto* c = dynamic_cast<CExpenseCalendarPage*>(m_pPage)) c->Reload();
    }
}

void CMainWnd::OnInputMaint(WPARAM wParam) {
    if (!SenderIsOdolinePlus()) {
        RETAILMSG(1, (u"[OdolinePlus] 2844 not from another copy of the program: ignored\r\n"));
        return;
    }
    const int fee = static_cast<int>(wParam);
    // The fee comes from another process, so its value is checked as well as its sender.
    if (!IsTollFee(fee)) return;
    // A failed save is reported, and the shown list is refreshed in either case.
    if (!AddTollExpense(fee, TodayDate())) ShowSaveFailPopup(m_hWnd);
    RefreshShownList(false);
}

void CMainWnd::OnInputFuel(WPARAM wParam) {
    if (!SenderIsOdolinePlus()) {
        RETAILMSG(1, (u"[OdolinePlus] 2845 not from another copy of the program: ignored\r\n"));
        return;
    }
    const int price = static_cast<int>(wParam);
    if (!IsFuelPrice(price)) return;
    // Kept in a local so that the handle can be compared after the modal loop, when m_hWnd may
    // have changed.
    HWND self = m_hWnd;
    int r = ShowInputFDataPopup(self, price);
    // The window (and its page) may be gone: key 209 in the pop-up closes the program.
    if (!IsWindow(self) || m_hWnd != self) return;
    // 2 means the pop-up ended in some way other than its close button or a saved record; the
    // program then closes only if LeaveCheck agrees.
    if (r == 2) {
        if (LeaveCheck(true)) DestoryWindowFrame();
        return;
    }
    RefreshShownList(true);
}

void CMainWnd::OnDeviceChange(WPARAM wParam, LPARAM lParam) {
    if (wParam != DBT_DEVICEREMOVECOMPLETE || m_strSdDevice.empty()) return;
    std::u16string name;
    // lParam is a pointer to data whose size is not known here, so the read is limited, and a
    // failed one ends the handling.
    if (!ReadDeviceChangePort(reinterpret_cast<const void*>(lParam), kMaxDeviceChangeBytes, &name)) return;
    // The removal of any device other than the card found at start-up is ignored.
    if (name != m_strSdDevice) return;
    HWND self = m_hWnd;
    ShowSdCardPopup(self);
    // The window may have been closed while the pop-up was open; DestoryWindowFrame must not run
    // for it again.
    if (IsWindow(self) && m_hWnd == self) DestoryWindowFrame();
}

LRESULT CMainWnd::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The casts through SHORT keep the sign, so a point left of or above the window stays negative
    // instead of becoming a large number.
    const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_CREATE: return OnCreate();
    case WM_DESTROY:
        OnDestroy();
        return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT: OnPaint(); return 0;
    case WM_CLOSE: DestoryWindowFrame(); return 0;
    case WM_ERASEBKGND:
    case WM_MOUSEMOVE: return 0;
    case WM_GETICON: return reinterpret_cast<LRESULT>(LoadIconW(g_hInstance, MAKEINTRESOURCEW(101)));
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam)); return 0;
    case WM_KEYUP: OnKeyUp(static_cast<UINT>(wParam)); return 0;
    case WM_COMMAND: OnCommand(wParam, lParam); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_CTLCOLOREDIT: return m_pPage ? m_pPage->OnCtlColor(wParam, lParam) : 0;
    case WM_LBUTTONDOWN: OnLButtonDown(x, y); return 0;
    case WM_LBUTTONUP: OnLButtonUp(x, y); return 0;
    case WM_DEVICECHANGE: OnDeviceChange(wParam, lParam); return 0;
    default: break;
    }
    if (msg == WM_LAUN_MUTE_CHANGED) {
        m_nMute = wParam ? 1 : 0;
        RECT rc{537, 0, 586, 30};
        InvalidateRect(hwnd, &rc, FALSE);
        return 0;
    }
    if (msg == WM_ODOLINE_SHOW_PAGE) {
        ShowPage(wParam, lParam, TRUE);
        return 0;
    }
    if (msg == WM_ODOLINE_INPUT_MAINT) {
        OnInputMaint(wParam);
        return 0;
    }
    if (msg == WM_ODOLINE_INPUT_FUEL) {
        OnInputFuel(wParam);
        return 0;
    }
    if (msg == WM_ODOLINE_PAGE_FOCUS) {
        // Drops the highlight on this window's own buttons, and the -1 below also forgets which
        // one to return to.
        ClearFocusCtrl(m_nFocusCtrl);
        m_nRememberedCtrl = -1;
        return 0;
    }
    if (g_uInputPanelMsg && msg == g_uInputPanelMsg) {
        HWND focus = GetFocus();
        // Hides the input panel only when the focus is on a direct child of this window, so an
        // edit inside another window keeps it.
        if (focus && GetParent(focus) == hwnd) vxSipRegMsgHide(hwnd);
        return 0;
    }
    return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
}
