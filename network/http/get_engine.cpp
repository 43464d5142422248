// HttpGetEngine: downloads a URL into a file (with resume) or into the channel block.
#include "network/http/get_engine.h"

#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

#include "network/common/peer_check.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"

namespace hu::net {

// Downloads a URL by GET into a file, which can be resumed, or into a memory block, and reports
// percentages to the client on the way. Apply takes the settings from a request record, and Run
// repeats ToChannel or ToFile until one succeeds or fails in a way not worth repeating. Both
// connect through Open and pull chunks through ReadChunk; errors pass through Fail, which also
// closes the connection. The three internet handles are shared under handlesMu_, the cancel flag
// under cancelMu_. Run ends by restoring the default settings, so Apply is needed before each Run,
// and QuerySize belongs between the two.
const char16_t* const kGetReferer = u"http://www.vantelric.example/";
const char16_t* const kBrowserAgent = u"Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)";

namespace {
// ReadChunk asks for this many bytes without knowing the buffer's size, so a buffer passed to it
// must hold at least as many.
constexpr DWORD kChunk = 4096;

// The float step shows in the result: 29 of 100 becomes 0.28999999 and so 28, not 29. The value
// passes 100 when more than size has arrived.
std::uint32_t Percent(double count, double size) {
    // Single-precision division, then the hundredfold in double, truncated.
    float ratio = static_cast<float>(count) / static_cast<float>(size);
    double p = static_cast<double>(ratio) * 100.0;
    return p <= 0 ? 0u : static_cast<std::uint32_t>(p);
}
}  // namespace

HttpGetEngine::HttpGetEngine() = default;

HttpGetEngine::~HttpGetEngine() { CloseHandles(); }

// Zero fields select defaults: 10 ms pause, 15000 ms time-out, two attempts. Otherwise retries
// counts the repeats, so 3 means four attempts, and 1 gives two just as 0 does. A retries of
// 0xFFFFFFFF wraps to no attempts, which Run answers with kErrInternal.
void HttpGetEngine::Apply(const hu::ipc::HttpRequestRecord& rec) {
    pause_ = rec.pauseMs ? rec.pauseMs : 10;
    attempts_ = rec.retries ? static_cast<std::int32_t>(rec.retries + 1u) : 2;
    timeout_ = rec.timeoutMs ? rec.timeoutMs : 15000;
    sizeUnknown_ = rec.expectedSize == hu::ipc::kSizeUnknown;
    progressMsg_ = rec.messageBase + 1;
}

void HttpGetEngine::ResetSettings() {
    timeout_ = 15000;
    sizeUnknown_ = false;
    progressMsg_ = 0;
    pause_ = 10;
    attempts_ = 2;
}

void HttpGetEngine::Cancel() {
    std::lock_guard<std::mutex> g(cancelMu_);
    cancel_ = true;
}

// Reads the flag without clearing it; ToChannel and ToFile clear it when they start. They look at
// it after each stored chunk, so a cancel during a blocked read takes effect later.
bool HttpGetEngine::TakeCancel() {
    std::lock_guard<std::mutex> g(cancelMu_);
    return cancel_;
}

// The sink is called synchronously, so the download waits until the client has handled the
// message.
void HttpGetEngine::Progress(const ClientSink& client, std::uint32_t percent) {
    if (client) client(progressMsg_, percent, 0);
}

// Closes the request before its connection and the connection before its session. Setting the
// members to null lets this be called repeatedly. handlesMu_ is not recursive, so neither this nor
// Fail may be called with it held.
void HttpGetEngine::CloseHandles() {
    std::lock_guard<std::mutex> g(handlesMu_);
    if (request_) InternetCloseHandle(request_);
    if (connection_) InternetCloseHandle(connection_);
    if (session_) InternetCloseHandle(session_);
    request_ = connection_ = session_ = nullptr;
}

// The caller's GetLastError() is evaluated as an argument, before closing the handles can change
// it.
std::uint32_t HttpGetEngine::Fail(std::uint32_t code, DWORD error) {
    error_ = error;
    result_ = code;
    CloseHandles();
    return code;
}

// If the query fails, status_ keeps the 0 that Open put there, meaning that no status is known.
void HttpGetEngine::RecordStatus() {
    std::lock_guard<std::mutex> g(handlesMu_);
    if (!request_) return;
    DWORD v = 0, len = sizeof v;
    if (HttpQueryInfoW(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &v, &len, nullptr))
        status_ = static_cast<std::int32_t>(v);
}

// Returns 0 with the response headers received, or an error code with the handles closed. An HTTP
// error status still counts as success here; ToFile has CheckFileResponse judge it.
std::uint32_t HttpGetEngine::Open(const std::u16string& url, std::uint32_t requestType, std::uint32_t rangeStart) {
    using namespace hu::ipc;
    CloseHandles();
    status_ = 0;
    // InternetCrackUrlW copies into these buffers and fails when a part does not fit, so an
    // overlong host or path ends as kErrSessionOpen.
    WCHAR scheme[32], host[260], path[512];
    URL_COMPONENTSW uc{};
    uc.dwStructSize = sizeof uc;
    uc.lpszScheme = scheme;
    uc.dwSchemeLength = 32;
    uc.lpszHostName = host;
    uc.dwHostNameLength = 260;
    uc.lpszUrlPath = path;
    uc.dwUrlPathLength = 512;
    if (!InternetCrackUrlW(url.c_str(), 0, 0, &uc)) return Fail(kErrSessionOpen, GetLastError());
    bool secure = uc.nScheme == INTERNET_SCHEME_HTTPS;

    HINTERNET s = InternetOpenW(kBrowserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // Each handle goes into its member as soon as it exists, so that Fail closes it if a later
    // step goes wrong.
    if (!s) return Fail(kErrSessionOpen, GetLastError());
    { std::lock_guard<std::mutex> g(handlesMu_); session_ = s; }
    HINTERNET c = InternetConnectW(s, host, uc.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!c) return Fail(kErrConnect, GetLastError());
    { std::lock_guard<std::mutex> g(handlesMu_); connection_ = c; }
    // Every wait of the exchange (connecting, sending, the response to each send) is bounded by
    // the request's time-out, as each read is; the request handle takes them from the connection.
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        DWORD t = timeout_;
        if (!InternetSetOptionW(c, option, &t, sizeof t)) return Fail(kErrConnectTimeout, GetLastError());
    }

    const WCHAR* accept[] = {u"*/*", nullptr};
    const WCHAR* referer = (requestType == 2 || requestType == 5 || requestType == 7) ? kGetReferer : nullptr;
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_KEEP_CONNECTION | (secure ? INTERNET_FLAG_SECURE : 0u);
    HINTERNET r = HttpOpenRequestW(c, u"GET", path, nullptr, referer, accept, flags, 0);
    if (!r) return Fail(kErrRequestOpen, GetLastError());
    { std::lock_guard<std::mutex> g(handlesMu_); request_ = r; }
    Sleep(50);

    std::u16string range;
    // A start of 1000 gives "Range: bytes=1000-", from there to the end. With a start of 0 no
    // header is sent and the whole file is asked for.
    if (rangeStart != 0) range = u"Range: bytes=" + wce::FromUtf8(std::to_string(rangeStart)) + u"-\r\n";
    bool sent = false;
    DWORD err = 0;
    // Up to five sends follow each other directly, and err keeps the last failure. Each can wait
    // for the time-out, which multiplies the longest duration of an Open.
    for (int i = 0; i < 5 && !sent; ++i) {
        sent = HttpSendRequestW(r, range.empty() ? nullptr : range.c_str(), range.empty() ? 0 : DWORD(-1), nullptr, 0);
        if (!sent) err = GetLastError();
    }
    if (!sent) return Fail(kErrRequestSend, err);
    RecordStatus();
    return 0;
}

// Runs the blocking read on a helper thread so that the wait can be bounded by timeout_. Ok with
// *got at 0 is the end of the body. After TimedOut the handles are closed, and reading on needs a
// new Open.
HttpGetEngine::Read HttpGetEngine::ReadChunk(BYTE* buf, DWORD* got) {
    *got = 0;
    HINTERNET req;
    {
        // The lock covers only the copy of the handle: held during the read, it would keep
        // CloseHandles from ending that read.
        std::lock_guard<std::mutex> g(handlesMu_);
        req = request_;
    }
    if (!req) return Read::Failed;
    // Lives on this stack while the helper writes to it, so the helper must be joined on every way
    // out.
    struct Shared {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        BOOL ok = FALSE;
        DWORD n = 0;
        DWORD err = 0;
    } sh;
    std::thread helper([&] {
        DWORD n = 0;
        BOOL ok = InternetReadFile(req, buf, kChunk, &n);
        // The last error belongs to the thread, so it has to be fetched in the helper.
        DWORD err = ok ? 0 : GetLastError();
        std::lock_guard<std::mutex> g(sh.mu);
        sh.ok = ok;
        sh.n = n;
        sh.err = err;
        sh.done = true;
        sh.cv.notify_all();
    });
    bool finished;
    {
        std::unique_lock<std::mutex> lk(sh.mu);
        // The predicate covers a read that finished before the wait began, as well as spurious
        // wakeups.
        finished = sh.cv.wait_for(lk, std::chrono::milliseconds(timeout_), [&] { return sh.done; });
    }
    if (!finished) {
        // Closing the handles ends the helper's blocked read.
        CloseHandles();
        helper.join();
        error_ = ERROR_INTERNET_TIMEOUT;
        return Read::TimedOut;
    }
    helper.join();
    if (!sh.ok) {
        error_ = sh.err;
        // The library's own wait for data ends at the same time-out as ours.
        return sh.err == ERROR_INTERNET_TIMEOUT ? Read::TimedOut : Read::Failed;
    }
    *got = sh.n;
    return Read::Ok;
}

// On failure *length is left alone, so callers set it to 0 first. For a 206 answer the length is
// that of the part sent, not of the whole file.
bool HttpGetEngine::QueryLength(std::uint32_t* length, DWORD* error) {
    std::lock_guard<std::mutex> g(handlesMu_);
    DWORD v = 0, len = sizeof v;
    if (request_ && HttpQueryInfoW(request_, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &v, &len, nullptr)) {
        *length = v;
        return true;
    }
    *error = request_ ? GetLastError() : ERROR_INVALID_HANDLE;
    return false;
}

void HttpGetEngine::ClearCancel() {
    std::lock_guard<std::mutex> g(cancelMu_);
    cancel_ = false;
}

// size serves only for the percentage; the number of bytes received is not compared with it. The
// channel must have room for kChannelReplyMax bytes.
std::uint32_t HttpGetEngine::ToChannel(const std::u16string& url, std::uint32_t type, double size,
                                       const ClientSink& client, BYTE* channel, std::uint32_t* received) {
    using namespace hu::ipc;
    ClearCancel();
    if (Open(url, type, 0)) return Fail(kErrOpenOrSize, error_);
    std::vector<BYTE> buf(kChunk);
    std::uint32_t count = 0;
    for (;;) {
        DWORD got = 0;
        Read r = ReadChunk(buf.data(), &got);
        if (r != Read::Ok) {
            // With the size unknown, a failed or timed-out read ends the body and what arrived so
            // far is the result.
            if (sizeUnknown_) break;
            return Fail(r == Read::TimedOut ? kErrReadTimeout : kErrRead, error_);
        }
        std::uint64_t next = std::uint64_t(count) + got;
        Progress(client, Percent(static_cast<double>(next), size));
        if (got == 0) break;
        // Checked before the copy, so nothing is written past the limit; the 64-bit sum cannot
        // wrap.
        if (next > kChannelReplyMax) return Fail(kErrTooMuch, 0);
        std::memcpy(channel + count, buf.data(), got);
        count = static_cast<std::uint32_t>(next);
        *received = count;
        if (TakeCancel()) return Fail(kErrCancelled, 0);
        Sleep(pause_);
    }
    CloseHandles();
    return 0;
}

namespace {
// An open file handle closed when it goes out of scope (or earlier, by Close).
struct FileHandle {
    HANDLE h = INVALID_HANDLE_VALUE;
    FileHandle() = default;
    explicit FileHandle(HANDLE v) : h(v) {}
    // Copying is ruled out because two owners would close the same handle twice.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }
    bool Valid() const { return h != INVALID_HANDLE_VALUE; }
    void Close() {
        if (Valid()) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

// The file a restart writes while the old one stays in place: beside the target, named after it
// and this process.
std::u16string RestartFileFor(const std::u16string& path) {
    // For x.bin in process 412 this gives x.bin.412.dl, so two processes restarting the same
    // target do not share a file.
    return path + u"." + wce::FromUtf8(std::to_string(GetCurrentProcessId())) + u".dl";
}
}  // namespace

// Returns 0 when the body may be received, otherwise the code for Fail. On success *length is what
// the body must reach, with 0 for unannounced, which is possible only while the size is unknown.
std::uint32_t HttpGetEngine::CheckFileResponse(std::uint32_t start, std::uint32_t size, std::uint32_t resume,
                                               std::uint32_t* length, DWORD* error) {
    using namespace hu::ipc;
    *length = 0;
    *error = 0;
    if (sizeUnknown_) {
        // Nothing to compare the length with; an error page is still not the file.
        if (status_ < 200 || status_ > 299) return status_ > 0 ? static_cast<std::uint32_t>(status_) : kErrOpenOrSize;
        // The whole file in answer to a range request would land after the kept part.
        if (start > 0 && status_ != 206) return kErrRangeIgnored;
        // A length the server announces all the same is what the body must reach (0: none).
        DWORD ignored = 0;
        if (!QueryLength(length, &ignored)) *length = 0;
        return 0;
    }
    DWORD err = 0;
    // A missing length header is not a query error; it goes on with a length of 0 to the next
    // check.
    if (!QueryLength(length, &err) && err != ERROR_HTTP_HEADER_NOT_FOUND) {
        *error = err;
        return kErrLengthMismatch;
    }
    if (*length == 0) return status_ >= 200 && status_ <= 299 ? kErrNoLength : static_cast<std::uint32_t>(status_);
    if (resume) {
        // With 400 bytes kept of 1000, a resumed answer must announce 600. A server that ignores
        // the range answers 200 with 1000, and 1400 does not match.
        if (std::uint64_t(start) + *length != size) return status_ == 200 ? kErrRangeIgnored : kErrResumeMismatch;
    } else if (*length != size) {
        return kErrLengthMismatch;
    }
    return 0;
}

// Expects out to stand at start already. Success leaves the internet handles open for ToFile to
// close; a failure closes them, but not the file.
std::uint32_t HttpGetEngine::ReceiveIntoFile(HANDLE out, std::uint32_t start, std::uint32_t size,
                                             std::uint32_t length, const ClientSink& client,
                                             std::uint32_t* received) {
    using namespace hu::ipc;
    std::vector<BYTE> buf(kChunk);
    // count is the position in the file, for the percentage; got_total is what this response
    // brought, for completeness. After 100 bytes from a start of 400 in 1000, the client hears 50
    // while *received is 100.
    std::uint64_t count = start, got_total = 0;
    for (;;) {
        DWORD got = 0;
        Read r = ReadChunk(buf.data(), &got);
        if (r != Read::Ok) {
            // With the size unknown the end of the data is the end of the body, unless the server
            // announced more than came, or the read failed: a body cut short (a chunked one without
            // its last chunk, a connection broken midway) is never taken for the file.
            if (sizeUnknown_ && r == Read::Failed) return Fail(kErrShort, error_);
            // The read timed out: with no announced length the comparison cannot hold, and the
            // body ends here.
            if (sizeUnknown_) return got_total < length ? Fail(kErrShort, 0) : 0;
            return Fail(r == Read::TimedOut ? kErrReadTimeout : kErrRead, error_);
        }
        count += got;
        got_total += got;
        *received = static_cast<std::uint32_t>(got_total);
        Progress(client, sizeUnknown_ ? 1u : Percent(static_cast<double>(count), size));
        if (got == 0) {
            // The body is complete only when everything announced arrived.
            if (got_total >= length) return 0;
            return Fail(kErrShort, 0);
        }
        DWORD written = 0;
        if (!WriteFile(out, buf.data(), got, &written, nullptr) || written != got) return Fail(kErrLocalFile, GetLastError());
        // Checked after the write, so the chunk stays in the file. A cancel during the last chunk
        // still wins over completion.
        if (TakeCancel()) return Fail(kErrCancelled, 0);
        if (!sizeUnknown_) {
            // Stops at the announced length without another read, which on a kept connection could
            // wait for nothing.
            if (got_total == length) return 0;
            if (got_total > length) return Fail(kErrTooMuch, 0);
        }
        Sleep(pause_);
    }
}

std::uint32_t HttpGetEngine::ToFile(const std::u16string& url, std::uint32_t type, const std::u16string& path,
                                    std::uint32_t size, const ClientSink& client, std::uint32_t resume,
                                    std::uint32_t* received) {
    using namespace hu::ipc;
    ClearCancel();
    if (!WritablePath(path)) return Fail(kErrLocalFile, ERROR_ACCESS_DENIED);
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD kept = 0;
    if (file.Valid()) {
        kept = GetFileSize(file.h, nullptr);
        if (kept == INVALID_FILE_SIZE) kept = 0;
    } else {
        // CREATE_ALWAYS empties a file, so it is used only after opening an existing one has
        // failed.
        file.h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!file.Valid()) return Fail(kErrLocalFile, GetLastError());
    }

