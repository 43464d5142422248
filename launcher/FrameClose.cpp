// The launcher's end on WM_CLOSE: the resident programs' windows are told to end, the threads,
// devices, drawing objects, fonts and hot keys are released, the end is announced.
#include "launcher/LauncherFrame.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/FrameDevice.h"
#include "launcher/PopUpDlgPwr.h"
#include "platform/afx/afxwin.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/wstr.h"

namespace {

// The windows told to end, in this order, and how.
struct CloseTarget {
    const WCHAR* title;
    UINT message;
};
constexpr CloseTarget kCloseTargets[] = {
    {laun::kWndDmbMidware, WM_CLOSE},
    {laun::kWndOrbitfetch, WM_CLOSE},
    {hu::ipc::kWndTdmbBackground, WM_CLOSE},
    {laun::kWndSnapgrab, WM_CLOSE},
    {laun::kWndNetwisp, WM_DESTROY},
    {laun::kWndPanKeeper, WM_DESTROY},
    {u"VxWibro", WM_CLOSE},
    {laun::kWndSyncoria, WM_CLOSE},
    {laun::kWndSyncoriaLogin, WM_CLOSE},
    {u"Karaplay", WM_CLOSE},  // the karaoke program (outside the suite)
    {hu::ipc::kWndTpegBackup, WM_DESTROY},
    {laun::kWndChimeon, WM_CLOSE},
    {laun::kWndBoxwarden, WM_CLOSE},
    {hu::ipc::kWndOdolineDaemon, WM_CLOSE},
    {laun::kWndTripDic, WM_CLOSE},
};

// How long the close waits for a thread of its own to notice it should end.
constexpr DWORD kPowerKeyThreadEndMs = 2000;

}  // namespace

void CLauncherFrame::OnClose() {
    m_bClosing = TRUE;

    for (const CloseTarget& t : kCloseTargets) {
        if (HWND w = ::FindWindowW(nullptr, t.title))
            ::PostMessageW(w, t.message, 0, 0);
        else if (t.title == laun::kWndSnapgrab)
            NKDbgPrintfW(u"Cannot Find %s\r\n", t.title);
    }
    m_cFuncMgr.KillWindowProcess(laun::kWndTripDic);
    m_cFuncMgr.KillWindowProcess(laun::kWndTripCaller);

    // The start-up storage watch uses the frame: it sees the closing flag and ends.
    if (CWinThread* watch = m_cFuncMgr.m_pThreadSDWatch) {
        if (::WaitForSingleObject(watch->m_hThread, kPowerKeyThreadEndMs) == WAIT_OBJECT_0) {
            delete watch;
        } else {
            NKDbgPrintfW(u"[LAUNCHER] the storage watch did not end\r\n");
        }
        m_cFuncMgr.m_pThreadSDWatch = nullptr;
    }

    LaunDeviceControl(kDevAvOut, IOCTL_AVO_LAUNCHER_CLOSE, nullptr, 0, nullptr, 0, OPEN_ALWAYS);

    m_cFuncMgr.EndWatchAVSignal();
    m_cFuncMgr.EndWatchAVEvent();
    m_cFuncMgr.EndWatchSTime();
    m_cFuncMgr.EndWatchSpeedVolume();
    m_cFuncMgr.EndGPSLog();

    m_cFuncMgr.DisconnectBlackBox();
    m_cFuncMgr.CloseGpsSharedMem();
    m_cFuncMgr.DisconnectGPSPort(TRUE);
    m_cFuncMgr.CloseProgramHandles();

    // The animation thread waits on the launcher-active event: set it before ReleaseObjects
    // waits for the thread.
    if (!m_bLauncherActive) {
        if (m_hLauncherActive) ::SetEvent(m_hLauncherActive);
        m_bLauncherActive = TRUE;
    }
    ReleaseObjects();

    if (m_cMultiWnd.IsCreated() || m_cMultiWnd.m_hWnd) {
        m_cMultiWnd.ClosePanel();
        RETAILMSG(LaunVerboseLog(), (u"MainFrame OnClose Kill Multi\r\n"));
    }
    if (m_cLaunVolWnd.IsCreated() || m_cLaunVolWnd.m_hWnd) {
        m_cLaunVolWnd.Close();
        RETAILMSG(LaunVerboseLog(), (u"MainFrame OnClose Kill Vol\r\n"));
    }
    if (m_pPopUpDlgPwr) {
        m_pPopUpDlgPwr->ClosePopUp();
        delete m_pPopUpDlgPwr;
        m_pPopUpDlgPwr = nullptr;
        RETAILMSG(LaunVerboseLog(), (u"MainFrame OnClose Kill Power\r\n"));
    }
    if (m_cMuteWnd.IsCreated() || m_cMuteWnd.m_hWnd) {
        m_cMuteWnd.Close();
        RETAILMSG(LaunVerboseLog(), (u"MainFrame OnClose Kill Mute\r\n"));
    }

    WCHAR fontPath[MAX_PATH];
    wsprintfW(fontPath, u"%s%s", laun::kFontFolder, laun::kFontFile);
    ::RemoveFontResourceW(fontPath);
    CLaunFunction::DeleteFontReg(HKEY_LOCAL_MACHINE, laun::kKeyFontLink, laun::kFontLinkName);
    CLaunFunction::DeleteRegValue(HKEY_LOCAL_MACHINE, laun::kKeyFontLinkOld, laun::kFontLinkOldName);
    ::PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);

    delete[] m_prcBtn;
    m_prcBtn = nullptr;

    UnregisterHotKeys(m_hWnd);
    RETAILMSG(LaunVerboseLog(), (u"MainFrame OnClose UnRegisterKeyButton\r\n"));

    // The power-key thread holds the frame: it ends before the frame does.
    if (m_hPowerKeyThread) {
        m_bPowerKeyThreadRun = FALSE;
        if (m_hPowerKeyEvent) ::SetEvent(m_hPowerKeyEvent);
        if (::WaitForSingleObject(m_hPowerKeyThread, kPowerKeyThreadEndMs) != WAIT_OBJECT_0)
            NKDbgPrintfW(u"[LAUNCHER] the power-key thread did not end\r\n");
        ::CloseHandle(m_hPowerKeyThread);
        m_hPowerKeyThread = nullptr;
    }
    for (HANDLE* h : {&m_hPowerKeyEvent, &g_evLauncherRun, &g_evQuickviewRun, &m_hAfterRearCam}) {
        if (*h) ::CloseHandle(*h);
        *h = nullptr;
    }
    // What the home screen's release left (it frees both locks and the event when it built them).
    if (m_hLauncherActive) {
        ::CloseHandle(m_hLauncherActive);
        m_hLauncherActive = nullptr;
    }
    if (m_csDraw.impl) ::DeleteCriticalSection(&m_csDraw);
    if (m_csStartup.impl) ::DeleteCriticalSection(&m_csStartup);

    ::CoUninitialize();
    ::PostMessageW(HWND_BROADCAST, WM_LAUN_AVIN_NOTIFY, 1, 2);
    NKDbgPrintfW(u"MainFrame OnClose End CoUninitialize\r\n");
    CFrameWnd::OnClose();
}
