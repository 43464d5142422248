// The frame's window procedure: the system-wide messages it hears (dispatch), the program starts
// other programs ask for, the card and black-box device notices, the navigation program's speed,
// end and first-fix messages, the update program, and the work the worker threads post.
#include "launcher/LauncherFrame.h"

#include <cstring>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/FrameLocks.h"
#include "launcher/FrameRules.h"
#include "launcher/PopUpDlgPwr.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/threads.h"
#include "platform/core/wstr.h"

namespace {

// A handler's answer that means "go on to the base window procedure".
constexpr LRESULT kCallBase = -1;

// The platform gives a port notice's record as the 12-byte header and up to 260 characters.
constexpr DWORD kPortRecordMax = sizeof(DEV_BROADCAST_HDR) + 260 * sizeof(WCHAR);

// WM_APP_REQ_MUTE's wParam: 1 mute, 0 sound, 0xFFFFFFFF toggle; anything else is no request.
bool MuteRequest(WPARAM wParam, int* mode) {
    if (wParam == 0 || wParam == 1) {
        *mode = static_cast<int>(wParam);
        return true;
    }
    if (static_cast<DWORD>(wParam) == 0xFFFFFFFFu && (wParam >> 32) == 0) {
        *mode = -1;
        return true;
    }
    return false;
}

}  // namespace

