// CMainFrame: switching views, moving the mini view, the views' refreshes the playback asks for,
// the key focus, moving play-list items, and the animation thread.
#include <algorithm>

#include "common/ipc/names.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/debug.h"
#include "platform/core/sysinfo.h"
#include "platform/core/threads.h"
#include "players/audio/Helpers.h"
#include "players/audio/MainFrame.h"
#include "players/audio/MainView.h"
#include "players/audio/MiniView.h"
#include "players/audio/NIPView.h"
#include "players/audio/VolIndicatorWnd.h"

// Gives the frame's rectangle for a view, and ChangeView sizes the frame from it. The mini
// rectangle starts at m_ptMini, which MoveMini updates, so the mini view comes back where it was
// last dragged.
RECT CMainFrame::ViewRect(int view) const {
    switch (view) {
    case VIEW_NIP: {
        // The strip moves to the right part of the screen (x from 320 to 800) only when the
        // setting can be read and is 0. A failed read or any other value keeps it at the left
        // edge.
        DWORD nip = 1;
        if (ReadDmbNipSetting(&nip) && nip == 0) return RECT{320, 0, 800, kNipHeight};
        return RECT{0, 0, kNipWidth, kNipHeight};
    }
    case VIEW_MINI: return RECT{m_ptMini.x, m_ptMini.y, m_ptMini.x + kMiniWidth, m_ptMini.y + kMiniHeight};
    default: return RECT{0, 0, 800, 480};
    }
}

// Hides the other views, shows or builds the wanted one, records the mode in the registry,
// broadcasts it, then fits the frame to the view. A view is built on the first switch to it and
// afterwards only hidden, so its window goes on taking the refreshes below and needs no refill
// when shown again.
void CMainFrame::ChangeView(int view) {
    if (!m_hWnd) return;
    // This test has to come before the hiding below. An unknown number would match none of the
    // three views, so all of them would be hidden and nothing shown.
    if (view < VIEW_FULL || view > VIEW_MINI) return;  // a view this player does not have
    PostMessage(WM_PLAYER_CTRL, CMD_USER_ACTIVITY, 0);
    if (view != VIEW_FULL && m_pFullView && m_pFullView->m_hWnd) m_pFullView->ShowWindow(SW_HIDE);
    if (view != VIEW_NIP && m_pNipView && m_pNipView->m_hWnd) m_pNipView->ShowWindow(SW_HIDE);
    if (view != VIEW_MINI && m_pMiniView && m_pMiniView->m_hWnd) m_pMiniView->ShowWindow(SW_HIDE);
    RECT rc = ViewRect(view);
    switch (view) {
    case VIEW_FULL:
        if (!m_pFullView) {
            ShowWaitCursor(TRUE);
            m_pFullView = std::make_unique<CMainView>(this);
            m_pFullView->Create(this);
            ShowWaitCursor(FALSE);
        } else {
            m_pFullView->ShowWindow(SW_SHOW);
        }
        // The registry mode values are 0 for full, 1 for mini and 2 for NIP.
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegCurrentMode, 0);
        BroadcastMessage(WM_DMB_FULL_MODE, 0, 0);
        NKDbgPrintfW(u"[Audio] send WM_DMB_FULL_MODE Msg - 1\r\n");
        // The selected row is set again on each switch, whether the view was just built or only
        // shown.
        m_pFullView->SetCurSel(m_control.SelectedIndex());
        break;
    case VIEW_NIP: {
        if (!m_pNipView) {
            ShowWaitCursor(TRUE);
            m_pNipView = std::make_unique<CNIPView>(this);
            m_pNipView->Create(this);
            ShowWaitCursor(FALSE);
        } else {
            m_pNipView->ShowWindow(SW_SHOW);
        }
        WCHAR oem[64] = {};
        SystemParametersInfoW(SPI_GETOEMINFO, 64, oem, 0);
        NKDbgPrintfW(u"\033[1;32m[Audio] NipWndPositionChange szOEMName[%s]]\r\n\033[0m", oem);
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegCurrentMode, 2);
        BroadcastMessage(WM_DMB_NIP_MODE, 0, 0);
        NKDbgPrintfW(u"[Audio] send WM_DMB_NIP_MODE Msg - 1\r\n");
        m_pNipView->SetCurSel(m_control.SelectedIndex());
        break;
    }
    case VIEW_MINI:
        if (!m_pMiniView) {
            ShowWaitCursor(TRUE);
            m_pMiniView = std::make_unique<CMiniView>(this);
            m_pMiniView->Create(this);
            ShowWaitCursor(FALSE);
        } else {
            m_pMiniView->ShowWindow(SW_SHOW);
        }
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegCurrentMode, 1);
        // The mini view broadcasts the same message as the full view; only the registry value
        // tells the two apart.
        BroadcastMessage(WM_DMB_FULL_MODE, 0, 0);
        NKDbgPrintfW(u"[Audio] send WM_DMB_FULL_MODE Msg - 2\r\n");
        break;
    default: break;
    }
    MoveWindow(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    // m_nView must be set before ShowKeyFocus, which uses it to pick the view that gets the focus
    // back.
    m_nView = view;
    if (m_pIndicator && m_pIndicator->m_hWnd) m_pIndicator->CenterWindow();
    ShowKeyFocus(FALSE);
}

