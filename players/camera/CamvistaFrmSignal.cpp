// CCamvistaFrm: the overlay hand-over to the other video programs, the launcher's signal messages,
// the capture device's owner, the end of the view and the destruction's broadcasts.
#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/wstr.h"
#include "players/camera/CamvistaDefs.h"
#include "players/camera/CamvistaFrm.h"
#include "players/camera/LineIn.h"

namespace {

// Takes the video overlay over from the other video programs, starts or stops the picture as the
// input signal changes, and gives the overlay back at the end. OnActivate arms timer 4.
// HandOverTick then looks whether the video area can be seen and on the first such tick runs
// HandOver, which asks the holders to let go, waits for their events and starts the video. Signal
// messages reach the same start and stop steps through OnAVInSignalValue. EndView undoes this
// state before a WM_CLOSE is posted, and OnDestroy releases the event handles. The blocking calls
// go through CamWaitHooks.
DWORD RealWait(HANDLE h, DWORD ms) { return ::WaitForSingleObject(h, ms); }
void RealSleep(DWORD ms) { ::Sleep(ms); }

std::u16string TitleOf(HWND h) {
    // Holds 63 characters and the terminator, so a longer title is compared cut. A null window
    // gives an empty title.
    WCHAR title[64] = {};
    if (h) ::GetWindowTextW(h, title, 64);
    return title;
}

}  // namespace

CamWaits& CamWaitHooks() {
    // One pair for the process, returned by reference: a caller can put other functions in place
    // of the real wait and sleep.
    static CamWaits waits{RealWait, RealSleep};
    return waits;
}

BOOL InitDevice(int n) {
    // The device is opened and closed within the call, so no handle outlives it. FALSE means
    // either that the open failed or that the control was refused.
    HANDLE dev = CreateFileW(cam::kDevCapture, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (dev == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(u"[AVIN] InitDevice: %s cannot be opened (%u)\r\n", cam::kDevCapture, GetLastError());
        return FALSE;
    }
    // Just 1 is passed on as 1; any other n becomes 0. EndView sends 1, activation and
    // StartCheckTick send 0.
    DWORD value = n == 1 ? 1 : 0, got = 0;
    const BOOL ok = DeviceIoControl(dev, cam::kIoctlCaptureOwner, &value, sizeof value, nullptr, 0, &got, nullptr);
    if (!ok) NKDbgPrintfW(u"[AVIN] InitDevice: control 0x%08X refused (%u)\r\n", cam::kIoctlCaptureOwner, GetLastError());
    CloseHandle(dev);
    return ok;
}

BOOL IsInputSignalSet() {
    // The start value and the default are both 1, so an absent registry value counts as a signal.
    // GetAVInSyncStatus reads the same value with 0, so there absence means no signal.
    DWORD v = 1;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"InputSignal", &v, 1);
    return v != 0;
}

DWORD GetAVInSyncStatus() {
    DWORD v = 0;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"InputSignal", &v, 0);
    return v;
}

// ---- the hand-over check (timer 4) ----

void CCamvistaFrm::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CFrameWnd::OnActivate(state, other, minimized);
    // Restarting the timer counts the 200 ms from the latest activation change, whether the window
    // gained or lost activation.
    KillTimer(TIMER_HANDOVER);
    m_nHandoverTimer = SetTimer(TIMER_HANDOVER, 200, nullptr);
    if (state != WA_INACTIVE) {
        HWND fg = ::GetForegroundWindow();
        if (!fg || !::IsWindow(fg)) return;
        if (TitleOf(fg) == cam::kTitle) {
            m_wndScreen.DrawBG();
            InitDevice(0);
            return;
        }
        // Another window is in front: it gets a second to settle before the front window is read
        // again. The sleep blocks this thread, so timer messages wait as well.
        CamWaitHooks().sleep(1000);
        fg = ::GetForegroundWindow();
        if (fg && TitleOf(fg) == cam::kTitle) {
            m_wndScreen.DrawBG();
            return;
        }
        // The window read after the pause may already be gone, so it is looked up once more.
        if (!fg || !::IsWindow(fg)) fg = ::GetForegroundWindow();
        if (fg && ::IsWindow(fg)) {
            // The other window stays in front, with Camvista right behind it.
            ::SetForegroundWindow(m_hWnd);
            ::SetForegroundWindow(fg);
        } else {
            NKDbgPrintfW(u"[AVIN] no foreground window after the pause\r\n");
        }
        return;
    }
    // In an auto-run the picture and the focus timer stay as they are when activation is lost.
    if (cam::g_bAutoRun) return;
    if (m_nFocusTimer) KillTimer(TIMER_FOCUS);
    m_nFocusTimer = 0;
    m_wndScreen.DrawBG();
}

