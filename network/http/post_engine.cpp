// HttpPostEngine: one request with a fixed header block, its reply collected for the channel block.
#include "network/http/post_engine.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <thread>

#include "network/common/channel.h"
#include "network/http/get_engine.h"
#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"

namespace hu::net {

// Sends one HTTP request on a worker thread and leaves the converted reply in the caller's buffer.
// Apply loads the record's settings; Run then clears the last outcome and starts a worker that
// goes through Open, Send and ReadReply, each only if the one before succeeded. Run waits for the
// worker's event and, on time-out, closes the handles to end a blocked call. Both threads reach
// the handles and outcome fields under mu_, while the URL, body and reply pointer are set before
// the worker starts.
std::string ConvertReplyChunk(const char* data, std::size_t n) {
    std::string a;
    a.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        if (data[i] == '\n') a += "\r\n";
        else a += data[i];
    }
    std::string b;
    b.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == '\\' && i + 1 < a.size() && a[i + 1] == 'n') {
            b += "\r\n";
            ++i;
        } else {
            b += a[i];
        }
    }
    return b;
}

std::string BuildPostHeaders(bool json, std::size_t bodyLength, const std::string& authKey) {
    std::string h = "Accept: */*\r\n"
                    "Cache-Control: no_cache\r\n"
                    "User-Agent: Orvex\r\n"
                    "Accept-Language: UTF-16\r\n"
                    "Connection: Keep-Alive\r\n";
    h += json ? "Content-Type : application/json; charset=utf-8\r\n" : "Content-type: application/x-www-form-urlencoded\r\n";
    if (bodyLength) h += "Content-Length: " + std::to_string(bodyLength) + "\r\n\n";
    // An empty key means no authentication lines; HeaderBlock passes one unless the record's kind
    // asks for them.
    if (!authKey.empty()) h += "API-AuthKey: " + authKey + "\r\nsource: PND\r\n";
    if (h.size() > 255) h.resize(255);
    return h;
}

HttpPostEngine::~HttpPostEngine() { CloseHandles(); }

// A zero time-out or pause selects the default, 15000 ms or 10 ms. Run does not reset these
// settings, so they hold until the next Apply.
void HttpPostEngine::Apply(const hu::ipc::HttpRequestRecord& rec) {
    sendAsGet_ = rec.postMethod == 0;
    clearCookie_ = rec.kind == hu::ipc::kKindClearCookie;
    authHeaders_ = rec.kind == hu::ipc::kKindAuthHeaders;
    timeout_ = rec.timeoutMs ? rec.timeoutMs : 15000;
    pause_ = rec.pauseMs ? rec.pauseMs : 10;
    json_ = rec.jsonBody != 0;
}

// Closes children before parents: request, connection, session. Nulling the fields makes a
// repeated call harmless, which matters because Run and the worker both call this. It locks mu_,
// which is not recursive, so a caller must not hold it.
void HttpPostEngine::CloseHandles() {
    std::lock_guard<std::mutex> g(mu_);
    if (request_) InternetCloseHandle(request_);
    if (connection_) InternetCloseHandle(connection_);
    if (session_) InternetCloseHandle(session_);
    request_ = connection_ = session_ = nullptr;
}

// Code and error change under one lock, so they stay a matching pair. Like CloseHandles, it must
// be called without mu_ held.
void HttpPostEngine::Record(std::uint32_t code, DWORD error) {
    std::lock_guard<std::mutex> g(mu_);
    result_ = code;
    error_ = error;
}

// The result has 23 characters for a four-digit year: 14 digits of date and time, an x, and eight
// random digits. The lower bound of 10000000 keeps the random part at eight digits without
// padding.
std::string HttpPostEngine::MakeAuthKey() const {
    // Local date and time, then pseudo-random digits from a clock-seeded generator.
    SYSTEMTIME st{};
    GetLocalTime(&st);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u%02u%02u%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    std::mt19937 gen(static_cast<unsigned>(GetTickCount() ^ static_cast<unsigned>(std::time(nullptr))));
    std::uniform_int_distribution<unsigned> d(10000000u, 99999999u);
    return std::string(stamp) + "x" + std::to_string(d(gen));
}

// The length comes from body_, so the block fits a request only once Run has stored its body.
std::string HttpPostEngine::HeaderBlock() const {
    return BuildPostHeaders(json_, body_.size(), authHeaders_ ? MakeAuthKey() : std::string());
}

bool HttpPostEngine::Open() {
    using namespace hu::ipc;
    char scheme[32], host[260], path[512];
    URL_COMPONENTSA uc{};
    uc.dwStructSize = sizeof uc;
    uc.lpszScheme = scheme;
    uc.dwSchemeLength = 32;
    uc.lpszHostName = host;
    uc.dwHostNameLength = 260;
    uc.lpszUrlPath = path;
    uc.dwUrlPathLength = 512;
    // Nothing is open yet at this point, so this failure only records its code and has no handles
    // to close.
    if (!InternetCrackUrlA(url_.c_str(), 0, 0, &uc)) {
        Record(kErrSessionOpen, GetLastError());
        return false;
    }
    secure_ = uc.nScheme == INTERNET_SCHEME_HTTPS;
    std::string agent = wce::ToUtf8(kBrowserAgent);
    HINTERNET s = InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // The error is read before CloseHandles runs, because closing handles could overwrite the
    // thread's last error.
    auto fail = [&](std::uint32_t code) {
        Record(code, GetLastError());
        CloseHandles();
        return false;
    };
    if (!s) return fail(kErrSessionOpen);
    {
        // The handle is stored as soon as it exists, so that a time-out in Run can close it while
        // the next call is still blocked.
        std::lock_guard<std::mutex> g(mu_);
        session_ = s;
    }
    HINTERNET c = InternetConnectA(s, host, uc.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!c) return fail(kErrConnect);
    {
        std::lock_guard<std::mutex> g(mu_);
        connection_ = c;
    }
    // This is the same limit that Run applies to the whole exchange.
    DWORD t = timeout_;
    if (!InternetSetOptionA(c, INTERNET_OPTION_CONNECT_TIMEOUT, &t, sizeof t)) return fail(kErrConnectTimeout);
    const char* accept[] = {"*/*", nullptr};
    const char* verb = sendAsGet_ ? "GET" : "POST";
    const char* version = (sendAsGet_ || secure_) ? "HTTP/1.0" : nullptr;
    // The secure flags ask to ignore a certificate name mismatch; the layer keeps the check on.
    DWORD flags = secure_ ? 0x84C01000u : 0xA0000000u;
    HINTERNET r = HttpOpenRequestA(c, verb, path, version, nullptr, (sendAsGet_ || secure_) ? accept : nullptr, flags, 0);
    if (!r) return fail(kErrRequestOpen);
    std::lock_guard<std::mutex> g(mu_);
    request_ = r;
    return true;
}

