// CInfocaskFrame: creation in its fixed order, painting, activation broadcasts, the buttons, the
// games-tab message, the message pop-up, the wait cursor and closing.
#include "programbox/InfocaskFrame.h"

#include "common/ipc/messages.h"
#include "common/ui/PopUpDlg.h"
#include "platform/core/codepage.h"
#include "platform/core/debug.h"
#include "platform/core/process.h"
#include "platform/registry/registry.h"
#include "programbox/InfocaskDefs.h"

// Creates the 800 x 480 window, routes its messages, and supplies the message pop-up and wait
// cursor that the entry actions use. Button presses and the games message meet in OnButton, which
// sets the focus number and the current tab and passes the work on. m_wndType, the tab number,
// also decides which state the window broadcasts when it is activated or closed. Painting only
// copies the back buffer, under the lock that guards it.
BEGIN_MESSAGE_MAP(CInfocaskFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_ACTIVATE()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_COMMAND_RANGE(IDC_BOX_CLOSE, IDC_BOX_RUN, OnButton)
    ON_LBN_SELCHANGE(IDC_BOX_LIST, OnListSelChange)
    ON_LBN_DBLCLK(IDC_BOX_LIST, OnListDblClk)
    ON_MESSAGE(WM_INFOCASK_SHOW_GAMES, OnShowGames)
    ON_MESSAGE(WM_DEVICECHANGE, OnDeviceChangeMsg)
END_MESSAGE_MAP()

// The box's pop-up record: the library's POPUPINFO and the buttons flag behind it.
struct BOXPOPUPINFO {
    // Must stay the first member: ShowMessage passes on only the address of `info`, and the flag
    // is found by its place right behind it.
    POPUPINFO info;
    DWORD dwButtons;
};
// Fails the build if the library's record changes size and would move the flag.
static_assert(sizeof(BOXPOPUPINFO) == 272);

// The COM start here is balanced by CoUninitialize in the destructor.
CInfocaskFrame::CInfocaskFrame() : m_indicator(&kIndicatorLayoutBox) { CoInitializeEx(nullptr, 0); }

// The scroller is stopped before the drawing objects are released, and COM is left last.
CInfocaskFrame::~CInfocaskFrame() {
    StopScroller();
    ReleaseDrawing();
    if (m_hSpinres) ::FreeLibrary(m_hSpinres);
    CoUninitialize();
}

// The base class fills the structure first; its class, position and size are then overridden, so
// these settings win.
BOOL CInfocaskFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.lpszClass = AfxRegisterWndClass(0);
    cs.x = cs.y = 0;
    cs.cx = 800;
    cs.cy = 480;
    return TRUE;
}

// The order matters: ShowTab fills the list and checks the tab buttons, so the controls must
// exist, and it reads the merged tabs, so load, scan and merge come before it. The notice setting
// is also read before ShowTab, which may arm the timer. Returning -1 makes creation fail.
int CInfocaskFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    SetWindowText(kTitleInfocask);
    ShowWaitCursor(1);
    BuildBackground();
    CreateControls();
    CreateTabButtons();
    m_catalog.LoadStoredOrder();
    m_catalog.ScanPacks();
    m_catalog.MergeTabs();
    ReadInitInfoOff();
    PrepareScroller();
    StartScroller();
    ShowWaitCursor(0);
    ShowTab(1);
    return 0;
}

