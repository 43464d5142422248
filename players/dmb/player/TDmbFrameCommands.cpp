// CTDmbMainFrame: the buttons' commands, the keys, the focus moves of the normal view, and the
// volume and mute handling.
#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"
#include "players/dmb/player/FrameRules.h"
#include "players/dmb/player/PlayerDialogs.h"
#include "players/dmb/player/TDmbMainFrame.h"

void CTDmbMainFrame::BuildKeyNav() {
    auto b = [this](UINT id) -> CWnd* { return Button(id); };
    CWnd* s = &m_wndScreen;
    CWnd* l = &m_lstChannel;
    // Every neighbour named here has a row of its own. One without a row would trap the focus,
    // because MoveFocus returns when it finds no entry for the focused control.
    m_keyNav = {
        {b(101), b(107), s, b(107), b(110)},      {s, b(101), b(108), b(101), b(102)},
        {b(108), s, b(109), b(101), l},           {b(109), b(108), l, b(101), l},
        {l, b(109), b(110), b(108), b(102)},      {b(110), l, b(102), b(101), b(112)},
        {b(112), l, b(102), b(110), b(113)},      {b(113), l, b(102), b(112), b(111)},
        {b(111), l, b(102), b(113), b(107)},      {b(102), b(111), b(104), s, b(101)},
        {b(104), b(102), b(105), s, b(101)},      {b(105), b(104), b(106), l, b(101)},
        {b(106), b(105), b(107), l, b(101)},      {b(107), b(106), b(101), b(111), b(101)},
    };
}

// Finds the row of m_pFocusCtrl and follows the key's direction. A null neighbour leaves the focus
// where it is, and SetFocus is then called for the same control again.
void CTDmbMainFrame::MoveFocus(UINT key) {
    const KEYNAVENTRY* entry = nullptr;
    for (const KEYNAVENTRY& e : m_keyNav)
        if (e.control == m_pFocusCtrl) entry = &e;
    if (!entry) return;
    CWnd* next = nullptr;
    const bool onList = m_pFocusCtrl == &m_lstChannel;
    switch (key) {
        case 37: next = entry->left; break;
        case 39: next = entry->right; break;
        case 38:
            if (onList && m_lstChannel.GetCurSel() > 0) {
                m_lstChannel.MoveSelUp(1);
                return;
            }
            next = entry->up;
            break;
        case 40:
            // Inside the list, up and down move the selection, and the focus leaves only at the
            // ends. With five rows, down on row 3 selects row 4, and down on row 4 goes to the
            // neighbour below.
            if (onList && m_lstChannel.GetCurSel() >= 0 && m_lstChannel.GetCurSel() < m_lstChannel.GetCount() - 1) {
                m_lstChannel.MoveSelDown(1);
                return;
            }
            next = entry->down;
            break;
        case 215:
            // Keys 215 and 216 walk the buttons 110, 112, 113 and 111 one by one, 216 in this
            // order and 215 backwards. Past either end, and on other controls, they act as left
            // and right.
            next = m_pFocusCtrl == Button(111) ? Button(113) : m_pFocusCtrl == Button(113) ? Button(112)
                 : m_pFocusCtrl == Button(112) ? Button(110) : entry->left;
            break;
        case 216:
            next = m_pFocusCtrl == Button(110) ? Button(112) : m_pFocusCtrl == Button(112) ? Button(113)
                 : m_pFocusCtrl == Button(113) ? Button(111) : entry->right;
            break;
        default: return;
    }
    if (next) m_pFocusCtrl = next;
    if (m_pFocusCtrl && m_pFocusCtrl->m_hWnd) m_pFocusCtrl->SetFocus();
    TDmbLog("[TDMB] CTDmbMainFrame::MoveFocus> %d", m_pFocusCtrl && m_pFocusCtrl->m_hWnd ? ::GetDlgCtrlID(m_pFocusCtrl->m_hWnd) : 0);
}

