// The records a client sends to "VxWibro" by WM_COPYDATA, parsed and checked before the daemon acts.
#include "network/feedwarden/copydata_records.h"

#include <cstring>

namespace hu::net {

using namespace hu::ipc;

// Turns one WM_COPYDATA payload into a tagged request that holds its own copy of the bytes. The
// result starts as Ignored, so a plain return of r means the data is not a request, while refuse
// also gives a reason. The size is compared before a whole record is copied, so memcpy reads no
// more than the sender passed.
CopyDataRequest ParseCopyData(ULONG_PTR dwData, const void* data, DWORD size) {
    CopyDataRequest r;
    auto refuse = [&](const char16_t* why) {
        r.kind = CopyDataRequest::Kind::Refused;
        r.why = why;
        return r;
    };
    if (dwData == kHttpRequestCopyData) {
        if (!data || size != sizeof(HttpRequestRecord)) return refuse(u"a request record of another size");
        std::memcpy(&r.http, data, sizeof r.http);
        if (!MessageBaseUsable(r.http.messageBase)) return refuse(u"a request record with a message base below WM_USER");
        r.kind = CopyDataRequest::Kind::Http;
        return r;
    }
    if (dwData == kContentRequestCopyData) {
        // Fewer than 4 bytes cannot hold the magic number, so they are ignored and not refused;
        // the full size is judged only once the magic matches.
        if (!data || size < 4) return r;
        std::uint32_t magic;
        std::memcpy(&magic, data, 4);
        if (magic != kContentRequestMagic) return r;
        if (size != sizeof(ContentRequestRecord)) return refuse(u"a content request of another size");
        std::memcpy(&r.content, data, sizeof r.content);
        r.kind = CopyDataRequest::Kind::Content;
        return r;
    }
    return r;
}

}  // namespace hu::net
