// Splitting http and https URLs into their parts, shared by InternetCrackUrl and InternetOpenUrl.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/types.h"

namespace wce::net {

struct UrlParts {
    // Offsets and lengths into the URL text; host excludes IPv6 brackets.
    std::size_t schemePos = 0, schemeLen = 0;
    std::size_t userPos = 0, userLen = 0;
    std::size_t passPos = 0, passLen = 0;
    std::size_t hostPos = 0, hostLen = 0;
    std::size_t pathPos = 0, pathLen = 0;    // from the first '/' up to '?' or '#'
    std::size_t extraPos = 0, extraLen = 0;  // from '?' or '#' to the end
    bool secure = false;
    WORD port = 0;  // the URL's port, else 80 or 443
};

// Parses an http or https URL. Returns 0, ERROR_INTERNET_UNRECOGNIZED_SCHEME or
// ERROR_INTERNET_INVALID_URL (bad host or port, spaces or control characters).
DWORD ParseUrl(std::string_view url, UrlParts* parts);

// True for a host name of letters, digits, '-', '.', '_' or an IPv6 literal (without brackets).
bool ValidHost(std::string_view host);
// True for a path and query without spaces or control characters.
bool ValidPath(std::string_view path);

}  // namespace wce::net
