// WinInet sessions, connections and requests: open, send, query headers and read the body.
#include <curl/curl.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/net/inet_objects.h"
#include "platform/net/inet_url.h"
#include "platform/net/wininet.h"

using namespace wce::net;

namespace {

// Implements the WinInet HTTP calls over libcurl-based transfers. The W entry points convert text
// to UTF-8, the A ones pass bytes unchanged, and both forms share one implementation. A session
// leads to a connection and then a request, or straight to a request through OpenUrl, each
// registered in the handle table. Send builds a TransferSpec, starts a Transfer and waits for its
// headers; header queries and body reads work only once that has succeeded. A request's io mutex
// lets one send, query or read run at a time, while wakeMu lets a close on another thread
// interrupt it.
std::string Str(LPCSTR s) { return s ? std::string(s) : std::string(); }
std::string Str(LPCWSTR s) { return s ? wce::ToUtf8(s) : std::string(); }

BOOL Fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

HINTERNET FailNull(DWORD err) {
    SetLastError(err);
    return nullptr;
}

// The kind check is what makes the static cast valid. FindInet has already set the error for an
// unknown handle. The returned shared pointer keeps the object alive even if another thread closes
// the handle during the call.
template <class T>
std::shared_ptr<T> FindAs(HINTERNET h, InetKind kind) {
    auto obj = FindInet(h);
    if (!obj) return nullptr;
    if (obj->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(obj);
}

bool TokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower is undefined for negative char values, which bytes from 0x80
    // up can be.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits a caller's header block into checked "Name: value" lines. Each CR or LF ends a line, so
// no line can smuggle another header; a space before the colon is dropped. The body's framing is
// the layer's: Content-Length and Transfer-Encoding lines are left out.
DWORD ParseHeaderBlock(const std::string& block, std::vector<std::string>* lines, bool* hasContentType) {
    std::size_t pos = 0;
    // When no line end is left, end becomes the size and pos goes one past it, which stops the
    // loop. The empty line between a CR and its LF is skipped below.
    while (pos <= block.size()) {
        std::size_t end = block.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = block.size();
        std::string_view line = Trim(std::string_view(block).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        std::size_t colon = line.find(':');
        // A folded continuation line without a colon fails here too, since each line must be a
        // header of its own.
        if (colon == std::string_view::npos) return ERROR_HTTP_INVALID_HEADER;
        std::string_view name = Trim(line.substr(0, colon));
        std::string_view value = Trim(line.substr(colon + 1));
        if (name.empty()) return ERROR_HTTP_INVALID_HEADER;
        for (char c : name)
            if (!TokenChar(c)) return ERROR_HTTP_INVALID_HEADER;
        // Tabs and bytes from 0x80 up pass, so UTF-8 values are accepted; other control characters
        // fail the whole block.
        for (unsigned char c : value)
            if ((c < 0x20 && c != '\t') || c == 0x7F) return ERROR_HTTP_INVALID_HEADER;
        if (IEquals(name, "Content-Length") || IEquals(name, "Transfer-Encoding")) continue;
        // Only ever set to true, so the caller must start it at false.
        if (IEquals(name, "Content-Type")) *hasContentType = true;
        std::string out(name);
        out += ": ";
        out += value;
        lines->push_back(std::move(out));
    }
    return 0;
}

BOOL Send(HINTERNET handle, const std::string& headers, const void* optional, DWORD optionalLength) {
    auto req = FindAs<Request>(handle, InetKind::Request);
    if (!req) return FALSE;
    if (optionalLength != 0 && optional == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    TransferSpec spec;
    bool hasContentType = false;
    std::vector<std::string> extra;
    // Parsed before the lock and before the old transfer is replaced, so a bad header block leaves
    // an earlier response readable.
    if (DWORD err = ParseHeaderBlock(headers, &extra, &hasContentType)) return Fail(err);

    // Held until the headers are in, so a query or read on the same request waits for them.
    // Closing does not take this lock and can still cancel the wait.
    std::lock_guard<std::mutex> io(req->io);
    spec.url = std::string(req->secure ? "https://" : "http://");
    if (req->host.find(':') != std::string::npos) {
        spec.url += '[';
        spec.url += req->host;
        spec.url += ']';
    } else {
        spec.url += req->host;
    }
    spec.url += ':';
    spec.url += std::to_string(req->port);
    spec.url += req->object;
    spec.verb = req->verb;
    spec.http10 = req->http10;
    spec.secure = req->secure;
    spec.direct = req->direct;
    spec.agent = req->agent;
    spec.referrer = req->referrer;
    {
        // InternetSetOption writes the timeouts under mu, so they are copied under it. The copy
        // means later changes apply to the next send, not this one.
        std::lock_guard<std::mutex> lock(req->mu);
        spec.timeouts = req->timeouts;
    }
    // A zero length means no body at all, even when the optional pointer is set.
    spec.hasBody = optionalLength != 0;
    if (spec.hasBody) spec.body.assign(static_cast<const char*>(optional), optionalLength);
    if (req->sendAccept) {
        std::string accept = "Accept: ";
        for (std::size_t i = 0; i < req->accept.size(); ++i) accept += (i ? ", " : "") + req->accept[i];
        spec.headerLines.push_back(accept);
    } else {
        spec.headerLines.push_back("Accept:");
    }
    // Suppresses libcurl's own Expect: 100-continue, which would put a pause between the headers
    // and a larger body.
    spec.headerLines.push_back("Expect:");
    // Keeps libcurl from labelling a POST body as form data when the caller named no type.
    if (!hasContentType) spec.headerLines.push_back("Content-Type:");
    for (auto& l : extra) spec.headerLines.push_back(l);

    // The transfer gets a pointer to the request's closed flag, so it must not outlive the
    // request.
    auto xfer = std::make_unique<Transfer>(spec, &req->closed);
    {
        // Request::Wake reads xfer under wakeMu from the closing thread, so the swap, which also
        // destroys the previous transfer, happens under it. Clearing sent makes queries and reads
        // fail if this send does.
        std::lock_guard<std::mutex> lock(req->wakeMu);
        req->xfer = std::move(xfer);
        req->sent = false;
    }
    // This check must follow the swap. A closer sets closed and then calls Wake: if Wake ran
    // before the swap it missed the new transfer, but the flag is already visible here; if it runs
    // later it finds the transfer.
    if (req->closed) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    // Called without wakeMu, as Wake needs that mutex to interrupt the wait.
    if (DWORD err = req->xfer->WaitHeaders()) return Fail(err);
    req->sent = true;
    return TRUE;
}

// The parent is the connection for HttpOpenRequest and the session itself for InternetOpenUrl, so
// the session is passed separately for its agent and proxy choice.
std::shared_ptr<Request> NewRequest(const std::shared_ptr<InetObject>& parent, const Session& session) {
    auto req = std::make_shared<Request>();
    req->parent = parent;
    req->agent = session.agent;
    req->direct = session.direct;
    return req;
}

HINTERNET OpenRequest(HINTERNET connection, const std::string& verb, const std::string& object,
                      const std::string& version, const std::string& referrer, const std::vector<std::string>* accept,
                      DWORD flags) {
    auto conn = FindAs<Connection>(connection, InetKind::Connection);
    if (!conn) return nullptr;
    // Connect is where connections are made and it sets a session as the parent, which this cast
    // relies on.
    auto session = std::static_pointer_cast<Session>(conn->parent);
    auto req = NewRequest(conn, *session);
    req->verb = verb.empty() ? "GET" : verb;
    for (char c : req->verb)
        if (!TokenChar(c)) return FailNull(ERROR_INVALID_PARAMETER);
    // The path always starts with a slash, because Send appends it directly to the port:
    // index.html becomes /index.html.
    req->object = object.empty() ? "/" : (object[0] == '/' ? object : "/" + object);
    if (!ValidPath(req->object)) return FailNull(ERROR_INTERNET_INVALID_URL);
    // The comparison is exact and case-sensitive. An empty version is accepted and leaves http10
    // false.
    if (!version.empty() && version != "HTTP/1.0" && version != "HTTP/1.1") return FailNull(ERROR_INVALID_PARAMETER);
    req->http10 = version == "HTTP/1.0";
    // A control character such as CR or LF would break the header line this text ends up in.
    for (unsigned char c : referrer)
        if (c < 0x20 || c == 0x7F) return FailNull(ERROR_INVALID_PARAMETER);
    req->referrer = referrer;
    if (accept) {
        for (const auto& a : *accept)
            for (unsigned char c : a)
                if (c < 0x20 || c == 0x7F || c == ',') return FailNull(ERROR_INVALID_PARAMETER);
        req->accept = *accept;
        // An empty list acts like a null one: no Accept header is sent.
        req->sendAccept = !accept->empty();
    }
    // The secure flag counts from either call, so a connection opened with it makes all its
    // requests HTTPS.
    req->secure = ((flags | conn->flags) & INTERNET_FLAG_SECURE) != 0;
    req->host = conn->host;
    // An unspecified port is settled only now, as the default depends on whether the request is
    // secure.
    req->port = conn->port != INTERNET_INVALID_PORT_NUMBER
                    ? conn->port
                    : WORD(req->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    // The shared pointer outlives a close on another thread, so the flag is looked at before a
    // handle is given out.
    if (conn->closed) return FailNull(ERROR_INVALID_HANDLE);
    return AddInet(req);
}

HINTERNET OpenUrl(HINTERNET sessionHandle, const std::string& url, const std::string& headers) {
    auto session = FindAs<Session>(sessionHandle, InetKind::Session);
    if (!session) return nullptr;
    UrlParts p;
    if (DWORD err = ParseUrl(url, &p)) return FailNull(err);
    auto req = NewRequest(session, *session);
    req->secure = p.secure;
    req->host = url.substr(p.hostPos, p.hostLen);
    req->port = p.port;
    std::string object = url.substr(p.pathPos, p.pathLen);
    std::string extra = url.substr(p.extraPos, p.extraLen);
    // The fragment is for the client and is not sent: ?a=1#top becomes ?a=1.
    if (std::size_t hash = extra.find('#'); hash != std::string::npos) extra.resize(hash);
    // An empty path still needs its slash, so a URL with only a query gives /?a=1.
    req->object = (object.empty() ? "/" : object) + extra;
    req->accept = {"*/*"};
    req->sendAccept = true;
    if (session->closed) return FailNull(ERROR_INVALID_HANDLE);
    // Registered before sending, because Send finds the request by its handle.
    HINTERNET h = AddInet(req);
    if (!Send(h, headers, nullptr, 0)) {
        // Saved first, since closing the handle may change the last error.
        DWORD err = GetLastError();
        CloseInet(h);
        return FailNull(err);
    }
    return h;
}

std::string HeaderBlock(LPCSTR headers, DWORD length) {
    if (!headers) return {};
    // Lengths 0 and -1 both mean a null-terminated string. Any other length counts characters and
    // needs no terminator.
    if (length == 0 || length == DWORD(-1)) return headers;
    return std::string(headers, length);
}

std::string HeaderBlock(LPCWSTR headers, DWORD length) {
    if (!headers) return {};
    if (length == 0 || length == DWORD(-1)) return wce::ToUtf8(headers);
    return wce::ToUtf8(std::u16string_view(headers, length));
}

// The value asked for by a query level, as text; 0 or an error code.
DWORD QueryText(Request& req, DWORD base, DWORD* index, std::string* out) {
    // The index is zero-based among headers of the same name, and a null index means the first.
    // With two Date headers, 1 picks the second.
    DWORD wanted = index ? *index : 0;
    if (base == HTTP_QUERY_STATUS_CODE) {
        // There is a single status code, so a caller stepping the index gets it once and then the
        // not-found error.
        if (wanted != 0) return ERROR_HTTP_HEADER_NOT_FOUND;
        *out = std::to_string(req.xfer->Status());
        return 0;
    }
    const char* name = base == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length" : base == HTTP_QUERY_DATE ? "Date" : nullptr;
    if (!name) return ERROR_HTTP_INVALID_QUERY_REQUEST;
    DWORD seen = 0;
    for (const auto& [n, v] : req.xfer->Headers()) {
        if (!IEquals(n, name)) continue;
        if (seen++ == wanted) {
            *out = v;
            return 0;
        }
    }
    return ERROR_HTTP_HEADER_NOT_FOUND;
}

// Wide matters only for text results; numbers and SYSTEMTIME values are the same for both forms.
// Lengths are in bytes throughout.
template <bool Wide>
BOOL Query(HINTERNET handle, DWORD level, LPVOID buffer, LPDWORD bufferLength, LPDWORD index) {
    auto req = FindAs<Request>(handle, InetKind::Request);
    if (!req) return FALSE;
    if (bufferLength == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> io(req->io);
    if (!req->sent) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    DWORD modifiers = level & 0xFFFF0000u;
    // The modifiers are compared as a whole, so asking for number and time together is refused.
    if (modifiers != 0 && modifiers != HTTP_QUERY_FLAG_NUMBER && modifiers != HTTP_QUERY_FLAG_SYSTEMTIME)
        return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    std::string text;
    if (DWORD err = QueryText(*req, level & 0xFFFF, index, &text)) return Fail(err);

    if (modifiers == HTTP_QUERY_FLAG_NUMBER) {
        // 4294967295, the largest DWORD, has ten digits. Ten digits also fit easily in v, so the
        // sum cannot overflow before the range check.
        if (text.empty() || text.size() > 10) return Fail(ERROR_HTTP_INVALID_HEADER);
        unsigned long long v = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return Fail(ERROR_HTTP_INVALID_HEADER);
            v = v * 10 + unsigned(c - '0');
        }
        if (v > 0xFFFFFFFFull) return Fail(ERROR_HTTP_INVALID_HEADER);
        // A null buffer or a short one reports the size needed, so a caller can ask for the size
        // first.
        if (*bufferLength < sizeof(DWORD) || !buffer) {
            *bufferLength = sizeof(DWORD);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        DWORD value = DWORD(v);
        // Copied bytewise, so the caller's buffer needs no alignment.
        std::memcpy(buffer, &value, sizeof value);
        *bufferLength = sizeof(DWORD);
    } else if (modifiers == HTTP_QUERY_FLAG_SYSTEMTIME) {
        time_t t = curl_getdate(text.c_str(), nullptr);
        std::tm tm{};
        // curl_getdate returns -1 for text it cannot read; the same test refuses dates before
        // 1970. 30827 is the last year a SYSTEMTIME can hold.
        if (t < 0 || !gmtime_r(&t, &tm) || tm.tm_year + 1900 > 30827) return Fail(ERROR_HTTP_INVALID_HEADER);
        if (*bufferLength < sizeof(SYSTEMTIME) || !buffer) {
            *bufferLength = sizeof(SYSTEMTIME);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        // tm counts years from 1900 and months from 0. The weekday starts at Sunday = 0 in both,
        // and HTTP dates have no milliseconds.
        SYSTEMTIME st{WORD(tm.tm_year + 1900), WORD(tm.tm_mon + 1), WORD(tm.tm_wday), WORD(tm.tm_mday),
                      WORD(tm.tm_hour),        WORD(tm.tm_min),     WORD(tm.tm_sec),  0};
        std::memcpy(buffer, &st, sizeof st);
        *bufferLength = sizeof(SYSTEMTIME);
    } else if constexpr (Wide) {
        std::u16string w = wce::FromUtf8(text);
        // The size asked for includes the terminator, the size reported on success does not: "200"
        // needs 8 bytes and reports 6.
        DWORD need = DWORD((w.size() + 1) * sizeof(WCHAR));
        if (*bufferLength < need || !buffer) {
            *bufferLength = need;
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, w.c_str(), need);
        *bufferLength = need - sizeof(WCHAR);
    } else {
        // As above with one byte per character: "200" needs 4 bytes and reports 3.
        DWORD need = DWORD(text.size() + 1);
        if (*bufferLength < need || !buffer) {
            *bufferLength = need;
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, text.c_str(), need);
        *bufferLength = need - 1;
    }
    // Advanced only on success, so a retry after a short buffer gets the same header, and a loop
    // can go on until the not-found error.
    if (index) ++*index;
    return TRUE;
}

HINTERNET Open(const std::string& agent, DWORD accessType, bool hasProxy, DWORD flags) {
    // Named proxies and session flags are refused rather than ignored, so a caller does not
    // believe they took effect.
    if ((accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT) || hasProxy ||
        flags != 0)
        return FailNull(ERROR_INVALID_PARAMETER);
    for (unsigned char c : agent)
        if (c < 0x20 || c == 0x7F) return FailNull(ERROR_INVALID_PARAMETER);
    auto s = std::make_shared<Session>();
    s->agent = agent;
    s->direct = accessType == INTERNET_OPEN_TYPE_DIRECT;
    return AddInet(s);
}

HINTERNET Connect(HINTERNET sessionHandle, const std::string& server, INTERNET_PORT port, DWORD service,
                  DWORD flags) {
    auto session = FindAs<Session>(sessionHandle, InetKind::Session);
    if (!session) return nullptr;
    if (service != INTERNET_SERVICE_HTTP) return FailNull(ERROR_INVALID_PARAMETER);
    std::string host = server;
    // Stored without brackets, as Send adds them back: [::1] becomes ::1.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (!ValidHost(host)) return FailNull(ERROR_INTERNET_INVALID_URL);
    auto c = std::make_shared<Connection>();
    c->parent = session;
    c->host = host;
    // Nothing is sent here; the port may still be the unspecified value, which OpenRequest
    // replaces.
    c->port = port;
    c->flags = flags;
    if (session->closed) return FailNull(ERROR_INVALID_HANDLE);
    return AddInet(c);
}

}  // namespace

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass, DWORD flags) {
    // Empty proxy and bypass strings count as not given.
    return Open(Str(agent), accessType, (proxy && *proxy) || (bypass && *bypass), flags);
}

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR bypass, DWORD flags) {
    return Open(Str(agent), accessType, (proxy && *proxy) || (bypass && *bypass), flags);
}

// The user name, password and context arguments are accepted but not used.
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR, LPCWSTR, DWORD service,
                           DWORD flags, DWORD_PTR) {
    return Connect(session, Str(server), port, service, flags);
}

HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR, LPCSTR, DWORD service,
                           DWORD flags, DWORD_PTR) {
    return Connect(session, Str(server), port, service, flags);
}

HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR version, LPCWSTR referrer,
                           LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR) {
    std::vector<std::string> accept;
    // The list ends at its first null pointer. A null list is passed on as null, not as an empty
    // vector.
    for (LPCWSTR* a = acceptTypes; a && *a; ++a) accept.push_back(Str(*a));
    return OpenRequest(connection, Str(verb), Str(object), Str(version), Str(referrer),
                       acceptTypes ? &accept : nullptr, flags);
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version, LPCSTR referrer,
                           LPCSTR* acceptTypes, DWORD flags, DWORD_PTR) {
    std::vector<std::string> accept;
    for (LPCSTR* a = acceptTypes; a && *a; ++a) accept.push_back(Str(*a));
    return OpenRequest(connection, Str(verb), Str(object), Str(version), Str(referrer),
                       acceptTypes ? &accept : nullptr, flags);
}

BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
    return Send(request, HeaderBlock(headers, headersLength), optional, optionalLength);
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
    return Send(request, HeaderBlock(headers, headersLength), optional, optionalLength);
}

