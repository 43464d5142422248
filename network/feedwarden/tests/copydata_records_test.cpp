// The WM_COPYDATA records "VxWibro" takes: which are acted on, refused or ignored.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "network/feedwarden/copydata_records.h"

using namespace hu::ipc;
using hu::net::CopyDataRequest;
using Kind = CopyDataRequest::Kind;

namespace {

// Builds each record as raw bytes, hands it to ParseCopyData with its length and compares the kind
// that comes back. Http and Content fill in a few fields, then cut the record or pad it with zeros
// to the wanted size, so the same helper gives good and wrongly sized data. For accepted records
// the marker window, 0x3333 or 0x4444, must also have come through.
std::vector<BYTE> Http(std::uint32_t base, std::size_t size = sizeof(HttpRequestRecord)) {
    HttpRequestRecord r{};
    r.clientWindow = 0x3333;
    r.messageBase = base;
    std::vector<BYTE> b(size, 0);
    // The smaller size bounds the copy on both sides: a short b gets the front of r, a long one
    // keeps its zero tail.
    std::memcpy(b.data(), &r, std::min(size, sizeof r));
    return b;
}

std::vector<BYTE> Content(std::uint32_t magic, std::size_t size = sizeof(ContentRequestRecord)) {
    ContentRequestRecord r{};
    r.magic = magic;
    r.clientWindow = 0x4444;
    std::vector<BYTE> b(size, 0);
    std::memcpy(b.data(), &r, std::min(size, sizeof r));
    return b;
}

TEST(CopyDataRecords, KindsAndChecks) {
    struct Case {
        const char* name;
        ULONG_PTR dwData;
        std::vector<BYTE> data;
        // With kHttpRequestCopyData a bad record is Refused. With kContentRequestCopyData the
        // magic decides first: without it the data is Ignored, with it a wrong size is Refused.
        // The base matters because it numbers the messages M to M+2: 0x10 is WM_CLOSE, and
        // 0xFFFFFFFF + 2 wraps to 1.
        Kind want;
    } cases[] = {
        {"a request record", kHttpRequestCopyData, Http(0x4100), Kind::Http},
        {"a request record one byte short", kHttpRequestCopyData, Http(0x4100, sizeof(HttpRequestRecord) - 1),
         Kind::Refused},
        {"a request record one byte long", kHttpRequestCopyData, Http(0x4100, sizeof(HttpRequestRecord) + 1),
         Kind::Refused},
        {"a request record whose base makes M WM_CLOSE", kHttpRequestCopyData, Http(0x10), Kind::Refused},
        {"a request record whose M+2 wraps around", kHttpRequestCopyData, Http(0xFFFFFFFFu), Kind::Refused},
        {"a content record", kContentRequestCopyData, Content(kContentRequestMagic), Kind::Content},
        {"a content record without its magic", kContentRequestCopyData, Content(5002), Kind::Ignored},
        {"three bytes of a content record", kContentRequestCopyData, Content(kContentRequestMagic, 3), Kind::Ignored},
        {"a content record with its magic, one byte short", kContentRequestCopyData,
         Content(kContentRequestMagic, sizeof(ContentRequestRecord) - 1), Kind::Refused},
        {"another dwData", 4242, Http(0x4100), Kind::Ignored},
    };
    for (auto& c : cases) {
        CopyDataRequest r = hu::net::ParseCopyData(c.dwData, c.data.data(), static_cast<DWORD>(c.data.size()));
        EXPECT_EQ(r.kind, c.want) << c.name;
        if (r.kind == Kind::Http) {
            EXPECT_EQ(r.http.clientWindow, 0x3333u) << c.name;
        }
        if (r.kind == Kind::Content) {
            EXPECT_EQ(r.content.clientWindow, 0x4444u) << c.name;
        }
    }
    // Null data with a full length counts as a bad request record, but as content data that lacks
    // its magic.
    EXPECT_EQ(hu::net::ParseCopyData(kHttpRequestCopyData, nullptr, sizeof(HttpRequestRecord)).kind, Kind::Refused);
    EXPECT_EQ(hu::net::ParseCopyData(kContentRequestCopyData, nullptr, sizeof(ContentRequestRecord)).kind,
              Kind::Ignored);
}

}  // namespace
