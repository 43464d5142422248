// CLauncherFrame: the launcher's one top-level window "Launcher", the home screen and hub. It owns
// the quick panel, the volume and mute windows, the power pop-up, the function manager, the
// home-screen surfaces and the flags that order start-up and auto-run.
//
// Its methods are spread over files by subject: LauncherFrame.cpp (life cycle, message map),
// FrameStartup.cpp, FrameAutorun.cpp, FrameHome.cpp (drawing), FrameInput.cpp, FrameNotice.cpp,
// FrameClose.cpp, FrameWndProc*.cpp, NaviLink.cpp, ProgramTable.cpp.
#pragma once

#include <atomic>

#include "common/ui/EDC.h"
#include "common/ui/ERect.h"
#include "common/ui/KeyMap.h"
#include "launcher/LaunFunction.h"
#include "launcher/LaunVolWnd.h"
#include "launcher/LauncherDefs.h"
#include "launcher/MessageTexts.h"
#include "launcher/MultiWnd.h"
#include "launcher/MuteWnd.h"
#include "launcher/NaviRecords.h"
#include "launcher/gps/gps_port.h"
#include "platform/afx/afxwin.h"
#include "platform/core/sync.h"

class CPopUpDlgPwr;

// The home screen's shared state: read and written only under the start-up lock.
struct LauncherMainInfo {
    int nSound;          // 1 muted, 0 not
    int reserved[3];     // 0
    SYSTEMTIME time;     // the clock's current time
};

class CLauncherFrame : public CFrameWnd, public IGpsReceivedSink {
    DECLARE_DYNCREATE(CLauncherFrame)
public:
    CLauncherFrame();
    ~CLauncherFrame() override;

    // ============ life cycle and overrides (LauncherFrame.cpp) ============
    // The frame of resource id (its title from string id) over the whole 800 x 480 screen.
    BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // The GPS reader thread's notice: posts WM_LAUN_GPS_RECEIVED to the frame.
    void PostGpsReceived() override;
    // Empties dst, converts src in the code page; dst, or NULL when a pointer is missing or the
    // conversion fails.
    static char* WideToMultiByte(char* dst, const WCHAR* src, int size, UINT codePage);

    // ============ start-up (FrameStartup.cpp) ============
    int DoCreate();
    void StartResidentPrograms();  // after the first picture of the home screen
    int CheckDataPartition();
    // kind 0 the stabilisation question, 1 the automatic-recovery notice; TRUE for the first button.
    BOOL ShowStartupNotice(int kind);
    void DoAutoRun();

    // ============ auto-run and timers (FrameAutorun.cpp) ============
    // The storage card was found (on the frame's thread); returns 0.
    int DoSDProc();
    BOOL RunFactoryTools();
    void StartTripIfPresent();
    void DoAutoRunStep();      // timer 11
    void DoAutoRunSDStep();    // timer 22
    void DoBacklightStep();    // timer 60
    // Fetches the cached TarvoAutoRoute, navigation-data and Autorun values (each read once).
    void FetchAutorunSettings();

    // ============ home screen drawing (FrameHome.cpp) ============
    BOOL InitHomeScreen();
    BOOL LoadIndicatorImages();
    BOOL LoadButtonImages();
    void UpdateBgMove(BOOL showNow);
    int DrawPressed();
    int DrawFocusFrame();
    void DrawSoundIndicator();
    void DrawWiFiIndicator();
    void DrawClock(int hour, int minute);
    void UpdateClock(BOOL force);
    // 1 the animated wait cursor, 0 no cursor; returns 1 for both, 0 for other values.
    int SetWaitCursor(int on);
    void ReleaseObjects();
    static UINT AnimationThreadProc(LPVOID frame);

    // ============ input, hot keys, mute, power source (FrameInput.cpp) ============
    DWORD RegisterHotKeys(HWND hwnd);
    int UnregisterHotKeys(HWND hwnd);
    int OnHotKey(WPARAM wParam, LPARAM lParam);
    void OnRemoteFKey(int key);
    int RunIcon(int icon);
    int MoveFocusLeft();
    int MoveFocusUp();
    int MoveFocusRight();
    int MoveFocusDown();
    void StartMainRunWait();
    void StopMainRunWait();
    // 1 mute, 0 sound, -1 toggle; returns 1.
    int SetMuteState(int mode);
    // 1 to the battery settings, 0 back to the external-power settings; returns 1.
    int DoChangeACStatus(int battery);
    // The home screen's focus table.
    void BuildKeyMap();
    // "Start row n": CheckExcutableApp, then ExcuteProgram (marking the quick panel's start when it
    // is shown) or the refusal notice. The start result.
    int StartRow(int row, const WCHAR* cmdLine = nullptr);
    static DWORD ThreadWatchPowerKeyProc(LPVOID frame);

