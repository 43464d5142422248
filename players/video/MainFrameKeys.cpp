// CMainFrame: keys and remote keys (the focus ring of sixteen items, volume keys, the routing to the
// browser, the options, the volume window and the compact view) and the fourteen buttons' commands.
#include "common/ui/RegHelpers.h"
#include "platform/core/clock.h"
#include "platform/registry/registry.h"
#include "players/video/MainFrame.h"
#include "players/video/PlayLogic.h"

// Tests the window handles and not just the pointers, because an object whose window has closed
// stays until the next key-up. Most button commands return at once while this is true, so they do
// not act behind the window in front.
bool CMainFrame::BrowserOrSettingExists() const {
    return (m_pFileBrowser && m_pFileBrowser->m_hWnd) || (m_wndSetting && m_wndSetting->m_hWnd);
}

// Reads whether the remote control moves a focus mark. At creation a missing key leaves type at 0,
// which turns the focus on; on later calls a missing key leaves the present setting alone.
void CMainFrame::ReadRemoconType(bool atCreation) {
    HKEY key = nullptr;
    // Opening the key only shows that it exists. The handle is closed at once, and ReadRegDWORD is
    // given the path again.
    const bool open = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegRemocon, 0, 0, &key) == ERROR_SUCCESS && key;
    if (open) RegCloseKey(key);
    if (!open && !atCreation) return;
    DWORD type = 0;
    if (open) ReadRegDWORD(HKEY_LOCAL_MACHINE, &type, kRegRemocon, u"Type");
    m_bKeyFocus = type == 2 ? FALSE : TRUE;
    for (CUBtn& b : m_btn) {
        // A button that still has the mark loses it here, otherwise it would keep a mark that the
        // keys can no longer move.
        if (!m_bKeyFocus && b.IsFocus()) b.SetBtnFocus(FALSE);
        b.m_bFocusable = m_bKeyFocus;
    }
}

// ---- the focus ring ----
void CMainFrame::SetFocusItem(int index, int forward) {
    if (index < 0 || index > 15) return;
    // Not while one of the player's own questions is open (the frame's activation and its
    // activation check run under it): the mark and the keyboard belong to the question's answer,
    // and a second mark behind it left the keys' target unclear.
    if (m_bPopUpOpen) return;
    if (index == 0) {
        m_btn[0].SetBtnFocus(TRUE);
    } else if (index == 1) {
        if (m_wndScreen.m_hWnd) {
            // The screen window gets the current mode before it is focused and repainted, so that
            // it does not work with an old one.
            m_wndScreen.m_nScreenMode = m_nScreenMode;
            m_wndScreen.SetFocus();
            m_wndScreen.Invalidate(FALSE);
        }
        DrawListTitle(FALSE);
    } else if (index == 2) {
        if (m_listPlay.m_hWnd) m_listPlay.SetFocus();
        DrawListTitle(TRUE);
    } else {
        if (m_btn[index - 2].IsBtnEnabled()) {
            m_btn[index - 2].SetBtnFocus(TRUE);
        } else {
            // A disabled button passes the focus to its neighbour. If item 12, the subtitle
            // button, is disabled, moving right ends on 13 and moving left on 11.
            m_nFocus = index + (forward == 1 ? 1 : -1);
            // Item 15 has no successor. Without the limit, 15 + 1 would address m_btn[14], one
            // past the end of the array.
            if (m_nFocus > 15) m_nFocus = 15;
            if (m_nFocus >= 3) m_btn[m_nFocus - 2].SetBtnFocus(TRUE);
        }
        DrawListTitle(FALSE);
    }
}

// Called after a button command so that the mark is visible and its 10 seconds start again.
// m_nFocus must be set before the call, because a hidden mark is put back on that item.
void CMainFrame::KeepFocus() {
    if (m_bFocusHidden) {
        m_bFocusHidden = FALSE;
        SetFocusItem(m_nFocus, 1);
    }
    KillTimer(TIMER_HIDE_FOCUS);
    SetTimer(TIMER_HIDE_FOCUS, 10000);
}

// Inside the list the key moves the selection and the focus stays on item 2. Elsewhere
// movara::FocusDown names the next item.
void CMainFrame::MoveFocusDown(int index) {
    if (index == 2) {
        m_listPlay.MoveSelDown(1);
        return;
    }
    m_nFocus = movara::FocusDown(index);
    if (m_nFocus == 1) {
        SetFocusItem(1, 1);
    } else if (m_nFocus >= 3) {
        m_btn[m_nFocus - 2].SetBtnFocus(TRUE);
        DrawListTitle(FALSE);
    }
}

