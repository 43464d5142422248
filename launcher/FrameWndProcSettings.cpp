// The frame's messages about the quick panel and the settings: showing and hiding the panel, its
// level buttons, brightness and volume re-applied after the settings pages, remote type, mute
// from other programs, the content-service switch.
#include "launcher/LauncherFrame.h"

#include <algorithm>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/FrameLocks.h"
#include "platform/core/debug.h"
#include "platform/core/wstr.h"
#include "platform/devices/mmsystem.h"
#include "platform/registry/registry.h"

// Runs the quick panel and keeps brightness, volume and mute in step between the panel, the
// settings pages and other programs. The panel window is made on first use; level changes that
// arrive earlier are stored and replayed into it once it exists. Opening a settings page raises an
// editing flag, and closing it picks the mode in force, applies it and broadcasts the levels.
// Hiding the panel posts the same close messages to the frame, except for a page whose editing
// flag is still up.
BOOL CLauncherFrame::EnsureQuickPanel() {
    if (m_cMultiWnd.IsCreated()) return TRUE;
    // Creation is tried once. After a failure each later call returns FALSE here, and the panel
    // requests that depend on it do nothing.
    if (m_bPanelTried) return FALSE;
    m_bPanelTried = TRUE;
    if (!m_cMultiWnd.Create(this)) return FALSE;
    m_cMultiWnd.ShowWindow(SW_HIDE);
    if (!m_cMultiWnd.IsCreated()) return FALSE;
    // Replays what OnLevelChanged stored before the window existed. kNoPanelLevel marks an item
    // that has had no level yet, and its buttons are left alone.
    for (int volume = 0; volume < 2; ++volume)
        for (int item = 0; item < 5; ++item)
            if (m_nPanelLevels[volume][item] != kNoPanelLevel)
                m_cMultiWnd.UpdateStepButtons(volume, item, m_nPanelLevels[volume][item]);
    return TRUE;
}

// A value of 1 shows the panel, 0 hides it, and other values are logged and ignored. The panel is
// created first in each case, so even a hide request can be the one that makes it.
void CLauncherFrame::OnRunMulti(WPARAM show) {
    if (!EnsureQuickPanel()) return;
    if (show == 1) {
        // Stopped before the foreground checks, so a pending automatic hide is cancelled even when
        // the request is then turned down.
        m_cMultiWnd.StopHideTimer();
        // Zeroed so that with no foreground window, or one without a title, the comparisons below
        // work on an empty string.
        WCHAR title[260] = {};
        HWND fg = ::GetForegroundWindow();
        if (fg) ::GetWindowTextW(fg, title, 260);
        if (wcsstr(title, laun::kWndSpeakplay) || wcsstr(title, laun::kWndMaclinko)) {
            NKDbgPrintfW(u"[LAUNCHER] no quick panel over <%s>\r\n", title);
            return;
        }
        if (wcscmp(title, hu::ipc::kWndLauncherPopup) != 0 && fg != m_hWnd) {
            const int running = m_cFuncMgr.CountRunningPrograms(TRUE);
            m_cFuncMgr.UpdateLaunchability(running);
            if (m_cMultiWnd.UpdateProgramButtons()) {
                m_cMultiWnd.m_bHideRequested = FALSE;
                if (m_cFuncMgr.GetAppInSDExist(kProgramTable[PROG_BBOX_LIVE].path))
                    m_cMultiWnd.SetLiveViewButton(TRUE, m_cFuncMgr.m_Programs[PROG_BBOX_LIVE].bCanStart);
                else
                    m_cMultiWnd.SetLiveViewButton(FALSE, FALSE);
                m_cMultiWnd.RefreshAll();
                m_cMultiWnd.ShowWindow(SW_SHOW);
                m_cMultiWnd.SetForegroundWindow();
                // While a settings page is being edited, its own handlers own this state, so the
                // panel leaves the sensor flag and the speed volume alone.
                if (!m_bBrightEditing) m_bUseLSensor = m_cFuncMgr.GetUseLightSensor() ? 1 : 0;
                if (!m_bSoundEditing) m_cFuncMgr.SuspendWatchSpeedVolume();
            }
        }
        m_bMultiShown = TRUE;
        return;
    }
    if (show != 0) {
        NKDbgPrintfW(u"[LAUNCHER] WM_RUN_MULTI %u: no such request\r\n", static_cast<unsigned>(show));
        return;
    }
    m_cMultiWnd.m_bHideRequested = TRUE;
    m_cMultiWnd.ShowWindow(SW_HIDE);
    m_cFuncMgr.m_nBrightDecision = -1;
    m_bMultiShown = FALSE;
    // Closing the panel re-applies brightness and volume the way closing the settings pages does.
    if (!m_bBrightEditing) ::PostMessageW(m_hWnd, WM_SETTING_SCREEN_CLOSE, 0, 0);
    if (!m_bSoundEditing) ::PostMessageW(m_hWnd, WM_SETTING_SOUND_CLOSE, 0, 0);
}