    // ============ notices and pop-ups (FrameNotice.cpp) ============
    void InitMessageTexts();
    // TRUE when the pop-up ended with the first answer (and, without showing, while the rear
    // camera covers the screen).
    BOOL ShowNotice(int code);
    // 22 muted, 23 sound back; other codes nothing.
    void ShowMuteNotice(int code);
    // Modes 0-4 of the power pop-up; 0 when refused, else 1.
    int ShowBattModePopup(int mode);

    // ============ window procedure (FrameWndProc*.cpp) ============
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Who may send a notice: the platform's notices only from the system (29969 also from the
    // launcher itself); a debug line for any other sender.
    BOOL IsNoticeSenderTrusted(UINT message);
    void OnDeviceChangeMsg(WPARAM event, LPARAM header);
    LRESULT OnRunInfocask(WPARAM code);
    LRESULT OnDmbRunTarvo();
    LRESULT OnTarvoNipDmb();
    void OnRunMulti(WPARAM show);
    void OnLevelChanged(UINT message, WPARAM item, LPARAM level);
    // Makes the hidden quick panel the first time it is asked for (its surfaces and skins stay out
    // of memory until then), with the step buttons as the level broadcasts so far left them.
    BOOL EnsureQuickPanel();
    void OnSetVolumeLevel(WPARAM which, LPARAM level);
    void OnSettingScreenOpen();
    void OnSettingScreenClose();
    void OnSettingSoundOpen();
    void OnSettingSoundClose();
    void OnSettingChangeRemoteType();
    void OnTarvoSpeed(WPARAM speed);
    void OnTarvoExit();
    void OnTtffMsg(WPARAM wParam, LPARAM lParam);
    void OnCnMsg(WPARAM wParam, LPARAM lParam);
    void OnContivoOnOff(WPARAM on);
    void OnUpdateRunning(WPARAM running);
    void OnAcAttached();
    void OnAcDetached();
    void OnBatteryCritical();
    void OnPowerOffCancel();
    void OnSystemOff();
    void OnLightSensor(WPARAM step);
    void OnTouchLock();
    void OnTouchUnlock();
    void OnAppMute(WPARAM state, LPARAM marker);
    void OnAvinSignal(BOOL on);
    void OnRearCamWndZOrder(WPARAM onTop);
    // The work the worker threads post to the frame (WM_LAUN_POWERKEY_PRESSED and the others).
    void OnPowerKeyPressed();
    void OnRearCamStart();
    void OnClockTick();
    // The port name of a WM_DEVICECHANGE port notice, copied within the record; FALSE when the
    // record is not a port notice or holds no name.
    static BOOL GetPortName(const DEV_BROADCAST_HDR* header, WCHAR* name, int size);

    // ============ navigation-program link (NaviLink.cpp) ============
    // WM_COPYDATA: stores an accepted fix record and arms timer 40; TRUE when taken.
    BOOL OnNaviCopyData(WPARAM wParam, const COPYDATASTRUCT* cds);
    void OnTarvoQueryLauncher();
    void PublishNaviFix();     // timer 40

    // ============ program table and program start (ProgramTable.cpp) ============
    // row 0-21, or -1 to start path; 1 started (or taken as started), 0 not. byItself: a start
    // without the user's say (card tools, the card's updater, the trip program), which the platform's
    // trust check must accept right before it.
    int ExcuteProgram(int row, const WCHAR* path = nullptr, const WCHAR* cmdLine = nullptr, BOOL byItself = FALSE);
    static int IconToProgram(int icon);
    static int ProgramCodeToIndex(int code);

