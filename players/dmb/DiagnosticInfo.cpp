// Reception diagnostics: the BER window and the per-block log files.
#include "players/dmb/DiagnosticInfo.h"

#include <cstring>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/handles.h"
#include "players/dmb/FreqTable.h"
#include "players/dmb/TelvistoUtil.h"

namespace {
// Keeps averaged reception samples in memory and one log of fixed 28-byte records per channel
// block key. Samples gather in a ten-entry window, whose mean the caller puts into a record.
// WriteFileLastDiagBerInfo then weighs that record against the last one in its key's file and
// appends, overwrites or leaves the file alone. Records lie in the order they were appended, so
// the day comparison needs just the final one. Appends go straight to the file, while rewrites and
// trims replace it whole. The folder must exist before records can be stored, and
// CreateDiagDirNFiles makes it.
bool ReadAll(const CString& path, std::vector<std::uint8_t>* out) {
    HANDLE h = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(h, nullptr);
    // 0xFFFFFFFF is GetFileSize's failure value, and the 4 MB cap bounds the allocation. An empty
    // file counts as read and gives an empty vector.
    bool ok = size != 0xFFFFFFFF && size <= 4 * 1024 * 1024;
    if (ok) {
        out->resize(size);
        DWORD got = 0;
        ok = size == 0 || (ReadFile(h, out->data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(h);
    return ok;
}
}  // namespace

CDiagnosticInfo::CDiagnosticInfo() { Reset(); }

void CDiagnosticInfo::Reset() {
    std::memset(&m_Current, 0, sizeof m_Current);
    // Zero would be a real BER, so "none" is marked with 0xFFFF.
    m_Current.ber = 0xFFFF;
    m_Window.clear();
}

void CDiagnosticInfo::SetDiagBerInfo(const SYSTEMTIME& time, WORD key, float longitude, float latitude, WORD ber) {
    m_Current.time = time;
    m_Current.key = key;
    m_Current.longitude = longitude;
    m_Current.latitude = latitude;
    m_Current.ber = ber;
}

WORD CDiagnosticInfo::GetKeyByFreq(DWORD khz) { return DiagKeyOfFreq(khz); }

void CDiagnosticInfo::AddListBerData(WORD ber) {
    if (m_Window.size() >= 10) m_Window.pop_front();
    m_Window.push_back(ber);
}

// The mean is cut to a whole number: 10, 11 and 11 sum to 32 and give 10. An empty window gives 0,
// which looks like a perfect reading, so check GetListTotalCount first.
WORD CDiagnosticInfo::GetListBerAvgData() const {
    if (m_Window.empty()) return 0;
    DWORD sum = 0;
    for (WORD b : m_Window) sum += b;
    return static_cast<WORD>(sum / m_Window.size());
}

// Packs year, month and day into one number whose order is the calendar order: 9 March 2012
// becomes 0x07DC0309. The time of day is ignored, so two samples of one day compare equal.
int CDiagnosticInfo::CompareDate(SYSTEMTIME a, SYSTEMTIME b) {
    const DWORD da = static_cast<DWORD>(a.wYear) << 16 | a.wMonth << 8 | a.wDay;
    const DWORD db = static_cast<DWORD>(b.wYear) << 16 | b.wMonth << 8 | b.wDay;
    return da == db ? 0 : da > db ? 1 : -1;
}

int CDiagnosticInfo::CompareDate(const DIAG_BER_INFO& a, const DIAG_BER_INFO& b) {
    SYSTEMTIME ta, tb;
    // The record is packed to one byte, so its time may lie unaligned; it is copied out before
    // use.
    std::memcpy(&ta, &a.time, sizeof ta);
    std::memcpy(&tb, &b.time, sizeof tb);
    return CompareDate(ta, tb);
}

// The key is written in upper-case hex without padding, so 0x7A gives Diag_TDmb_7A.vxr.
CString CDiagnosticInfo::FileOf(WORD key) const {
    CString s;
    s.Format(u"%s\\Diag_TDmb_%X.vxr", m_strFolder.GetString(), static_cast<unsigned>(key));
    return s;
}

// Returns FALSE for a missing, unreadable or empty file alike, leaving out untouched. The caller
// takes all of these as "no record yet".
BOOL CDiagnosticInfo::ReadFileLastDiagBerInfo(WORD key, DIAG_BER_INFO* out) const {
    std::vector<std::uint8_t> f;
    if (!ReadAll(FileOf(key), &f)) return FALSE;
    const std::size_t n = f.size() / sizeof(DIAG_BER_INFO);  // whole records only
    if (n == 0) return FALSE;
    std::memcpy(out, f.data() + (n - 1) * sizeof(DIAG_BER_INFO), sizeof *out);
    return TRUE;
}

BOOL CDiagnosticInfo::AddFileDiagBerInfo(const DIAG_BER_INFO& r) const {
    const CString path = FileOf(r.key);
    std::vector<std::uint8_t> f;
    if (!ReadAll(path, &f)) f.clear();
    // The limit of 51100 bytes is 1825 records. At that size the first 10220 bytes (365 records)
    // are dropped, leaving 40880, and the new record makes 40908.
    if (f.size() >= kMaxFileBytes) {
        // The oldest 365 records go; the file is replaced whole.
        std::vector<std::uint8_t> kept(f.begin() + kTrimBytes, f.end());
        kept.insert(kept.end(), reinterpret_cast<const std::uint8_t*>(&r), reinterpret_cast<const std::uint8_t*>(&r) + sizeof r);
        return wce::ReplaceDeviceFileAtomically(path.GetString(), kept.data(), kept.size()) == ERROR_SUCCESS;
    }
    // OPEN_ALWAYS creates the file for a key's first record and keeps the content of an existing
    // one.
    HANDLE h = CreateFileW(path.GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD put = 0;
    const BOOL ok = WriteFile(h, &r, sizeof r, &put, nullptr) && put == sizeof r;
    CloseHandle(h);
    return ok;
}

// Overwrites the last whole record in a copy of the file, then swaps the copy in, so the length
// stays the same. An empty file has nothing to overwrite and gives FALSE.
BOOL CDiagnosticInfo::UpdateFileDiagBerInfo(const DIAG_BER_INFO& r) const {
    const CString path = FileOf(r.key);
    std::vector<std::uint8_t> f;
    if (!ReadAll(path, &f)) return FALSE;
    const std::size_t n = f.size() / sizeof(DIAG_BER_INFO);
    if (n == 0) return FALSE;
    std::memcpy(f.data() + (n - 1) * sizeof(DIAG_BER_INFO), &r, sizeof r);
    return wce::ReplaceDeviceFileAtomically(path.GetString(), f.data(), f.size()) == ERROR_SUCCESS;
}

// Lower BER is better. With 120 stored for today, a new 80 overwrites it; a new 150 leaves the
// file alone and the stored record becomes the current one. An equal value keeps the file but
// makes the new sample current. A sample dated before the last record is not stored, yet still
// becomes current.
void CDiagnosticInfo::WriteFileLastDiagBerInfo(DIAG_BER_INFO r) {
    DIAG_BER_INFO last;
    if (!ReadFileLastDiagBerInfo(r.key, &last)) {
        AddFileDiagBerInfo(r);
    } else {
        const int c = CompareDate(r, last);
        if (c == 0) {
            if (r.ber < last.ber) UpdateFileDiagBerInfo(r);
            else if (r.ber > last.ber) r = last;
        } else if (c > 0) {
            AddFileDiagBerInfo(r);
        }
    }
    m_Current = r;
}

// Lists the parent folder and compares names without regard to case or surrounding blanks. The
// folder path must contain a backslash, since the split into parent and name depends on it.
BOOL CDiagnosticInfo::FindDiagDir() const {
    const int slash = m_strFolder.ReverseFind(u'\\');
    const CString parent = m_strFolder.Left(slash), name = m_strFolder.Mid(slash + 1);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((parent + u"\\*").GetString(), &fd);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    BOOL found = FALSE;
    do {
        CString n(fd.cFileName);
        n.TrimLeft();
        n.TrimRight();
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && n.CompareNoCase(name.GetString()) == 0) found = TRUE;
    } while (!found && FindNextFileW(h, &fd));
    FindClose(h);
    return found;
}

void CDiagnosticInfo::CreateDiagDirNFiles() const {
    // CreateDirectoryW also fails when the folder already exists, so the files are laid out just
    // once, with a new folder. They start empty, which ReadFileLastDiagBerInfo reports as no
    // record.
    if (!CreateDirectoryW(m_strFolder.GetString(), nullptr)) return;
    TDmbLog("[%s, %d] %s", "CreateDiagDirNFiles", __LINE__, "'\\DiagnosticData' Dir Create");
    for (int i = 0; i < kFreqCount; ++i) {
        HANDLE h = CreateFileW(FileOf(DiagKeyOfFreq(g_DmbFreqTable[i].frequency)).GetString(), GENERIC_WRITE, 0, nullptr,
                               OPEN_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
}