// The handle is copied under the lock but used outside it. Holding mu_ during the blocking send
// would keep Run's CloseHandles from ending it.
bool HttpPostEngine::Send() {
    HINTERNET r;
    {
        std::lock_guard<std::mutex> g(mu_);
        r = request_;
    }
    std::string headers = HeaderBlock();
    void* body = body_.empty() ? nullptr : body_.data();
    if (!r || !HttpSendRequestA(r, headers.c_str(), DWORD(headers.size()), body, DWORD(body_.size()))) {
        Record(hu::ipc::kErrRequestSend, GetLastError());
        CloseHandles();
        return false;
    }
    DWORD v = 0, len = sizeof v;
    // The status is only noted, not judged: after a 404 the body is still read and Run can return
    // true. If the query fails, status_ keeps the 0 set by Run.
    if (HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &v, &len, nullptr)) {
        std::lock_guard<std::mutex> g(mu_);
        status_ = static_cast<std::int32_t>(v);
    }
    return true;
}

// The reply grows in a local string and reaches reply_ only at the end, so one that is too long
// leaves the caller's buffer untouched.
bool HttpPostEngine::ReadReply() {
    HINTERNET r;
    {
        std::lock_guard<std::mutex> g(mu_);
        r = request_;
        replyLength_ = 0;
    }
    std::vector<char> chunk(4096);
    std::string reply;
    for (;;) {
        DWORD got = 0;
        if (!r || !InternetReadFile(r, chunk.data(), DWORD(chunk.size()), &got)) break;
        // A successful read of zero bytes marks the end of the body.
        if (got == 0) break;
        std::string conv = ConvertReplyChunk(chunk.data(), got);
        // The limit applies to the converted size, which can be double what was read: a chunk of
        // 4096 line feeds becomes 8192 bytes and is refused even as the first chunk.
        if (reply.size() + conv.size() > hu::ipc::kChannelReplyMax) {
            CloseHandles();
            Record(hu::ipc::kErrReplyTooLong, 0);
            return false;
        }
        reply += conv;
        // These pauses count towards Run's time-out.
        Sleep(pause_);
    }
    CloseHandles();
    std::lock_guard<std::mutex> g(mu_);
    // The transfer thread reads the buffer only after the worker has ended.
    std::memcpy(reply_, reply.data(), reply.size());
    replyLength_ = static_cast<std::uint32_t>(reply.size());
    return true;
}

// The reply buffer needs room for kChannelReplyMax bytes. Both ways out join the worker, so it
// does not use the buffer or this object after Run returns.
bool HttpPostEngine::Run(const std::string& body, BYTE* reply, const std::string& url, bool json) {
    CloseHandles();
    {
        std::lock_guard<std::mutex> g(mu_);
        status_ = 0;
        error_ = 0;
        result_ = 0;
        replyLength_ = 0;
    }
    body_ = body;
    url_ = url;
    reply_ = reply;
    // The argument replaces the value Apply took from the record.
    json_ = json;

    struct Worker {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        bool ok = false;
        ~Worker() { CloseHandle(done); }
    };
    auto w = std::make_shared<Worker>();
    std::thread worker([this, w] {
        bool ok = false;
        // An exception leaving a thread function would terminate the process, so it becomes a
        // result code here.
        try {
            ok = Open() && Send() && ReadReply();
        } catch (...) {
            Record(hu::ipc::kErrInternal, 0);
            ok = false;
        }
        CloseHandles();
        // The result is stored before the event is set, so Run finds it complete when the wait
        // ends.
        w->ok = ok;
        SetEvent(w->done);
    });
    if (WaitForSingleObject(w->done, timeout_) != WAIT_OBJECT_0) {
        // Closing the handles ends the worker's blocked call.
        CloseHandles();
        worker.join();
        std::lock_guard<std::mutex> g(mu_);
        // A code the worker recorded itself is kept, such as that of a send that failed when its
        // handle was closed. The time-out is entered only if there is none.
        if (result_ == 0) {
            result_ = hu::ipc::kErrRequestSend;
            error_ = ERROR_INTERNET_TIMEOUT;
        }
        // The worker may still have copied a reply between the time-out and the join; a zero
        // length keeps it from counting.
        replyLength_ = 0;
        return false;
    }
    worker.join();
    // This follows any exchange that ended in time, including a failed one, but not a time-out.
    if (clearCookie_) {
        SharedBlock cookie;
        if (cookie.Open(hu::ipc::kCookieBlockName, hu::ipc::kCookieBlockSize))
            std::memset(cookie.Data(), 0, hu::ipc::kCookieBlockSize);
    }
    return w->ok;
}

}  // namespace hu::net
