// Request channels: names, the channel mutex, and a mapped named block.
#pragma once

#include <string>

#include "platform/core/types.h"

namespace hu::net {

// "HTTP_SharedS03" / "HTTP_SharedM03" for channel 3.
std::u16string ChannelBlockName(int channel);
std::u16string ChannelMutexName(int channel);

// Waits for a mutex; an abandoned mutex counts as acquired (its owner died mid-transfer).
bool AcquireMutex(HANDLE mutex, DWORD timeoutMs);

// A named shared-memory block, created or opened, mapped read-write for its lifetime.
class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Creates the block (or opens the existing one of that name) and maps it.
    bool Create(const std::u16string& name, DWORD size);
    // Opens an existing block; fails (GetLastError) when nobody created it.
    bool Open(const std::u16string& name, DWORD size);
    void Close();

    BYTE* Data() const { return data_; }
    DWORD Size() const { return size_; }
    bool IsOpen() const { return data_ != nullptr; }

private:
    bool Map(DWORD size);
    HANDLE mapping_ = nullptr;
    BYTE* data_ = nullptr;
    DWORD size_ = 0;
};

}  // namespace hu::net
