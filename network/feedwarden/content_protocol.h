// The content protocol: big-endian request and reply headers, reply bodies and how they are stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace hu::net {

// The largest body or picture a job that writes files accepts.
constexpr std::size_t kContentFileCap = 4u * 1024 * 1024;
// The largest body a job accepts (the 102400-byte blocks for 1021 and 1022).
std::size_t ContentBodyCap(std::uint32_t job);

std::array<std::uint8_t, 20> EncodeRequestHeader(std::uint32_t a, std::uint32_t b, std::uint32_t job,
                                                 std::uint32_t param);
// The body after the header: 8 bytes for 1030, 4 for 1050, none for the others.
std::vector<std::uint8_t> EncodeRequestBody(std::uint32_t job, std::uint32_t param);

struct ReplyHeader {
    std::uint32_t words[10];  // host order
    std::uint32_t Status() const { return words[6]; }
    std::uint32_t Length() const { return words[8]; }
    std::uint32_t CompressedLength() const { return words[9]; }
};
ReplyHeader DecodeReplyHeader(const std::uint8_t* p);
// The event that ends a run for a reply status; -1 for status 0 (go on with the body).
int StatusEvent(std::uint32_t status);

// Checks the traffic stream and converts its marked fields to host order in place.
bool ConvertTrafficStream(std::uint8_t* p, std::size_t n);
// Converts the first three u32 of a content body (as far as they are present).
void ConvertContentHead(std::uint8_t* p, std::size_t n);

struct PictureHead {
    std::uint16_t count;
    int hour, minute;
};
bool DecodePictureHead(const std::uint8_t* p, PictureHead* out);

// A connected stream to read from (a socket, or memory in tests and fuzzing).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Waits at most ms for data (or the end); false on time-out or error.
    virtual bool WaitReadable(DWORD ms) = 0;
    // Up to n bytes; 0 at the end, negative on error.
    virtual int Recv(std::uint8_t* buf, int n) = 0;
};

// Where a reply goes: the job's events and its storage.
class ContentSink {
public:
    virtual ~ContentSink() = default;
    virtual void Event(std::uint32_t event, std::uint32_t lParam) = 0;
    virtual bool WriteMemory(int index, const std::uint8_t* data, std::size_t n) = 0;
    // which: 1 (job 1040) or 3 (job 1050).
    virtual bool WriteFile(int which, const std::uint8_t* data, std::size_t n) = 0;
    virtual bool BeginPicture(int index) = 0;
    virtual bool WritePicture(const std::uint8_t* data, std::size_t n) = 0;
    virtual void EndPicture() = 0;
    virtual void Pause() = 0;  // between chunks
};

// Receives the 40-byte reply header and what follows it for one job, stores it and posts the
// events up to and including 12 (done); true when done.
bool ReceiveReply(ByteSource& src, ContentSink& sink, std::uint32_t job);

}  // namespace hu::net
