// CMainFrame: the TPEG hand-over to the outside decoder "Trafficor" (its registration, queries,
// start and stop, the decoder program's start and the thread that hands the data over).
#include <cstring>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/devices/trust/trust.h"
#include "platform/registry/registry.h"
#include "players/dmb/FreqTable.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/PlayerFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"

namespace {
// Hands TPEG data from the engine to a decoder program in another process. The decoder registers
// its window through OnWmTpegInit, and later messages are checked against the process id recorded
// there before they act. Starting finds a channel, tunes the engine or the player to it and runs a
// thread that waits on a named event, pulls a batch and sends it as WM_COPYDATA. Stopping joins
// that thread before the engine stops. The window's thread and the post thread share the decoder's
// process record under m_csDecoder.
constexpr const WCHAR* kTpegEventName = u"EVENT_TPEG_DATA";
// GetTpegData is given a pointer and no size, so this must be at least the largest batch it can
// write.
constexpr DWORD kTpegBatchBytes = 100000;

// Creating an event under an existing name opens that same event, so this wakes the post thread
// through its own handle. It is a manual-reset event and stays set until the thread resets it.
void SetTpegEvent() {
    if (HANDLE e = CreateEventW(nullptr, TRUE, FALSE, kTpegEventName)) {
        SetEvent(e);
        CloseHandle(e);
    }
}

bool IsTitled(HWND h, const WCHAR* title) {
    WCHAR text[64] = {};
    ::GetWindowTextW(h, text, 64);
    return std::u16string_view(text) == title;
}

// The player's current channel of its band, in the list of that band (null when not there).
CHANNELDATA* ShownChannel(int* band) {
    const int b = g_Doc.m_Config.m_dwMode == 2 ? 2 : 1;
    if (band) *band = b;
    TDMB_CHNLINFO info{};
    g_Doc.m_Config.GetChannel(b, &info);
    return g_TDmb.FindChannel(b == 2 ? DMB_SC_AUDIO : DMB_SC_VIDEO, info.frequency, info.subChId);
}
}  // namespace

const WCHAR* CMainFrame::TpegCaseLetter(int tpegCase) {
    switch (tpegCase) {
        case 1: return u"Y";
        case 2: return u"M";
        case 3: return u"K";
        case 4: return u"S";
        default: return u"N";
    }
}

// The own process is accepted because the window also sends itself WM_TPEG_START and WM_TPEG_STOP.
// The test for 0 keeps an unregistered decoder from matching a sender id of 0.
bool CMainFrame::FromDecoderOrOwn(const char* what) const {
    const DWORD sender = wce::GetMessageSenderProcessId();
    if (sender == GetCurrentProcessId() || (m_dwTpegPid != 0 && sender == m_dwTpegPid)) return true;
    TDmbLog("[TDMB] %s from process %u, not the registered decoder, ignored", what, static_cast<unsigned>(sender));
    return false;
}

// A mask of 0 searches without a region limit. It is used at once when automatic scanning is off
// or the region is unknown, and the second search is then skipped as it would repeat the first. A
// null *inRegion with a non-null result means the channel was found outside the current region.
CHANNELDATA* CMainFrame::FindTpegChannel(CHANNELDATA** inRegion) {
    const BYTE mask = g_Doc.m_Config.m_bUseAutoScan && g_Doc.m_nRegion != -1
                          ? static_cast<BYTE>(RegionToScanMask(g_Doc.m_nRegion)) : 0;
    CHANNELDATA* ch = g_TDmb.FindTpegChannelInRegion(mask, g_Doc.m_nTpegCase);
    if (inRegion) *inRegion = ch;
    if (!ch && mask != 0) ch = g_TDmb.FindTpegChannelInRegion(0, g_Doc.m_nTpegCase);
    return ch;
}

