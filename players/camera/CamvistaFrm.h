// CCamvistaFrm: Camvista's one top-level window: the skinned screen (title bar with sound mark and
// clock, the video area, the bottom row of auto-start, ratio and volume buttons), its settings, the
// key focus, the backlight in rear-camera mode, and the overlay hand-over and signal protocol with
// the launcher and the other video programs (CamvistaFrmSignal.cpp).
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"
#include "players/camera/ScreenWnd.h"
#include "players/camera/VolumePopUp.h"
#include "players/camera/VolumeWnd.h"

// The blocking waits of the hand-over and the activation's pause; tests put a clock of their own here.
struct CamWaits {
    DWORD (*wait)(HANDLE handle, DWORD ms);
    void (*sleep)(DWORD ms);
};
CamWaits& CamWaitHooks();

// InitDevice(n): the capture device's owner control on "VxV1:" (0: Camvista takes the input, 1: its
// view has ended). FALSE when the device cannot be opened or refuses (logged).
BOOL InitDevice(int n);
// The two readers of InputSignal: TRUE/1 when missing for the first, 0 for the second.
BOOL IsInputSignalSet();
DWORD GetAVInSyncStatus();

class CCamvistaFrm : public CFrameWnd {
    DECLARE_DYNCREATE(CCamvistaFrm)
public:
    CCamvistaFrm();
    ~CCamvistaFrm() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Settings (Part of the frame's state the other windows read and set).
    void LoadSettings();
    void SaveSettings();
    BOOL LoadVideoPortSettings();
    void SaveVideoPortSettings();
    void UpdateVolumeButton(int mute);
    void DrawSoundIndicator();
    void DrawClock();
    void DrawVideoFocus();
    void EraseVideoFocus();
    void EndView();
    void RestartFocusTimer();
    void FocusButton(int index);
    void ClearButtonFocus();

    CScreenWnd m_wndScreen;
    CVolumeWnd m_wndVolume;
    CVolumePopUp m_wndPopUp;
    CEDC m_edcBg;
    HFONT m_hFont = nullptr;
    // The buttons' pictures, made before the buttons and freed after them.
    std::vector<std::unique_ptr<CEDC>> m_images;
    CUBtn m_btn[5];
    CEDC m_edcDigits, m_edcAmPm, m_edcSoundIcon, m_edcSoundOnOff, m_edcClockBg, m_edcSoundBg;
    SYSTEMTIME m_time{};

    int m_nVolume = 7;
    int m_nMute = 0;
    int m_nScreenMode = 1;
    int m_nAutoStart = 1;
    DWORD m_dwSavedBacklight = 0;
    BOOL m_bBacklightSaved = FALSE;
    DWORD m_dwDeinterlace = 4;
    DWORD m_dwColorSystem = 0;

    int m_nFocusIndex = 1;
    BOOL m_bFocusDrawn = FALSE;
    BOOL m_bSliderShown = FALSE;
    BOOL m_bRedrawIndicator = FALSE;
    UINT_PTR m_nFocusTimer = 0;

    // The hand-over (CamvistaFrmSignal.cpp).
    HANDLE m_hAvinClosed = nullptr;
    HANDLE m_hTdmbClosed = nullptr;
    HANDLE m_hVideoClosed = nullptr;
    BOOL m_bHandedOver = FALSE;
    UINT_PTR m_nStartTimer = 0;
    UINT_PTR m_nHandoverTimer = 0;
    static DWORD s_nHandoverTicks;

    void HandOverTick();
    void StartCheckTick();
    void OnAVInSignalValue(WPARAM on);
    void HandOver();
    void StartVideoAfterHandOver();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnCloseButton();
    afx_msg void OnAutoStartButton();
    afx_msg void OnScreenRatioButton();
    afx_msg void OnVolumeButton();
    afx_msg void OnFullScreenCommand();
    afx_msg LRESULT OnAVInSignal(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRearCamOff(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStopVideoRequest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNothing(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMuteChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTarvoStartMent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTarvoStopMent(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateButtons();
    void InitIndicator();
    void ReleaseImages();
    BOOL HandleKeyDown(MSG* msg);
    void OnSliderHidden(WPARAM level, LPARAM mute);
    void OnFocusVideo();
    void OnFocusFull();
    void LcdUseBrightness(DWORD level);
};
