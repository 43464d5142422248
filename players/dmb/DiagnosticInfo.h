// CDiagnosticInfo, the reception diagnostics: the current sample, a window of the last ten BER
// samples, and the per-block log files (one 28-byte record per day, the day's best averaged BER,
// with time and position) in \ResidentFlash\VxRestore\DiagnosticData.
#pragma once

#include <deque>

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "players/dmb/DmbRecords.h"

class CDiagnosticInfo {
public:
    static constexpr DWORD kMaxFileBytes = 51100;
    static constexpr DWORD kTrimBytes = 10220;

    CDiagnosticInfo();
    void Reset();
    void GetDiagBerInfo(DIAG_BER_INFO* out) const { *out = m_Current; }
    void SetDiagBerInfo(const SYSTEMTIME& time, WORD key, float longitude, float latitude, WORD ber);
    static WORD GetKeyByFreq(DWORD khz);
    void AddListBerData(WORD ber);
    WORD GetListBerAvgData() const;
    int GetListTotalCount() const { return static_cast<int>(m_Window.size()); }
    void RemoveAllList() { m_Window.clear(); }
    static int CompareDate(const DIAG_BER_INFO& a, const DIAG_BER_INFO& b);
    static int CompareDate(SYSTEMTIME a, SYSTEMTIME b);
    BOOL ReadFileLastDiagBerInfo(WORD key, DIAG_BER_INFO* out) const;
    BOOL AddFileDiagBerInfo(const DIAG_BER_INFO& r) const;
    BOOL UpdateFileDiagBerInfo(const DIAG_BER_INFO& r) const;
    void WriteFileLastDiagBerInfo(DIAG_BER_INFO r);
    BOOL FindDiagDir() const;
    void CreateDiagDirNFiles() const;
    // The file of a key: "%s\Diag_TDmb_%X.vxr".
    CString FileOf(WORD key) const;
    // The folder (tests point it elsewhere).
    void SetFolder(const CString& folder) { m_strFolder = folder; }

private:
    DIAG_BER_INFO m_Current{};
    std::deque<WORD> m_Window;
    CString m_strFolder{u"\\ResidentFlash\\VxRestore\\DiagnosticData"};
};