void CCamvistaFrm::HandOverTick() {
    HWND fg = ::GetForegroundWindow();
    bool visible = fg && ::IsWindow(fg) == TRUE && m_wndScreen.m_hWnd && ::IsWindow(m_wndScreen.m_hWnd);
    if (visible) {
        RECT rc;
        ::GetWindowRect(m_wndScreen.m_hWnd, &rc);
        // The right and bottom edges lie outside a RECT, hence the -1. For a window at (14, 82) of
        // 772 x 319 the points run from (14, 82) to (785, 400). One corner that hits the video
        // window itself is enough.
        const POINT corners[4] = {{rc.left, rc.top}, {rc.right - 1, rc.top}, {rc.left, rc.bottom - 1}, {rc.right - 1, rc.bottom - 1}};
        bool seen = false;
        for (const POINT& p : corners) seen = seen || ::WindowFromPoint(p) == m_wndScreen.m_hWnd;
        visible = seen;
    }
    if (!visible) {
        // Once the area is found covered, the next tick that sees it runs the whole hand-over
        // again.
        m_bHandedOver = FALSE;
    } else {
        if (!m_bHandedOver) {
            m_bHandedOver = TRUE;
            HandOver();
        } else if (TitleOf(fg) != hu::ipc::kWndLauncherPopup) {
            // Already handed over: just the key focus is renewed, and not while the launcher's
            // popup is in front.
            FocusButton(m_nFocusIndex);
            RestartFocusTimer();
        }
        if (IsInputSignalSet()) m_wndScreen.DrawColorKey();
    }
    // The first tick makes the count 1, the second makes it 2 and ends the timer, so the check
    // does not run on after the activation has settled.
    if (++s_nHandoverTicks > 1) {
        s_nHandoverTicks = 0;
        KillTimer(TIMER_HANDOVER);
        m_nHandoverTimer = 0;
    }
}

void CCamvistaFrm::HandOver() {
    static const WCHAR* const kHolders[] = {cam::kWndTelvisto, hu::ipc::kWndMovara, cam::kWndMaclinko};
    bool any = false;
    for (const WCHAR* title : kHolders) {
        // SendMessageW returns after the holder has handled the message, so the request is
        // delivered before the waits below. The posted broadcast is used when none of the three
        // titles is found.
        if (HWND h = ::FindWindowW(nullptr, title)) {
            any = true;
            ::SendMessageW(h, WM_AVIN_EXECUTE, 0, 0);
            ::SendMessageW(h, WM_TDMB_REARCAM_EXECUTE, 0, 0);
        }
    }
    if (!any) {
        ::PostMessageW(HWND_BROADCAST, WM_AVIN_EXECUTE, 0, 0);
        ::PostMessageW(HWND_BROADCAST, WM_TDMB_REARCAM_EXECUTE, 0, 0);
    }
    // The waits run one after the other, up to 10 seconds per event. A timeout is logged and the
    // start goes on regardless; a null handle is skipped.
    for (HANDLE ev : {m_hTdmbClosed, m_hVideoClosed})
        if (ev && CamWaitHooks().wait(ev, 10000) == WAIT_TIMEOUT) NKDbgPrintfW(u"WAIT_TIMEOUT\r\n");
    // EndView and OnDestroy set this event to report the view closed, so it is cleared before the
    // video starts.
    if (m_hAvinClosed) ::ResetEvent(m_hAvinClosed);
    StartVideoAfterHandOver();
    FocusButton(m_nFocusIndex);
    RestartFocusTimer();
}

void CCamvistaFrm::StartVideoAfterHandOver() {
    // A running video is left untouched, including its volume.
    if (m_wndScreen.m_bVideoPlay) return;
    BOOL started = FALSE;
    if (IsInputSignalSet()) {
        const RECT r = m_wndScreen.GetVideoRect(m_wndScreen.m_nScreenMode);
        started = m_wndScreen.StartVideo(r.left, r.top, r.right, r.bottom);
    }
    if (started) {
        m_wndScreen.DrawColorKey();
        if (!cam::g_bAutoRun) SetLineIn(TRUE);
    } else if (cam::g_bAutoRun) {
        // An auto-run without a picture ends itself. WM_CLOSE is posted, not sent, so this method
        // finishes before the window closes.
        SaveSettings();
        EndView();
        ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    } else {
        // Without a picture the window goes back to its normal size before it is painted black.
        if (m_wndScreen.m_nFullScreen) {
            m_wndScreen.m_nFullScreen = 0;
            m_wndScreen.SetFullScreen(0);
        }
        m_wndScreen.DrawBG();
    }
    m_wndVolume.ApplyVolume(m_nVolume);
}

// ---- the launcher's signal messages ----

LRESULT CCamvistaFrm::OnAVInSignal(WPARAM wParam, LPARAM) {
    OnAVInSignalValue(wParam);
    return 0;
}