// Gives the keyboard focus to the control remembered for the present screen size. Size 2 also
// resets the memory of the other two small views to the screen, so they start from there next
// time.
void CTDmbMainFrame::RestoreFocus() {
    CWnd* target = nullptr;
    switch (g_Doc.m_eScreenSize) {
        case 0: target = m_pFocusCtrl; break;
        case 1: target = m_wndNip.m_pFocus; break;
        case 2:
            m_wndNip.m_pFocus = &m_wndScreen;
            m_wndControl.m_pFocusCtrl = &m_wndScreen;
            target = &m_wndScreen;
            break;
        case 3: target = m_wndControl.m_pFocusCtrl; break;
        default: target = &m_wndScreen; break;
    }
    if (target && target->m_hWnd) target->SetFocus();
}

// ---- keys ----

BOOL CTDmbMainFrame::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_TIMER)
        TDmbLog("[TDMB] CTDmbMainFrame::PreTranslateMessage> pMsg->hwnd=0x%08X, pMsg->message=%d, pMsg->wParam=%d, pMsg->lParam=%d",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(msg->hwnd)), static_cast<int>(msg->message),
                static_cast<int>(msg->wParam), static_cast<int>(msg->lParam));
    // Keys are handled here, before they are dispatched, so they work whichever child has the
    // focus. The message still goes on to the base class, and the focused control can receive it
    // as well.
    if (msg->message == WM_KEYDOWN) OnKeyDown(static_cast<UINT>(msg->wParam));
    else if (msg->message == WM_KEYUP) OnKeyUp(static_cast<UINT>(msg->wParam));
    return CFrameWnd::PreTranslateMessage(msg);
}

void CTDmbMainFrame::ArrowKey(UINT key) {
    EndTimer(TIMER_SLOT_HIDE_FOCUS);
    BeginTimer(TIMER_SLOT_HIDE_FOCUS);
    // If the frame itself holds the focus, no control is highlighted. The first press then just
    // brings the focus back, and the next one moves it.
    if (::GetFocus() == m_hWnd) {
        RestoreFocus();
        return;
    }
    const bool volume = m_wndVolume.m_hWnd && m_wndVolume.IsWindowVisible();
    const bool nipVolume = m_wndNipVolume.m_hWnd && m_wndNipVolume.IsWindowVisible();
    // A visible volume window takes the arrow keys for itself, so the focus behind it stays put.
    if (volume || nipVolume) {
        if (volume) m_wndVolume.OnKey(key);
        if (nipVolume) m_wndNipVolume.MoveFocus(key);
        return;
    }
    switch (g_Doc.m_eScreenSize) {
        case 0: MoveFocus(key); break;
        case 1: m_wndNip.OnKey(key); break;
        case 3: m_wndControl.MoveFocus(key); break;
        default: break;
    }
}

// 174 and 175 are the Windows codes for volume down and up. They act on key down, which repeats
// while the key is held, whereas the channel and size keys wait for key up and act once per press.
void CTDmbMainFrame::OnKeyDown(UINT key) {
    if ((key >= 37 && key <= 40) || key == 215 || key == 216) ArrowKey(key);
    else if (key == 174) VolumeDown();
    else if (key == 175) VolumeUp();
}

void CTDmbMainFrame::NextScreenSize() { ApplySize(tdmb::NextModeRight(g_Doc.m_eScreenSize, ::FindWindowW(nullptr, kWndTarvo) != nullptr)); }

void CTDmbMainFrame::OnKeyUp(UINT key) {
    // The remote control's type decides on some codes: 200 and 203 change the channel unless it is
    // 1, and 201 changes the screen size only if it is 0.
    const DWORD remocon = g_Doc.m_Config.m_dwRemoconType;
    switch (key) {
        case 13: {
            EndTimer(TIMER_SLOT_HIDE_FOCUS);
            BeginTimer(TIMER_SLOT_HIDE_FOCUS);
            HWND focus = ::GetFocus();
            if (focus == m_hWnd) RestoreFocus();
            else if (focus == m_wndScreen.m_hWnd) {
                NextScreenSize();
                // The focus is set back to the screen so that the next Enter changes the size
                // again.
                m_wndScreen.SetFocus();
            } else if (focus == m_lstChannel.m_hWnd) {
                PlaySelectedChannel();
            }
            break;
        }
        case 198: case 210: PrevChannel(); break;
        case 200: if (remocon != 1) PrevChannel(); break;
        case 199: case 211: NextChannel(); break;
        case 203: if (remocon != 1) NextChannel(); break;
        case 201: if (remocon == 0) NextScreenSize(); break;
        // Posted rather than sent, so the close begins after this key message has been dealt with.
        case 209: case 214: PostMessage(WM_CLOSE); break;
        default: break;
    }
}

