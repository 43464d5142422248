// CPlayControl: play, stop, next and previous by repeat and shuffle, pause, seek, A-B section,
// fades, volume, and the music's lowering during announcements.
#include "players/audio/PlayControl.h"

#include "platform/core/debug.h"
#include "players/audio/SonelleDefs.h"

// Starts one file and returns 1 only when it plays. A path that does not exist ends silently
// before StopPlay, so the current music goes on; a file that Open refuses has already cost the old
// one its playback. The frame's thread is blocked during both fades.
int CPlayControl::PlayFile(LPCWSTR path) {
    if (!m_pPlayer) return 0;
    if (!path || !*path) {
        m_pHost->Notice(kTextNoFileSelected);
        return 0;
    }
    if (!m_pHost->PathExists(path)) return 0;
    m_pHost->WaitCursor(TRUE);
    // The old file must fade out and close before Open. This also ends its A-B section and stops
    // the activity timer, which is started again below once the new file is open.
    StopPlay(TRUE);
    // Open gives 1 on success, 0 when the media kit could not be reached and the kit's negative
    // error when it refused the file: both of the latter are failures.
    const int result = m_pPlayer->Open(CString(path));
    if (result <= 0) {
        m_pHost->WaitCursor(FALSE);
        m_pHost->Notice(kTextBadContent);
        NKDbgPrintfW(u"[Audio] Err Code = 0x%x\r\n", static_cast<unsigned>(result));
        return 0;
    }
    m_nTagFlag = m_pHost->ReadTag(path);
    m_pHost->WaitCursor(FALSE);
    m_pHost->StartTimer(TIMER_ACTIVITY, kActivityMs);
    m_pHost->ShowPlayState();
    m_pHost->UpdateAnimation();
    const int stored = StoredVolume();
    // The fade-in runs only while nothing lowers the music. A stored volume of 16 gives nine
    // steps, 0, 2 up to 16, with 10 ms after each. The settings take the volume as read, so a
    // negative one is possible and skips the fade.
    if (m_dwLowerMask == 0 && stored >= 0) {
        for (int level = 0; level <= stored; level += 2) {
            m_pPlayer->SetVolume(level);
            m_pHost->Pause(10);
        }
    }
    // The steps of 2 miss an odd level: with 15 stored the loop ends at 14, and this call sets 15.
    m_pPlayer->SetVolume(stored);
    m_pHost->ShowTagInfo(m_nTagFlag);
    return 1;
}

// Fades out, closes the file and refreshes the views. PlayFile, PlayTarget's way to a new track,
// passes TRUE because PlayTarget refreshes the track information itself, after success and failure
// alike.
int CPlayControl::StopPlay(BOOL keepTrackInfo) {
    if (!m_pPlayer) return 0;
    m_pHost->StopTimer(TIMER_ACTIVITY);
    // The fade has to come before Close, while there is still a file to hear. From 16 it goes 16,
    // 14 down to 0; from 15 it ends at 1, and Close does the rest.
    for (int level = StoredVolume(); level >= 0; level -= 2) {
        m_pPlayer->SetVolume(level);
        m_pHost->Pause(10);
    }
    m_pPlayer->Close();
    // The A and B marks belong to the closed file, so the repeat and its watch timer end with it.
    m_pPlayer->SetSectionRepeat(SECTION_NONE);
    m_pHost->StopTimer(TIMER_AB_WATCH);
    m_pHost->ShowStopped();
    if (!keepTrackInfo) m_pHost->ShowTrackInfo();
    m_pHost->ShowTime();
    m_pHost->ShowPlayState();
    m_pHost->ShowPosition();
    m_pHost->ShowSection();
    m_pHost->UpdateAnimation();
    return 1;
}

