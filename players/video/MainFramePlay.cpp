// CMainFrame: playback: the three states and their transitions, starting a file, next and previous,
// the end of a file, unplayable and oversized files, resume at start, seeking by tap and the rear
// camera taking the screen and giving it back.
#include "common/ui/PopUpDlg.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/sync.h"
#include "platform/registry/registry.h"
#include "players/video/MainFrame.h"
#include "players/video/PlayLogic.h"
#include "players/video/SizeWarningPopUpDlg.h"

namespace {
// Drives playback through m_nCurrentState, with PlayFile as a toggle: it pauses a playing file,
// resumes a paused one and, when stopped, opens m_strCurrentFile. Moves through the list set
// m_nCurrentPos, then SwitchFile stops the old file, looks up the new path and calls PlayFile. At
// the end of a file OnMediaEventNotify picks the position and either calls SwitchFile or posts
// WM_PLAYER_NEXT, which leads to OnPlayerNext. The rear camera path saves state and position
// before StopMovie and reopens the file from them afterwards.
const CString kNoneToPlay(kTextNothingToPlay);
const CString kCannotPlay(kTextCannotPlay);
}  // namespace

// While a question or notice is in front, the frame's focus mark is taken off its button (the
// pop-up's answer holds the focus; two marks on the screen left the keys' target unclear) and put
// back as it was when the pop-up closes. The keyboard focus itself is not moved.
class CMainFrame::HiddenFocusMark {
public:
    // Clears the bit on the button directly. The first focused button found is remembered; with
    // none, m_nMarked stays -1 and the destructor does nothing.
    explicit HiddenFocusMark(CMainFrame& frame) : m_frame(frame) {
        for (int i = 0; i < 14; ++i) {
            CUBtn& b = frame.m_btn[i];
            if (b.m_hWnd && b.IsFocus()) {
                b.m_nState &= ~UBS_FOCUSED;
                b.UpdateBtn(TRUE);
                m_nMarked = i;
                break;
            }
        }
    }
    ~HiddenFocusMark() {
        if (m_nMarked < 0) return;
        for (const CUBtn& b : m_frame.m_btn)
            if (b.m_hWnd && b.IsFocus()) return;  // the mark has moved on meanwhile
        CUBtn& b = m_frame.m_btn[m_nMarked];
        if (!b.m_hWnd) return;
        b.m_nState |= UBS_FOCUSED;
        b.UpdateBtn(TRUE);
    }
    HiddenFocusMark(const HiddenFocusMark&) = delete;
    HiddenFocusMark& operator=(const HiddenFocusMark&) = delete;

private:
    CMainFrame& m_frame;
    int m_nMarked = -1;
};

// Returns an empty string for an index outside the list or a missing item. SwitchFile relies on
// this: PlayFile meets the empty path with the nothing-to-play notice.
CString CMainFrame::PathAt(int index) {
    if (!movara::ValidIndex(index, m_PlayList.GetCount())) return CString();
    CPlayListItem* item = m_PlayList.GetItem(FALSE, static_cast<UINT>(index));
    return item ? CString(item->GetPath()) : CString();
}

// Blocks until the pop-up closes and returns its DoModal result, which LoadPlayTime compares with
// IDOK for the resume question. m_strLastNotice and m_nNotices are updated before DoModal, so they
// already describe the notice while it is on the screen.
int CMainFrame::ShowNotice(int type, const CString& text) {
    POPUPINFO info{};
    info.nType = type;
    info.dwTimeout = 0;
    info.dwReserved1[0] = 1;
    info.dwReserved1[1] = 36;
    info.dwReserved2 = 17;
    CPopUpDlg dlg(this);
    dlg.SetPopUpInfo(text, &info);
    m_strLastNotice = text;
    ++m_nNotices;
    NKDbgPrintfW(u"[Movara] notice: %s\r\n", static_cast<LPCWSTR>(text));
    m_bPopUpOpen = TRUE;
    int result = IDCANCEL;
    {
        HiddenFocusMark hidden(*this);
        result = static_cast<int>(dlg.DoModal());
    }
    m_bPopUpOpen = FALSE;
    return result;
}

void CMainFrame::ShowIdlePicture() {
    if (const int kind = movara::IdleKindOf(m_nScreenMode)) m_wndScreen.DrawIdleImage(kind);
}

