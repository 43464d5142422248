// Home-screen input: touch, keys and focus moves, the hot keys and remote F keys, the mute switch,
// the switch between battery and external-power settings, and the power-key thread.
#include "launcher/LauncherFrame.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/FrameLocks.h"
#include "launcher/FrameRules.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/sync.h"
#include "platform/core/wstr.h"

namespace {

using DrawLock = FrameSectionLock;

// The buffer is emptied first, so with no foreground window the callers search or compare an empty
// string. The size counts characters, the closing zero included.
void ForegroundTitle(WCHAR* title, int size) {
    title[0] = 0;
    if (HWND fg = ::GetForegroundWindow()) ::GetWindowTextW(fg, title, size);
}

}  // namespace

// ---- hot keys ----

DWORD CLauncherFrame::RegisterHotKeys(HWND hwnd) {
    // Holds the error of the latest failure; a later success does not clear it. A return of 0
    // therefore means that each key was registered.
    DWORD last = 0;
    for (int i = 0; i < HK_COUNT; ++i) {
        const LaunHotKeyDef& def = kLaunHotKeys[i];
        // The atom doubles as the hot key's id and is stored before the registration is tried, so
        // UnregisterHotKeys also gives back the atom of a key that failed.
        m_atomHotKey[i] = ::GlobalAddAtomW(def.atomName);
        if (::RegisterHotKey(hwnd, m_atomHotKey[i], def.modifiers, def.vk)) continue;
        last = ::GetLastError();
        NKDbgPrintfW(u"[LAUNCHER] RegisterHotKey %s failed (%u)\r\n", def.atomName, last);
        // The first keys form a chain: one that fails leaves the rest unregistered.
        if (i < kHotKeyChainLength) return last;
    }
    return last;
}

int CLauncherFrame::UnregisterHotKeys(HWND hwnd) {
    for (LaunHotKey key : kLaunHotKeyUnregisterOrder) {
        // Zero marks a key the registration chain never reached, or one already released.
        if (!m_atomHotKey[key]) continue;
        ::UnregisterHotKey(hwnd, m_atomHotKey[key]);
        ::GlobalDeleteAtom(m_atomHotKey[key]);
        // Clearing the slot makes a second call pass over this key instead of deleting its atom
        // twice.
        m_atomHotKey[key] = 0;
    }
    return 1;
}

// Gathers the launcher's state into a context, lets DecideHotKey choose, then carries out the
// choice. The caller gets the decision's own result, whether or not a program start succeeded.
int CLauncherFrame::OnHotKey(WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    // The low word carries the modifiers, the high word the key: 0x00700002 gives modifiers 2 and
    // key 0x70.
    const UINT modifiers = LOWORD(static_cast<DWORD>(lParam));
    const UINT vk = HIWORD(static_cast<DWORD>(lParam));
    WCHAR title[260];
    ForegroundTitle(title, 260);
    laun::HotKeyContext context{};
    context.waitAutorun = m_bWaitAutorun != FALSE;
    context.installing = m_cFuncMgr.GetInfocaskAppInstall() == 1;
    context.rearCamTop = m_bRearCamTopmost != FALSE;
    context.updateRunning = m_bUpdateRunning != FALSE;
    context.remoteKeys = m_bRemoteKeys != FALSE;
    // The context only points at the local title buffer, so it must not be kept beyond this call.
    context.foreground = title;
    // This line only logs. The waiting state reaches the decision through context.waitAutorun.
    if (context.waitAutorun) RETAILMSG(LaunVerboseLog(), (u"Wait Autorun - return\r\n"));
    if (wcsstr(title, laun::kWndSpeakplay) || wcsstr(title, laun::kWndMaclinko))
        NKDbgPrintfW(u"[LAUNCHER] hot key 0x%x over <%s>\r\n", vk, title);

    const laun::HotKeyDecision d = laun::DecideHotKey(context, modifiers, vk);
    switch (d.act) {
    case laun::HotKeyAct::StartRow:
        StartRow(d.row, d.arg);
        break;
    case laun::HotKeyAct::ToggleMute:
        // The value -1 asks for a toggle, which also shows the mute notice.
        SetMuteState(-1);
        break;
    case laun::HotKeyAct::OpenPanel:
        ::PostMessageW(m_hWnd, WM_RUN_MULTI, 1, 0);
        break;
    case laun::HotKeyAct::ClosePanel:
        ::PostMessageW(m_hWnd, WM_RUN_MULTI, 0, 0);
        break;
    case laun::HotKeyAct::RemoteFKey:
        OnRemoteFKey(static_cast<int>(vk));
        break;
    case laun::HotKeyAct::None:
        break;
    }
    return d.result;
}

