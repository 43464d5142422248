// Fuzz target: the WM_COPYDATA records the content daemon's window takes (request and content records).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/feedwarden/copydata_records.h"

// Input: a selector byte (the dwData: 8867, 5000 or another), then the data.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hu::ipc;
    using Kind = hu::net::CopyDataRequest::Kind;
    if (size < 1) return 0;
    static const ULONG_PTR kinds[] = {kHttpRequestCopyData, kContentRequestCopyData, 4242};
    ULONG_PTR dwData = kinds[data[0] % 3];
    const std::uint8_t* p = data + 1;
    DWORD n = static_cast<DWORD>(size - 1);
    hu::net::CopyDataRequest r = hu::net::ParseCopyData(dwData, n ? p : nullptr, n);
    switch (r.kind) {
    case Kind::Http:
        if (dwData != kHttpRequestCopyData || n != sizeof(HttpRequestRecord) ||
            std::memcmp(&r.http, p, n) != 0 || !MessageBaseUsable(r.http.messageBase))
            __builtin_trap();
        break;
    case Kind::Content: {
        if (dwData != kContentRequestCopyData || n != sizeof(ContentRequestRecord) || r.content.magic != kContentRequestMagic ||
            std::memcmp(&r.content, p, n) != 0)
            __builtin_trap();
        // The paths as the daemon keeps them: at most 256 characters each.
        const char16_t* paths[3] = {r.content.path1, r.content.path2, r.content.path3};
        for (const char16_t* s : paths) {
            std::size_t len = 0;
            while (len < 256 && s[len]) ++len;
            if (len > 256) __builtin_trap();
        }
        break;
    }
    case Kind::Refused:
        if (dwData == 4242 || !r.why || !*r.why) __builtin_trap();
        break;
    case Kind::Ignored:
        break;
    }
    return 0;
}