void CLauncherFrame::OnLevelChanged(UINT message, WPARAM item, LPARAM level) {
    const BOOL volume = message == WM_LAUN_VOLUME_CHANGED;
    // Volume has items 0 and 1, brightness items 0 to 4, the same numbers the two close handlers
    // broadcast. The check also keeps the index inside the five-entry rows of m_nPanelLevels.
    if (item > (volume ? 1u : 4u)) return;
    // Kept for a panel not made yet; the step buttons look only at the last level of their item.
    m_nPanelLevels[volume ? 1 : 0][item] = static_cast<int>(std::clamp<LPARAM>(level, -1000, 1000));
    if (!m_cMultiWnd.IsCreated()) return;
    m_cMultiWnd.UpdateStepButtons(volume, static_cast<int>(item), static_cast<int>(level));
}

void CLauncherFrame::OnSetVolumeLevel(WPARAM which, LPARAM level) {
    // The range is checked before the target is chosen, so a level outside 0 to 20 changes no
    // volume at all.
    if (level < 0 || level > 20) {
        NKDbgPrintfW(u"[LAUNCHER] WM_APP_SET_VOLUME_LEVEL %d: no such level\r\n", static_cast<int>(level));
        return;
    }
    const int v = static_cast<int>(level);
    // Target 0 sets the speaker and the external volume together, 1 the speaker alone and 2 the
    // headset. Other targets are ignored without a log line.
    switch (which) {
    case 0:
        m_cFuncMgr.SetSpeakerVolume(v, TRUE);
        m_cFuncMgr.SetExtVolume(v, TRUE);
        break;
    case 1:
        m_cFuncMgr.SetSpeakerVolume(v, TRUE);
        break;
    case 2:
        m_cFuncMgr.SetHeadsetVolume(v);
        break;
    default:
        break;
    }
}

void CLauncherFrame::OnSettingScreenOpen() {
    // While this is set, OnRunMulti neither rereads the sensor setting on showing the panel nor
    // posts the screen close message on hiding it.
    m_bBrightEditing = TRUE;
    m_bUseLSensor = m_cFuncMgr.GetUseLightSensor() ? 1 : 0;
}

// Picks one of three modes in a fixed order: the light sensor (2) wins over automatic day and
// night brightness (1), and the manual level (0) is what remains. Each mode broadcasts only its
// own items: 3 and 4 for the sensor's limits, 0 and 1 for day and night, 2 for manual.
void CLauncherFrame::OnSettingScreenClose() {
    m_bBrightEditing = FALSE;
    m_bUseLSensor = m_cFuncMgr.GetUseLightSensor() ? 1 : 0;
    if (m_bUseLSensor) {
        // OnLightSensor ignores its messages unless the mode is 2, so this line is what switches
        // the sensor steps on.
        m_cFuncMgr.m_nLCDBKLChangeMode = 2;
        ::PostMessageW(HWND_BROADCAST, WM_LAUN_BRIGHTNESS_CHANGED, 3, m_cFuncMgr.GetMaxBright());
        ::PostMessageW(HWND_BROADCAST, WM_LAUN_BRIGHTNESS_CHANGED, 4, m_cFuncMgr.GetMinBright());
    } else if (m_cFuncMgr.GetUseAutoBright() == 1) {
        m_cFuncMgr.m_nLCDBKLChangeMode = 1;
        m_cFuncMgr.m_nBrightDecision = -1;
        ::PostMessageW(HWND_BROADCAST, WM_LAUN_BRIGHTNESS_CHANGED, 0, m_cFuncMgr.GetDayBright());
        ::PostMessageW(HWND_BROADCAST, WM_LAUN_BRIGHTNESS_CHANGED, 1, m_cFuncMgr.GetNightBright());
    } else {
        m_cFuncMgr.m_nLCDBKLChangeMode = 0;
        const int v = m_cFuncMgr.GetHandChangeBright();
        CLaunFunction::SetBacklightLevel(v, TRUE);
        // The same level is given again for the value BattBacklightLevel, so the manual choice
        // covers that setting as well as the default one.
        CLaunFunction::SetBacklightLevel(v, TRUE, HKEY_LOCAL_MACHINE, laun::kKeyBackLight, u"BattBacklightLevel");
        ::PostMessageW(HWND_BROADCAST, WM_LAUN_BRIGHTNESS_CHANGED, 2, v);
    }
}

