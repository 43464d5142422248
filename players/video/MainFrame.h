// CMainFrame: the video player's only top-level window ("Movara", 800 x 480) and the owner of
// everything it shows and does: the play manager, the screen window, the play list and its view,
// the fourteen buttons, marquee, clock, time and progress, the seek bar, the volume windows, the
// compact view, and on demand the options window and the file browser.
//
// Its code is spread by concern: MainFrame.cpp (creation, timers, close), MainFramePlay.cpp
// (playback), MainFrameMessages.cpp (other programs' messages, activation, player and browser
// commands), MainFrameKeys.cpp (keys and buttons), MainFrameLayout.cpp (the main screen's drawing)
// and MainFrameList.cpp (the list view, subtitles and storage removal).
#pragma once

#include <memory>

#include "common/ui/EDC.h"
#include "common/ui/EMarquee.h"
#include "common/ui/PlayList.h"
#include "common/ui/StorageList.h"
#include "common/ui/UBtn.h"
#include "common/ui/UListCtrl.h"
#include "platform/afx/afxwin.h"
#include "players/common/BrowserConfig.h"
#include "players/common/FileBrowser.h"
#include "players/video/MovaraDefs.h"
#include "players/video/NIPView.h"
#include "players/video/SRPlayMgr.h"
#include "players/video/ScreenWnd.h"
#include "players/video/SeekBarWnd.h"
#include "players/video/SettingWnd.h"
#include "players/video/VolumeIconWnd.h"
#include "players/video/VolumeWnd.h"

// The methods work through shared members rather than by passing data. m_nFocus names the item
// that has the focus, m_nCurrentState and m_nScreenMode decide what is drawn, and m_edcBack holds
// the picture of the main screen. A focus index is not a button index: 0 is m_btn[0], 1 is the
// screen window, 2 is the play list, and 3 to 15 are m_btn[1] to m_btn[13]. The play button,
// m_btn[7], is therefore focus item 9.
class CMainFrame : public CFrameWnd, public IFileBrowserHost {
    // DECLARE_DYNCREATE lets the framework create the frame without arguments, so the default
    // constructor has to stay.
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // The frame always covers the screen (the base's default rectangle is not used).
    BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // ---- accessors for the player's windows ----
    HFONT GetFont(int idx) const { return idx >= 0 && idx <= 9 ? m_hFont[idx] : nullptr; }
    // Returns null for an index out of range and for a picture that did not load, so callers must
    // test the result. LoadSharedImages fills slots 0 to 6 of the nine.
    CEDC* GetImage(int idx) { return idx >= 0 && idx <= 8 && m_edcShared[idx].IsValid() ? &m_edcShared[idx] : nullptr; }
    CPlayList* GetPlayList() { return &m_PlayList; }
    CSRPlayMgr& PlayMgr() { return m_PlayMgr; }

    // IFileBrowserHost
    HFONT BrowserFont(int index) override { return GetFont(index); }
    CEDC* BrowserImage(int index) override;
    CPlayList* BrowserPlayList() override { return &m_PlayList; }
    // The browser works on the frame's own m_PlayList, handed out by BrowserPlayList(), so after
    // an edit only the view has to be brought up to date.
    void BrowserPlayListEdited() override { RefreshList(); }

    // ---- small operations (creation, timers, close) ----
    void BeginWaitCursor();
    void EndWaitCursor();
    // Only stores the mode. A real change must also set m_wndScreen.m_nScreenMode and resize the
    // screen window, as OnBtnTarvo does.
    void SetScreenMode(int mode) { m_nScreenMode = mode; }
    void SetEnableForeground(BOOL enable) { m_bEnableForeground = enable; }
    void UpdateVolumeBtn();
    void SetVolume(int level);
    void SaveVolume();
    void CloseVolumeWnd();
    void ShowControls(BOOL show);
    void ShowNIPView(BOOL show);
    void UpdateAllWindows();
    void StartActivateTimer();
    void StopActivateTimer();
    static int GetNipPosition();
    static BOOL IsSizeWarnSkip();
    void ReadSettings();
    void WriteSettings();

