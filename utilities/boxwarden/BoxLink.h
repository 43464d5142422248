// CBoxLink: Boxwarden's link to the dashboard-camera recorder over "UBH1:": 12-byte request and
// reply headers, the RMC sentence every 100 ms, the clock once a run and the parking-event counts.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "common/ipc/gps_record.h"
#include "platform/core/types.h"

// Request (host to recorder) and reply (recorder to host) header: little-endian u32 each.
struct BOXLINKHEADER {
    std::uint32_t command;
    std::uint32_t status;  // 0 in a request; > 0 accepted in a reply
    std::uint32_t length;  // payload bytes that follow
};
static_assert(sizeof(BOXLINKHEADER) == 12);

inline constexpr std::uint32_t kCmdGps = 97, kCmdClock = 34, kCmdEventCounts = 82;
// The most a reply payload may announce (a larger one fails the exchange).
inline constexpr std::uint32_t kMaxReplyPayload = 4096;

namespace boxwarden {
// The RMC sentence of a record at a local time (see the format in the .cpp).
std::string BuildRmc(const GpsDataToMem& rec, const SYSTEMTIME& local);
// "YYYY/MM/DD - hh:mm:ss".
std::string ClockText(const SYSTEMTIME& local);
// The clock may be sent: the GPS date (yyyymmdd) is within 1 of the local date as numbers.
bool ClockDateAgrees(std::uint32_t gpsDate, const SYSTEMTIME& local);
}  // namespace boxwarden

class CBoxLink {
public:
    CBoxLink() = default;
    ~CBoxLink();
    CBoxLink(const CBoxLink&) = delete;
    CBoxLink& operator=(const CBoxLink&) = delete;

    BOOL Open();
    void Close();
    BOOL Send(std::uint32_t command, std::uint32_t length, const void* payload);
    BOOL Query(std::uint32_t command);
    // The last record's first 28 bytes, from which the sentence is built.
    void SetRecord(const GpsDataToMem& rec);
    BOOL SendGpsSentence();
    BOOL SendClock(std::uint32_t gpsDate);
    BOOL ReadEventCounts(std::uint32_t* motion, std::uint32_t* impact);

    bool Connected() const { return m_bConnected; }
    bool ClockSent() const { return m_bClockSent; }
    int FailureCount() const { return m_nFailures; }
    const char* Sentence() const { return m_szSentence; }

private:
    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
    std::uint32_t m_nMotion = 0, m_nImpact = 0;
    char m_szSentence[128] = {};
    int m_nFailures = 0;
    bool m_bConnected = false;
    bool m_bClockSent = false;
    GpsDataToMem m_rec{};
    std::recursive_mutex m_cs;
};
