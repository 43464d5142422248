// CWininetMgr: session, request, server date, the stored download date and the download itself.
#include "utilities/orbitfetch/WininetMgr.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "utilities/orbitfetch/AgpsDate.h"
#include "utilities/orbitfetch/EEConverter.h"

using namespace orbitfetch;

namespace {

// Decimal digits only (at most 10 of them); 0 for anything else.
std::uint64_t ParseLength(const char* text) {
    std::uint64_t v = 0;
    int digits = 0;
    for (const char* p = text; *p; ++p) {
        // Ten digits can't overflow 64 bits. "12abc", a sign, a blank or an eleventh digit gives
        // 0, and so does an empty text; the caller refuses 0 as a length.
        if (*p < '0' || *p > '9' || ++digits > 10) return 0;
        v = v * 10 + static_cast<unsigned>(*p - '0');
    }
    return v;
}

// A missing, unreadable or short file counts as no date, so a download is due; *out is then left
// alone. The bytes are low first, the way SaveDownDate writes them: B1 D7 34 01 is 0x0134D7B1 =
// 20240305.
bool ReadStoredDate(std::uint32_t* out) {
    HANDLE h = CreateFileW(kDownDateFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::uint8_t b[4] = {0, 0, 0, 0};
    DWORD got = 0;
    const BOOL ok = ReadFile(h, b, 4, &got, nullptr);
    CloseHandle(h);
    if (!ok || got != 4) return false;
    *out = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
}

}  // namespace

CWininetMgr::~CWininetMgr() {
    // The request was opened from the session, so it is closed first. Both calls do nothing when
    // the handle is already null.
    CloseRequest();
    CloseSession();
}

// Must succeed before ConnectURL, which opens its request on this session.
BOOL CWininetMgr::ConnectInternet(const char* agent) {
    m_hSession = InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!m_hSession) {
        RETAILMSG(1, (u"[CWininetMgr] ConnectInternet fail error=%d\r\n", static_cast<int>(GetLastError())));
        return FALSE;
    }
    return TRUE;
}

BOOL CWininetMgr::ConnectURL(const char* url) {
    // Drops the request of an earlier try, so its handle isn't lost when the member is
    // overwritten.
    CloseRequest();
    // The reload flag fetches from the server instead of the cache; a cached reply could bring an
    // old Date header and old data.
    m_hRequest = InternetOpenUrlA(m_hSession, url, nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    if (!m_hRequest) {
        RETAILMSG(1, (u"[CWininetMgr] ConnectURL fail error=%d\r\n", static_cast<int>(GetLastError())));
        return FALSE;
    }
    RETAILMSG(1, (u"[CWininetMgr] ConnectURL success url=%hs\r\n", url));
    return TRUE;
}

BOOL CWininetMgr::GetHTTPTime(SYSTEMTIME* out) {
    DWORD len = sizeof(SYSTEMTIME);
    // The flag makes WinInet parse the Date header into a SYSTEMTIME, so `out` must be a whole
    // structure. A reply without that header ends in FALSE.
    if (!m_hRequest || !HttpQueryInfoA(m_hRequest, HTTP_QUERY_FLAG_SYSTEMTIME | HTTP_QUERY_DATE, out, &len, nullptr)) {
        RETAILMSG(1, (u"[CWininetMgr] GetHTTPTime failed error = %d\r\n", static_cast<int>(GetLastError())));
        return FALSE;
    }
    return TRUE;
}

BOOL CWininetMgr::CheckDownDate(const SYSTEMTIME& serverTime, std::uint32_t* date) {
    // The day changes at 15:00 GMT: 4 March 2024 16:30 becomes 5 March 01:30 and the number
    // 20240305. Only equality with the stored number counts as done, so a stored date that lies
    // later doesn't block a download.
    const std::uint32_t n = DateNumber(AddHours(serverTime, 9));
    std::uint32_t stored = 0;
    if (ReadStoredDate(&stored) && stored == n) {
        RETAILMSG(1, (u"[CWininetMgr] CheckDownDate already down %d : %s \r\n", static_cast<int>(n), kDownDateFile));
        return FALSE;
    }
    *date = n;
    return TRUE;
}

BOOL CWininetMgr::SaveDownDate(std::uint32_t date) {
    // Spelled out low byte first, so the file doesn't depend on the machine's byte order;
    // ReadStoredDate must match it.
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(date), static_cast<std::uint8_t>(date >> 8),
                               static_cast<std::uint8_t>(date >> 16), static_cast<std::uint8_t>(date >> 24)};
    const BOOL ok = wce::ReplaceDeviceFileAtomically(kDownDateFile, b, 4) == ERROR_SUCCESS;
    RETAILMSG(1, (u"[CWininetMgr] SaveDownDate file=%s, bSuc=%d, date= %d\r\n", kDownDateFile, ok, static_cast<int>(date)));
    return ok;
}