void CLauncherFrame::OnRemoteFKey(int key) {
    // Four keys are accepted. They map to the assignment numbers 1 to 4, so 0x9C reads number 3.
    if (key < 0x9A || key > 0x9D) return;
    const DWORD assignment = static_cast<DWORD>(m_cFuncMgr.GetRemoconKey(key - 0x9A + 1));
    WCHAR title[260];
    ForegroundTitle(title, 260);
    // The pop-up's title must match in full here, while OnHotKey looks for its window names
    // anywhere in the title.
    const laun::RemoteDecision d =
        laun::DecideRemoteFKey(assignment, wcscmp(title, hu::ipc::kWndLauncherPopup) == 0);
    switch (d.act) {
    case laun::RemoteAct::StartRow: {
        // The decision names the row to check and the row to start separately, so the two need not
        // be equal. An answer of -1 means no objection; any other value is the notice to show.
        const int code = m_cFuncMgr.CheckExcutableApp(d.checkRow);
        if (code != -1) {
            ShowNotice(code);
            break;
        }
        ExcuteProgram(d.startRow, nullptr, d.arg);
        // A visible panel is told about the start whatever ExcuteProgram returned.
        if (m_cMultiWnd.IsCreated() && m_cMultiWnd.IsWindowVisible()) m_cMultiWnd.m_bProgramStarted = TRUE;
        break;
    }
    case laun::RemoteAct::Capture:
        ::PostMessageW(HWND_BROADCAST, WM_LAUN_CAPTURE, 0, 0);
        break;
    case laun::RemoteAct::SynthesiseOpen:
        ::keybd_event(static_cast<BYTE>(VK_LAUN_OPEN), 0, 0, 0);
        ::keybd_event(static_cast<BYTE>(VK_LAUN_OPEN), 0, KEYEVENTF_KEYUP, 0);
        break;
    case laun::RemoteAct::None:
        break;
    }
}

// Checks the row, then starts it. A refusal shows its notice and returns 0; otherwise the result
// of ExcuteProgram is passed on.
int CLauncherFrame::StartRow(int row, const WCHAR* cmdLine) {
    const int code = m_cFuncMgr.CheckExcutableApp(row);
    if (code != -1) {
        NKDbgPrintfW(u"[LAUNCHER] start of row %d refused (notice %d)\r\n", row, code);
        ShowNotice(code);
        return 0;
    }
    const int started = ExcuteProgram(row, nullptr, cmdLine);
    if (m_cMultiWnd.IsCreated() && m_cMultiWnd.IsWindowVisible()) m_cMultiWnd.m_bProgramStarted = TRUE;
    return started;
}

// ---- icons and focus ----

