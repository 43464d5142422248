// CMainFrame: Boxwarden's hidden frame "Boxwarden": opens the recorder link when the recorder is
// there, shows its parking-event counts, and runs the GPS thread that feeds it every 100 ms.
#pragma once

#include <atomic>
#include <thread>

#include "platform/afx/afxwin.h"
#include "utilities/boxwarden/BoxLink.h"

inline constexpr UINT WM_BOXWARDEN_SUSPEND = 3725;
inline constexpr UINT WM_BOXWARDEN_RESUME = 3726;

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;
    static CBoxLink& Link();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnDeviceChangeMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSuspend(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnResume(WPARAM wParam, LPARAM lParam);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    DECLARE_MESSAGE_MAP()

private:
    void ShowEventCounts();
    void StartGpsThread();
    void StopGpsThread();
    void GpsTick();

    std::thread m_gps;
    std::atomic<bool> m_bRun{false};
    bool m_bClockSentHere = false;
    bool m_bSuspended = false;
};