int CPlayControl::PlayTarget(BOOL shuffle, int target) {
    // A negative target is caught before the cast, which would turn -1 into a huge index.
    CPlayListItem* item = target >= 0 ? m_pPlayList->GetItem(shuffle, static_cast<UINT>(target)) : nullptr;
    if (!item) {
        m_pHost->Notice(kTextNoFileToPlay);
        m_pHost->ShowTrackInfo();
        return 0;
    }
    // An own copy of the path, independent of the list item during PlayFile's fades and refreshes.
    const std::u16string path = item->m_strPath;
    if (!PlayFile(path.c_str())) {
        m_pHost->ShowTrackInfo();
        return 0;
    }
    // The list moves on only after the file really started; a failure leaves the current index
    // where it was.
    m_pPlayList->SetCurrent(shuffle, static_cast<UINT>(target));
    m_pHost->ShowTrackInfo();
    // The target may be a position in the shuffled order, but the view marks rows of the normal
    // order. SetCurrent must therefore come first, and the index is then read back for the normal
    // order.
    m_pHost->ShowTrackStarted(m_pPlayList->GetCurrentIndex(FALSE));
    return 1;
}

// Chooses the following item; byUser separates the next button from a track that ended by itself.
// With 5 items and index 4 current, repeat-all goes to 0 either way; repeat-one plays 4 again by
// itself but goes to 0 for the user; without repeat the list ends by itself and the user wraps to
// 0.
int CPlayControl::PlayNext(BOOL byUser) {
    m_pHost->HideVolumeWindows();
    const BOOL shuffle = m_pSettings->GetShuffle() ? TRUE : FALSE;
    const int cur = m_pPlayList->GetCurrentIndex(shuffle);
    const int count = m_pPlayList->GetCount();
    int target = cur + 1;
    switch (m_pSettings->GetRepeatMode()) {
    case CPlayerSettings::REPEAT_ALL:
        if (target >= count) target = 0;
        break;
    case CPlayerSettings::REPEAT_ONE:
        if (!byUser) target = cur;
        else if (target >= count) target = 0;
        break;
    default:  // no repeat (and a stored mode this player does not know)
        if (!byUser && cur == count - 1) {
            m_pHost->ShowTrackInfo();  // the list has played to its end
            // Reaching the end counts as success although nothing is started.
            return 1;
        }
        if (byUser && target >= count) target = 0;
        break;
    }
    return PlayTarget(shuffle, target);
}

int CPlayControl::PlayPrev() {
    m_pHost->HideVolumeWindows();
    const BOOL shuffle = m_pSettings->GetShuffle() ? TRUE : FALSE;
    int target = m_pPlayList->GetCurrentIndex(shuffle) - 1;
    // Wraps to the last item in every repeat mode: from 0 in a list of 5 to 4. In an empty list
    // this gives -1, which PlayTarget answers with the notice.
    if (target < 0) target = m_pPlayList->GetCount() - 1;
    return PlayTarget(shuffle, target);
}

int CPlayControl::PlayIndex(int index) {
    // The index may come from any program's message: outside the list it plays nothing.
    if (index < 0 || index >= m_pPlayList->GetCount()) {
        m_pHost->Notice(kTextNoFileToPlay);
        m_pHost->ShowTrackInfo();
        return 0;
    }
    // The index counts rows of the normal order, even while shuffle is on.
    return PlayTarget(FALSE, index);
}

int CPlayControl::OnPlayPauseKey() {
    if (!m_pPlayer) return 0;
    switch (m_pPlayer->GetPlayState()) {
    case PLAYSTATE_PLAYING: PausePlay(); break;
    case PLAYSTATE_PAUSED: ResumePlay(); break;
    // When stopped, the remembered selection plays, which need not be the list's current item.
    case PLAYSTATE_STOPPED: PlayIndex(m_nSelected); break;
    default: break;
    }
    m_pHost->ShowPlayState();
    return 1;
}

// PlayPause is a toggle, and ResumePlay makes the same call. The caller must know that music is
// playing, as OnPlayPauseKey does by asking for the state first.
int CPlayControl::PausePlay() {
    if (!m_pPlayer) return 0;
    m_pPlayer->PlayPause();
    m_pHost->ShowPlayState();
    m_pHost->UpdateAnimation();
    m_pHost->StopTimer(TIMER_ACTIVITY);
    return 1;
}

int CPlayControl::ResumePlay() {
    if (!m_pPlayer) return 0;
    m_pPlayer->PlayPause();
    m_pHost->ShowPlayState();
    m_pHost->UpdateAnimation();
    m_pHost->StartTimer(TIMER_ACTIVITY, kActivityMs);
    return 1;
}

