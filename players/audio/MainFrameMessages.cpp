// CMainFrame: the message map, the player commands and browser notices through their tables, the
// system's messages, keys, timers, activation, the notice pop-up and the storage check.
#include <algorithm>
#include <string>

#include "common/ipc/names.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "platform/core/notify.h"
#include "platform/core/sync.h"
#include "players/audio/Helpers.h"
#include "players/audio/MainFrame.h"
#include "players/audio/MainView.h"
#include "players/audio/MiniView.h"
#include "players/audio/NIPView.h"
#include "players/audio/VolIndicatorWnd.h"

// Takes in the frame's messages, timer ticks and keys and passes them mostly to the playback
// control, the current view or the open browser. Keys are caught before dispatch and routed by the
// browser's state and m_nView, while m_bFocusHidden makes an arrow or Enter only bring the key
// focus back. ShowNavigation and OnStartTarvoForPip are the two halves of one switch to the mini
// view, joined by m_bNaviRequest. A signalled storage change leads to StorageCheck, which stops
// playback if needed and drops play list entries whose store is gone.
BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_WM_SETFOCUS()
    ON_WM_ERASEBKGND()
    ON_WM_DEVICECHANGE()
    ON_MESSAGE(WM_PLAYER_CTRL, OnPlayerCtrlMsg)
    ON_MESSAGE(WM_BROWSER_NOTIFY, OnBrowserNotifyMsg)
    ON_MESSAGE(WM_PLAYER_NOTIFY_MSG, OnPlayerNotifyMsg)
    ON_MESSAGE(WM_APPLY_VOLUME, OnApplyVolume)
    ON_MESSAGE(WM_VOLWND_SETLEVEL, OnVolumeWndSetLevel)
    ON_MESSAGE(WM_VOLWND_HIDDEN, OnShowKeyFocusMsg)
    ON_MESSAGE(WM_POPUP_DESTROYED, OnShowKeyFocusMsg)
    ON_MESSAGE(WM_LAUN_MUTE_CHANGED, OnMuteChanged)
    ON_MESSAGE(WM_TARVO_EXIT, OnTarvoExit)
    ON_MESSAGE(WM_START_TARVO_FOR_MUSIC_PIP, OnStartTarvoForPip)
    ON_MESSAGE(WM_TARVO_START_MENT, OnNaviMentStart)
    ON_MESSAGE(WM_TARVO_STOP_MENT, OnNaviMentStop)
    ON_MESSAGE(WM_B2B_START_MENT, OnB2BMentStart)
    ON_MESSAGE(WM_B2B_STOP_MENT, OnB2BMentStop)
    ON_MESSAGE(WM_AUDIO_SILENCE_ON, OnSilenceOn)
    ON_MESSAGE(WM_AUDIO_SILENCE_OFF, OnSilenceOff)
END_MESSAGE_MAP()

// ---- commands ----

LRESULT CMainFrame::OnPlayerCtrlMsg(WPARAM wp, LPARAM lp) {
    // The frame passes itself, so the table calls back into its IFrameCommands methods.
    DispatchPlayerCtrl(*this, wp, lp);
    return 0;
}

LRESULT CMainFrame::OnBrowserNotifyMsg(WPARAM wp, LPARAM lp) {
    DispatchBrowserNotify(*this, wp, lp);
    return 0;
}

void CMainFrame::Stop() { m_control.StopPlay(FALSE); }

// Only posts a request to the launcher window; the stored mute setting and the views change in
// OnMuteChanged, when the result is announced.
void CMainFrame::RequestMuteToggle() {
    if (!m_pPlayer) return;
    DWORD mute = 0;
    // Asks for the opposite of the system state: a mute of 0, or one that can't be read, gives 1,
    // and any other value gives 0.
    const WPARAM ask = (!sonelle::ReadSystemMute(&mute) || mute == 0) ? 1 : 0;
    if (HWND launcher = ::FindWindowW(nullptr, hu::ipc::kWndLauncher)) ::PostMessageW(launcher, WM_APP_REQ_MUTE, ask, 0);
}

