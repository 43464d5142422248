// CTDmbBaseMgr, the broadcast engine (one instance, g_TDmb): channel scans on a worker thread,
// airplay (tuning a service and starting its playback) on another, video placement and decoding,
// volume, signal quality, the TPEG collection for the outside decoder, the translation of the play
// graph's events into window messages, and the three channel lists with the ensemble file.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "players/dmb/DMBPlayCore.h"
#include "players/dmb/DmbRecords.h"
#include "players/dmb/FCDMBDevice.h"

constexpr UINT WM_TDMB_SCANNING_CHANNEL = 9026;
constexpr UINT WM_TDMB_CHANNEL_SCAN_COMPLETE = 9028;
constexpr UINT WM_TDMB_DLS_RECEIVED = 9030;
constexpr UINT WM_TDMB_SLS_RECEIVED = 9031;
constexpr UINT WM_TDMB_VIDEO_START = 9032;
constexpr UINT WM_TDMB_AUDIO_START = 9033;

constexpr DWORD kTpegCollectBytes = 100000;
constexpr DWORD kTpegThreshold = 40000;

// The ensemble table of the last scan or load.
extern DMBChInfo g_DMBChInfo;

class CTDmbBaseMgr : private IDmbStreamSink, private IDmbScanProgress {
public:
    CTDmbBaseMgr();
    virtual ~CTDmbBaseMgr();

    // Lifecycle.
    virtual int Init(HWND notify);
    virtual void UnInit();
    virtual void InitTDmb(HWND owner, HWND videoParent);
    virtual void InitTDmb(HWND videoParent);
    virtual void UnInitTDmb();
    BOOL IsInit() const { return m_bInit; }
    BOOL IsInitTDmb() const { return m_bCreated; }
    BOOL IsScanning() const { return m_bScanning; }
    BOOL IsAirplayStarted() const { return m_bAirplayStarted; }
    BOOL IsDisplayReady() const { return m_bISDisplayReady; }

    // Ensemble file and lists.
    virtual void LoadEnsemble(const CString& path);
    virtual void SaveEnsemble(const CString& path);
    virtual void ClearChannelInfo();
    int GetChannelCount(int kind) const;
    CHANNELDATA* GetChannel(int kind, int index);
    CHANNELDATA* FindChannel(int kind, DWORD freq, DWORD subChId);
    CHANNELDATA* FindChannelByFreq(int kind, DWORD freq);
    int FindChannelIndex(int kind, DWORD freq, DWORD subChId) const;
    int FindChannelIndexOf(int kind, const CHANNELDATA* ch) const;
    void MoveChannel(int kind, int from, int to);
    CHANNELDATA* FindChannelByLabel(int kind, DWORD freq, const CString& label);
    CHANNELDATA* FindChannelByRegion(int kind, BYTE mask, const CString& label);

    // Scan.
    virtual void StartChannelScan(BYTE mask);
    virtual void StopChannelScan();

    // Airplay.
    virtual void StartAirplay(const CHANNELDATA* air, const CHANNELDATA* data);
    virtual void StopAirplay();
    void SetAirplayModemStop();
    void StopPlayback();
    void DMBPlay();

    // Video and sound.
    virtual int ShowVideo();
    virtual int HideVideo();
    virtual void StartVideoDecode();
    virtual void StopVideoDecode();
    virtual BOOL IsVideoDecodeStopped() const { return m_bVideoDecodingStopped; }
    virtual void SetVideoRect(int l, int t, int r, int b);
    virtual void SetVideoPos(int x, int y, int w, int h);
    virtual int SetAudioVolume(long volume);
    virtual void SetVolumeGain(int gain);
    void SetBand(int band) { m_nBand = band; }
    int Band() const { return m_nBand; }

    // Signal: 0 with the BER and the level (-1..5); -1 for a NULL pointer.
    int GetSignalQuality(DWORD* ber, DWORD* reserved, signed char* level);
    static signed char LevelOfBer(DWORD ber);