LRESULT CLauncherFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COPYDATA:
        OnNaviCopyData(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        break;
    case WM_DEVICECHANGE:
        // The platform hands the record with the notice; a posted one carries no record.
        if (::InSendMessage())
            OnDeviceChangeMsg(wParam, lParam);
        else
            NKDbgPrintfW(u"[LAUNCHER] posted WM_DEVICECHANGE ignored\r\n");
        break;
    case WM_HOTKEY:
        OnHotKey(wParam, lParam);
        break;
    case WM_EARJACK_CHANGED:
        NKDbgPrintfW(u"[LAUNCHER] WM_EARJACK_CHANGED %d\r\n", static_cast<int>(wParam));
        break;
    case WM_APP_REQ_MUTE: {
        int mode = 0;
        if (MuteRequest(wParam, &mode))
            SetMuteState(mode);
        else
            NKDbgPrintfW(u"[LAUNCHER] WM_APP_REQ_MUTE %u: no such request\r\n", static_cast<unsigned>(wParam));
        break;
    }
    case WM_APP_SET_VOLUME_LEVEL:
        OnSetVolumeLevel(wParam, lParam);
        break;
    case WM_SETTING_RESET:
        m_cFuncMgr.DisconnectGPSPort(TRUE);
        break;
    case WM_RUN_INFOCASK: {
        const LRESULT r = OnRunInfocask(wParam);
        if (r != kCallBase) return r;
        break;
    }
    case WM_LAUN_SYSTEM_OFF:
        OnSystemOff();
        break;
    case WM_LAUN_VOLUME_CHANGED:
    case WM_LAUN_BRIGHTNESS_CHANGED:
        OnLevelChanged(message, wParam, lParam);
        break;
    case WM_LAUN_POWEROFF_CANCEL:
        OnPowerOffCancel();
        break;
    case WM_LAUN_GPS_RECEIVED:
        m_cFuncMgr.OnGpsReceived(wParam, lParam);
        break;
    case WM_UPDATE_RUNNING:
        OnUpdateRunning(wParam);
        break;
    case WM_RUN_MULTI:
        OnRunMulti(wParam);
        break;
    case WM_SETTING_SCREEN_OPEN:
        OnSettingScreenOpen();
        break;
    case WM_SETTING_SCREEN_CLOSE:
        OnSettingScreenClose();
        break;
    case WM_SETTING_SOUND_OPEN:
        OnSettingSoundOpen();
        break;
    case WM_SETTING_SOUND_CLOSE:
        OnSettingSoundClose();
        break;
    case WM_SETTING_CHANGEROTETYPE:
        OnSettingChangeRemoteType();
        break;
    case MSG_TPEGBACKUP_DO_FORMAT_COMPLETE:
        NKDbgPrintfW(u"### MSG_TPEGBACKUP_DO_FORMAT_COMPLETE\r\n");
        ShowStartupNotice(1);
        break;
    case WM_TARVO_QUERY_LAUNCHER:
        OnTarvoQueryLauncher();
        break;
    case WM_TARVO_EXIT:
        OnTarvoExit();
        break;
    case WM_TARVO_NIP_DMB: {
        const LRESULT r = OnTarvoNipDmb();
        if (r != kCallBase) return r;
        break;
    }
    case WM_TARVO_SPEED:
        OnTarvoSpeed(wParam);
        break;
    case WM_TTFFMSG_TARVO:
        OnTtffMsg(wParam, lParam);
        break;
    case WM_CNMSG_TARVO:
        OnCnMsg(wParam, lParam);
        break;
    case WM_DMB_RUN_TARVO:
        return OnDmbRunTarvo();
    case WM_AVIN_SIGNAL_ON:
        OnAvinSignal(TRUE);
        break;
    case WM_AVIN_SIGNAL_OFF:
        OnAvinSignal(FALSE);
        break;
    case WM_REARCAM_WNDZORDER:
        OnRearCamWndZOrder(wParam);
        break;
    case WM_CONTIVO_ONOFF:
        OnContivoOnOff(wParam);
        break;
    case WM_WIFI_STATE:
        DrawWiFiIndicator();
        break;
    case WM_OS_AC_ATTACHED:
        if (IsNoticeSenderTrusted(message)) OnAcAttached();
        break;
    case WM_OS_AC_DETACHED:
        if (IsNoticeSenderTrusted(message)) OnAcDetached();
        break;
    case WM_OS_LIGHT_SENSOR:
        if (IsNoticeSenderTrusted(message)) OnLightSensor(wParam);
        break;
    case WM_OS_POWERKEY_LONG_PRESSED:
        NKDbgPrintfW(u"[LAUNCHER] WM_OS_POWERKEY_LONG_PRESSED\r\n");
        break;
    case WM_OS_TOUCH_LOCK:
        if (IsNoticeSenderTrusted(message)) OnTouchLock();
        break;
    case WM_OS_TOUCH_UNLOCK:
        if (IsNoticeSenderTrusted(message)) OnTouchUnlock();
        break;
    case NM_APP_MUTE:
        OnAppMute(wParam, lParam);
        break;
    case WM_BATTERY_CRITICAL:
        if (IsNoticeSenderTrusted(message)) OnBatteryCritical();
        break;
    case WM_LAUN_POWERKEY_PRESSED:
    case WM_LAUN_SDCARD_FOUND:
    case WM_LAUN_REARCAM_START:
    case WM_LAUN_CLOCK_TICK:
        // Work of the launcher's own threads: from another program it is ignored.
        if (wce::GetMessageSenderProcessId() != ::GetCurrentProcessId()) {
            NKDbgPrintfW(u"[LAUNCHER] message 0x%x from process %u ignored: the launcher's own\r\n", message,
                         wce::GetMessageSenderProcessId());
        } else if (message == WM_LAUN_POWERKEY_PRESSED) {
            OnPowerKeyPressed();
        } else if (message == WM_LAUN_SDCARD_FOUND) {
            DoSDProc();
        } else if (message == WM_LAUN_REARCAM_START) {
            OnRearCamStart();
        } else {
            OnClockTick();
        }
        break;
    default:
        break;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

BOOL CLauncherFrame::IsNoticeSenderTrusted(UINT message) {
    const DWORD sender = wce::GetMessageSenderProcessId();
    if (sender == 0) return TRUE;
    // The launcher posts the battery notice to itself again once start-up is over.
    if (message == WM_BATTERY_CRITICAL && sender == ::GetCurrentProcessId()) return TRUE;
    NKDbgPrintfW(u"[LAUNCHER] notice %u from process %u ignored: only the system sends it\r\n", message, sender);
    return FALSE;
}

BOOL CLauncherFrame::GetPortName(const DEV_BROADCAST_HDR* header, WCHAR* name, int size) {
    if (!name || size <= 0) return FALSE;
    name[0] = 0;
    if (!header || header->dbch_devicetype != DBT_DEVTYP_PORT) return FALSE;
    DWORD total = header->dbch_size;
    if (total > kPortRecordMax) total = kPortRecordMax;
    if (total <= sizeof(DEV_BROADCAST_HDR)) return FALSE;
    const auto* bytes = reinterpret_cast<const unsigned char*>(header) + sizeof(DEV_BROADCAST_HDR);
    const int available = static_cast<int>((total - sizeof(DEV_BROADCAST_HDR)) / sizeof(WCHAR));
    int n = 0;
    for (; n < available && n < size - 1; ++n) {
        WCHAR c;
        std::memcpy(&c, bytes + n * sizeof(WCHAR), sizeof c);
        if (c == 0) break;
        name[n] = c;
    }
    name[n] = 0;
    return n > 0 ? TRUE : FALSE;
}

void CLauncherFrame::OnDeviceChangeMsg(WPARAM event, LPARAM header) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    WCHAR name[260];
    if (!GetPortName(reinterpret_cast<const DEV_BROADCAST_HDR*>(header), name, 260)) return;
    const bool arrival = event == DBT_DEVICEARRIVAL;
    const bool card = wcsstr(name, u"DSK2") != nullptr;
    const bool blackBox = !card && wcsstr(name, kDevBlackBox) != nullptr;
    if (!card && !blackBox) return;
    NKDbgPrintfW(u"[LAUNCHER] %s %s (%s)\r\n", card ? u"card" : u"black box", arrival ? u"arrival" : u"removal", name);

    if (blackBox) {
        const bool programUsesIt = m_cFuncMgr.CheckProgStatus(PROG_BBOX_LIVE) == 1 ||
                                   m_cFuncMgr.CheckProgStatus(PROG_BBOX_PLAY) == 1;
        if (programUsesIt)
            ::PostMessageW(HWND_BROADCAST, WM_LAUN_BLACKBOX_LINK, arrival ? 1 : 0, 0);
        else if (arrival)
            m_cFuncMgr.ConnectBlackBox();
        else
            m_cFuncMgr.DisconnectBlackBox();
        return;
    }

    // The store manager mounts the card's folder shortly after the port notice.
    ::Sleep(100);
    const BOOL present = m_cFuncMgr.FindDeviceFolder(laun::kCardFolder);
    if (arrival) {
        if (present != 1) return;
        StartTripIfPresent();
        if (m_cMultiWnd.IsCreated()) {
            const int running = m_cFuncMgr.CountRunningPrograms(TRUE);
            m_cFuncMgr.UpdateLaunchability(running);
            if (m_cFuncMgr.GetAppInSDExist(kProgramTable[PROG_BBOX_LIVE].path))
                m_cMultiWnd.SetLiveViewButton(TRUE, m_cFuncMgr.m_Programs[PROG_BBOX_LIVE].bCanStart);
            else
                m_cMultiWnd.SetLiveViewButton(FALSE, FALSE);
        }
        return;
    }
    if (present != 0) return;
    // The card's programs end with the card.
    if (m_cFuncMgr.CheckProgStatus(PROG_TARVO) == 1) {
        WCHAR exe[40];
        wsprintfW(exe, u"%s.exe", kProgramTable[PROG_TARVO].windowName);
        const BOOL killed = m_cFuncMgr.KillProcess(exe);
        NKDbgPrintfW(u"[LAUNCHER] KillProcess(%s) = %d\r\n", exe, killed);
    }
    auto endBlackBoxProgram = [&](int row) {
        if (m_cFuncMgr.CheckProgStatus(row) != 1) return;
        if (HWND box = ::FindWindowW(nullptr, hu::ipc::kWndInfocask)) ::SetForegroundWindow(box);
        WCHAR exe[40];
        wsprintfW(exe, u"%s.exe", kProgramTable[row].windowName);
        m_cFuncMgr.KillProcess(exe);
        m_cFuncMgr.ConnectBlackBox();
    };
    endBlackBoxProgram(PROG_BBOX_LIVE);
    if (m_cMultiWnd.IsCreated()) m_cMultiWnd.SetLiveViewButton(FALSE, FALSE);
    endBlackBoxProgram(PROG_BBOX_PLAY);
}

