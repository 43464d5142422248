// The black-box recorder's link device "MTK1:": the stream object and the request and reply
// headers of its message format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ipc/gps_record.h"
#include "platform/core/types.h"

// Commands of the recorder's link.
inline constexpr std::uint32_t BBOX_CMD_CLOCK = 34;   // payload: 32 bytes of local time text
inline constexpr std::uint32_t BBOX_CMD_GPS = 97;     // payload: bytes 0-27 of GpsDataToMem
inline constexpr std::uint32_t BBOX_CMD_PING = 101;   // no payload
inline constexpr int kBBoxMaxFailures = 4;            // consecutive failures that drop the link
inline constexpr DWORD kBBoxGpsIntervalMs = 900;      // at most one GPS message per 900 ms

// Request {command, 0, payload length} and reply {command echoed, status (0 accepted), length}.
// Little-endian.
struct BBoxHeader {
    std::uint32_t command;
    std::uint32_t status;
    std::uint32_t length;
};
static_assert(sizeof(BBoxHeader) == 12);

// The GPS message goes out in one 40-byte write.
struct BBoxGpsMessage {
    BBoxHeader header;                 // {97, 0, 28}
    std::uint8_t gps[28];              // GpsDataToMem without its valid flag
};
static_assert(sizeof(BBoxGpsMessage) == 40);
static_assert(offsetof(BBoxGpsMessage, gps) == 12);
static_assert(offsetof(GpsDataToMem, valid) == 28);

// The clock message's payload: "%04d/%02d/%02d - %02d:%02d:%02d", zero-filled to 32 bytes.
struct BBoxClockPayload {
    char text[32];
};
static_assert(sizeof(BBoxClockPayload) == 32);

// Builds the 40-byte GPS message from a published record.
void BuildBBoxGpsMessage(const GpsDataToMem& record, BBoxGpsMessage* out);
// Formats the clock payload from a local time.
void BuildBBoxClockPayload(const SYSTEMTIME& local, BBoxClockPayload* out);
// Whether a reply header accepts the command: all 12 bytes arrived, the command echoed, status 0.
bool IsBBoxReplyAccepted(const BBoxHeader& reply, DWORD bytesRead, std::uint32_t command);

// The stream device "MTK1:" opened for reading and writing, without sharing.
class CBBoxStream {
public:
    CBBoxStream();
    ~CBBoxStream();
    CBBoxStream(const CBBoxStream&) = delete;
    CBBoxStream& operator=(const CBBoxStream&) = delete;

    // 1 on success; else logs the error code and returns 0.
    BOOL Open();
    BOOL Close();
    // ReadFile / WriteFile when the handle, the buffer and the length are valid; the system call's
    // result, else 0. *length is the bytes asked for on entry and the bytes moved on return.
    BOOL Read(void* buffer, DWORD* length);
    BOOL Write(const void* buffer, DWORD* length);
    BOOL IsOpen() const { return m_hStream != INVALID_HANDLE_VALUE && m_hStream != nullptr; }

    HANDLE m_hStream;
};
