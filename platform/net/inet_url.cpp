// URL splitting and InternetCrackUrl.
#include "platform/net/inet_url.h"

#include <string>
#include <type_traits>

#include "platform/core/handles.h"
#include "platform/net/wininet.h"

namespace wce::net {

namespace {
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

bool ValidHost(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    bool v6 = host.find(':') != std::string_view::npos;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_' || (v6 && c == ':');
        if (!ok) return false;
    }
    return true;
}

bool ValidPath(std::string_view path) {
    for (unsigned char c : path)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

DWORD ParseUrl(std::string_view url, UrlParts* p) {
    *p = UrlParts{};
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    std::string_view scheme = url.substr(0, colon);
    if (IEquals(scheme, "http")) {
        p->secure = false;
    } else if (IEquals(scheme, "https")) {
        p->secure = true;
    } else {
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    p->schemeLen = colon;
    if (url.substr(colon, 3) != "://") return ERROR_INTERNET_INVALID_URL;
    if (!ValidPath(url)) return ERROR_INTERNET_INVALID_URL;
    std::size_t auth = colon + 3;
    std::size_t authEnd = url.find_first_of("/?#", auth);
    if (authEnd == std::string_view::npos) authEnd = url.size();
    std::string_view authority = url.substr(auth, authEnd - auth);
    std::size_t hostStart = auth;
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        std::size_t c = userinfo.find(':');
        p->userPos = auth;
        p->userLen = c == std::string_view::npos ? userinfo.size() : c;
        if (c != std::string_view::npos) {
            p->passPos = auth + c + 1;
            p->passLen = userinfo.size() - c - 1;
        }
        hostStart = auth + at + 1;
    }
    std::string_view hostport = url.substr(hostStart, authEnd - hostStart);
    std::string_view portText;
    if (!hostport.empty() && hostport[0] == '[') {
        std::size_t close = hostport.find(']');
        if (close == std::string_view::npos) return ERROR_INTERNET_INVALID_URL;
        p->hostPos = hostStart + 1;
        p->hostLen = close - 1;
        std::string_view rest = hostport.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return ERROR_INTERNET_INVALID_URL;
            portText = rest.substr(1);
        }
    } else {
        std::size_t c = hostport.find(':');
        p->hostPos = hostStart;
        p->hostLen = c == std::string_view::npos ? hostport.size() : c;
        if (c != std::string_view::npos) portText = hostport.substr(c + 1);
        if (url.substr(p->hostPos, p->hostLen).find(':') != std::string_view::npos) return ERROR_INTERNET_INVALID_URL;
    }
    if (!ValidHost(url.substr(p->hostPos, p->hostLen))) return ERROR_INTERNET_INVALID_URL;
    p->port = p->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (!portText.empty() || hostport.ends_with(':')) {
        if (portText.empty() || portText.size() > 5) return ERROR_INTERNET_INVALID_URL;
        unsigned value = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') return ERROR_INTERNET_INVALID_URL;
            value = value * 10 + unsigned(c - '0');
        }
        if (value == 0 || value > 65535) return ERROR_INTERNET_INVALID_URL;
        p->port = WORD(value);
    }
    std::size_t extra = url.find_first_of("?#", authEnd);
    if (extra == std::string_view::npos) extra = url.size();
    p->pathPos = authEnd;
    p->pathLen = extra - authEnd;
    p->extraPos = extra;
    p->extraLen = url.size() - extra;
    return 0;
}

}  // namespace wce::net

namespace {

// Fills one part: a copy into the caller's buffer, or a pointer into the URL.
template <class Ch>
bool FillPart(const Ch* url, std::size_t pos, std::size_t len, Ch** ptr, DWORD* size) {
    if (*size == 0 && *ptr == nullptr) return true;  // not wanted
    if (*ptr == nullptr) {
        *ptr = const_cast<Ch*>(url + pos);
        *size = DWORD(len);
        return true;
    }
    if (len + 1 > *size) {
        *size = DWORD(len + 1);
        return false;
    }
    for (std::size_t i = 0; i < len; ++i) (*ptr)[i] = url[pos + i];
    (*ptr)[len] = 0;
    *size = DWORD(len);
    return true;
}

// Works on the UTF-8 form; for UTF-16 input the offsets are mapped back through an ASCII check
// (a URL with non-ASCII characters is refused as invalid).
template <class Ch, class Parts>
BOOL Crack(const Ch* url, DWORD urlLength, DWORD flags, Parts* parts) {
    if (url == nullptr || parts == nullptr || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::size_t n = urlLength;
    if (n == 0)
        while (url[n] != 0) ++n;
    std::string text;
    text.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<std::make_unsigned_t<Ch>>(url[i]);
        if (c >= 0x80) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
        text.push_back(char(c));
    }
    wce::net::UrlParts p;
    DWORD err = wce::net::ParseUrl(text, &p);
    if (err != 0) {
        SetLastError(err);
        return FALSE;
    }
    parts->nScheme = p.secure ? INTERNET_SCHEME_HTTPS : INTERNET_SCHEME_HTTP;
    parts->nPort = p.port;
    bool wantExtra = parts->lpszExtraInfo != nullptr || parts->dwExtraInfoLength != 0;
    std::size_t pathLen = wantExtra ? p.pathLen : p.pathLen + p.extraLen;
    bool ok = FillPart(url, p.schemePos, p.schemeLen, &parts->lpszScheme, &parts->dwSchemeLength);
    ok = FillPart(url, p.hostPos, p.hostLen, &parts->lpszHostName, &parts->dwHostNameLength) && ok;
    ok = FillPart(url, p.userPos, p.userLen, &parts->lpszUserName, &parts->dwUserNameLength) && ok;
    ok = FillPart(url, p.passPos, p.passLen, &parts->lpszPassword, &parts->dwPasswordLength) && ok;
    ok = FillPart(url, p.pathPos, pathLen, &parts->lpszUrlPath, &parts->dwUrlPathLength) && ok;
    if (wantExtra) ok = FillPart(url, p.extraPos, p.extraLen, &parts->lpszExtraInfo, &parts->dwExtraInfoLength) && ok;
    if (!ok) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* parts) {
    return Crack(url, urlLength, flags, parts);
}

BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSA* parts) {
    return Crack(url, urlLength, flags, parts);
}
