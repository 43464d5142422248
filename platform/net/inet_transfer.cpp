// One HTTP exchange over libcurl's multi interface, driven by the thread that asks for data.
#include "platform/net/inet_transfer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/net/wininet.h"

namespace wce::net {

namespace {

// Body bytes held for the reader before the transfer is paused.
constexpr std::size_t kMaxBuffered = 256 * 1024;

std::mutex g_caMutex;
std::string g_caBundle;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// 0 and 0xFFFFFFFF mean no limit.
bool Unlimited(DWORD ms) { return ms == 0 || ms >= 0x7FFFFFFFu; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool IStartsWith(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower((unsigned char)s[i]) != std::tolower((unsigned char)prefix[i])) return false;
    return true;
}

}  // namespace

void SetCaBundle(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_caMutex);
    g_caBundle = path;
}

Transfer::Transfer(const TransferSpec& spec, const std::atomic<bool>* closed)
    : closed_(closed), secure_(spec.secure), timeouts_(spec.timeouts) {
    GlobalInit();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) {
        setupError_ = ERROR_NOT_ENOUGH_MEMORY;
        return;
    }
    CURL* e = easy_;
    errorText_[0] = 0;
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(e, CURLOPT_URL, spec.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https request never follows a redirect to plain http.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, spec.secure ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, spec.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard<std::mutex> lock(g_caMutex);
        if (!g_caBundle.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, g_caBundle.c_str());
    }
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!Unlimited(timeouts_.connect)) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts_.connect));
    if (spec.direct) curl_easy_setopt(e, CURLOPT_PROXY, "");
    if (!spec.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, spec.agent.c_str());
    if (!spec.referrer.empty()) curl_easy_setopt(e, CURLOPT_REFERER, spec.referrer.c_str());

    if (spec.verb == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (spec.verb == "GET" && !spec.hasBody) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        if (spec.verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, spec.verb.c_str());
        if (spec.hasBody || spec.verb == "POST") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(spec.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, spec.body.c_str());
            uploading_ = !spec.body.empty();
        }
    }
    for (const std::string& line : spec.headerLines) {
        curl_slist* next = curl_slist_append(headerList_, line.c_str());
        if (!next) {
            setupError_ = ERROR_NOT_ENOUGH_MEMORY;
            return;
        }
        headerList_ = next;
    }
    if (headerList_) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) setupError_ = ERROR_INTERNET_INTERNAL_ERROR;
}

Transfer::~Transfer() {
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    curl_slist_free_all(headerList_);
}

void Transfer::Wake() {
    if (multi_) curl_multi_wakeup(multi_);
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::size_t len = size * count;
    std::string_view raw(data, len);
    std::string_view line = Trim(raw);
    t->Touch();
    t->connected_ = true;
    if (IStartsWith(raw, "HTTP/")) {
        // A new response (interim, redirect or final) starts.
        t->headers_.clear();
        t->hasLocation_ = false;
        t->status_ = 0;
        std::size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            int code = 0;
            std::size_t i = sp + 1;
            for (; i < line.size() && i < sp + 4 && line[i] >= '0' && line[i] <= '9'; ++i) code = code * 10 + (line[i] - '0');
            t->status_ = code;
        }
    } else if (line.empty()) {
        // The end of one response's headers: final unless interim or a redirect being followed.
        bool interim = t->status_ >= 100 && t->status_ < 200;
        bool redirect = t->status_ >= 300 && t->status_ < 400 && t->hasLocation_;
        if (t->status_ != 0 && !interim && !redirect) t->headersDone_ = true;
    } else if ((raw[0] == ' ' || raw[0] == '\t') && !t->headers_.empty()) {
        t->headers_.back().second += " ";
        t->headers_.back().second += std::string(line);
    } else {
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string name(Trim(line.substr(0, colon)));
            if (IStartsWith(name, "Location") && name.size() == 8) t->hasLocation_ = true;
            t->headers_.emplace_back(std::move(name), std::string(Trim(line.substr(colon + 1))));
        }
    }
    return len;
}

