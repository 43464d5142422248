// The frame's timers: the auto-run steps (TIMER_AUTORUN, TIMER_AUTORUN_SD), the storage card's
// first examination (DoSDProc, factory tools), and the periodic work of the timer table.
#include "launcher/LauncherFrame.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/FrameDevice.h"
#include "launcher/FrameRules.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/process.h"
#include "platform/core/wstr.h"
#include "platform/devices/trust/trust.h"

namespace {

// How long the card step waits at most for the vehicle-log daemon's window.
constexpr DWORD kDaemonWindowWaitMs = 30000;

bool DaemonProgramRuns() {
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (!snap || snap == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    bool found = false;
    for (BOOL ok = ::Process32FirstW(snap, &e); ok && !found; ok = ::Process32NextW(snap, &e))
        found = _wcsicmp(e.szExeFile, u"OdolinePlus_Deamon.exe") == 0;
    ::CloseToolhelp32Snapshot(snap);
    return found;
}

// The vehicle-log daemon's window. The daemon is started at boot and makes its window at once, but
// a loaded unit may reach the card step first: while its program runs without the window yet, the
// step waits for the window (the program ending, or a daemon that never makes it, ends the wait).
HWND FindOdolineDaemon() {
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (HWND w = ::FindWindowW(nullptr, hu::ipc::kWndOdolineDaemon)) return w;
        if (!DaemonProgramRuns() || ::GetTickCount() - start > kDaemonWindowWaitMs) return nullptr;
        ::Sleep(20);
    }
}

}  // namespace

void CLauncherFrame::OnTimer(UINT_PTR id) {
    switch (id) {
    case TIMER_DOCREATE:
        KillTimer(TIMER_DOCREATE);
        DoCreate();
        break;
    case TIMER_AUTORUN:
        DoAutoRunStep();
        break;
    case TIMER_POLL_LATILONGITUDE: {
        LONG longitude = 0, latitude = 0;
        if (m_cFuncMgr.m_cGps.GetGpsPosition(&longitude, &latitude))
            ::PostMessageW(HWND_BROADCAST, WM_LAUN_GPS_POSITION, static_cast<WPARAM>(longitude), latitude);
        break;
    }
    case TIMER_MAINRUN_WAIT:
        KillTimer(TIMER_MAINRUN_WAIT);
        m_bMainRunWaitArmed = FALSE;
        m_bWaitMainRun = FALSE;
        break;
    case TIMER_AUTORUN_SD:
        DoAutoRunSDStep();
        break;
    case TIMER_NAVI_FIX:
        PublishNaviFix();
        break;
    case TIMER_CLOCK:
        UpdateClock(FALSE);
        break;
    case TIMER_CLOCK_START: {
        KillTimer(TIMER_CLOCK_START);
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        DrawClock(now.wHour, now.wMinute);
        SetTimer(TIMER_CLOCK, kClockPeriodMs);
        break;
    }
    case TIMER_BKL_STEP:
        DoBacklightStep();
        break;
    case TIMER_SPEED_VOLUME:
        KillTimer(TIMER_SPEED_VOLUME);
        m_cFuncMgr.ApplySpeedVolume(-1);
        break;
    case TIMER_SAVETTFF:
        NKDbgPrintfW(u"TIMER_SAVETTFF In\r\n");
        KillTimer(TIMER_SAVETTFF);
        m_cFuncMgr.m_bTTFFRecorded = m_cFuncMgr.WriteTTFFTime(m_cFuncMgr.m_dwTTFF.load()) ? TRUE : FALSE;
        break;
    default:
        break;
    }
    CFrameWnd::OnTimer(id);
}

int CLauncherFrame::DoSDProc() {
    NKDbgPrintfW(u"Start DoSDProc\r\n");
    if (::GetFileAttributesW(laun::kVerboseLogSwitch) != INVALID_FILE_ATTRIBUTES) {
        SetLaunVerboseLog(true);
        NKDbgPrintfW(u"ShowLanRetail File Found\r\n");
    }
    m_cFuncMgr.CopyTpegData();
    if (!RunFactoryTools()) {
        ::CreateDirectoryW(laun::kCardInfocaskFolder, nullptr);
        SetTimer(TIMER_AUTORUN_SD, kAutorunDelayMs);
        NKDbgPrintfW(u"End DoSDProc\r\n");
    }
    return 0;
}