// The counterpart of MoveFocusDown. The focus can also enter the list here, through SetFocusItem,
// which gives it the keyboard and the highlighted title.
void CMainFrame::MoveFocusUp(int index) {
    if (index == 2) {
        m_listPlay.MoveSelUp(1);
        return;
    }
    m_nFocus = movara::FocusUp(index);
    if (m_nFocus == 1 || m_nFocus == 2) {
        SetFocusItem(m_nFocus, 1);
    } else if (m_nFocus >= 3) {
        m_btn[m_nFocus - 2].SetBtnFocus(TRUE);
        DrawListTitle(FALSE);
    }
}

// Runs on the release of Return. Only the screen window and the list have an action here; for the
// other items the call just puts the focus back.
void CMainFrame::ActivateFocusItem(int index) {
    if (index == 1) {
        m_wndScreen.CycleScreenMode();
        m_wndScreen.SetFocus();
    } else if (index == 2) {
        // The old film, its state and its subtitles are stopped before another row is taken.
        // PlayFile(-1) is given no row, so the choice is left for it in m_nCurrentPos and
        // m_strCurrentFile.
        m_nCurrentState = STATE_STOPPED;
        m_PlayMgr.Stop();
        m_wndScreen.StopSubtitle();
        m_nCurrentPos = m_listPlay.GetCurSel();
        // Without a selection the index is negative, and playback stays stopped.
        if (m_nCurrentPos >= 0) {
            m_strCurrentFile = PathAt(m_nCurrentPos);
            PlayFile(-1);
        }
    }
    SetFocusItem(index, 1);
}