int CLauncherFrame::RunIcon(int icon) {
    const int row = IconToProgram(icon);
    const int running = m_cFuncMgr.CountRunningPrograms(TRUE);
    // Refreshes the bCanStart flags that are read further down. With nothing running they are
    // neither refreshed nor consulted.
    if (running != 0) m_cFuncMgr.UpdateLaunchability(running);
    // This test must stay ahead of the table accesses below, since PROG_NONE stands for an icon
    // without a program.
    if (row == PROG_NONE) return 0;
    NKDbgPrintfW(u"[LAUNCHER] icon %d (%s): %d program(s) running\r\n", icon, kProgramTable[row].windowName, running);
    // The navigation and GPS programs come on the card. Their notice is looked for before the
    // start-together rule: that rule also marks them not startable when their file is missing,
    // which would leave the tap without a word whenever another program runs.
    if ((row == PROG_TARVO || row == PROG_GPS) && !m_cFuncMgr.GetAppInSDExist(kProgramTable[row].path)) {
        NKDbgPrintfW(u"[LAUNCHER] %s is not on the card\r\n", kProgramTable[row].path);
        // The sound is played here because the touch handler plays it only when this method
        // returns 1.
        m_cFuncMgr.PlayLauncherSound(0);
        ShowNotice(row == PROG_TARVO ? MSG_NO_TARVO : MSG_NO_GPS_PROGRAM);
        return 0;
    }
    // Unlike the missing-card case, this refusal is only logged: no sound and no notice.
    if (running != 0 && !m_cFuncMgr.m_Programs[row].bCanStart) {
        NKDbgPrintfW(u"[LAUNCHER] icon %d refused: %s may not run with the programs running\r\n", icon,
                     kProgramTable[row].windowName);
        return 0;
    }
    const int started = ExcuteProgram(row, nullptr, row == PROG_TELVISTO ? laun::kArgDmbRunning : nullptr);
    // With other programs running the start brings one forward or starts beside them: no
    // main-run wait either way.
    return running == 0 ? started : 0;
}

// The common end of the four direction moves. It returns 0 whether or not the focus moved.
int CLauncherFrame::MoveFocus(int target) {
    // A target outside the icons leaves the focus where it is: with 6 icons, 0 to 5 are accepted,
    // while -1 and 6 are ignored.
    if (target < 0 || target >= m_nIconCount) return 0;
    // One hold of the lock covers both indexes and the redraw, so another thread that takes it
    // cannot meet a half-finished move.
    DrawLock lock(&m_csDraw);
    m_nIdxBtnOld = m_nIdxBtnSel;
    m_nIdxBtnSel = target;
    UpdateBgMove(TRUE);
    m_nAniStep = 5;  // the pulse restarts at full strength
    m_bKeyMoved = TRUE;
    return 0;
}

// The four moves differ only in the neighbour they ask the key map for. MoveFocus drops an answer
// that is out of range.
int CLauncherFrame::MoveFocusLeft() { return MoveFocus(m_cKeyMap.GetLeft(m_nIdxBtnSel)); }
int CLauncherFrame::MoveFocusUp() { return MoveFocus(m_cKeyMap.GetUp(m_nIdxBtnSel)); }
int CLauncherFrame::MoveFocusRight() { return MoveFocus(m_cKeyMap.GetRight(m_nIdxBtnSel)); }
int CLauncherFrame::MoveFocusDown() { return MoveFocus(m_cKeyMap.GetDown(m_nIdxBtnSel)); }

void CLauncherFrame::BuildKeyMap() {
    // Emptied first, so building the map again does not leave the earlier rows in it.
    m_cKeyMap.RemoveAll();
    for (const laun::HomeKeyMapRow& r : laun::kHomeKeyMap) m_cKeyMap.AddItem(r.left, r.up, r.right, r.down);
}

void CLauncherFrame::StartMainRunWait() {
    // A second call while the timer is armed changes nothing; in particular it does not lengthen
    // the running wait.
    if (m_bMainRunWaitArmed) return;
    SetTimer(TIMER_MAINRUN_WAIT, kMainRunWaitMs);
    m_bMainRunWaitArmed = TRUE;
}

void CLauncherFrame::StopMainRunWait() {
    // May be called without a wait in progress, as OnActivate does on each deactivation.
    if (!m_bMainRunWaitArmed) return;
    KillTimer(TIMER_MAINRUN_WAIT);
    m_bMainRunWaitArmed = FALSE;
}

// ---- mute and volume ----

