// CTDmbMainFrame: the message map, the messages with other programs and the engine, and the
// activation rules around the navigation program and the camera programs.
#include <cstring>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/windowing/winuser.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"
#include "players/dmb/player/FrameRules.h"
#include "players/dmb/player/TDmbMainFrame.h"

namespace {
// Broadcast by OnActivate with wParam 1 when the frame becomes active and 0 when it gives the
// picture up.
constexpr UINT WM_TDMB_ACTIVE_NOTICE = 1925;
constexpr UINT WM_TDMB_PIP_MODE = 1937;
constexpr UINT WM_TDMB_REAPPLY_SIZE = 1912;
// Shares its handler with WM_TDMB_QUERY_SCREEN_MODE, so a caller gets the same answer under either
// number.
constexpr UINT WM_TDMB_QUERY_SCREEN_MODE_2 = 1948;

// A null window gives an empty title, so callers may pass GetForegroundWindow() unchecked. The
// buffer holds 63 characters and the terminator; a longer title is cut and can then no longer
// equal a longer name.
CString TitleOf(HWND hwnd) {
    WCHAR buf[64] = {};
    if (hwnd) ::GetWindowTextW(hwnd, buf, 64);
    return CString(buf);
}
}  // namespace

// The command range takes each id from IDC_TDMB_CLOSE to IDC_TDMB_MOVEDOWN, so a new id placed
// between those two also lands in OnCommandRange.
BEGIN_MESSAGE_MAP(CTDmbMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_DEVICECHANGE()
    ON_WM_ACTIVATE()
    ON_COMMAND_RANGE(IDC_TDMB_CLOSE, IDC_TDMB_MOVEDOWN, OnCommandRange)
    ON_LBN_DBLCLK(IDC_TDMB_CHANNELLIST, OnListActivate)
    ON_MESSAGE(WM_APP_STATE, OnMsgToLauncher)
    ON_MESSAGE(WM_LAUN_MUTE_CHANGED, OnWmMuteChanged)
    ON_MESSAGE(WM_LAUN_POWEROFF, OnWmLaunSysSuspend)
    ON_MESSAGE(WM_SETTING_CHANGEROTETYPE, OnWmSettingChange)
    ON_MESSAGE(WM_TARVO_EXIT, OnWmTarvoExit)
    ON_MESSAGE(WM_TARVO_START_MENT, OnWmTarvoStartMent)
    ON_MESSAGE(WM_TARVO_STOP_MENT, OnWmTarvoStopMent)
    ON_MESSAGE(WM_TARVO_NIP_DMB, OnWmTarvoPipMode)
    ON_MESSAGE(WM_START_TARVO_FOR_MUSIC_PIP, OnWmStartTarvoForMusicPip)
    ON_MESSAGE(WM_TDMB_REAPPLY_SIZE, OnWmReapplySize)
    ON_MESSAGE(WM_TDMB_QUERY_SCREEN_MODE_2, OnWmQueryScreenMode)
    ON_MESSAGE(WM_TDMB_QUERY_SCREEN_MODE, OnWmQueryScreenMode)
    ON_MESSAGE(WM_TDMB_SET_SCREEN_MODE, OnWmSetScreenMode)
    ON_MESSAGE(WM_REARCAM_BROADCAST_NOTIFY_ACTIVATE, OnWmTDmbRearCamExecute)
    ON_MESSAGE(WM_FOREGROUND, OnWmAutoForeground)
    ON_MESSAGE(WM_TDMB_DLS_RECEIVED, OnWmTDmbDlsReceived)
    ON_MESSAGE(WM_TDMB_SLS_RECEIVED, OnWmTDmbSlsReceived)
    ON_MESSAGE(WM_TDMB_VIDEO_START, OnWmTDmbVideoStart)
    ON_MESSAGE(WM_TDMB_AUDIO_START, OnWmTDmbAudioStart)
    ON_MESSAGE(WM_TDMB_VOLUME_SET, OnWmVolumeSet)
    ON_MESSAGE(WM_TDMB_VOLUME_MUTE, OnWmVolumeMute)
    ON_MESSAGE(WM_TDMB_SCANNING_CHANNEL, OnWmTDmbScanningChannel)
    ON_MESSAGE(WM_TDMB_CHANNEL_SCAN_COMPLETE, OnWmTDmbChannelScanComplete)
END_MESSAGE_MAP()

bool CTDmbMainFrame::FromOwnProcess(const char* what) const {
    // A sender id of 0 passes just like our own id; any other process is logged and refused.
    // Handlers must call this before they use a pointer from the message, since an address means
    // something only inside the process that made it.
    const DWORD sender = wce::GetMessageSenderProcessId();
    if (sender == 0 || sender == ::GetCurrentProcessId()) return true;
    TDmbLog("[TDMB] %s from process %u ignored", what, static_cast<unsigned>(sender));
    return false;
}

void CTDmbMainFrame::ApplySize(int size) {
    // A size outside 0 to 4 leaves both the document and the screen as they were. The two are set
    // together because other handlers later restore the screen from g_Doc.m_eScreenSize.
    if (size < 0 || size > 4) return;
    g_Doc.m_eScreenSize = size;
    m_wndScreen.SetSize(size);
}

// ---- activation ----

void CTDmbMainFrame::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CFrameWnd::OnActivate(state, other, minimized);
    // Read once at entry and used in both branches, so the tests further down see the window that
    // was in front when the message came, even if the foreground changes meanwhile.
    HWND fg = ::GetForegroundWindow();
    const CString fgTitle = TitleOf(fg);
    if (state == WA_INACTIVE) {
        // Losing the activation to one of these windows or to a child of the frame does not count
        // as leaving: the player keeps the picture. With no foreground window at all this is false
        // and the full release below runs.
        const bool own = fg && ::IsWindow(fg) &&
                         (fgTitle == hu::ipc::kWndLauncherPopup || fgTitle == u"TDMB_PopUp" ||
                          fgTitle == u"ActiveMovie Window" || ::GetParent(fg) == m_hWnd);
        if (own) {
            // The engine is up but the frame was marked inactive, so the frame takes the
            // foreground back and, if video had started, redraws with the colour key.
            if (g_TDmb.IsInitTDmb() && !g_Doc.m_bActivated) {
                ::SetForegroundWindow(m_hWnd);
                if (m_wndScreen.m_hWnd && g_Doc.m_bVideoStarted) {
                    m_wndScreen.m_bDrawColorKey = TRUE;
                    m_wndScreen.Redraw();
                }
            }
            // The event is reset while the player holds the video and set once it has let go.
            // INVALID_HANDLE_VALUE, not null, is the mark for having no event, hence this test
            // before each use.
            if (m_hTDmbMbeClosed != INVALID_HANDLE_VALUE) ::ResetEvent(m_hTDmbMbeClosed);
            g_Doc.m_bActivated = TRUE;
            if (fgTitle == kWndTelvisto) g_Doc.m_bTDmbActivated = TRUE;
            return;
        }
        ::PostMessageW(HWND_BROADCAST, WM_TDMB_ACTIVE_NOTICE, 0, 0);
        // Sent only when the navigation window itself is the one that took the foreground.
        if (fgTitle == kWndTarvo) ::PostMessageW(HWND_BROADCAST, WM_DMB_INACTIVE, 0, 0);
        ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, 2, 0);
        if (g_TDmb.IsInit()) {
            if (m_wndScreen.m_hWnd) {
                // Set before Redraw() so that this very redraw sees it; the activation path and
                // OnWmTDmbVideoStart clear it again.
                m_wndScreen.m_bSkipColorKey = TRUE;
                m_wndScreen.Redraw();
            }
            g_TDmb.HideVideo();
            g_TDmb.StopVideoDecode();
            g_Doc.m_bVideoStarted = FALSE;
        }
        // Signalled only after the video is hidden and decoding stopped, so that a program waiting
        // on it does not go ahead while those calls are still running. Keep this order.
        if (m_hTDmbMbeClosed != INVALID_HANDLE_VALUE) ::SetEvent(m_hTDmbMbeClosed);
        g_Doc.m_bActivated = FALSE;
        g_Doc.m_bTDmbActivated = FALSE;
        return;
    }
    if (state != WA_ACTIVE && state != WA_CLICKACTIVE) return;
    ::PostMessageW(HWND_BROADCAST, WM_TDMB_ACTIVE_NOTICE, 1, 0);
    ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, 2, 1);
    HWND navi = ::FindWindowW(nullptr, kWndTarvo);
    // In full screen the navigation program gets code 4 at once, before the camera check. The code
    // for the current size follows near the end, and is not sent if a camera makes this method
    // return early.
    if (g_Doc.m_eScreenSize == tdmb::SS_FULL && navi) ::PostMessageW(navi, WM_TDMB_TBT, 4, 0);
    // A program that hands the video over with the camera holds "EVENT_REARCAM_MBE_CLOSED" open.
    HANDLE probe = ::CreateEventW(nullptr, TRUE, FALSE, hu::ipc::kEventRearCamMbeClosed);
    // The error code has to be read straight after CreateEventW, because CloseHandle may overwrite
    // it.
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    // Closing at once matters: if this call created the event itself, the event disappears again
    // and the next probe does not mistake it for another program's.
    if (probe) ::CloseHandle(probe);
    if (existed) {
        // A camera window counts only if it is still there 100 ms later, so one that is just
        // closing does not block the player. If it stays, activation stops here with m_bActivated
        // unchanged. The wait blocks the window's thread, at worst twice, for about 200 ms.
        for (const WCHAR* cam : {u"Camvista", u"Backview"}) {
            if (!::FindWindowW(nullptr, cam)) continue;
            ::Sleep(100);
            if (::FindWindowW(nullptr, cam)) {
                if (m_hTDmbMbeClosed != INVALID_HANDLE_VALUE) ::ResetEvent(m_hTDmbMbeClosed);
                return;
            }
        }
    }
    if (m_hTDmbMbeClosed != INVALID_HANDLE_VALUE) ::ResetEvent(m_hTDmbMbeClosed);
    // m_bTpegStart survives an activation only when one of the two request flags is set. Both
    // flags are then cleared, so each serves one activation; the early return for a camera leaves
    // them for the next.
    if (g_Doc.m_bTpegStart && !m_bMusicPipRequest && !g_Doc.m_bRunAfterTarvoTpeg) g_Doc.m_bTpegStart = FALSE;
    m_bMusicPipRequest = FALSE;
    g_Doc.m_bRunAfterTarvoTpeg = FALSE;
    const bool soundOnly = g_Doc.m_Config.m_bSoundOnlyAirplay != 0;
    // An engine that is still up only needs its decoder restarted. Otherwise, for example after
    // the camera handler called UnInitTDmb(), it is initialised with both windows and the selected
    // channel is played anew.
    if (g_TDmb.IsInitTDmb()) {
        if (!soundOnly) {
            g_TDmb.StartVideoDecode();
            m_wndScreen.m_bSkipColorKey = FALSE;
            m_wndScreen.Redraw();
            // A signal level of -1 keeps the picture hidden although the decoder is already
            // running.
            if (g_Doc.m_nSignalLevel != -1) g_TDmb.ShowVideo();
            m_bRearCamDetect = FALSE;
        } else {
            // Sound-only play also starts the decoder and then hides the picture.
            g_TDmb.StartVideoDecode();
            g_TDmb.HideVideo();
        }
    } else {
        g_TDmb.InitTDmb(m_hWnd, m_wndScreen.m_hWnd);
        PlaySelectedChannel();
        if (!soundOnly) m_bRearCamDetect = FALSE;
    }
    g_Doc.m_bActivated = TRUE;
    // With any other title in front the flag keeps its old value; it is cleared only when there
    // was no foreground window.
    if (fgTitle == kWndTelvisto) g_Doc.m_bTDmbActivated = TRUE;
    else if (!fg) g_Doc.m_bTDmbActivated = FALSE;
    if (navi) ::PostMessageW(navi, WM_TDMB_TBT, static_cast<WPARAM>(tdmb::TbtCode(g_Doc.m_eScreenSize)), 0);
    if (m_pFocusCtrl && m_pFocusCtrl->m_hWnd) m_pFocusCtrl->SetFocus();
    // Ending the timer before starting it makes the delay count from this activation.
    EndTimer(TIMER_SLOT_HIDE_FOCUS);
    BeginTimer(TIMER_SLOT_HIDE_FOCUS);
}

