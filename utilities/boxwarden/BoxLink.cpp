// CBoxLink: the exchanges with the recorder and the RMC sentence and clock text it is fed.
#include "utilities/boxwarden/BoxLink.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"

namespace boxwarden {
namespace {
// ddmm.mmmm of degrees: the fraction in single precision, the rest in double.
double Nmea(float x) {
    // The cast drops the fraction, leaving whole degrees. Minutes are frac times 60, so frac * 0.6
    // puts them behind the decimal point and the final * 100 moves both into place: 37.5 gives
    // (0.3 + 37) * 100 = 3730.0.
    const int whole = static_cast<int>(x);
    const float frac = x - static_cast<float>(whole);
    return (static_cast<double>(frac) * 0.6 + whole) * 100.0;
}
}  // namespace

std::string BuildRmc(const GpsDataToMem& rec, const SYSTEMTIME& st) {
    char buf[128] = {};
    // Time and date come from st and not from the record. The speed factor turns km/h into knots,
    // so 100 prints as 54.00.
    std::snprintf(buf, sizeof buf, "$GPRMC,%02d%02d%02d.%03d,A,%.4f,%c,%.4f,%c,%.2f,%.2f,%02d%02d%02d,,,A*56", st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds, Nmea(rec.latitude), rec.south ? 'S' : 'N', Nmea(rec.longitude),
                  rec.west ? 'W' : 'E', rec.speed * 0.5399568034557235, static_cast<double>(rec.course), st.wDay,
                  st.wMonth, st.wYear % 1000);
    return buf;
}

std::string ClockText(const SYSTEMTIME& st) {
    char buf[64] = {};  // 21 characters for every valid time; the caller keeps 31 of them
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d - %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond);
    return buf;
}

bool ClockDateAgrees(std::uint32_t gpsDate, const SYSTEMTIME& st) {
    const long long local = st.wYear * 10000LL + st.wMonth * 100LL + st.wDay;
    // Signed 64-bit arithmetic lets the difference go negative. The numbers are not calendar days:
    // 20240304 against 20240305 gives -1 and passes, while 20240229 against 20240301 gives -72 and
    // does not.
    const long long d = static_cast<long long>(gpsDate) - local;
    return d >= -1 && d <= 1;
}

}  // namespace boxwarden

CBoxLink::~CBoxLink() { Close(); }

BOOL CBoxLink::Open() {
    if (m_bConnected) return TRUE;
    HANDLE h = ::CreateFileW(u"UBH1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open leaves the members as they were, so a later call can try again.
    if (!h || h == INVALID_HANDLE_VALUE) return FALSE;
    m_hDevice = h;
    m_bConnected = true;
    return TRUE;
}

void CBoxLink::Close() {
    // Waits for an exchange in progress on another thread, so the handle is not closed in the
    // middle of it.
    std::lock_guard<std::recursive_mutex> g(m_cs);
    if (m_hDevice != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_hDevice);
        // Makes a second Close a no-op, and makes Send and Query fail at their first check.
        m_hDevice = INVALID_HANDLE_VALUE;
        m_bConnected = false;
    }
}

BOOL CBoxLink::Send(std::uint32_t command, std::uint32_t length, const void* payload) {
    std::unique_lock<std::recursive_mutex> g(m_cs);
    const BOXLINKHEADER req{command, 0, length};
    DWORD n = 0;
    // A closed handle counts as a failed write, like a short one.
    if (m_hDevice == INVALID_HANDLE_VALUE || !::WriteFile(m_hDevice, &req, sizeof req, &n, nullptr) || n != sizeof req) {
        g.unlock();
        // Failures 1 to 10 keep the link open; the eleventh in a row closes it.
        if (++m_nFailures > 10) Close();
        return FALSE;
    }
    // The count restarts once the header is written, so a refusal or a missing reply never adds to
    // it.
    m_nFailures = 0;
    BOXLINKHEADER reply{};
    // The reply must echo the command. Status is compared as signed, so 0xFFFFFFFF reads as -1 and
    // is a refusal.
    if (!::ReadFile(m_hDevice, &reply, sizeof reply, &n, nullptr) || n < sizeof reply || reply.command != command ||
        static_cast<std::int32_t>(reply.status) < 1)
        return FALSE;
    // With no payload the exchange ends here and the pointer is not touched, so it may be null.
    if (length == 0) return TRUE;
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(payload), static_cast<const std::uint8_t*>(payload) + length);
    ::Sleep(20);
    return ::WriteFile(m_hDevice, copy.data(), length, &n, nullptr) && n == length;
}

