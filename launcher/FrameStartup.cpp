// The launcher's start-up: OnCreate (home screen, timer 10), the resident programs once the home
// screen is shown and, 500 ms later,
// DoCreate (named events, the partition question, the rear-camera wait, watch threads, quick
// panel and volume window, GPS port, hot keys, TIMER_AUTORUN); the two start-up notices.
#include "launcher/LauncherFrame.h"

#include "common/ipc/http_record.h"
#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/FrameDevice.h"
#include "launcher/LPopUpDlg.h"
#include "launcher/PopUpDlgPwr.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/core/wstr.h"

namespace {

// Volume bar positions by level 0-20 and brightness bar positions by level 0-10.
constexpr int kSpeakerVolumePos[21] = {0, 13, 23, 28, 32, 35, 38, 40, 42, 44, 45,
                                       46, 47, 48, 49, 50, 51, 52, 53, 54, 55};
constexpr int kEarphoneVolumePos[21] = {0, 12, 21, 26, 30, 33, 35, 37, 39, 40, 41,
                                        42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
constexpr int kBrightnessPos[11] = {0, 79, 127, 175, 223, 271, 319, 367, 415, 463, 511};

// The outside tool that registers the video player's decoder filters, in the player's folder.
constexpr WCHAR kFilterRegistrationTool[] = u"\\ResidentFlash\\Movara\\FilterReg.exe";

// How long the frame's thread waits for the camera viewer to leave the screen.
constexpr DWORD kRearCamWaitMs = 10000;

// The two start-up notices: title, text, and whether the user is asked (two buttons).
struct StartupNotice {
    const WCHAR* title;
    const WCHAR* text;
    int type;
};
constexpr StartupNotice kStartupNotices[2] = {
    {u"단말기 안정화 안내",
     u"단말기의 안정적인 동작을 위해서 시스템 메모리 최적화 작업을 진행해야 합니다.\r\n 최적화 진행시 "
     u"경로탐색 결과나 주행정보 등의 일부 (휘발성) 데이터가 삭제될 수 있으나\r\n 안정적 이용을 위해 "
     u"최적화 진행을 권장 합니다.",
     1},
    {u"단말기 자동복구 안내",
     u"단말기의 비 정상적인 종료로 인한 오류가 발생한 영역의 시스템을 자동복구 하였습니다.\r\n "
     u"경로탐색 결과나 주행정보 등의 일부(휘발성) 데이터가 삭제되었을 수 있습니다.",
     0},
};

void StartDaemon(LPCWSTR path, LPCWSTR cmdLine = u"") {
    PROCESS_INFORMATION pi{};
    CLaunFunction::ExcuteDaemon(path, &pi, cmdLine);
}

}  // namespace

int CLauncherFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    NKDbgPrintfW(u"OnCreate In-----  %d\r\n", ::GetTickCount());

    // The platform's rear-camera quick view marks itself with the event's data word 1; the frame's
    // thread then keeps its normal priority so that the view stays smooth.
    g_evQuickviewRun = ::CreateEventW(nullptr, TRUE, FALSE, hu::ipc::kEventQuickviewRun);
    if (!g_evQuickviewRun || ::GetEventData(g_evQuickviewRun) != 1)
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);

    m_bWaitAutorun = TRUE;
    m_bWaitMainRun = FALSE;
    m_bBatteryCritical = 0;
    m_bUseLSensor = 0;
    m_bClosing = FALSE;
    m_bBusyRunInfocask = FALSE;
    m_bBusyTarvoNipDmb = FALSE;
    m_bBusyDmbRunTarvo = FALSE;
    SetWindowText(hu::ipc::kWndLauncher);

    m_mi.nSound = m_cFuncMgr.GetVolumeMute(TRUE) == 1 ? 1 : 0;
    ::GetLocalTime(&m_cFuncMgr.m_stCurTime);
    m_mi.time = m_cFuncMgr.m_stCurTime;
    m_prcBtn = new CERect[kHomeIcons];
    m_nIconCount = kHomeIcons;

    ::InitializeCriticalSection(&m_csStartup);
    InitHomeScreen();
    // The drawing lock and the launcher-active event are used by input and shutdown whatever the
    // home screen managed to load.
    if (!m_csDraw.impl) ::InitializeCriticalSection(&m_csDraw);
    if (!m_hLauncherActive) m_hLauncherActive = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_bLauncherActive = TRUE;
    ::EnterCriticalSection(&m_csStartup);

    // The launcher's face, linked for the programs that ask for it by name.
    CLaunFunction::SetRegStringFlush(HKEY_LOCAL_MACHINE, laun::kKeyFontLink, laun::kFontLinkName,
                                     laun::kFontLinkValue);
    WCHAR fontPath[MAX_PATH];
    wsprintfW(fontPath, u"%s%s", laun::kFontFolder, laun::kFontFile);
    if (::AddFontResourceW(fontPath) > 0) ::SendMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);

    CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyWiFi, u"State", 0, TRUE);

    if (LPCWSTR oem = m_cFuncMgr.GetOEMInfo()) StringCchPrintfW(m_szOEMText, 130, u"%s", oem);
    CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyVantelric, u"ValidTime", 0, TRUE);
    ::LeaveCriticalSection(&m_csStartup);

    for (int i = 0; i < 21; ++i) {
        m_anSpkVolPos[i] = kSpeakerVolumePos[i];
        m_anEarVolPos[i] = kEarphoneVolumePos[i];
    }
    for (auto& bar : m_anBrightPos)
        for (int i = 0; i < 11; ++i) bar[i] = kBrightnessPos[i];
    InitMessageTexts();
    m_cFuncMgr.LoadProgramTable();

    m_pPopUpDlgPwr = new CPopUpDlgPwr(nullptr);
    if (!m_pPopUpDlgPwr->Create(IDD_POPUP_PWR, nullptr))
        NKDbgPrintfW(u"[LAUNCHER] the power pop-up cannot be created\r\n");
    if (m_cMuteWnd.Create(this)) m_cMuteWnd.ShowWindow(SW_HIDE);
    m_cFuncMgr.LoadSoundPaths();

    BOOL opened = FALSE;
    if (!LaunDeviceControl(kDevPic, IOCTL_PIC_LAUNCHER_READY, nullptr, 0, nullptr, 0, OPEN_EXISTING, &opened) &&
        !opened) {
        NKDbgPrintfW(u"control : error %d opening device '%s' \n\r", ::GetLastError(), kDevPicLogName);
    }

    RETAILMSG(LaunVerboseLog(), (u"OnCreate Done\r\n"));
    m_bCreated = TRUE;
    m_cFuncMgr.ConnectBlackBox();
    CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"UseTailLight", 0, TRUE);
    SetTimer(TIMER_DOCREATE, kDoCreateDelayMs);
    return 0;
}

