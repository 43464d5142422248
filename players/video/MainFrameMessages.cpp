// CMainFrame: the messages of the navigation program, the launcher, the camera viewer and the
// player's own windows; the activation check; player commands and file-browser commands.
#include "common/ui/NIPVolumeWnd.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "players/common/PlayerSettings.h"
#include "players/video/MainFrame.h"
#include "players/video/PlayLogic.h"

namespace {
// Returns an empty string when there is no foreground window or it has no title; a title longer
// than 63 characters is cut off.
CString ForegroundCaption() {
    WCHAR text[64] = {};
    if (HWND fg = ::GetForegroundWindow()) ::GetWindowTextW(fg, text, 64);
    return CString(text);
}
}  // namespace

HWND CMainFrame::FindTarvo() { return ::FindWindowW(nullptr, hu::ipc::kWndTarvo); }

// Posts instead of sending, so the player never waits for the other program. If its window does
// not exist, the message is dropped.
void CMainFrame::PostTarvo(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (HWND tarvo = FindTarvo()) ::PostMessageW(tarvo, msg, wParam, lParam);
}

// Sees messages taken from the queue before they are dispatched. Key messages are handled here for
// child windows too; the rest must be addressed to the frame itself. Cases that break still go on
// to the base class, while returning TRUE ends the processing.
BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) return OnKeyDownMsg(msg) ? TRUE : CFrameWnd::PreTranslateMessage(msg);
    if (msg->message == WM_KEYUP) return OnKeyUpMsg(msg) ? TRUE : CFrameWnd::PreTranslateMessage(msg);
    if (msg->hwnd != m_hWnd) return CFrameWnd::PreTranslateMessage(msg);
    switch (msg->message) {
    case WM_KIT_EVENT:
        // The play manager handles the event first, so that OnMediaEventNotify runs on its updated
        // state.
        m_PlayMgr.OnMediaEvent(msg->wParam);
        OnMediaEventNotify();
        return TRUE;
    case WM_PLAYER_NEXT: OnPlayerNext(); break;
    case WM_PLAYER_BADFILE_MSG:
    case WM_PLAYER_BADFILE_ALT: OnBadFile(); break;
    case WM_LAUN_MUTE_CHANGED: OnMuteChanged(msg->wParam); break;
    case WM_SETTING_CHANGEROTETYPE: ReadRemoconType(false); break;
    case WM_VIDEO_EXCUTE: OnVideoExecute(); break;
    case WM_SETTING_CLOSE: OnSettingClose(); break;
    case WM_VIDEO_FILEBROWSER_CLOSE: OnBrowserClose(); break;
    case WM_FB_COMMAND: OnFbCommand(msg->wParam, msg->lParam); break;
    case WM_VOLUMEWND_HIDDEN:
        CloseVolumeWnd();
        // In NIP mode the message's wParam is passed on to the NIP view as a key. In the other
        // modes the focus returns to the item that had it.
        if (m_nScreenMode == NIP_SCREEN && m_wndNIPView.m_hWnd) {
            m_wndNIPView.ProcessKey(static_cast<UINT>(msg->wParam));
            return TRUE;
        }
        SetFocusItem(m_nFocus, 1);
        // Buttons are numbered two below their focus value: focus 12 is m_btn[10], the subtitle
        // button. Focus 1 and 2 have no button, and 2 is the play list.
        if (m_nFocus > 2) m_btn[m_nFocus - 2].SetBtnFocus(TRUE);
        break;
    default: break;
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Notifications from the play list are routed by hand, and its other codes end here too
    // without reaching the base class.
    if (message == WM_COMMAND && LOWORD(wParam) == IDW_PLAYLIST) {
        switch (HIWORD(wParam)) {
        case LBN_SELCHANGE: OnListSelChange(); return 0;
        case LBN_DBLCLK: OnListDblClk(); return 0;
        case LBN_SETFOCUS: OnListSetFocus(); return 0;
        case LBN_KILLFOCUS: OnListKillFocus(); return 0;
        default: return 0;
        }
    }
    if (message == WM_DEVICECHANGE && wParam == 0x8000) m_bMediaReady = TRUE;
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::OnMuteChanged(WPARAM mute) {
    m_bMute = mute != 0;
    // The volume window and the NIP view may not exist at this moment, so each is updated only if
    // it has a window handle.
    if (m_pVolumeWnd && m_pVolumeWnd->m_hWnd) {
        m_pVolumeWnd->m_bMute = m_bMute;
        m_pVolumeWnd->DrawVolume();
    }
    UpdateVolumeBtn();
    if (m_wndNIPView.m_hWnd) m_wndNIPView.UpdateMute();
}

// ---- activation ----
void CMainFrame::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CFrameWnd::OnActivate(state, other, minimized);
    // Stopping before starting restarts the wait, so a quick series of activation changes leads to
    // one check after the last of them.
    StopActivateTimer();
    StartActivateTimer();
    if (state == WA_INACTIVE) {
        ::PostMessageW(HWND_BROADCAST, WM_DMB_INACTIVE, 0, 0);
        const CString fg = ForegroundCaption();
        if (fg == CString(hu::ipc::kWndTarvo)) {
            // Playback is paused only the first time the navigation program is seen in front;
            // after that only the video window is hidden. OnTarvoExit clears the flag, so the next
            // start pauses again.
            if (!m_bTarvoSeen) {
                m_bTarvoSeen = TRUE;
                if (m_nCurrentState == STATE_PLAYING) m_PlayMgr.Pause();
            }
            m_PlayMgr.SetShowVideoWindow(FALSE);
        } else if (fg == CString(hu::ipc::kWndQuickPanel)) {
            m_PlayMgr.SetShowVideoWindow(FALSE);
        }
    } else if (state == WA_ACTIVE) {
        UpdateAllWindows();
        if (::FindWindowW(hu::ipc::kWndClassTarvo, nullptr)) m_bTarvoSeen = TRUE;
        const CString fg = ForegroundCaption();
        bool noNipAnnounce = false;
        // With the navigation program in front, or with nothing playing, the video window stays
        // hidden and NIP mode is not announced.
        if (fg == CString(hu::ipc::kWndTarvo) || fg == CString(u"AltNaviWindow") || m_nCurrentState == STATE_STOPPED) {
            m_PlayMgr.SetShowVideoWindow(FALSE);
            noNipAnnounce = true;
        } else {
            m_PlayMgr.SetShowVideoWindow(TRUE);
        }
        // OnReceiveForeground does nothing until this flag has been set by a first activation.
        m_bEnableForeground = TRUE;
        SetFocusItem(m_nFocus, 1);
        KeepFocus();
        if (m_nScreenMode == NIP_SCREEN && m_bActivate && !noNipAnnounce) PostTarvo(WM_DMB_NIP_MODE, 0, 0);
        m_wndScreen.ClearSubtitle();
        m_wndScreen.Invalidate(FALSE);
    }
}

