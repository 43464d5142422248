// HttpPostEngine: one request with a fixed header block, its reply collected for the channel block.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/ipc/http_record.h"
#include "platform/net/wininet.h"

namespace hu::net {

class HttpPostEngine {
public:
    HttpPostEngine() = default;
    ~HttpPostEngine();
    HttpPostEngine(const HttpPostEngine&) = delete;
    HttpPostEngine& operator=(const HttpPostEngine&) = delete;

    void Apply(const hu::ipc::HttpRequestRecord& rec);
    // Sends the request and collects the reply (at most 8188 bytes) into reply; true on success,
    // else Result() tells why. The exchange runs on a worker abandoned after the time-out.
    bool Run(const std::string& body, BYTE* reply, const std::string& url, bool json);

    std::uint32_t Result() const { return result_; }
    std::int32_t Status() const { return status_; }
    DWORD LastError() const { return error_; }
    std::uint32_t ReplyLength() const { return replyLength_; }
    // The header block as it is sent (exposed for tests).
    std::string HeaderBlock() const;

private:
    bool Open();
    bool Send();
    bool ReadReply();
    void CloseHandles();
    void Record(std::uint32_t code, DWORD error);
    std::string MakeAuthKey() const;

    std::mutex mu_;  // guards the handles and the outcome fields shared with the worker
    HINTERNET session_ = nullptr, connection_ = nullptr, request_ = nullptr;
    bool secure_ = false;
    std::string url_;
    bool sendAsGet_ = false;
    bool clearCookie_ = false;
    bool authHeaders_ = false;
    DWORD timeout_ = 15000;
    DWORD pause_ = 10;
    bool json_ = false;
    std::string body_;
    BYTE* reply_ = nullptr;
    std::uint32_t replyLength_ = 0;
    std::int32_t status_ = 0;
    DWORD error_ = 0;
    std::uint32_t result_ = 0;
};

// Converts one reply chunk: LF becomes CR LF, then the two characters backslash n become CR LF.
std::string ConvertReplyChunk(const char* data, std::size_t n);

// The request header block: accept, cache, agent, language, connection, content type, the body's
// length and (kind 8032) the authentication lines.
std::string BuildPostHeaders(bool json, std::size_t bodyLength, const std::string& authKey);

}  // namespace hu::net
