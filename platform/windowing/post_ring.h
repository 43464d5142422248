// A post ring: shared memory through which one thread posts to one thread of another program.
//
// Posts to another program's window went through the server: one write to it, its read, its
// routing and its write to the receiver, per post. A thread that posts to a thread of another
// program makes a ring for that thread instead, with its first post there: a sealed memfd of fixed
// size that the server hands the window's owner (PostRing, RingOpen) after checking the window,
// as it introduces channels, together with the sender's process id and device path as it knows
// them. From then on every post of that thread to that thread goes into the ring, so their order
// stays the order they were posted in; broadcasts and posts made before any ring could be had go
// through the server as before, and so do all posts of a pair whose ring could not be made.
//
// The writer fills slots and publishes `head`; the receiving thread takes slots whenever it looks
// at its queue and publishes `tail`. Before blocking on its inbox the receiver sets `sleeping` and
// looks at every ring once more; a writer that finds `sleeping` set after publishing takes it back
// and writes ChanRingWake into the receiver's inbox (both sides use sequentially consistent
// operations, so one of them always sees the other). The writer's post takes a unit of the
// receiving thread's post quota first, as every post does; the ring holds more slots than the
// quota has units, so a writer that keeps to the quota never finds it full, and the receiver gives
// back the pages of what it has taken as it goes.
//
// The receiver trusts nothing in the ring: the size is its own constant, an index that runs ahead
// of what the ring can hold drops the ring, and every slot is checked as a post through the server
// is (the window one of the receiving thread's, the parameters plain values, the quota entry one of
// this program's). A writer can only spoil its own posts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace wce::wm {

constexpr std::uint32_t kPostRingMagic = 0x50524731;  // "PRG1"
constexpr std::uint32_t kPostRingSlots = 16384;        // more than the post quota's units
// The receiver gives the pages of taken slots back in blocks of this many as it passes each block's
// end, so that a ring holds memory only for what it has in flight. Slots up to kPostRingSlots less
// the quota behind `tail` are written again only after `tail` has moved on: a block just passed
// lies there.
constexpr std::uint32_t kPostRingFreeBlock = 2048;

struct PostRingSlot {
    std::uint32_t hwnd;
    std::uint32_t msg;
    std::uint64_t wParam;
    std::int64_t lParam;
    std::uint32_t charged;  // the post-quota entry + 1 whose unit the writer took; 0: none
    std::uint32_t reserved;
};
static_assert(sizeof(PostRingSlot) == 32);

struct PostRingHeader {
    std::uint32_t magic;
    std::uint32_t slots;
    std::uint8_t pad0[56];
    alignas(64) std::atomic<std::uint64_t> head;  // slots written (the writer's)
    std::uint8_t pad1[56];
    alignas(64) std::atomic<std::uint64_t> tail;  // slots taken (the receiver's)
    std::uint8_t pad2[56];
    alignas(64) std::atomic<std::uint32_t> sleeping;    // the receiver is about to block on its inbox
    std::atomic<std::uint32_t> readerGone;              // the receiving thread has ended
    std::atomic<std::uint32_t> writerGone;              // the writing thread has ended
    std::uint8_t pad3[52];
};
static_assert(sizeof(PostRingHeader) == 256);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);

constexpr std::size_t kPostRingBytes = sizeof(PostRingHeader) + kPostRingSlots * sizeof(PostRingSlot);

inline PostRingSlot* RingSlots(PostRingHeader* h) {
    return reinterpret_cast<PostRingSlot*>(reinterpret_cast<std::uint8_t*>(h) + sizeof(PostRingHeader));
}

}  // namespace wce::wm
