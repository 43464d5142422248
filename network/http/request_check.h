// The requester's first step: the record taken from its channel block, checked before it acts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ipc/http_record.h"
#include "platform/core/types.h"

namespace hu::net {

// What the requester knows about where a record came from.
struct RequestOrigin {
    DWORD parentPid = 0;            // the process that started the requester; 0 when unknown
    bool parentOwnsBroker = false;  // that process owns a window titled "VxWibro"
    DWORD clientOwnerPid = 0;       // the process of the record's client window; 0 when there is none
};

enum class RecordVerdict { Accepted, ShortBlock, MessageBase, Origin };

// Copies the record from the start of a channel block of `size` bytes and checks its own fields:
// the block holds a whole record and its message base is usable (hu::ipc::MessageBaseUsable).
RecordVerdict ReadChannelRecord(const BYTE* block, std::size_t size, hu::ipc::HttpRequestRecord* out);

// Whether the requester may answer the record's client window: only when its parent is the
// content daemon (which checked the client window against the request's sender) or owns the
// client window itself. Any program can write a channel block and start the requester.
RecordVerdict CheckOrigin(const RequestOrigin& origin);

// For the debug line of a refusal.
const char16_t* VerdictText(RecordVerdict v);

// A NUL-terminated text field of the record, never read past its end.
std::string RecordText(const char* field, std::size_t size);

}  // namespace hu::net