// Moves the frame by an offset and keeps it wholly on the screen without changing its size. With a
// screen 800 wide, a window 300 wide at x 450 and dx 100, x becomes 550; since 550 + 300 passes
// 800, it is set back to 500.
void CMainFrame::MoveMini(int dx, int dy) {
    RECT rc{};
    GetWindowRect(&rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    int x = rc.left + dx, y = rc.top + dy;
    if (x < 0) x = 0;
    else if (x + w > sw) x = sw - w;
    if (y < 0) y = 0;
    else if (y + h > sh) y = sh - h;
    MoveWindow(x, y, w, h, TRUE);
    // The clamped position is stored, not the requested one, so ViewRect gives back a place that
    // was on the screen.
    m_ptMini = POINT{x, y};
}

// ---- the views' refreshes (IPlayHost) ----

void CMainFrame::HideVolumeWindows() {
    // The volume window belongs to a view, so hiding and toggling address the current view alone,
    // unlike the refreshes below, which go to each view that has a window.
    if (m_nView == VIEW_FULL && m_pFullView) m_pFullView->HideVolumeWnd();
    if (m_nView == VIEW_NIP && m_pNipView) m_pNipView->HideVolumeWnd();
    if (m_nView == VIEW_MINI && m_pMiniView) m_pMiniView->HideVolumeWnd();
}

void CMainFrame::ToggleVolumeWindow() {
    if (m_nView == VIEW_FULL && m_pFullView) m_pFullView->ToggleVolumeWnd();
    if (m_nView == VIEW_NIP && m_pNipView) m_pNipView->ToggleVolumeWnd();
    if (m_nView == VIEW_MINI && m_pMiniView) m_pMiniView->ToggleVolumeWnd();
}

// Tests for a window rather than for the current view, so a hidden view stays up to date and shows
// the right title as soon as it is switched to. The refreshes that follow work the same way.
void CMainFrame::ShowTrackInfo() {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->UpdateTitle();
    if (m_pNipView && m_pNipView->m_hWnd) m_pNipView->UpdateTitle();
    if (m_pMiniView && m_pMiniView->m_hWnd) m_pMiniView->UpdateTitle();
}

// Time and position go to the full and NIP views; the mini view gets neither.
void CMainFrame::ShowTime() {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->UpdateTime();
    if (m_pNipView && m_pNipView->m_hWnd) m_pNipView->UpdateTime();
}

void CMainFrame::ShowPosition() {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->UpdateProgress();
    if (m_pNipView && m_pNipView->m_hWnd) m_pNipView->UpdateProgress();
}

void CMainFrame::ShowPlayState() {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->UpdatePlayButton();
    if (m_pNipView && m_pNipView->m_hWnd) m_pNipView->UpdatePlayButton();
    if (m_pMiniView && m_pMiniView->m_hWnd) m_pMiniView->UpdatePlayButton();
}

void CMainFrame::ShowVolume() {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->UpdateVolume();
    if (m_pNipView && m_pNipView->m_hWnd) m_pNipView->UpdateVolume();
    if (m_pMiniView && m_pMiniView->m_hWnd) m_pMiniView->UpdateVolume();
}

void CMainFrame::ShowSection() {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->UpdateSectionButton();
}

void CMainFrame::ShowShuffle() {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->UpdateShuffleButton();
}

void CMainFrame::ShowRepeat() {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->UpdateRepeatButton();
}

// Selects and marks the started track's row in both list views and marks it in the browser, so the
// three stay in step.
void CMainFrame::ShowTrackStarted(int normalIndex) {
    if (m_pFullView && m_pFullView->m_hWnd) {
        m_pFullView->SetCurSel(normalIndex);
        m_pFullView->MarkPlayingTrack(normalIndex);
    }
    if (m_pNipView && m_pNipView->m_hWnd) {
        m_pNipView->SetCurSel(normalIndex);
        m_pNipView->MarkPlayingTrack(normalIndex);
    }
    MarkBrowserItem(normalIndex);
}

// Index -1 stands for no playing track, the same value FillTrackList uses when no item is current.
// The animation goes back to frame 0 in the full view, while the mini view is passed -1.
void CMainFrame::ShowStopped() {
    if (m_pFullView && m_pFullView->m_hWnd) {
        m_pFullView->MarkPlayingTrack(-1);
        m_pFullView->DrawAnimationFrame(0);
    }
    if (m_pNipView && m_pNipView->m_hWnd) m_pNipView->MarkPlayingTrack(-1);
    if (m_pMiniView && m_pMiniView->m_hWnd) m_pMiniView->DrawAnimationFrame(-1);
    MarkBrowserItem(-1);
}

void CMainFrame::ShowTagInfo(int flag) {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->SetTagInfo(flag);
}

void CMainFrame::ClearTagAndAnimation() {
    if (m_pFullView && m_pFullView->m_hWnd) {
        m_pFullView->SetTagInfo(0);
        m_pFullView->DrawAnimationFrame(0);
    }
}

void CMainFrame::ReloadLists() {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->FillTrackList();
    if (m_pNipView && m_pNipView->m_hWnd) m_pNipView->FillTrackList();
    ReloadBrowserList();
}

// Swaps an item with its neighbour in the play list first and moves the rows on screen only if
// that worked, so the lists keep matching the data. With 5 items, up accepts indexes 1 to 4 and
// down accepts 0 to 3. Save runs in either case.
void CMainFrame::MoveItem(int index, bool up) {
    const int count = m_playList.GetCount();
    bool moved = false;
    if (up && index >= 1 && index < count) {
        // Both branches pass the lower index first: moving item 3 up swaps 2 and 3, moving it down
        // swaps 3 and 4.
        moved = m_playList.SwapItems(FALSE, static_cast<UINT>(index - 1), static_cast<UINT>(index)) != FALSE;
    } else if (!up && index >= 0 && index < count - 1) {
        moved = m_playList.SwapItems(FALSE, static_cast<UINT>(index), static_cast<UINT>(index + 1)) != FALSE;
    }
    if (moved) {
        if (m_pFullView && m_pFullView->m_hWnd) up ? m_pFullView->MoveListItemUp(index) : m_pFullView->MoveListItemDown(index);
        if (m_pNipView && m_pNipView->m_hWnd) up ? m_pNipView->MoveListItemUp(index) : m_pNipView->MoveListItemDown(index);
        MoveBrowserItem(up);
    }
    m_playList.Save();
}

// ---- the key focus ----

BOOL CMainFrame::IsForeground() const { return ::GetForegroundWindow() == m_hWnd; }

// Gives the key focus to the first that applies: an open popup, the browser, then the current
// view. The forced flag skips the browser step only; the popup still comes first and the frame
// must still be in the foreground.
void CMainFrame::ShowKeyFocus(BOOL forced) {
    // The popup is found by its window title. It is not focused from here: a 1 ms timer without a
    // callback reaches it as WM_TIMER, so it does the work in its own message handling.
    if (HWND popup = ::FindWindowW(nullptr, u"SonellePopUp")) {
        ::SetTimer(popup, CPopUpDlg::kFocusTimer, 1, nullptr);
        return;
    }
    if (IsBrowserOpen() && !forced) {
        RestoreBrowserFocus();
        return;
    }
    if (!IsForeground()) return;
    if (m_nView == VIEW_FULL && m_pFullView) m_pFullView->RestoreFocus();
    if (m_nView == VIEW_NIP && m_pNipView) m_pNipView->RestoreFocus();
    if (m_nView == VIEW_MINI && m_pMiniView) m_pMiniView->RestoreFocus();
}

// ---- the animation thread ----

namespace {
// Draws about four steps a second. The running flag is tested once a round, so after it is cleared
// the thread ends once the current drawing and the 250 ms sleep are over.
DWORD AnimationThread(LPVOID param) {
    auto* frame = static_cast<CMainFrame*>(param);
    while (frame->AnimationRunning()) {
        frame->AnimateViews();
        ::Sleep(250);
    }
    return 0;
}
}  // namespace

// Called from AnimationThread, so both AnimateTick methods run outside the window's own thread.
void CMainFrame::AnimateViews() {
    if (m_pFullView && m_pFullView->m_hWnd) m_pFullView->AnimateTick();
    if (m_pMiniView && m_pMiniView->m_hWnd) m_pMiniView->AnimateTick();
}

// Does nothing while a thread exists, so UpdateAnimationThread may call it repeatedly.
void CMainFrame::StartDrawAnimationThread() {
    if (m_bAnimRun || m_hAnimThread) return;
    // The flag goes up before the thread is created, because the new thread may reach its loop
    // test at once and would end if it were still down. If creation fails the flag is taken back,
    // so a later call can try again.
    m_bAnimRun = true;
    m_hAnimThread = ::CreateThread(nullptr, 0, AnimationThread, this, 0, nullptr);
    if (m_hAnimThread) ::SetThreadPriority(m_hAnimThread, THREAD_PRIORITY_BELOW_NORMAL);
    else m_bAnimRun = false;
}

// Clears the flag, waits for the thread to leave its loop and only then closes the handle. The
// caller is blocked for the rest of the current round. Setting the handle to null is what lets
// StartDrawAnimationThread start a new thread.
void CMainFrame::CloseDrawAnimationThread() {
    if (!m_bAnimRun || !m_hAnimThread) return;
    m_bAnimRun = false;
    ::WaitForSingleObject(m_hAnimThread, INFINITE);
    ::CloseHandle(m_hAnimThread);
    m_hAnimThread = nullptr;
}

// Brings the marquees and the animation in line with the current state. Marquees run while the
// frame is in the foreground; the animation thread also needs the player to be playing, so pausing
// stops the thread but not the marquees. Returns 1 when the thread was asked for and 0 otherwise;
// without a player nothing is changed.
int CMainFrame::UpdateAnimationThread() {
    if (!m_pPlayer) return 0;
    const bool marquees = IsForeground();
    for (CWnd* v : {static_cast<CWnd*>(m_pFullView.get()), static_cast<CWnd*>(m_pNipView.get()),
                    static_cast<CWnd*>(m_pMiniView.get())}) {
        // A view that was not built yet gives a null pointer here and is passed over.
        if (!v || !v->m_hWnd) continue;
        if (v == m_pFullView.get()) marquees ? m_pFullView->ResumeMarquee() : m_pFullView->PauseMarquee();
        if (v == m_pNipView.get()) marquees ? m_pNipView->ResumeMarquee() : m_pNipView->PauseMarquee();
        if (v == m_pMiniView.get()) marquees ? m_pMiniView->ResumeMarquee() : m_pMiniView->PauseMarquee();
    }
    if (marquees && m_pPlayer->GetPlayState() == PLAYSTATE_PLAYING) {
        StartDrawAnimationThread();
        return 1;
    }
    CloseDrawAnimationThread();
    return 0;
}
