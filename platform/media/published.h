// The kit's players of every process of the device root, published in one platform-private shared
// record for `devicectl media`: state, position, duration, volume word, overlay rectangle, frames
// shown and the file. The record is the file <root>/.system/media/players, mapped by each process
// that plays and by devicectl, under a robust process-shared lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wce::media {

constexpr std::uint32_t kPublishedMagic = 0x5941504Du;  // "MPAY"
constexpr std::uint32_t kPublishedVersion = 1;
constexpr int kPublishedSlots = 64;
constexpr int kProgramChars = 64;
constexpr int kPathChars = 260;

struct PublishedPlayer {
    std::uint32_t inUse;
    std::int32_t pid;
    std::uint64_t start;     // the process's start time (liveness check)
    std::uint32_t state;     // 1, 3 or 4
    std::int32_t posMs;      // -1: unknown
    std::int32_t durMs;      // -1: unknown
    std::uint32_t volume;    // the player's volume word
    std::int32_t overlay[4];  // x, y, width, height on the screen; width 0: no plane
    std::uint32_t frames;    // frames shown on the overlay since Open
    std::uint32_t reserved;
    char16_t program[kProgramChars];  // the program's device path, its end when long
    char16_t path[kPathChars];        // the file's device path, its end when long
};
static_assert(sizeof(PublishedPlayer) == 704);

struct PublishedTable {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t size;
    std::uint32_t reserved;
    alignas(8) unsigned char lock[64];  // pthread_mutex_t, robust and process-shared
    PublishedPlayer slots[kPublishedSlots];
};
static_assert(sizeof(PublishedTable) == 80 + 64 * 704);

// What a player publishes about itself.
struct PlayerReport {
    std::uint32_t state = 1;
    std::int32_t posMs = -1, durMs = -1;
    std::uint32_t volume = 0;
    std::int32_t overlay[4] = {0, 0, 0, 0};
    std::uint32_t frames = 0;
};

// A slot of this process; -1 when the table is full (slots of dead processes are freed first).
int AcquirePublished();
void UpdatePublished(int slot, const PlayerReport& r);
// The file (empty when none).
void PublishPath(int slot, const std::u16string& devicePath);
void ReleasePublished(int slot);

struct PublishedEntry {
    int pid = 0;
    PlayerReport report;
    std::u16string program, path;
};
// Every player of a live process, in slot order.
std::vector<PublishedEntry> ListPublished();
std::string PublishedPath();

}  // namespace wce::media