int CPlayControl::SeekTo(long ms) {
    if (!m_pPlayer) return 0;
    const PLAYSTATE state = m_pPlayer->GetPlayState();
    if (state == PLAYSTATE_STOPPED || state == PLAYSTATE_NOTREADY) return 0;
    const long a = m_pPlayer->GetSectionStart(), b = m_pPlayer->GetSectionEnd();
    // A target outside the section is refused, not moved to its edge. With A at 10000 and B at
    // 20000, 9999 returns 0 while 10000 and 20000 are accepted. A mark below 1 sets no limit.
    if (a >= 1 && ms < a) return 0;
    if (b >= 1 && ms > b) return 0;
    m_pPlayer->Seek(ms);
    m_pHost->ShowPosition();
    return 1;
}

// Each press moves one state on: none, A marked, repeating, none. Only the state is set here; the
// positions of A and B are read back from the player.
int CPlayControl::OnSectionRepeat() {
    if (!m_pPlayer) return 0;
    switch (m_pPlayer->GetSectionRepeat()) {
    case SECTION_NONE: {
        const PLAYSTATE state = m_pPlayer->GetPlayState();
        if (state == PLAYSTATE_PLAYING || state == PLAYSTATE_PAUSED) {
            m_pPlayer->SetSectionRepeat(SECTION_A_MARKED);
            m_pHost->StopTimer(TIMER_AB_WATCH);
        }
        break;
    }
    case SECTION_A_MARKED: {
        const long a = m_pPlayer->GetSectionStart();
        // B must lie after A. A press at the same position, or before it after a seek, leaves the
        // state at A marked.
        if (a >= 0 && a < m_pPlayer->GetCurTime()) {
            m_pPlayer->SetSectionRepeat(SECTION_REPEAT);
            m_pHost->StartTimer(TIMER_AB_WATCH, kAbWatchMs);
        }
        break;
    }
    case SECTION_REPEAT:
        m_pPlayer->SetSectionRepeat(SECTION_NONE);
        m_pHost->StopTimer(TIMER_AB_WATCH);
        break;
    default: break;
    }
    m_pHost->ShowSection();
    return 1;
}

void CPlayControl::OnSectionWatch() {
    // A timer message may still arrive after the section has ended, so the state is checked again.
    if (!m_pPlayer || m_pPlayer->GetSectionRepeat() != SECTION_REPEAT) return;
    const long a = m_pPlayer->GetSectionStart(), b = m_pPlayer->GetSectionEnd();
    // The position is polled every 500 ms, so the music can run somewhat past B: with B at 20000,
    // a tick at 20300 jumps back to A. Equal marks are left out, as they would seek back on every
    // tick.
    if (m_pPlayer->GetCurTime() >= b && a != b) {
        m_pPlayer->Seek(a);
        m_pHost->ShowPosition();
    }
}

int CPlayControl::SetVolume(int level) {
    if (!m_pPlayer) return 0;
    // One comparison refuses both ends: 21 is too large, and -1 becomes the largest unsigned
    // value.
    if (static_cast<unsigned>(level) > static_cast<unsigned>(kMaxVolume)) return 0;
    m_dwMentMask = 0;
    NKDbgPrintfW(u"\033[1;32m[Audio] PLAYER_SetVolume m_dwMentMask[0x%04x]\r\n\033[0m", static_cast<unsigned>(m_dwMentMask));
    m_pSettings->SetVolume(level);
    m_pPlayer->SetVolume(StoredVolume());
    m_pHost->ShowVolume();
    return 1;
}

void CPlayControl::ToggleShuffle() {
    m_pSettings->SetShuffle(m_pSettings->GetShuffle() ? FALSE : TRUE);
    m_pHost->ShowShuffle();
}

void CPlayControl::CycleRepeatMode() {
    const int mode = m_pSettings->GetRepeatMode();
    // Goes 0, 1, 2, 0. A mode outside the enum, which the registry may hold, also returns to no
    // repeat.
    m_pSettings->SetRepeatMode(mode >= 0 && mode < CPlayerSettings::REPEAT_ONE ? mode + 1 : CPlayerSettings::REPEAT_NONE);
    m_pHost->ShowRepeat();
}