void CInfocaskFrame::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    {
        // The lock covers only the copy and is released before EndPaint. Without a valid buffer
        // nothing is drawn, but BeginPaint and EndPaint still clear the paint request.
        std::lock_guard<std::recursive_mutex> lock(m_drawLock);
        if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased; OnPaint covers the whole window, so erasing would only add
// flicker.
BOOL CInfocaskFrame::OnEraseBkgnd(CDC*) { return TRUE; }

void CInfocaskFrame::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CFrameWnd::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE) {
        // While this is 0, OnDeviceChangeMsg does no rescan.
        m_bActive = 0;
        ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, kAppNumberBox, 0);
        ::PostMessageW(HWND_BROADCAST, WM_INFOCASK_ACTIVATE2, kAppNumberBox, 0);
    } else if (state == WA_ACTIVE) {
        m_bActive = 1;
        ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, kAppNumberBox, 1);
        if (m_wndType != 2) {
            ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, kAppStateBox, 1);
        } else {
            HKEY key = nullptr;
            // If the key does not open, both volume members keep their former values, and those
            // are broadcast below.
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyVolume, 0, 0, &key) == ERROR_SUCCESS) {
                // A missing value, or one that is not a DWORD, is read as 16.
                auto read = [key](const char16_t* name) {
                    DWORD v = 16, type = 0, size = sizeof v;
                    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
                        type != REG_DWORD)
                        v = 16;
                    return v;
                };
                m_dwVolume = read(u"Level");
                NKDbgPrintfW(u"level : %d\r\n", static_cast<int>(m_dwVolume));
                m_dwHeadsetVolume = read(u"HeadsetLevel");
                ::RegCloseKey(key);
            }
            NKDbgPrintfW(u"WM_APP_SET_VOLUME_LEVEL , 1, level : %d\r\n", static_cast<int>(m_dwVolume));
            ::PostMessageW(HWND_BROADCAST, WM_APP_SET_VOLUME_LEVEL, 1, static_cast<LPARAM>(m_dwVolume));
            NKDbgPrintfW(u"WM_APP_SET_VOLUME_LEVEL , 2, exrVol : %d\r\n", static_cast<int>(m_dwHeadsetVolume));
            ::PostMessageW(HWND_BROADCAST, WM_APP_SET_VOLUME_LEVEL, 2, static_cast<LPARAM>(m_dwHeadsetVolume));
            ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, kAppStateGames, 1);
        }
    }
}

// The scroller and the notice timer are stopped before the base class closes the window. The final
// broadcast uses the state number of the current tab with 0, the counterpart of the 1 sent on
// activation.
void CInfocaskFrame::OnClose() {
    StopScroller();
    KillTimer(kTimerGameNotice);
    m_indicator.ReleaseIndicator();
    ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, m_wndType == 2 ? kAppStateGames : kAppStateBox, 0);
    CFrameWnd::OnClose();
}

void CInfocaskFrame::OnTimer(UINT_PTR id) {
    if (id == kTimerGameNotice) {
        // Killed before the pop-up opens: the timer repeats every 300 ms, and a tick arriving
        // while the pop-up handles messages would open another.
        KillTimer(kTimerGameNotice);
        ShowNoGamePopup();
        return;
    }
    CFrameWnd::OnTimer(id);
}

void CInfocaskFrame::OnButton(UINT id) {
    switch (id) {
    case IDC_BOX_CLOSE:
        StopScroller();
        m_nFocus = 0;
        // Posted rather than sent, so this handler returns before the window closes.
        PostMessageW(WM_CLOSE, 0, 0);
        return;
    case IDC_BOX_TAB_DEFAULT:
    case IDC_BOX_TAB_USER:
    case IDC_BOX_TAB_GAME:
        // Id 1003, for example, gives focus number 2 and tab 1. ShowTab then resets the focus
        // number to -1 for the two program tabs, so it lasts only for games.
        m_nFocus = static_cast<int>(id - IDC_BOX_TAB_DEFAULT) + 1;
        m_wndType = static_cast<int>(id - IDC_BOX_TAB_DEFAULT);
        ShowTab(1);
        break;
    case IDC_BOX_PAGEUP:
        m_nFocus = 4;
        m_list.PageUp(0);
        break;
    case IDC_BOX_UP:
        m_nFocus = 5;
        MoveEntry(-1);
        break;
    case IDC_BOX_DOWN:
        m_nFocus = 6;
        MoveEntry(+1);
        break;
    case IDC_BOX_PAGEDOWN:
        m_nFocus = 7;
        m_list.PageDown(0);
        break;
    case IDC_BOX_DELETE:
        m_nFocus = 8;
        DeleteSelectedEntry();
        break;
    case IDC_BOX_RUN:
        m_nFocus = 9;
        // Without a selection there is nothing to start, and the redraw below is skipped too.
        if (m_list.GetCurSel() < 0) return;
        StartSelected();
        break;
    default:
        return;
    }
    // Reached by the cases that break; close and unknown ids return earlier.
    DrawListTitle(FALSE);
    DrawInfoLine();
}