// The flags argument is not used; the URL's scheme decides whether the request is secure.
HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength, DWORD,
                           DWORD_PTR) {
    if (!url) return FailNull(ERROR_INVALID_PARAMETER);
    return OpenUrl(session, Str(url), HeaderBlock(headers, headersLength));
}

HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD, DWORD_PTR) {
    if (!url) return FailNull(ERROR_INVALID_PARAMETER);
    return OpenUrl(session, Str(url), HeaderBlock(headers, headersLength));
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index) {
    return Query<true>(request, infoLevel, buffer, bufferLength, index);
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index) {
    return Query<false>(request, infoLevel, buffer, bufferLength, index);
}

BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD toRead, LPDWORD read) {
    auto req = FindAs<Request>(request, InetKind::Request);
    if (!req) return FALSE;
    // A null buffer is allowed for a zero-byte read. These checks come before *read is touched.
    if (read == nullptr || (buffer == nullptr && toRead != 0)) return Fail(ERROR_INVALID_PARAMETER);
    *read = 0;
    // Waits for a send in progress and keeps xfer from being replaced during the read.
    std::lock_guard<std::mutex> io(req->io);
    if (!req->sent) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (DWORD err = req->xfer->Read(buffer, toRead, read)) return Fail(err);
    return TRUE;
}