int CLauncherFrame::SetMuteState(int mode) {
    // A mode of -1 toggles, 0 unmutes, and any other value mutes.
    int state = mode;
    // The toggle starts from the state read back: a reading of 1 gives 0, and any other reading
    // gives 1.
    if (mode == -1) state = m_cFuncMgr.GetVolumeMute(TRUE) == 1 ? 0 : 1;
    state = state ? 1 : 0;
    ::PostMessageW(HWND_BROADCAST, WM_LAUN_MUTE_CHANGED, static_cast<WPARAM>(state), 0);
    ::PostMessageW(HWND_BROADCAST, NM_APP_MUTE, static_cast<WPARAM>(state), NM_APP_MUTE_SELF);
    m_cFuncMgr.SetMute(state);
    // Only a toggle is announced. Callers that name the state, such as the power switch, change it
    // without a notice.
    if (mode == -1) ShowMuteNotice(state ? MSG_MUTE_ON : MSG_MUTE_OFF);
    // Unmuting writes both current levels again. A negative reading means there is no usable
    // level, and that output is left alone.
    if (state == 0) {
        const int ear = m_cFuncMgr.GetHeadsetVolume();
        if (ear >= 0) m_cFuncMgr.SetHeadsetVolume(ear);
        const int speaker = m_cFuncMgr.GetSpeakerVolume();
        if (speaker >= 0) m_cFuncMgr.SetSpeakerVolume(speaker, TRUE);
    }
    {
        // The lock is held for this one assignment and released before the drawing below.
        FrameSectionLock lock(&m_csStartup);
        m_mi.nSound = state;
    }
    DrawSoundIndicator();
    if (m_cMultiWnd.IsCreated() && m_cMultiWnd.IsWindowVisible()) {
        m_cMultiWnd.DrawSoundIndicator();
        m_cMultiWnd.UpdateMuteButton();
    }
    return 1;
}

void CLauncherFrame::OnVolumeKey(int delta) {
    const bool volumeWindow = m_cLaunVolWnd.IsCreated() != FALSE;
    // With both outputs in use, each is stepped from its own level, so a difference between them
    // is kept as far as StepVolumeLevel allows. The window then gets -1 for position and level, as
    // no single pair fits both.
    if (m_cFuncMgr.GetDualSndOut() == 1) {
        const int ear = m_cFuncMgr.GetHeadsetVolume();
        if (ear >= 0) m_cFuncMgr.SetHeadsetVolume(laun::StepVolumeLevel(ear, delta));
        const int speaker = m_cFuncMgr.GetSpeakerVolume();
        if (speaker >= 0) m_cFuncMgr.SetSpeakerVolume(laun::StepVolumeLevel(speaker, delta), TRUE);
        m_cFuncMgr.PlayLauncherSound(0);
        if (volumeWindow) m_cLaunVolWnd.ShowVolume(2, -1, -1, TRUE);
        return;
    }
    const bool earphone = m_cFuncMgr.GetEarJack() == 1;
    const int current = earphone ? m_cFuncMgr.GetHeadsetVolume() : m_cFuncMgr.GetSpeakerVolume();
    // Stays -1 when the current level cannot be read. The key sound and the volume window still
    // follow, but no level is set.
    int level = -1;
    if (current >= 0) {
        level = laun::StepVolumeLevel(current, delta);
        if (earphone)
            m_cFuncMgr.SetHeadsetVolume(level);
        else
            m_cFuncMgr.SetSpeakerVolume(level, TRUE);
    }
    m_cFuncMgr.PlayLauncherSound(0);
    if (!volumeWindow) return;
    // The stepped level is the index into this array, so the range of StepVolumeLevel must fit
    // both position arrays. The -1 of a failed reading is kept away from the index below.
    const int* positions = earphone ? m_anEarVolPos : m_anSpkVolPos;
    m_cLaunVolWnd.ShowVolume(earphone ? 1 : 0, level >= 0 ? positions[level] : -1, level, TRUE);
}

// ---- keys and touch ----