// The resident programs, in their order, once the home screen is on the screen: their starts
// (and their own start-up work) do not hold back the first picture. DoCreate, 500 ms later, finds
// them running.
void CLauncherFrame::StartResidentPrograms() {
    StartDaemon(laun::kOrbitfetchProgram);
    StartDaemon(laun::kNetwispProgram);
    StartDaemon(laun::kTpegBackupProgram);
    StartDaemon(laun::kChimeonProgram);
    StartDaemon(laun::kBoxwardenProgram);
    StartDaemon(kProgramTable[PROG_TELVISTO].path, laun::kArgLauncherRunning);
    StartDaemon(laun::kOdolineDaemonProgram);
    StartDaemon(laun::kSnapgrabProgram);
    StartDaemon(hu::ipc::kFeedwardenProgram);
    ExcuteProgram(PROG_NONE, kFilterRegistrationTool, nullptr);
}

int CLauncherFrame::DoCreate() {
    g_evLauncherRun = ::CreateEventW(nullptr, TRUE, FALSE, hu::ipc::kEventLauncherProcessRun);
    if (!g_evLauncherRun) {
        NKDbgPrintfW(u"g_evLauncherRun is NULL = 0x%x\r\n", ::GetLastError());
    } else {
        NKDbgPrintfW(u"SetEvent %s\r\n", hu::ipc::kEventLauncherProcessRun);
        ::SetEvent(g_evLauncherRun);
    }
    m_hAfterRearCam = ::CreateEventW(nullptr, TRUE, FALSE, hu::ipc::kEventAfterRearCam);

    CheckDataPartition();

    m_cFuncMgr.StartWatchThreads();
    m_cFuncMgr.SetInputSignal(0);

    // The rear camera may hold the screen at boot: the platform's quick view, or the camera viewer
    // the start-up check just started. Nothing else starts over it until it has left.
    if (g_evQuickviewRun) {
        m_nQuickViewAtStart = static_cast<int>(::GetEventData(g_evQuickviewRun));
        if (m_nQuickViewAtStart != 1) m_nQuickViewAtStart = m_cFuncMgr.FirstCheckRearCamSignalOnce();
        if (m_nQuickViewAtStart != 0) {
            if (m_hAfterRearCam && ::WaitForSingleObject(m_hAfterRearCam, kRearCamWaitMs) == WAIT_OBJECT_0) {
                NKDbgPrintfW(u"[Launcher] g_evQuickviewRun WAIT_OBJECT_0\r\n");
                ::CloseHandle(g_evQuickviewRun);
                g_evQuickviewRun = nullptr;
                m_nQuickViewAtStart = m_cFuncMgr.FirstCheckRearCamSignalOnce();
            } else {
                // Still on the camera: take it as on, so auto-run starts nothing over it.
                NKDbgPrintfW(u"[Launcher] the rear camera did not leave within %u ms\r\n", kRearCamWaitMs);
                m_nQuickViewAtStart = 1;
            }
        }
    } else {
        m_nQuickViewAtStart = m_cFuncMgr.FirstCheckRearCamSignalOnce();
    }

    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    // The power key's event (auto reset) is made here, on the frame's thread, so that the close
    // can wake the thread with it.
    m_hPowerKeyEvent = ::CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventPowerKeyPressed);
    m_bPowerKeyThreadRun = TRUE;
    m_hPowerKeyThread = ::CreateThread(nullptr, 0, ThreadWatchPowerKeyProc, this, 0, nullptr);

    m_cFuncMgr.ApplySoundSettings();
    m_cLaunVolWnd.Create(this);

    // The restore folder first: the launcher's own folder lies in it.
    ::CreateDirectoryW(laun::kRestoreFolder, nullptr);
    ::CreateDirectoryW(laun::kRestoreLauncherFolder, nullptr);
    m_cFuncMgr.StartWatchRequestDeviceNoti();
    ::CreateDirectoryW(laun::kDiagFolder, nullptr);

    if (m_cFuncMgr.GetUsingBatteryReg() == 1) {
        NKDbgPrintfW(u"[LAUNCHER] battery settings left from the last run: restoring\r\n");
        DoChangeACStatus(0);
    }
    CLaunFunction::DeleteRegKey(HKEY_LOCAL_MACHINE, laun::kKeyLauncherBatt);
    m_cFuncMgr.m_bBatteryMode = FALSE;

    m_cFuncMgr.m_nLCDBKLChangeMode = m_cFuncMgr.GetUseAutoBright() == 1 ? 1 : 0;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    m_cFuncMgr.ApplyAutoBrightness(now, TRUE);

    m_bRemoteKeys = m_cFuncMgr.GetRemoconType() == 0;
    for (int n = 1; n <= 4; ++n) m_cFuncMgr.GetRemoconKey(n);

    m_cFuncMgr.m_bAutoVolumeOff = m_cFuncMgr.GetUseAutoVolume() == 1 ? FALSE : TRUE;
    CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyLauncher, u"ContivoOnOff", 0, TRUE);
    m_bContivoOn = FALSE;

    m_cFuncMgr.LoadAVOutSettings();
    m_cFuncMgr.InitRearCamGuideLine();
    m_cFuncMgr.ConnectGPSPort(this, FALSE, kGpsComPort, kGpsBaudRate);

    if (DWORD err = RegisterHotKeys(m_hWnd)) NKDbgPrintfW(u"[LAUNCHER] hot keys: error %u\r\n", err);

    m_bUseLSensor = m_cFuncMgr.GetUseLightSensor() ? 1 : 0;
    if (m_bUseLSensor) m_cFuncMgr.m_nLCDBKLChangeMode = 2;

    SetTimer(TIMER_AUTORUN, kAutorunDelayMs);
    NKDbgPrintfW(u"DoCreate Done\r\n");
    return 0;
}

