// libFuzzer target: any device-notification message is either refused or read into a name that
// lies within the message, and never crashes.
#include <cstddef>
#include <cstdint>

#include "launcher/StorageNotice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StorageNotice notice;
    if (!ParseStorageNotice(data, size, &notice)) return 0;
    if (size < kStorageNoticeNameOffset || size > kStorageNoticeMaxBytes) __builtin_trap();
    if (kStorageNoticeNameOffset + notice.name.size() * 2 > size) __builtin_trap();
    for (char16_t c : notice.name)
        if (c == 0) __builtin_trap();
    return 0;
}