void CLauncherFrame::OnSettingSoundOpen() {
    m_bSoundEditing = TRUE;
    m_cFuncMgr.SuspendWatchSpeedVolume();
}

void CLauncherFrame::OnSettingSoundClose() {
    ::PostMessageW(HWND_BROADCAST, WM_LAUN_VOLUME_CHANGED, 1, m_cFuncMgr.GetSpeakerVolume());
    ::PostMessageW(HWND_BROADCAST, WM_LAUN_VOLUME_CHANGED, 0, m_cFuncMgr.GetHeadsetVolume());
    // Speed-dependent volume needs the setting to be 1 and the unit not to be in battery mode;
    // otherwise it is held and suspended below.
    const bool wanted = m_cFuncMgr.GetUseAutoVolume() == 1 && !m_cFuncMgr.m_bBatteryMode;
    if (wanted) {
        // The hold is lifted before the volume for the current speed is applied, so the new level
        // does not wait for the next speed change.
        m_cFuncMgr.m_bSpeedVolumeHold = FALSE;
        m_cFuncMgr.ApplySpeedVolume(m_cFuncMgr.m_nSpeed.load());
        if (m_cFuncMgr.IsGpsPortHeld()) {
            m_cFuncMgr.ResumeWatchSpeedVolume();
        } else {
            // The port is opened here only when neither program reports status 1; if one of them
            // does, the watch is not resumed either.
            if (m_cFuncMgr.CheckProgStatus(PROG_TARVO) != 1 && m_cFuncMgr.CheckProgStatus(PROG_GPS) != 1) {
                m_cFuncMgr.ConnectGPSPort(this, FALSE, kGpsComPort, kGpsBaudRate);
                m_cFuncMgr.ResumeWatchSpeedVolume();
            }
            const int minSpeed = m_cFuncMgr.GetMinSpeed();
            // A reading of -1 stands for no value, and the minimum speed already in use stays.
            if (minSpeed != -1) m_cFuncMgr.m_nMinSpeed = minSpeed;
        }
    } else {
        m_cFuncMgr.m_bSpeedVolumeHold = TRUE;
        m_cFuncMgr.SuspendWatchSpeedVolume();
    }
    m_bSoundEditing = FALSE;
}

void CLauncherFrame::OnSettingChangeRemoteType() { m_bRemoteKeys = m_cFuncMgr.GetRemoconType() == 0; }

void CLauncherFrame::OnAppMute(WPARAM state, LPARAM marker) {
    // Messages with this marker are dropped before the broadcast and the driver call, so they set
    // off no second round of mute changes.
    if (marker == NM_APP_MUTE_SELF) return;
    if (state > 1) {
        NKDbgPrintfW(u"[LAUNCHER] NM_APP_MUTE %u: no such state\r\n", static_cast<unsigned>(state));
        return;
    }
    ::PostMessageW(HWND_BROADCAST, WM_LAUN_MUTE_CHANGED, state, 0);
    const int stored = m_cFuncMgr.GetVolumeMute(TRUE) == 1 ? 1 : 0;
    ::waveOutMessage(nullptr, state == 1 ? WODM_LAUN_MUTE_ON : WODM_LAUN_MUTE_OFF, 0, 0);
    ::RegFlushKey(HKEY_LOCAL_MACHINE);
    const int ear = m_cFuncMgr.GetHeadsetVolume();
    // Both volumes are set again after the mute switch, at the levels just read; a negative
    // reading is not written back.
    if (ear >= 0) m_cFuncMgr.SetHeadsetVolume(ear);
    const int speaker = m_cFuncMgr.GetSpeakerVolume();
    if (speaker >= 0) m_cFuncMgr.SetSpeakerVolume(speaker, TRUE);
    {
        // The inner block holds the lock for this one assignment and frees it before the indicator
        // is drawn.
        FrameSectionLock lock(&m_csStartup);
        m_mi.nSound = stored;
    }
    DrawSoundIndicator();
    if (m_cMultiWnd.IsCreated() && m_cMultiWnd.IsWindowVisible()) m_cMultiWnd.UpdateMuteButton();
}

void CLauncherFrame::OnContivoOnOff(WPARAM on) {
    // Acts only on a real change: a repeated 0 or 1, or another value, leaves the registry and the
    // GPS port untouched.
    if (on == 0 && m_bContivoOn) {
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyLauncher, u"ContivoOnOff", 0, TRUE);
        m_cFuncMgr.DisconnectGPSPort(FALSE);
        m_bContivoOn = FALSE;
    } else if (on == 1 && !m_bContivoOn) {
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyLauncher, u"ContivoOnOff", 1, TRUE);
        m_cFuncMgr.ConnectGPSPort(this, FALSE, kGpsComPort, kGpsBaudRate);
        m_bContivoOn = TRUE;
    }
}
