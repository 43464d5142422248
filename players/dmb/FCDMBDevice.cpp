// The tuner device layer: control codes, the four reader threads, scan steps, BER.
#include "players/dmb/FCDMBDevice.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/devices/dmb_ioctl.h"
#include "players/dmb/FicParser.h"
#include "players/dmb/TelvistoUtil.h"

namespace {

// Drives the tuner through one control handle, used for power, tuning and register access, and a
// separate stream handle with its own reader thread for each kind of data. The readers push whole
// units into the sink given to FCDMB_Initialize, which must come first because tuning needs the
// control handle. A scan step tunes, lets the FIC reader run for a while, stops it, and then turns
// the FIC database into an ensemble record. Playing opens a video or audio stream, with a data
// stream beside it if wanted. A run flag per stream and the stream and thread handles are shared
// between the starting, stopping and reading sides.
struct ReaderInfo {
    int priority;
    DWORD bufferBytes;
    DWORD unit;
    const char* countError;
    const char* readError;
};
// Indexed by Kind, so the rows must stay in the order FIC, video, audio, data. Buffer sizes are
// whole multiples of the unit: 384 is 12 x 32, 6016 is 32 x 188 and 768 is 6 x 128. On Windows CE
// a lower number is a higher priority, so video runs first and FIC last.
constexpr ReaderInfo kReaders[4] = {
    {250, 384, 32, "FIC nByteReturn Error : %d", "Invalid FIC ReadFile : %d"},
    {245, 6016, 188, "VIDEO nByteReturn Error : %d", "Invalid VIDEO ReadFile : %d"},
    {246, 768, 128, "AUDIO nByteReturn Error : %d", "Invalid AUDIO ReadFile : %d"},
    {248, 768, 128, "DATA nByteReturn Error : %d", "Invalid DATA ReadFile : %d"},
};

// Clearing 32 bytes and copying at most 31 keeps the label terminated even when the source is
// longer.
void CopyLabel(char* dst, const char* src) {
    std::memset(dst, 0, 32);
    std::strncpy(dst, src, 31);
}

}  // namespace

CFCDMBDevice::CFCDMBDevice() = default;

// The channel is stopped first, because the readers use this object and FCDMB_Close does not stop
// them.
CFCDMBDevice::~CFCDMBDevice() {
    FCDMB_StopChannel();
    FCDMB_Close();
}

// The driver's status comes back through the bytes-returned argument, with 0 meaning success. It
// starts at 1, so a call that writes nothing counts as failed. The return value of DeviceIoControl
// is not looked at. Without a status pointer the result is TRUE whatever happened.
BOOL CFCDMBDevice::Control(DWORD code, const void* arg, DWORD* status) {
    DWORD s = 1;
    DeviceIoControl(m_DmbCtrl, code, const_cast<void*>(arg), 0, nullptr, 0, status ? &s : nullptr, nullptr);
    if (status) *status = s;
    return !status || s == 0;
}

