// CWininetMgr: the assisted-GPS download over WinInet: the session and the request, the server's
// date, the once-a-day rule kept in \DataFlash\agpsdndate.bin, and the download with its conversion.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/types.h"
#include "platform/net/wininet.h"

namespace orbitfetch {
inline constexpr const WCHAR* kDownDateFile = u"\\DataFlash\\agpsdndate.bin";
// A body larger than this is refused before anything is allocated.
inline constexpr std::uint32_t kMaxContentLength = 1u << 20;
}  // namespace orbitfetch

class CWininetMgr {
public:
    CWininetMgr() = default;
    CWininetMgr(const CWininetMgr&) = delete;
    CWininetMgr& operator=(const CWininetMgr&) = delete;
    ~CWininetMgr();

    BOOL ConnectInternet(const char* agent);
    BOOL ConnectURL(const char* url);
    BOOL GetHTTPTime(SYSTEMTIME* out);
    // 1 when a download is due (*date the server's date + 9 h as yyyymmdd), 0 when that date is the
    // one stored ("already down").
    BOOL CheckDownDate(const SYSTEMTIME& serverTime, std::uint32_t* date);
    BOOL SaveDownDate(std::uint32_t date);
    // 1 when the body was read whole (and converted) and the staging file written.
    BOOL DownloadAGPS(const WCHAR* stagingPath, const WCHAR* dataPath, BOOL convert);
    void CloseRequest();
    void CloseSession();

private:
    HINTERNET m_hSession = nullptr;
    HINTERNET m_hRequest = nullptr;
};