// ---- commands ----

void CTDmbMainFrame::OnListActivate() { PlaySelectedChannel(); }

void CTDmbMainFrame::OnCommandRange(UINT id) {
    switch (id) {
        case IDC_TDMB_CLOSE: CloseCommand(); break;
        case IDC_TDMB_OPTION: OptionsCommand(); break;
        case IDC_TDMB_SOUNDEFFECT:
            HideVolumeWnd();
            // Just starts a timer, so the work is done after this command has returned.
            SetTimer(kTimerSoundEffect, 1);
            break;
        case IDC_TDMB_SCAN: ScanCommand(); break;
        case IDC_TDMB_TARVO: TarvoCommand(); break;
        case IDC_TDMB_VOLUME:
            ShowVolumeWnd(!(m_wndVolume.m_hWnd && m_wndVolume.IsWindowVisible()));
            m_pFocusCtrl = Button(IDC_TDMB_VOLUME);
            RestartHideFocus();
            break;
        case IDC_TDMB_MULTI:
            HideVolumeWnd();
            m_pFocusCtrl = Button(IDC_TDMB_MULTI);
            ::PostMessageW(HWND_BROADCAST, WM_RUN_MULTI, 1, 0);
            RestartHideFocus();
            break;
        case IDC_TDMB_TV:
        case IDC_TDMB_RADIO:
            SwitchBand(id);
            RestartHideFocus();
            break;
        case IDC_TDMB_PAGEUP:
        case IDC_TDMB_PAGEDOWN:
            HideVolumeWnd();
            m_pFocusCtrl = Button(id);
            // Paging is held back during a scan, though the button still takes the focus.
            if (!g_TDmb.IsScanning()) {
                if (id == IDC_TDMB_PAGEUP) m_lstChannel.PageUp(0);
                else m_lstChannel.PageDown(0);
                RestartHideFocus();
            }
            break;
        case IDC_TDMB_MOVEUP:
        case IDC_TDMB_MOVEDOWN:
            MoveChannel(id);
            RestartHideFocus();
            break;
        default: break;
    }
}

void CTDmbMainFrame::TarvoCommand() {
    HideVolumeWnd();
    m_pFocusCtrl = Button(IDC_TDMB_TARVO);
    HWND navi = ::FindWindowW(nullptr, kWndTarvo);
    if (navi && ::IsWindowVisible(navi)) {
        // The flag is set only around the change of size. It has to be cleared again afterwards,
        // or the screen would go on skipping the colour key.
        m_wndScreen.m_bSkipColorKey = TRUE;
        m_wndScreen.Redraw();
        ApplySize(tdmb::SS_PIP);
        ::SetForegroundWindow(m_hWnd);
        m_wndScreen.m_bSkipColorKey = FALSE;
    } else {
        ::PostMessageW(HWND_BROADCAST, WM_DMB_RUN_TARVO, 0, 0);
    }
    RestartHideFocus();
}

