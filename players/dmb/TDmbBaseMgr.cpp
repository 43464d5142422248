// The broadcast engine: lifecycle, scan and airplay threads, video and sound, signal, TPEG
// collection and the play graph's events.
#include "players/dmb/TDmbBaseMgr.h"

#include <cstdio>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/windowing/winuser.h"
#include "players/dmb/FicParser.h"
#include "players/dmb/FreqTable.h"
#include "players/dmb/TelvistoUtil.h"

// Runs a digital broadcast receiver by driving one tuner and one play graph. A scan fills the
// ensemble table on a worker thread, while an airplay worker builds the graph, tunes, starts the
// channel and then lets the graph run. The tuner hands its bytes back through the sink methods,
// which pass them to the FIC parser, the play graph or the TPEG buffers. Graph events come in
// through MessageEventProc and leave as window messages to the owner. Workers and callers share
// atomic flags, and m_csGraph guards building, running and clearing the graph. Init and InitTDmb
// have to come before any airplay.
DMBChInfo g_DMBChInfo{};
CTDmbBaseMgr g_TDmb;

namespace {
// The event is named so that a reader outside this class can open the same object and wait for a
// TPEG batch.
constexpr const WCHAR* kTpegEventName = u"EVENT_TPEG_DATA";

// Upper case matters as much as the trimming: FindTpegChnl searches the result with a
// case-sensitive Find.
CString Trimmed(const CString& s) {
    CString t = s;
    t.TrimLeft();
    t.TrimRight();
    t.MakeUpper();
    return t;
}

CString LabelOf(const CHANNELDATA& ch) { return CString(ch.label); }
}  // namespace

// The three buffers get their full size once and are never resized here, so the pointer from
// SlideShowImage stays valid for the engine's life.
CTDmbBaseMgr::CTDmbBaseMgr() : m_SlideShow(wce::media::kSlsBufferBytes), m_TpegCollect(kTpegCollectBytes), m_TpegHandOver(kTpegCollectBytes) {}

// The event is signalled before it is closed, so a thread still waiting on it wakes up instead of
// hanging.
CTDmbBaseMgr::~CTDmbBaseMgr() {
    if (m_hTpegEvent) {
        SetEvent(m_hTpegEvent);
        CloseHandle(m_hTpegEvent);
    }
}

// Returns 0 on success and on failure alike; a caller learns the outcome from IsInit.
int CTDmbBaseMgr::Init(HWND notify) {
    m_hNotify = notify;
    // Manual reset and initially unsignalled: once set, the event stays set until someone resets
    // it. The null test keeps a second Init from leaking the handle.
    if (!m_hTpegEvent) m_hTpegEvent = CreateEventW(nullptr, TRUE, FALSE, kTpegEventName);
    if (m_Tuner.FCDMB_Initialize(this)) {
        m_bDataRunning = FALSE;
        m_bInit = TRUE;
        TDmbLog("FCDMB_Initialize Success");
    } else {
        TDmbLog("ERROR : FCDMB_Initialize Failed!!!");
    }
    return 0;
}

// Goes from the consumer back to the source: the graph first, then the data service, the channel
// and finally the device. The tuner's channel and device are touched only if Init succeeded.
void CTDmbBaseMgr::UnInit() {
    TDmbLog(">>>>> CTDmbBaseMgr::UnInit 1\r\n");
    StopPlayback();
    if (m_bDataRunning) m_Tuner.FCDMB_StopData();
    if (m_bInit) {
        m_Tuner.FCDMB_StopChannel();
        m_Tuner.FCDMB_Close();
    }
    m_bInit = FALSE;
    TDmbLog(">>>>> CTDmbBaseMgr::UnInit 2\r\n");
}

void CTDmbBaseMgr::InitTDmb(HWND owner, HWND videoParent) {
    m_hOwner = owner;
    InitTDmb(videoParent);
}