LRESULT CMainFrame::OnWmTpegInit(WPARAM, LPARAM lp) {
    const HWND decoder = reinterpret_cast<HWND>(lp);
    const DWORD sender = wce::GetMessageSenderProcessId();
    DWORD owner = 0;
    if (decoder && ::IsWindow(decoder)) ::GetWindowThreadProcessId(decoder, &owner);
    // The window must exist, carry the expected title and belong to the process that sent the
    // message, so one process cannot register another's window.
    if (!decoder || !::IsWindow(decoder) || !IsTitled(decoder, kWndTrafficor) || owner != sender) {
        TDmbLog("[TDMB] 1975 with a window that is not the sender's \"Trafficor\": ignored");
        return 0;
    }
    // Only the decoder this window started takes the TPEG data. Any other is told no; the request
    // still has the decoder started (when it does not run), which then registers by itself.
    if (sender != GetCurrentProcessId() && sender != DecoderProcessId()) {
        TDmbLog("[TDMB] 1975 from process %u, not the decoder the player started: refused", static_cast<unsigned>(sender));
        ::PostMessageW(decoder, WM_TPEG_INIT_FAIL, 0, 0);
        // Does nothing when the decoder already runs, so repeated refusals do not start a second
        // one.
        ExecuteTrafficor(g_Doc.m_nTpegCase);
        return 0;
    }
    CTelvistoConfig::WriteConfig_Trafficor();
    // The engine may already be up for the player; its channel list and statistics are then left
    // as they are.
    if (!g_TDmb.IsInit()) {
        g_TDmb.Init(m_hWnd);
        m_DiagInfo.Reset();
        m_nDiagCount = 0;
        BeginTimer(TIMER_DIAG_BER);
        g_TDmb.LoadEnsemble(g_Doc.m_strEnsemblePath);
        g_Doc.m_Config.LoadConfig();
    }
    g_Doc.m_hTpegWnd = decoder;
    // Recorded before the OK is posted, so the decoder's next messages already pass
    // FromDecoderOrOwn.
    m_dwTpegPid = owner;
    g_Doc.m_bTpegEnabled = TRUE;
    ::PostMessageW(decoder, WM_TPEG_INIT_OK, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnWmTpegQueryEnableStart(WPARAM wp, LPARAM) {
    if (!FromDecoderOrOwn("1981")) return 0;
    // Stored even when the answer is a refusal: later channel searches, the decoder's start
    // parameter and the WM_COPYDATA tag all use this case.
    g_Doc.m_nTpegCase = static_cast<int>(wp);
    if (!g_Doc.m_bTpegEnabled) return TA_AVAILABLE;
    CHANNELDATA* tpeg = g_TDmb.FindTpegChannelInRegion(0, g_Doc.m_nTpegCase);
    // A running scan is reported ahead of a missing channel, so the decoder is not told there is
    // none while the scan is still going.
    if (g_TDmb.IsScanning()) return TA_SCANNING;
    if (!tpeg) return TA_NO_CHANNEL;
    if (!PlayerFrameWindowExists()) return TA_AVAILABLE;
    CHANNELDATA* shown = ShownChannel(nullptr);
    if (!shown) return TA_ERROR;
    if (shown->frequency == 0) return TA_AVAILABLE;
    // Equal frequencies mean the player can keep its channel while the data is taken from the same
    // ensemble; otherwise a start has to move the player.
    return shown->frequency == tpeg->frequency ? TA_SAME_ENSEMBLE : TA_OTHER_ENSEMBLE;
}

// Without a player window the engine is tuned straight to the TPEG channel. With one, the player
// is restarted on a channel of the TPEG frequency and given the data channel beside it. If no TPEG
// channel is found, the decoder gets WM_TPEG_START_FAIL.
LRESULT CMainFrame::OnWmTpegStart(WPARAM, LPARAM) {
    if (!FromDecoderOrOwn("1977")) return 0;
    g_Doc.m_bTpegStart = TRUE;
    CHANNELDATA* tpeg = nullptr;
    if (g_Doc.m_bTpegEnabled) {
        CreatePostTpegDataThread();
        tpeg = FindTpegChannel();
    }
    if (!tpeg) {
        if (g_Doc.m_hTpegWnd && ::IsWindow(g_Doc.m_hTpegWnd)) ::PostMessageW(g_Doc.m_hTpegWnd, WM_TPEG_START_FAIL, 0, 0);
        return 0;
    }
    g_Doc.m_bTpegRunning = TRUE;
    if (!PlayerFrameWindowExists()) {
        g_TDmb.StartAirplay(tpeg, nullptr);
        // Cleared first so that the label copied below, which stops at a zero or after 33
        // characters, is followed by zeros. OnDiagTimer reads this channel while the hand-over
        // runs.
        g_Doc.TpegChannel = {};
        g_Doc.TpegChannel.frequency = tpeg->frequency;
        g_Doc.TpegChannel.subChId = tpeg->subChId;
        for (int i = 0; i < 33 && tpeg->label[i]; ++i) g_Doc.TpegChannel.label[i] = tpeg->label[i];
        BeginTimer(TIMER_SIGNAL);
        BeginTimer(TIMER_DIAG_BER);
    } else if (g_TDmb.IsAirplayStarted()) {
        int band = 1;
        CHANNELDATA* shown = ShownChannel(&band);
        CHANNELDATA* use = nullptr;
        if (!shown) {
            TDmbLog("This case can't be happened!!!");
        } else if (shown->frequency == tpeg->frequency) {
            use = shown;
        } else {
            const int kind = band == 2 ? DMB_SC_AUDIO : DMB_SC_VIDEO;
            const int other = band == 2 ? DMB_SC_VIDEO : DMB_SC_AUDIO;
            // The replacement is chosen by closeness: the same label in the same band, then any
            // channel of that band on the frequency, then one of the other band.
            use = g_TDmb.FindChannelByLabel(kind, tpeg->frequency, CString(shown->label));
            if (!use) use = g_TDmb.FindChannelByFreq(kind, tpeg->frequency);
            if (!use && (use = g_TDmb.FindChannelByFreq(other, tpeg->frequency)) != nullptr) {
                // Only the other band has a channel there, so the mode flips with it: a player in
                // mode 1 with just audio on the frequency goes to mode 2.
                g_Doc.m_Config.m_dwMode = band == 2 ? 1 : 2;
                g_TDmb.SetBand(static_cast<int>(g_Doc.m_Config.m_dwMode));
            }
        }
        if (use) {
            // Copied by value before the player is stopped, so the restart does not depend on the
            // channel list's entries staying in place.
            const CHANNELDATA channel = *use, data = *tpeg;
            g_pTDmbMainFrame->StopAirplayThread();
            g_pTDmbMainFrame->StartAirplayThread(&channel, &data);
        }
    }
    if (g_Doc.m_Config.m_bUseAutoScan) BeginTimer(TIMER_REGION_CHANGE);
    BeginTimer(TIMER_DIAG_BER);
    return 0;
}

LRESULT CMainFrame::OnWmTpegStop(WPARAM, LPARAM) {
    if (!FromDecoderOrOwn("1978")) return 0;
    EndTimer(TIMER_SIGNAL);
    EndTimer(TIMER_NO_TPEG_SCAN);
    EndTimer(TIMER_DIAG_BER);
    g_Doc.m_bTpegStart = TRUE;
    // Joined before StopAirplay, so the thread is no longer pulling data when reception ends.
    StopPostThread();
    if (g_Doc.m_bTpegRunning) {
        g_Doc.m_bTpegRunning = FALSE;
        g_TDmb.StopAirplay();
        if (PlayerFrameWindowExists()) {
            CHANNELDATA* shown = ShownChannel(nullptr);
            if (shown && shown->frequency != 0) {
                const CHANNELDATA channel = *shown;
                g_pTDmbMainFrame->StopAirplayThread();
                // The player goes back to its own channel with no data channel beside it.
                g_pTDmbMainFrame->StartAirplayThread(&channel, nullptr);
            }
            BeginTimer(TIMER_DIAG_BER);
        } else {
            StopReceptionTimers();
            m_DiagInfo.Reset();
            m_nDiagCount = 0;
            if (g_TDmb.IsScanning()) {
                // Set before the stop, so the mark is already there while the scan winds down.
                g_Doc.m_bScanAborted = TRUE;
                g_TDmb.StopChannelScan();
            }
        }
    }
    g_Doc.TpegChannel = {};
    // The registered decoder is asked to close (not any window that calls itself "Trafficor").
    if (g_Doc.m_hTpegWnd && ::IsWindow(g_Doc.m_hTpegWnd)) ::PostMessageW(g_Doc.m_hTpegWnd, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnWmTpegChangeToTpegChannel(WPARAM, LPARAM) {
    if (!FromDecoderOrOwn("1979")) return 0;
    ::SendMessageW(m_hWnd, WM_TPEG_START, 0, 0);
    if (g_Doc.m_hTpegWnd && ::IsWindow(g_Doc.m_hTpegWnd)) ::PostMessageW(g_Doc.m_hTpegWnd, WM_TPEG_CHANNEL_CHANGED, 0, 0);
    return 0;
}

// With a player window open, the engine stays up for the player and just the registration is
// dropped. Without one, the hand-over is stopped and the engine released.
LRESULT CMainFrame::OnWmTpegUnInit(WPARAM, LPARAM) {
    if (!FromDecoderOrOwn("1976")) return 0;
    g_Doc.m_bTpegEnabled = FALSE;
    // Cleared before WM_TPEG_STOP is sent, so that handler finds no window and posts no WM_CLOSE
    // to a decoder that is already signing off.
    g_Doc.m_hTpegWnd = nullptr;
    if (g_TDmb.IsScanning()) {
        g_Doc.m_bScanAborted = TRUE;
        g_TDmb.StopChannelScan();
    }
    if (!PlayerFrameWindowExists()) {
        EndTimer(TIMER_DIAG_BER);
        ::SendMessageW(m_hWnd, WM_TPEG_STOP, 0, 0);
        // Comes after the stop above, which has joined the post thread and ended reception, so
        // neither still uses the engine when it is released.
        g_TDmb.ClearChannelInfo();
        g_TDmb.UnInit();
    }
    m_dwTpegPid = 0;
    return 0;
}

LRESULT CMainFrame::OnWmTDmbSearchChannel(WPARAM, LPARAM) {
    if (!FromDecoderOrOwn("1951")) return 0;
    if (!g_Doc.m_bTpegEnabled) return 0;
    g_Doc.m_nScanReason = 3;
    g_Doc.m_nScanCause = 3;
    StartChnlScan();
    return 0;
}

// ExecuteTrafficor calls this with m_csDecoder held. An override must not call DecoderProcessId or
// ExecuteTrafficor, since the mutex is not recursive and the thread would block on itself.
BOOL CMainFrame::LaunchProgram(const WCHAR* path, const WCHAR* parameters, HANDLE* process) {
    if (!wce::StartTrustedCardProgram(path, parameters, process)) {
        TDmbLog("[TDMB] the TPEG decoder on the card is not trusted or does not start (error %u): not started",
                static_cast<unsigned>(GetLastError()));
        return FALSE;
    }
    return TRUE;
}

DWORD CMainFrame::DecoderProcessId() {
    std::lock_guard lk(m_csDecoder);
    // A zero timeout only polls: the handle is signalled once the process has ended.
    if (m_hDecoderProcess && WaitForSingleObject(m_hDecoderProcess, 0) == WAIT_OBJECT_0) {
        CloseHandle(m_hDecoderProcess);  // it ended: its id may go to another program
        m_hDecoderProcess = nullptr;
        m_dwDecoderPid = 0;
    }
    return m_dwDecoderPid;
}

void CMainFrame::ExecuteTrafficor(int tpegCase) {
    // One decoder at a time; the start and the record of its process are one step for the window's
    // thread, which checks registrations against it, and the post thread, which starts it too.
    std::lock_guard lk(m_csDecoder);
    if (m_hDecoderProcess) {
        if (WaitForSingleObject(m_hDecoderProcess, 0) != WAIT_OBJECT_0) return;  // it runs
        CloseHandle(m_hDecoderProcess);
        m_hDecoderProcess = nullptr;
        m_dwDecoderPid = 0;
    }
    WCHAR folder[MAX_PATH] = {};
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // One character is held back from the size, so the zeroed buffer stays terminated even if
        // the stored string is not.
        DWORD type = 0, size = sizeof folder - sizeof(WCHAR);
        if (RegQueryValueExW(key, u"Folder", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            folder[0] = 0;
        RegCloseKey(key);
    }
    CString path;
    // A folder of "Card" gives "Card\VxTP\Trafficor.exe"; with no usable registry value the path
    // starts at "\VxTP".
    path.Format(u"%s\\VxTP\\%s", folder, u"Trafficor");
    path += u".exe";
    HANDLE process = nullptr;
    // On failure the record stays empty, so a later call tries the start again.
    if (!LaunchProgram(path.GetString(), TpegCaseLetter(tpegCase), &process)) return;
    m_hDecoderProcess = process;
    m_dwDecoderPid = process ? GetProcessId(process) : 0;
    TDmbLog("[TDMB] the TPEG decoder started (process %u)", static_cast<unsigned>(m_dwDecoderPid));
}

void CMainFrame::CreatePostTpegDataThread() {
    if (HANDLE old = m_pPostThread.load()) {
        // A finished thread still leaves its handle here, so the handle's state, not its presence,
        // tells whether a new thread is needed.
        if (WaitForSingleObject(old, 0) != WAIT_OBJECT_0) return;  // still running
        m_pPostThread = nullptr;  // it ended on its own
        CloseHandle(old);
    }
    m_bStopPostThread = FALSE;
    // Created suspended so that its priority and m_pPostThread are set before it runs.
    HANDLE h = CreateThread(nullptr, 0, &PostTpegDataThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (!h) return;
    CeSetThreadPriority(h, 247);
    m_pPostThread = h;
    ResumeThread(h);
}

void CMainFrame::StopPostThread() {
    // The flag goes up before the event is set, so the woken thread sees it and leaves its loop.
    m_bStopPostThread = TRUE;
    SetTpegEvent();
    // The exchange takes ownership of the handle, so a second call finds null and neither waits
    // nor closes again.
    if (HANDLE h = m_pPostThread.exchange(nullptr)) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
}

DWORD WINAPI CMainFrame::PostTpegDataThreadProc(LPVOID self) {
    static_cast<CMainFrame*>(self)->RunPostTpegData();
    return 0;
}

void CMainFrame::RunPostTpegData() {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, kTpegEventName);
    if (!event) return;
    ResetEvent(event);
    // The check and the start lock separately, but ExecuteTrafficor tests again under its own
    // lock, so a decoder started in between is not doubled.
    if (!DecoderProcessId()) ExecuteTrafficor(g_Doc.m_nTpegCase);
    std::vector<BYTE> buffer(kTpegBatchBytes);
    const HWND self = m_hWnd;
    HWND decoder = nullptr;
    int batches = 0;
    while (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) {
        // Reset before the data is read: a signal that arrives during the read sets the event
        // again and brings another pass.
        ResetEvent(event);
        if (m_bStopPostThread || !g_Doc.m_bTpegEnabled) break;
        // WM_COPYDATA goes only to the registered decoder's window.
        if (!decoder || !::IsWindow(decoder)) {
            const HWND registered = g_Doc.m_hTpegWnd;
            decoder = registered && ::IsWindow(registered) ? registered : nullptr;
        }
        if (!decoder) continue;
        std::memset(buffer.data(), 0, buffer.size());
        const int n = g_TDmb.GetTpegData(buffer.data());
        if (n <= 0) continue;
        if (++batches % 7 == 0) TDmbLog("[TDMB] TPEG batch of %d bytes", n);
        // The message is sent, so the call returns after the decoder has handled it. The shared
        // buffer must stay unchanged until then, and the next pass clears it.
        COPYDATASTRUCT cds{};
        cds.dwData = static_cast<ULONG_PTR>(g_Doc.m_nTpegCase);
        cds.cbData = static_cast<DWORD>(n);
        cds.lpData = buffer.data();
        ::SendMessageW(decoder, WM_COPYDATA, reinterpret_cast<WPARAM>(self), reinterpret_cast<LPARAM>(&cds));
    }
    CloseHandle(event);
    m_bStopPostThread = FALSE;
}