LRESULT CLauncherFrame::OnRunInfocask(WPARAM code) {
    if (m_bBusyRunInfocask) return 0;
    if (code > 0xFFFF) {
        NKDbgPrintfW(u"[LAUNCHER] WM_RUN_INFOCASK: %u is no program code\r\n", static_cast<unsigned>(code));
        return kCallBase;
    }
    m_bBusyRunInfocask = TRUE;
    m_cFuncMgr.CountRunningPrograms(TRUE);
    BOOL marks[kProgramEntries];
    for (int r = 0; r < kProgramEntries; ++r) marks[r] = m_cFuncMgr.m_Programs[r].bRunning;
    if (laun::InfocaskConflict(static_cast<int>(code), marks)) {
        NKDbgPrintfW(u"[LAUNCHER] WM_RUN_INFOCASK %u refused: a program of its group runs\r\n",
                     static_cast<unsigned>(code));
        m_bBusyRunInfocask = FALSE;
        return 0;
    }
    const int row = ProgramCodeToIndex(static_cast<int>(code));
    if (row == PROG_NONE) {
        NKDbgPrintfW(u"[LAUNCHER] WM_RUN_INFOCASK %u: no program of that code\r\n", static_cast<unsigned>(code));
        m_bBusyRunInfocask = FALSE;
        return kCallBase;
    }
    const int refusal = m_cFuncMgr.CheckExcutableApp(row);
    if (refusal != -1) {
        ShowNotice(refusal);
    } else {
        const WCHAR* arg = row == PROG_MANUAL_HW    ? laun::kArgManualHw
                           : row == PROG_MANUAL_SW  ? laun::kArgManualSw
                           : row == PROG_MANUAL_CAR ? laun::kArgManualCar
                                                    : nullptr;
        ExcuteProgram(row, nullptr, arg);
    }
    m_bBusyRunInfocask = FALSE;
    return kCallBase;
}

