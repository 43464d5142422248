// Message queues in the drivers' shared block: ends held per process, messages in a ring, waits
// through the kernel's wait.
#include "platform/devices/msgqueue.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/threads.h"
#include "platform/devices/device_block.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

constexpr std::uint32_t kHeader = 8;  // {u32 length, u32 flags} before each message

// The ring space a message takes: its header plus the data rounded up to 4 bytes. 5 bytes of data
// cost 8 + 8 = 16, and 4 bytes cost 8 + 4 = 12.
std::uint32_t Cost(std::uint32_t size) { return kHeader + ((size + 3u) & ~3u); }

std::int32_t SelfPid() { return static_cast<std::int32_t>(::getpid()); }

// Finds the slot only while it still holds the same queue: a slot is reused after its queue goes,
// and the serial tells the new queue from the old one. The pointer leads into the shared block, so
// use it under the kernel lock and look it up again after each wait.
QueueSlot* SlotAt(std::uint32_t index, std::uint32_t serial) {
    if (index >= static_cast<std::uint32_t>(kMaxQueues)) return nullptr;
    QueueSlot& q = Block()->queues[index];
    return q.inUse && q.serial == serial ? &q : nullptr;
}

// A queue whose bookkeeping does not add up (a process died in the middle of a change) is emptied.
void CheckRing(QueueSlot& q) {
    // The head must lie inside the ring, the used bytes must fit it, and count and used must be
    // zero together. Damage inside a message's header passes this test; Pop() looks for that.
    if (q.head < kQueueRing && q.used <= kQueueRing && (q.count == 0) == (q.used == 0)) return;
    DeviceLog("MSGQUEUE", "a queue's ring was inconsistent and has been emptied");
    q.head = q.used = q.count = 0;
}

// Copies in two parts when the range crosses the ring's end: with 6 bytes left there and n = 10, 6
// go to the end and 4 to the start. The offset may lie past the ring, but n must not exceed its
// size.
void CopyIn(QueueSlot& q, std::uint32_t off, const void* src, std::uint32_t n) {
    off %= kQueueRing;
    std::uint32_t first = std::min<std::uint32_t>(n, kQueueRing - off);
    std::memcpy(q.ring + off, src, first);
    if (n > first) std::memcpy(q.ring, static_cast<const std::uint8_t*>(src) + first, n - first);
}

void CopyOut(const QueueSlot& q, std::uint32_t off, void* dst, std::uint32_t n) {
    off %= kQueueRing;
    std::uint32_t first = std::min<std::uint32_t>(n, kQueueRing - off);
    std::memcpy(dst, q.ring + off, first);
    if (n > first) std::memcpy(static_cast<std::uint8_t*>(dst) + first, q.ring, n - first);
}

bool HasRoom(const QueueSlot& q, std::uint32_t size) {
    // A maxMessages of 0 means no limit on the count; the bytes in the ring then set the only
    // limit.
    if (q.maxMessages && q.count >= q.maxMessages) return false;
    return q.used + Cost(size) <= static_cast<std::uint32_t>(kQueueRing);
}

// Does no check of its own: the caller must have had HasRoom() say yes under the same lock, or the
// oldest messages would be overwritten.
void Append(QueueSlot& q, const void* data, std::uint32_t size, std::uint32_t flags) {
    std::uint32_t hdr[2] = {size, flags};
    // May point past the ring's end; CopyIn() brings it back into range.
    std::uint32_t tail = q.head + q.used;
    CopyIn(q, tail, hdr, kHeader);
    if (size) CopyIn(q, tail + kHeader, data, size);
    q.used += Cost(size);
    ++q.count;
}

// The oldest message's length and flags.
void Peek(const QueueSlot& q, std::uint32_t* size, std::uint32_t* flags) {
    std::uint32_t hdr[2];
    // Does not look at count, so the queue must hold a message; otherwise these would be leftover
    // bytes.
    CopyOut(q, q.head, hdr, kHeader);
    *size = hdr[0];
    *flags = hdr[1];
}

// Removes the oldest message into dst (which holds its length). False when its header is damaged.
bool Pop(QueueSlot& q, void* dst, std::uint32_t* size, std::uint32_t* flags) {
    Peek(q, size, flags);
    // A message cannot take more than the bytes in use, so such a length is damage. Nothing has
    // been copied or removed yet, and ReadMsgQueue then empties the queue.
    if (Cost(*size) > q.used) return false;
    if (*size) CopyOut(q, q.head + kHeader, dst, *size);
    q.head = (q.head + Cost(*size)) % kQueueRing;
    q.used -= Cost(*size);
    --q.count;
    // Keeps count and used zero together, as CheckRing() demands, and lets the next message start
    // at offset 0.
    if (q.count == 0) q.head = q.used = 0;
    return true;
}

