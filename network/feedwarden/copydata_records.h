// The records a client sends to "VxWibro" by WM_COPYDATA, parsed and checked before the daemon acts.
#pragma once

#include <cstdint>

#include "common/ipc/content_record.h"
#include "common/ipc/http_record.h"
#include "platform/core/types.h"

namespace hu::net {

struct CopyDataRequest {
    enum class Kind {
        Ignored,  // another dwData, or a content record without its magic number: answered 0
        Refused,  // a record of a known kind that fails its checks: answered 0, with a debug line
        Http,     // dwData 8867: `http` holds the record
        Content,  // dwData 5000: `content` holds the record
    };
    Kind kind = Kind::Ignored;
    hu::ipc::HttpRequestRecord http{};
    hu::ipc::ContentRequestRecord content{};
    const char16_t* why = u"";  // the reason of a refusal
};

// dwData 8867: exactly one HttpRequestRecord whose message base is usable
// (hu::ipc::MessageBaseUsable). dwData 5000: a first u32 of 5001 and exactly one
// ContentRequestRecord. Which window the record names is the caller's check (it needs the sender).
CopyDataRequest ParseCopyData(ULONG_PTR dwData, const void* data, DWORD size);

}  // namespace hu::net