void CTDmbBaseMgr::InitTDmb(HWND videoParent) {
    // The overlay must exist before the first airplay, because RunAirplay builds the graph on its
    // window.
    m_PlayCore.CreateOverlay(videoParent);
    // CreateDirectoryW makes one level at a time, so CONTENTS has to come before AUD and VID. The
    // results are ignored, as the call also fails when the folder already exists.
    CreateDirectoryW(u"\\ResidentFlash\\Telvisto\\CONTENTS\\", nullptr);
    CreateDirectoryW(u"\\ResidentFlash\\Telvisto\\CONTENTS\\AUD\\", nullptr);
    CreateDirectoryW(u"\\ResidentFlash\\Telvisto\\CONTENTS\\VID\\", nullptr);
    m_bCreated = TRUE;
}

void CTDmbBaseMgr::UnInitTDmb() {
    m_bCreated = FALSE;
    // The channel and the graph are stopped before the overlay goes, since the graph draws into
    // that window.
    SetAirplayModemStop();
    m_PlayCore.DestroyOverlay();
}

// ---- scan ----

void CTDmbBaseMgr::StartChannelScan(BYTE mask) {
    if (m_hScanThread) {
        if (!m_bScanThreadDone) return;  // a scan thread still runs (also one a stop gave up on)
        CloseHandle(m_hScanThread);
        m_hScanThread = nullptr;
    }
    // Playback and scan use the same tuner, so airplay has to be fully stopped before the scan
    // changes frequencies.
    StopAirplay();
    m_nScanRegion = mask;
    // Both flags are set before the thread exists: IsScanning is true at once, and a quick thread
    // cannot have its own final values overwritten.
    m_bScanThreadDone = FALSE;
    m_bScanning = TRUE;
    m_hScanThread = CreateThread(nullptr, 0, &ScanThread, this, 0, nullptr);
    if (!m_hScanThread) {
        m_bScanThreadDone = TRUE;
        m_bScanning = FALSE;
    }
    m_bStopScan = FALSE;
}

void CTDmbBaseMgr::StopChannelScan() {
    m_bStopScan = TRUE;
    m_Tuner.FCDMB_StopScan();
    // The wait is limited to 10 s. On a timeout the handle is kept, and StartChannelScan later
    // uses it with m_bScanThreadDone to decide whether a new scan may begin.
    if (m_hScanThread && WaitForSingleObject(m_hScanThread, 10000) == WAIT_OBJECT_0) {
        CloseHandle(m_hScanThread);
        m_hScanThread = nullptr;
    } else if (m_hScanThread) {
        TDmbLog("[TDMB Engine] the scan thread still runs after 10 s");
    }
    m_bScanning = FALSE;
}

DWORD WINAPI CTDmbBaseMgr::ScanThread(LPVOID p) {
    auto* self = static_cast<CTDmbBaseMgr*>(p);
    self->m_bScanning = TRUE;
    // Pointers handed out earlier by GetChannel or the Find methods dangle from here on. clear()
    // alone keeps the capacity, so shrink_to_fit is added to give the memory back.
    self->m_TvList.clear();
    self->m_TvList.shrink_to_fit();
    self->m_RadioList.clear();
    self->m_RadioList.shrink_to_fit();
    self->m_DataList.clear();
    self->m_DataList.shrink_to_fit();
    DWORD freqs[kFreqCount];
    const int n = GetFreqTableFromScanRegion(self->m_nScanRegion, freqs);
    self->m_Tuner.FCDMB_Scan(self, n, freqs, &g_DMBChInfo);
    self->m_bScanning = FALSE;
    if (self->m_hNotify) PostMessageW(self->m_hNotify, WM_TDMB_CHANNEL_SCAN_COMPLETE, 0, 0);
    self->m_bScanThreadDone = TRUE;
    return 0;
}

// Packs both counts into one WPARAM, TV in the low word and radio in the high word: 5 TV and 3
// radio channels give 0x00030005. It is posted, so the scan thread does not wait for the window.
void CTDmbBaseMgr::ScanProgress(WORD tv, WORD radio, int percent) {
    if (m_hOwner)
        PostMessageW(m_hOwner, WM_TDMB_SCANNING_CHANNEL, static_cast<WPARAM>(tv | static_cast<DWORD>(radio) << 16),
                     static_cast<LPARAM>(percent));
}

// ---- airplay ----