    // ---- playback ----
    BOOL PlayFile(int index);
    void StopMovie();
    void OnBtnPrev();
    void OnBtnNext();
    void Prev(int arg);
    void Next(int arg);
    void SwitchFile(int arg);
    void OnMediaEventNotify();
    void LoadPlayTime();
    void SaveLastPlay();
    void SeekByX(int x);
    int CheckContentSize();
    void OnReceiveRearCamEvent();
    void OnReceiveRearCamEnd(WPARAM wParam, LPARAM lParam);
    void UpdateVideoSize();
    void OnPlayerNext();
    void OnBadFile();
    void StopByKey();
    void StopForBrowser();
    void ShowIdlePicture();
    int ShowNotice(int type, const CString& text);
    CString PathAt(int index);

    // ---- messages ----
    LRESULT OnPlayerCtrlMsg(WPARAM command, LPARAM value);
    LRESULT OnFbCommand(WPARAM command, LPARAM index);
    void ActivateCheck();
    void OnReceiveForeground();
    void OnVideoExecute();
    void OnTarvoStartMent(LPARAM duration);
    void OnTarvoStopMent();
    void OnTarvoExit();
    void OnStartTarvoForMusicPip();
    void OnSettingClose();
    void OnBrowserClose();
    void OnVolumeWndHidden(WPARAM wParam);
    void OnMuteChanged(WPARAM mute);
    void ApplyVolumeChange();
    static HWND FindTarvo();
    static void PostTarvo(UINT msg, WPARAM wParam, LPARAM lParam);

    // ---- keys and buttons ----
    void SetFocusItem(int index, int forward);
    void MoveFocusUp(int index);
    void MoveFocusDown(int index);
    void KeepFocus();
    void ActivateFocusItem(int index);
    BOOL OnKeyDownMsg(MSG* msg);
    BOOL OnKeyUpMsg(MSG* msg);
    // The flag is true when the up and down arrows act as volume keys; the compact view's volume
    // is then not updated.
    void VolumeKey(int delta, bool showWindowLevel);
    void ReadRemoconType(bool atCreation);
    void OpenBrowser();
    bool BrowserOrSettingExists() const;
    void HideVolumeWndIfVisible();
    void OnBtnClose();
    void OnBtnPageUp();
    void OnBtnUp();
    void OnBtnDown();
    void OnBtnPageDown();
    void OnBtnSetting();
    void OnBtnPlay();
    void OnBtnNextCmd();
    void OnBtnPrevCmd();
    void OnBtnOpen();
    void OnBtnSubTitle();
    void OnBtnTarvo();
    void OnBtnVolume();
    void OnBtnMulti();

    // ---- the main screen's drawing ----
    void CreateBackground();
    void CreateButtons();
    void CreatePlayList();
    void LoadSharedImages();
    void CreateSharedFonts();
    void CreateMarquee();
    void LoadIndicatorImages();
    void DrawPageCount();
    void DrawClock();
    void DrawPlayTime();
    void DrawProgress();
    void ClearProgress();
    void UpdateMarquee();
    void HideMarquee();
    void DrawListTitle(BOOL focused);
    void InvalidateBack(const RECT& rc);

    // ---- list, subtitles, storage ----
    void RefreshList();
    void OnListSelChange();
    void OnListDblClk();
    void OnListSetFocus();
    void OnListKillFocus();
    void MoveListItem(bool up);
    void CheckSubTitle();
    void SetUseSubTitle(BOOL use);
    void ToggleSubTitle();
    void CheckMediaRemoval();

