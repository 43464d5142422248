// Fuzz target: a channel block as the requester reads it: the record's check, its text fields and
// the URL split into the engines' fixed buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/http/request_check.h"
#include "platform/core/utf.h"
#include "platform/net/wininet.h"

namespace {
std::uint32_t Le32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace

// Input: parent pid (u32), client window's owner pid (u32), a flag byte (bit 0: the parent owns
// "VxWibro"), then the channel block.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hu::net;
    if (size < 9) return 0;
    RequestOrigin origin;
    origin.parentPid = Le32(data);
    origin.clientOwnerPid = Le32(data + 4);
    origin.parentOwnsBroker = (data[8] & 1) != 0;
    const std::uint8_t* block = data + 9;
    std::size_t n = size - 9;

    hu::ipc::HttpRequestRecord rec;
    RecordVerdict v = ReadChannelRecord(block, n, &rec);
    if (v == RecordVerdict::ShortBlock && n >= sizeof rec) __builtin_trap();
    if (v != RecordVerdict::Accepted) return 0;
    if (!hu::ipc::MessageBaseUsable(rec.messageBase) || rec.messageBase + 2 < rec.messageBase) __builtin_trap();
    v = CheckOrigin(origin);
    if (v == RecordVerdict::Accepted && origin.parentPid == 0) __builtin_trap();
    if (v == RecordVerdict::Accepted && !origin.parentOwnsBroker && origin.clientOwnerPid != origin.parentPid)
        __builtin_trap();

    std::string url = RecordText(rec.url, sizeof rec.url);
    std::string path = RecordText(rec.localPath, sizeof rec.localPath);
    std::string body = RecordText(rec.body, sizeof rec.body);
    if (url.size() > sizeof rec.url || path.size() > sizeof rec.localPath || body.size() > sizeof rec.body)
        __builtin_trap();
    std::u16string wideUrl = wce::FromUtf8(url);
    std::u16string widePath = wce::FromUtf8(path);
    (void)widePath;

    // The URL split as the GET engine does it, into buffers of its sizes.
    WCHAR scheme[32], host[260], urlPath[512];
    URL_COMPONENTSW uc{};
    uc.dwStructSize = sizeof uc;
    uc.lpszScheme = scheme;
    uc.dwSchemeLength = 32;
    uc.lpszHostName = host;
    uc.dwHostNameLength = 260;
    uc.lpszUrlPath = urlPath;
    uc.dwUrlPathLength = 512;
    if (InternetCrackUrlW(wideUrl.c_str(), 0, 0, &uc)) {
        if (uc.dwSchemeLength >= 32 || uc.dwHostNameLength >= 260 || uc.dwUrlPathLength >= 512) __builtin_trap();
    }
    return 0;
}
