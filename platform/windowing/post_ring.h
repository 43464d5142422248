// A post ring: shared memory through which the threads of one program post to one thread of
// another program.
//
// Posts to another program's window went through the server: one write to it, its read, its
// routing and its write to the receiver, per post. A program that posts to a thread of another
// program makes a ring for that thread instead, with the first post of any of its threads there: a
// sealed memfd of fixed size that the server hands the window's owner (PostRing, RingOpen) after
// checking the window, as it introduces channels, together with the sender's process id and device
// path as it knows them. From then on the posts of every thread of the program to that thread go
// into the ring, each thread's in the order it posted them; broadcasts and posts made before any
// ring could be had go through the server as before, and so do all posts of a thread whose first
// post to that thread went there, or of a pair whose ring could not be made.
//
// A writer takes the next slot by moving `head` on, fills it and then stamps it with its index + 1;
// the receiving thread takes stamped slots in order whenever it looks at its queue and publishes
// `tail`. Before blocking on its inbox the receiver sets `sleeping` and looks at the slot at `tail`
// once more; a writer that finds `sleeping` set after stamping takes it back and writes
// ChanRingWake into the receiver's inbox (both sides use sequentially consistent operations, so one
// of them always sees the other). The writer's post takes a unit of the receiving thread's post
// quota first, as every post does; the ring holds more slots than the quota has units, so writers
// that keep to the quota never find it full, and the receiver gives back the pages of what it has
// taken as it goes.
//
// The receiver trusts nothing in the ring: the size is its own constant, an index that runs ahead
// of what the ring can hold drops the ring, and every slot is checked as a post through the server
// is (the window one of the receiving thread's, the parameters plain values, the quota entry one of
// this program's). A writer can only spoil its own program's posts.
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
    std::uint32_t stamp;    // SlotStamp(its index) once the slot is written (atomic)
};
static_assert(sizeof(PostRingSlot) == 32);
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free &&
              offsetof(PostRingSlot, stamp) % std::atomic_ref<std::uint32_t>::required_alignment == 0);

struct PostRingHeader {
    std::uint32_t magic;
    std::uint32_t slots;
    std::uint8_t pad0[56];
    alignas(64) std::atomic<std::uint64_t> head;  // slots taken by writers (some may be unstamped yet)
    std::uint8_t pad1[56];
    alignas(64) std::atomic<std::uint64_t> tail;  // slots taken (the receiver's)
    std::uint8_t pad2[56];
    alignas(64) std::atomic<std::uint32_t> sleeping;    // the receiver is about to block on its inbox
    std::atomic<std::uint32_t> readerGone;              // the receiving thread has ended
    std::atomic<std::uint32_t> writerGone;              // the writer will write no more
    std::uint8_t pad3[52];
};
static_assert(sizeof(PostRingHeader) == 256);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);

constexpr std::size_t kPostRingBytes = sizeof(PostRingHeader) + kPostRingSlots * sizeof(PostRingSlot);

inline PostRingSlot* RingSlots(PostRingHeader* h) {
    return reinterpret_cast<PostRingSlot*>(reinterpret_cast<std::uint8_t*>(h) + sizeof(PostRingHeader));
}

// The stamp a slot carries once slot `index` is written: never 0, what a slot given back reads.
inline std::uint32_t SlotStamp(std::uint64_t index) {
    const auto stamp = static_cast<std::uint32_t>(index + 1);
    return stamp ? stamp : 1;
}
inline std::atomic_ref<std::uint32_t> StampOf(PostRingSlot& s) { return std::atomic_ref<std::uint32_t>(s.stamp); }

}  // namespace wce::wm
