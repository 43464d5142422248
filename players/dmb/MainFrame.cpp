// CMainFrame: creation and end of the hidden window, the player frame's creation, the background
// channel scan and its completion, the position messages and the play graph's events.
#include "players/dmb/MainFrame.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "players/dmb/DMBPlayCore.h"
#include "players/dmb/FreqTable.h"
#include "players/dmb/PlayerFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"

// Runs the background window that outlives individual scans and owns the reception timers.
// StartChnlScan stops playback and timers, then gives the scan to the player frame if it has a
// window, or else straight to the engine. The completion message returns to
// OnWmTDmbChannelScanComplete, which stores the result and either notifies the player frame or
// resumes TPEG reception itself. Settings, scan reason and region are shared through g_Doc, the
// engine through g_TDmb.
CMainFrame* g_pMainFrame = nullptr;

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SETFOCUS()
    ON_WM_TIMER()
    ON_MESSAGE(WM_TDMB_EXECUTE, OnWmTDmbExecute)
    ON_MESSAGE(WM_TDMB_CHANNEL_SCAN_COMPLETE, OnWmTDmbChannelScanComplete)
    ON_MESSAGE(WM_TPEG_INIT, OnWmTpegInit)
    ON_MESSAGE(WM_TPEG_UNINIT, OnWmTpegUnInit)
    ON_MESSAGE(WM_TPEG_START, OnWmTpegStart)
    ON_MESSAGE(WM_TPEG_STOP, OnWmTpegStop)
    ON_MESSAGE(WM_TPEG_CHANGE_TO_TPEG_CHANNEL, OnWmTpegChangeToTpegChannel)
    ON_MESSAGE(WM_TPEG_QUERY_ENABLE_START, OnWmTpegQueryEnableStart)
    ON_MESSAGE(WM_TDMB_SEARCH_CHANNEL, OnWmTDmbSearchChannel)
    ON_MESSAGE(WM_LAUN_GPS_POSITION, OnWmGpsPosition)
    ON_MESSAGE(WM_LAUN_GPS_POSITION_2, OnWmGpsPosition)
    ON_MESSAGE(WM_LAUN_GPS_POSITION_3, OnWmGpsPosition)
    ON_MESSAGE(WM_TDMB_RUN_AFTER_TARVOTPEG, OnWmRunAfterTarvoTpeg)
    ON_MESSAGE(WM_PLAY_EVENT, OnMessageEventProc)
    ON_MESSAGE(WM_TDMB_ENGINE_PLAY, OnWmTDmbEnginePlay)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
    // Balanced by CoUninitialize at the end of the destructor, after the other members have been
    // closed.
    CoInitializeEx(nullptr, 0);
    InitTimer();
    CString path;
    path.Format(u"%s\\Admin.db", GetModuleFolder(nullptr).GetString());
    m_AdminDb.Open(path);
}

CMainFrame::~CMainFrame() {
    // OnDestroy calls this too, so it has to tolerate a second call.
    StopPostThread();
    if (m_hDecoderProcess) CloseHandle(m_hDecoderProcess);
    m_AdminDb.Close();
    CoUninitialize();
}

void CMainFrame::InitTimer() {
    // Columns are timer id, handle (0 while stopped), period in milliseconds and log name. The
    // TIMER_ constants index these rows, so both must keep the same order.
    static const TimerSlot kTable[kTimerSlots] = {
        {1, 0, 1000, "Signal"},
        {2, 0, 120000, "Region Change"},
        {3, 0, 120000, "NO TDMB ChnlScan"},
        {4, 0, 120000, "NO TPEG ChnlScan"},
        {5, 0, 60000, "DIAG BER"},
        {6, 0, 10000, "Advertise"},
    };
    for (int i = 0; i < kTimerSlots; ++i) m_Timers[i] = kTable[i];
}

void CMainFrame::BeginTimer(int slot) {
    TimerSlot& t = m_Timers[slot];
    // A running timer is left alone, so a repeated call does not restart its period. Without a
    // window there is nothing to attach it to.
    if (t.handle || !m_hWnd) return;
    t.handle = SetTimer(t.id, t.period, nullptr);
    TDmbLog("CMainFrame::BeginTimer> %s", t.name);
}