    // ============ members, in declaration order ============
    CMultiWnd m_cMultiWnd;                  // created hidden when first asked for (EnsureQuickPanel)
    CLaunVolWnd m_cLaunVolWnd;              // created by DoCreate
    CLaunFunction m_cFuncMgr;
    CPopUpDlgPwr* m_pPopUpDlgPwr;           // created by OnCreate, deleted by OnClose
    CMuteWnd m_cMuteWnd;                    // created hidden by OnCreate
    int m_anSpkVolPos[21];                  // speaker volume positions by level
    int m_anEarVolPos[21];                  // earphone volume positions by level
    int m_anBrightPos[3][11];               // brightness bar positions, one copy per bar
    WCHAR m_szMsgText[kMessageTextCount][kMessageTextLength];
    BOOL m_bMainRunWaitArmed;               // timer 17 runs
    BYTE m_bBatteryCritical;                // a battery-critical notice waits for auto-run
    BOOL m_bRearCamTopmost;
    BOOL m_bUpdateRunning;                  // hot keys and program starts are refused
    WCHAR m_szOEMText[130];
    BOOL m_bBattPopupPending;               // external power went during the power-key countdown
    BOOL m_bWaitMainRun;                    // a program was started from an icon < 2 s ago
    BOOL m_bCreated;
    CEDC m_edcMain;                         // composition, 800 x 480, 16 bpp
    CEDC m_edcBg;                           // background, 800 x 480, 16 bpp
    LauncherMainInfo m_mi;
    CEDC m_edcClockMin;
    CEDC m_edcClockHour;
    CEDC m_edcClockCenter;
    CEDC m_edcWiFi;
    CEDC m_edcBluetooth;
    CEDC m_edcFocusA;                       // large icons
    CEDC m_edcFocusB;                       // small icons
    CEDC m_edcPressA;
    CEDC m_edcPressB;
    CEDC m_edcSound;
    CEDC m_edcAmPm;
    CEDC m_edcFocusWorkA;
    CEDC m_edcFocusWorkB;
    int m_nIdxBtnSel;                       // focused home icon 0-8
    int m_nIdxBtnOld;                       // previously focused icon, -1 at start
    CERect* m_prcBtn;                       // 9 icon rectangles
    int m_nAniStep;                         // focus animation step 0-11
    int m_nPulseShown;                      // the pulse step on the screen: icon × 256 + alpha, -1 none
    std::atomic<BOOL> m_bPressed;           // an icon is pressed
    std::atomic<BOOL> m_bAniPause;          // pause 1 s after this step
    std::atomic<BOOL> m_bAniRun;            // the animation thread runs while set
    CWinThread* m_pAniThread;
    std::atomic<BOOL> m_bImagesLoaded;
    HMODULE m_hSpinres;
    HCURSOR m_hWaitCursor;
    HCURSOR m_hOldCursor;
    BOOL m_bKeyMoved;
    BOOL m_bPartitionAsked;                 // CheckDataPartition has run
    int m_nLastSoundState;                  // -1 at start
    int m_nLastNetIndicator;                // the network indicator drawn (strip × 16 + frame), -1 at start
    std::atomic<BOOL> m_bClosing;
    ATOM m_atomHotKey[HK_COUNT];
    BOOL m_bRemoteKeys;                     // remote control Type 0: remote-only hot keys handled
    BOOL m_bWaitAutorun;                    // input ignored until TIMER_AUTORUN has run
    CEKeyMap m_cKeyMap;
    int m_nIconCount;                       // 9
    int m_nQuickViewAtStart;                // 1 when the rear camera took the screen at boot
    BOOL m_bClockTimers;                    // timers 45/46 run
    NaviFixRecord m_NaviFix;
    BOOL m_bAutoUpgradeWait;
    BYTE m_bUseLSensor;                     // UseLightSensor
    HANDLE g_evLauncherRun;                 // "EVENT_LAUNCHER_PROCESS_RUN"
    HANDLE g_evQuickviewRun;                // "EVENT_QUICKVIEW_RUN"
    HANDLE m_hAfterRearCam;                 // "EVENT_AFTER_REARCAM"
    BOOL m_bClosePopup;                     // 1: no start-up question is open
    BOOL m_bDoAutoRun;
    BOOL m_bFirstPaintLogged;
    int m_nLastHour;
    int m_nLastMinute;
    int m_nTarvoAutoRoute;                  // cached, -1 not read yet
    int m_nTarvoDataPresent;
    int m_nAutorun;
    BOOL m_bSDAutoRunDone;
    HANDLE m_hPowerKeyThread;
    std::atomic<BOOL> m_bPowerKeyThreadRun;

    // Window-procedure state.
    BOOL m_bWaitCursorShown;
    BOOL m_bBusyRunInfocask;                // 1299
    BOOL m_bBusyTarvoNipDmb;                // 1735
    BOOL m_bBusyDmbRunTarvo;                // 1934
    BOOL m_bBrightEditing;
    BOOL m_bSoundEditing;
    int m_nACRemovals;
    BOOL m_bSetTouchLock;
    int m_nCurBriVal;
    BOOL m_bMultiShown;
    static constexpr int kNoPanelLevel = -100000;
    int m_nPanelLevels[2][5];               // last broadcast level per [volume][item], or kNoPanelLevel
    BOOL m_bPanelTried;                     // the quick panel's creation was tried
    int m_nLSensorStep;                     // ambient step 0, 5 or 10
    int m_nBklCurLevel;                     // light-sensor stepping: current, maximum, minimum, target
    int m_nBklMax;
    int m_nBklMin;
    int m_nBklTarget;
    BOOL m_bContivoOn;
    std::atomic<BOOL> m_bSDCardSeen;        // the start-up watch handled "SDMMC"

    // Process-wide state (one of each).
    CRITICAL_SECTION m_csDraw;              // composition surface, focus members, pressed state
    CRITICAL_SECTION m_csStartup;           // resident start; m_mi (the clock thread's time too)
    HANDLE m_hLauncherActive;               // unnamed, manual reset: the animation runs while set
    std::atomic<BOOL> m_bLauncherActive;    // mirrors the event
    HDC m_hWndDC;                           // kept for the program's lifetime
    HANDLE m_hPowerKeyEvent;                // "EVENT_POWERKEY_PRESSED"

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);      // FrameStartup.cpp
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnClose();                       // FrameClose.cpp
    afx_msg void OnTimer(UINT_PTR id);            // FrameAutorun.cpp
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnPaint();                       // FrameHome.cpp
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

    // One focus move under the drawing lock.
    int MoveFocus(int target);
    // Volume keys on the home screen: delta -1 or +1.
    void OnVolumeKey(int delta);
};