void CTDmbBaseMgr::StartAirplay(const CHANNELDATA* air, const CHANNELDATA* data) {
    if (m_hAirplayThread) {
        if (!m_bAirplayThreadDone) return;  // a start still runs
        // The last start has ended (reaching playback or not): it is forgotten, this one goes on.
        WaitForSingleObject(m_hAirplayThread, INFINITE);
        CloseHandle(m_hAirplayThread);
        m_hAirplayThread = nullptr;
    }
    // The records are copied because the thread reads them after this call has returned. A null
    // pointer becomes an all-zero record, whose service type 0 differs from the data type 3.
    if (air) m_AirChannel = *air;
    else std::memset(&m_AirChannel, 0, sizeof m_AirChannel);
    if (data) m_DataChannel = *data;
    else std::memset(&m_DataChannel, 0, sizeof m_DataChannel);
    m_bVideoDecodingStopped = FALSE;
    m_bStopAirplay = FALSE;
    // Cleared before CreateThread, otherwise a thread that ends at once would have its TRUE
    // overwritten and no later start would get through.
    m_bAirplayThreadDone = FALSE;
    m_hAirplayThread = CreateThread(nullptr, 0, &AirplayThread, this, 0, nullptr);
    if (!m_hAirplayThread) m_bAirplayThreadDone = TRUE;
}

// Waits without limit for the airplay thread, so the caller must not hold GraphLock: that thread
// may need the lock to finish. The tuning loop notices the stop flag between attempts, after at
// most one 500 ms pause plus the tuner call in progress.
void CTDmbBaseMgr::StopAirplay() {
    m_bStopAirplay = TRUE;
    if (m_hAirplayThread) {
        WaitForSingleObject(m_hAirplayThread, INFINITE);
        CloseHandle(m_hAirplayThread);
        m_hAirplayThread = nullptr;
    }
    HideVideo();
    SetAirplayModemStop();
    m_bAirplayStarted = FALSE;
}

// Stops the channel and the graph but keeps the graph built; StopPlayback is the one that also
// clears it. Clearing the display flag first makes StopVideoDecode leave the decoder alone from
// now on.
void CTDmbBaseMgr::SetAirplayModemStop() {
    m_bISDisplayReady = FALSE;
    m_Tuner.FCDMB_StopChannel();
    if (m_PlayCore.GetState() == 2) {
        std::lock_guard lk(m_csGraph);
        m_PlayCore.Stop();
    }
}

// The window is detached before the graph is cleared. The lock is recursive, so a caller already
// holding it can come through here.
void CTDmbBaseMgr::StopPlayback() {
    if (m_PlayCore.GetState() == 2) {
        m_Tuner.FCDMB_StopChannel();
        std::lock_guard lk(m_csGraph);
        m_PlayCore.Stop();
    }
    m_PlayCore.SetWindow(nullptr, FALSE);
    std::lock_guard lk(m_csGraph);
    m_PlayCore.ClearGraph();
}

// Needs a graph already built by RunAirplay, which calls this with the graph lock held; taking it
// again works because the mutex is recursive.
void CTDmbBaseMgr::DMBPlay() {
    TDmbLog("CTDmbBaseMgr::DMBPlay 1\r\n");
    {
        std::lock_guard lk(m_csGraph);
        m_PlayCore.Run();
    }
    TDmbLog("CTDmbBaseMgr::DMBPlay 2\r\n");
    if (m_PlayCore.GetMode() == 2) {
        m_PlayCore.SetPlaying(TRUE);
        m_PlayCore.UpdateVideoPosition();
    }
}

DWORD WINAPI CTDmbBaseMgr::AirplayThread(LPVOID p) {
    auto* self = static_cast<CTDmbBaseMgr*>(p);
    self->RunAirplay();
    self->m_bAirplayThreadDone = TRUE;  // its last step: the next start may go on
    return 0;
}