void CMainFrame::UpdateVideoSize() {
    switch (m_nScreenMode) {
    case MINI_SCREEN: m_PlayMgr.SetVideoWindowSize(1, 2, 320, 240, m_nScreenMode); break;
    case NIP_SCREEN: m_PlayMgr.SetVideoWindowSize(3, 145, 473, 281, m_nScreenMode); break;
    case NORMAL_SCREEN: m_PlayMgr.SetVideoWindowSize(24, 64, 396, 285, m_nScreenMode); break;
    default: m_PlayMgr.SetVideoWindowSize(0, 0, 800, 480, m_nScreenMode); break;
    }
}

// Toggles playback according to m_nCurrentState. The index does not pick the file,
// m_strCurrentFile does; -1 merely asks for one more status redraw in the compact view. FALSE
// means nothing was started; TRUE also covers a pause and an oversized file that was opened but
// not run.
BOOL CMainFrame::PlayFile(int index) {
    const bool nip = m_wndNIPView.m_hWnd != nullptr;
    if (m_strCurrentFile.IsEmpty() || !m_bMediaReady) {
        m_btn[7].SetCheck(0);
        ShowNotice(0, kNoneToPlay);
        if (nip) m_wndNIPView.DrawPlayStatus();
        return FALSE;
    }
    BeginWaitCursor();
    if (m_nCurrentState == STATE_PLAYING) {
        m_bUserPause = TRUE;
        m_PlayMgr.Pause();
        KillTimer(TIMER_PROGRESS);
        m_wndScreen.StopSubtitle();
        m_nCurrentState = STATE_PAUSED;
        m_btn[7].SetCheck(0);
    } else if (m_nCurrentState == STATE_PAUSED) {
        m_bUserPause = FALSE;
        m_PlayMgr.Run();
        DrawProgress();
        DrawPlayTime();
        UpdateMarquee();
        SetTimer(TIMER_PROGRESS, 1000);
        m_nCurrentState = STATE_PLAYING;
        m_btn[7].SetCheck(1);
        CheckSubTitle();
    } else {
        m_wndScreen.StopSubtitle();
        // The list can be empty while m_strCurrentFile still holds a path, so the check at the top
        // does not cover this case. The wait cursor ends before the notice, which blocks here
        // until it is closed.
        if (m_PlayList.GetCount() == 0) {
            EndWaitCursor();
            m_btn[7].SetCheck(0);
            ShowNotice(0, kNoneToPlay);
            if (nip) m_wndNIPView.DrawPlayStatus();
            return FALSE;
        }
        const HRESULT hr = m_PlayMgr.Open(m_strCurrentFile);
        m_PlayMgr.SetVolume(m_nVolume);
        if (hr == E_FAIL) {
            EndWaitCursor();
            m_btn[7].SetCheck(0);
            UpdateMarquee();
            DrawPlayTime();
            DrawProgress();
            if (nip) {
                m_wndNIPView.DrawPlayStatus();
                m_wndNIPView.DrawTitle();
                m_wndNIPView.DrawTimes();
                m_wndNIPView.DrawProgress();
            }
            ShowNotice(0, kCannotPlay);
            KillTimer(TIMER_PROGRESS);
            ShowIdlePicture();
            m_wndScreen.Refresh();
            return FALSE;
        }
        bool start = true;
        // A result of 0 means the picture is too large: the file stays open and paused,
        // m_nCurrentState stays STATE_STOPPED and the play button is not checked.
        if (hr == E_ACCESSDENIED) start = CheckContentSize() != 0;
        // The player is held paused while the time is drawn and the video window gets its place,
        // so running begins with the size already set.
        m_PlayMgr.Pause();
        DrawPlayTime();
        UpdateVideoSize();
        if (start) {
            m_PlayMgr.Run();
            m_nCurrentState = STATE_PLAYING;
            m_PlayMgr.SetVolume(m_nVolume);
            m_btn[7].SetCheck(1);
        }
        // The position may be out of range here: after OnPlayerNext stops at the end of 5 files it
        // is 5, yet m_strCurrentFile still names the file that ended and can be opened again.
        if (movara::ValidIndex(m_nCurrentPos, m_PlayList.GetCount()))
            m_PlayList.SetCurrent(FALSE, static_cast<UINT>(m_nCurrentPos));
        CheckSubTitle();
        UpdateMarquee();
        SetTimer(TIMER_PROGRESS, 1000);
        m_listPlay.SetMarkItem(m_nCurrentPos, TRUE);
        m_PlayList.SaveFile(kPlayListPath);
        if (movara::ValidIndex(m_nCurrentPos, m_PlayList.GetCount()))
            m_PlayList.SetCurrent(FALSE, static_cast<UINT>(m_nCurrentPos));
        if (nip) {
            m_wndNIPView.DrawTitle();
            m_wndNIPView.DrawPlayStatus();
        }
        if (index == -1 && nip) m_wndNIPView.DrawPlayStatus();
        EndWaitCursor();
        return TRUE;
    }
    if (nip) m_wndNIPView.DrawPlayStatus();
    EndWaitCursor();
    return TRUE;
}