void CMainFrame::ShowNavigation() {
    HWND navi = ::FindWindowW(nullptr, hu::ipc::kWndTarvoUpper);
    // Set before either branch, because OnStartTarvoForPip ignores its message while no request is
    // pending.
    m_bNaviRequest = TRUE;
    if (navi && ::IsWindowVisible(navi)) {
        ::SetForegroundWindow(navi);
        ::Sleep(1000);
        // Posted rather than called, so the switch to the mini view runs only after this handler
        // has returned to the message loop.
        PostMessage(WM_START_TARVO_FOR_MUSIC_PIP, 0, 0);
    } else {
        BroadcastMessage(WM_DMB_RUN_TARVO, 0, 0);
    }
}

void CMainFrame::RunMulti() { BroadcastMessage(WM_RUN_MULTI, 1, 0); }

// ---- playback's messages ----

LRESULT CMainFrame::OnPlayerNotifyMsg(WPARAM wp, LPARAM) {
    m_control.OnPlayerNotify(wp);
    return 0;
}

LRESULT CMainFrame::OnApplyVolume(WPARAM, LPARAM) {
    m_control.ApplyVolume();
    return 0;
}

LRESULT CMainFrame::OnVolumeWndSetLevel(WPARAM wp, LPARAM) {
    // The level travels as an unsigned WPARAM; going through 32 signed bits restores a negative
    // one, so 0xFFFFFFFF becomes -1.
    m_control.SetVolume(static_cast<int>(static_cast<std::int32_t>(wp)));
    return 0;
}

LRESULT CMainFrame::OnShowKeyFocusMsg(WPARAM, LPARAM) {
    ShowKeyFocus(FALSE);
    return 0;
}

LRESULT CMainFrame::OnNaviMentStart(WPARAM, LPARAM lp) {
    m_control.OnMentStart(kMentNavi, lp);
    return 0;
}

LRESULT CMainFrame::OnNaviMentStop(WPARAM, LPARAM) {
    m_control.OnMentStop(kMentNavi);
    return 0;
}

LRESULT CMainFrame::OnB2BMentStart(WPARAM, LPARAM lp) {
    m_control.OnMentStart(kMentB2B, lp);
    return 0;
}

LRESULT CMainFrame::OnB2BMentStop(WPARAM, LPARAM) {
    m_control.OnMentStop(kMentB2B);
    return 0;
}

LRESULT CMainFrame::OnSilenceOn(WPARAM, LPARAM) {
    m_control.OnSilence(TRUE);
    return 0;
}

LRESULT CMainFrame::OnSilenceOff(WPARAM, LPARAM) {
    m_control.OnSilence(FALSE);
    return 0;
}

// ---- the system's messages ----

LRESULT CMainFrame::OnMuteChanged(WPARAM wp, LPARAM) {
    // Only 0 and 1 are accepted; anything else leaves the setting and the display as they are.
    if (wp != 0 && wp != 1) return 0;
    // The system mute silences the output itself: the player's volume stays.
    m_settings.SetMute(wp == 1);
    // Each window is tested for both object and handle, since the message can arrive while a view
    // is not created.
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->UpdateMute();
    if (m_pNipView && m_pNipView->m_hWnd) m_pNipView->UpdateMute();
    if (m_pMiniView && m_pMiniView->m_hWnd) m_pMiniView->UpdateMute();
    if (m_pIndicator && m_pIndicator->m_hWnd) m_pIndicator->SetMute(wp == 1);
    DrawBrowserClock();
    return 0;
}

LRESULT CMainFrame::OnTarvoExit(WPARAM, LPARAM) {
    NKDbgPrintfW(u"[Audio] WM_TARVO_EXIT >>>>>>>>>>>>>>> \r\n");
    ChangeView(VIEW_FULL);
    return 0;
}

LRESULT CMainFrame::OnStartTarvoForPip(WPARAM, LPARAM) {
    // Without a pending ShowNavigation request the message must not change the view.
    if (!m_bNaviRequest) return 0;
    if (IsBrowserOpen()) {
        // The browser goes first, as it would otherwise stay open over a frame that is about to
        // become the mini view.
        CloseBrowser();
        ShowKeyFocus(FALSE);
    }
    ChangeView(VIEW_MINI);
    if (m_pMiniView) m_pMiniView->ResumeMarquee();
    SetForegroundWindow();
    UpdateAnimationThread();
    // The request is used up here, so a repeated message does nothing until ShowNavigation runs
    // again.
    m_bNaviRequest = FALSE;
    ShowKeyFocus(FALSE);
    return 0;
}

