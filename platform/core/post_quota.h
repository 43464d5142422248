// The quota of unread posted messages of each thread's queue, shared by every process of the
// device root: a poster takes one unit of the receiving thread's quota before the message leaves
// (and fails when none is left), the receiving thread gives it back when it takes the message off
// its queue, and whoever drops a message on the way gives its unit back.
#pragma once

#include <cstdint>

namespace wce::kernel {

// The entry of thread `tid` of the calling process, made when missing; -1 when the table is full
// (the thread then has no quota of its own). Entries of processes and threads that ended are reused.
int PostQueueOfThread(std::uint32_t tid);
// The entry of thread `tid` of process `pid`; -1 when it has none.
int FindPostQueue(std::uint32_t pid, std::uint32_t tid);
// True while entry `index` belongs to (pid, tid) (no lock, no system call).
bool PostQueueIs(int index, std::uint32_t pid, std::uint32_t tid);
// True while entry `index` belongs to a thread of process `pid`.
bool PostQueueOfProcess(int index, std::uint32_t pid);
// Takes one unit: false when `limit` messages are already unread.
bool ChargePost(int index, std::uint32_t limit);
// Gives one unit back (never below zero).
void UnchargePost(int index);
// Messages the entry's thread holds unread (as charged).
std::uint32_t UnreadPosts(int index);

}  // namespace wce::kernel