// Expects the caller to have set m_nCurrentPos; arg is passed on as PlayFile's index. The state
// has to be STATE_STOPPED before PlayFile runs, otherwise PlayFile would pause or resume the old
// file rather than open the new one.
void CMainFrame::SwitchFile(int arg) {
    m_nCurrentState = STATE_STOPPED;
    m_wndScreen.DrawBlackImage();
    m_wndScreen.Refresh();
    m_PlayMgr.Stop();
    m_wndScreen.StopSubtitle();
    HideMarquee();
    KillTimer(TIMER_PROGRESS);
    m_PlayMgr.SetShowVideoWindow(FALSE);
    m_strCurrentFile = PathAt(m_nCurrentPos);
    m_listPlay.SetCurSel(m_nCurrentPos, 0, 0, FALSE);
    m_listPlay.UpdateList(TRUE, TRUE);
    PlayFile(arg);
}

void CMainFrame::OnBtnNext() {
    if (BrowserOrSettingExists()) return;
    HideVolumeWndIfVisible();
    // m_nFocus is two more than the index in m_btn: 10 stands for m_btn[8], next; OnBtnPrev uses 8
    // for m_btn[6], previous.
    m_nFocus = 10;
    CloseVolumeWnd();
    KeepFocus();
    const int next = movara::NextIndex(m_nCurrentPos, m_PlayList.GetCount(), m_nRepeat);
    if (next < 0) return;
    m_nCurrentPos = next;
    SwitchFile(-1);
    // m_nFocus is read again because SwitchFile can open a modal notice, during which the focus
    // may move. Values up to 2 are left alone.
    if (m_nFocus > 2) m_btn[m_nFocus - 2].SetBtnFocus(TRUE);
}

void CMainFrame::OnBtnPrev() {
    if (BrowserOrSettingExists()) return;
    HideVolumeWndIfVisible();
    m_nFocus = 8;
    CloseVolumeWnd();
    KeepFocus();
    const int prev = movara::PrevIndex(m_nCurrentPos, m_PlayList.GetCount(), m_nRepeat);
    if (prev < 0) return;
    m_nCurrentPos = prev;
    SwitchFile(-1);
    if (m_nFocus > 2) m_btn[m_nFocus - 2].SetBtnFocus(TRUE);
}

void CMainFrame::Next(int arg) {
    if (m_wndVolumePopUp.m_hWnd) m_wndVolumePopUp.ShowWindow(SW_HIDE);
    const int next = movara::NextIndex(m_nCurrentPos, m_PlayList.GetCount(), m_nRepeat);
    if (next < 0) return;
    m_nCurrentPos = next;
    SwitchFile(arg);
}

void CMainFrame::Prev(int arg) {
    if (m_wndVolumePopUp.m_hWnd) m_wndVolumePopUp.ShowWindow(SW_HIDE);
    const int prev = movara::PrevIndex(m_nCurrentPos, m_PlayList.GetCount(), m_nRepeat);
    if (prev < 0) return;
    m_nCurrentPos = prev;
    SwitchFile(arg);
}

