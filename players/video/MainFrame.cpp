// CMainFrame: construction, creation, the small shared operations, the timers and the close.
#include "players/video/MainFrame.h"

#include "common/ui/RegHelpers.h"
#include "common/ui/RegImport.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/notify.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/registry/registry.h"
#include "players/common/PlayerSettings.h"
#include "players/video/PlayLogic.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_WM_ACTIVATE()
    ON_WM_CLOSE()
    ON_COMMAND_RANGE(IDC_BTN_CLOSE, IDC_BTN_SUBTITLE, OnButton)
    ON_COMMAND_RANGE(IDC_BTN_TARVO, IDC_BTN_MULTI, OnButton)
    ON_MESSAGE(WM_APP_STATE, OnAppState)
    ON_MESSAGE(WM_TDMB_REARCAM_EXECUTE, OnRearCamExecute)
    ON_MESSAGE(WM_FOREGROUND, OnForegroundMsg)
    ON_MESSAGE(WM_LAUN_AC_MODE_ON, OnAcModeOn)
    ON_MESSAGE(WM_LAUN_AC_MODE_OFF, OnAcModeOff)
    ON_MESSAGE(WM_TARVO_EXIT, OnTarvoExitMsg)
    ON_MESSAGE(WM_TARVO_START_MENT, OnTarvoStartMentMsg)
    ON_MESSAGE(WM_TARVO_STOP_MENT, OnTarvoStopMentMsg)
    ON_MESSAGE(WM_TARVO_NIP_DMB, OnTarvoNipDmb)
    ON_MESSAGE(WM_START_TARVO_FOR_MUSIC_PIP, OnStartTarvoForMusicPipMsg)
    ON_MESSAGE(WM_PLAYER_CTRL, OnPlayerCtrl)
END_MESSAGE_MAP()

// The play manager is the first member built: a kit that cannot start ends the process here.
CMainFrame::CMainFrame() = default;

// OnClose has already stopped playback on a normal close; repeating it covers a frame destroyed
// without WM_CLOSE. The buttons go before the fonts so that no living control is left with a
// deleted font, and the module that supplied the wait cursor is freed last.
CMainFrame::~CMainFrame() {
    m_PlayMgr.Stop();
    m_PlayMgr.ReleaseMedia();
    for (CUBtn& b : m_btn) b.DestroyWindow();
    for (HFONT f : m_hFont)
        if (f) ::DeleteObject(f);
    if (m_hBtnFont) ::DeleteObject(m_hBtnFont);
    if (m_hListFont) ::DeleteObject(m_hListFont);
    if (m_hCursorModule) FreeLibrary(m_hCursorModule);
}

