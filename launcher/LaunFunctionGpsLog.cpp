// The GPS log thread and the two diagnostic records (signal strength and time to first fix),
// with their one-record-per-day keep rule.
#include <cstring>
#include <string>
#include <vector>

#include "launcher/GpsDiagRecords.h"
#include "launcher/LaunFunction.h"
#include "launcher/LauncherFrame.h"
#include "platform/afx/afxwin.h"
#include "platform/core/atomic_file.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/threads.h"

namespace {

// Compares calendar dates, not elapsed time: records from 23:59 and 00:01 belong to different days
// although two minutes apart.
bool SameDay(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

constexpr DWORD kGpsLogPeriodMs = 1000;
constexpr DWORD kSignalRecordAfterMs = 300000;  // five minutes of 3-D fix
// Both scans in GpsLogStep index the parser's satellite table up to this count, so the table must
// have at least this many entries.
constexpr int kLoggedSlots = 32;

// Reads a whole diagnostic file (a missing one is empty); false when it cannot be read.
bool ReadWhole(const std::u16string& path, std::vector<unsigned char>* bytes) {
    bytes->clear();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a missing file counts as empty. Any other error, such as a sharing violation, must
    // fail, because the caller would otherwise replace a file full of records with a single one.
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    // A file of a record a day for decades stays far below this.
    constexpr DWORD kMaxBytes = 4 * 1024 * 1024;
    DWORD size = GetFileSize(h, nullptr);
    // A file over the limit is refused, not cut short, since the caller writes back exactly what
    // was read here.
    bool ok = size != INVALID_FILE_SIZE && size <= kMaxBytes;
    if (ok) {
        bytes->resize(size);
        DWORD read = 0;
        // An empty file needs no read. A short read is a failure, for the same reason as a file
        // over the limit.
        ok = size == 0 || (ReadFile(h, bytes->data(), size, &read, nullptr) && read == size);
    }
    CloseHandle(h);
    return ok;
}

// Writes one record by the keep rule; 1 when the file holds today's best record afterwards.
template <typename Record, typename Decide>
int WriteDiagRecord(const WCHAR* file, const Record& next, Decide decide) {
    // The folder is never created here. Where it does not exist, no diagnostic record is kept and
    // the result is 0.
    const DWORD folder = GetFileAttributesW(laun::kDiagFolder);
    if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY)) {
        RETAILMSG(1, (u"[LaunFunction] %s does not exist; no GPS diagnostic record\r\n", laun::kDiagFolder));
        return 0;
    }
    const std::u16string path = std::u16string(laun::kDiagFolder) + u"\\" + file;
    std::vector<unsigned char> bytes;
    if (!ReadWhole(path, &bytes)) {
        RETAILMSG(1, (u"[LaunFunction] %s cannot be read (%u)\r\n", path.c_str(), GetLastError()));
        return 0;
    }
    Record last{};
    const bool haveLast = bytes.size() >= sizeof(Record);
    // The newest record is the last one in the file, so only the tail is compared. It is copied
    // out because a position in a byte buffer need not be aligned for the record type.
    if (haveLast) std::memcpy(&last, bytes.data() + bytes.size() - sizeof(Record), sizeof(Record));
    if (!bytes.empty() && bytes.size() % sizeof(Record) != 0)
        RETAILMSG(1, (u"[LaunFunction] %s: %u bytes, not whole records\r\n", path.c_str(), static_cast<DWORD>(bytes.size())));
    // Both deciders return Overwrite only when they were given a last record, so the buffer then
    // holds at least one record and the subtraction below cannot go under zero. Keep leaves the
    // file untouched and still counts as success. A new decider must hold to the same rule.
    switch (decide(haveLast ? &last : nullptr, next)) {
    case DiagWrite::Keep: return 1;
    case DiagWrite::Overwrite: std::memcpy(bytes.data() + bytes.size() - sizeof(Record), &next, sizeof(Record)); break;
    case DiagWrite::Append: {
        const auto* p = reinterpret_cast<const unsigned char*>(&next);
        bytes.insert(bytes.end(), p, p + sizeof(Record));
        break;
    }
    }
    // The file is replaced whole, so a power cut leaves the old records or the new ones.
    DWORD err = wce::ReplaceDeviceFileAtomically(path, bytes.data(), bytes.size());
    if (err != ERROR_SUCCESS) {
        RETAILMSG(1, (u"[LaunFunction] %s cannot be written (%u)\r\n", path.c_str(), err));
        return 0;
    }
    return 1;
}

}  // namespace