    // TPEG.
    int GetTpegData(BYTE* buffer);
    CHANNELDATA* FindTpegChnl(DWORD freq, int tpegCase);
    CHANNELDATA* FindTpegChannelInRegion(BYTE mask, int tpegCase);
    static BOOL FindInternalServiceDesc(const CHANNELDATA* key, ServiceDesc* out);

    // Graph events: the notify window calls it for every WM_PLAY_EVENT.
    int MessageEventProc(WPARAM wParam, LPARAM lParam);
    // The lock of the graph (building, running, stopping, clearing; the notify window's events).
    std::recursive_mutex& GraphLock() { return m_csGraph; }

    // The last slideshow picture (its bytes and their count) and label.
    const BYTE* SlideShowImage() const { return m_SlideShow.data(); }
    DWORD SlideShowLength() const { return m_dwSlideShowLength; }
    CDMBPlayCore& PlayCore() { return m_PlayCore; }
    CFCDMBDevice& Tuner() { return m_Tuner; }
    HWND OwnerWindow() const { return m_hOwner; }
    HWND NotifyWindow() const { return m_hNotify; }
    // The scan's FIC pause (1200 ms; tests shorten it).
    void SetFicWaitMs(DWORD ms) { m_dwFicWaitMs = ms; }

private:
    // IDmbStreamSink (the tuner's reader threads).
    void OnFicBytes(const BYTE* bytes, DWORD count) override;
    void DeliverVideo(const BYTE* bytes, DWORD count) override;
    void DeliverAudio(const BYTE* bytes, DWORD count) override;
    void AddTpegData(const BYTE* bytes, DWORD count) override;
    // IDmbScanProgress (the scan thread).
    void ScanProgress(WORD tv, WORD radio, int percent) override;
    DWORD FicWaitMs() override { return m_dwFicWaitMs; }

    static DWORD WINAPI ScanThread(LPVOID self);
    static DWORD WINAPI AirplayThread(LPVOID self);
    void RunAirplay();
    std::vector<CHANNELDATA>* List(int kind);
    const std::vector<CHANNELDATA>* List(int kind) const;

    WCHAR m_szTuning[260] = {};
    WCHAR m_szLabel[260] = {};
    BOOL m_bAirFlag = FALSE;
    CDMBPlayCore m_PlayCore;
    CFCDMBDevice m_Tuner;
    HWND m_hOwner = nullptr;
    HWND m_hNotify = nullptr;
    std::atomic<BOOL> m_bInit{FALSE};
    std::atomic<BOOL> m_bCreated{FALSE};
    std::vector<CHANNELDATA> m_TvList, m_RadioList, m_DataList;
    std::atomic<BOOL> m_bScanning{FALSE};
    HANDLE m_hScanThread = nullptr;
    std::atomic<BOOL> m_bScanThreadDone{TRUE};
    HANDLE m_hAirplayThread = nullptr;
    std::atomic<BOOL> m_bAirplayThreadDone{TRUE};
    std::atomic<BOOL> m_bStopScan{FALSE};
    std::atomic<BOOL> m_bStopAirplay{FALSE};
    std::atomic<BOOL> m_bAirplayStarted{FALSE};
    std::atomic<BOOL> m_bISDisplayReady{FALSE};
    std::vector<BYTE> m_SlideShow;
    DWORD m_dwSlideShowLength = 0;
    HANDLE m_hTpegEvent = nullptr;
    CHANNELDATA m_AirChannel{}, m_DataChannel{};
    BOOL m_bVideoDecodingStopped = FALSE;
    BOOL m_bDataRunning = FALSE;
    std::atomic<int> m_nBand{1};
    std::recursive_mutex m_csGraph;
    DWORD m_dwFicWaitMs = 1200;
    BYTE m_nScanRegion = 0;
    // TPEG: the collect buffer (the data thread) and the hand-over buffer, copied under m_csTpeg.
    std::mutex m_csTpeg;
    std::vector<BYTE> m_TpegCollect, m_TpegHandOver;
    DWORD m_dwTpegFill = 0, m_dwTpegLength = 0;
};

extern CTDmbBaseMgr g_TDmb;
