// CMainFrame, the hidden background window "TDMB_MW": the engine's notify window, the creation of
// the player frame, the background channel scan, the TPEG hand-over to the outside decoder, the
// region watch and its six timers; and CMainFormView, the two-button form shown in mode 0.
#pragma once

#include <atomic>
#include <mutex>

#include "common/ipc/gps_record.h"
#include "platform/afx/afxframe.h"
#include "players/dmb/AdminDb.h"
#include "players/dmb/DiagnosticInfo.h"
#include "players/dmb/DmbRecords.h"

constexpr UINT IDR_TDMB_MAINFRAME = 128;
constexpr UINT IDD_TDMB_FORM = 106;
constexpr UINT IDC_TDMB_EXIT = 1000;
constexpr UINT IDC_TDMB_RUN = 1001;

class CMainFormView : public CFormView {
    DECLARE_DYNCREATE(CMainFormView)
public:
    CMainFormView();

protected:
    afx_msg void OnExit();
    afx_msg void OnRun();
    DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    // Timer slots (ids 1..6).
    enum { TIMER_SIGNAL = 0, TIMER_REGION_CHANGE, TIMER_NO_TDMB_SCAN, TIMER_NO_TPEG_SCAN, TIMER_DIAG_BER,
           TIMER_MW_ADVERTISE, kTimerSlots };
    struct TimerSlot {
        UINT id;
        UINT_PTR handle;
        UINT period;
        const char* name;
    };

    CMainFrame();
    ~CMainFrame() override;

    void InitTimer();
    void BeginTimer(int slot);
    void EndTimer(int slot);
    BOOL IsTimerRunning(int slot) const { return m_Timers[slot].handle != 0; }
    const TimerSlot& Timer(int slot) const { return m_Timers[slot]; }

    void ExecuteTelvisto(int mode);
    void StartChnlScan();

    // TPEG hand-over. The decoder is the program this window started from the card: only its
    // process may register and drive the hand-over.
    void ExecuteTrafficor(int tpegCase);
    // The decoder's process while the one started runs, else 0.
    DWORD DecoderProcessId();
    void CreatePostTpegDataThread();
    // The TPEG channel of the document's case: region-restricted first, then all regions. The
    // region-restricted result goes to *inRegion when asked.
    CHANNELDATA* FindTpegChannel(CHANNELDATA** inRegion = nullptr);
    static const WCHAR* TpegCaseLetter(int tpegCase);
    BOOL PostThreadRunning() const { return m_pPostThread != nullptr; }

    // The timers' work (WM_TIMER calls them by id).
    void OnSignalTimer();
    void OnRegionTimer();
    void OnNoChannelTimer(UINT id);
    void OnDiagTimer();
    void OnAdvertiseTimer();

    CAdminDb& AdminDb() { return m_AdminDb; }
    CDiagnosticInfo& Diagnostics() { return m_DiagInfo; }
    int DiagSampleCount() const { return m_nDiagCount; }
    // Clears the reception statistics and their sample count (the player's start and close).
    void ResetReceptionStatistics() {
        m_DiagInfo.Reset();
        m_nDiagCount = 0;
    }
    BOOL SignalLost() const { return m_bSignalLost; }

    // What the timers read, and how programs start (tests replace them).
    virtual BOOL EnginePlaying();
    virtual void ReadSignal(DWORD* ber, signed char* level);
    virtual void LocalTime(SYSTEMTIME* now);
    virtual BOOL ReadGps(GpsDataToMem* out);
    // Starts the card's decoder program through the trust check's sealed start; its process (a
    // handle the caller closes) in *process.
    virtual BOOL LaunchProgram(const WCHAR* path, const WCHAR* parameters, HANDLE* process);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnWmTDmbExecute(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTDmbChannelScanComplete(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTpegInit(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTpegUnInit(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTpegStart(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTpegStop(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTpegChangeToTpegChannel(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTpegQueryEnableStart(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTDmbSearchChannel(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmGpsPosition(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmRunAfterTarvoTpeg(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnMessageEventProc(WPARAM wp, LPARAM lp);
    afx_msg LRESULT OnWmTDmbEnginePlay(WPARAM wp, LPARAM lp);
    DECLARE_MESSAGE_MAP()

private:
    // Whether the message being handled may act: from this process, or (decoder messages) from
    // the registered decoder's process; otherwise a debug line.
    bool FromOwnProcess(const char* what) const;
    bool FromDecoderOrOwn(const char* what) const;
    static DWORD WINAPI PostTpegDataThreadProc(LPVOID self);
    void RunPostTpegData();
    void StopPostThread();
    void StopReceptionTimers();

    TimerSlot m_Timers[kTimerSlots]{};
    CAdminDb m_AdminDb;
    BOOL m_bVolumeRestore = FALSE;
    int m_nDiagCount = 0;
    CDiagnosticInfo m_DiagInfo;
    std::atomic<HANDLE> m_pPostThread{nullptr};
    std::atomic<BOOL> m_bStopPostThread{FALSE};
    BOOL m_bSignalLost = FALSE;
    DWORD m_dwTpegPid = 0;  // the registered decoder's process
    // The decoder program started (its process and id; the post thread starts it too).
    std::mutex m_csDecoder;
    HANDLE m_hDecoderProcess = nullptr;
    DWORD m_dwDecoderPid = 0;
};

// The hidden frame while it exists (set in WM_CREATE, cleared in WM_DESTROY).
extern CMainFrame* g_pMainFrame;