size_t Transfer::OnData(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::size_t len = size * count;
    t->Touch();
    if (t->Available() >= kMaxBuffered) {
        t->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (t->readPos_ > 0 && t->readPos_ == t->buffer_.size()) {
        t->buffer_.clear();
        t->readPos_ = 0;
    }
    t->buffer_.append(data, len);
    return len;
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(self);
    if (t->closed_->load()) return 1;
    if (dlnow != t->lastDown_ || ulnow != t->lastUp_) {
        t->lastDown_ = dlnow;
        t->lastUp_ = ulnow;
        t->Touch();
    }
    if (t->uploading_ && ultotal > 0 && ulnow >= ultotal) t->uploading_ = false;
    return 0;
}

DWORD Transfer::Drive(const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    Touch();
    for (;;) {
        if (closed_->load()) return ERROR_INTERNET_OPERATION_CANCELLED;
        if (done() || finished_) return 0;
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) return ERROR_INTERNET_INTERNAL_ERROR;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                finished_ = true;
                result_ = msg->data.result;
            }
        }
        if (closed_->load()) return ERROR_INTERNET_OPERATION_CANCELLED;
        if (done() || finished_) return 0;
        if (!connected_) {
            curl_off_t pre = 0;
            if (curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pre) == CURLE_OK && pre > 0) {
                // The connection (and TLS handshake) is up: the send and receive limits apply from now.
                connected_ = true;
                Touch();
            }
        }
        int waitMs = 1000;
        if (connected_) {
            DWORD limit = uploading_ ? timeouts_.send : timeouts_.receive;
            if (!Unlimited(limit)) {
                auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity_).count();
                if (idle >= long(limit)) return ERROR_INTERNET_TIMEOUT;
                waitMs = int(std::min<long>(waitMs, long(limit) - idle));
            }
        }
        curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
    }
}

DWORD Transfer::WaitHeaders() {
    if (setupError_) return setupError_;
    DWORD err = Drive([this] { return headersDone_; });
    if (err) return err;
    if (headersDone_) return 0;
    return result_ == CURLE_OK ? ERROR_HTTP_INVALID_SERVER_RESPONSE : MapResult(result_);
}

DWORD Transfer::Read(void* out, DWORD n, DWORD* got) {
    *got = 0;
    if (n == 0) return 0;
    if (Available() == 0 && !finished_) {
        if (paused_) {
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
        DWORD err = Drive([this] { return Available() > 0; });
        if (err) return err;
    }
    if (Available() > 0) {
        std::size_t take = std::min<std::size_t>(n, Available());
        std::memcpy(out, buffer_.data() + readPos_, take);
        readPos_ += take;
        *got = DWORD(take);
        if (readPos_ == buffer_.size()) {
            buffer_.clear();
            readPos_ = 0;
        } else if (readPos_ >= 64 * 1024) {
            buffer_.erase(0, readPos_);
            readPos_ = 0;
        }
        return 0;
    }
    // The server ending before the announced length is the end of the body, as on the device. A
    // chunked body marks its own end with its last chunk: one that stops before it was cut, and is
    // no body.
    if (result_ == CURLE_OK || (result_ == CURLE_PARTIAL_FILE && !Chunked())) return 0;
    return MapResult(result_);
}

bool Transfer::Chunked() const {
    for (const auto& [name, value] : headers_) {
        if (name.size() != 17 || !IStartsWith(name, "Transfer-Encoding")) continue;
        for (std::size_t i = 0; i + 7 <= value.size(); ++i)
            if (IStartsWith(std::string_view(value).substr(i), "chunked")) return true;
    }
    return false;
}

DWORD Transfer::MapResult(CURLcode code) const {
    switch (code) {
    case CURLE_OK:
        return 0;
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_OUT_OF_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Only a redirect can lead to another scheme.
        return secure_ ? ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR : ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verify = 0;
        curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verify);
        // The name check comes after a good chain and reports itself in the error text
        // ("... subject name ... target host name"); the verifier's own mismatch results likewise.
        if (std::strstr(errorText_, "host name") || verify == 62 || verify == 64)
            return ERROR_INTERNET_SEC_CERT_CN_INVALID;
        if (verify == 9 || verify == 10) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
        return ERROR_INTERNET_INVALID_CA;
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return ERROR_INTERNET_CONNECTION_RESET;
    default:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

}  // namespace wce::net
