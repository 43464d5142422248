// CMainFrame: Chimeon's hidden frame "Chimeon": the GPS thread that waits for the first fix, the
// clock thread that speaks the hour, and the lowering of the signal while the navigation speaks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/afx/afxwin.h"
#include "utilities/chimeon/WavePlayer.h"

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // The announcement of hour H (blocks until the wave has played); FALSE when there was nothing
    // to play.
    BOOL AnnounceTime(int hour, int year, int month, bool extraAllowed);
    // The settings allow the signal now (TimeSignal, TarvoOnly and the navigation's window).
    static bool SignalAllowed();
    static bool ExtraAllowed();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnStartMent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStopMent(WPARAM wParam, LPARAM lParam);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    DECLARE_MESSAGE_MAP()

private:
    void GpsLoop();
    void ClockLoop();
    void StartClock();
    // Ends the threads' waits: they return at once instead of at their next period.
    void Stop();
    // Waits `ms` or until Stop; true while the program goes on.
    bool WaitRunning(DWORD ms);

    HANDLE m_hWaveEnd = nullptr;
    std::thread m_gps, m_clock;
    std::atomic<bool> m_bRun{true};
    std::mutex m_stopLock;
    std::condition_variable m_stopCv;
    std::atomic<bool> m_bLowered{false};
    std::mutex m_playerLock;
    CWavePlayer* m_pPlayer = nullptr;
    std::once_flag m_clockOnce;
};