LRESULT CTDmbMainFrame::OnWmTDmbRearCamExecute(WPARAM, LPARAM) {
    // Set even when the engine is down, because OnMsgToLauncher, OnWmTarvoExit and
    // OnWmStartTarvoForMusicPip hold back their work while it is set.
    m_bRearCamDetect = TRUE;
    if (!g_TDmb.IsInitTDmb()) return 0;
    // With the display ready the engine stays up and only the picture stops, so the next
    // activation is quick. Otherwise the airplay thread is stopped first and then the whole engine
    // is taken down.
    if (g_TDmb.IsDisplayReady()) {
        g_TDmb.HideVideo();
        g_TDmb.StopVideoDecode();
    } else {
        StopAirplayThread();
        g_TDmb.UnInitTDmb();
    }
    g_Doc.m_bActivated = FALSE;
    m_wndScreen.m_bDrawColorKey = FALSE;
    m_wndScreen.Redraw();
    if (m_hTDmbMbeClosed != INVALID_HANDLE_VALUE) ::SetEvent(m_hTDmbMbeClosed);
    return 0;
}

LRESULT CTDmbMainFrame::OnMsgToLauncher(WPARAM wp, LPARAM lp) {
    // Only the pair wParam 16 and lParam 2 is acted on. It resumes the picture if the frame is
    // active, or else catches up on work that was put off.
    if (wp != 16 || lp != 2) return 0;
    if (g_Doc.m_bActivated) {
        if (m_hTDmbMbeClosed != INVALID_HANDLE_VALUE) ::ResetEvent(m_hTDmbMbeClosed);
        // m_bCamAtStart is set when a scan ended with a camera window in front. The picture then
        // stays off here, and the channel is played at the end of this method.
        if (!m_bCamAtStart) {
            g_TDmb.StartVideoDecode();
            g_TDmb.ShowVideo();
            if (g_TDmb.IsAirplayStarted()) {
                m_wndScreen.m_strStatus.Empty();
                m_wndScreen.m_bDrawColorKey = TRUE;
            } else {
                m_wndScreen.m_bDrawColorKey = FALSE;
            }
        } else {
            m_wndScreen.m_bDrawColorKey = FALSE;
        }
        m_wndScreen.Redraw();
    } else {
        HWND fg = ::GetForegroundWindow();
        const CString t = TitleOf(fg);
        const bool ours = fg && (fg == m_hWnd || t == hu::ipc::kWndLauncherPopup || t == u"TDMB_PopUp" ||
                                 ::GetParent(fg) == m_hWnd);
        // The request came while the camera was detected, so its size and foreground change were
        // put off until now.
        if (m_bMusicPipPending) {
            m_wndScreen.SetSize(g_Doc.m_eScreenSize);
            ::SetForegroundWindow(m_hWnd);
            m_bMusicPipPending = FALSE;
        }
        if (m_bNavExitPending) {
            m_wndScreen.SetSize(g_Doc.m_eScreenSize);
            m_bNavExitPending = FALSE;
        }
        // Posting WM_ACTIVATE to itself sends the frame through the whole activation path in
        // OnActivate instead of repeating those steps here.
        if (ours && !m_bRearCamDetect) PostMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    }
    if (m_bCamAtStart) {
        PlaySelectedChannel();
        m_bCamAtStart = FALSE;
    }
    return 0;
}