void CMainFrame::ActivateCheck() {
    // While the file browser is open no decision is made, and playback and m_bActivate keep their
    // state.
    if (m_pFileBrowser && m_pFileBrowser->m_hWnd) {
        StopActivateTimer();
        return;
    }
    const CString fg = ForegroundCaption();
    // Decides by window title whether the player counts as visible. The popup titles are included
    // so that a popup over the player does not pause the film.
    const bool visible = fg.CompareNoCase(u"Movara") == 0 || fg.CompareNoCase(u"Launcher_popup") == 0 ||
                         fg.CompareNoCase(u"popup") == 0 || fg.CompareNoCase(u"SoundEffectDlg") == 0;
    if (visible) {
        ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, APP_MOVARA,
                       m_nScreenMode == NIP_SCREEN ? STATE_INACTIVE : STATE_ACTIVE);
        PostTarvo(WM_TDMB_TBT, static_cast<WPARAM>(movara::TbtOf(m_nScreenMode)), 0);
        m_bActivate = TRUE;
        if (m_nScreenMode == NIP_SCREEN) PostTarvo(WM_DMB_NIP_MODE, 0, 0);
        // Waits up to 10 seconds on the rear camera's event before playback goes on, and blocks
        // this thread meanwhile. The result is not checked, so after a timeout the code simply
        // continues.
        if (m_hevtRearCamMbeClosed) ::WaitForSingleObject(m_hevtRearCamMbeClosed, 10000);
        if (m_hevtVideoMbeClosed) ResetEvent(m_hevtVideoMbeClosed);
        const bool browser = m_pFileBrowser != nullptr, setting = m_wndSetting != nullptr && m_wndSetting->m_hWnd;
        if (!browser && !setting) {
            // Remembered before the state changes, because the subtitles, the marquee and the
            // progress timer are restored whether or not playback resumes.
            const bool wasPaused = m_nCurrentState == STATE_PAUSED;
            // m_bUserPause separates the two kinds of pause: one made by the hidden branch below
            // is undone here, while one with this flag set stays.
            if (wasPaused && !m_bUserPause) {
                m_nCurrentState = STATE_PLAYING;
                m_PlayMgr.Run();
            }
            if (wasPaused) {
                CheckSubTitle();
                UpdateMarquee();
                SetTimer(TIMER_PROGRESS, 1000);
            }
            if (m_bStopped) {
                CheckSubTitle();
                UpdateMarquee();
                SetTimer(TIMER_PROGRESS, 1000);
                EndWaitCursor();
            }
        } else if (setting && m_bStopped) {
            m_bStopped = FALSE;
            if (!m_wndSetting->IsWindowVisible() && !(m_pFileBrowser && m_pFileBrowser->IsWindowVisible())) m_PlayMgr.Run();
            CheckSubTitle();
            UpdateMarquee();
            SetTimer(TIMER_PROGRESS, 1000);
            EndWaitCursor();
        }
        EndWaitCursor();
        SetFocusItem(m_nFocus, 1);
        KeepFocus();
        // A paused film keeps its picture in NIP and normal mode; in other modes the video window
        // is shown here only while playing.
        if (m_nCurrentState == STATE_PLAYING ||
            (m_nCurrentState == STATE_PAUSED && (m_nScreenMode == NIP_SCREEN || m_nScreenMode == NORMAL_SCREEN)))
            m_PlayMgr.SetShowVideoWindow(TRUE);
        m_btn[7].SetCheck(m_nCurrentState == STATE_PLAYING ? 1 : 0);
    } else {
        ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, APP_MOVARA, STATE_INACTIVE);
        PostTarvo(WM_TDMB_TBT, TBT_NORMAL, 0);
        m_bActivate = FALSE;
        // Pauses without setting m_bUserPause, which is what lets the next visible check resume by
        // itself. A film that is already paused is left alone.
        if (m_nCurrentState == STATE_PLAYING) {
            m_wndScreen.StopSubtitle();
            HideMarquee();
            m_PlayMgr.Pause();
            KillTimer(TIMER_PROGRESS);
            m_nCurrentState = STATE_PAUSED;
        }
        m_btn[7].SetCheck(0);
    }
    if (m_nScreenMode == NIP_SCREEN && m_wndNIPView.m_hWnd) m_wndNIPView.DrawPlayStatus();
    // The check runs once per activation; OnActivate starts the timer again.
    StopActivateTimer();
}

