// CPopUpDlgPwr: the launcher's power pop-up: the power-key countdown (mode 3), external power
// removed with its countdown (0), external power connected (2) and power-saving mode (4).
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

class IPowerOffActions;

enum PwrPopupMode : int {
    PWR_MODE_NONE = -1,
    PWR_MODE_AC_REMOVED = 0,
    PWR_MODE_AC_CONNECTED = 2,
    PWR_MODE_POWER_KEY = 3,
    PWR_MODE_SAVING = 4,
};

class CPopUpDlgPwr : public CDialog {
    DECLARE_DYNAMIC(CPopUpDlgPwr)
public:
    explicit CPopUpDlgPwr(CWnd* parent = nullptr);
    ~CPopUpDlgPwr() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Prepares a mode: stops a running one, stores variant, mode and duration, loads the picture.
    void SetMode(int mode, int durationMs, int variant);
    // Builds the picture and starts timer 14.
    void DrawPopUp();
    void StopTimer();
    void ReleasePopUp();
    void ClosePopUp();
    void DrawCountdown(int seconds);
    // The device steps of the power-off sequences (the real device by default; tests inject their own).
    void SetPowerOffActions(IPowerOffActions* actions) { m_pActions = actions; }

    CEDC m_edcBack;              // 576 x 352, what OnPaint shows
    CEDC m_edcClean;             // the plain background
    CEDC m_edcIcon;
    HFONT m_hLargeFont, m_hOldLargeFont;
    HFONT m_hMediumFont, m_hOldMediumFont;
    HFONT m_hSmallFont, m_hOldSmallFont;
    RECT m_rcPopUp;              // (112, 64, 688, 416)
    UINT m_uCountdownFormat;     // DT_CENTER | DT_VCENTER
    UINT_PTR m_nTimerId;         // 0 when no timer runs
    int m_nMode;
    int m_nDuration;
    int m_nSecondsLeft;
    int m_nVariant;
    IPowerOffActions* m_pActions;

protected:
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnClose();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