void CTDmbMainFrame::OptionsCommand() {
    if (g_TDmb.IsScanning()) return;
    HideVolumeWnd();
    m_pFocusCtrl = Button(IDC_TDMB_OPTION);
    // Kept from before the dialog, which may change the setting. Everything after the comparison
    // below runs only if it did change.
    const signed char autoScan = g_Doc.m_Config.m_bUseAutoScan;
    if (TDmbDialogs().options) TDmbDialogs().options(this);
    if (m_pFocusCtrl && m_pFocusCtrl->m_hWnd) m_pFocusCtrl->SetFocus();
    RestartHideFocus();
    const signed char now = g_Doc.m_Config.m_bUseAutoScan;
    if (now == autoScan) return;
    // Switched off: the region and scan timers end, and if a wanted data service is not in the
    // lists, the user is offered a scan now. Switched on: the region timer begins, joined by the
    // scan timer if both bands are empty.
    if (now != 1) {
        if (g_pMainFrame) {
            g_pMainFrame->EndTimer(CMainFrame::TIMER_REGION_CHANGE);
            g_pMainFrame->EndTimer(CMainFrame::TIMER_NO_TDMB_SCAN);
            g_pMainFrame->EndTimer(CMainFrame::TIMER_NO_TPEG_SCAN);
        }
        if (g_Doc.m_bTpegEnabled && !g_TDmb.FindTpegChannelInRegion(0, g_Doc.m_nTpegCase) && AskPopUp(9) == IDOK) {
            g_Doc.m_nScanReason = 1;
            g_Doc.m_nScanCause = 3;
            StartChnlScan(g_Doc.m_Config.m_byScanRegion, TRUE);
        }
    } else if (g_pMainFrame) {
        g_pMainFrame->BeginTimer(CMainFrame::TIMER_REGION_CHANGE);
        if (g_TDmb.GetChannelCount(1) == 0 && g_TDmb.GetChannelCount(2) == 0)
            g_pMainFrame->BeginTimer(CMainFrame::TIMER_NO_TDMB_SCAN);
    }
}

// ---- volume ----

void CTDmbMainFrame::ShowVolumeWnd(BOOL show) {
    if (!m_wndVolume.m_hWnd) return;
    if (!show) {
        if (m_wndVolume.IsWindowVisible()) m_wndVolume.Hide();
        return;
    }
    // The level and the mute state are set before the window is shown, so it opens with the
    // present values. The second argument means muted, hence the negation.
    m_wndVolume.SetVolume(g_Doc.m_Config.m_nVolume, !IsSoundOn());
    m_wndVolume.SetAutoHide(TRUE);
    m_wndVolume.Show(SW_SHOW);
}

void CTDmbMainFrame::UpdateVolumeUi(int level, BOOL soundOn) {
    // Brings each volume display that exists up to date, but changes neither the engine's volume
    // nor the settings. Several of the windows may not have been created, so each is tested first.
    level = tdmb::ClampLevel(level);
    if (m_wndVolume.m_hWnd) m_wndVolume.SetVolume(level, !soundOn);
    if (CUBtn* v = Button(IDC_TDMB_VOLUME); v && v->m_hWnd) {
        v->SetImgIdx(soundOn ? 0 : 1);
        v->SetTextIdx(level);
        v->UpdateBtn(TRUE);
    }
    if (m_wndNip.m_hWnd) {
        CUBtn& n = m_wndNip.Btn(CNipWnd::IDC_NIP_SOUND);
        n.SetImgIdx(soundOn ? 0 : 1);
        n.SetTextIdx(level);
        n.UpdateBtn(TRUE);
    }
    if (m_wndControl.m_hWnd) m_wndControl.Btn(CTDmbControlWnd::IDC_CTL_SOUND).SelectImg(soundOn ? 0 : 1, TRUE);
    if (m_wndVolumeIcon.m_hWnd) {
        m_wndVolumeIcon.Invalidate(FALSE);
        m_wndVolumeIcon.UpdateWindow();
    }
    if (m_wndNipVolume.m_hWnd) {
        m_wndNipVolume.SetVolume(level);
        m_wndNipVolume.SetMute(!IsSoundOn());
        m_wndNipVolume.UpdateWindow();
    }
}

// Sets the engine's volume and saves the level. The level indexes the volume table, so callers
// clamp it first.
static void StoreVolume(int level) {
    g_TDmb.SetAudioVolume(VolumeTableValue(level));
    g_Doc.m_Config.m_nVolume = static_cast<signed char>(level);
    g_Doc.m_Config.CreateConfig();
}