BOOL CMainFrame::OnDeviceChange(UINT event, DWORD_PTR) {
    NKDbgPrintfW(u"\033[31m[Audio] OnDeviceChange nEventType[%d]\r\n\033[0m", static_cast<int>(event));
    return TRUE;
}

void CMainFrame::OnSetFocus(CWnd*) {}

// TRUE reports the background as already erased, so the system does no erasing of its own before
// the views draw.
BOOL CMainFrame::OnEraseBkgnd(CDC*) { return TRUE; }

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled ahead of the message map and still passed on to the base class.
    if (message == WM_FOREGROUND) OnForeground();
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::OnForeground() {
    if (!m_bForegroundHandling) return;
    // Outside the full view the frame shares the screen with the navigation window, so that window
    // is raised first and the frame after it, which leaves the frame in front.
    if (m_nView != VIEW_FULL) {
        if (HWND navi = ::FindWindowW(nullptr, hu::ipc::kWndTarvo)) {
            ::SetForegroundWindow(navi);
            if (m_nView == VIEW_NIP) {
                BroadcastMessage(WM_DMB_NIP_MODE, 0, 0);
                NKDbgPrintfW(u"[Audio] send WM_DMB_NIP_MODE Msg - 2\r\n");
            }
        }
        SetForegroundWindow();
    }
    NKDbgPrintfW(u"[Sonelle] Receive WM_FOREGROUND MSG\r\n");
}

void CMainFrame::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CFrameWnd::OnActivate(state, other, minimized);
    NKDbgPrintfW(u"\033[1;32m[Audio] CMainFrame::OnActivate nState[%d]\r\n\033[0m", static_cast<int>(state));
    UpdateAnimationThread();
    if (state == WA_ACTIVE) {
        if (m_bBroadcastActivation) BroadcastMessage(WM_APP_ACTIVATE, APP_SONELLE, STATE_ACTIVE);
        // Both commands are posted, so they run through the command table after this activation
        // has been handled.
        PostMessage(WM_PLAYER_CTRL, CMD_FOCUS_HIDDEN, 0);
        PostMessage(WM_PLAYER_CTRL, CMD_USER_ACTIVITY, 0);
        ShowKeyFocus(FALSE);
        m_bForegroundHandling = TRUE;
    } else if (state == WA_INACTIVE && m_bBroadcastActivation) {
        BroadcastMessage(WM_APP_ACTIVATE, APP_SONELLE, STATE_INACTIVE);
        // Sent only when the focus went from the view over the navigation screen to the navigation
        // window itself, not to some other program.
        if (m_nView == VIEW_NIP && ::GetForegroundWindow() == ::FindWindowW(nullptr, hu::ipc::kWndTarvoUpper)) {
            BroadcastMessage(WM_DMB_INACTIVE, 0, 0);
            NKDbgPrintfW(u"[Audio] PostMessage WM_DMB_INACTIVE\r\n");
        }
    }
}

// ---- the notice pop-up ----

void CMainFrame::ShowNotice(LPCWSTR text) {
    // No activation broadcasts while the pop-up takes the focus.
    m_bBroadcastActivation = FALSE;
    CPopUpDlg dlg(this);
    POPUPINFO info{};
    info.dwReserved1[1] = 17;
    info.nType = POPUP_OK;
    dlg.SetPopUpInfo(text, &info);
    // Remembered before the frame takes the foreground, so that it can be handed back to the same
    // window before the pop-up opens.
    HWND previous = ::GetForegroundWindow();
    SetForegroundWindow();
    if (previous) ::SetForegroundWindow(previous);
    // Blocks the caller until the pop-up closes, but messages and timers are still dispatched
    // meanwhile, so handlers of this frame can run inside this call.
    dlg.DoModal();
    // Restored after every notice, answered or not, so that the activation broadcasts go on.
    m_bBroadcastActivation = TRUE;
}