// Brings everything that depends on the selection up to date. ShowTab also calls it directly for
// an empty list, so it must work without a selected row.
void CInfocaskFrame::OnListSelChange() {
    if (m_list.m_bFocus) DrawListTitle(TRUE);
    m_bScroll = 1;
    DrawInfoLine();
    ShowSelectedPicture();
    UpdateDeleteButton();
}

void CInfocaskFrame::OnListDblClk() { StartSelected(); }

LRESULT CInfocaskFrame::OnShowGames(WPARAM, LPARAM) {
    // Goes through the button handler, so the message has the same effects as pressing the games
    // tab.
    OnButton(IDC_BOX_TAB_GAME);
    return 0;
}

// Shows the text in a modal pop-up and gives TRUE only when the dialog ends with 1;
// DeleteSelectedEntry relies on that before it deletes.
BOOL CInfocaskFrame::ShowMessage(LPCWSTR text, int type, int windowed) {
    WCHAR copy[261] = {};
    if (text) {
        int i = 0;
        // Copies at most 260 characters; the zeroed array of 261 supplies the end mark. Null text
        // gives an empty message.
        for (; i < 260 && text[i]; ++i) copy[i] = text[i];
    }
    BOXPOPUPINFO rec{};
    rec.info.nWidth = 550;
    rec.info.nHeight = 200;
    rec.info.nLeft = rec.info.nTop = rec.info.nRight = rec.info.nBottom = 30;
    rec.info.dwReserved0 = 1;
    rec.info.dwReserved1[0] = 36;
    rec.info.dwReserved1[1] = 17;
    // Callers pass 1 for the delete question and 0 for plain messages.
    rec.info.nType = type;
    rec.info.dwTimeout = 0;
    rec.dwButtons = 1;
    (void)windowed;  // the box's only form: the library's centred 576 x 352 window
    CPopUpDlg dlg(nullptr);
    dlg.SetPopUpInfo(copy, &rec.info);
    return dlg.DoModal() == 1 ? TRUE : FALSE;
}

// 1 shows the cursor, 0 restores the earlier one, and other values do nothing and return FALSE.
// Calls are not counted: a single 0 ends it however many times 1 was given.
BOOL CInfocaskFrame::ShowWaitCursor(int show) {
    if (show == 1) {
        bool loadedNow = false;
        if (!m_hSpinres) {
            m_hSpinres = ::LoadLibraryW(kSpinresPath);
            loadedNow = m_hSpinres != nullptr;
        }
        // The cursor is loaded only when the library has just been loaded; a repeated show reuses
        // the handle.
        if (loadedNow) m_hWaitCursor = ::LoadAnimatedCursor(m_hSpinres, 101, 10, 50);
        if (!m_hWaitCursor) return FALSE;
        m_hPrevCursor = ::SetCursor(m_hWaitCursor);
        return TRUE;
    }
    if (show == 0) {
        // A hide with no library loaded changes nothing and still returns TRUE.
        if (m_hSpinres) {
            ::SetCursor(m_hPrevCursor);
            ::FreeLibrary(m_hSpinres);
            // Cleared so that the next show loads the library again and the destructor does not
            // free it twice.
            m_hSpinres = nullptr;
        }
        return TRUE;
    }
    return FALSE;
}