// The higher average wins within a day. With 38 stored, a new 35 is dropped and a new 40 replaces
// it; an equal 38 also replaces it, so a tie keeps the later record.
DiagWrite DecideCnWrite(const GpsDiagCnRecord* last, const GpsDiagCnRecord& next) {
    if (!last || !SameDay(last->written, next.written)) return DiagWrite::Append;
    return last->averageSnr > next.averageSnr ? DiagWrite::Keep : DiagWrite::Overwrite;
}

// Here the lower value wins: with 42000 ms stored, 60000 is dropped and 30000 replaces it. A tie
// again takes the new record.
DiagWrite DecideTtffWrite(const GpsDiagTtffRecord* last, const GpsDiagTtffRecord& next) {
    if (!last || !SameDay(last->written, next.written)) return DiagWrite::Append;
    return last->ttffMs < next.ttffMs ? DiagWrite::Keep : DiagWrite::Overwrite;
}

int CLaunFunction::StartGPSLog() {
    // A second start is harmless: the existing thread is kept and reported as success.
    if (m_pThreadGPSLog) return 1;
    m_bGPSLogExit = FALSE;
    m_bGPSLogRunning = FALSE;
    // Created suspended so that auto-delete can be switched off before the thread runs. Otherwise
    // the thread object could delete itself on finishing, and EndGPSLog would wait on and delete a
    // dead pointer. Logging begins only with ResumeGPSLog.
    m_pThreadGPSLog = AfxBeginThread(ThreadGPSLogProc, this, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    if (!m_pThreadGPSLog) return 0;
    m_pThreadGPSLog->m_bAutoDelete = FALSE;
    return 1;
}

void CLaunFunction::ResumeGPSLog() {
    // The running flag pairs resumes with suspends, so repeated calls do not pile up suspend
    // counts. Once both records are done the thread ends by itself and there is nothing left to
    // resume.
    if (!m_pThreadGPSLog || m_bGPSLogRunning || (m_bTTFFRecorded && m_bSignalLogWritten)) return;
    m_pThreadGPSLog->ResumeThread();
    m_bGPSLogRunning = TRUE;
}

void CLaunFunction::SuspendGPSLog() {
    if (!m_pThreadGPSLog || !m_bGPSLogRunning || (m_bTTFFRecorded && m_bSignalLogWritten)) return;
    m_pThreadGPSLog->SuspendThread();
    m_bGPSLogRunning = FALSE;
}

void CLaunFunction::EndGPSLog() {
    if (!m_pThreadGPSLog) return;
    // Set before the thread is resumed, so that it finds the flag at its next loop test.
    m_bGPSLogExit = TRUE;
    // ResumeThread returns the count before the call, and the thread runs once that was 1 or 0.
    // From a count of 2 the calls return 2 and then 1, and the loop stops. 0xFFFFFFFF is the
    // failure value and also ends it.
    for (DWORD previous = ResumeThread(m_pThreadGPSLog->m_hThread); previous != 0xFFFFFFFFu && previous > 1;
         previous = ResumeThread(m_pThreadGPSLog->m_hThread)) {
    }
    // The object may be deleted only after the thread has finished. The wait can include the rest
    // of a one-second sleep.
    WaitForSingleObject(m_pThreadGPSLog->m_hThread, INFINITE);
    delete m_pThreadGPSLog;
    m_pThreadGPSLog = nullptr;
    m_bGPSLogRunning = FALSE;
}

// One pass of the log thread, with the tick passed in. What it has seen is kept in members between
// passes, where a tick of 0 means "not yet". FALSE tells the thread that both records are done.
BOOL CLaunFunction::GpsLogStep(DWORD now, int baseCn0) {
    const CNmeaParser& p = m_cGps.Parser();
    const bool fix3d = p.m_btGSAFixMode == 3;
    if (!fix3d) {
        if (!m_bTTFFRecorded && m_dwFirstSignalTick == 0) {
            for (int i = 0; i < kLoggedSlots; ++i)
                if (static_cast<int>(p.m_GSVSatInfo[i].snr) > baseCn0) {
                    // A real tick of 0 is stored as 1, because 0 is the mark for "no signal yet";
                    // the cost is one millisecond.
                    m_dwFirstSignalTick = now ? now : 1;
                    break;
                }
        }
    } else {
        if (!m_bTTFFRecorded) {
            const DWORD first = m_dwFirstSignalTick;
            // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to
            // 0x00000100 gives 0x200, which is 512 ms.
            m_dwTTFF = first ? now - first : 0;
            m_bTTFFRecorded = TRUE;
            // Written by the frame's timer, so that a slow flash never holds this thread.
            m_pFrameSide->SetTimer(TIMER_SAVETTFF, kSaveTtffDelayMs);
        }
        if (m_dwFirstFixTick == 0) m_dwFirstFixTick = now ? now : 1;
    }
    // The time runs from the first fix and is not restarted when a fix is lost, but a 3-D fix must
    // be present at this moment. With the first fix at tick 10000, the record is due from tick
    // 310000.
    if (m_dwFirstFixTick != 0 && now - m_dwFirstFixTick >= kSignalRecordAfterMs && fix3d && !m_bSignalLogWritten) {
        int sum = 0, count = 0, maximum = 0;
        for (int i = 0; i < kLoggedSlots; ++i) {
            const NmeaSatellite& s = p.m_GSVSatInfo[i];
            // Empty slots and satellites not used in the fix are left out, so they do not pull the
            // average down.
            if (s.snr == 0 || !s.used) continue;
            sum += s.snr;
            ++count;
            if (s.snr > maximum) maximum = s.snr;
        }
        // The count test prevents a division by zero. Signals of 41, 38 and 36 give 115 / 3 = 38,
        // rounded down. With no usable satellite or a failed write the flag stays clear, and the
        // next pass tries again.
        if (count > 0) m_bSignalLogWritten = WriteGPSLog(sum / count, maximum) == 1;
    }
    if (m_bTTFFRecorded && m_bSignalLogWritten) {
        m_bGPSLogExit = TRUE;
        return FALSE;
    }
    return TRUE;
}

UINT CLaunFunction::ThreadGPSLogProc(LPVOID param) {
    auto* self = static_cast<CLaunFunction*>(param);
    // Read once per thread, so a changed threshold takes effect only after the log is ended and
    // started again.
    const int baseCn0 = GetRegDWORDOr0(HKEY_LOCAL_MACHINE, laun::kKeyDiagGps, u"baseCN0");
    while (!self->m_bGPSLogExit && !self->m_pFrameSide->IsClosing()) {
        if (!self->GpsLogStep(self->m_pSystemIo->TickCount(), baseCn0)) break;
        self->m_pSystemIo->Sleep(kGpsLogPeriodMs);
    }
    return 0;
}

int CLaunFunction::WriteGPSLog(int average, int maximum) {
    // The record goes to the file as raw bytes, so its field order and size are the file format;
    // changing the struct makes existing files unreadable.
    GpsDiagCnRecord r{};
    GetLocalTime(&r.written);
    r.longitude = m_cGps.LastPublishedLongitude();
    r.latitude = m_cGps.LastPublishedLatitude();
    r.averageSnr = average;
    r.maximumSnr = maximum;
    return WriteDiagRecord(laun::kDiagGpsCnFile, r, DecideCnWrite);
}

int CLaunFunction::WriteTTFFTime(DWORD ms) {
    GpsDiagTtffRecord r{};
    // Local time, so the one-record-per-day rule turns over at local midnight.
    GetLocalTime(&r.written);
    r.longitude = m_cGps.LastPublishedLongitude();
    r.latitude = m_cGps.LastPublishedLatitude();
    r.ttffMs = static_cast<std::int32_t>(ms);
    return WriteDiagRecord(laun::kDiagGpsTtffFile, r, DecideTtffWrite);
}
