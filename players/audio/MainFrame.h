// CMainFrame: the audio player's only top-level window "Sonelle": it owns the Playcore player, the
// play list, the settings, the tag reader, the three views (full, over the navigation screen, mini),
// the fonts and skin images they draw with, the volume indicator and, while open, the file browser;
// it handles the player commands (2134), the browser's notices (2224) and the system's messages.
//
// Its code is spread by concern: MainFrame.cpp (creation, binding Playcore, close),
// MainFrameViews.cpp (views, the view refreshes of IPlayHost, the browser, the key focus),
// MainFrameMessages.cpp (message map, commands, system messages, keys, timers, storage check).
#pragma once

#include <atomic>
#include <memory>

#include "common/ui/EDC.h"
#include "common/ui/StorageList.h"
#include "platform/afx/afxwin.h"
#include "platform/core/clock.h"
#include "players/audio/AudioPlayList.h"
#include "players/audio/FrameCommands.h"
#include "players/audio/ID3Tag.h"
#include "players/audio/PlayControl.h"
#include "players/audio/PlayerSettings.h"
#include "players/audio/SonelleDefs.h"
#include "players/common/BrowserConfig.h"

class CMainView;
class CNIPView;
class CMiniView;
class CVolIndicatorWnd;
class CFileBrowser;
// Deletes the browser object (defined where the browser's class is complete).
struct BrowserDeleter {
    void operator()(CFileBrowser* browser) const;
};

class CMainFrame : public CFrameWnd, public IPlayHost, public IFrameCommands, public IFileBrowserHost {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // The frame starts over the whole screen (the base's default rectangle is not used).
    BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Tests: a player to use instead of binding Playcore.dll (owned by the caller).
    static void UsePlayerForTests(CSBaseMediaPlayer* player);

    // ---- what the views, the volume windows and the browser use ----
    HFONT GetFont(int index) const { return index >= 0 && index < kFonts ? m_hFont[index] : nullptr; }
    // Skin image 0-15; NULL outside, or when the picture could not be loaded.
    CEDC* GetSkinImage(int index);
    CAudioPlayList* GetPlayList() { return &m_playList; }
    CPlayerSettings& Settings() { return m_settings; }
    CSBaseMediaPlayer* Player() const { return m_pPlayer; }
    CID3Tag& Tag() { return m_tag; }
    CPlayControl& Control() { return m_control; }
    CMainView* FullView() const { return m_pFullView.get(); }
    CNIPView* NipView() const { return m_pNipView.get(); }
    CMiniView* MiniView() const { return m_pMiniView.get(); }
    CVolIndicatorWnd* Indicator() const { return m_pIndicator.get(); }
    CFileBrowser* Browser() const { return m_pBrowser.get(); }
    void SetForegroundHandling(BOOL on) { m_bForegroundHandling = on; }
    BOOL ForegroundHandling() const { return m_bForegroundHandling; }
    // Writes PIP_x and PIP_y (nothing else).
    void SavePipPosition();
    POINT MiniPosition() const { return m_ptMini; }
    BOOL KeyFocusHidden() const { return m_bFocusHidden; }
    BOOL BroadcastActivation() const { return m_bBroadcastActivation; }
    // Rectangle of the frame for a view (the view over the navigation screen by the DMBNIP setting).
    RECT ViewRect(int view) const;

    // ---- operations ----
    void ShowNotice(LPCWSTR text);
    void StorageCheck();
    // The key focus: the pop-up's, the browser's (unless forced) or the current view's.
    void ShowKeyFocus(BOOL forced = FALSE);
    void SavePlayListFile() { m_playList.Save(); }

    // ---- IFrameCommands (the 2134 and 2224 tables) ----
    void Stop() override;
    void OpenBrowser() override;
    void PlayPauseKey() override { m_control.OnPlayPauseKey(); }
    void PlayIndex(int index) override { m_control.PlayIndex(index); }
    void Pause() override { m_control.PausePlay(); }
    void Prev() override { m_control.PlayPrev(); }
    void Next() override { m_control.PlayNext(TRUE); }
    void Seek(long ms) override { m_control.SeekTo(ms); }
    void SetVolume(int level) override { m_control.SetVolume(level); }
    int StoredVolume() override { return m_settings.GetVolume(); }
    void ToggleVolumeWindow() override;
    void RequestMuteToggle() override;
    void ShowNavigation() override;
    void SectionRepeat() override { m_control.OnSectionRepeat(); }
    void ToggleShuffle() override { m_control.ToggleShuffle(); }
    void CycleRepeatMode() override { m_control.CycleRepeatMode(); }
    void ChangeView(int view) override;
    void MoveMini(int dx, int dy) override;
    void SetSeekTime(DWORD ms) override { m_settings.SetSeekTime(ms); }
    void PostClose() override { PostMessage(WM_CLOSE); }
    void MoveItem(int index, bool up) override;
    void SelectIndex(int index) override { m_control.SetSelectedIndex(index); }
    void RunMulti() override;
    void RestartFocusTimer() override { SetTimer(TIMER_FOCUS_IDLE, kFocusIdleMs); }
    void SetFocusHidden(BOOL hidden) override { m_bFocusHidden = hidden; }
    void PostPlayerCtrl(WPARAM code, LPARAM arg) override { PostMessage(WM_PLAYER_CTRL, code, arg); }
    BOOL IsBrowserOpen() override;
    void CloseBrowser() override;
    void ShowKeyFocus() override { ShowKeyFocus(FALSE); }
    void ClearTagAndAnimation() override;
    void ReloadLists() override;
    int CurrentView() override { return m_nView; }
    void SavePlayList() override { m_playList.Save(); }

