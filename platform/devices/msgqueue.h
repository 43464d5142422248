// Point-to-point message queues: a queue has read ends and write ends, held by any processes of the
// device root; a named queue is shared by every process that creates or opens that name.
//
// Each handle is one end (read or write, chosen at creation). Messages keep their boundaries and
// their order. A read end is signalled (WaitForSingleObject) while a message waits, a write end
// while there is room. Queues live in the device root's shared memory and hold up to 32 KB of
// messages (each costs its length rounded up to 4, plus 8 bytes); a queue with no message limit
// takes messages until that room is used.
#pragma once

#include <cstdint>

#include "platform/core/types.h"

#define MSGQUEUE_NOPRECOMMIT 0x00000001
#define MSGQUEUE_ALLOW_BROKEN 0x00000002
#define MSGQUEUE_MSGALERT 0x00000001

struct MSGQUEUEOPTIONS {
    DWORD dwSize;  // sizeof(MSGQUEUEOPTIONS), 20
    DWORD dwFlags;
    DWORD dwMaxMessages;  // 0: no limit but the queue's room
    DWORD cbMaxMessage;
    BOOL bReadAccess;  // TRUE: this end reads, FALSE: it writes
};
static_assert(sizeof(MSGQUEUEOPTIONS) == 20);
using LPMSGQUEUEOPTIONS = MSGQUEUEOPTIONS*;

// Creates a queue, or opens the existing one of that name (then its sizes stay and the last error is
// ERROR_ALREADY_EXISTS), and returns one end. NULL on failure: ERROR_INVALID_PARAMETER for missing or
// wrong options (dwSize not 20, cbMaxMessage 0 or above the queue's room), ERROR_OUTOFMEMORY when
// no queue is free.
HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options);
// Reads the oldest message into the buffer, waiting up to timeoutMs (INFINITE: without limit) for one.
// *bytesRead receives its length and *flags its MSGQUEUE_MSGALERT mark. Fails with ERROR_TIMEOUT when
// none came; ERROR_INSUFFICIENT_BUFFER (with *bytesRead the length needed) when it does not fit, the
// message then stays queued; ERROR_PIPE_NOT_CONNECTED when the queue is empty and no writer is left
// (unless it was created with MSGQUEUE_ALLOW_BROKEN); ERROR_ACCESS_DENIED on a write end.
BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeoutMs, DWORD* flags);
// Adds a message, waiting up to timeoutMs for room. Fails with ERROR_INSUFFICIENT_BUFFER when it is
// longer than the queue's message size, ERROR_TIMEOUT when no room came, ERROR_PIPE_NOT_CONNECTED
// when no reader holds the queue (unless MSGQUEUE_ALLOW_BROKEN), ERROR_ACCESS_DENIED on a read end.
BOOL WriteMsgQueue(HANDLE queue, LPVOID buffer, DWORD dataSize, DWORD timeoutMs, DWORD flags);
BOOL CloseMsgQueue(HANDLE queue);

namespace wce::dev {

// Adds a message to the queue of slot `queue` (serial checked) on behalf of the platform, without
// waiting: false when the queue is gone, full or the message too long for it. Kernel lock held; the
// caller wakes the waiters afterwards (kernel::WakeAll).
bool PostToQueueLocked(std::uint32_t queue, std::uint32_t serial, const void* data, DWORD size);
// The slot and serial of the queue behind a handle of this process; false when it is no queue.
bool QueueOfHandle(HANDLE h, std::uint32_t* queue, std::uint32_t* serial);
// Frees queues whose holders and registrations are all gone. Kernel lock held.
void PruneQueuesLocked();

}  // namespace wce::dev