// Drops the ends of processes that died.
void PruneHolders(QueueSlot& q) {
    for (auto& h : q.holders)
        if ((h.readers || h.writers) && h.pid != SelfPid() && !Alive(h.pid, h.start)) h = QueueHolder{};
}

bool RegistrationTargets(const NotifyRegistration& r, std::uint32_t index, std::uint32_t serial) {
    return r.inUse && r.queue == index && r.queueSerial == serial;
}

void PruneRegistrations() {
    for (auto& r : Block()->registrations)
        if (r.inUse && r.pid != SelfPid() && !Alive(r.pid, r.start)) r = NotifyRegistration{};
}

std::uint32_t Readers(QueueSlot& q) {
    PruneHolders(q);
    std::uint32_t n = 0;
    for (auto& h : q.holders) n += h.readers;
    return n;
}

// Write ends plus the platform's device notifications aimed at the queue.
std::uint32_t Writers(QueueSlot& q, std::uint32_t index) {
    PruneHolders(q);
    PruneRegistrations();
    std::uint32_t n = 0;
    for (auto& h : q.holders) n += h.writers;
    // A registration counts as a writer, so a reader waiting for device notifications does not get
    // ERROR_PIPE_NOT_CONNECTED just because no program holds a write end.
    for (auto& r : Block()->registrations) n += RegistrationTargets(r, index, q.serial) ? 1 : 0;
    return n;
}

// Each process has one holder entry with counts of its read and write ends, so a second end only
// raises a count. Returns false when the process has no entry and none is free, even after dead
// processes were dropped.
bool AddEnd(QueueSlot& q, bool read) {
    PruneHolders(q);
    QueueHolder* mine = nullptr;
    for (auto& h : q.holders)
        if ((h.readers || h.writers) && h.pid == SelfPid()) mine = &h;
    if (!mine) {
        for (auto& h : q.holders)
            if (!h.readers && !h.writers) {
                mine = &h;
                mine->pid = SelfPid();
                mine->start = kernel::SelfStartTime();
                break;
            }
    }
    if (!mine) return false;
    ++(read ? mine->readers : mine->writers);
    return true;
}

// Frees the slot once no end and no registration refers to the queue; messages still unread go
// with it.
void PruneQueue(std::uint32_t index) {
    QueueSlot& q = Block()->queues[index];
    if (!q.inUse) return;
    if (Readers(q) || Writers(q, index)) return;
    // Clears only the fields before the ring. The ring's old bytes do not matter, since count and
    // used are now zero.
    std::memset(static_cast<void*>(&q), 0, offsetof(QueueSlot, ring));
}

// One end of a queue held by this process.
class QueueEnd : public Waitable {
public:
    QueueEnd(std::uint32_t index, std::uint32_t serial, bool read) : index_(index), serial_(serial), read_(read) {}
    ~QueueEnd() override {
        {
            kernel::Lock lock;
            if (QueueSlot* q = SlotAt(index_, serial_)) {
                for (auto& h : q->holders) {
                    if (h.pid != SelfPid() || !(h.readers || h.writers)) continue;
                    std::uint32_t& n = read_ ? h.readers : h.writers;
                    if (n) --n;
                    // An entry without ends is cleared, so that another process can take it.
                    if (!h.readers && !h.writers) h = QueueHolder{};
                    break;
                }
                PruneQueue(index_);
            }
        }
        // Closing an end can decide a peer's call: a reader of an empty queue whose last writer
        // just left has to wake to fail with ERROR_PIPE_NOT_CONNECTED. The wake-up comes after the
        // lock is released.
        kernel::WakeAll();
    }
    ObjKind Kind() const override { return ObjKind::Other; }

    // A read end is signalled while a message waits, a write end while a message of the largest size
    // fits; a queue that is gone counts as signalled, so that its waiters wake and find out.
    bool TryAcquire(bool*) override {
        // Takes nothing from the queue, so one message can wake several waiters; the read itself
        // decides who gets it.
        QueueSlot* q = SlotAt(index_, serial_);
        if (!q) return true;
        CheckRing(*q);
        return read_ ? q->count > 0 : HasRoom(*q, q->cbMaxMessage);
    }
    // Neither outcome above changes without a wake-up (messages and room come with one, and the
    // queue cannot go while this end holds it): a wait on the end sleeps until then.