void CLauncherFrame::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    NKDbgPrintfW(u"OnKeyDown(0x%x)\r\n", ch);
    // While autorun is awaited the key is dropped altogether; even the base class does not see it.
    if (m_bWaitAutorun) return;
    switch (ch) {
    case VK_LEFT:
    case VK_LAUN_LEFT2:
        MoveFocusLeft();
        // The sound answers the key, not the move: it is also heard when there is no neighbour on
        // that side.
        m_cFuncMgr.PlayLauncherSound(0);
        break;
    case VK_UP:
        MoveFocusUp();
        m_cFuncMgr.PlayLauncherSound(0);
        break;
    case VK_RIGHT:
    case VK_LAUN_RIGHT2:
        MoveFocusRight();
        m_cFuncMgr.PlayLauncherSound(0);
        break;
    case VK_DOWN:
        MoveFocusDown();
        m_cFuncMgr.PlayLauncherSound(0);
        break;
    case VK_LAUN_VOLUME_DOWN:
        OnVolumeKey(-1);
        break;
    case VK_LAUN_VOLUME_UP:
        OnVolumeKey(+1);
        break;
    default:
        break;
    }
    CFrameWnd::OnKeyDown(ch, repeat, flags);
}

void CLauncherFrame::OnKeyUp(UINT ch, UINT repeat, UINT flags) {
    if (m_bWaitAutorun) return;
    if (ch == VK_RETURN) {
        {
            // The block ends the lock before the pause below, so the animation thread is not held
            // up while the pressed picture stays visible.
            DrawLock lock(&m_csDraw);
            m_nIdxBtnOld = m_nIdxBtnSel;
            m_bPressed = TRUE;
            DrawPressed();
        }
        ::Sleep(100);
        // The result is not used, so a start by key does not begin the main-run wait that a start
        // by touch does.
        RunIcon(m_nIdxBtnSel);
        // Reached only after RunIcon returns. If that shows a modal notice, the icon counts as
        // pressed until the notice closes.
        m_bPressed = FALSE;
        m_cFuncMgr.PlayLauncherSound(0);
    }
    CFrameWnd::OnKeyUp(ch, repeat, flags);
}

// The icon under a point of the frame, -1 for none.
static int IconAt(const CERect* rects, int count, CPoint pt) {
    // The rectangles may not exist yet; a touch then counts as outside the icons.
    if (!rects) return -1;
    // Where rectangles overlap, the lower index wins.
    for (int i = 0; i < count; ++i)
        if (rects[i].PtInRect(pt.x, pt.y)) return i;
    return -1;
}

void CLauncherFrame::OnLButtonDown(UINT flags, CPoint pt) {
    // With the capture, the moves and the release still arrive here after the finger has left the
    // window.
    SetCapture();
    // The pressed state is a flag: the drawing lock is held only while drawing, so the animation
    // thread and the frame never wait on each other across messages.
    const int icon = IconAt(m_prcBtn, m_nIconCount, pt);
    // A touch beside the icons changes neither the selection nor the pressed flag.
    if (icon >= 0) {
        {
            DrawLock lock(&m_csDraw);
            m_nIdxBtnOld = m_nIdxBtnSel;
            m_nIdxBtnSel = icon;
            RETAILMSG(LaunVerboseLog(),
                      (u"OnLButtonDown() >>> m_nIdxBtnOld:%d, m_nIdxBtnSel:%d\r\n", m_nIdxBtnOld, m_nIdxBtnSel));
            m_bPressed = TRUE;
            DrawPressed();
        }
        ::Sleep(150);
    }
    CFrameWnd::OnLButtonDown(flags, pt);
}