void CMainFrame::EndTimer(int slot) {
    TimerSlot& t = m_Timers[slot];
    if (!t.handle) return;
    KillTimer(t.id);
    // Clearing the handle is what lets BeginTimer start this slot again.
    t.handle = 0;
    TDmbLog("CMainFrame::EndTimer> %s", t.name);
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    SetWindowText(hu::ipc::kWndTdmbBackground);
    auto* form = new CMainFormView;
    if (form->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, cs->cx, cs->cy), this, AFX_IDW_PANE_FIRST)) {
        // Falls back to 800 by 480 when the window was created without a size.
        form->MoveWindow(0, 0, cs->cx > 0 ? cs->cx : 800, cs->cy > 0 ? cs->cy : 480);
        form->ShowWindow(SW_HIDE);
        SetActiveView(form, FALSE);
    } else {
        delete form;
    }
    g_Doc.m_strEnsemblePath.Format(u"%s\\FicData.dat", GetModuleFolder(nullptr).GetString());
    // From here until OnDestroy other code can reach the frame; CMainFormView::OnRun tests this
    // pointer before using it.
    g_pMainFrame = this;
    g_Doc.m_Config.LoadConfig();
    if (!m_DiagInfo.FindDiagDir()) m_DiagInfo.CreateDiagDirNFiles();
    return 0;
}

void CMainFrame::OnDestroy() {
    CFrameWnd::OnDestroy();
    if (g_TDmb.IsInit()) {
        g_TDmb.UnInit();
        EndTimer(TIMER_DIAG_BER);
    }
    g_pMainFrame = nullptr;
    StopPostThread();
}

void CMainFrame::OnSetFocus(CWnd*) {}  // the view does not take the focus

bool CMainFrame::FromOwnProcess(const char* what) const {
    // Any process can post these message numbers to the window. Handlers that act on engine state
    // ask here first and drop messages sent from elsewhere.
    if (wce::GetMessageSenderProcessId() == GetCurrentProcessId()) return true;
    TDmbLog("[TDMB] %s from process %u ignored", what, static_cast<unsigned>(wce::GetMessageSenderProcessId()));
    return false;
}

LRESULT CMainFrame::OnWmTDmbExecute(WPARAM wp, LPARAM) {
    // The message's numbering differs from the player's: 1 becomes mode 2, 2 becomes mode 1, and
    // the rest become 0.
    ExecuteTelvisto(wp == 1 ? 2 : wp == 2 ? 1 : 0);
    return 0;
}