// Turns INVALID_HANDLE_VALUE into null, so the other methods can test a handle simply for being
// set.
HANDLE CFCDMBDevice::OpenStream() {
    HANDLE h = CreateFileW(u"DMB1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// The sink is borrowed and must outlive the readers. A failed step leaves the control handle open:
// a later call reuses it and runs the whole sequence from power-on again, and FCDMB_Close releases
// it.
BOOL CFCDMBDevice::FCDMB_Initialize(IDmbStreamSink* sink) {
    m_pSink = sink;
    if (!m_DmbCtrl) m_DmbCtrl = OpenStream();
    if (!m_DmbCtrl) {
        TDmbLog("m_DmbCtrl create fail");
        return FALSE;
    }
    DWORD st;
    if (!Control(DMB_POWERON, nullptr, &st)) return TDmbLog("DMB_POWERON Fail!!"), FALSE;
    if (!Control(DMB_INIT, nullptr, &st)) return TDmbLog("DMB_INIT Fail!!"), FALSE;
    const DWORD one = 1;
    if (!Control(DMB_TUNER_SELECT, &one, &st)) return TDmbLog("DMB_TUNER_SELECT Fail!!"), FALSE;
    if (!Control(DMB_PROBE, nullptr, &st)) return TDmbLog("DMB_PROBE Fail!!"), FALSE;
    return TRUE;
}

// May be called repeatedly, since a null control handle means there is nothing to do. A failed
// power-off is logged and the handle is closed regardless.
BOOL CFCDMBDevice::FCDMB_Close() {
    if (!m_DmbCtrl) return TRUE;
    Control(DMB_DEINIT, nullptr, nullptr);
    DWORD st;
    if (!Control(DMB_POWEROFF, nullptr, &st)) TDmbLog("DMB_POWEROFF Fail!!");
    CloseHandle(m_DmbCtrl);
    m_DmbCtrl = nullptr;
    return TRUE;
}

void CFCDMBDevice::FCDMB_CountServices(int* audio, int* video, int* other) { CountServices(audio, video, other); }

BOOL CFCDMBDevice::FCDMB_SetFreq(DWORD khz) {
    TDmbLog("FCDMB_SetFreq Freq = %u", static_cast<unsigned>(khz));
    if (!m_DmbCtrl) return FALSE;
    // Remembered for FCDMB_GetEnsembleInfo, which writes it into the ensemble record. It is set
    // before tuning, so it changes even when the tuning fails.
    m_dwFreq = khz;
    // Entries of the previous ensemble must go before new data arrives, or the services of two
    // frequencies would mix.
    ResetFicDatabase();
    DWORD st;
    if (!Control(DMB_TUNER_SET, &khz, &st)) {
        TDmbLog("DMB_TUNER_SET Fail : %u", static_cast<unsigned>(khz));
        return FALSE;
    }
    // Accepting the frequency is not enough: a non-zero scan status also makes the call fail, and
    // FCDMB_StartFic then opens no stream.
    if (!Control(IOCTL_DMB_SCAN_STATUS, nullptr, &st)) {
        TDmbLog("IOCTL_DMB_SCAN_STATUS NG");
        return FALSE;
    }
    return TRUE;
}

// Overwrites the handles of this kind, so an earlier stream of the same kind must have been
// stopped. After a failure a stream handle may stay open, and FCDMB_StopChannel finds and closes
// it by looking at the handles.
BOOL CFCDMBDevice::StartStream(Kind kind, DWORD selectCode, const DWORD* subChId, const char* openFail,
                               const char* threadFail, const char* selectFail) {
    static LPTHREAD_START_ROUTINE const procs[4] = {&FIC_Thread, &VIDEO_Thread, &AUDIO_Thread, &DATA_Thread};
    m_hStream[kind] = OpenStream();
    if (!m_hStream[kind]) {
        TDmbLog("%s", openFail);
        return FALSE;
    }
    // The reader starts before the select: its first read waits for what the select chooses.
    m_bRun[kind] = TRUE;
    // The run flag is already set here because ReaderLoop tests it before its first read and would
    // otherwise end at once.
    m_hThread[kind] = CreateThread(nullptr, 0, procs[kind], this, 0, nullptr);
    if (!m_hThread[kind]) {
        TDmbLog("%s", threadFail);
        m_bRun[kind] = FALSE;
        return FALSE;
    }
    DWORD st = 1;
    DeviceIoControl(m_hStream[kind], selectCode, const_cast<DWORD*>(subChId), 0, nullptr, 0, &st, nullptr);
    if (st != 0) {
        TDmbLog("%s", selectFail);
        return FALSE;  // the reader and its handle stay until the next stop
    }
    return TRUE;
}

// Clears the run flag, waits up to 500 ms, deselects (which ends a read that waits), then waits for
// the reader to end before its handles go, so that nothing reaches a sink after the stop.
BOOL CFCDMBDevice::StopStream(Kind kind, bool withStatus) {
    static const DWORD deselect[4] = {DMB_FIC_DESELECT, DMB_VIDEO_DESELECT, DMB_AUDIO_DESELECT, DMB_DATA_DESELECT};
    m_bRun[kind] = FALSE;
    if (m_hThread[kind]) WaitForSingleObject(m_hThread[kind], 500);
    // Starts at 0, unlike in Control, so that a stop with no stream open does not count as a
    // failed deselect.
    DWORD st = 0;
    if (m_hStream[kind])
        DeviceIoControl(m_hStream[kind], deselect[kind], nullptr, 0, nullptr, 0, withStatus ? &st : nullptr, nullptr);
    // A read that is still waiting might never end if the deselect failed, so the endless wait
    // below is skipped. The handles are kept, which lets a later stop try again.
    if (withStatus && st != 0) {
        if (kind == kAudio) TDmbLog("DMB_AUDIO_DESELECT Fail");
        if (kind == kData) TDmbLog("DMB_DATA_DESELECT Fail");
        if (kind == kFic) TDmbLog("DMB_FIC_DESELECT Fail");
        return FALSE;
    }
    // The thread goes before the stream handle, because the reader passes that handle to ReadFile
    // until it ends.
    if (m_hThread[kind]) {
        WaitForSingleObject(m_hThread[kind], INFINITE);
        CloseHandle(m_hThread[kind]);
        m_hThread[kind] = nullptr;
    }
    if (m_hStream[kind]) {
        CloseHandle(m_hStream[kind]);
        m_hStream[kind] = nullptr;
    }
    return TRUE;
}

// Unlike StartStream, this selects before the reader starts, does not ask for the select's status,
// and closes the stream itself if the thread cannot be created.
BOOL CFCDMBDevice::FCDMB_StartFic(DWORD khz) {
    if (!FCDMB_SetFreq(khz)) return FALSE;
    m_hStream[kFic] = OpenStream();
    if (!m_hStream[kFic]) {
        TDmbLog("m_DmbFic create fail");
        return FALSE;
    }
    DeviceIoControl(m_hStream[kFic], DMB_FIC_SELECT, nullptr, 0, nullptr, 0, nullptr, nullptr);
    m_bRun[kFic] = TRUE;
    m_hThread[kFic] = CreateThread(nullptr, 0, &FIC_Thread, this, 0, nullptr);
    if (!m_hThread[kFic]) {
        TDmbLog("FIC_Thread create fail");
        m_bRun[kFic] = FALSE;
        DeviceIoControl(m_hStream[kFic], DMB_FIC_DESELECT, nullptr, 0, nullptr, 0, nullptr, nullptr);
        CloseHandle(m_hStream[kFic]);
        m_hStream[kFic] = nullptr;
        return FALSE;
    }
    return TRUE;
}

// Counts the services whose completeness bits are all set. Audio is tmid 0 with ascty 0, video is
// tmid 1 with type 24, and the rest go to other, including those that FillEnsemble later marks as
// not usable. Null pointers are allowed for counts the caller does not need.
void CFCDMBDevice::CountServices(int* audio, int* video, int* other) {
    int a = 0, v = 0, o = 0;
    for (int i = 0; i < kFicServices; ++i) {
        const FIC_SERVICE* s = GetFicService(i);
        if ((s->flags & kFicServiceComplete) != kFicServiceComplete) continue;
        if (s->tmid == 0 && s->ascty == 0) ++a;
        else if (s->tmid == 1 && s->dsctyOrFidcId == 24) ++v;
        else ++o;
    }
    if (audio) *audio = a;
    if (video) *video = v;
    if (other) *other = o;
}

// Blocks the caller for waitMs plus the time the reader needs to end. On failure the database is
// cleared; on success it stays until the next tuning, so FCDMB_CountServices can still be used.
BOOL CFCDMBDevice::FCDMB_GetEnsembleInfo(EnsembleDesc* out, DWORD waitMs) {
    Sleep(waitMs);  // the FIC thread fills the parser meanwhile
    // The FIC thread has ended before the database is read.
    StopStream(kFic, false);
    if (!FillEnsemble(out, m_dwFreq)) {
        ResetFicDatabase();
        return FALSE;
    }
    return TRUE;
}

BOOL CFCDMBDevice::FillEnsemble(EnsembleDesc* out, DWORD khz) {
    const FIC_ENSEMBLE* e = GetFicEnsemble();
    // An ensemble without a label counts as not received. The check comes before out is cleared,
    // so a failure leaves the caller's record as it was.
    if (e->valid != kFicInUse || e->label[0] == 0) {
        if (e->valid != kFicInUse) TDmbLog("\tEnsemble flag fail %d", e->valid);
        else TDmbLog("\tEnsemble label fail");
        return FALSE;
    }
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->eid = e->eid;
    CopyLabel(out->label, e->label);
    out->frequency = khz;
    int a = 0, v = 0, o = 0;
    CountServices(&a, &v, &o);
    // The loop below uses the same completeness test as CountServices; change both together, or
    // serviceCount will no longer match the entries filled in.
    out->serviceCount = static_cast<std::uint32_t>(a + v + o);
    int n = 0;
    for (int i = 0; i < kFicServices && n < kMaxServices; ++i) {
        const FIC_SERVICE* s = GetFicService(i);
        if ((s->flags & kFicServiceComplete) != kFicServiceComplete) continue;
        ServiceDesc& d = out->services[n++];
        CopyLabel(d.label, s->label);
        d.serviceId = s->sid;
        int type = 0;
        if (s->tmid == 0 && s->ascty == 0) type = DMB_SC_AUDIO;
        else if (s->tmid == 1 && s->dsctyOrFidcId == 24) type = DMB_SC_VIDEO;
        else if (s->tmid == 3 && s->userAppCount > 0 && s->userAppType[0] == 4 && s->scid != 0xFFFF) {
            // A data service is accepted only if a packet component in use has the same scid and a
            // dscty of 60 or 5. Without such a match the type stays 0.
            for (int p = 0; p < kFicPacketComps; ++p) {
                const FIC_PACKETCOMP* pc = GetFicPacketComponentAt(p);
                if (pc->inUse == kFicInUse && pc->scid == s->scid && (pc->dscty == 60 || pc->dscty == 5)) {
                    type = DMB_SC_DATA;
                    break;
                }
            }
        }
        // A service of type 0 keeps its entry, label and id, so it still takes up an index in the
        // ensemble; its subchannel is set to 0.
        d.type = static_cast<std::uint8_t>(type);
        d.subChId = type ? s->subChId : 0;
    }
    return TRUE;
}

// Does not tune: the frequency must have been set before. A request of data type opens the data
// stream alone and ignores withData and dataSubChId.
BOOL CFCDMBDevice::FCDMB_StartChannel(int type, int subChId, BOOL withData, int dataSubChId) {
    TDmbLog("FCDMB_StartChannel(%d:%d:%d:%d)", type, subChId, withData, dataSubChId);
    const DWORD sub = static_cast<DWORD>(subChId), dataSub = static_cast<DWORD>(dataSubChId);
    if (type == DMB_SC_VIDEO) {
        if (!StartStream(kVideo, DMB_VIDEO_SELECT, &sub, "m_hDmbVideo create fail", "VIDEO_Thread create fail",
                         "DMB_VIDEO_SELECT Fail"))
            return FALSE;
    } else if (type == DMB_SC_AUDIO) {
        TDmbLog("FCDMB_StartChannel DMB_SC_AUDIO");
        if (!StartStream(kAudio, DMB_AUDIO_SELECT, &sub, "m_hDmbAudio create fail", "AUDIO_Thread create fail",
                         "DMB_AUDIO_SELECT Fail"))
            return FALSE;
    } else if (type == DMB_SC_DATA) {
        if (!StartStream(kData, DMB_DATA_SELECT, &sub, "m_hDmbData create fail", "DATA_Thread create fail",
                         "DMB_DATA_SELECT Fail"))
            return FALSE;
        m_bDataStarted = TRUE;
        return TRUE;
    } else {
        TDmbLog("Unknown Channel Type");
        return FALSE;
    }
    // Set once the main stream runs, so that FCDMB_StopChannel knows what to stop. If the data
    // stream then fails, FALSE is returned while the main stream keeps running, and the caller has
    // to stop the channel.
    m_nChannelType = type;
    if (withData) {
        if (!StartStream(kData, DMB_DATA_SELECT, &dataSub, "m_hDmbData create fail", "DATA_Thread create fail",
                         "DMB_DATA_SELECT Fail"))
            return FALSE;
        m_bDataStarted = TRUE;
    }
    return TRUE;
}

// If the video or audio stream cannot be deselected, returns FALSE with the channel type kept and
// the data stream untouched, so the call can be repeated. The result of stopping the FIC or data
// stream does not affect the return value.
BOOL CFCDMBDevice::FCDMB_StopChannel() {
    if (m_hThread[kFic] || m_hStream[kFic]) StopStream(kFic, true);
    TDmbLog("FCDMB_StopChannel m_nChannelType = %d", m_nChannelType);
    if (m_nChannelType == DMB_SC_VIDEO) {
        if (!StopStream(kVideo, true)) return FALSE;
    } else if (m_nChannelType == DMB_SC_AUDIO) {
        if (!StopStream(kAudio, true)) return FALSE;
    } else {
        // Also reached when nothing is playing or a data stream runs alone, so this log line does
        // not by itself mean an error.
        TDmbLog("Unknown Channel Type");
        // A start that failed part way may have left a stream open.
        if (m_hStream[kVideo] || m_hThread[kVideo]) StopStream(kVideo, false);
        if (m_hStream[kAudio] || m_hThread[kAudio]) StopStream(kAudio, false);
    }
    // The handles are tested besides the flag, because a data start that failed after opening its
    // stream never set the flag.
    if (m_bDataStarted || m_hStream[kData] || m_hThread[kData]) {
        StopStream(kData, true);
        m_bDataStarted = FALSE;
    }
    m_nChannelType = 0;
    return TRUE;
}

// Ends the data stream and leaves video or audio running. After a failed deselect the flag is
// cleared but the handle remains, so another call tries again.
BOOL CFCDMBDevice::FCDMB_StopData() {
    if (!m_bDataStarted && !m_hStream[kData]) return TRUE;
    const BOOL ok = StopStream(kData, true);
    m_bDataStarted = FALSE;
    return ok;
}

// Sets bit 0x10 of the control register, reads the bit and error counts, then clears that bit
// again. The driver returns values in the record passed as input. The result is the error ratio
// times 200000, cut to a whole number: 512 errors in 1048576 bits give 97.65625, stored as 97.
BOOL CFCDMBDevice::FCDMB_GetBER(WORD* ber) {
    if (!m_DmbCtrl || !ber) return FALSE;
    DmbRegRecord r{DMB_REG_CONTROL, 0, 0};
    DWORD st;
    Control(DMB_REG_GET, &r, &st);
    const DWORD v = r.value;
    r = {DMB_REG_CONTROL, v | 0x10, 0};
    Control(DMB_REG_WRITE, &r, &st);
    r = {DMB_REG_BITS, 0, 0};
    Control(DMB_REG_READ, &r, &st);
    const DWORD bits = st == 0 ? r.value : 0;
    r = {DMB_REG_ERRORS, 0, 0};
    Control(DMB_REG_READ, &r, &st);
    const DWORD errors = st == 0 ? r.value : 0;
    // Writes back just the low byte of the value read at the start, with bit 0x10 cleared even if
    // it was set before.
    r = {DMB_REG_CONTROL, (v & 0xFF) & ~0x10u, 0};
    Control(DMB_REG_WRITE, &r, &st);
    // A failed read of the bit count also arrives here as 0. Returning now avoids a division by
    // zero and leaves *ber unchanged, with the control register already written back.
    if (bits == 0) return FALSE;
    *ber = static_cast<WORD>(static_cast<std::uint32_t>(static_cast<double>(errors) / bits * 200000.0));
    return TRUE;
}

// Runs on the caller's thread until the list ends or the scan is aborted. Progress may be null, in
// which case each ensemble gets 1200 ms.
void CFCDMBDevice::FCDMB_Scan(IDmbScanProgress* progress, int count, const DWORD* freqs, DMBChInfo* info) {
    if (progress) progress->ScanProgress(0, 0, 0);
    std::memset(static_cast<void*>(info), 0, sizeof *info);
    // Cleared at the start, so an abort requested before the scan begins has no effect.
    m_bScanAbort = FALSE;
    int tv = 0, radio = 0;
    for (int i = 0; i < count && !m_bScanAbort; ++i) {
        // Counting from i + 1 makes the last frequency report 100. With 21 frequencies the fifth
        // gives 500 / 21, so 23.
        const signed char percent = static_cast<signed char>(100 * (i + 1) / count);
        if (!FCDMB_StartFic(freqs[i])) {
            Sleep(100);
        } else if (info->ChannelCount < kMaxEnsembles &&
                   FCDMB_GetEnsembleInfo(&info->ensembles[info->ChannelCount], progress ? progress->FicWaitMs() : 1200)) {
            // The count moves on only after a successful fill, so a frequency without an ensemble
            // leaves its slot for the next one.
            const EnsembleDesc& e = info->ensembles[info->ChannelCount++];
            for (std::uint32_t s = 0; s < e.serviceCount && s < kMaxServices; ++s) {
                if (e.services[s].type == DMB_SC_VIDEO) ++tv;
                if (e.services[s].type == DMB_SC_AUDIO) ++radio;
            }
        }
        if (progress)
            progress->ScanProgress(static_cast<WORD>(static_cast<signed char>(tv)), static_cast<WORD>(static_cast<signed char>(radio)),
                                   percent);
    }
}

// Just sets flags and returns without waiting. FCDMB_Scan finishes its current step, including the
// full sleep in FCDMB_GetEnsembleInfo, reports progress once more and then leaves its loop.
void CFCDMBDevice::FCDMB_StopScan() {
    m_bRun[kFic] = FALSE;
    m_bScanAbort = TRUE;
}

// Runs on the reader's own thread. Returns 0 if a read failed and 1 if the run flag ended the
// loop.
DWORD CFCDMBDevice::ReaderLoop(Kind kind) {
    const ReaderInfo& ri = kReaders[kind];
    CeSetThreadPriority(GetCurrentThread(), ri.priority);
    std::vector<BYTE> buffer(ri.bufferBytes);
    if (kind == kVideo) TDmbLog("VIDEO_Thread start~");
    if (kind == kData) TDmbLog("[Telvisto] DATA_Thread start");
    DWORD result = 1;
    while (m_bRun[kind]) {
        DWORD got = 0;
        const BOOL ok = ReadFile(m_hStream[kind], buffer.data(), ri.bufferBytes, &got, nullptr);
        if (!ok) {
            // Deselecting during a stop ends a waiting read, so an error after the flag was
            // cleared is expected and not logged.
            if (m_bRun[kind]) TDmbLog(ri.readError, static_cast<int>(GetLastError()));
            result = 0;
            break;
        }
        // A length that is not a whole number of units is dropped entirely: 376 video bytes are
        // two units of 188 and pass, 400 are discarded. The loop carries on with the next read.
        if (got == 0 || got % ri.unit != 0) {
            TDmbLog(ri.countError, static_cast<int>(got));
            continue;
        }
        // Without a sink the data is thrown away, but reading goes on so the stream keeps
        // draining.
        if (!m_pSink) continue;
        // The sink is called on this thread and the buffer is reused by the next read, so it must
        // take what it needs before returning. A slow sink delays the next read, and also
        // StopStream, which waits for this loop to end.
        switch (kind) {
            case kFic: m_pSink->OnFicBytes(buffer.data(), got); break;
            case kVideo: m_pSink->DeliverVideo(buffer.data(), got); break;
            case kAudio: m_pSink->DeliverAudio(buffer.data(), got); break;
            case kData: m_pSink->AddTpegData(buffer.data(), got); break;
        }
    }
    if (kind == kVideo) TDmbLog("VIDEO_Thread end~");
    if (kind == kData) TDmbLog("[Telvisto] DATA_Thread close");
    return result;
}

// The thread argument is the device object itself, so it must stay alive until its readers have
// ended.
DWORD WINAPI CFCDMBDevice::FIC_Thread(LPVOID self) { return static_cast<CFCDMBDevice*>(self)->ReaderLoop(kFic); }
DWORD WINAPI CFCDMBDevice::VIDEO_Thread(LPVOID self) { return static_cast<CFCDMBDevice*>(self)->ReaderLoop(kVideo); }
DWORD WINAPI CFCDMBDevice::AUDIO_Thread(LPVOID self) { return static_cast<CFCDMBDevice*>(self)->ReaderLoop(kAudio); }
DWORD WINAPI CFCDMBDevice::DATA_Thread(LPVOID self) { return static_cast<CFCDMBDevice*>(self)->ReaderLoop(kData); }