void CTDmbBaseMgr::RunAirplay() {
    // 1. The tuning texts, read back as the numbers they carry.
    WCHAR air[64] = {};
    // Three unsigned numbers of up to 10 digits and two blanks make at most 32 characters, so 64
    // is enough. Type 1, frequency 200000 and sub-channel 5 become "1 200000 5".
    char a8[64], d8[64];
    std::snprintf(a8, sizeof a8, "%u %u %u", m_AirChannel.serviceType, m_AirChannel.frequency, m_AirChannel.subChId);
    std::snprintf(d8, sizeof d8, "%u %u %u", m_DataChannel.serviceType, m_DataChannel.frequency, m_DataChannel.subChId);
    // Stops at 63 characters, so the zero-filled array keeps its terminator.
    for (int i = 0; i < 63 && a8[i]; ++i) air[i] = static_cast<WCHAR>(a8[i]);
    // Type 3 is a data service: it gets no graph and no DMBPlay, only the tuner's data path.
    m_bAirFlag = m_AirChannel.serviceType != 3;
    std::memcpy(m_szTuning, air, sizeof air);
    std::memcpy(m_szLabel, m_AirChannel.label, sizeof m_AirChannel.label);
    unsigned airType = 0, airFreq = 0, airSub = 0, dataType = 0, dataFreq = 0, dataSub = 0;
    std::sscanf(a8, "%u %u %u", &airType, &airFreq, &airSub);
    std::sscanf(d8, "%u %u %u", &dataType, &dataFreq, &dataSub);
    (void)dataFreq;

    bool stopped = m_bStopAirplay;
    if (!stopped) {
        m_bISDisplayReady = FALSE;
        // The previous graph has to be gone before BuildGraph makes a new one.
        StopPlayback();
        BOOL built = TRUE;
        {
            std::lock_guard lk(m_csGraph);
            if (airType != 3) built = m_PlayCore.BuildGraph(m_hNotify, m_PlayCore.OverlayWindow(), air);
        }
        if (!built) {
            TDmbLog("BuildGraph is Failed");
            m_bISDisplayReady = FALSE;
            StopPlayback();
            stopped = true;  // nothing more to do
        } else {
            m_Tuner.FCDMB_StopData();
            // Remembered for UnInit, which stops the data service only when this is set. Either
            // record can ask for it: the main one being of type 3, or the companion.
            m_bDataRunning = airType == 3 || dataType == 3;
            const BOOL withData = dataType == 3;
            bool freqSet = false;
            // Retries without a limit until the channel starts or a stop is asked for. Once the
            // frequency is accepted, only the channel start is repeated.
            for (;;) {
                if (m_bStopAirplay) {
                    stopped = true;
                    break;
                }
                if (!freqSet) {
                    if (!m_Tuner.FCDMB_SetFreq(airFreq)) {
                        Sleep(500);
                        continue;
                    }
                    freqSet = true;
                }
                if (m_Tuner.FCDMB_StartChannel(static_cast<int>(airType), static_cast<int>(airSub), withData,
                                               static_cast<int>(dataSub)))
                    break;
                m_Tuner.FCDMB_StopChannel();  // what the failed start left open
                Sleep(500);
            }
            if (!stopped) {
                // Under the graph's lock, which the graph's events are taken under: its first
                // picture (shown only once the start counts as reached) cannot come in between.
                std::lock_guard lk(m_csGraph);
                if (airType != 3) DMBPlay();
                m_bAirplayStarted = TRUE;
            }
        }
    }
}

// ---- video and sound ----

int CTDmbBaseMgr::ShowVideo() {
    if (m_nBand == 2) {
        TDmbLog("[TDMB Engine] ShowVideo. return\r\n");
        return 0;
    }
    TDmbLog("\033[33m[TDMB Engine] ShowVideo. \r\n\033[0m");
    return m_PlayCore.ShowVideo(0) == 0 && !m_PlayCore.HasRenderer() ? 1 : 0;
}

int CTDmbBaseMgr::HideVideo() {
    if (m_nBand == 2) {
        TDmbLog("\033[33m[TDMB Engine] HideVideo. return\r\n\033[0m");
        return 0;
    }
    TDmbLog("\033[33m[TDMB Engine] HideVideo. \r\n\033[0m");
    return m_PlayCore.HideVideo(0) == 0 && !m_PlayCore.HasRenderer() ? 1 : 0;
}