void CLauncherFrame::OnMouseMove(UINT flags, CPoint pt) {
    // The index is checked before it is used on the rectangles. Only a drag with the button held
    // and the capture still with this window is followed.
    if (m_prcBtn && m_nIdxBtnSel >= 0 && m_nIdxBtnSel < m_nIconCount && (flags & MK_LBUTTON) &&
        ::GetCapture() == m_hWnd) {
        const bool inside = m_prcBtn[m_nIdxBtnSel].PtInRect(pt.x, pt.y) != FALSE;
        // Sliding off the icon lifts it and sliding back presses it again. The selection stays on
        // the icon first touched, even when the finger passes over another.
        if (!inside && m_bPressed) {
            DrawLock lock(&m_csDraw);
            m_bPressed = FALSE;
            UpdateBgMove(TRUE);
        } else if (inside && !m_bPressed) {
            DrawLock lock(&m_csDraw);
            m_bPressed = TRUE;
            DrawPressed();
        }
    }
    CFrameWnd::OnMouseMove(flags, pt);
}

void CLauncherFrame::OnLButtonUp(UINT flags, CPoint pt) {
    // Any of the three waits blocks the start. When several are set, only the first in this order
    // is logged.
    const WCHAR* wait = m_bAutoUpgradeWait ? u"m_bAutoUpgradeWait - return"
                        : m_bWaitAutorun   ? u"m_bWaitAutorun return"
                        : m_bWaitMainRun   ? u"m_bWaitMainRun return"
                                           : nullptr;
    if (wait) {
        NKDbgPrintfW(u"%s\r\n", wait);
        if (m_bPressed) {
            DrawLock lock(&m_csDraw);
            m_bPressed = FALSE;
            // TRUE is passed only for an autorun wait without an upgrade wait. An upgrade wait, or
            // a main-run wait alone, gives FALSE.
            UpdateBgMove(!m_bAutoUpgradeWait && m_bWaitAutorun ? TRUE : FALSE);
        }
    } else {
        RETAILMSG(LaunVerboseLog(), (u"Do OnLButtonUp\r\n"));
        const int icon = IconAt(m_prcBtn, m_nIconCount, pt);
        // The icon under the release need only exist. The one started is the selected one, because
        // OnMouseMove clears the pressed flag once a drag leaves it.
        if (icon >= 0 && m_bPressed) {
            // Cleared before the start, since RunIcon can open a modal notice whose message loop
            // delivers further input to the frame.
            m_bPressed = FALSE;
            // A result of 1 requires that no other program was running. From then on OnLButtonUp
            // refuses further starts until m_bWaitMainRun is cleared, as happens when the frame
            // loses activation.
            if (RunIcon(m_nIdxBtnSel) == 1) {
                m_cFuncMgr.PlayLauncherSound(0);
                m_bWaitMainRun = TRUE;
                StartMainRunWait();
            }
        } else if (m_bPressed) {
            // Released outside every icon: the press ends without a start.
            DrawLock lock(&m_csDraw);
            m_bPressed = FALSE;
            UpdateBgMove(TRUE);
        }
    }
    // The capture always ends with the touch: kept, it would take every later touch from the
    // program just started.
    ::ReleaseCapture();
    CFrameWnd::OnLButtonUp(flags, pt);
}

void CLauncherFrame::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CFrameWnd::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE) {
        // Losing the activation ends the wait for a started program, so icons answer again when
        // the home screen returns.
        m_bWaitMainRun = FALSE;
        StopMainRunWait();
        if (m_bClockTimers) {
            KillTimer(TIMER_CLOCK);
            m_bClockTimers = FALSE;
        }
        if (m_bAutoUpgradeWait) {
            m_bAutoUpgradeWait = FALSE;
            ::SetCursor(nullptr);
        }
    } else if (state == WA_ACTIVE) {
        // The event is signalled on the first activation only; later ones find the flag set.
        if (!m_bLauncherActive) {
            if (m_hLauncherActive) ::SetEvent(m_hLauncherActive);
            m_bLauncherActive = TRUE;
        }
        {
            DrawLock lock(&m_csDraw);
            UpdateBgMove(TRUE);
        }
        // The flag keeps a repeated activation from starting the timer again. It is cleared on
        // deactivation.
        if (!m_bClockTimers) {
            SetForegroundWindow();
            SetTimer(TIMER_CLOCK_START, kClockStartMs);
            m_bClockTimers = TRUE;
        }
    }
}