void CTDmbMainFrame::VolumeDown() {
    // At level 0 the step gives -1, which ClampLevel brings back to 0. The icon is shown all the
    // same, so the key press gets an answer.
    StoreVolume(tdmb::ClampLevel(g_Doc.m_Config.m_nVolume - 1));
    m_wndVolumeIcon.SetMode(g_Doc.m_eScreenSize);
    m_wndVolumeIcon.Centre();
    m_wndVolumeIcon.Show(SW_SHOW);
    TDmbLog("[TDMB] CTDmbMainFrame::VolumeDown> %d, the volume icon shown", g_Doc.m_Config.m_nVolume);
    UpdateVolumeUi(g_Doc.m_Config.m_nVolume, IsSoundOn());
    RestartHideFocus();
}

void CTDmbMainFrame::VolumeUp() {
    // At the top, 20 + 1 gives 21 and is brought back to 20.
    StoreVolume(tdmb::ClampLevel(g_Doc.m_Config.m_nVolume + 1));
    m_wndVolumeIcon.SetMode(g_Doc.m_eScreenSize);
    m_wndVolumeIcon.Centre();
    m_wndVolumeIcon.Show(SW_SHOW);
    TDmbLog("[TDMB] CTDmbMainFrame::VolumeUp> %d, the volume icon shown", g_Doc.m_Config.m_nVolume);
    UpdateVolumeUi(g_Doc.m_Config.m_nVolume, IsSoundOn());
    RestartHideFocus();
}

LRESULT CTDmbMainFrame::OnWmVolumeSet(WPARAM wp, LPARAM) {
    // The level indexes the volume table: it is kept within 0..20 whoever sent it.
    const int level = tdmb::ClampLevel(static_cast<signed char>(wp & 0xFF));
    StoreVolume(level);
    UpdateVolumeUi(level, IsSoundOn());
    TDmbLog("[TDMB] Volume = %d", level);
    return 0;
}

// The argument is the wanted sound state, while the message carries the mute state, so TRUE is
// sent as 0. Nothing is changed here; the displays follow in OnWmMuteChanged.
void CTDmbMainFrame::RequestMute(BOOL soundOn) {
    ::PostMessageW(HWND_BROADCAST, WM_APP_REQ_MUTE, soundOn ? 0 : 1, 0);
    TDmbLog("[TDMB] VolumeOn = %s", soundOn ? "TRUE" : "FALSE");
}

// A nonzero wp asks for sound on, not for mute.
LRESULT CTDmbMainFrame::OnWmVolumeMute(WPARAM wp, LPARAM) {
    RequestMute(wp != 0);
    return 0;
}

// Waits 50 ms and then reads the state through IsSoundOn instead of taking it from the message.
LRESULT CTDmbMainFrame::OnWmMuteChanged(WPARAM, LPARAM) {
    ::Sleep(50);
    UpdateVolumeUi(g_Doc.m_Config.m_nVolume, IsSoundOn());
    return 0;
}

LRESULT CTDmbMainFrame::OnWmTarvoStartMent(WPARAM wp, LPARAM lp) {
    TDmbLog("[TDMB] WM_TARVO_START_MENT (%d, %d)", static_cast<int>(wp), static_cast<int>(lp));
    DWORD multi = 1;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"MultiVolume", &multi, 1);
    // Levels 0 to 4 are already no higher than the lowered level 4 and stay as they are.
    if (multi != 1 || g_Doc.m_Config.m_nVolume < 5) return 0;
    m_Timers[TIMER_SLOT_TARVO_MENT].interval = lp > 0 ? static_cast<UINT>(lp) : 1000;
    BeginTimer(TIMER_SLOT_TARVO_MENT);
    // Goes straight to the engine and not through StoreVolume, so the saved level survives. With
    // level 12, the engine gets the value for 4 while m_nVolume stays 12, and OnWmTarvoStopMent
    // returns to 12.
    g_TDmb.SetAudioVolume(VolumeTableValue(4));
    return 0;
}

LRESULT CTDmbMainFrame::OnWmTarvoStopMent(WPARAM, LPARAM) {
    TDmbLog("[TDMB] WM_TARVO_STOP_MENT");
    EndTimer(TIMER_SLOT_TARVO_MENT);
    // Uses the level as it is now, so a change made during the announcement is kept.
    g_TDmb.SetAudioVolume(VolumeTableValue(g_Doc.m_Config.m_nVolume));
    return 0;
}