void CMainFrame::ExecuteTelvisto(int mode) {
    ::SetForegroundWindow(m_hWnd);
    SetWindowPos(nullptr, 0, 0, 800, 480, SWP_NOZORDER | SWP_SHOWWINDOW);
    // mode counts only on the first call, which creates the player. Later calls just bring its
    // existing window to the front.
    if (!g_pTDmbMainFrame) {
        g_pTDmbMainFrame = CreatePlayerFrame();
        g_pTDmbMainFrame->StartPlayer(mode);
    } else if (g_pTDmbMainFrame->FrameWindow()) {
        ::SetForegroundWindow(g_pTDmbMainFrame->FrameWindow());
    }
    // With the launcher present this window is hidden again and sent to the bottom, without taking
    // activation.
    if (::FindWindowW(nullptr, hu::ipc::kWndLauncher)) {
        ShowWindow(SW_HIDE);
        ::SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    LogMemoryStatus();
}

void CMainFrame::StopReceptionTimers() {
    // Relies on the slots between these two constants being consecutive; EndTimer ignores those
    // not running.
    for (int slot = TIMER_SIGNAL; slot <= TIMER_DIAG_BER; ++slot) EndTimer(slot);
}

void CMainFrame::StartChnlScan() {
    g_Doc.m_bScanAborted = FALSE;
    // Returning here starts no scan, so the caller gets no completion message from this call.
    if (!g_TDmb.IsInit() || g_TDmb.IsScanning()) return;
    // A scan retunes the one tuner, so playback has to end before it starts.
    g_TDmb.StopAirplay();
    StopReceptionTimers();
    if (!PlayerFrameWindowExists()) {
        g_TDmb.StartChannelScan(0);
    } else {
        const HWND frame = g_pTDmbMainFrame->FrameWindow();
        // The second argument tells the player frame whether its window is in the foreground.
        g_pTDmbMainFrame->StartChnlScan(0, ::GetForegroundWindow() == frame);
    }
}

LRESULT CMainFrame::OnWmTDmbChannelScanComplete(WPARAM, LPARAM) {
    if (!FromOwnProcess("9028")) return 0;
    const bool frame = PlayerFrameWindowExists();
    // Sent, not posted, so the popup has handled IDOK before the result is processed.
    if (g_pTDmbMainFrame && g_pTDmbMainFrame->PopUpWindow())
        ::SendMessageW(g_pTDmbMainFrame->PopUpWindow(), WM_COMMAND, IDOK, 0);
    // After an abort nothing is saved, so the ensemble file keeps the last completed scan; the
    // player frame is still told.
    if (g_Doc.m_bScanAborted) {
        if (frame)
            ::PostMessageW(g_pTDmbMainFrame->FrameWindow(), WM_TDMB_CHANNEL_SCAN_COMPLETE,
                           g_Doc.m_bTpegEnabled ? static_cast<WPARAM>(g_Doc.m_nTpegCase) : 0, 0);
    } else {
        // Save must come before load, or the load would bring back the previous scan's ensembles.
        g_TDmb.SaveEnsemble(g_Doc.m_strEnsemblePath);
        g_TDmb.LoadEnsemble(g_Doc.m_strEnsemblePath);
        const WPARAM tpegCase = static_cast<WPARAM>(g_Doc.m_nTpegCase);
        switch (g_Doc.m_nScanReason) {
            case 1:
            case 2:
                // An existing player frame decides what to play next. Without one, TPEG reception
                // is resumed below.
                if (frame) {
                    ::PostMessageW(g_pTDmbMainFrame->FrameWindow(), WM_TDMB_CHANNEL_SCAN_COMPLETE, tpegCase, 0);
                    break;
                }
                if (g_Doc.m_nScanReason == 1) TDmbLog("This case can't be happened!!!");
                if (g_Doc.m_bTpegEnabled) {
                    CHANNELDATA* inRegion = nullptr;
                    if (CHANNELDATA* ch = FindTpegChannel(&inRegion)) {
                        g_TDmb.StartAirplay(ch, nullptr);
                        g_Doc.m_bTpegRunning = TRUE;
                        CreatePostTpegDataThread();
                        BeginTimer(TIMER_SIGNAL);
                        BeginTimer(TIMER_DIAG_BER);
                        // The channel found is not the one reported through inRegion, so reception
                        // starts but a later rescan is scheduled as well.
                        if (ch != inRegion) BeginTimer(TIMER_NO_TPEG_SCAN);
                    } else if (g_Doc.m_Config.m_bUseAutoScan) {
                        BeginTimer(TIMER_NO_TPEG_SCAN);
                    }
                }
                break;
            case 3:
                if (frame) ::PostMessageW(g_pTDmbMainFrame->FrameWindow(), WM_TDMB_CHANNEL_SCAN_COMPLETE, tpegCase, 0);
                // Both the player frame and the TPEG window are told. IsWindow guards against a
                // handle whose window has since gone.
                if (g_Doc.m_bTpegEnabled && g_Doc.m_hTpegWnd && ::IsWindow(g_Doc.m_hTpegWnd))
                    ::PostMessageW(g_Doc.m_hTpegWnd, WM_TPEG_SCAN_COMPLETE, 0, 0);
                break;
            default:
                break;
        }
    }
    // Started after aborted scans too, since StartChnlScan stopped the reception timers
    // beforehand.
    if (g_Doc.m_Config.m_bUseAutoScan) BeginTimer(TIMER_REGION_CHANGE);
    return 0;
}

LRESULT CMainFrame::OnWmGpsPosition(WPARAM wp, LPARAM lp) {
    g_Doc.m_nPosX = static_cast<int>(wp);
    g_Doc.m_nPosY = static_cast<int>(lp);
    // The region is looked up only while it is unknown (-1). A failed lookup leaves it at -1, so
    // the next position tries again; once set, later positions don't change it here.
    if (g_Doc.m_Config.m_bUseAutoScan && g_Doc.m_nRegion == -1) {
        const int region = m_AdminDb.FindRegion(g_Doc.m_nPosX, g_Doc.m_nPosY);
        if (region != -1) g_Doc.m_nRegion = static_cast<signed char>(region);
    }
    return 0;
}

LRESULT CMainFrame::OnWmRunAfterTarvoTpeg(WPARAM, LPARAM) {
    g_Doc.m_bRunAfterTarvoTpeg = TRUE;
    return 0;
}

LRESULT CMainFrame::OnMessageEventProc(WPARAM wp, LPARAM lp) {
    if (!FromOwnProcess("5533")) return 0;
    // Held for the whole call, so code taking the same lock can't change the graph while its event
    // is handled.
    std::lock_guard lk(g_TDmb.GraphLock());
    g_TDmb.MessageEventProc(wp, lp);
    return 0;
}

LRESULT CMainFrame::OnWmTDmbEnginePlay(WPARAM, LPARAM) {
    if (!FromOwnProcess("5534")) return 0;
    g_TDmb.DMBPlay();
    // Applies the configured volume step, converted by VolumeTableValue, after each DMBPlay.
    g_TDmb.SetAudioVolume(VolumeTableValue(g_Doc.m_Config.m_nVolume));
    return 0;
}