void CMainFrame::OnReceiveForeground() {
    if (!m_bEnableForeground || m_nScreenMode != NIP_SCREEN) return;
    // The navigation program is raised first and the player second, so the player ends up on top
    // with the navigation window right behind it.
    if (HWND tarvo = FindTarvo()) ::SetForegroundWindow(tarvo);
    SetForegroundWindow();
    // The posted message goes through OnActivate, which restarts the activation timer and so
    // brings about a new visibility check.
    PostMessage(WM_ACTIVATE, WA_INACTIVE, 0);
}

void CMainFrame::OnVideoExecute() {
    // Nothing to do if the player is already in front.
    if (ForegroundCaption() == CString(u"Movara")) return;
    if (m_nScreenMode == NIP_SCREEN)
        if (HWND tarvo = FindTarvo()) ::SetForegroundWindow(tarvo);
    SetForegroundWindow();
    PostMessage(WM_ACTIVATE, WA_INACTIVE, 0);
}

// ---- the navigation program ----
void CMainFrame::OnTarvoStartMent(LPARAM duration) {
    DWORD multi = 0;
    ReadMultiVolumeSetting(&multi);
    if (multi == 0) return;
    DWORD mute = 0;
    ReadMuteSetting(&mute);
    // Only the output is lowered. m_nVolume keeps the chosen level, which OnTarvoStopMent needs to
    // bring it back. Levels of 4 or less are already quiet enough and stay.
    if (mute != 1 && movara::ClampVolume(m_nVolume) > 4) m_PlayMgr.SetVolume(4);
    // The announcement's length comes from another program: a negative one ends at once, and
    // no timer runs longer than the timer limit.
    const long long ms = std::clamp<long long>(static_cast<long long>(static_cast<LONG>(duration)), 0, 0x7FFFFFFF);
    SetTimer(TIMER_MENT, static_cast<UINT>(ms));
}