    std::uint32_t Index() const { return index_; }
    std::uint32_t Serial() const { return serial_; }
    bool Reads() const { return read_; }

private:
    std::uint32_t index_, serial_;
    bool read_;
};

// A read end's wait inside ReadMsgQueue: the end's own signal, and a look every 200 ms, since the
// death of the last writer in another process (which fails the read) sends no wake-up.
class ReadWait : public Waitable {
public:
    // Borrows the end without owning it; ReadMsgQueue holds the shared pointer for as long as the
    // wait lives.
    explicit ReadWait(QueueEnd* end) : end_(end) {}
    ObjKind Kind() const override { return ObjKind::Other; }
    bool TryAcquire(bool* abandoned) override { return end_->TryAcquire(abandoned); }
    DWORD PollIntervalMs() override { return 200; }
    kernel::WaitWord* WakeWord() override { return end_->WakeWord(); }

private:
    QueueEnd* end_;
};

// Signalled when a message of `size` bytes fits (a writer's wait).
class RoomFor : public Waitable {
public:
    RoomFor(std::uint32_t index, std::uint32_t serial, std::uint32_t size) : index_(index), serial_(serial), size_(size) {}
    ObjKind Kind() const override { return ObjKind::Other; }
    bool TryAcquire(bool*) override {
        QueueSlot* q = SlotAt(index_, serial_);
        // A queue that is gone also ends the wait, so that the next attempt can report
        // ERROR_INVALID_HANDLE.
        return !q || HasRoom(*q, size_);
    }
    DWORD PollIntervalMs() override { return 200; }

private:
    std::uint32_t index_, serial_, size_;
};

// Handles to other kinds of object fail here too. The shared pointer keeps the end, and with it
// its place in the queue, alive through a blocking call even if another thread closes the handle
// meanwhile.
std::shared_ptr<QueueEnd> LookupEnd(HANDLE h) {
    auto obj = LookupHandle(h);
    auto end = std::dynamic_pointer_cast<QueueEnd>(obj);
    if (!end) SetLastError(ERROR_INVALID_HANDLE);
    return end;
}

BOOL Fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

int Failed(DWORD err) {
    SetLastError(err);
    return -1;
}

// Waits on one object up to `remaining` ms (the caller looks again afterwards in any case).
void WaitOn(Waitable* w, DWORD remaining) {
    {
        // Reached with the kernel lock released, since the attempts in ReadMsgQueue and
        // WriteMsgQueue drop it on return; other processes can change the queue during the wait.
        BlockingScope blocking;
        kernel::WaitAny(&w, 1, remaining);
    }
    ThreadPausePoint();
}

std::uint64_t NowMs() {
    struct timespec ts;
    // The monotonic clock keeps timeouts right when the time of day is set.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// The timeout covers the whole call, not each wait: of 500 ms with 120 spent, 380 are left, and
// from 500 on the answer is 0. INFINITE never runs down.
DWORD Remaining(DWORD timeoutMs, std::uint64_t start) {
    if (timeoutMs == INFINITE) return INFINITE;
    std::uint64_t spent = NowMs() - start;
    return spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
}

}  // namespace

// For callers that already hold the kernel lock. It never waits: without room the message is not
// queued and false comes back. It wakes nobody, so the caller has to do that after a success.
bool PostToQueueLocked(std::uint32_t queue, std::uint32_t serial, const void* data, DWORD size) {
    QueueSlot* q = SlotAt(queue, serial);
    if (!q || size == 0 || size > q->cbMaxMessage) return false;
    CheckRing(*q);
    if (!HasRoom(*q, size)) return false;
    Append(*q, data, size, 0);
    return true;
}

bool QueueOfHandle(HANDLE h, std::uint32_t* queue, std::uint32_t* serial) {
    // LookupEnd() sets the last error on a wrong handle; this is only a query, so the caller's
    // value is put back.
    DWORD saved = GetLastError();
    auto end = LookupEnd(h);
    SetLastError(saved);
    if (!end) return false;
    *queue = end->Index();
    *serial = end->Serial();
    return true;
}

void PruneQueuesLocked() {
    // Looks at every slot, since a process that died ran no destructor to release its ends.
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kMaxQueues); ++i) PruneQueue(i);
}

}  // namespace wce::dev