// After a normal end, StopPlay runs first because PlayNext may start nothing, and the views must
// then show the stopped state. After a failure, playback stops without trying the next item.
void CPlayControl::OnPlayerNotify(WPARAM code) {
    if (code == 1) {
        StopPlay(TRUE);
        PlayNext(FALSE);
    } else if (code == 2 || code == 3) {
        StopPlay(FALSE);
    }
}

// Only a real change posts the message. ApplyVolume reads the mask when it runs, so several quick
// changes end in the latest state.
void CPlayControl::SetLowerMask(DWORD mask) {
    if (mask == m_dwLowerMask) return;
    m_dwLowerMask = mask;
    m_pHost->PostSelf(WM_APPLY_VOLUME, 0, 0);
}

// Each source has its own bit and its own timer, which stands in for a stop message that does not
// come. The announcement mask says who speaks, the lowering mask why the music is low; both use
// 0x01 and 0x10, so their constants must not be mixed.
void CPlayControl::OnMentStart(DWORD source, LPARAM durationMs) {
    m_dwMentMask |= source;
    if (source == kMentNavi)
        NKDbgPrintfW(u"\033[1;32m[Audio] OnNaviMentStart lParam[%d] m_dwMentMask[0x%04x]\r\n\033[0m",
                     static_cast<int>(durationMs), static_cast<unsigned>(m_dwMentMask));
    else
        NKDbgPrintfW(u"\033[1;32m[Audio] OnB2BMentStart lParam[%d] m_dwMentMask[0x%04x]\r\n\033[0m",
                     static_cast<int>(durationMs), static_cast<unsigned>(m_dwMentMask));
    SetLowerMask(m_dwLowerMask | kLowerMent);
    m_pHost->StartTimer(source == kMentNavi ? TIMER_NAVI_MENT : TIMER_B2B_MENT, static_cast<UINT>(durationMs));
}

void CPlayControl::OnMentStop(DWORD source) {
    m_dwMentMask &= ~source;
    if (source == kMentNavi)
        NKDbgPrintfW(u"\033[1;32m[Audio] OnNaviMentStop m_dwMentMask[0x%04x]\r\n\033[0m", static_cast<unsigned>(m_dwMentMask));
    else
        NKDbgPrintfW(u"\033[1;32m[Audio] OnB2BMentStop m_dwMentMask[0x%04x]\r\n\033[0m", static_cast<unsigned>(m_dwMentMask));
    // Overlapping announcements keep the music low until the last one ends: 0x11 without
    // navigation leaves 0x10, and only 0 clears the lowering bit. The silence bit is kept.
    if (m_dwMentMask == 0) SetLowerMask(m_dwLowerMask & ~kLowerMent);
    m_pHost->StopTimer(source == kMentNavi ? TIMER_NAVI_MENT : TIMER_B2B_MENT);
}

void CPlayControl::OnSilence(BOOL on) {
    SetLowerMask(on ? (m_dwLowerMask | kLowerSilence) : (m_dwLowerMask & ~kLowerSilence));
}

// Silence outranks an announcement, and the stored volume returns only when neither bit is set.
void CPlayControl::ApplyVolume() {
    if (!m_pPlayer) return;
    const int stored = StoredVolume();
    if (m_dwLowerMask & kLowerSilence) {
        if (!m_pPlayer->IsMute()) m_pPlayer->SetVolume(0);
    } else if (m_dwLowerMask & kLowerMent) {
        DWORD multi = 1;
        // Only a value of 0 that was really read switches the lowering off; a failed read still
        // lowers.
        if (m_pHost->ReadMultiVolume(&multi) && multi == 0) return;  // announcements do not lower the music
        // A stored volume of 4 or less stays as it is, since setting 4 could make the music
        // louder.
        if (!m_pPlayer->IsMute() && stored > kDuckVolume) m_pPlayer->SetVolume(kDuckVolume);
    } else {
        // Rises from the player's present level: from 4 to 16 it takes 12 steps of 50 ms, 4 to 15,
        // and the call after the loop sets 16. A level already at or above the stored one skips
        // the loop.
        for (int level = m_pPlayer->GetVolumeLevel(); level < stored; ++level) {
            m_pPlayer->SetVolume(level);
            m_pHost->Pause(50);
        }
        m_pPlayer->SetVolume(stored);
    }
}
