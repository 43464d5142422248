// The requester's first step: the record taken from its channel block, checked before it acts.
#include "network/http/request_check.h"

#include <cstring>

namespace hu::net {

using hu::ipc::HttpRequestRecord;

// Decides whether a channel record may be acted on and turns its fields into usable values.
// ReadChannelRecord clears the output first, so a short block leaves an empty record, and then
// checks the copy rather than the block itself. CheckOrigin separately judges the facts gathered
// by LookUpOrigin.
RecordVerdict ReadChannelRecord(const BYTE* block, std::size_t size, HttpRequestRecord* out) {
    *out = HttpRequestRecord{};
    if (!block || size < sizeof(HttpRequestRecord)) return RecordVerdict::ShortBlock;
    std::memcpy(out, block, sizeof *out);
    if (!hu::ipc::MessageBaseUsable(out->messageBase)) return RecordVerdict::MessageBase;
    return RecordVerdict::Accepted;
}

RecordVerdict CheckOrigin(const RequestOrigin& origin) {
    // An unknown parent must be refused first: a missing client window also has owner 0, and the
    // two zeros would otherwise match below.
    if (origin.parentPid == 0) return RecordVerdict::Origin;
    if (origin.parentOwnsBroker || origin.clientOwnerPid == origin.parentPid) return RecordVerdict::Accepted;
    return RecordVerdict::Origin;
}

const char16_t* VerdictText(RecordVerdict v) {
    switch (v) {
    case RecordVerdict::Accepted: return u"accepted";
    case RecordVerdict::ShortBlock: return u"the block is shorter than a record";
    case RecordVerdict::MessageBase: return u"its messages are not in the applications' range (base below WM_USER)";
    case RecordVerdict::Origin: return u"its starter is not the content daemon and does not own the client window";
    }
    return u"refused";
}

// A field without a NUL is returned at its full size.
std::string RecordText(const char* field, std::size_t size) {
    std::size_t len = 0;
    while (len < size && field[len]) ++len;
    return std::string(field, len);
}

}  // namespace hu::net