// ---- power source ----

namespace {

// The settings kept aside while the unit runs on its battery: the saved value's name, where it
// comes from and goes back to.
struct SavedSetting {
    const WCHAR* saved;
    const WCHAR* key;
    const WCHAR* name;
};
// Only the saving loop walks this table. The way back in DoChangeACStatus names each value itself,
// so a new row also needs a restoring step there. Saved and original names may differ: "Level"
// holds "Volume".
constexpr SavedSetting kBatterySaved[] = {
    {u"Mute", laun::kKeyVantelric, u"Mute"},
    {u"Level", laun::kKeyVolume, u"Volume"},
    {u"HeadsetLevel", laun::kKeyVolume, u"HeadsetVolume"},
    {u"MultiVolume", laun::kKeySetting, u"MultiVolume"},
    {u"UseAutoBright", laun::kKeySetting, u"UseAutoBright"},
    {u"HandChangeBright", laun::kKeySetting, u"HandChangeBright"},
    {u"UseAutoVolume", laun::kKeySetting, u"UseAutoVolume"},
    {u"MinSpeed", laun::kKeySetting, u"MinSpeed"},
};

// The saved value, or the value's getter when nothing was saved.
int SavedOr(LPCWSTR name, int fallback) {
    // The fallback is an ordinary argument, so the callers' getters run even when a saved value is
    // found.
    DWORD v = 0;
    return CLaunFunction::GetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyLauncherBatt, name, &v) ? static_cast<int>(v)
                                                                                          : fallback;
}

}  // namespace