// Replaces the MFC version, which would also load a menu and accelerators for the id. A frame's
// string resource can hold several fields split by newlines, and only the first serves as the
// title: "A\nB" gives "A". OnCreate then sets its own title over it.
BOOL CMainFrame::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDHelp = id;
    CString full;
    AfxLoadString(id, full);
    const int nl = full.Find(u'\n');
    const CString title = nl >= 0 ? full.Left(nl) : full;
    return Create(nullptr, title, style, CRect(0, 0, 800, 480), parent, nullptr, 0, context);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    // A class registered this way has no cursor and no background brush. Windows therefore neither
    // erases the frame by itself nor puts a class cursor back over the one set by BeginWaitCursor.
    cs.lpszClass = AfxRegisterWndClass(0);
    cs.x = cs.y = 0;
    cs.cx = 800;
    cs.cy = 480;
    // Keeps drawing in the frame from painting over the video, list and button windows.
    cs.style |= WS_CLIPCHILDREN;
    return TRUE;
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Returning -1 makes the creation of the window fail, and only the base class can cause that here.
// Order matters below: settings are read before the subtitle button and volume display are set
// from them, and the child windows exist before the timers that draw into them are started.
int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    m_hCursorModule = LoadLibraryW(kSpinresPath);
    // When the module or cursor cannot be loaded the handles stay null, and both wait cursor
    // functions then do nothing.
    if (m_hCursorModule) m_hWaitCursor = LoadAnimatedCursor(m_hCursorModule, 101, 10, 50);
    BeginWaitCursor();
    SetWindowText(u"Movara");

    m_wndScreen.Create(this, &m_PlayMgr);
    // The play manager takes window handles, so the video window has to be created first.
    m_PlayMgr.SetWindows(m_wndScreen.m_hWnd, m_hWnd);

    CRegFile reg;
    reg.ImportFile(kFilterRegPath, TRUE);

    DWORD mute = 0;
    // Mute is stored under a different key from the volume. A failed read counts as not muted.
    m_bMute = ReadRegDWORD(HKEY_LOCAL_MACHINE, &mute, kRegVantelric, u"Mute") && mute != 0;
    ReadSettings();

    CreateSharedFonts();
    LoadSharedImages();
    LoadIndicatorImages();
    CreateBackground();
    CreateButtons();
    CreatePlayList();
    CreateMarquee();
    DrawClock();

    m_wndNIPView.Create(this);
    m_nScreenMode = NORMAL_SCREEN;
    ShowNIPView(FALSE);
    m_ptMini = POINT{0, 0};

    if (m_PlayList.LoadFile(kPlayListPath) && m_PlayList.GetCount() > 0) {
        m_nCurrentPos = m_PlayList.GetSavedIndex();
        // The saved index may no longer suit the list: index 7 in a list of five files starts at
        // 0.
        if (!movara::ValidIndex(m_nCurrentPos, m_PlayList.GetCount())) m_nCurrentPos = 0;
        RefreshList();
        m_strCurrentFile = PathAt(m_nCurrentPos);
        // Resuming is left to a timer so that OnCreate can finish before the last file and its
        // position are loaded.
        SetTimer(TIMER_RESUME, 100);
    } else {
        m_wndMarquee.SetMarqueeText(kTextNoFilePlaying, 1);
    }

    m_btn[10].EnableBtn(m_bSubscriptUse ? TRUE : FALSE);
    UpdateVolumeBtn();

    m_wndVolumePopUp.Create(this);
    m_wndSeekBar.Create(this, &m_PlayMgr);

    // Named, manual-reset events that other processes can open. If the object already exists, the
    // initial state passed here is ignored, so SetEvent below makes it signalled in either case.
    m_hevtVideoMbeClosed = CreateEventW(nullptr, TRUE, FALSE, hu::ipc::kEventVideoMbeClosed);
    m_hevtRearCamMbeClosed = CreateEventW(nullptr, TRUE, FALSE, hu::ipc::kEventRearCamMbeClosed);
    if (m_hevtVideoMbeClosed) SetEvent(m_hevtVideoMbeClosed);
    if (m_hevtRearCamMbeClosed) SetEvent(m_hevtRearCamMbeClosed);

    DrawPageCount();
    SetTimer(TIMER_CLOCK, 1000);
    SetTimer(TIMER_HIDE_FOCUS, 10000);
    m_bACMode = TRUE;

    // Watches folder names directly under the root, without subfolders. The handle is polled by
    // TIMER_MEDIA_CHANGE.
    m_hChangeNotify = FindFirstChangeNotificationW(u"\\", FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    // Failure is reported as INVALID_HANDLE_VALUE and not null; converting it lets OnTimer and
    // OnClose test for null alone.
    if (m_hChangeNotify == INVALID_HANDLE_VALUE) m_hChangeNotify = nullptr;
    SetTimer(TIMER_MEDIA_CHANGE, 300);
    EndWaitCursor();
    return 0;
}

// Without the key, a first set of defaults is used and written, apart from the volume. That
// creates the key, so later starts take the second path, where a missing value has its own
// default: Repeat is 1 on the first path and 0 on the second. The volume is 16 on both.
void CMainFrame::ReadSettings() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegMovara, 0, 0, &key) != ERROR_SUCCESS || !key) {
        m_nVolume = 16;
        m_nRepeat = 1;
        m_nSync = 0;
        m_nFontSize = 20;
        m_bBold = TRUE;
        m_bUseSubTitle = TRUE;
        m_bSubTitleExist = FALSE;
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Repeat", static_cast<DWORD>(m_nRepeat));
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Sync", static_cast<DWORD>(m_nSync));
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"FontSize", static_cast<DWORD>(m_nFontSize));
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Bold", m_bBold ? 1 : 0);
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"SubscriptUse", m_bSubscriptUse ? 1 : 0);
        RegFlushKey(HKEY_LOCAL_MACHINE);
        return;
    }
    // The key was opened only to see whether it exists; the reads below go by path.
    RegCloseKey(key);
    // v begins as the default and the helper's result is not checked, so the default holds as long
    // as a failed read leaves v alone.
    auto read = [](const char16_t* name, DWORD def) {
        DWORD v = def;
        ReadRegDWORD(HKEY_LOCAL_MACHINE, &v, kRegMovara, name);
        return v;
    };
    m_nVolume = static_cast<int>(read(u"Volume", 16));
    m_nRepeat = static_cast<int>(read(u"Repeat", 0));
    m_nSync = static_cast<int>(read(u"Sync", 0));
    m_nFontSize = static_cast<int>(read(u"FontSize", 0));
    m_bBold = read(u"Bold", 0) != 0;
    m_bSubscriptUse = read(u"SubscriptUse", 0) != 0;
}