void CMainFrame::OnMediaEventNotify() {
    if (m_PlayMgr.GetLastEvent() != CSR_EVENT_END) return;
    HideVolumeWndIfVisible();
    m_PlayMgr.Pause();
    if (BrowserOrSettingExists()) return;
    CloseVolumeWnd();
    KeepFocus();
    const movara::EndOfFile end = movara::AtEndOfFile(m_nCurrentPos, m_PlayList.GetCount(), m_nRepeat);
    // Set before the drawing calls because the compact view reads it: once stopped, DrawTitle
    // shows the no-file text, DrawTimes blanks both times and DrawProgress empties the bar.
    m_nCurrentState = STATE_STOPPED;
    DrawPlayTime();
    if (m_nScreenMode == NIP_SCREEN && m_wndNIPView.m_hWnd) {
        m_wndNIPView.DrawTitle();
        m_wndNIPView.DrawProgress();
        m_wndNIPView.DrawTimes();
        m_wndNIPView.DrawPlayStatus();
    }
    m_nCurrentPos = end.pos;
    // OnPlayerNext adds one to m_nCurrentPos, so with postNext set end.pos is the index before the
    // one wanted. Posting lets this handler return before the player is stopped and reopened.
    if (end.postNext) {
        PostMessage(WM_PLAYER_NEXT);
        return;
    }
    SwitchFile(-1);
}

void CMainFrame::OnPlayerNext() {
    if (!m_bMediaReady) return;
    // Counts on m_nCurrentPos being one before the file wanted. With 5 files, 2 becomes 3 and
    // plays; 4 becomes 5, which is past the last index, so repeat mode 1 wraps to 0 and other
    // modes stop.
    ++m_nCurrentPos;
    m_nCurrentState = STATE_STOPPED;
    m_wndScreen.Refresh();
    m_PlayMgr.Stop();
    UpdateMarquee();
    KillTimer(TIMER_PROGRESS);
    m_wndScreen.StopSubtitle();
    if (m_nCurrentPos > m_PlayList.GetCount() - 1) {
        if (m_nRepeat != 1) {
            // Stopped past the end: m_nCurrentPos stays one past the last index.
            m_btn[7].SetCheck(0);
            m_PlayMgr.SetShowVideoWindow(FALSE);
            m_wndScreen.Refresh();
            ClearProgress();
            DrawPlayTime();
            return;
        }
        m_nCurrentPos = 0;
    }
    m_PlayMgr.SetShowVideoWindow(FALSE);
    m_strCurrentFile = PathAt(m_nCurrentPos);
    m_listPlay.SetCurSel(m_nCurrentPos, 0, 0, FALSE);
    m_listPlay.UpdateList(TRUE, TRUE);
    PlayFile(-1);
}

void CMainFrame::OnBadFile() {
    // A report about a player already released (the file was stopped meanwhile) changes nothing.
    if (!m_PlayMgr.HasPlayer()) return;
    // The file's storage went away: the removal check stops and names the storage.
    if (!m_strCurrentFile.IsEmpty() && !CPlayList::IsFileExist(m_strCurrentFile)) {
        CheckMediaRemoval();
        return;
    }
    m_nCurrentState = STATE_STOPPED;
    m_PlayMgr.Stop();
    m_btn[7].SetCheck(0);
    m_PlayMgr.SetShowVideoWindow(FALSE);
    m_wndScreen.StopSubtitle();
    m_wndScreen.Refresh();
    UpdateMarquee();
    ShowNotice(0, kCannotPlay);
    KillTimer(TIMER_PROGRESS);
}

void CMainFrame::StopByKey() {
    m_nCurrentState = STATE_STOPPED;
    m_PlayMgr.Stop();
    m_PlayMgr.SetShowVideoWindow(FALSE);
    m_btn[7].SetCheck(0);
    m_wndScreen.StopSubtitle();
    ShowIdlePicture();
    if (m_wndNIPView.m_hWnd) {
        m_wndNIPView.DrawPlayStatus();
        m_wndNIPView.DrawTitle();
    }
    m_wndScreen.Refresh();
    UpdateMarquee();
    ClearProgress();
}

void CMainFrame::StopForBrowser() {
    if (m_strCurrentFile.IsEmpty()) return;
    if (m_pFileBrowser && m_pFileBrowser->m_hWnd) m_pFileBrowser->RefreshPlayList();
    m_nCurrentState = STATE_STOPPED;
    m_PlayMgr.Stop();
    m_PlayMgr.SetShowVideoWindow(FALSE);
    m_btn[7].SetCheck(0);
    m_wndScreen.StopSubtitle();
    m_wndScreen.Refresh();
    HideMarquee();
    KillTimer(TIMER_PROGRESS);
    ClearProgress();
    UpdateMarquee();
    DrawPlayTime();
}