// Does something only after a StopVideoDecode that took effect. With band 2 it returns with the
// flag still set, so a later call on another band can resume decoding.
void CTDmbBaseMgr::StartVideoDecode() {
    TDmbLog("\033[33mCTDmbBaseMgr::StartVideoDecode = %d\r\n\033[0m", m_bVideoDecodingStopped);
    if (!m_bVideoDecodingStopped) return;
    if (m_nBand == 2) {
        TDmbLog("\033[33m[TDMB Engine] StartVideoDecode. return\r\n\033[0m");
        return;
    }
    const BOOL ok = m_PlayCore.SetDecoding(TRUE);
    TDmbLog("\033[33mCTDmbBaseMgr::StartVideoDecode %s\r\n\033[0m", ok ? "TRUE" : "FALSE");
    m_bVideoDecodingStopped = FALSE;
}

void CTDmbBaseMgr::StopVideoDecode() {
    TDmbLog("\033[33mCTDmbBaseMgr::StopVideoDecode = %d\r\n\033[0m", m_bVideoDecodingStopped);
    if (m_bVideoDecodingStopped) return;
    // Before the first picture there is nothing to stop; the flag then stays FALSE, so a later
    // call tries again.
    if (m_bISDisplayReady) {
        const BOOL ok = m_PlayCore.SetDecoding(FALSE);
        TDmbLog("\033[33mCTDmbBaseMgr::StopVideoDecode %s\r\n\033[0m", ok ? "TRUE" : "FALSE");
        m_bVideoDecodingStopped = TRUE;
    } else {
        TDmbLog("\033[33mCTDmbBaseMgr::StopVideoDecode - not m_bISDisplayReady\r\n\033[0m");
    }
}

void CTDmbBaseMgr::SetVideoRect(int l, int t, int r, int b) {
    m_PlayCore.SetVideoRect(l, t, r, b);
    m_PlayCore.UpdateVideoPosition();
}

// Turns position and size into edges: 10, 20, 320, 240 becomes the rectangle 10, 20, 330, 260.
void CTDmbBaseMgr::SetVideoPos(int x, int y, int w, int h) { SetVideoRect(x, y, x + w, y + h); }

int CTDmbBaseMgr::SetAudioVolume(long volume) {
    m_PlayCore.SetAudioVolume(volume);
    return 0;
}

void CTDmbBaseMgr::SetVolumeGain(int gain) { m_PlayCore.SetVolume(gain); }

// ---- signal ----

signed char CTDmbBaseMgr::LevelOfBer(DWORD ber) {
    if (ber == 0 || ber > 22000) return -1;
    if (ber <= 6000) return 5;
    if (ber <= 9000) return 4;
    if (ber <= 11000) return 3;
    if (ber <= 13000) return 2;
    if (ber <= 15000) return 1;
    return 0;
}

int CTDmbBaseMgr::GetSignalQuality(DWORD* ber, DWORD* reserved, signed char* level) {
    // reserved must not be null although nothing is written to it; level may be null.
    if (!ber || !reserved) return -1;
    WORD w = 0;
    m_Tuner.FCDMB_GetBER(&w);
    *ber = w;
    if (level) *level = LevelOfBer(w);
    return 0;
}

// ---- the tuner's reader threads ----

void CTDmbBaseMgr::OnFicBytes(const BYTE* bytes, DWORD count) { ParseFic(bytes, count); }
void CTDmbBaseMgr::DeliverVideo(const BYTE* bytes, DWORD count) { m_PlayCore.DeliverVideo(bytes, count); }
void CTDmbBaseMgr::DeliverAudio(const BYTE* bytes, DWORD count) { m_PlayCore.DeliverAudio(bytes, count); }

