// The reader of the storage watch's device-notification records.
#include "launcher/StorageNotice.h"

#include <cstdint>
#include <cstring>

namespace {
// Turns one raw notification message into a StorageNotice. ParseStorageNotice checks the size
// first, because U32At checks no bounds itself, and then the name length before it copies the
// name. Numbers and characters are put together byte by byte, low byte first, so the message needs
// no alignment.
std::uint32_t U32At(const unsigned char* p, std::size_t offset) {
    return static_cast<std::uint32_t>(p[offset]) | static_cast<std::uint32_t>(p[offset + 1]) << 8 |
           static_cast<std::uint32_t>(p[offset + 2]) << 16 | static_cast<std::uint32_t>(p[offset + 3]) << 24;
}
}  // namespace

bool ParseStorageNotice(const void* message, std::size_t size, StorageNotice* out) {
    if (!message || !out || size < kStorageNoticeNameOffset || size > kStorageNoticeMaxBytes) return false;
    const auto* p = static_cast<const unsigned char*>(message);
    const std::uint32_t attached = U32At(p, 20);
    const auto nameBytes = static_cast<std::int32_t>(U32At(p, 24));
    // The negative test comes before the cast to size_t, which would turn -2 into a huge number. A
    // full 96-byte message leaves 68 name bytes, 34 characters.
    if (nameBytes < 0 || nameBytes % 2 != 0 ||
        static_cast<std::size_t>(nameBytes) > size - kStorageNoticeNameOffset)
        return false;
    // Written only once the checks have passed: a refused message leaves *out as it was.
    out->attached = attached != 0;
    out->name.clear();
    for (std::int32_t i = 0; i < nameBytes; i += 2) {
        char16_t c = static_cast<char16_t>(p[kStorageNoticeNameOffset + i] | p[kStorageNoticeNameOffset + i + 1] << 8);
        if (c == 0) break;
        out->name.push_back(c);
    }
    return true;
}