void CMainFrame::StopMovie() {
    BeginWaitCursor();
    KillTimer(TIMER_PROGRESS);
    m_nCurrentState = STATE_STOPPED;
    // Read before Stop, while there is still a player to ask; OnReceiveRearCamEnd seeks back to
    // the saved position.
    m_nRearCamPos = m_PlayMgr.GetPos();
    m_PlayMgr.SetShowVideoWindow(FALSE);
    m_PlayMgr.Stop();
    m_bStopped = TRUE;
    m_btn[7].SetCheck(0);
    m_wndScreen.Refresh();
    UpdateMarquee();
    ClearProgress();
    EndWaitCursor();
}

// Returns the picture height if the size is accepted and 0 if not, so PlayFile tests only for
// nonzero. 720 by 480 is exactly 345600 pixels and passes with 480; 1280 by 720 gives 0.
int CMainFrame::CheckContentSize() {
    int w = 0, h = 0;
    m_PlayMgr.GetMovieSize(&w, &h);
    if (w <= 720 && h <= 480 && static_cast<long long>(w) * h <= 345600) return h;
    // The skip setting silences the warning but not the refusal: 0 is returned either way. The
    // video window is hidden while the dialog is up.
    if (!IsSizeWarnSkip()) {
        m_PlayMgr.SetShowVideoWindow(FALSE);
        EndWaitCursor();
        m_bPopUpOpen = TRUE;
        {
            HiddenFocusMark hidden(*this);
            CSizeWarningPopUpDlg dlg(this);
            dlg.DoModal();
        }
        m_bPopUpOpen = FALSE;
        m_PlayMgr.SetShowVideoWindow(TRUE);
    }
    return 0;
}

void CMainFrame::LoadPlayTime() {
    HKEY key = nullptr;
    // The handle is closed at once: opening it serves only to find out whether the key exists, as
    // ReadRegDWORD takes the path itself.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegMovara, 0, 0, &key) != ERROR_SUCCESS || !key) return;
    RegCloseKey(key);
    DWORD lastPlay = 0;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, &lastPlay, kRegMovara, u"LastPlay");
    // 0 means nothing to resume; SaveLastPlay stores it when stopped. The index check also covers
    // the GetItem call below.
    if (lastPlay == 0 || !movara::ValidIndex(m_nCurrentPos, m_PlayList.GetCount())) return;
    CString question;
    question.Format(kTextResume, m_PlayList.GetItem(FALSE, static_cast<UINT>(m_nCurrentPos))->GetFileName());
    if (ShowNotice(1, question) != IDOK) {
        UpdateMarquee();
        SetFocusItem(m_nFocus, 1);
        m_wndScreen.Refresh();
        KeepFocus();
        if (m_wndNIPView.m_hWnd) m_wndNIPView.DrawPlayStatus();
        return;
    }
    BeginWaitCursor();
    const HRESULT hr = m_PlayMgr.Open(m_strCurrentFile);
    m_PlayMgr.SetVolume(m_nVolume);
    if (hr == E_FAIL) {
        EndWaitCursor();
        m_btn[7].SetCheck(0);
        if (m_wndNIPView.m_hWnd) m_wndNIPView.DrawPlayStatus();
        ShowNotice(0, kCannotPlay);
        KillTimer(TIMER_PROGRESS);
        ShowIdlePicture();
        m_wndScreen.Refresh();
        return;
    }
    if (hr == E_ACCESSDENIED) {
        CheckContentSize();
        EndWaitCursor();
        return;
    }
    m_PlayMgr.Pause();
    m_PlayMgr.SetVideoWindowSize(24, 64, 396, 285, m_nScreenMode);
    m_PlayMgr.SetVolume(m_nVolume);
    // LastPlay is in seconds. The cap of 2147483 keeps the value times 1000 within a signed 32-bit
    // integer. The sleep that follows holds this thread for one second between the seek and Run.
    m_PlayMgr.Seek(static_cast<int>(std::min<DWORD>(lastPlay, 0x7FFFFFFF / 1000)));
    ::Sleep(1000);
    m_PlayMgr.Run();
    m_PlayList.SetCurrent(FALSE, static_cast<UINT>(m_nCurrentPos));
    m_nCurrentState = STATE_PLAYING;
    if (m_bSubscriptUse) {
        if (m_wndScreen.LoadSubtitle(m_strCurrentFile)) {
            m_bSubTitleExist = m_bUseSubTitle = TRUE;
            m_btn[10].EnableBtn(TRUE);
            m_btn[10].SetCheck(1);
            m_wndScreen.StartSubtitle();
        } else {
            m_bSubTitleExist = m_bUseSubTitle = FALSE;
            m_btn[10].EnableBtn(FALSE);
        }
    } else {
        m_btn[10].EnableBtn(FALSE);
    }
    SetTimer(TIMER_PROGRESS, 1000);
    m_btn[7].SetCheck(1);
    m_listPlay.SetMarkItem(m_nCurrentPos, TRUE);
    EndWaitCursor();
}