// Gathers blocks until more than 40000 bytes are there, then publishes them as one batch: 39000
// held plus 2000 new gives 41000, which is handed over. A batch not yet fetched is replaced by the
// next one.
void CTDmbBaseMgr::AddTpegData(const BYTE* bytes, DWORD count) {
    if (!bytes) return;
    if (m_dwTpegFill + count < kTpegCollectBytes) {
        std::memcpy(m_TpegCollect.data() + m_dwTpegFill, bytes, count);
        m_dwTpegFill += count;
        if (m_dwTpegFill > kTpegThreshold) {
            {
                // Only the hand-over buffer and its length are shared with GetTpegData, so the
                // lock covers just this copy.
                std::lock_guard lk(m_csTpeg);
                std::memcpy(m_TpegHandOver.data(), m_TpegCollect.data(), m_dwTpegFill);
                m_dwTpegLength = m_dwTpegFill;
            }
            if (!m_hTpegEvent) m_hTpegEvent = CreateEventW(nullptr, TRUE, FALSE, kTpegEventName);
            SetEvent(m_hTpegEvent);
            m_dwTpegFill = 0;
        }
    } else {
        // A block that would reach 100000 bytes is dropped together with everything collected so
        // far, and collecting starts afresh.
        m_dwTpegFill = 0;
    }
}

// The buffer must have room for a whole batch, which is always below kTpegCollectBytes. Returns 0
// for a null buffer or when no new batch has come.
int CTDmbBaseMgr::GetTpegData(BYTE* buffer) {
    if (!buffer) return 0;
    std::lock_guard lk(m_csTpeg);
    std::memcpy(buffer, m_TpegHandOver.data(), m_dwTpegLength);
    const int n = static_cast<int>(m_dwTpegLength);
    m_dwTpegLength = 0;  // each batch is handed over once
    return n;
}

BOOL CTDmbBaseMgr::FindInternalServiceDesc(const CHANNELDATA* key, ServiceDesc* out) {
    if (!key || !out) return FALSE;
    // Counts are capped at the array sizes, so a table with too large a count cannot lead the
    // loops past the end.
    const std::uint32_t n = g_DMBChInfo.ChannelCount <= kMaxEnsembles ? g_DMBChInfo.ChannelCount : kMaxEnsembles;
    for (std::uint32_t e = 0; e < n; ++e) {
        const EnsembleDesc& ens = g_DMBChInfo.ensembles[e];
        if (ens.frequency != key->frequency) continue;
        const std::uint32_t sc = ens.serviceCount <= kMaxServices ? ens.serviceCount : kMaxServices;
        for (std::uint32_t s = 0; s < sc; ++s)
            if (ens.services[s].serviceId == key->serviceId) {
                std::memcpy(out, &ens.services[s], sizeof *out);
                return TRUE;
            }
    }
    return FALSE;
}

// Frequency 0 or 0xFFFFFFFF matches every channel. The result points into m_DataList and is good
// only until that list is next changed.
CHANNELDATA* CTDmbBaseMgr::FindTpegChnl(DWORD freq, int tpegCase) {
    for (auto& ch : m_DataList) {
        if (!(freq == 0 || freq == 0xFFFFFFFF || freq == ch.frequency)) continue;
        const CString label = Trimmed(LabelOf(ch));
        switch (tpegCase) {
            case 1:
                if (ch.serviceId == 0xF1E00404) return &ch;
                break;
            case 2: {
                ServiceDesc sd;
                // The low four bits of the ensemble id must be 2 and the service must be in the
                // ensemble table. This break leaves only the switch, so the search goes on with
                // the next channel.
                if ((ch.ensembleId & 0xF) != 2 || !FindInternalServiceDesc(&ch, &sd)) break;
                if (sd.type == 3) return &ch;
                if (ch.serviceId == 0xF1E00421) {
                    TDmbLog("[TDMB Engine] MBC TPEG Find(Case 1)\r\n");
                    return &ch;
                }
                if (label.Find(u"TPEG") >= 0 || label.Find(u"TTI") >= 0) {
                    TDmbLog("[TDMB Engine] MBC TPEG Find(Case 2)\r\n");
                    return &ch;
                }
                break;
            }
            case 3:
                if (label.CompareNoCase(u"UKBS-TTI") == 0) return &ch;
                break;
            case 4:
                if (label.CompareNoCase(u"SBS ROADi") == 0) return &ch;
                break;
            default:
                return nullptr;
        }
    }
    return nullptr;
}