// Volume and mute are not written here: SaveVolume stores both, and OnClose stores the volume. The
// flush pushes the values to storage, so they do not depend on an orderly shutdown.
void CMainFrame::WriteSettings() {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Repeat", static_cast<DWORD>(m_nRepeat));
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Sync", static_cast<DWORD>(m_nSync));
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"FontSize", static_cast<DWORD>(m_nFontSize));
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Bold", m_bBold ? 1 : 0);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"SubscriptUse", m_bSubscriptUse ? 1 : 0);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"HDMIResolution", static_cast<DWORD>(m_nHDMIResolution));
    RegFlushKey(HKEY_LOCAL_MACHINE);
}

// Indexes 12 to 15 are images owned by this frame, and other indexes go to GetImage. One of the
// frame's own images that did not load comes back as null, so callers have to check.
CEDC* CMainFrame::BrowserImage(int index) {
    CEDC* img = nullptr;
    switch (index) {
    case 12: img = &m_edcAmPm; break;
    case 13: img = &m_edcTimeNumber; break;
    case 14: img = &m_edcSoundIcon; break;
    case 15: img = &m_edcSoundOnOff; break;
    default: return GetImage(index);
    }
    return img->IsValid() ? img : nullptr;
}

// ---- small operations ----
void CMainFrame::BeginWaitCursor() {
    if (!m_hCursorModule || !m_hWaitCursor) return;
    // Calls may nest, and only the outermost one saves the old cursor. With two Begins the depth
    // goes 0, 1, 2, and the second leaves the saved cursor alone; the old cursor returns when the
    // second End brings the depth back to 0.
    if (m_nWaitDepth++ == 0) m_hOldCursor = ::SetCursor(m_hWaitCursor);
}

void CMainFrame::EndWaitCursor() {
    if (!m_hCursorModule || !m_hWaitCursor || m_nWaitDepth == 0) return;
    if (--m_nWaitDepth == 0) ::SetCursor(m_hOldCursor);
}

// Takes effect at once but is not stored; SaveVolume does that.
void CMainFrame::SetVolume(int level) {
    m_nVolume = movara::ClampVolume(level);
    m_PlayMgr.SetVolume(m_nVolume);
    UpdateVolumeBtn();
}

void CMainFrame::SaveVolume() {
    // Clamped again because ReadSettings takes the number from the registry as it is.
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Volume", static_cast<DWORD>(movara::ClampVolume(m_nVolume)));
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegVantelric, u"Mute", m_bMute ? 1 : 0);
    RegFlushKey(HKEY_LOCAL_MACHINE);
}

void CMainFrame::CloseVolumeWnd() {
    if (!m_pVolumeWnd) return;
    // SendMessage returns only after the window has handled the close, so the object is not freed
    // while its handler is still running.
    if (m_pVolumeWnd->m_hWnd) m_pVolumeWnd->SendMessage(WM_CLOSE);
    m_pVolumeWnd.reset();
}

void CMainFrame::HideVolumeWndIfVisible() {
    if (m_pVolumeWnd && m_pVolumeWnd->m_hWnd && m_pVolumeWnd->IsWindowVisible()) {
        m_pVolumeWnd->ShowWindow(SW_HIDE);
        // Repaints the uncovered area now instead of waiting for the next paint message.
        UpdateWindow();
    }
}

void CMainFrame::ShowControls(BOOL show) {
    const int cmd = show ? SW_SHOW : SW_HIDE;
    for (CUBtn& b : m_btn)
        if (b.m_hWnd) b.ShowWindow(cmd);
    if (m_listPlay.m_hWnd) m_listPlay.ShowWindow(cmd);
    if (m_wndMarquee.m_hWnd) m_wndMarquee.ShowWindow(cmd);
}

void CMainFrame::ShowNIPView(BOOL show) {
    if (!m_wndNIPView.m_hWnd) return;
    m_wndNIPView.ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (show) {
        m_wndNIPView.DrawTitle();
        m_wndNIPView.DrawTimes();
        m_wndNIPView.DrawProgress();
        m_wndNIPView.DrawPlayStatus();
    }
    // Nonzero tells OnTimer to redraw this view's progress and times along with the frame's own.
    m_nNIPShow = show ? 5 : 0;
}

void CMainFrame::UpdateAllWindows() {
    UpdateWindow();
    if (m_wndNIPView.m_hWnd) m_wndNIPView.UpdateWindow();
    if (m_wndScreen.m_hWnd) m_wndScreen.UpdateWindow();
    if (m_wndSeekBar.m_hWnd) m_wndSeekBar.UpdateWindow();
    if (m_wndMarquee.m_hWnd) m_wndMarquee.UpdateWindow();
}

void CMainFrame::StartActivateTimer() { m_nActivateTimer = SetTimer(TIMER_CHECK_ACTIVATE, 500); }

void CMainFrame::StopActivateTimer() {
    KillTimer(TIMER_CHECK_ACTIVATE);
    m_nActivateTimer = 0;
}

