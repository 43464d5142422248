// CFCDMBDevice, the tuner device layer: the only code that talks to "DMB1:". It powers and tunes
// the tuner, collects the FIC into the FIC parser, builds one ensemble record per frequency during a
// scan, starts and stops the sub-channel streams and measures the bit error rate. Four reader
// threads push what they read into the engine's sink.
#pragma once

#include <atomic>

#include "platform/core/types.h"
#include "players/dmb/DmbRecords.h"

// Where the reader threads hand their bytes (the engine: FIC parser, play core, TPEG collector).
class IDmbStreamSink {
public:
    virtual ~IDmbStreamSink() = default;
    virtual void OnFicBytes(const BYTE* bytes, DWORD count) = 0;
    virtual void DeliverVideo(const BYTE* bytes, DWORD count) = 0;
    virtual void DeliverAudio(const BYTE* bytes, DWORD count) = 0;
    virtual void AddTpegData(const BYTE* bytes, DWORD count) = 0;
};

// The progress of a scan (the engine posts 9026 with these).
class IDmbScanProgress {
public:
    virtual ~IDmbScanProgress() = default;
    virtual void ScanProgress(WORD tv, WORD radio, int percent) = 0;
    // The scan's pause between FIC and ensemble (1200 ms on the unit); tests may shorten it.
    virtual DWORD FicWaitMs() { return 1200; }
};

class CFCDMBDevice {
public:
    CFCDMBDevice();
    ~CFCDMBDevice();
    CFCDMBDevice(const CFCDMBDevice&) = delete;
    CFCDMBDevice& operator=(const CFCDMBDevice&) = delete;

    BOOL FCDMB_Initialize(IDmbStreamSink* sink);
    BOOL FCDMB_Close();
    BOOL FCDMB_SetFreq(DWORD khz);
    BOOL FCDMB_StartFic(DWORD khz);
    BOOL FCDMB_GetEnsembleInfo(EnsembleDesc* out, DWORD waitMs = 1200);
    void FCDMB_CountServices(int* audio, int* video, int* other);
    BOOL FCDMB_StartChannel(int type, int subChId, BOOL withData, int dataSubChId);
    BOOL FCDMB_StopChannel();
    BOOL FCDMB_StopData();
    BOOL FCDMB_GetBER(WORD* ber);
    // Scans the frequencies into info (which it zeroes first), reporting each step.
    void FCDMB_Scan(IDmbScanProgress* progress, int count, const DWORD* freqs, DMBChInfo* info);
    void FCDMB_StopScan();

    // The ensemble record of the parser's database as it stands (false without a valid ensemble).
    static BOOL FillEnsemble(EnsembleDesc* out, DWORD khz);
    static void CountServices(int* audio, int* video, int* other);

    int ChannelType() const { return m_nChannelType; }
    DWORD CurrentFreq() const { return m_dwFreq; }
    bool IsOpen() const { return m_DmbCtrl != nullptr; }

private:
    enum Kind { kFic = 0, kVideo = 1, kAudio = 2, kData = 3 };
    static DWORD WINAPI FIC_Thread(LPVOID self);
    static DWORD WINAPI VIDEO_Thread(LPVOID self);
    static DWORD WINAPI AUDIO_Thread(LPVOID self);
    static DWORD WINAPI DATA_Thread(LPVOID self);
    DWORD ReaderLoop(Kind kind);
    BOOL Control(DWORD code, const void* arg, DWORD* status);
    HANDLE OpenStream();
    BOOL StartStream(Kind kind, DWORD selectCode, const DWORD* subChId, const char* openFail, const char* threadFail,
                     const char* selectFail);
    BOOL StopStream(Kind kind, bool withStatus);

    std::atomic<BOOL> m_bRun[4] = {FALSE, FALSE, FALSE, FALSE};
    std::atomic<BOOL> m_bScanAbort{FALSE};
    BOOL m_bDataStarted = FALSE;
    int m_nChannelType = 0;
    DWORD m_dwFreq = 0;
    HANDLE m_DmbCtrl = nullptr;
    HANDLE m_hStream[4] = {};  // m_DmbFic, m_hDmbVideo, m_hDmbAudio, m_hDmbData
    HANDLE m_hThread[4] = {};
    IDmbStreamSink* m_pSink = nullptr;
};
