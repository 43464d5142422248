// CPlayControl: what the audio player's main frame decides about playback: which file plays (play
// list, repeat, shuffle), stopping, pausing, seeking, the A-B section, fading, the volume and its
// lowering while an announcement speaks. It drives the Playcore player and tells the frame, through
// IPlayHost, what the views must show.
#pragma once

#include "players/audio/AudioPlayList.h"
#include "players/audio/PlayerSettings.h"
#include "players/engine/CSBaseMediaPlayer.h"

// What the playback needs of the frame: pop-ups, timers, the clock, and the views' refreshes.
class IPlayHost {
public:
    virtual ~IPlayHost() = default;
    virtual void Notice(LPCWSTR text) = 0;
    virtual void WaitCursor(BOOL on) = 0;
    // Blocks the frame's thread (the fades' steps).
    virtual void Pause(DWORD ms) = 0;
    virtual void StartTimer(UINT_PTR id, UINT ms) = 0;
    virtual void StopTimer(UINT_PTR id) = 0;
    virtual void PostSelf(UINT msg, WPARAM wp, LPARAM lp) = 0;
    virtual BOOL PathExists(LPCWSTR path) = 0;
    // Reads the file's tag: 1 when it holds a picture or lyrics.
    virtual int ReadTag(LPCWSTR path) = 0;
    virtual BOOL ReadMultiVolume(DWORD* value) = 0;
    // The visible view's volume window closes.
    virtual void HideVolumeWindows() = 0;
    virtual void ShowTrackInfo() = 0;
    virtual void ShowTime() = 0;
    virtual void ShowPosition() = 0;
    virtual void ShowPlayState() = 0;
    virtual void ShowVolume() = 0;
    virtual void ShowSection() = 0;
    virtual void ShowShuffle() = 0;
    virtual void ShowRepeat() = 0;
    // Playing the play list's item of normal-order index i: select and mark it.
    virtual void ShowTrackStarted(int normalIndex) = 0;
    // Nothing plays: no marked item, the animation reset.
    virtual void ShowStopped() = 0;
    virtual void ShowTagInfo(int flag) = 0;
    virtual void UpdateAnimation() = 0;
};

class CPlayControl {
public:
    CPlayControl(IPlayHost* host, CPlayerSettings* settings, CAudioPlayList* playList)
        : m_pHost(host), m_pSettings(settings), m_pPlayList(playList) {}

    void SetPlayer(CSBaseMediaPlayer* player) { m_pPlayer = player; }
    CSBaseMediaPlayer* Player() const { return m_pPlayer; }

    int PlayFile(LPCWSTR path);
    int StopPlay(BOOL keepTrackInfo);
    int PlayNext(BOOL byUser);
    int PlayPrev();
    int PlayIndex(int index);
    int OnPlayPauseKey();
    int PausePlay();
    int ResumePlay();
    int SeekTo(long ms);
    int OnSectionRepeat();
    // Timer 1002: back to A once the position passed B.
    void OnSectionWatch();
    int SetVolume(int level);  // PLAYER_SetVolume
    void ToggleShuffle();
    void CycleRepeatMode();
    // WM_PLAYER_NOTIFY.
    void OnPlayerNotify(WPARAM code);

    // Announcements (1727/1728 and 1427/1428), their fall-back timers, silence (2827/2828), and the
    // volume they call for (2125).
    void OnMentStart(DWORD source, LPARAM durationMs);
    void OnMentStop(DWORD source);
    void OnSilence(BOOL on);
    void ApplyVolume();

    void SetSelectedIndex(int index) { m_nSelected = index; }
    int SelectedIndex() const { return m_nSelected; }
    DWORD MentMask() const { return m_dwMentMask; }
    DWORD LowerMask() const { return m_dwLowerMask; }
    int TagFlag() const { return m_nTagFlag; }

private:
    // Posts 2125 when the lowering mask changed.
    void SetLowerMask(DWORD mask);
    int StoredVolume() const { return m_pSettings->GetVolume(); }
    // Starts the item at `target` of the chosen order; the common end of next, previous and index.
    int PlayTarget(BOOL shuffle, int target);

    IPlayHost* m_pHost;
    CPlayerSettings* m_pSettings;
    CAudioPlayList* m_pPlayList;
    CSBaseMediaPlayer* m_pPlayer = nullptr;
    int m_nSelected = 0;
    DWORD m_dwMentMask = 0;
    DWORD m_dwLowerMask = 0;
    int m_nTagFlag = 0;
};
