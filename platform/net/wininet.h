// WinInet: HTTP and HTTPS client handles (session, connection, request) built on libcurl.
//
// Handles are the layer's own (not kernel handles): close them with InternetCloseHandle. Closing a
// handle closes the handles opened under it, and a call blocked on one of them in another thread
// (HttpSendRequest, InternetReadFile, InternetOpenUrl) returns FALSE with
// ERROR_INTERNET_OPERATION_CANCELLED. HTTPS always checks the server's certificate chain and host
// name; the flags that would turn those checks off are accepted and not honoured.
#pragma once

#include "platform/core/types.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;

// InternetOpen access types. PRECONFIG uses the system's proxy settings (the http_proxy,
// https_proxy and no_proxy environment variables); DIRECT uses none.
#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1

#define INTERNET_INVALID_PORT_NUMBER 0  // InternetConnect: the default port of the request's scheme
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_SERVICE_HTTP 3

// Request flags. The cache and connection-reuse flags are accepted (there is no cache).
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u  // TLS, default port 443
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000u
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100u
#define INTERNET_FLAG_IGNORE_CERT_CN_INVALID 0x00001000u    // accepted, never honoured
#define INTERNET_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000u  // accepted, never honoured

// InternetSetOption: DWORD milliseconds. A handle takes its parent's values when it is opened.
// CONNECT: the TCP connection and TLS handshake (default 60000). SEND and RECEIVE: the longest
// time without progress while sending the request or waiting for response data (default 30000).
#define INTERNET_OPTION_CONNECT_TIMEOUT 2
#define INTERNET_OPTION_SEND_TIMEOUT 5
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6

// HttpQueryInfo levels and modifiers.
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_DATE 9
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u      // the value as a DWORD
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000u  // the value as a SYSTEMTIME (UTC)

// Error codes.
enum : DWORD {
    ERROR_INTERNET_TIMEOUT = 12002,
    ERROR_INTERNET_INTERNAL_ERROR = 12004,
    ERROR_INTERNET_INVALID_URL = 12005,
    ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006,
    ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
    ERROR_INTERNET_INVALID_OPTION = 12009,
    ERROR_INTERNET_BAD_OPTION_LENGTH = 12010,
    ERROR_INTERNET_OPERATION_CANCELLED = 12017,
    ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018,
    ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019,
    ERROR_INTERNET_CANNOT_CONNECT = 12029,
    ERROR_INTERNET_CONNECTION_ABORTED = 12030,
    ERROR_INTERNET_CONNECTION_RESET = 12031,
    ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037,
    ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038,
    ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040,
    ERROR_INTERNET_INVALID_CA = 12045,
    ERROR_HTTP_HEADER_NOT_FOUND = 12150,
    ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152,
    ERROR_HTTP_INVALID_HEADER = 12153,
    ERROR_HTTP_INVALID_QUERY_REQUEST = 12154,
    ERROR_HTTP_REDIRECT_FAILED = 12156,
    ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157,
};

enum INTERNET_SCHEME : int {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
};

// InternetCrackUrl parts. For each part: a buffer and its size in characters (the copy is
// NUL-terminated; on return the length is the copied characters), or a NULL pointer and a non-zero
// length (on return the pointer points into the URL and the length is the part's), or 0 and NULL
// (the part is not wanted). When the extra-info part is not wanted, the query stays in the path.
struct URL_COMPONENTSW {
    DWORD dwStructSize;
    LPWSTR lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    LPWSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;  // the URL's port, else 80 for http and 443 for https
    LPWSTR lpszUserName;
    DWORD dwUserNameLength;
    LPWSTR lpszPassword;
    DWORD dwPasswordLength;
    LPWSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPWSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
};
struct URL_COMPONENTSA {
    DWORD dwStructSize;
    LPSTR lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    LPSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    LPSTR lpszUserName;
    DWORD dwUserNameLength;
    LPSTR lpszPassword;
    DWORD dwPasswordLength;
    LPSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

// Splits an http or https URL (urlLength 0: NUL-terminated). flags must be 0.
BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* parts);
BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSA* parts);

// The session: the user agent and the proxy rule. proxy and bypass must be NULL; flags must be 0.
HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass, DWORD flags);
HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR bypass, DWORD flags);

// A connection names the server (host name or IP literal) and port; nothing is sent yet.
// User name and password are not used.
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user, LPCWSTR password,
                           DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR user, LPCSTR password,
                           DWORD service, DWORD flags, DWORD_PTR context);

// A request: verb (NULL: "GET"), object (path and query; NULL or empty: "/"), version ("HTTP/1.0",
// or NULL for HTTP/1.1), referrer (NULL: none), accept types (NULL-terminated list; NULL: no
// Accept header) and flags (INTERNET_FLAG_SECURE, here or on the connection, selects TLS).
HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR version, LPCWSTR referrer,
                           LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version, LPCSTR referrer,
                           LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);

// Sends the request with extra header lines ("Name: value" separated by CR LF; headersLength
// (DWORD)-1 or 0: NUL-terminated) and an optional body, and returns when the final response's
// headers have arrived (redirects are followed; an https request never follows one to http).
// A Content-Length line is replaced by the body's real length. May be called again on the same
// request to send it anew.
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);

// Opens and sends a GET for an http or https URL in one call; returns the request handle.
HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength, DWORD flags,
                           DWORD_PTR context);
HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD flags,
                           DWORD_PTR context);

// A response header of the final response. Text: *bufferLength is the buffer size in bytes; on
// success it becomes the text's size in bytes without the NUL; when the buffer is too small the
// call fails with ERROR_INSUFFICIENT_BUFFER and *bufferLength is the size needed. index (may be
// NULL): which occurrence, advanced on success.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index);
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index);

// Reads at most toRead bytes of the body: returns as soon as some data is there (never more than
// asked), TRUE with *read 0 at the end of the body (also when the server ends early).
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD toRead, LPDWORD read);

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);

BOOL InternetCloseHandle(HINTERNET handle);