void CMainFrame::OnTarvoStopMent() {
    KillTimer(TIMER_MENT);
    const int volume = movara::ClampVolume(m_nVolume);
    // Levels below 5 were not lowered when the announcement began, so there is nothing to raise.
    if (volume < 5) return;
    // Raises the sound in steps instead of one jump: for volume 7 it sets 4, 5, 6 and 7 with 50 ms
    // after each. The thread is blocked for that time, about 200 ms here.
    for (int level = 4; level <= volume; ++level) {
        m_PlayMgr.SetVolume(level);
        ::Sleep(50);
    }
}

void CMainFrame::OnTarvoExit() {
    // The frame and the screen window each hold a screen mode, and both must change together.
    m_nScreenMode = NORMAL_SCREEN;
    m_wndScreen.m_nScreenMode = NORMAL_SCREEN;
    m_wndScreen.SetSize(NORMAL_SCREEN);
    SetForegroundWindow();
    DrawProgress();
    StartActivateTimer();
    m_bTarvoSeen = FALSE;
}

void CMainFrame::OnStartTarvoForMusicPip() {
    if (!FindTarvo()) return;
    m_PlayMgr.SetShowVideoWindow(FALSE);
    // Set before the rear camera test, so the mode is already NIP when the camera ends, even
    // though the layout is not touched now.
    m_nScreenMode = NIP_SCREEN;
    if (m_bRearCam) return;
    const bool browserVisible = m_pFileBrowser && m_pFileBrowser->m_hWnd && m_pFileBrowser->IsWindowVisible();
    const bool settingVisible = m_wndSetting && m_wndSetting->m_hWnd && m_wndSetting->IsWindowVisible();
    // With the browser or the settings visible the screen window keeps its size. OnBrowserClose
    // and OnSettingClose apply m_nScreenMode later.
    if (!browserVisible && !settingVisible) {
        m_wndScreen.m_nScreenMode = NIP_SCREEN;
        m_wndScreen.SetSize(NIP_SCREEN);
    }
    if (m_wndNIPView.m_hWnd) {
        m_wndNIPView.DrawTitle();
        m_wndNIPView.DrawTimes();
        m_wndNIPView.DrawProgress();
    }
    PostTarvo(WM_DMB_NIP_MODE, 0, 0);
    SetForegroundWindow();
    m_nFocus = 1;
    SetFocusItem(1, 1);
}

