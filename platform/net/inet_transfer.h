// One HTTP exchange driven through libcurl on the calling thread: headers, buffered body, time-outs.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/types.h"
#include "platform/net/net_testing.h"

namespace wce::net {

struct Timeouts {
    DWORD connect = 60000;
    DWORD send = 30000;
    DWORD receive = 30000;
};

struct TransferSpec {
    std::string url;
    std::string verb;
    bool http10 = false;
    bool secure = false;
    bool direct = false;  // no proxy
    std::string agent;
    std::string referrer;
    std::vector<std::string> headerLines;  // "Name: value", or "Name:" to suppress a default
    bool hasBody = false;
    std::string body;
    Timeouts timeouts;
};

class Transfer {
public:
    // closed: set by another thread to end the transfer; the transfer only reads it.
    Transfer(const TransferSpec& spec, const std::atomic<bool>* closed);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // 0 when created well, else a system error code.
    DWORD SetupError() const { return setupError_; }
    // Runs the exchange until the final response's headers are in. 0 or an error code.
    DWORD WaitHeaders();
    // Reads up to n body bytes (waiting for the first). 0 (with *got 0 at the end) or an error.
    DWORD Read(void* out, DWORD n, DWORD* got);
    // Interrupts a wait of the thread running the transfer (safe from any thread).
    void Wake();

    int Status() const { return status_; }
    // Headers of the final response, in arrival order.
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnData(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
    DWORD Drive(const std::function<bool()>& done);
    DWORD MapResult(CURLcode code) const;
    // Whether the final response's body is chunked (its Transfer-Encoding names "chunked").
    bool Chunked() const;
    void Touch() { lastActivity_ = std::chrono::steady_clock::now(); }
    std::size_t Available() const { return buffer_.size() - readPos_; }

    const std::atomic<bool>* closed_;
    bool secure_;
    Timeouts timeouts_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headerList_ = nullptr;
    DWORD setupError_ = 0;
    char errorText_[CURL_ERROR_SIZE];

    bool headersDone_ = false;
    bool finished_ = false;
    CURLcode result_ = CURLE_OK;
    bool paused_ = false;
    bool connected_ = false;
    bool uploading_ = false;
    int status_ = 0;
    bool hasLocation_ = false;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string buffer_;
    std::size_t readPos_ = 0;
    curl_off_t lastDown_ = 0, lastUp_ = 0;
    std::chrono::steady_clock::time_point lastActivity_;
};


}  // namespace wce::net
