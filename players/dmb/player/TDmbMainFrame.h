// CTDmbMainFrame, the visible player "Telvisto": the normal view's background, buttons and channel
// list, the video screen window, the compact bar, the 4:3 control bar and the three volume windows;
// the channel switching through the on-air thread, the scans, the activation rules, the keys and
// the volume. It serves the hidden window "TDMB_MW" through ITDmbPlayerFrame.
//
// Its code is spread by concern: TDmbMainFrame.cpp (creation, layout, drawing, timers, close),
// TDmbFrameMessages.cpp (messages with other programs, activation), TDmbFrameChannels.cpp (channel
// list, order files, on-air thread), TDmbFrameCommands.cpp (commands, keys, focus, volume),
// TDmbFrameScan.cpp (scans and questions).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/NIPVolumeWnd.h"
#include "common/ui/UBtn.h"
#include "common/ui/UListCtrl.h"
#include "platform/afx/afxwin.h"
#include "players/dmb/PlayerFrame.h"
#include "players/dmb/player/AntennaIcon.h"
#include "players/dmb/player/NipWnd.h"
#include "players/dmb/player/ScreenWnd.h"
#include "players/dmb/player/TDmbControlWnd.h"
#include "players/dmb/player/VolumeIconWnd.h"
#include "players/dmb/player/VolumeWnd.h"

class CTDmbPopUpDlg;

// Control ids of the normal view and the child windows.
enum : UINT {
    IDC_TDMB_CLOSE = 101, IDC_TDMB_OPTION = 102, IDC_TDMB_SOUNDEFFECT = 103, IDC_TDMB_SCAN = 104,
    IDC_TDMB_TARVO = 105, IDC_TDMB_VOLUME = 106, IDC_TDMB_MULTI = 107, IDC_TDMB_TV = 108, IDC_TDMB_RADIO = 109,
    IDC_TDMB_PAGEUP = 110, IDC_TDMB_PAGEDOWN = 111, IDC_TDMB_MOVEUP = 112, IDC_TDMB_MOVEDOWN = 113,
    IDC_TDMB_CHANNELLIST = 114,
    IDW_TDMB_SCREEN = 15, IDW_TDMB_NIP = 16, IDW_TDMB_CONTROL = 17, IDW_TDMB_VOLUMEICON = 18,
    IDW_TDMB_VOLUME = 1003, IDW_TDMB_NIPVOLUME = 1004,
};

// Messages the frame handles that only it and its peers use.
constexpr UINT WM_TDMB_VOLUME_SET = 2025;
constexpr UINT WM_TDMB_VOLUME_MUTE = 2026;

// One entry of a key-navigation table.
struct KEYNAVENTRY {
    CWnd* control;
    CWnd* left;
    CWnd* right;
    CWnd* up;
    CWnd* down;
};

class CTDmbMainFrame : public CFrameWnd, public ITDmbPlayerFrame {
    DECLARE_DYNCREATE(CTDmbMainFrame)
public:
    enum { TIMER_SLOT_INDICATOR = 0, TIMER_SLOT_HIDE_FOCUS, TIMER_SLOT_TARVO_MENT, kTimerSlots };
    static constexpr UINT_PTR kTimerSoundEffect = 5;

    CTDmbMainFrame();
    ~CTDmbMainFrame() override;

    // ---- ITDmbPlayerFrame ----
    HWND FrameWindow() const override { return m_hWnd; }
    void StartPlayer(int screenSize) override;
    void StartAirplayThread(const CHANNELDATA* channel, const CHANNELDATA* data) override;
    void StopAirplayThread() override;
    void StartChnlScan(BYTE mask, BOOL showPopUp) override;
    HWND PopUpWindow() const override;
    void SetScreenTexts(const WCHAR* noSignal, const WCHAR* scan, const WCHAR* status) override;
    BOOL IsDrawColorKey() const override { return m_wndScreen.m_bDrawColorKey; }
    void SetDrawColorKey(BOOL on) override { m_wndScreen.m_bDrawColorKey = on; }
    void RedrawScreen() override;
    void SetAntennaLevel(int level) override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // ---- timers (slots 0..2) ----
    void BeginTimer(int slot);
    void EndTimer(int slot);
    BOOL IsTimerRunning(int slot) const { return m_Timers[slot].handle != 0; }
    void RestartHideFocus();

    // ---- what the child windows use ----
    BOOL IsScanning() const;
    static BOOL IsTripdialViewType2();
    static DWORD GetTripStaticPos();
    static BOOL IsDmbNipLeft();
    static BOOL IsSoundOn();
    void ShowFullViewButtons(BOOL show);
    void HideVolumeWnd() { ShowVolumeWnd(FALSE); }
    void ShowVolumeWnd(BOOL show);
    void UpdateVolumeUi(int level, BOOL soundOn);
    void VolumeDown();
    void VolumeUp();
    void RequestMute(BOOL soundOn);
    void RestoreFocus();
    void ApplySize(int size);  // m_eScreenSize = size, then CScreenWnd::SetSize
    void CloseCommand();
    void ScanCommand();