BOOL CBoxLink::Query(std::uint32_t command) {
    std::lock_guard<std::recursive_mutex> g(m_cs);
    const BOXLINKHEADER req{command, 0, 0};
    DWORD n = 0;
    // Unlike in Send, a failure here is not counted towards closing the link.
    if (m_hDevice == INVALID_HANDLE_VALUE || !::WriteFile(m_hDevice, &req, sizeof req, &n, nullptr) || n != sizeof req)
        return FALSE;
    BOXLINKHEADER reply{};
    if (!::ReadFile(m_hDevice, &reply, sizeof reply, &n, nullptr) || n < sizeof reply || reply.command != command ||
        static_cast<std::int32_t>(reply.status) < 1)
        return FALSE;
    if (reply.length > kMaxReplyPayload) return FALSE;  // never allocate what a recorder announces past the cap
    std::vector<std::uint8_t> payload(reply.length);
    DWORD got = 0;
    // The payload may arrive in pieces, so reads go on until the announced length is complete; a
    // read of 0 bytes ends the exchange as failed.
    while (got < reply.length) {
        if (!::ReadFile(m_hDevice, payload.data() + got, reply.length - got, &n, nullptr) || n == 0) return FALSE;
        got += n;
    }
    if (command == kCmdEventCounts) {
        std::uint8_t counts[8] = {};
        // Missing bytes stay 0: the five bytes 7 0 0 0 2 give motion 7 and impact 2.
        if (!payload.empty()) std::memcpy(counts, payload.data(), payload.size() < 8 ? payload.size() : 8);
        std::memcpy(&m_nMotion, counts, 4);
        std::memcpy(&m_nImpact, counts + 4, 4);
    }
    return TRUE;
}

void CBoxLink::SetRecord(const GpsDataToMem& rec) {
    std::lock_guard<std::recursive_mutex> g(m_cs);
    std::memcpy(&m_rec, &rec, 28);
}

BOOL CBoxLink::SendGpsSentence() {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    {
        std::lock_guard<std::recursive_mutex> g(m_cs);
        // All 128 bytes are sent, so the tail of a longer earlier sentence must be cleared first.
        std::memset(m_szSentence, 0, sizeof m_szSentence);
        const std::string s = boxwarden::BuildRmc(m_rec, st);
        // The limit of 127 keeps the last byte 0, so Sentence() stays terminated.
        std::memcpy(m_szSentence, s.data(), s.size() < 127 ? s.size() : 127);
    }
    return Send(kCmdGps, sizeof m_szSentence, m_szSentence);
}

BOOL CBoxLink::SendClock(std::uint32_t gpsDate) {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    if (!boxwarden::ClockDateAgrees(gpsDate, st)) return FALSE;
    char text[32] = {};
    const std::string s = boxwarden::ClockText(st);
    std::memcpy(text, s.data(), s.size() < 31 ? s.size() : 31);
    if (Send(kCmdClock, sizeof text, text)) {
        m_bClockSent = true;
        return TRUE;
    }
    // Once a clock has been accepted, a later failed send still reports success.
    return m_bClockSent ? TRUE : FALSE;
}

BOOL CBoxLink::ReadEventCounts(std::uint32_t* motion, std::uint32_t* impact) {
    // Cleared first, so a reply without payload reads as 0 and not as the previous counts. The
    // caller's variables are written only on success.
    m_nMotion = m_nImpact = 0;
    if (!Query(kCmdEventCounts)) return FALSE;
    *motion = m_nMotion;
    *impact = m_nImpact;
    return TRUE;
}