LRESULT CTDmbMainFrame::OnWmLaunSysSuspend(WPARAM, LPARAM) {
    TDmbLog("[TDMB] OnWmLaunSysSuspend");
    // Posted, not sent, so this handler returns to its caller before the window starts to close.
    PostMessage(WM_CLOSE);
    return 0;
}

LRESULT CTDmbMainFrame::OnWmSettingChange(WPARAM, LPARAM) {
    g_Doc.m_Config.ReadRemoconType();
    return 0;
}

LRESULT CTDmbMainFrame::OnWmTarvoExit(WPARAM, LPARAM) {
    g_Doc.m_eScreenSize = tdmb::SS_NORMAL;
    // The document takes the normal size at once, but while the camera is detected the screen does
    // not; the flag then leaves the resize to OnMsgToLauncher.
    m_bNavExitPending = TRUE;
    if (!m_bRearCamDetect) {
        m_wndScreen.SetSize(tdmb::SS_NORMAL);
        m_bNavExitPending = FALSE;
    }
    return 0;
}

LRESULT CTDmbMainFrame::OnWmTarvoPipMode(WPARAM, LPARAM) {
    // Applies whatever size the document holds, not a fixed picture-in-picture size.
    m_wndScreen.SetSize(g_Doc.m_eScreenSize);
    ::SetForegroundWindow(m_hWnd);
    return 0;
}

