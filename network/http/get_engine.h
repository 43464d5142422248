// HttpGetEngine: downloads a URL into a file (with resume) or into the channel block.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/ipc/http_record.h"
#include "network/http/client_sink.h"
#include "platform/net/wininet.h"

namespace hu::net {

class HttpGetEngine {
public:
    HttpGetEngine();
    ~HttpGetEngine();
    HttpGetEngine(const HttpGetEngine&) = delete;
    HttpGetEngine& operator=(const HttpGetEngine&) = delete;

    // Takes time-out, pause, attempts, size-unknown and progress message from the record.
    void Apply(const hu::ipc::HttpRequestRecord& rec);
    // The whole download with retries; 0 or a result code. channel is the 8192-byte block (body
    // from offset 0) used when localPath is empty.
    std::uint32_t Run(const std::u16string& url, const std::u16string& localPath, std::uint32_t expectedSize,
                      const ClientSink& client, std::uint32_t* received, std::uint32_t requestType,
                      std::uint32_t resume, BYTE* channel);
    // The size the server announces, or 0.
    std::uint32_t QuerySize(const std::u16string& url, std::uint32_t requestType);
    void Cancel();

    std::int32_t LastStatus() const { return status_; }
    DWORD LastError() const { return error_; }
    std::int32_t Attempts() const { return attempts_; }
    DWORD TimeoutMs() const { return timeout_; }
    DWORD PauseMs() const { return pause_; }

private:
    enum class Read { Ok, TimedOut, Failed };
    std::uint32_t Open(const std::u16string& url, std::uint32_t requestType, std::uint32_t rangeStart);
    Read ReadChunk(BYTE* buf, DWORD* got);
    std::uint32_t ToChannel(const std::u16string& url, std::uint32_t type, double size, const ClientSink& client,
                            BYTE* channel, std::uint32_t* received);
    std::uint32_t ToFile(const std::u16string& url, std::uint32_t type, const std::u16string& path, std::uint32_t size,
                         const ClientSink& client, std::uint32_t resume, std::uint32_t* received);
    // The status and length checks of a file download, before the file is touched; 0 or the code.
    std::uint32_t CheckFileResponse(std::uint32_t start, std::uint32_t size, std::uint32_t resume,
                                    std::uint32_t* length, DWORD* error);
    // Reads the body into an open file until it is complete; 0 or the code.
    std::uint32_t ReceiveIntoFile(HANDLE out, std::uint32_t start, std::uint32_t size, std::uint32_t length,
                                  const ClientSink& client, std::uint32_t* received);
    void ClearCancel();
    // Content-Length of the open request; false with the error when missing or not a number.
    bool QueryLength(std::uint32_t* length, DWORD* error);
    std::uint32_t Fail(std::uint32_t code, DWORD error);
    void RecordStatus();
    void CloseHandles();
    bool TakeCancel();
    void ResetSettings();
    void Progress(const ClientSink& client, std::uint32_t percent);

    std::mutex handlesMu_;
    HINTERNET session_ = nullptr, connection_ = nullptr, request_ = nullptr;
    UINT progressMsg_ = 0;
    std::int32_t attempts_ = 1;
    DWORD timeout_ = 15000;
    DWORD pause_ = 0;
    bool sizeUnknown_ = false;
    std::mutex cancelMu_;
    bool cancel_ = false;
    std::int32_t status_ = 0;
    DWORD error_ = 0;
    std::uint32_t result_ = 0;
};

// The fixed Referer of request types 2, 5 and 7.
extern const char16_t* const kGetReferer;
extern const char16_t* const kBrowserAgent;

}  // namespace hu::net