LRESULT CLauncherFrame::OnDmbRunTarvo() {
    if (m_bBusyDmbRunTarvo) return 0;
    m_bBusyDmbRunTarvo = TRUE;
    LRESULT result = 0;
    const int refusal = m_cFuncMgr.CheckExcutableApp(PROG_TARVO);
    if (refusal != -1)
        ShowNotice(refusal);
    else
        result = ExcuteProgram(PROG_TARVO);
    m_bBusyDmbRunTarvo = FALSE;
    return result;
}

LRESULT CLauncherFrame::OnTarvoNipDmb() {
    if (m_bRearCamTopmost) {
        // The television goes over the map once the camera has left the screen; the frame waits
        // for that at most as long as the camera viewer itself waits.
        NKDbgPrintfW(u"[LAUNCHER] WM_TARVO_NIP_DMB: waiting for the rear camera\r\n");
        const DWORD r = m_hAfterRearCam ? ::WaitForSingleObject(m_hAfterRearCam, 10000) : WAIT_FAILED;
        if (m_hAfterRearCam) {
            ::CloseHandle(m_hAfterRearCam);
            m_hAfterRearCam = nullptr;
        }
        if (r != WAIT_OBJECT_0) {
            NKDbgPrintfW(u"[LAUNCHER] WM_TARVO_NIP_DMB: the rear camera is still on; no television\r\n");
            return 0;
        }
        NKDbgPrintfW(u"[LAUNCHER] WM_TARVO_NIP_DMB: the rear camera left\r\n");
        ExcuteProgram(PROG_TELVISTO, nullptr, laun::kArgTarvoRunning);
        return 0;
    }
    if (m_bBusyTarvoNipDmb) return 0;
    m_bBusyTarvoNipDmb = TRUE;
    const int refusal = m_cFuncMgr.CheckExcutableApp(PROG_TELVISTO);
    if (refusal != -1)
        ShowNotice(refusal);
    else
        ExcuteProgram(PROG_TELVISTO, nullptr, laun::kArgTarvoRunning);
    m_bBusyTarvoNipDmb = FALSE;
    return kCallBase;
}

void CLauncherFrame::OnTarvoSpeed(WPARAM speed) {
    if (speed > 1000) {
        NKDbgPrintfW(u"[LAUNCHER] WM_TARVO_SPEED %u: not a speed\r\n", static_cast<unsigned>(speed));
        return;
    }
    m_cFuncMgr.m_nSpeed = static_cast<int>(speed);
    if (!m_cFuncMgr.m_bSpeedVolumeHold && !m_cFuncMgr.m_bBatteryMode && !m_bSoundEditing)
        m_cFuncMgr.ApplySpeedVolume(static_cast<int>(speed));
}