LRESULT CTDmbMainFrame::OnWmStartTarvoForMusicPip(WPARAM, LPARAM) {
    if (::FindWindowW(nullptr, u"TarvoSub")) return 0;
    // Two flags with different ends: the request flag is used up by OnActivate, the pending flag
    // by whoever does the resize. Both must be set before SetForegroundWindow, which can bring on
    // the activation that reads the first.
    m_bMusicPipRequest = TRUE;
    m_bMusicPipPending = TRUE;
    g_Doc.m_eScreenSize = tdmb::SS_PIP;
    m_pFocusCtrl = &m_wndScreen;
    if (!m_bRearCamDetect) {
        m_wndScreen.SetSize(tdmb::SS_PIP);
        ::SetForegroundWindow(m_hWnd);
        m_bMusicPipPending = FALSE;
    }
    return 0;
}

LRESULT CTDmbMainFrame::OnWmReapplySize(WPARAM, LPARAM) {
    m_wndScreen.SetSize(g_Doc.m_eScreenSize);
    return 0;
}

// The size is the return value, so the caller has to send this message; a posted one gets no
// answer.
LRESULT CTDmbMainFrame::OnWmQueryScreenMode(WPARAM, LPARAM) { return g_Doc.m_eScreenSize; }

LRESULT CTDmbMainFrame::OnWmSetScreenMode(WPARAM wp, LPARAM) {
    // Only the five screen sizes exist; another value changes nothing.
    if (wp > 4) {
        TDmbLog("[TDMB] 1955 with screen size %u ignored", static_cast<unsigned>(wp));
        return 0;
    }
    // Must come before ApplySize(), which overwrites the old size tested here.
    if (g_Doc.m_eScreenSize == tdmb::SS_PIP) m_pFocusCtrl = &m_wndScreen;
    ApplySize(static_cast<int>(wp));
    ::SetForegroundWindow(m_hWnd);
    return 0;
}