    // ---- members ----
    BOOL m_bPopUpOpen = FALSE;
    BOOL m_bMute = FALSE;
    int m_nRepeat = 1;
    BOOL m_bSubTitleExist = FALSE;
    BOOL m_bUseSubTitle = TRUE;
    BOOL m_bSubscriptUse = TRUE;
    BOOL m_bBold = TRUE;
    BOOL m_bMediaReady = TRUE;
    BOOL m_bActivate = TRUE;
    int m_nRearCamState = 0;
    BOOL m_bTarvoSeen = FALSE;
    BOOL m_bRearCam = FALSE;
    BOOL m_bUserPause = FALSE;
    // TRUE while the focus mark is off the screen. m_nFocus keeps its value meanwhile, so the mark
    // comes back on the same item.
    BOOL m_bFocusHidden = FALSE;
    BOOL m_bACMode = FALSE;
    // Focus index from 0 to 15. It starts at 9, the play button, and CreateButtons puts the first
    // mark there.
    int m_nFocus = 9;
    int m_nCurrentPos = 0;
    int m_nCurrentState = STATE_STOPPED;
    // Passed through movara::ClampVolume before it is used as a level or as a text index of the
    // volume button.
    int m_nVolume = 16;
    int m_nFontSize = 10;
    int m_nSync = 0;
    int m_nHDMIResolution = 2;
    int m_nRearCamPos = 0;
    // FALSE when the registry's remote type is 2. The arrows then change the volume and the track
    // instead of moving the focus; see ReadRemoconType and OnKeyUpMsg.
    BOOL m_bKeyFocus = TRUE;
    HANDLE m_hChangeNotify = nullptr;
    HMODULE m_hCursorModule = nullptr;
    HCURSOR m_hWaitCursor = nullptr;
    HCURSOR m_hOldCursor = nullptr;
    BOOL m_bBrowserClosed = FALSE;
    BOOL m_bSettingClosed = FALSE;
    CSRPlayMgr m_PlayMgr;
    CScreenWnd m_wndScreen;
    // The object can outlive its window: after the window has closed, the pointer stays set until
    // the next key-up. Test m_hWnd as well as the pointer.
    std::unique_ptr<CSettingWnd> m_wndSetting;
    CUListCtrl m_listPlay;
    CPlayList m_PlayList;
    // Kept after its window closes in the same way as m_wndSetting, and released in OnKeyUpMsg or
    // when the browser is opened again.
    std::unique_ptr<CFileBrowser> m_pFileBrowser;
    std::unique_ptr<CVolumeWnd> m_pVolumeWnd;
    CVolumeIconWnd m_wndVolumePopUp;
    CSeekBarWnd m_wndSeekBar;
    CEMarquee m_wndMarquee;
    // Indexed by GetFont, which the browser also reaches through BrowserFont, so the order of the
    // sizes in CreateSharedFonts is part of the interface.
    HFONT m_hFont[10] = {};
    HFONT m_hBtnFont = nullptr;
    HFONT m_hListFont = nullptr;
    std::vector<std::unique_ptr<CEDC>> m_btnImages;  // before the buttons, which point into it
    // In the order of kButtons in MainFrameLayout.cpp. Code elsewhere relies on fixed positions,
    // such as 12 for the volume button.
    CUBtn m_btn[14];
    // The 800 x 480 off-screen picture of the main screen. The drawing methods change it and then
    // invalidate the same area, and OnPaint copies it to the window. Its DC is also handed to the
    // buttons, the list and the marquee when they are created.
    CEDC m_edcBack;
    // The two bars are stretched to 760 x 12 once, so that DrawProgress needs only plain copies.
    CEDC m_edcClockBg, m_edcTimeBg, m_edcBarEmpty, m_edcBarFull, m_edcNowTime, m_edcAllTime;
    CEDC m_edcListTitle, m_edcListTitleFocus, m_edcListSel, m_edcListSelDisable;
    CEDC m_edcBtnPress, m_edcBtnFocus;
    CEDC m_edcAmPm, m_edcTimeNumber, m_edcSoundIcon, m_edcSoundOnOff, m_edcDivision;
    CEDC m_edcShared[9];
    CString m_strCurrentFile;
    // The area where a click seeks. It is taller than the visible bar, which covers rows 375 to
    // 386, so that the bar is easier to hit; the left and right edges are the same.
    RECT m_rcSeek{20, 370, 780, 393};
    // The screen window has a copy of its own, which must be set together with this one.
    int m_nScreenMode = NORMAL_SCREEN;
    HANDLE m_hevtVideoMbeClosed = nullptr;
    HANDLE m_hevtRearCamMbeClosed = nullptr;
    BOOL m_bStopped = FALSE;
    UINT_PTR m_nActivateTimer = 0;
    CNIPView m_wndNIPView;
    POINT m_ptMini{0, 0};
    int m_nNIPShow = 0;
    CStorageList m_StorageList;
    BOOL m_bEnableForeground = TRUE;
    int m_nWaitDepth = 0;
    // The last notice shown and how many were shown (for the tests and the debug output).
    CString m_strLastNotice;
    int m_nNotices = 0;

protected:
    class HiddenFocusMark;  // the focus mark off its button while a pop-up is in front

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnClose();
    afx_msg void OnButton(UINT id);
    afx_msg LRESULT OnAppState(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRearCamExecute(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnForegroundMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAcModeOn(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAcModeOff(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTarvoExitMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTarvoStartMentMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTarvoStopMentMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTarvoNipDmb(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStartTarvoForMusicPipMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayerCtrl(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