LRESULT CMainFrame::OnAppState(WPARAM wParam, LPARAM lParam) {
    OnReceiveRearCamEnd(wParam, lParam);
    return 0;
}
LRESULT CMainFrame::OnRearCamExecute(WPARAM, LPARAM) {
    OnReceiveRearCamEvent();
    return 0;
}
LRESULT CMainFrame::OnForegroundMsg(WPARAM, LPARAM) {
    OnReceiveForeground();
    return 0;
}
LRESULT CMainFrame::OnAcModeOn(WPARAM, LPARAM) {
    m_bACMode = TRUE;
    return 0;
}
LRESULT CMainFrame::OnAcModeOff(WPARAM, LPARAM) {
    m_bACMode = FALSE;
    return 0;
}
LRESULT CMainFrame::OnTarvoExitMsg(WPARAM, LPARAM) {
    OnTarvoExit();
    return 0;
}
LRESULT CMainFrame::OnTarvoStartMentMsg(WPARAM, LPARAM lParam) {
    // The length of the announcement arrives in lParam, in milliseconds.
    OnTarvoStartMent(lParam);
    return 0;
}
LRESULT CMainFrame::OnTarvoStopMentMsg(WPARAM, LPARAM) {
    OnTarvoStopMent();
    return 0;
}
LRESULT CMainFrame::OnTarvoNipDmb(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnStartTarvoForMusicPipMsg(WPARAM, LPARAM) {
    OnStartTarvoForMusicPip();
    return 0;
}
LRESULT CMainFrame::OnPlayerCtrl(WPARAM wParam, LPARAM lParam) { return OnPlayerCtrlMsg(wParam, lParam); }

// ---- the player's own windows ----
void CMainFrame::OnSettingClose() {
    m_bSettingClosed = TRUE;
    const bool wasPaused = m_nCurrentState == STATE_PAUSED;
    // Follows the same rule as ActivateCheck: a pause with m_bUserPause set outlasts the settings
    // window.
    if (wasPaused && !m_bUserPause) {
        m_PlayMgr.Run();
        m_nCurrentState = STATE_PLAYING;
    }
    if (wasPaused) {
        UpdateMarquee();
        m_btn[7].SetCheck(m_nCurrentState == STATE_PLAYING ? 1 : 0);
        SetTimer(TIMER_PROGRESS, 1000);
    }
    CheckSubTitle();
    KeepFocus();
    if (m_nFocus > 2) m_btn[m_nFocus - 2].SetBtnFocus(TRUE);
    m_wndScreen.SetSize(m_nScreenMode);
    m_nFocus = 1;
    SetFocusItem(1, 1);
}

void CMainFrame::OnBrowserClose() {
    // Changes made to the list in the browser are written to disk when it closes.
    m_PlayList.SaveFile(kPlayListPath);
    m_wndScreen.SetSize(m_nScreenMode);
    m_nFocus = 1;
    SetFocusItem(1, 1);
    m_bBrowserClosed = TRUE;
    ShowIdlePicture();
}

// Commands that return are finished in their case; those that break have changed m_nVolume and go
// on to ApplyVolumeChange.
LRESULT CMainFrame::OnPlayerCtrlMsg(WPARAM command, LPARAM value) {
    if (command > 29) return 0;
    switch (command) {
    case PCMD_PLAYPAUSE: PlayFile(0); return 0;
    case PCMD_PREV: Prev(1); return 0;
    case PCMD_NEXT: Next(2); return 0;
    case PCMD_SEEK_X: SeekByX(static_cast<int>(value)); return 0;
    case PCMD_SET_VOLUME: m_nVolume = movara::ClampVolume(static_cast<int>(value)); break;
    case PCMD_TOGGLE_VOLUMEBAR:
        if (m_wndNIPView.m_hWnd) {
            m_wndNIPView.ToggleVolumeBar();
            m_wndNIPView.UpdateVolume();
        }
        return 0;
    // The stored volume is clamped before the step and the result is limited again, so 20 stays 20
    // here and 0 stays 0 in the next case.
    case PCMD_VOLUME_UP: m_nVolume = std::min(movara::ClampVolume(m_nVolume) + 1, 20); break;
    case PCMD_VOLUME_DOWN: m_nVolume = std::max(movara::ClampVolume(m_nVolume) - 1, 0); break;
    case PCMD_MUTE:
        // The flag flips only in AC mode. Otherwise the broadcast repeats the present value.
        if (m_bACMode) m_bMute = !m_bMute;
        if (m_wndNIPView.m_hWnd) m_wndNIPView.UpdateMute();
        ::PostMessageW(HWND_BROADCAST, WM_APP_REQ_MUTE, m_bMute ? 1 : 0, 0);
        return 0;
    // Posted, so this handler returns before the frame starts to close.
    case PCMD_CLOSE: PostMessage(WM_CLOSE); return 0;
    case PCMD_RUN_MULTI: ::PostMessageW(HWND_BROADCAST, WM_RUN_MULTI, 1, 0); return 0;
    default: return 0;
    }
    ApplyVolumeChange();
    return 0;
}

void CMainFrame::ApplyVolumeChange() {
    // Expects m_nVolume to be set already, then brings the sound, the button and the NIP view into
    // line with it.
    m_PlayMgr.SetVolume(m_nVolume);
    UpdateVolumeBtn();
    if (m_wndNIPView.m_hWnd) m_wndNIPView.UpdateVolume();
}

LRESULT CMainFrame::OnFbCommand(WPARAM command, LPARAM lParam) {
    const int count = m_PlayList.GetCount();
    // The index comes with the message and the list may have changed since, so each case that uses
    // it checks the range first.
    const int index = static_cast<int>(lParam);
    switch (command) {
    case CMD_FB_MOVE_UP:
        // Moving up needs a row above: in a list of 5, indexes 1 to 4 pass. Moving down accepts 0
        // to 3.
        if (index < 1 || index >= count) return 0;
        m_PlayList.SwapItems(FALSE, static_cast<UINT>(index), static_cast<UINT>(index - 1));
        if (m_pFileBrowser && m_pFileBrowser->m_hWnd) m_pFileBrowser->MovePlayListRowUp();
        // Unlike MoveListItem, the current position is not adjusted by hand here; RefreshList
        // finds it again by path.
        RefreshList();
        return 0;
    case CMD_FB_MOVE_DOWN:
        if (index < 0 || index + 1 >= count) return 0;
        m_PlayList.SwapItems(FALSE, static_cast<UINT>(index), static_cast<UINT>(index + 1));
        if (m_pFileBrowser && m_pFileBrowser->m_hWnd) m_pFileBrowser->MovePlayListRowDown();
        RefreshList();
        return 0;
    case CMD_FB_PLAY:
        if (!movara::ValidIndex(index, count)) return 0;
        m_wndScreen.SetSize(m_nScreenMode);
        // Same order as a double click in the list: stop the old file, set position and path, then
        // play. The browser is closed last, by a posted message.
        m_nCurrentState = STATE_STOPPED;
        m_PlayMgr.Stop();
        m_wndScreen.StopSubtitle();
        m_nCurrentPos = index;
        m_strCurrentFile = PathAt(index);
        m_listPlay.SetCurSel(index, 0, 0, FALSE);
        m_listPlay.UpdateList(TRUE, TRUE);
        PlayFile(-1);
        if (m_pFileBrowser && m_pFileBrowser->m_hWnd) m_pFileBrowser->PostMessage(WM_CLOSE);
        return 0;
    case CMD_FB_STOP: StopForBrowser(); return 0;
    case CMD_FB_PLAYLIST_CHANGED: RefreshList(); return 0;
    case CMD_FB_CLOSING:
        // An empty list leaves nothing to play, so position and path are reset and the marquee is
        // updated to match.
        if (count == 0) {
            m_nCurrentPos = 0;
            m_strCurrentFile.Empty();
            UpdateMarquee();
        } else {
            // With no current file, the entry at the current position is chosen, or the first one
            // if that position is out of range. It is selected but not started.
            if (m_strCurrentFile.IsEmpty()) {
                if (!movara::ValidIndex(m_nCurrentPos, count)) m_nCurrentPos = 0;
                m_listPlay.SetCurSel(m_nCurrentPos, 0, 0, FALSE);
                m_strCurrentFile = PathAt(m_nCurrentPos);
                UpdateMarquee();
            }
            const bool wasPaused = m_nCurrentState == STATE_PAUSED;
            if (wasPaused && !m_bUserPause) {
                m_PlayMgr.Run();
                m_nCurrentState = STATE_PLAYING;
            }
            if (wasPaused) {
                UpdateMarquee();
                SetTimer(TIMER_PROGRESS, 1000);
            }
            // Subtitles are checked again only if playback is running and they are switched on.
            if (m_nCurrentState == STATE_PLAYING && m_bUseSubTitle) CheckSubTitle();
        }
        SetFocusItem(m_nFocus, 1);
        KeepFocus();
        return 0;
    default: return 0;
    }
}