namespace {

bool FileExists(LPCWSTR path) { return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Programs on removable media start by themselves only when signed with a trusted key: asked before
// what goes with a start (the GPS port given up, the update question); the start checks again.
bool TrustedToStartByItself(LPCWSTR path) {
    if (wce::CheckCardProgram(path)) return true;
    NKDbgPrintfW(u"[LAUNCHER] <%s> is not a trusted program (0x%x): not started\r\n", path, ::GetLastError());
    return false;
}

}  // namespace

BOOL CLauncherFrame::RunFactoryTools() {
    // The factory's tools, looked for on the card and then on the USB disk; the first one found
    // decides. The test tool takes the GPS receiver for itself.
    struct Tool {
        const WCHAR* name;
        bool takesGps;
    };
    static constexpr Tool kTools[] = {
        {laun::kFactoryTestName, true},
        {laun::kFactoryIdName, false},
        {laun::kFactorySerialName, false},
    };
    for (const WCHAR* store : {laun::kCardFolder, laun::kUsbFolder}) {
        if (m_cFuncMgr.FindDeviceFolder(store) != 1) continue;
        for (const Tool& tool : kTools) {
            WCHAR path[MAX_PATH];
            wsprintfW(path, u"\\%s\\%s", store, tool.name);
            if (!FileExists(path)) continue;
            if (!TrustedToStartByItself(path)) return FALSE;
            if (tool.takesGps) m_cFuncMgr.DisconnectGPSPort(TRUE);
            if (!ExcuteProgram(PROG_NONE, path, nullptr, TRUE)) {
                // Refused at the start (changed since it was asked about): the launcher keeps the receiver.
                if (tool.takesGps) m_cFuncMgr.ConnectGPSPort(this, FALSE, kGpsComPort, kGpsBaudRate);
                return FALSE;
            }
            ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
            NKDbgPrintfW(u"Run %s\r\n", path);
            return TRUE;
        }
    }
    return FALSE;
}

void CLauncherFrame::StartTripIfPresent() {
    const WCHAR* trip = kProgramTable[PROG_TRIP].path;
    if (!m_cFuncMgr.GetAppInSDExist(trip)) return;
    NKDbgPrintfW(u"GetAppInSDExist( %s )\r\n", trip);
    // It starts by itself: only when the trust check accepts the file (the refusal names it).
    ExcuteProgram(PROG_TRIP, nullptr, nullptr, TRUE);
}

void CLauncherFrame::FetchAutorunSettings() {
    if (m_nTarvoAutoRoute == -1) m_nTarvoAutoRoute = m_cFuncMgr.GetTarvoAutoRoute();
    if (m_nTarvoDataPresent == -1) m_nTarvoDataPresent = m_cFuncMgr.GetTarvoDataPath() ? 1 : 0;
    if (m_nAutorun == -1) m_nAutorun = m_cFuncMgr.GetAutorun();
}

void CLauncherFrame::DoAutoRunStep() {
    if (!m_bClosePopup) {
        NKDbgPrintfW(u"AutoRunBreak For TEPGPOPUP\r\n");
        KillTimer(TIMER_AUTORUN);
        return;
    }
    NKDbgPrintfW(u"--TIMER_AUTORUN IN\r\n");
    m_bDoAutoRun = TRUE;
    KillTimer(TIMER_AUTORUN);
    if (m_nQuickViewAtStart != 1) {
        FetchAutorunSettings();
        if (laun::AutorunStartsTdmbEarly(m_nAutorun, m_nTarvoAutoRoute, m_nTarvoDataPresent)) {
            m_cFuncMgr.PlayLauncherSound(0);
            ExcuteProgram(PROG_TELVISTO, nullptr, laun::kArgDmbRunning);
        }
    }
    NKDbgPrintfW(u"TIMER_AUTORUN %d\r\n", ::GetTickCount());
    ::SetCursor(nullptr);
    if (m_bBatteryCritical) {
        ::PostMessageW(m_hWnd, WM_BATTERY_CRITICAL, 0, 0);
        m_bBatteryCritical = 0;
    }
    const int levels[5] = {m_cFuncMgr.GetDayBright(), m_cFuncMgr.GetNightBright(), m_cFuncMgr.GetHandChangeBright(),
                           m_cFuncMgr.GetMaxBright(), m_cFuncMgr.GetMinBright()};
    for (int item = 0; item < 5; ++item)
        ::PostMessageW(HWND_BROADCAST, WM_LAUN_BRIGHTNESS_CHANGED, static_cast<WPARAM>(item), levels[item]);
    m_bWaitAutorun = FALSE;
}

void CLauncherFrame::DoAutoRunSDStep() {
    if (!m_bClosePopup) {
        NKDbgPrintfW(u"AutoRunSDBreak For TEPGPOPUP\r\n");
        KillTimer(TIMER_AUTORUN_SD);
        return;
    }
    NKDbgPrintfW(u"--TIMER_AUTORUN_SD IN\r\n");
    m_bSDAutoRunDone = TRUE;
    KillTimer(TIMER_AUTORUN_SD);
    if (m_nQuickViewAtStart == 1) {
        ::SetCursor(nullptr);
        return;
    }

    // The update on the card: offered only when it may start (signed with a trusted key), and
    // started only on the user's yes, checked again at the start (the card may have changed while
    // the question showed). An update that does not start leaves the auto-run going on.
    m_bAutoUpgradeWait = FALSE;
    if (m_cFuncMgr.IsUpdateFileOnCard()) {
        WCHAR updater[MAX_PATH];
        wsprintfW(updater, u"\\%s", laun::kCardUpdater);
        if (TrustedToStartByItself(updater)) {
            ::SetCursor(nullptr);
            if (ShowNotice(MSG_UPDATE_FOUND)) {
                SetWaitCursor(1);
                m_bWaitCursorShown = TRUE;
                m_bAutoUpgradeWait = TRUE;
                if (ExcuteProgram(PROG_NONE, laun::kCardUpdater, nullptr, TRUE)) {
                    m_bWaitAutorun = FALSE;
                    return;
                }
                NKDbgPrintfW(u"[LAUNCHER] <%s> not started: the auto-run goes on\r\n", updater);
                m_bAutoUpgradeWait = FALSE;
                SetWaitCursor(0);
            }
        }
    }

    StartTripIfPresent();

    LRESULT carRun = 0;
    if (HWND daemon = FindOdolineDaemon()) carRun = ::SendMessageW(daemon, WM_ODOLINE_CHECK_ALARM, 0, 0);
    NKDbgPrintfW(u"OdolinePlus_Deamon bCarRun( %d)\r\n", static_cast<int>(carRun));
    if (carRun) {
        m_cFuncMgr.PlayLauncherSound(0);
        ExcuteProgram(PROG_ODOLINEPLUS);
        ::SetCursor(nullptr);
        return;
    }

    FetchAutorunSettings();
    const bool naviFile = m_cFuncMgr.GetAppInSDExist(kProgramTable[PROG_TARVO].path) != FALSE;
    const bool gpsFile = m_cFuncMgr.GetAppInSDExist(kProgramTable[PROG_GPS].path) != FALSE;
    const laun::AutorunPlan plan =
        laun::PlanAutorunSD(m_nAutorun, m_nTarvoAutoRoute, m_nTarvoDataPresent, naviFile, gpsFile);
    for (int i = 0; i < plan.count; ++i) {
        const laun::AutorunStep& step = plan.steps[i];
        switch (step.op) {
        case laun::AutorunOp::ClickSound:
            m_cFuncMgr.PlayLauncherSound(0);
            break;
        case laun::AutorunOp::RemoveCursor:
            ::SetCursor(nullptr);
            break;
        case laun::AutorunOp::Notice:
            ShowNotice(step.value);
            break;
        case laun::AutorunOp::Start:
            ExcuteProgram(step.value, nullptr, step.arg);
            break;
        }
    }
    ::SetCursor(nullptr);
    NKDbgPrintfW(u"--TIMER_AUTORUN_SD END\r\n");
}

void CLauncherFrame::DoBacklightStep() {
    // The stepping goes on only while the backlight's driver is there.
    BOOL opened = FALSE;
    DWORD level = 0;
    LaunDeviceControl(kDevBacklight, IOCTL_BKL_GET_LEVEL, nullptr, 0, &level, sizeof level, OPEN_EXISTING,
                      &opened);
    if (!opened) {
        KillTimer(TIMER_BKL_STEP);
        return;
    }
    const laun::BacklightTick tick = laun::StepBacklight(m_nBklCurLevel, m_nBklTarget);
    CLaunFunction::SetBacklightLevel(tick.write, TRUE);
    m_nBklCurLevel = tick.next;
    if (tick.done) {
        KillTimer(TIMER_BKL_STEP);
        if (tick.next != tick.write) CLaunFunction::SetBacklightLevel(m_nBklCurLevel, TRUE);
    }
}