// The position is written first and replaced by 0 when stopped, so LoadPlayTime asks about
// resuming only if the save found a file playing or paused.
void CMainFrame::SaveLastPlay() {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"LastPlay", static_cast<DWORD>(m_PlayMgr.GetPos()));
    if (m_nCurrentState == STATE_STOPPED) WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"LastPlay", 0);
    RegFlushKey(HKEY_LOCAL_MACHINE);
}

void CMainFrame::SeekByX(int x) {
    m_PlayMgr.Seek(movara::SeekByXTarget(x, m_PlayMgr.GetDuration(), m_nScreenMode == NIP_SCREEN));
}

void CMainFrame::OnReceiveRearCamEvent() {
    if (m_bRearCam) return;
    // Saved before StopMovie, which sets STATE_STOPPED. The m_bRearCam guard matters for the same
    // reason: a second event would save the stopped state over the real one, and playback would
    // not come back.
    m_nRearCamState = m_nCurrentState;
    m_bRearCam = TRUE;
    m_nRearCamPos = m_PlayMgr.GetPos();
    const int pos = m_nRearCamPos;
    StopMovie();
    // StopMovie stores its own reading in m_nRearCamPos, so the value taken first is put back.
    m_nRearCamPos = pos;
    PostTarvo(WM_TDMB_TBT, TBT_NORMAL, 0);
    if (m_hevtVideoMbeClosed) SetEvent(m_hevtVideoMbeClosed);
}

void CMainFrame::OnReceiveRearCamEnd(WPARAM wParam, LPARAM lParam) {
    if (wParam != APP_CAMVISTA_AV || lParam != STATE_END) return;
    UpdateAllWindows();
    bool failed = false;
    if (m_nRearCamState == STATE_PLAYING || m_nRearCamState == STATE_PAUSED) {
        const bool playing = m_nRearCamState == STATE_PLAYING;
        m_nCurrentState = playing ? STATE_PLAYING : STATE_PAUSED;
        const HRESULT hr = m_PlayMgr.Open(m_strCurrentFile);
        // Stricter than PlayFile: any result other than S_OK, E_ACCESSDENIED included, counts as a
        // failed start.
        if (hr != S_OK) {
            // The file is gone or no longer plays: stopped, as when a start fails.
            failed = true;
            m_nCurrentState = STATE_STOPPED;
            m_btn[7].SetCheck(0);
            KillTimer(TIMER_PROGRESS);
            ShowIdlePicture();
            m_wndScreen.Refresh();
            UpdateMarquee();
        } else {
            if (playing) m_PlayMgr.SetShowVideoWindow(FALSE);
            m_PlayMgr.SetVolume(m_nVolume);
            m_PlayMgr.Seek(m_nRearCamPos);
            if (playing) m_PlayMgr.Run();
            else m_PlayMgr.Pause();
        }
    } else {
        m_nCurrentState = STATE_STOPPED;
    }
    m_PlayMgr.SetVolume(m_nVolume);
    if (!failed) {
        if (!BrowserOrSettingExists()) m_wndScreen.SetSize(m_nScreenMode);
        m_PlayMgr.SetShowVideoWindow(TRUE);
    }
    EndWaitCursor();
    // Cleared before the notice, which blocks: while the flag is TRUE, OnReceiveRearCamEvent
    // ignores the camera.
    m_bRearCam = FALSE;
    StopActivateTimer();
    StartActivateTimer();
    if (failed) ShowNotice(0, kCannotPlay);
}
