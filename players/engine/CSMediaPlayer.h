// CSMediaPlayer: the player CreateMediaPlayer makes, over the media kit (platform/media). It turns
// the kit's posted events (message 32868 to its hidden window "CPlaycoreHandler") into the play
// state, the owner's progress timer and WM_PLAYER_NOTIFY, and maps the 21 volume levels to the
// kit's volume words.
#pragma once

#include "platform/media/csrmedia.h"
#include "players/engine/CSBaseMediaPlayer.h"

// The kit posts its event records to the hidden window with this message (WM_APP + 100).
inline constexpr UINT WM_PLAYCORE_EVENT = 32868;

class CSMediaPlayer : public CSBaseMediaPlayer {
public:
    CSMediaPlayer();
    ~CSMediaPlayer() override;

    int Open(CString path) override;
    int Close() override;
    int PlayPause() override;
    int SkipForward(LONG ms) override;
    int SkipBackward(LONG ms) override;
    int Seek(LONG ms) override;
    LONG GetCurTime() override;
    LONG GetTotalTime() override;
    int SetMute(BOOL mute) override;
    int SetVolume(int level) override;
    int SetSectionRepeat(SECTIONREPEAT step) override;
    int SetPlayState(PLAYSTATE state) override;

    // The hidden window's handling of one kit event record (from this process only).
    void OnKitEvent(const CSRMediaEvent& ev);
    HWND EventWindow() const { return m_hEventWnd; }
    // Level-to-volume-word table (21 entries), shared by every player.
    static const DWORD s_VolTable[21];

private:
    void ReleaseKit();
    int Skip(long long target);

    ICSRPlayer* m_pKitPlayer = nullptr;
    ICSRVideo* m_pKitVideo = nullptr;
    ICSRAudio* m_pKitAudio = nullptr;
    DWORD m_dwLastKitState = 1;
    LONG m_lLastPos = 0;
    const DWORD* m_pVolTable = nullptr;
    int m_nMaxLevel = 20;
    HWND m_hEventWnd = nullptr;
};

// The process's kit factory and current player (each new player takes both over).
extern ICSRMediaFactory* g_pPlaycoreFactory;
extern CSMediaPlayer* g_pPlaycoreCurrent;
// The window procedure of "CPlaycoreHandler".
LRESULT CALLBACK PlaycoreHandlerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