// The order keeps a failure from leaving traces: length and date are checked before the body is
// read, the body is converted in memory, the staging file is replaced after that, and the date is
// stored last. FALSE means either a failure or that the day's data is already there.
BOOL CWininetMgr::DownloadAGPS(const WCHAR* stagingPath, const WCHAR* dataPath, BOOL convert) {
    (void)dataPath;  // copied by the caller once the staging file is written
    char text[33] = {};
    // One byte less than the buffer, which leaves room for the terminator set below.
    DWORD len = 32;
    std::uint64_t size = 0;
    // Without a request or a Content-Length header, size stays 0 and is refused before
    // InternetReadFile is reached.
    if (m_hRequest && HttpQueryInfoA(m_hRequest, HTTP_QUERY_CONTENT_LENGTH, text, &len, nullptr)) {
        text[std::min<DWORD>(len, 32)] = 0;
        size = ParseLength(text);
    }
    RETAILMSG(1, (u"[CWininetMgr] DownloadAGPS path=%s, bConvert=%d, nDataSize = %d\r\n", stagingPath, convert,
                  static_cast<int>(size)));

    SYSTEMTIME server{};
    std::uint32_t date = 0;
    bool dated = false;
    // Without a server date the daily rule can't be applied: the download goes ahead and the
    // stored date stays as it is.
    if (GetHTTPTime(&server)) {
        if (!CheckDownDate(server, &date)) return FALSE;
        dated = true;
    }

    // A missing, zero or oversized length fails before anything is allocated or written.
    if (size == 0 || size > kMaxContentLength) {
        RETAILMSG(1, (u"[CWininetMgr] DownloadAGPS file download failed = %s\r\n", stagingPath));
        return FALSE;
    }
    std::vector<std::uint8_t> body(static_cast<std::size_t>(size));
    std::size_t have = 0;
    bool tooLong = false;
    for (;;) {
        std::uint8_t piece[4096];
        DWORD got = 0;
        // A read error and the end of the body both leave the loop; the length comparison
        // afterwards tells a short body from a whole one.
        if (!InternetReadFile(m_hRequest, piece, sizeof piece, &got) || got == 0) break;
        // Checked before the copy, so extra bytes can't run past the buffer. have never exceeds
        // body.size(), so the subtraction can't wrap.
        if (got > body.size() - have) {
            tooLong = true;
            break;
        }
        std::memcpy(body.data() + have, piece, got);
        have += got;
    }
    bool ok = !tooLong && have == body.size();
    std::vector<std::uint8_t> converted;
    if (ok && convert) {
        // The converter asks for twice the input length, zeroed. The vector is cut to the real
        // length after a success.
        converted.assign(body.size() * 2, 0);
        std::size_t outLength = 0;
        const int rc = Differential2Predicted(body.data(), body.size(), converted.data(), &outLength, 2);
        if (rc != 0) {
            RETAILMSG(1, (u"[CWininetMgr] conversion failed (0x%X)\r\n", static_cast<unsigned>(rc)));
            ok = false;
        } else {
            converted.resize(outLength);
        }
    }
    // The staging file is replaced whole, only by data that arrived whole.
    if (ok) {
        const auto& data = convert ? converted : body;
        ok = wce::ReplaceDeviceFileAtomically(stagingPath, data.data(), data.size()) == ERROR_SUCCESS;
    }
    if (!ok) {
        RETAILMSG(1, (u"[CWininetMgr] DownloadAGPS file download failed = %s\r\n", stagingPath));
        return FALSE;
    }
    RETAILMSG(1, (u"[CWininetMgr] DownloadAGPS file download success = %s\r\n", stagingPath));
    // Saved only once the staging file is in place; an earlier save would make a failed download
    // count as done for the day. If this save itself fails, the next run downloads again.
    if (dated) SaveDownDate(date);
    return TRUE;
}

// Clearing the handle makes a second call harmless; ConnectURL, the dialog and the destructor all
// rely on that.
void CWininetMgr::CloseRequest() {
    if (m_hRequest) InternetCloseHandle(m_hRequest);
    m_hRequest = nullptr;
}

void CWininetMgr::CloseSession() {
    if (m_hSession) InternetCloseHandle(m_hSession);
    m_hSession = nullptr;
}