void CCamvistaFrm::OnAVInSignalValue(WPARAM on) {
    if (on) {
        // An auto-run ignores the signal's arrival, but its loss, further down, closes the
        // program.
        if (cam::g_bAutoRun) {
            NKDbgPrintfW(u"Skip WM_AVIN_SIGNAL because Autorun\r\n");
            return;
        }
        if (::FindWindowW(nullptr, cam::kWndBackview) || m_wndScreen.m_bVideoPlay) return;
        BOOL started = FALSE;
        if (IsInputSignalSet()) {
            const RECT r = m_wndScreen.GetVideoRect(m_wndScreen.m_nScreenMode);
            started = m_wndScreen.StartVideo(r.left, r.top, r.right, r.bottom);
        }
        if (started) {
            m_wndScreen.DrawColorKey();
            SetLineIn(TRUE);
        } else {
            if (m_wndScreen.m_nFullScreen) {
                m_wndScreen.m_nFullScreen = 0;
                m_wndScreen.SetFullScreen(0);
            }
            m_wndScreen.DrawBG();
        }
        m_wndVolume.ApplyVolume(m_nVolume);
        return;
    }
    // The level goes to 0 first, so the sound is gone before StopVideo takes down the picture and
    // switches the line input off.
    SetLineInVolume(0);
    m_wndScreen.StopVideo();
    if (!cam::g_bAutoRun) {
        if (m_wndScreen.m_nFullScreen) {
            m_wndScreen.m_nFullScreen = 0;
            m_wndScreen.SetFullScreen(0);
            ::PostMessageW(m_hWnd, WM_CAM_FOCUS_VIDEO, 0, 0);
        }
        return;
    }
    SaveSettings();
    EndView();
    ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

LRESULT CCamvistaFrm::OnRearCamOff(WPARAM wParam, LPARAM) {
    // A nonzero m_nStartTimer means a check is pending, so repeated messages do not push it back.
    if (wParam == 0 && !m_nStartTimer) m_nStartTimer = SetTimer(TIMER_START_CHECK, 300, nullptr);
    return 0;
}

void CCamvistaFrm::StartCheckTick() {
    KillTimer(TIMER_START_CHECK);
    m_nStartTimer = 0;
    // While the rear view window still exists the check gives up without a retry; a later message
    // with wParam 0 arms it again.
    if (::FindWindowW(nullptr, cam::kWndBackview)) return;
    InitDevice(0);
    if (GetAVInSyncStatus() == 1) OnAVInSignalValue(1);
}

LRESULT CCamvistaFrm::OnStopVideoRequest(WPARAM wParam, LPARAM) {
    // The request counts just with wParam 1, and it is ignored while the kWndTelvisto window is in
    // front.
    if (wParam != 1) return 0;
    HWND fg = ::GetForegroundWindow();
    std::u16string title = TitleOf(fg);
    if (wcsicmp(title.c_str(), cam::kWndTelvisto) == 0) return 0;
    m_wndScreen.StopVideo();
    return 0;
}

LRESULT CCamvistaFrm::OnNothing(WPARAM, LPARAM) { return 0; }

// ---- the end ----

void CCamvistaFrm::EndView() {
    // The video is stopped before m_hAvinClosed is set, so a program waiting for that event does
    // not run ahead of the stop.
    m_wndScreen.StopVideo();
    KillTimer(TIMER_CLOCK);
    if (m_nFocusTimer) {
        KillTimer(TIMER_FOCUS);
        m_nFocusTimer = 0;
    }
    if (m_hAvinClosed) ::SetEvent(m_hAvinClosed);
    ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, 15, 2);
    InitDevice(1);
}

void CCamvistaFrm::OnClose() {
    if (m_wndScreen.m_hWnd) m_wndScreen.DrawBG();
    CFrameWnd::OnClose();
}

void CCamvistaFrm::OnDestroy() {
    CFrameWnd::OnDestroy();
    if (cam::g_bAutoRun) {
        ::PostMessageW(HWND_BROADCAST, WM_SETTING_SCREEN_CLOSE, 0, reinterpret_cast<LPARAM>(m_hWnd));
        // Only a level that timer 6 saved goes back: a view that ended sooner changed nothing.
        if (m_bBacklightSaved) LcdUseBrightness(m_dwSavedBacklight);
    }
    SetLineInVolume(0);
    // Set before it is closed, so a waiter is released even when the window ends without EndView.
    if (m_hAvinClosed) {
        ::SetEvent(m_hAvinClosed);
        ::CloseHandle(m_hAvinClosed);
        m_hAvinClosed = nullptr;
    }
    // Walks over the members' addresses so that the handles themselves become null after closing.
    for (HANDLE* h : {&m_hTdmbClosed, &m_hVideoClosed})
        if (*h) {
            ::CloseHandle(*h);
            *h = nullptr;
        }
    ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, 15, 2);
    ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, 16, 2);
    ::PostMessageW(HWND_BROADCAST, WM_REARCAM_WNDZORDER, 0, 0);
}