    // ---- IPlayHost (the playback's needs) ----
    void Notice(LPCWSTR text) override { ShowNotice(text); }
    void WaitCursor(BOOL on) override;
    void Pause(DWORD ms) override { ::Sleep(ms); }
    void StartTimer(UINT_PTR id, UINT ms) override { SetTimer(id, ms); }
    void StopTimer(UINT_PTR id) override { KillTimer(id); }
    void PostSelf(UINT msg, WPARAM wp, LPARAM lp) override { PostMessage(msg, wp, lp); }
    BOOL PathExists(LPCWSTR path) override;
    int ReadTag(LPCWSTR path) override { return m_tag.ParseID3Tag(path); }
    BOOL ReadMultiVolume(DWORD* value) override;
    void HideVolumeWindows() override;
    void ShowTrackInfo() override;
    void ShowTime() override;
    void ShowPosition() override;
    void ShowPlayState() override;
    void ShowVolume() override;
    void ShowSection() override;
    void ShowShuffle() override;
    void ShowRepeat() override;
    void ShowTrackStarted(int normalIndex) override;
    void ShowStopped() override;
    void ShowTagInfo(int flag) override;
    void UpdateAnimation() override { UpdateAnimationThread(); }

    // ---- IFileBrowserHost (what the browser borrows) ----
    HFONT BrowserFont(int index) override;
    CEDC* BrowserImage(int index) override;
    CPlayList* BrowserPlayList() override;

    // ---- the animation thread (steps the views' playing animation every 250 ms) ----
    void StartDrawAnimationThread();
    void CloseDrawAnimationThread();
    int UpdateAnimationThread();
    void AnimateViews();
    bool AnimationRunning() const { return m_bAnimRun; }

    static constexpr int kFonts = 10;
    static constexpr int kSkinImages = 16;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg BOOL OnDeviceChange(UINT event, DWORD_PTR data);
    afx_msg LRESULT OnPlayerCtrlMsg(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnBrowserNotifyMsg(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnPlayerNotifyMsg(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnApplyVolume(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnVolumeWndSetLevel(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnShowKeyFocusMsg(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnMuteChanged(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnTarvoExit(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnStartTarvoForPip(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnNaviMentStart(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnNaviMentStop(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnB2BMentStart(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnB2BMentStop(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnSilenceOn(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnSilenceOff(WPARAM wp, LPARAM lp);
    DECLARE_MESSAGE_MAP()

private:
    void InitPlayer();
    void LoadPlayer();
    void UnloadPlayer();
    void CreateFonts();
    void LoadSkinImages();
    void ReleaseDrawing();
    void OnKey(UINT vk, bool down);
    void OnForeground();
    void BroadcastMessage(UINT msg, WPARAM wp, LPARAM lp);
    void SignalActivity();
    BOOL IsForeground() const;
    // The browser's part of the notices (MainFrameBrowser.cpp).
    void MarkBrowserItem(int index);
    void ReloadBrowserList();
    void MoveBrowserItem(bool up);
    void RestoreBrowserFocus();
    BOOL BrowserKey(UINT vk);
    void DrawBrowserClock();

    CSBaseMediaPlayer* m_pPlayer = nullptr;
    HMODULE m_hPlaycore = nullptr;
    bool m_bOwnPlayer = false;
    CPlayerSettings m_settings;
    CAudioPlayList m_playList;
    CID3Tag m_tag;
    CPlayControl m_control{this, &m_settings, &m_playList};

    std::unique_ptr<CMainView> m_pFullView;
    std::unique_ptr<CNIPView> m_pNipView;
    std::unique_ptr<CMiniView> m_pMiniView;
    std::unique_ptr<CVolIndicatorWnd> m_pIndicator;
    std::unique_ptr<CFileBrowser, BrowserDeleter> m_pBrowser;
    int m_nView = VIEW_FULL;
    POINT m_ptMini{};
    HFONT m_hFont[kFonts] = {};
    CEDC m_edcSkin[kSkinImages];
    CStorageList m_storage;
    HANDLE m_hChange = nullptr;

    BOOL m_bBroadcastActivation = TRUE;
    BOOL m_bNaviRequest = FALSE;
    BOOL m_bFocusHidden = FALSE;
    BOOL m_bForegroundHandling = TRUE;

    // The animation thread.
    std::atomic<bool> m_bAnimRun{false};
    HANDLE m_hAnimThread = nullptr;
};
