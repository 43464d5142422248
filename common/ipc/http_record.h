// The HTTP request channel: request record, channel and cookie blocks, client messages and codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hu::ipc {

// WM_COPYDATA dwData of a request record sent to "VxWibro".
constexpr std::uint32_t kHttpRequestCopyData = 8867;

#pragma pack(push, 1)
struct HttpRequestRecord {
    std::uint32_t clientWindow;  // receives M, M+1, M+2
    std::uint32_t messageBase;   // M
    std::uint32_t requestType;   // 2, 5, 7: the GET engine sends the Referer
    std::uint32_t postMethod;    // POST engine: 0 "GET", else "POST"
    std::uint32_t jsonBody;      // POST engine: JSON content type
    char url[512];               // UTF-8, NUL-terminated
    std::uint32_t download;      // non-zero: GET engine; 0: POST engine
    char body[512];              // POST engine body, NUL-terminated
    std::uint32_t timeoutMs;     // 0: 15000
    std::uint32_t pauseMs;       // 0: 10
    std::uint32_t retries;       // attempts = retries + 1 (0 counts as 1)
    char localPath[260];         // UTF-8; empty: into the channel block
    std::uint32_t expectedSize;  // 0: ask the server; 0xFFFFFFFF: unknown
    std::uint32_t resume;        // continue a partial file
    std::uint32_t kind;          // 8031 clear cookie, 8032 authentication headers
};
#pragma pack(pop)
static_assert(sizeof(HttpRequestRecord) == 1332);
static_assert(offsetof(HttpRequestRecord, url) == 20);
static_assert(offsetof(HttpRequestRecord, download) == 532);
static_assert(offsetof(HttpRequestRecord, body) == 536);
static_assert(offsetof(HttpRequestRecord, timeoutMs) == 1048);
static_assert(offsetof(HttpRequestRecord, localPath) == 1060);
static_assert(offsetof(HttpRequestRecord, expectedSize) == 1320);
static_assert(offsetof(HttpRequestRecord, kind) == 1328);

constexpr std::uint32_t kSizeUnknown = 0xFFFFFFFFu;
constexpr std::uint32_t kKindClearCookie = 8031;
constexpr std::uint32_t kKindAuthHeaders = 8032;

// Channels: "HTTP_SharedS00".."09" (8192 bytes) and the mutexes "HTTP_SharedM00".."09".
constexpr int kHttpChannels = 10;
constexpr std::size_t kChannelBlockSize = 8192;
constexpr std::size_t kChannelReplyMax = 8188;  // POST reply after the u32 length; GET body into the block
constexpr const char16_t* kChannelStem = u"HTTP_Shared";

// Cookie block: u32 length, then the text (at most 1020 bytes).
constexpr const char16_t* kCookieBlockName = u"Vx_SM_COOKIE";
constexpr std::size_t kCookieBlockSize = 1024;

// Windows of the two programs.
constexpr const char16_t* kFeedwardenWindow = u"VxWibro";
constexpr const char16_t* kFeedwardenAliveWindow = u"VxAuthDemon";
constexpr const char16_t* kConMgrWindow = u"ConMgr";
constexpr const char16_t* kRequesterWindow = u"Vx_HTTP_DEAMON";
constexpr const char16_t* kRequesterProgram = u"\\ResidentFlash\\HTTP.exe";
constexpr const char16_t* kFeedwardenProgram = u"\\ResidentFlash\\Feedwarden.exe";

// Messages.
constexpr unsigned kMsgUpdateCancel = 1524;  // to the requester's window: cancel a GET transfer
constexpr unsigned kMsgWifiState = 3425;     // broadcast by the Wi-Fi manager, wParam the state
constexpr unsigned kMsgNetworkState = 33569;  // 0x8321: the same as WM_WIFI_STATE for the connection manager

// The lowest message base a record may carry (WM_USER): M, M+1 and M+2 must all be messages of
// the applications' own range, never one of the system's (a base of 0x0E would send WM_CLOSE).
constexpr std::uint32_t kMinMessageBase = 0x0400;
constexpr bool MessageBaseUsable(std::uint32_t base) { return base >= kMinMessageBase && base <= 0xFFFFFFFFu - 2; }

// lParam of the M message.
constexpr std::uint32_t kStartedParam = 1;
constexpr std::uint32_t kSizeParam = 2;

// Result codes in M+2.
enum HttpResult : std::uint32_t {
    kHttpOk = 0,
    kErrSessionOpen = 2001,
    kErrConnect = 2002,
    kErrConnectTimeout = 2003,
    kErrRequestOpen = 2004,
    kErrRequestSend = 2005,
    kErrResumeMismatch = 2006,
    kErrInternal = 2008,
    kErrLocalFile = 2009,
    kErrOpenOrSize = 2010,
    kErrLengthMismatch = 2011,
    kErrNoLength = 2012,
    kErrRangeIgnored = 2013,
    kErrRead = 2014,
    kErrTooMuch = 2015,
    kErrShort = 2016,
    kErrReplyTooLong = 2017,
    kErrCancelled = 2018,
    kErrReadTimeout = 2019,
    kErrNoNetwork = 3001,
    kErrNetworkNotReady = 3002,
    kErrAllChannelsBusy = 3003,
};

}  // namespace hu::ipc