void CLauncherFrame::OnTarvoExit() {
    NKDbgPrintfW(u"[LAUNCHER] WM_TARVO_EXIT\r\n");
    m_cFuncMgr.ConnectGPSPort(this, TRUE, kGpsComPort, kGpsBaudRate);
    if (m_cFuncMgr.GetUseAutoVolume() == 1 && !m_cFuncMgr.m_bBatteryMode) m_cFuncMgr.ResumeWatchSpeedVolume();
}

void CLauncherFrame::OnTtffMsg(WPARAM wParam, LPARAM lParam) {
    NKDbgPrintfW(u"[LAUNCHER] WM_TTFFMSG_TARVO %u %d\r\n", static_cast<unsigned>(wParam), static_cast<int>(lParam));
    if (wParam == 1) {
        if (!m_cFuncMgr.m_bTTFFRecorded && m_cFuncMgr.m_dwFirstSignalTick == 0)
            m_cFuncMgr.m_dwFirstSignalTick = ::GetTickCount();
    } else if (wParam == 2) {
        if (m_cFuncMgr.m_bTTFFRecorded) return;
        const DWORD start = m_cFuncMgr.m_dwFirstSignalTick;
        m_cFuncMgr.m_dwTTFF = start ? ::GetTickCount() - start : 0;
        m_cFuncMgr.m_bTTFFRecorded = TRUE;
        SetTimer(TIMER_SAVETTFF, kSaveTtffDelayMs);
    }
}

void CLauncherFrame::OnCnMsg(WPARAM wParam, LPARAM lParam) {
    NKDbgPrintfW(u"[LAUNCHER] WM_CNMSG_TARVO %u %d\r\n", static_cast<unsigned>(wParam), static_cast<int>(lParam));
    if (m_cFuncMgr.m_bSignalLogWritten) return;
    // The notice carries the navigation program's signal strengths: average and maximum C/N0.
    if (wParam > 99 || lParam < 0 || lParam > 99) {
        NKDbgPrintfW(u"[LAUNCHER] WM_CNMSG_TARVO: no signal strengths\r\n");
        return;
    }
    m_cFuncMgr.m_bSignalLogWritten =
        m_cFuncMgr.WriteGPSLog(static_cast<int>(wParam), static_cast<int>(lParam)) ? TRUE : FALSE;
}

void CLauncherFrame::OnUpdateRunning(WPARAM running) {
    if (running == 1) {
        m_bUpdateRunning = TRUE;
        return;
    }
    if (m_bWaitCursorShown) {
        m_bWaitCursorShown = FALSE;
        ::SetCursor(nullptr);
    }
    m_bUpdateRunning = FALSE;
    if (!m_bPartitionAsked) CheckDataPartition();
}

void CLauncherFrame::OnRearCamWndZOrder(WPARAM onTop) {
    m_bRearCamTopmost = onTop == 1 ? TRUE : FALSE;
    NKDbgPrintfW(u"[LAUNCHER] rear camera %s\r\n", m_bRearCamTopmost ? u"on top" : u"not on top");
}

void CLauncherFrame::OnAvinSignal(BOOL on) {
    m_cFuncMgr.SetInputSignal(on ? 1 : 0);
    ::PostMessageW(HWND_BROADCAST, WM_LAUN_REARCAM_SIGNAL, on ? 1 : 0, 0);
}

void CLauncherFrame::OnPowerKeyPressed() {
    if (m_bRearCamTopmost) {
        NKDbgPrintfW(u"SKIP SystemPowerEvent Because RearCamTOP\r\n");
        return;
    }
    ShowBattModePopup(PWR_MODE_POWER_KEY);
}

void CLauncherFrame::OnRearCamStart() {
    ExcuteProgram(PROG_CAMVISTA, nullptr, laun::kArgAvAutorun);
}

void CLauncherFrame::OnClockTick() {
    if (m_cMultiWnd.IsCreated() && m_cMultiWnd.IsWindowVisible()) m_cMultiWnd.DrawClock();
    SYSTEMTIME time;
    {
        FrameSectionLock lock(&m_csStartup);
        time = m_mi.time;
    }
    m_cFuncMgr.ApplyAutoBrightness(time, FALSE);
}