    // ---- channels (TDmbFrameChannels.cpp) ----
    void FillChannelList(int band);
    void SelectChannelItem(int band, int selected, int marked);
    void SetBandTabs(int band);
    int ChooseStartChannel(int band, CHANNELDATA** channel, CHANNELDATA** data);
    void PrepareStartChannel();
    void PlaySelectedChannel();
    void PlayChannelAt(int band, int restoreRow, int row);
    void PrevChannel();
    void NextChannel();
    void MoveChannel(UINT button);
    void SwitchBand(UINT tab);
    void SaveChannelOrder(int band);
    void DeleteChannelOrder(int band);
    void ApplyChannelOrder(int band);
    // The engine's channel lists as the frame sees them (tests replace the engine).
    BOOL AirplayThreadRunning() const;

    // ---- scans and questions (TDmbFrameScan.cpp) ----
    // Fills the pop-up for a kind (0..10; others leave it as it was); extra: kind 10's region name.
    static BOOL SetPopUpKind(CTDmbPopUpDlg* popUp, int kind, const WCHAR* extra = nullptr);
    // Runs a question of a kind with a new pop-up whose parent is the frame; the dialog's result.
    virtual int AskPopUp(int kind, const WCHAR* extra = nullptr);

    // ---- the child windows, controls and state ----
    CScreenWnd m_wndScreen;
    CNipWnd m_wndNip;
    CTDmbControlWnd m_wndControl;
    CVolumeWnd m_wndVolume;
    CNIPVolumeWnd3 m_wndNipVolume;
    CVolumeIconWnd m_wndVolumeIcon;
    CUListCtrl m_lstChannel;
    CUBtn m_btn[12];        // 101, 102, 104..113 in that order
    CUBtn m_btnSoundEffect;  // command 103's focus target (never a window)
    CAntennaIcon m_antenna;
    CWnd* m_pFocusCtrl = nullptr;
    BOOL m_bMusicPipRequest = FALSE;
    BOOL m_bRearCamDetect = FALSE;
    BOOL m_bCamAtStart = FALSE;
    BOOL m_bMusicPipPending = FALSE;
    BOOL m_bNavExitPending = FALSE;
    HANDLE m_hTDmbMbeClosed = INVALID_HANDLE_VALUE;
    CTDmbPopUpDlg* m_pPopUp = nullptr;
    std::vector<KEYNAVENTRY> m_keyNav;
    HFONT m_hFont = nullptr;

    CUBtn* Button(UINT id);
    // The normal view's focus move for an arrow key (37..40, 215, 216).
    void MoveFocus(UINT key);
    // Tests: the request queue's length.
    size_t PendingAirplayRequests();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    void PostNcDestroy() override;
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg BOOL OnDeviceChange(UINT event, DWORD_PTR data);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnCommandRange(UINT id);
    afx_msg void OnListActivate();
    // messages with other programs (TDmbFrameMessages.cpp)
    afx_msg LRESULT OnMsgToLauncher(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmLaunSysSuspend(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmSettingChange(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTarvoExit(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTarvoPipMode(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmStartTarvoForMusicPip(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmReapplySize(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmQueryScreenMode(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmSetScreenMode(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTDmbRearCamExecute(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmAutoForeground(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTDmbDlsReceived(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTDmbSlsReceived(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTDmbVideoStart(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTDmbAudioStart(WPARAM wp, LPARAM lp);
    // volume (TDmbFrameCommands.cpp)
    afx_msg LRESULT OnWmVolumeSet(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmVolumeMute(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmMuteChanged(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTarvoStartMent(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTarvoStopMent(WPARAM wp, LPARAM lp);
    // scans (TDmbFrameScan.cpp)
    afx_msg LRESULT OnWmTDmbScanningChannel(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTDmbChannelScanComplete(WPARAM wp, LPARAM lp);
    DECLARE_MESSAGE_MAP()

private:
    struct TimerSlot {
        UINT id;
        UINT_PTR handle;
        UINT interval;
        const char* name;
    };
    void DrawBackground();
    void CreateButtons();
    void CreateChannelList();
    void CreateChildWindows();
    void BuildKeyNav();
    void Draw(HDC dc);
    void DrawIndicator(HDC dc);
    void ReleaseImages();
    bool FromOwnProcess(const char* what) const;
    void OptionsCommand();
    void TarvoCommand();
    void NextScreenSize();
    void OnKeyDown(UINT key);
    void OnKeyUp(UINT key);
    void ArrowKey(UINT key);
    static DWORD WINAPI StartAirplayThreadProc(LPVOID self);
    void RunAirplay();

    TimerSlot m_Timers[kTimerSlots];
    CEDC m_edcBack;
    CEDC m_edcBtnFocus, m_edcBtnSelect, m_edcBottomFocus, m_edcBottomPress, m_edcTabFocus, m_edcTabSelect;
    CEDC m_edcListSel, m_edcListSelDisable;
    CEDC m_edcSoundIcon, m_edcSoundOnOff, m_edcDivision, m_edcTimeNumber, m_edcAmPm;
    std::vector<std::unique_ptr<CEDC>> m_btnImages;
    SYSTEMTIME m_stLocal{};
    // The on-air thread.
    std::vector<AIRPLAYPARAM> m_arrStartAirplayParam;
    std::mutex m_csAirplay;
    HANDLE m_pStartAirplayThread = nullptr;
    std::atomic<BOOL> m_bStopAirplay{FALSE};
    std::atomic<BOOL> m_bAirplayThreadActive{FALSE};
};

// The frame while it exists (the hidden window's pointer, typed).
CTDmbMainFrame* TDmbFrame();
// Registers the frame's factory with the hidden window (the program calls it at start).
void RegisterTDmbMainFrame();