LRESULT CTDmbMainFrame::OnWmAutoForeground(WPARAM, LPARAM) {
    const int size = g_Doc.m_eScreenSize;
    // Only the two small sizes bring the frame forward by themselves, and only if the user has not
    // hidden it. The navigation program is told which of the two applies first.
    if (!m_wndNip.m_bHiddenByUser && (size == tdmb::SS_NIP || size == tdmb::SS_PIP)) {
        if (HWND navi = ::FindWindowW(nullptr, kWndTarvo))
            ::PostMessageW(navi, size == tdmb::SS_NIP ? WM_DMB_NIP_MODE : WM_TDMB_PIP_MODE, 0, 0);
        ShowWindow(SW_SHOW);
        ::SetForegroundWindow(m_hWnd);
    } else {
        TDmbLog("[TDMB] CTDmbMainFrame::OnWmAutoForeground (bMinimize=%d, ScreenSize=%d)", m_wndNip.m_bHiddenByUser, size);
    }
    return 0;
}

// ---- the engine's messages (pointers: only from this process) ----

LRESULT CTDmbMainFrame::OnWmTDmbDlsReceived(WPARAM wp, LPARAM) {
    if (!FromOwnProcess("9030") || !wp) return 0;
    m_wndScreen.m_strRadioText = *reinterpret_cast<const CString*>(wp);
    m_wndScreen.Redraw();
    return 0;
}