// ---- keys ----

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    // Every key press and release ends here with TRUE, so no child window receives one by normal
    // dispatch; views and browser get their keys from OnKey.
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP) return CFrameWnd::PreTranslateMessage(msg);
    UINT vk = static_cast<UINT>(msg->wParam);
    // Three alternative codes are folded into the ones OnKey knows: 214 acts as 209, 215 as left
    // and 216 as right.
    if (vk == 214) vk = 209;
    else if (vk == 215) vk = VK_LEFT;
    else if (vk == 216) vk = VK_RIGHT;
    const bool arrowOrVolume = (vk >= VK_LEFT && vk <= VK_DOWN) || vk == 174 || vk == 175;
    // Arrows and volume keys act on the press, so holding them repeats; the others act once, on
    // release. Left pressed gives true == true and runs; 209 pressed gives true == false and is
    // skipped, then its release gives false == false and runs.
    if ((msg->message == WM_KEYDOWN) == arrowOrVolume) OnKey(vk, msg->message == WM_KEYDOWN);
    return TRUE;
}

void CMainFrame::OnKey(UINT vk, bool) {
    PostMessage(WM_PLAYER_CTRL, CMD_USER_ACTIVITY, 0);
    const bool arrowOrEnter = (vk >= VK_LEFT && vk <= VK_DOWN) || vk == VK_RETURN;
    // With the focus hidden, the first arrow or Enter only shows it again and is swallowed, so the
    // user never moves or triggers an item that wasn't visibly selected.
    if (arrowOrEnter && m_bFocusHidden) {
        ShowKeyFocus(FALSE);
        m_bFocusHidden = FALSE;
        return;
    }
    switch (vk) {
    case 203:
    case 200:
        HideVolumeWindows();
        // 203 goes to the next track and 200 to the previous one, but not with an empty list or
        // while the browser is open.
        if (m_pFullView && m_playList.GetCount() > 0 && !IsBrowserOpen()) vk == 203 ? m_control.PlayNext(TRUE) : m_control.PlayPrev();
        return;
    case 204: m_control.StopPlay(FALSE); return;
    case 209:
        if (IsBrowserOpen()) {
            CloseBrowser();
            // Posted after CloseBrowser, so the notice is handled when the browser object is
            // already gone.
            PostMessage(WM_BROWSER_NOTIFY, BRN_BROWSER_CLOSED, 0);
        } else {
            PostMessage(WM_CLOSE);
        }
        return;
    case 201: m_control.OnPlayPauseKey(); return;
    case 174:
    case 175:
        m_control.SetVolume(m_settings.GetVolume() + (vk == 175 ? 1 : -1));
        if (m_nView == VIEW_MINI && m_pMiniView) {
            m_pMiniView->ShowVolumeWnd(1);
        } else if (m_pIndicator && m_pIndicator->m_hWnd) {
            // Reads the level back from the settings instead of reusing the requested sum, so the
            // indicator shows what was really stored.
            m_pIndicator->SetVolumeLevel(m_settings.GetVolume());
            m_pIndicator->ShowWindow(SW_SHOW);
            ::SetWindowPos(m_pIndicator->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
        return;
    case 194: OpenBrowser(); return;
    default: break;
    }
    if (!arrowOrEnter) return;
    if (IsBrowserOpen()) {
        // An open browser takes the arrows and Enter whatever view lies behind it.
        BrowserKey(vk);
        return;
    }
    if (m_nView == VIEW_FULL && m_pFullView) m_pFullView->OnKey(vk);
    if (m_nView == VIEW_NIP && m_pNipView) m_pNipView->OnKey(vk);
    if (m_nView == VIEW_MINI && m_pMiniView) m_pMiniView->OnKey(vk);
}

// ---- timers ----

void CMainFrame::SignalActivity() {
    // Opens the event only if it already exists; otherwise nothing is signalled.
    if (HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, hu::ipc::kEventSystemActivity)) {
        EventModify(h, EVENT_SET);
        CloseHandle(h);
    }
}

void CMainFrame::OnTimer(UINT_PTR id) {
    switch (id) {
    case TIMER_START:
        // Runs once: the first tick ends this timer and starts the clock and the focus idle
        // timers.
        KillTimer(TIMER_START);
        SetTimer(TIMER_CLOCK, kClockMs);
        SetTimer(TIMER_FOCUS_IDLE, kFocusIdleMs);
        break;
    case TIMER_ACTIVITY: SignalActivity(); break;
    case TIMER_AB_WATCH: m_control.OnSectionWatch(); break;
    case TIMER_NAVI_MENT:
        // A one-shot limit on an announcement: it posts the same message as a regular stop, so
        // both endings pass through OnNaviMentStop.
        KillTimer(TIMER_NAVI_MENT);
        PostMessage(WM_TARVO_STOP_MENT, 0, 0);
        break;
    case TIMER_B2B_MENT:
        KillTimer(TIMER_B2B_MENT);
        PostMessage(WM_B2B_STOP_MENT, 0, 0);
        break;
    case TIMER_CLOCK:
        if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->UpdateClock();
        DrawBrowserClock();
        break;
    case TIMER_FOCUS_IDLE:
        if (!IsBrowserOpen() && IsForeground()) {
            // Moves the focus to the frame itself, whose OnSetFocus does nothing, and marks it
            // hidden for OnKey.
            SetFocus();
            m_bFocusHidden = TRUE;
        }
        break;
    case TIMER_STORAGE:
        // A zero timeout only polls the handle, so the window's thread never waits here.
        if (m_hChange && WaitForSingleObject(m_hChange, 0) == WAIT_OBJECT_0) {
            // Stopped during the check, because StorageCheck may open a modal notice, whose
            // message loop would otherwise deliver this tick again and start a second check inside
            // the first.
            KillTimer(TIMER_STORAGE);
            StorageCheck();
            // Arms the handle again so that the next change can signal it.
            FindNextChangeNotification(m_hChange);
            SetTimer(TIMER_STORAGE, kStorageMs);
        }
        break;
    case PLAYER_PROGRESS_TIMER:
        ShowTime();
        ShowPosition();
        break;
    default: CFrameWnd::OnTimer(id); break;
    }
}

// ---- a store removed ----

void CMainFrame::StorageCheck() {
    // Collects the mount folders of all present partitions, then deletes each entry whose path
    // starts with none of them; with no partition found, the whole list goes.
    ShowWaitCursor(TRUE);
    m_storage.FindAllStorage();
    std::vector<std::u16string> prefixes;
    for (int s = 0; s < m_storage.GetCount(); ++s) {
        CStoreInfo* store = m_storage.GetStore(s);
        for (int p = 0; store && p < store->GetPartitionCount(); ++p) {
            const PARTINFO* part = store->GetPartition(p);
            if (!part || !part->szVolumeName[0]) continue;
            // The mount folder, with its leading backslash when the store manager gives none.
            const std::u16string volume = part->szVolumeName;
            // The closing backslash makes the match end at a folder name: "USB Disk" becomes "\USB
            // Disk\", which doesn't match "\USB Disk2\a.mp3".
            prefixes.push_back((volume[0] == u'\\' ? volume : u"\\" + volume) + u"\\");
        }
    }
    // Folds only the ASCII letters, on a copy; used on both path and prefix, it makes the
    // comparison ignore their case.
    auto upper = [](std::u16string s) {
        for (char16_t& c : s)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        return s;
    };
    bool removed = false;
    // Runs from the end so that a deletion doesn't shift the entries still to be checked: removing
    // entry 3 leaves 0 to 2 in place.
    for (int i = m_playList.GetCount() - 1; i >= 0; --i) {
        CPlayListItem* item = m_playList.GetItem(FALSE, static_cast<UINT>(i));
        if (!item) continue;
        const std::u16string path = upper(item->m_strPath);
        const bool kept = std::any_of(prefixes.begin(), prefixes.end(),
                                      [&](const std::u16string& p) { return path.rfind(upper(p), 0) == 0; });
        if (kept) continue;
        if (item->IsCurrent()) {
            // Playback stops before its entry is deleted, and the wait cursor is off while the
            // notice waits for an answer.
            m_control.StopPlay(FALSE);
            ShowWaitCursor(FALSE);
            SetForegroundWindow();
            // The path is already in capitals here, so the capital search text finds the folder
            // however it was written.
            ShowNotice(path.find(u"USB DISK") != std::u16string::npos ? kTextUsbRemoved : kTextSdRemoved);
            ShowWaitCursor(TRUE);
            ClearTagAndAnimation();
        }
        m_playList.DeleteItem(FALSE, static_cast<UINT>(i));
        removed = true;
    }
    // The lists are redrawn and the file written once, after the loop, and only if an entry was
    // dropped.
    if (removed) {
        ReloadLists();
        m_playList.Save();
    }
    ShowWaitCursor(FALSE);
}
