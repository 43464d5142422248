// The per-thread quota of unread posts in the kernel region.
#include "platform/core/post_quota.h"

#include "platform/core/kernel.h"
#include "platform/core/kernel_region.h"

namespace wce::kernel {
namespace {

// Gives a thread a slot in the shared postQueues table and counts that slot's unread posts. A slot
// is claimed under the kernel Lock, while lookups and counting work on atomics without it. The pid
// sits in the high half of the owner word and the tid in the low half, so one 64-bit load compares
// both; an owner of 0 marks a free slot.
std::uint64_t OwnerWord(std::uint32_t pid, std::uint32_t tid) { return (std::uint64_t{pid} << 32) | tid; }

bool ValidIndex(int index) { return index >= 0 && index < kMaxPostQueues; }

}  // namespace

int PostQueueOfThread(std::uint32_t tid) {
    const auto pid = static_cast<std::uint32_t>(SelfPid());
    const std::uint64_t start = SelfStartTime();
    const std::uint64_t want = OwnerWord(pid, tid);
    Region* r = R();
    Lock lock;
    int freeIdx = -1;
    // The scan goes on past a free slot, since the thread's own entry may lie further on. The
    // start time tells this process from an earlier one with the same pid.
    for (int i = 0; i < kMaxPostQueues; ++i) {
        PostQueueSlot& q = r->postQueues[i];
        std::uint64_t owner = q.owner.load(std::memory_order_relaxed);
        if (owner == want && q.start == start) return i;
        if (owner == 0 && freeIdx < 0) freeIdx = i;
    }
    if (freeIdx < 0) {
        // Full: the entries of processes or threads that ended go first.
        for (int i = 0; i < kMaxPostQueues && freeIdx < 0; ++i) {
            PostQueueSlot& q = r->postQueues[i];
            std::uint64_t owner = q.owner.load(std::memory_order_relaxed);
            int opid = static_cast<int>(owner >> 32), otid = static_cast<int>(owner & 0xFFFFFFFFu);
            if (!ThreadAlive(opid, otid, q.start)) freeIdx = i;
        }
        if (freeIdx < 0) return -1;
    }
    PostQueueSlot& q = r->postQueues[freeIdx];
    // Start time and count are written before the release store of owner, so a reader that
    // acquires the new owner sees them too.
    q.start = start;
    q.unread.store(0, std::memory_order_relaxed);
    q.owner.store(want, std::memory_order_release);
    return freeIdx;
}

int FindPostQueue(std::uint32_t pid, std::uint32_t tid) {
    const std::uint64_t want = OwnerWord(pid, tid);
    Region* r = R();
    for (int i = 0; i < kMaxPostQueues; ++i)
        if (r->postQueues[i].owner.load(std::memory_order_acquire) == want) return i;
    return -1;
}

bool PostQueueIs(int index, std::uint32_t pid, std::uint32_t tid) {
    return ValidIndex(index) && R()->postQueues[index].owner.load(std::memory_order_acquire) == OwnerWord(pid, tid);
}

bool PostQueueOfProcess(int index, std::uint32_t pid) {
    return ValidIndex(index) && (R()->postQueues[index].owner.load(std::memory_order_acquire) >> 32) == pid;
}

bool ChargePost(int index, std::uint32_t limit) {
    // Index -1 means no quota, so the post is let through uncharged.
    if (!ValidIndex(index)) return true;
    auto& unread = R()->postQueues[index].unread;
    std::uint32_t n = unread.load(std::memory_order_relaxed);
    do {
        // The limit is checked again after a failed exchange. With limit 2 and one unread, two
        // racing posters end as one success and one refusal.
        if (n >= limit) return false;
    } while (!unread.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    return true;
}

void UnchargePost(int index) {
    if (!ValidIndex(index)) return;
    auto& unread = R()->postQueues[index].unread;
    std::uint32_t n = unread.load(std::memory_order_relaxed);
    // Testing n before each exchange keeps a surplus return from wrapping 0 to 0xFFFFFFFF.
    while (n > 0 && !unread.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
}

std::uint32_t UnreadPosts(int index) {
    return ValidIndex(index) ? R()->postQueues[index].unread.load(std::memory_order_acquire) : 0;
}

}  // namespace wce::kernel