// ---- keys ----
void CMainFrame::VolumeKey(int delta, bool fromArrows) {
    // The inner clamp makes the step start from a valid level even if m_nVolume was out of range;
    // the outer one makes a further step at either limit change nothing.
    m_nVolume = movara::ClampVolume(movara::ClampVolume(m_nVolume) + delta);
    if (m_pVolumeWnd && m_pVolumeWnd->m_hWnd) {
        m_pVolumeWnd->m_nLevel = m_nVolume;
        m_pVolumeWnd->Refresh();
    }
    SaveVolume();
    m_PlayMgr.SetVolume(m_nVolume);
    UpdateVolumeBtn();
    m_wndVolumePopUp.m_nLayout = m_nScreenMode;
    if (!fromArrows && m_wndNIPView.m_hWnd) m_wndNIPView.UpdateVolume();
    if (m_wndVolumePopUp.m_hWnd) {
        // The pop-up is centred and redrawn before it is shown, so no old level appears. It is
        // then raised with SWP_NOACTIVATE, which leaves the active window as it is.
        m_wndVolumePopUp.CenterWindow();
        m_wndVolumePopUp.Refresh();
        m_wndVolumePopUp.ShowWindow(SW_SHOW);
        ::SetWindowPos(m_wndVolumePopUp.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Offers the key to one receiver after another: the browser, the options window, then the volume
// window, the compact view and the focus ring. The order matters, because a window in front has to
// get the key before anything behind it.
BOOL CMainFrame::OnKeyDownMsg(MSG* msg) {
    const UINT vk = static_cast<UINT>(msg->wParam);
    if (m_pFileBrowser && m_pFileBrowser->m_hWnd) {
        m_pFileBrowser->HandleKey(vk);
        return TRUE;
    }
    if (m_wndSetting && m_wndSetting->m_hWnd) {
        m_wndSetting->ProcessKey(msg);
        return TRUE;
    }
    // The codes VK_LEFT, VK_UP, VK_RIGHT and VK_DOWN are consecutive, 37 to 40, so one range test
    // covers the four arrows.
    const bool arrow = vk >= VK_LEFT && vk <= VK_DOWN;
    // In these two modes the arrows are swallowed before the timer code below, so they neither
    // move the focus nor restart the hide timer.
    if ((m_nScreenMode == SCREEN43 || m_nScreenMode == FULL_SCREEN) && arrow) return TRUE;
    const bool nav = arrow || vk == VK_RETURN || vk == 215 || vk == 216;
    const bool nip = m_nScreenMode == NIP_SCREEN && m_wndNIPView.m_hWnd;
    if (nav) {
        // While the mark is hidden, the first navigation key press only brings it back and does
        // not move it. In the compact view the key goes to that view instead.
        if (m_bFocusHidden) {
            m_bFocusHidden = FALSE;
            KillTimer(TIMER_HIDE_FOCUS);
            SetTimer(TIMER_HIDE_FOCUS, 10000);
            if (nip) m_wndNIPView.ProcessKey(vk);
            else SetFocusItem(m_nFocus, 1);
            return TRUE;
        }
        KillTimer(TIMER_HIDE_FOCUS);
        SetTimer(TIMER_HIDE_FOCUS, 10000);
    }
    const bool volumeWnd = m_pVolumeWnd && m_pVolumeWnd->m_hWnd;
    switch (vk) {
    case VK_VOLUME_UP: VolumeKey(+1, false); return TRUE;
    case VK_VOLUME_DOWN: VolumeKey(-1, false); return TRUE;
    case VK_UP:
    case VK_DOWN:
        // Without key focus there is no mark to move, so up and down change the volume by one
        // step.
        if (!m_bKeyFocus) {
            VolumeKey(vk == VK_UP ? +1 : -1, true);
            return TRUE;
        }
        if (volumeWnd) {
            m_pVolumeWnd->ProcessKey(vk);
            return TRUE;
        }
        if (nip) {
            m_wndNIPView.ProcessKey(vk);
            return TRUE;
        }
        if (vk == VK_UP) MoveFocusUp(m_nFocus);
        else MoveFocusDown(m_nFocus);
        return FALSE;
    case VK_LEFT:
    case 215:
    case VK_RIGHT:
    case 216: {
        if (!m_bKeyFocus) return FALSE;
        const bool left = vk == VK_LEFT || vk == 215;
        if (volumeWnd) {
            // Left and right both close the volume window. The frame's focus moves as well only
            // when the window's own focus index is 3.
            if (m_pVolumeWnd->m_nFocusIndex == 3) {
                if (left) {
                    m_nFocus = movara::FocusLeft(m_nFocus, 215);
                    SetFocusItem(m_nFocus, 0);
                } else {
                    m_nFocus = movara::FocusRight(m_nFocus, 216);
                }
            }
            CloseVolumeWnd();
            return TRUE;
        }
        if (nip) {
            m_wndNIPView.ProcessKey(vk);
            return TRUE;
        }
        // The last argument tells SetFocusItem which way to pass over a disabled button: 0 towards
        // lower indexes for left, 1 towards higher ones for right.
        if (left) {
            m_nFocus = movara::FocusLeft(m_nFocus, vk);
            SetFocusItem(m_nFocus, 0);
        } else {
            m_nFocus = movara::FocusRight(m_nFocus, vk);
            SetFocusItem(m_nFocus, 1);
        }
        return FALSE;
    }
    // The press of 198 or 199 moves the list selection; the release of the same key calls Prev(-1)
    // or Next(-1) in OnKeyUpMsg.
    case 198:
        m_listPlay.MoveSelUp(1);
        m_listPlay.SetFocus();
        return FALSE;
    case 199:
        m_listPlay.MoveSelDown(1);
        return FALSE;
    default: return FALSE;
    }
}

// Commands run on the release of a key, while OnKeyDownMsg handles focus, selection and volume.
// Closed windows are cleaned up first, and the key then goes through one of two tables chosen by
// m_bKeyFocus.
BOOL CMainFrame::OnKeyUpMsg(MSG* msg) {
    const UINT vk = static_cast<UINT>(msg->wParam);
    // A browser or options window that has closed is let go at the next key-up; the release of
    // the key that closed it goes nowhere, any other key-up works again.
    if (m_pFileBrowser) {
        if (m_pFileBrowser->m_hWnd) return TRUE;
        m_pFileBrowser.reset();
        m_bBrowserClosed = FALSE;
        // Without this return, the 214 that closed the browser would go on to OnBtnClose below and
        // close the player too.
        if (vk == 214) return TRUE;
    }
    if (m_wndSetting) {
        if (m_wndSetting->m_hWnd) {
            m_wndSetting->ProcessKey(msg);
            return TRUE;
        }
        m_wndSetting.reset();
        m_bSettingClosed = FALSE;
        // The options window has two such keys, 209 and 214, and both lead to OnBtnClose in the
        // table below.
        if (vk == 209 || vk == 214) return TRUE;
    }
    if (vk == VK_RETURN) {
        // If the mark is still hidden at the release, Return only shows it again and the item is
        // not activated.
        if (m_bFocusHidden) {
            m_bFocusHidden = FALSE;
            ::Sleep(10);
            SetFocusItem(m_nFocus, 1);
            KillTimer(TIMER_HIDE_FOCUS);
            SetTimer(TIMER_HIDE_FOCUS, 10000);
            return TRUE;
        }
        KillTimer(TIMER_HIDE_FOCUS);
        SetTimer(TIMER_HIDE_FOCUS, 10000);
    }
    // With key focus, Return acts on the focused item. Without it, Return plays, and left and
    // right change the track, since no item can be chosen.
    if (m_bKeyFocus) {
        switch (vk) {
        case VK_RETURN: ActivateFocusItem(m_nFocus); break;
        case 194: OpenBrowser(); break;
        case 198: case 200: case 210: Prev(-1); break;
        case 199: case 203: case 211: Next(-1); break;
        case 201:
            PlayFile(-1);
            // Drawn after PlayFile, so that the compact view shows the state the call has left.
            if (m_wndNIPView.m_hWnd) m_wndNIPView.DrawPlayStatus();
            break;
        case 204: StopByKey(); break;
        // Returns at once, so that no focus is set on a frame that has just been asked to close.
        case 209: case 214: OnBtnClose(); return TRUE;
        default: break;
        }
    } else {
        switch (vk) {
        case VK_RETURN: PlayFile(-1); break;
        case 194: OpenBrowser(); break;
        case VK_LEFT: case 198: case 210: Prev(-1); break;
        case VK_RIGHT: case 199: case 211: Next(-1); break;
        default: break;
        }
    }
    // The volume window and the compact view keep the focus for themselves, so the frame does not
    // take it back after the key.
    if ((m_pVolumeWnd && m_pVolumeWnd->m_hWnd) || m_nScreenMode == NIP_SCREEN) return TRUE;
    if (m_bFocusHidden) return FALSE;
    SetFocusItem(m_nFocus, 1);
    return FALSE;
}

// ---- buttons ----
void CMainFrame::OnButton(UINT id) {
    switch (id) {
    case IDC_BTN_CLOSE: OnBtnClose(); break;
    case IDC_BTN_PAGEUP: OnBtnPageUp(); break;
    case IDC_BTN_UP: OnBtnUp(); break;
    case IDC_BTN_DOWN: OnBtnDown(); break;
    case IDC_BTN_PAGEDOWN: OnBtnPageDown(); break;
    case IDC_BTN_SETTING: OnBtnSetting(); break;
    case IDC_BTN_PREV: OnBtnPrevCmd(); break;
    case IDC_BTN_PLAY: OnBtnPlay(); break;
    case IDC_BTN_NEXT: OnBtnNextCmd(); break;
    case IDC_BTN_OPEN: OnBtnOpen(); break;
    case IDC_BTN_SUBTITLE: OnBtnSubTitle(); break;
    case IDC_BTN_TARVO: OnBtnTarvo(); break;
    case IDC_BTN_VOLUME: OnBtnVolume(); break;
    case IDC_BTN_MULTI: OnBtnMulti(); break;
    default: break;
    }
}

// WM_CLOSE is posted, not sent, so the key or button handler that led here has returned before the
// frame starts to close.
void CMainFrame::OnBtnClose() {
    if (BrowserOrSettingExists()) return;
    HideVolumeWndIfVisible();
    PostMessage(WM_CLOSE);
}

void CMainFrame::OnBtnPageUp() {
    if (BrowserOrSettingExists()) return;
    // Item 3 is this button, m_btn[1]. Storing it first lets KeepFocus put a hidden mark on the
    // button that was pressed.
    m_nFocus = 3;
    m_listPlay.PageUp(0);
    KeepFocus();
}

void CMainFrame::OnBtnPageDown() {
    if (BrowserOrSettingExists()) return;
    m_nFocus = 6;
    m_listPlay.PageDown(0);
    KeepFocus();
}

void CMainFrame::OnBtnUp() {
    if (BrowserOrSettingExists()) return;
    MoveListItem(true);
}

void CMainFrame::OnBtnDown() {
    if (BrowserOrSettingExists()) return;
    MoveListItem(false);
}

void CMainFrame::OnBtnPrevCmd() { OnBtnPrev(); }
void CMainFrame::OnBtnNextCmd() { OnBtnNext(); }

void CMainFrame::OnBtnPlay() {
    if (BrowserOrSettingExists()) return;
    m_nFocus = 9;
    HideVolumeWndIfVisible();
    CloseVolumeWnd();
    PlayFile(-1);
    KeepFocus();
}

void CMainFrame::OnBtnOpen() {
    if (BrowserOrSettingExists()) return;
    m_nFocus = 11;
    HideVolumeWndIfVisible();
    CloseVolumeWnd();
    OpenBrowser();
}

// If the other program has a visible window, the player changes to the compact view. Otherwise a
// message posted to the top-level windows asks for the program to be started.
void CMainFrame::OnBtnTarvo() {
    m_nFocus = 13;
    HideVolumeWndIfVisible();
    CloseVolumeWnd();
    KeepFocus();
    HWND tarvo = FindTarvo();
    if (tarvo && ::IsWindowVisible(tarvo)) {
        // Both copies of the mode are set before SetSize, so that the frame and the screen window
        // agree while the picture is resized.
        m_nScreenMode = NIP_SCREEN;
        m_wndScreen.m_nScreenMode = NIP_SCREEN;
        m_wndScreen.SetSize(NIP_SCREEN);
        m_wndScreen.DrawIdleImage(1);
        // The focus leaves the button for the screen window. SetFocusItem does not store the
        // index, so m_nFocus is set here as well.
        m_nFocus = 1;
        SetFocusItem(1, 1);
    } else {
        ::PostMessageW(HWND_BROADCAST, WM_DMB_RUN_TARVO, 0, 0);
    }
}

void CMainFrame::OnBtnVolume() {
    if (BrowserOrSettingExists()) return;
    m_nFocus = 14;
    KeepFocus();
    // A second press closes the window. The pointer alone decides this, which is why a failed
    // Create below must reset it: otherwise the next press would try to close instead of open.
    if (m_pVolumeWnd) {
        CloseVolumeWnd();
        return;
    }
    m_pVolumeWnd = std::make_unique<CVolumeWnd>(this);
    if (!m_pVolumeWnd->Create(this)) {
        m_pVolumeWnd.reset();
        return;
    }
    // The level is set and drawn before ShowWindow, so the window does not appear with another
    // value.
    m_pVolumeWnd->m_nLevel = movara::ClampVolume(m_nVolume);
    m_pVolumeWnd->DrawVolume();
    m_pVolumeWnd->m_bVisible = TRUE;
    m_pVolumeWnd->ShowWindow(SW_SHOW);
}

void CMainFrame::OnBtnMulti() {
    if (BrowserOrSettingExists()) return;
    m_nFocus = 15;
    HideVolumeWndIfVisible();
    CloseVolumeWnd();
    KeepFocus();
    ::PostMessageW(HWND_BROADCAST, WM_RUN_MULTI, 1, 0);
}

void CMainFrame::OpenBrowser() {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 800, 480, SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
    // Only a running film is paused, so one that is stopped or paused already keeps its state. The
    // subtitles, the marquee and the progress timer stop with it, as in OnBtnSetting.
    if (m_nCurrentState == STATE_PLAYING) {
        m_nCurrentState = STATE_PAUSED;
        m_PlayMgr.Pause();
        m_wndScreen.StopSubtitle();
        HideMarquee();
        KillTimer(TIMER_PROGRESS);
    }
    // SendMessage returns only after the old browser window has handled WM_CLOSE, so the object is
    // not deleted before its window has dealt with the message.
    if (m_pFileBrowser && m_pFileBrowser->m_hWnd) m_pFileBrowser->SendMessage(WM_CLOSE);
    m_pFileBrowser.reset();
    PostTarvo(WM_TDMB_TBT, TBT_NORMAL, 0);
    m_pFileBrowser = std::make_unique<CFileBrowser>(this, VideoBrowserConfig());
    if (!m_pFileBrowser->Create(this, RECT{0, 0, 800, 480}, IDW_FILEBROWSER)) {
        // A browser that could not be created is dropped at once, so that no object without a
        // window is left behind.
        m_pFileBrowser.reset();
        return;
    }
    ::SetWindowPos(m_pFileBrowser->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    m_bBrowserClosed = FALSE;
}

void CMainFrame::OnBtnSetting() {
    if (BrowserOrSettingExists()) return;
    HideVolumeWndIfVisible();
    // The check above returns before the wait cursor is set. From here there is no early return,
    // so EndWaitCursor at the end matches this call.
    BeginWaitCursor();
    m_nFocus = 7;
    CloseVolumeWnd();
    // The old object is destroyed first. The assignment alone would construct the new one while
    // the old one still existed.
    m_wndSetting.reset();
    m_wndSetting = std::make_unique<CSettingWnd>(this);
    if (!m_wndSetting->Create(this)) m_wndSetting.reset();
    m_bSettingClosed = FALSE;
    if (m_nCurrentState == STATE_PLAYING) {
        m_nCurrentState = STATE_PAUSED;
        m_PlayMgr.Pause();
        m_wndScreen.StopSubtitle();
        HideMarquee();
        KillTimer(TIMER_PROGRESS);
    }
    // The mark must not time out behind the options window.
    KillTimer(TIMER_HIDE_FOCUS);
    EndWaitCursor();
}