// Tries the region's frequencies in table order, so the earliest frequency with a match wins.
CHANNELDATA* CTDmbBaseMgr::FindTpegChannelInRegion(BYTE mask, int tpegCase) {
    DWORD freqs[kFreqCount];
    const int n = GetFreqTableFromScanRegion(mask, freqs);
    for (int i = 0; i < n; ++i)
        if (CHANNELDATA* ch = FindTpegChnl(freqs[i], tpegCase)) return ch;
    return nullptr;
}

// ---- graph events ----

int CTDmbBaseMgr::MessageEventProc(WPARAM, LPARAM) {
    if (m_PlayCore.GetState() == 1) return 1;
    auto me = m_PlayCore.GetMediaEvent();
    if (!me) {
        TDmbLog(">>>>>>>> GetMEPointer Error!!");
        return 0;
    }
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (m_PlayCore.GetState() == 0) {
        // In state 0 a single pending event is taken and thrown away without being acted on.
        if (SUCCEEDED(me->GetEvent(&code, &p1, &p2, 0))) me->FreeEventParams(code, p1, p2);
        TDmbLog(">>>>>>>> DMB  DMB_UNINITED\r\n");
        return 0;
    }
    // The zero timeout makes GetEvent fail as soon as the queue is empty, so one call drains all
    // waiting events without blocking.
    while (SUCCEEDED(me->GetEvent(&code, &p1, &p2, 0))) {
        // Freed before the switch, which is fine because the cases look only at code; p1 and p2
        // must not be used below.
        me->FreeEventParams(code, p1, p2);
        switch (code) {
            case wce::media::kEcComplete:
                m_PlayCore.Stop();
                m_PlayCore.SetWindow(nullptr, FALSE);
                m_PlayCore.ClearGraph();
                return 1;  // the graph (and its event queue) is gone
            case wce::media::kEcAudioChange:
                m_PlayCore.ReConnect();
                break;
            case wce::media::kEcDynamicLabel: {
                WCHAR text[128] = {};
                if (m_PlayCore.GetDLS(text) && m_hOwner) {
                    text[127] = 0;
                    CString s(text);
                    // Sent, not posted: s lives on this stack, and SendMessageW returns only after
                    // the window has handled it. A receiver that needs the text later must copy
                    // it.
                    SendMessageW(m_hOwner, WM_TDMB_DLS_RECEIVED, reinterpret_cast<WPARAM>(&s), s.GetLength());
                }
                break;
            }
            case wce::media::kEcSlideShow: {
                std::vector<BYTE> buf(wce::media::kSlsBufferBytes);
                if (!m_PlayCore.GetSLS(buf.data())) {
                    TDmbLog("GetSLSImage Fail");
                    break;
                }
                DWORD len;
                // The body length sits at byte 4 and the picture starts at byte 8. The length is
                // checked against kSlsMaxBody before it is used for the copy.
                std::memcpy(&len, buf.data() + 4, 4);
                if (len > wce::media::kSlsMaxBody) {
                    TDmbLog("[TDMB Engine] slideshow of %u bytes refused", static_cast<unsigned>(len));
                    break;
                }
                std::memcpy(m_SlideShow.data(), buf.data() + 8, len);
                m_dwSlideShowLength = len;
                if (m_hOwner)
                    SendMessageW(m_hOwner, WM_TDMB_SLS_RECEIVED, 0x00F00140,
                                 reinterpret_cast<LPARAM>(m_SlideShow.data()));
                break;
            }
            case wce::media::kEcRestart:
                m_PlayCore.Restart();
                break;
            case wce::media::kEcVideoStarted:
                // Ignored until RunAirplay has marked the start as reached, so a late event of an
                // earlier graph does not report a picture.
                if (m_bAirplayStarted) {
                    m_bISDisplayReady = TRUE;
                    if (m_hOwner && IsWindow(m_hOwner)) PostMessageW(m_hOwner, WM_TDMB_VIDEO_START, 0, 0);
                }
                break;
            case wce::media::kEcAudioStarted:
                if (m_hOwner && IsWindow(m_hOwner)) PostMessageW(m_hOwner, WM_TDMB_AUDIO_START, 0, 0);
                break;
            default:
                break;
        }
    }
    return 1;
}
