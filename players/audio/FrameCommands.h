// The main frame's two command tables as functions of their own: the player-control message 2134
// (from the views, the volume windows and a second start) and the browser's message 2224, each code
// mapped to the frame's operation with its argument, whatever program posted it.
#pragma once

#include "platform/core/types.h"

// The frame's operations the tables call.
class IFrameCommands {
public:
    virtual ~IFrameCommands() = default;
    virtual void Stop() = 0;                       // StopPlay(FALSE)
    virtual void OpenBrowser() = 0;
    virtual void PlayPauseKey() = 0;
    virtual void PlayIndex(int index) = 0;
    virtual void Pause() = 0;
    virtual void Prev() = 0;
    virtual void Next() = 0;                       // by the user
    virtual void Seek(long ms) = 0;
    virtual void SetVolume(int level) = 0;         // PLAYER_SetVolume (checks the range)
    virtual int StoredVolume() = 0;
    virtual void ToggleVolumeWindow() = 0;
    virtual void RequestMuteToggle() = 0;
    virtual void ShowNavigation() = 0;
    virtual void SectionRepeat() = 0;
    virtual void ToggleShuffle() = 0;
    virtual void CycleRepeatMode() = 0;
    virtual void ChangeView(int view) = 0;
    virtual void MoveMini(int dx, int dy) = 0;
    virtual void SetSeekTime(DWORD ms) = 0;
    virtual void PostClose() = 0;
    virtual void MoveItem(int index, bool up) = 0;
    virtual void SelectIndex(int index) = 0;
    virtual void RunMulti() = 0;
    virtual void RestartFocusTimer() = 0;
    virtual void SetFocusHidden(BOOL hidden) = 0;
    // For the browser's notices.
    virtual void PostPlayerCtrl(WPARAM code, LPARAM arg) = 0;
    virtual BOOL IsBrowserOpen() = 0;
    virtual void CloseBrowser() = 0;
    virtual void ShowKeyFocus() = 0;
    virtual void ClearTagAndAnimation() = 0;       // the full view forgets the file's tag
    virtual void ReloadLists() = 0;
    virtual int CurrentView() = 0;
    virtual void SavePlayList() = 0;
};

// WM_PLAYER_CTRL: codes above 29 and 5, 6, 25 do nothing.
void DispatchPlayerCtrl(IFrameCommands& frame, WPARAM code, LPARAM arg);
// WM_BROWSER_NOTIFY: the play list is saved after every code.
void DispatchBrowserNotify(IFrameCommands& frame, WPARAM code, LPARAM arg);
