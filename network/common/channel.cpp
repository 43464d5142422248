// Request channels: names, the channel mutex, and a mapped named block.
#include "network/common/channel.h"

#include <cstdio>

#include "common/ipc/http_record.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"

namespace hu::net {

namespace {
// Builds the per-channel names, waits on a mutex, and keeps a file mapping together with its view
// in a SharedBlock. Create and Open differ only in how they get the mapping handle: both first
// drop what the object held and end in Map, which leaves handle, view and size all set or nothing
// held.
std::u16string ChannelName(char kind, int channel) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%c%02d", kind, channel);
    return std::u16string(hu::ipc::kChannelStem) + wce::FromUtf8(digits);
}
}  // namespace

std::u16string ChannelBlockName(int channel) { return ChannelName('S', channel); }
std::u16string ChannelMutexName(int channel) { return ChannelName('M', channel); }

bool AcquireMutex(HANDLE mutex, DWORD timeoutMs) {
    DWORD r = WaitForSingleObject(mutex, timeoutMs);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

SharedBlock::~SharedBlock() { Close(); }

bool SharedBlock::Create(const std::u16string& name, DWORD size) {
    Close();
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
    return Map(size);
}

bool SharedBlock::Open(const std::u16string& name, DWORD size) {
    Close();
    mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    return Map(size);
}

bool SharedBlock::Map(DWORD size) {
    // A failed create or open is noticed here, with the error code it set still in place for the
    // caller.
    if (!mapping_) return false;
    data_ = static_cast<BYTE*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, size));
    if (!data_) {
        // CloseHandle may overwrite the last error, so the code from MapViewOfFile is saved and
        // put back.
        DWORD err = GetLastError();
        CloseHandle(mapping_);
        mapping_ = nullptr;
        SetLastError(err);
        return false;
    }
    size_ = size;
    return true;
}

void SharedBlock::Close() {
    if (data_) UnmapViewOfFile(data_);
    if (mapping_) CloseHandle(mapping_);
    data_ = nullptr;
    mapping_ = nullptr;
    size_ = 0;
}

}  // namespace hu::net