LRESULT CTDmbMainFrame::OnWmTDmbSlsReceived(WPARAM wp, LPARAM lp) {
    if (!FromOwnProcess("9031") || !lp) return 0;
    m_wndScreen.m_strStatus.Empty();
    // The low word is the width and the high word the height: 0x00F00140 gives 320 by 240.
    const int width = static_cast<int>(wp & 0xFFFF), height = static_cast<int>((wp >> 16) & 0xFFFF);
    // The picture's length is the engine's (the message carries only its address).
    const BYTE* data = reinterpret_cast<const BYTE*>(lp);
    // If the engine has moved on to another picture, the address no longer matches and the length
    // is passed as 0, because the size of the old data is not known.
    const DWORD length = data == g_TDmb.SlideShowImage() ? g_TDmb.SlideShowLength() : 0;
    m_wndScreen.SetSlideImage(width, height, data, length);
    m_wndScreen.Redraw();
    return 0;
}

LRESULT CTDmbMainFrame::OnWmTDmbVideoStart(WPARAM, LPARAM) {
    TDmbLog("[TDMB] CTDmbMainFrame::OnWmTDmbVideoStart> activated %d, foreground %s, size %d, cam at start %d",
            g_Doc.m_bActivated, wce::ToUtf8(static_cast<LPCWSTR>(TitleOf(::GetForegroundWindow()))).c_str(),
            g_Doc.m_eScreenSize, m_bCamAtStart);
    // In any other mode the message changes nothing, not even m_bVideoStarted.
    if (g_Doc.m_Config.m_dwMode != 1) return 0;
    // Recorded before the checks below, so OnActivate can later see that video has started even if
    // it cannot be shown now.
    g_Doc.m_bVideoStarted = TRUE;
    // A colour key that is already on means the picture is already set up, so a repeated start
    // message ends here.
    if (!g_Doc.m_bActivated || AirplayThreadRunning() || g_TDmb.IsScanning() || m_wndScreen.m_bDrawColorKey) return 0;
    if (g_Doc.m_Config.m_bSoundOnlyAirplay) g_TDmb.HideVideo();
    else g_TDmb.ShowVideo();
    const RECT v = tdmb::VideoRectOf(g_Doc.m_eScreenSize, IsDmbNipLeft(), IsTripdialViewType2(), GetTripStaticPos() != 0,
                                     g_Doc.m_Config.m_nPipX, g_Doc.m_Config.m_nPipY);
    g_TDmb.SetVideoRect(v.left, v.top, v.right, v.bottom);
    g_TDmb.SetAudioVolume(VolumeTableValue(g_Doc.m_Config.m_nVolume));
    // Texts and slide give way to the colour key only once the display is ready; until then they
    // stay on the screen.
    if (g_TDmb.IsDisplayReady()) {
        m_wndScreen.m_strStatus.Empty();
        m_wndScreen.m_strRadioText.Empty();
        m_wndScreen.m_edcSlide.DeleteEDC();
        m_wndScreen.m_bDrawColorKey = TRUE;
        m_wndScreen.m_bSkipColorKey = FALSE;
    }
    m_wndScreen.Redraw();
    return 0;
}

LRESULT CTDmbMainFrame::OnWmTDmbAudioStart(WPARAM, LPARAM) {
    // The stored volume is a step; the table turns it into the value the engine takes.
    g_TDmb.SetAudioVolume(VolumeTableValue(g_Doc.m_Config.m_nVolume));
    g_Doc.m_bAudioStarted = TRUE;
    TDmbLog("[TDMB] CTDmbMainFrame::OnWmTDmbAudioStart> volume %d", static_cast<int>(g_Doc.m_Config.m_nVolume));
    return 0;
}