int CLauncherFrame::CheckDataPartition() {
    ::SetCursor(nullptr);
    m_bPartitionAsked = TRUE;
    HWND backup = ::FindWindowW(nullptr, hu::ipc::kWndTpegBackup);
    if (!backup) return 0;
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeout(backup, WM_TPEGBACKUP_CRC_CHECK, 0, 0, SMTO_NORMAL, 5000, &answer)) {
        NKDbgPrintfW(u"[LAUNCHER] partition check: no answer (%u)\r\n", ::GetLastError());
        return 0;
    }
    if (answer == 1 && ShowStartupNotice(0)) ::PostMessageW(backup, WM_TPEGBACKUP_DO_BACKUP, 0, 0);
    return 0;
}

BOOL CLauncherFrame::ShowStartupNotice(int kind) {
    if (kind < 0 || kind > 1) return FALSE;
    m_bClosePopup = FALSE;
    ::SetCursor(nullptr);

    const StartupNotice& notice = kStartupNotices[kind];
    LPOPUPINFO info{};
    info.nWidth = 800;
    info.nHeight = 480;
    info.nLayoutMode = 1;
    info.nType = notice.type;
    info.nAnswerMode = 2;
    info.nTitleWidth = 350;
    info.nLabel1 = 0;
    info.nLabel2 = 3;
    CLPopUpDlg dlg(this);
    dlg.SetPopUpInfo(notice.title, notice.text, &info);
    NKDbgPrintfW(u"[LAUNCHER] start-up notice %d shown: %s\r\n", kind, notice.title);
    const bool yes = dlg.DoModal() == IDOK;
    if (yes || notice.type == 0) {
        // A notice has nothing to refuse: however it ended, the auto-run may go on.
        m_bClosePopup = TRUE;
        DoAutoRun();
        return yes ? TRUE : FALSE;
    }
    // The question declined (or not shown): the auto-run programs stay skipped, but the home
    // screen takes input from now on.
    NKDbgPrintfW(u"[LAUNCHER] start-up notice %d declined: no auto-run\r\n", kind);
    m_bWaitAutorun = FALSE;
    return FALSE;
}

void CLauncherFrame::DoAutoRun() {
    NKDbgPrintfW(u"void CLauncherFrame::DoAutoRun() >>> m_bClosePopup,%d m_bDoAutoRun:%d\r\n", m_bClosePopup,
                 m_bDoAutoRun);
    if (m_bClosePopup && !m_bDoAutoRun) {
        SetTimer(TIMER_AUTORUN, kAutorunDelayMs);
        m_bDoAutoRun = TRUE;
    }
}