using namespace wce;
using namespace wce::dev;

HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options) {
    // The largest message has to fit an empty ring with its header and padding: a cbMaxMessage
    // equal to kQueueRing is refused, as it would need at least 8 bytes more.
    if (!options || options->dwSize != sizeof(MSGQUEUEOPTIONS) || options->cbMaxMessage == 0 ||
        Cost(options->cbMaxMessage) > static_cast<std::uint32_t>(kQueueRing)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string_view n = name ? std::u16string_view(name) : std::u16string_view();
    if (n.size() >= static_cast<std::size_t>(kQueueNameMax)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool read = options->bReadAccess != FALSE;
    std::uint32_t index = 0, serial = 0;
    bool existed = false;
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        int found = -1;
        // With a null or empty name the search is skipped, so each such call makes a queue of its
        // own.
        for (int i = 0; i < kMaxQueues && !n.empty(); ++i) {
            QueueSlot& q = b->queues[i];
            if (!q.inUse || q.nameLen != n.size() || std::memcmp(q.name, n.data(), n.size() * 2) != 0) continue;
            // A queue left behind by dead processes is freed first. The name then starts a new
            // queue with the caller's options instead of reviving old messages.
            PruneQueue(static_cast<std::uint32_t>(i));
            if (q.inUse) found = i;
            break;
        }
        if (found < 0) {
            // The first pass takes a slot that is already free. Only when there is none does the
            // second pass prune each queue on its way, which needs checks on the processes holding
            // it.
            for (int pass = 0; pass < 2 && found < 0; ++pass) {
                for (int i = 0; i < kMaxQueues; ++i) {
                    if (pass == 1) PruneQueue(static_cast<std::uint32_t>(i));
                    if (!b->queues[i].inUse) {
                        found = i;
                        break;
                    }
                }
            }
            if (found < 0) {
                SetLastError(ERROR_OUTOFMEMORY);
                return nullptr;
            }
            QueueSlot& q = b->queues[found];
            std::memset(static_cast<void*>(&q), 0, offsetof(QueueSlot, ring));
            q.inUse = 1;
            q.serial = b->nextQueueSerial++;
            // When the counter wraps it skips 0, the serial of a cleared slot.
            if (b->nextQueueSerial == 0) b->nextQueueSerial = 1;
            // The options shape the queue only here; opening an existing one keeps its creator's
            // limits and flags.
            q.flags = options->dwFlags;
            q.maxMessages = options->dwMaxMessages;
            q.cbMaxMessage = options->cbMaxMessage;
            q.nameLen = static_cast<std::uint32_t>(n.size());
            if (!n.empty()) std::memcpy(q.name, n.data(), n.size() * 2);
        } else {
            existed = true;
        }
        QueueSlot& q = b->queues[found];
        if (!AddEnd(q, read)) {
            // A queue just created has no end yet, so this frees its slot again; one that others
            // hold stays.
            PruneQueue(static_cast<std::uint32_t>(found));
            SetLastError(ERROR_TOO_MANY_OPEN_FILES);
            return nullptr;
        }
        // Index and serial are copied out because the slot may not be used once the lock ends. The
        // lock must end before AddHandle(), whose failure destroys the end, and that destructor
        // takes the lock itself.
        index = static_cast<std::uint32_t>(found);
        serial = q.serial;
    }
    HANDLE h = AddHandle(std::make_shared<QueueEnd>(index, serial, read));  // on failure the end is dropped again
    if (!h) return nullptr;
    kernel::WakeAll();
    // ERROR_ALREADY_EXISTS comes with a valid handle; it only tells the caller that the queue was
    // there before. It is set last so that no earlier call can change it.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeoutMs, DWORD* flags) {
    if (bytesRead) *bytesRead = 0;
    if (flags) *flags = 0;
    auto end = LookupEnd(queue);
    if (!end) return FALSE;
    if (!end->Reads()) return Fail(ERROR_ACCESS_DENIED);
    // A null buffer is accepted with size 0. A waiting message then fails with
    // ERROR_INSUFFICIENT_BUFFER and leaves its length in *bytesRead.
    if ((!buffer && bufferSize) || !bytesRead) return Fail(ERROR_INVALID_PARAMETER);
    // One attempt under the lock: 1 read, 0 nothing yet, -1 failed (last error set).
    auto attempt = [&]() -> int {
        kernel::Lock lock;
        QueueSlot* q = SlotAt(end->Index(), end->Serial());
        if (!q) return Failed(ERROR_INVALID_HANDLE);
        CheckRing(*q);
        // The check for writers is made only on an empty queue, so messages sent before the last
        // writer left can still be read.
        if (q->count == 0) {
            if (!(q->flags & MSGQUEUE_ALLOW_BROKEN) && Writers(*q, end->Index()) == 0)
                return Failed(ERROR_PIPE_NOT_CONNECTED);
            return 0;
        }
        std::uint32_t size, f;
        Peek(*q, &size, &f);
        // The message stays at the head of the queue, so the caller can try again with a buffer of
        // the size reported.
        if (size > bufferSize) {
            *bytesRead = size;
            char line[96];
            std::snprintf(line, sizeof line, "read with a %u-byte buffer for a %u-byte message: refused",
                          static_cast<unsigned>(bufferSize), static_cast<unsigned>(size));
            DeviceLog("MSGQUEUE", line);
            return Failed(ERROR_INSUFFICIENT_BUFFER);
        }
        if (!Pop(*q, buffer, &size, &f)) {
            DeviceLog("MSGQUEUE", "a damaged message was dropped with its queue's contents");
            // The next message is found through this one's length, so with that damaged the rest
            // cannot be located either.
            q->head = q->used = q->count = 0;
            return Failed(ERROR_INVALID_DATA);
        }
        *bytesRead = size;
        if (flags) *flags = f;
        return 1;
    };
    const std::uint64_t start = NowMs();
    for (;;) {
        // The attempt comes before the look at the time, so a timeout of 0 still reads a message
        // that is ready. After a wake-up another reader may have been faster; then the loop waits
        // again for what is left.
        int r = attempt();
        if (r > 0) {
            kernel::WakeAll();  // room for the writers
            return TRUE;
        }
        if (r < 0) return FALSE;
        DWORD left = Remaining(timeoutMs, start);
        // A thread asked to stop gets the same ERROR_TIMEOUT as one whose time ran out.
        if (left == 0 || ThreadStopRequested()) return Fail(ERROR_TIMEOUT);
        ReadWait wait(end.get());
        WaitOn(&wait, left);
    }
}

BOOL WriteMsgQueue(HANDLE queue, LPVOID buffer, DWORD dataSize, DWORD timeoutMs, DWORD flags) {
    auto end = LookupEnd(queue);
    if (!end) return FALSE;
    if (end->Reads()) return Fail(ERROR_ACCESS_DENIED);
    if (!buffer || dataSize == 0) return Fail(ERROR_INVALID_PARAMETER);
    auto attempt = [&]() -> int {
        kernel::Lock lock;
        QueueSlot* q = SlotAt(end->Index(), end->Serial());
        if (!q) return Failed(ERROR_INVALID_HANDLE);
        CheckRing(*q);
        // Waiting could not help a message above the queue's limit, so it fails at once instead of
        // returning 0.
        if (dataSize > q->cbMaxMessage) return Failed(ERROR_INSUFFICIENT_BUFFER);
        // Unlike the reader's check, this one is made on each attempt, so a writer waiting for
        // room also fails once the last reader is gone.
        if (!(q->flags & MSGQUEUE_ALLOW_BROKEN) && Readers(*q) == 0) return Failed(ERROR_PIPE_NOT_CONNECTED);
        if (!HasRoom(*q, dataSize)) return 0;
        // Only the alert bit is stored with the message; other flag bits are dropped.
        Append(*q, buffer, dataSize, flags & MSGQUEUE_MSGALERT);
        return 1;
    };
    const std::uint64_t start = NowMs();
    for (;;) {
        int r = attempt();
        if (r > 0) {
            kernel::WakeAll();
            return TRUE;
        }
        if (r < 0) return FALSE;
        DWORD left = Remaining(timeoutMs, start);
        if (left == 0 || ThreadStopRequested()) return Fail(ERROR_TIMEOUT);
        // Waits for room for this message, not on the end itself, whose signal needs room for the
        // largest one. With 600 bytes free and a limit of 1000, a message of 100 can go although
        // the end is not signalled.
        RoomFor room(end->Index(), end->Serial(), dataSize);
        WaitOn(&room, left);
    }
}

BOOL CloseMsgQueue(HANDLE queue) {
    // Keeps handles of other kinds from being closed through this call. The end leaves the queue
    // in its destructor, which runs once no call in progress uses it any more.
    if (!LookupEnd(queue)) return FALSE;
    return RemoveHandle(queue) ? TRUE : FALSE;
}