// A nonzero argument saves the user's settings and applies the battery ones; zero puts the saved
// ones back and deletes the set. The registry key itself remembers which side is in force, so the
// state outlives a restart of the launcher if the registry does.
int CLauncherFrame::DoChangeACStatus(int battery) {
    if (battery) {
        DWORD v = 0;
        const BOOL saved = CLaunFunction::GetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyLauncherBatt, u"Mute", &v);
        NKDbgPrintfW(u"---- Battery---- bRet : %d\r\n", saved);
        // With a set already saved, nothing is changed. Saving again would replace the user's
        // values with the battery ones, such as mute 1 and automatic brightness 0.
        if (!saved) {
            for (const SavedSetting& s : kBatterySaved) {
                // A setting missing from the registry is not saved, and on the way back its
                // getter's value is used instead, except for MultiVolume and Mute.
                if (CLaunFunction::GetRegDWORD(HKEY_LOCAL_MACHINE, s.key, s.name, &v))
                    CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyLauncherBatt, s.saved, v, TRUE);
            }
            // Mute is always saved: it marks the saved set.
            if (!CLaunFunction::GetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyLauncherBatt, u"Mute", &v))
                CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyLauncherBatt, u"Mute",
                                           m_cFuncMgr.GetVolumeMute(TRUE) == 1 ? 1 : 0, TRUE);
            // Must follow the saving above; muting earlier could store the battery state as the
            // user's own.
            SetMuteState(1);
            CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"UseAutoVolume", 0, TRUE);
            CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"UseAutoBright", 0, TRUE);
            CLaunFunction::SetBacklightLevel(1, TRUE);
            m_cFuncMgr.m_nLCDBKLChangeMode = 0;
            m_cFuncMgr.m_bBatteryMode = TRUE;
            m_cFuncMgr.SetUseBattery(1);
        }
    } else {
        // Without a saved value the sound comes back on.
        const int mute = SavedOr(u"Mute", 0);
        NKDbgPrintfW(u"---- AV---- Mute : %d\r\n", mute);
        // Done before the levels are restored, because unmuting writes the current levels again.
        // The saved ones below then have the last word.
        SetMuteState(mute != 0 ? 1 : 0);
        const int speaker = SavedOr(u"Level", m_cFuncMgr.GetSpeakerVolume());
        if (speaker >= 0) m_cFuncMgr.SetSpeakerVolume(speaker, TRUE);
        const int ear = SavedOr(u"HeadsetLevel", m_cFuncMgr.GetHeadsetVolume());
        if (ear >= 0) m_cFuncMgr.SetHeadsetVolume(ear);
        DWORD multi = 0;
        // This value has no getter to fall back on: if it was not saved, the present setting
        // stays.
        if (CLaunFunction::GetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyLauncherBatt, u"MultiVolume", &multi))
            CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"MultiVolume", multi, TRUE);
        // Kept in a variable because it is both written back and used below to choose between
        // automatic and manual brightness.
        const int autoBright = SavedOr(u"UseAutoBright", m_cFuncMgr.GetUseAutoBright());
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"UseAutoBright",
                                   static_cast<DWORD>(autoBright), TRUE);
        const int hand = SavedOr(u"HandChangeBright", m_cFuncMgr.GetHandChangeBright());
        CLaunFunction::StoreBrightness(2, static_cast<DWORD>(hand), HKEY_LOCAL_MACHINE, laun::kKeySetting,
                                       u"HandChangeBright");
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"UseAutoVolume",
                                   static_cast<DWORD>(SavedOr(u"UseAutoVolume", m_cFuncMgr.GetUseAutoVolume())), TRUE);
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"MinSpeed",
                                   static_cast<DWORD>(SavedOr(u"MinSpeed", m_cFuncMgr.GetMinSpeed())), TRUE);
        if (autoBright == 1) {
            m_cFuncMgr.m_nLCDBKLChangeMode = 1;
            m_cFuncMgr.m_nBrightDecision = -1;  // the clock thread applies the level on its next step
        } else {
            m_cFuncMgr.m_nLCDBKLChangeMode = 0;
            NKDbgPrintfW(u"DoChangeACStatus() Get value: %d\r\n", hand);
            CLaunFunction::SetBacklightLevel(hand, TRUE);
        }
        // Comes after the choice above on purpose: with the light sensor in use, mode 2 replaces
        // either 1 or 0.
        if (m_bUseLSensor) m_cFuncMgr.m_nLCDBKLChangeMode = 2;
        // Deleted only after the last SavedOr has read from it. Its absence is also what lets the
        // next change to battery save a fresh set.
        CLaunFunction::DeleteRegKey(HKEY_LOCAL_MACHINE, laun::kKeyLauncherBatt);
        m_cFuncMgr.m_bBatteryMode = FALSE;
        m_cFuncMgr.SetUseBattery(0);
    }
    // Runs for both directions, even when a repeated battery call changed nothing.
    if (m_cMultiWnd.IsCreated() && m_cMultiWnd.IsWindowVisible()) m_cMultiWnd.RefreshAll();
    return 1;
}

// ---- the power key ----

DWORD CLauncherFrame::ThreadWatchPowerKeyProc(LPVOID param) {
    auto* frame = static_cast<CLauncherFrame*>(param);
    HANDLE pressed = frame->m_hPowerKeyEvent;
    // Without the event there is nothing to wait for, and the thread ends at once.
    if (!pressed) return 0;
    ::ResetEvent(pressed);
    while (frame->m_bPowerKeyThreadRun) {
        // The wait has no time limit, so clearing the run flag is not enough to end the thread:
        // the event must be set afterwards to wake it.
        if (::WaitForSingleObject(pressed, INFINITE) != WAIT_OBJECT_0) break;
        // Tested again after waking, so that a wake-up meant to end the thread is not reported as
        // a key press.
        if (!frame->m_bPowerKeyThreadRun) break;
        NKDbgPrintfW(u"SystemPowerEvent SET\r\n");
        // The pop-up is the frame's: its thread decides and shows it.
        ::PostMessageW(frame->m_hWnd, WM_LAUN_POWERKEY_PRESSED, 0, 0);
        ::ResetEvent(pressed);
    }
    return 0;
}