int CMainFrame::GetNipPosition() {
    DWORD v = 0;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, &v, kRegSystem, u"DMBNIP");
    return static_cast<int>(v);
}

BOOL CMainFrame::IsSizeWarnSkip() {
    DWORD v = 0;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, &v, kRegMovara, u"SizeWarnSkip");
    return v != 0;
}

// ---- timers ----
void CMainFrame::OnTimer(UINT_PTR id) {
    switch (id) {
    case TIMER_PROGRESS:
        DrawProgress();
        DrawPlayTime();
        if (m_nNIPShow && m_wndNIPView.m_hWnd) {
            m_wndNIPView.DrawProgress();
            m_wndNIPView.DrawTimes();
        }
        break;
    case TIMER_RESUME:
        // Windows timers repeat until killed, so each one-shot timer here is stopped first.
        KillTimer(TIMER_RESUME);
        LoadPlayTime();
        UpdateMarquee();
        if (m_nNIPShow && m_wndNIPView.m_hWnd) {
            m_wndNIPView.DrawProgress();
            m_wndNIPView.DrawTimes();
        }
        break;
    case TIMER_CHECK_ACTIVATE: ActivateCheck(); break;
    case TIMER_CLOCK: DrawClock(); break;
    case TIMER_HIDE_FOCUS:
        KillTimer(TIMER_HIDE_FOCUS);
        // Only while the player is active, so that it does not take the focus from another
        // program.
        if (m_bActivate) {
            SetFocus();
            m_wndNIPView.m_bFocusHidden = TRUE;
            m_bFocusHidden = TRUE;
        }
        break;
    case TIMER_SCREEN_FOCUS:
        KillTimer(TIMER_SCREEN_FOCUS);
        if (m_wndScreen.m_hWnd) {
            m_wndScreen.SetFocus();
            m_wndScreen.Refresh();
        }
        break;
    case TIMER_MENT:
        KillTimer(TIMER_MENT);
        OnTarvoStopMent();
        break;
    case TIMER_MEDIA_CHANGE:
        // A timeout of 0 only looks at the handle, so the window thread does not block.
        if (m_hChangeNotify && ::WaitForSingleObject(m_hChangeNotify, 0) == WAIT_OBJECT_0) {
            // The timer is stopped during the check so that a long check or a message box cannot
            // start a second one. FindNextChangeNotification then rearms the handle; without it
            // the same change would be reported at each tick.
            KillTimer(TIMER_MEDIA_CHANGE);
            CheckMediaRemoval();
            FindNextChangeNotification(m_hChangeNotify);
            SetTimer(TIMER_MEDIA_CHANGE, 300);
        }
        break;
    default: break;
    }
    CFrameWnd::OnTimer(id);
}

// ---- close ----
void CMainFrame::OnClose() {
    m_nFocus = 0;
    KillTimer(TIMER_CLOCK);
    if (movara::ValidIndex(m_nCurrentPos, m_PlayList.GetCount())) m_PlayList.SetCurrent(FALSE, static_cast<UINT>(m_nCurrentPos));
    m_PlayList.SaveFile(kPlayListPath);
    // Runs before Stop and ReleaseMedia, while the play manager still holds the file.
    SaveLastPlay();
    WriteSettings();
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Volume", static_cast<DWORD>(movara::ClampVolume(m_nVolume)));
    // WriteSettings flushed before the volume was written, so a second flush is needed.
    RegFlushKey(HKEY_LOCAL_MACHINE);
    m_PlayMgr.Stop();
    m_PlayMgr.ReleaseMedia();
    m_wndScreen.ReleaseScreen();
    ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, APP_MOVARA, STATE_INACTIVE);
    ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, APP_MOVARA, STATE_END);
    PostTarvo(WM_TDMB_EXIT, 0, 0);
    // Signalled before the handle is closed, so a process waiting for the video to end is
    // released.
    if (m_hevtVideoMbeClosed) {
        SetEvent(m_hevtVideoMbeClosed);
        CloseHandle(m_hevtVideoMbeClosed);
        m_hevtVideoMbeClosed = nullptr;
    }
    if (m_hevtRearCamMbeClosed) {
        SetEvent(m_hevtRearCamMbeClosed);
        CloseHandle(m_hevtRearCamMbeClosed);
        m_hevtRearCamMbeClosed = nullptr;
    }
    // The polling stops before its handle is closed.
    KillTimer(TIMER_MEDIA_CHANGE);
    if (m_hChangeNotify) FindCloseChangeNotification(m_hChangeNotify);
    m_hChangeNotify = nullptr;
    // Last, because the base class destroys the window and MFC then deletes the frame object; no
    // member may be used after this call.
    CFrameWnd::OnClose();
}