    // With 400 bytes kept of 1000, a resume starts at 400 and a plain request at 0. A file that
    // already has the full size or more is fetched again from 0.
    std::uint32_t start = 0;
    if (kept >= size) start = 0;
    else if (resume) start = kept;
    // Replaces Open's detailed code with a common one but keeps its system error.
    if (Open(url, type, start)) return Fail(kErrOpenOrSize, error_);

    // The response is checked before the file is touched: a refused answer leaves it as it was.
    std::uint32_t length = 0;
    DWORD err = 0;
    if (std::uint32_t bad = CheckFileResponse(start, size, resume, &length, &err)) return Fail(bad, err);
    if (start > 0 && !sizeUnknown_) Progress(client, Percent(start, size));

    if (start > 0 || kept == 0) {
        // Continue after the kept part, or fill the new (or empty) file: what arrives stays, so
        // that a later request can resume from it.
        SetFilePointer(file.h, static_cast<LONG>(start), nullptr, FILE_BEGIN);
        if (start == 0) SetEndOfFile(file.h);
        std::uint32_t r = ReceiveIntoFile(file.h, start, size, length, client, received);
        if (r == 0) CloseHandles();
        return r;
    }

    // Starting over on a file that has content: the new body goes beside it and replaces it only
    // when complete, so a failed or cancelled restart leaves the old file whole.
    const std::u16string restart = RestartFileFor(path);
    FileHandle out(CreateFileW(restart.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.Valid()) return Fail(kErrLocalFile, GetLastError());
    std::uint32_t r = ReceiveIntoFile(out.h, 0, size, length, client, received);
    // Unflushed data counts as a failure here, before the old file is overwritten.
    if (r == 0 && !FlushFileBuffers(out.h)) r = Fail(kErrLocalFile, GetLastError());
    // Both handles must be closed before the copy: out was opened without sharing, and file lets
    // others read but not write.
    out.Close();
    file.Close();
    if (r == 0 && !CopyFileW(restart.c_str(), path.c_str(), FALSE)) r = Fail(kErrLocalFile, GetLastError());
    // Deleted after a failure too, so the next attempt starts from the old file, not from this
    // partial one.
    DeleteFileW(restart.c_str());
    if (r == 0) CloseHandles();
    return r;
}

// An empty localPath selects the channel, which must then not be null. In a resumed file download
// each attempt measures the file again and so continues after what the previous one wrote.
std::uint32_t HttpGetEngine::Run(const std::u16string& url, const std::u16string& localPath,
                                 std::uint32_t expectedSize, const ClientSink& client, std::uint32_t* received,
                                 std::uint32_t requestType, std::uint32_t resume, BYTE* channel) {
    using namespace hu::ipc;
    std::uint32_t dummy = 0;
    if (!received) received = &dummy;
    *received = 0;
    error_ = 0;
    status_ = 0;
    std::uint32_t result = kErrInternal;
    bool toChannel = localPath.empty();
    if (attempts_ > 0 && (!toChannel || channel)) {
        for (std::int32_t i = 0; i < attempts_; ++i) {
            *received = 0;
            result = toChannel ? ToChannel(url, requestType, static_cast<double>(expectedSize), client, channel, received)
                               : ToFile(url, requestType, localPath, expectedSize, client, resume, received);
            // A read time-out is not repeated, which limits how long a silent server can hold the
            // caller.
            if (result == 0 || result == kErrCancelled || result == kErrReadTimeout) break;
            if (toChannel && result == kErrTooMuch) break;
        }
    }
    // Fail has set result_ for a failed attempt, and a later success must replace that.
    result_ = result;
    ResetSettings();
    return result;
}

// Makes one try more than attempts_, three by default, and closes each without reading the body. A
// return of 0 means either failure or an announced length of 0. The settings stay in place for the
// Run that follows.
std::uint32_t HttpGetEngine::QuerySize(const std::u16string& url, std::uint32_t requestType) {
    if (attempts_ == -1) return 0;
    for (std::int32_t i = 0; i < attempts_ + 1; ++i) {
        if (Open(url, requestType, 0) != 0) continue;
        std::uint32_t v = 0;
        DWORD err = 0;
        bool ok = QueryLength(&v, &err);
        if (!ok) error_ = err;
        CloseHandles();
        if (ok) return v;
    }
    return 0;
}

}  // namespace hu::net
