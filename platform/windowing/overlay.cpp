// Overlay frames: two sealed shared buffers used in turn, so the server shows one in place while
// the program writes the next frame into the other; and shared frame buffers that a producer
// writes into itself and hands over one-way.
#include "platform/windowing/overlay.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/windowing/client.h"

namespace wce::wm {

namespace {
// One of the two frame slots. Grow replaces its memory, SetOverlayFrame fills it and tracks
// atServer, and ForgetOverlayFrameBuffers resets it; the latter two hold gMu throughout.
struct Buffer {
    int fd = -1;
    std::uint8_t* p = nullptr;
    std::size_t bytes = 0;
    bool atServer = false;  // the server holds this descriptor
};
std::mutex gMu;
Buffer gBuf[2];
int gShown = 1;  // the slot the server shows; the next frame goes to the other

// Memory only grows: after a 640 x 480 frame (614400 bytes), a 320 x 240 one (153600) reuses it.
// The new mapping is complete before the old one is released, so a failure leaves b as it was. A
// replaced buffer has atServer false, which makes the next message carry the new descriptor.
bool Grow(Buffer& b, std::size_t bytes) {
    if (b.p && b.bytes >= bytes) return true;
    int fd = ::memfd_create("wce-overlay-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return false;
    void* p = MAP_FAILED;
    // The size must be set before sealing, as the seals forbid any later change to it. A fixed
    // size means that neither process can have its mapping cut short under it.
    if (::ftruncate(fd, static_cast<off_t>(bytes)) == 0 &&
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
        p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    if (b.p) {
        ::munmap(b.p, b.bytes);
        ::close(b.fd);
    }
    b = Buffer{fd, static_cast<std::uint8_t*>(p), bytes, false};
    return true;
}
}  // namespace

void ForgetOverlayFrameBuffers() {
    std::lock_guard lk(gMu);
    for (Buffer& b : gBuf) {
        if (b.p) {
            ::munmap(b.p, b.bytes);
            ::close(b.fd);
        }
        b = Buffer{};
    }
    gShown = 1;
}

bool SetOverlayFrame(const std::uint16_t* pixels, int width, int height, int strideBytes) {
    if (!pixels || width <= 0 || height <= 0 || width > 4096 || height > 4096 || strideBytes < width * 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard lk(gMu);
    // The slot not on show: 1 - 1 = 0 for the first frame, then 1, then 0 again.
    int slot = 1 - gShown;
    Buffer& b = gBuf[slot];
    const std::size_t row = static_cast<std::size_t>(width) * 2;
    if (!Grow(b, row * static_cast<std::size_t>(height))) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    const auto* src = reinterpret_cast<const std::uint8_t*>(pixels);
    // Rows are stored without padding. A source 100 pixels wide with a stride of 256 is copied row
    // by row, 200 bytes each; with a stride of 200 one copy does it all.
    if (static_cast<std::size_t>(strideBytes) == row)
        std::memcpy(b.p, src, row * static_cast<std::size_t>(height));
    else
        for (int y = 0; y < height; ++y)
            std::memcpy(b.p + row * static_cast<std::size_t>(y), src + static_cast<std::size_t>(strideBytes) * y, row);
    std::uint32_t ok = 0;
    // The second attempt serves the answer 2: atServer has just become false, so the same frame
    // goes again, this time with the descriptor. A second 2 ends in ERROR_ACCESS_DENIED.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Writer w;
        w.U32(static_cast<std::uint32_t>(slot));
        w.I32(width);
        w.I32(height);
        w.I32(static_cast<std::int32_t>(row));
        w.U32(b.atServer ? 0 : 1);
        auto r = client::Call(Op::OverlayFrame, w, false, INFINITE, nullptr, b.atServer ? -1 : b.fd);
        if (!r) {
            SetLastError(ERROR_NOT_READY);
            return false;
        }
        ok = 0;
        Reader(r->data(), r->size()).U32(&ok);
        b.atServer = ok == 1;  // a refused descriptor is not kept by the server
        if (ok != 2) break;    // 2: the server has no buffer for the slot (a new owner, say)
    }
    if (ok != 1) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Switched only once the server has accepted the frame. After a failure the next frame reuses
    // this slot and leaves the one on show untouched.
    gShown = slot;
    return true;
}

// ---- shared frame buffers ----

namespace {
// The mutex guards all of this. A slot counts as used as long as its buffer exists, whether handed
// out or spare, and is freed only by the buffer's destructor.
struct SharedState {
    std::mutex mu;
    bool used[kSharedFrameSlots] = {};
    std::uint64_t nextSeq = 1;
    int releaseFd = -1;
    std::uint64_t* release = nullptr;  // written by the server
    bool releaseSent = false;
    std::vector<SharedFrameBuffer*> spare;  // owned; none of them read by the server
};
constexpr std::size_t kSpares = 2;
SharedState& Shared() {
    static SharedState* s = new SharedState;  // never destroyed: buffers may outlive static destructors
    return *s;
}

int SealedMemfd(const char* name, std::size_t bytes) {
    int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The release word, made and given to the server once (lock held).
bool SendReleaseWordLocked(SharedState& s) {
    // If the message fails, the mapping and descriptor stay, and the next call sends the same ones
    // again.
    if (s.releaseSent) return true;
    if (!s.release) {
        int fd = SealedMemfd("wce-overlay-release", sizeof(std::uint64_t));
        if (fd < 0) return false;
        void* p = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        s.releaseFd = fd;
        s.release = static_cast<std::uint64_t*>(p);
    }
    s.releaseSent = client::Tell(Op::SharedFrameControl, Writer{}, s.releaseFd);
    return s.releaseSent;
}
}  // namespace

// Tries the first spare that is large enough, then a free slot, and otherwise gives up one spare
// and goes round again to use its slot. Another thread may take that slot in between, so the
// second pass can still end in null.
std::shared_ptr<SharedFrameBuffer> SharedFrameBuffer::Create(std::size_t bytes) {
    if (bytes == 0 || bytes > (64u << 20)) return nullptr;
    SharedState& s = Shared();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SharedFrameBuffer* victim = nullptr;
        {
            std::lock_guard lk(s.mu);
            for (auto it = s.spare.begin(); it != s.spare.end(); ++it)
                if ((*it)->bytes_ >= bytes) {
                    SharedFrameBuffer* b = *it;
                    s.spare.erase(it);
                    return std::shared_ptr<SharedFrameBuffer>(b, &SharedFrameBuffer::Recycle);
                }
            std::uint32_t slot = 0;
            while (slot < kSharedFrameSlots && s.used[slot]) ++slot;
            if (slot < kSharedFrameSlots) {
                int fd = SealedMemfd("wce-overlay-frame", bytes);
                if (fd < 0) return nullptr;
                // MAP_POPULATE brings the pages in now, so the producer's first write does not pay
                // for the page faults.
                void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
                if (p == MAP_FAILED) {
                    ::close(fd);
                    return nullptr;
                }
                auto* b = new SharedFrameBuffer;
                b->fd_ = fd;
                b->data_ = static_cast<std::uint8_t*>(p);
                b->bytes_ = bytes;
                b->slot_ = slot;
                s.used[slot] = true;
                return std::shared_ptr<SharedFrameBuffer>(b, &SharedFrameBuffer::Recycle);
            }
            if (s.spare.empty()) return nullptr;
            victim = s.spare.front();  // too small: its slot is worth more
            s.spare.erase(s.spare.begin());
        }
        // Deleted outside the locked block, because the destructor takes the same non-recursive
        // mutex and would deadlock.
        delete victim;
    }
    return nullptr;
}

// Runs when the last shared_ptr goes, in place of a plain delete. A buffer last shown as frame 7
// may be kept once the release word is 8; at 7 the server may still read it, so it is deleted
// instead.
void SharedFrameBuffer::Recycle(SharedFrameBuffer* b) {
    SharedState& s = Shared();
    SharedFrameBuffer* drop = b;
    {
        std::lock_guard lk(s.mu);
        const std::uint64_t released = s.release ? __atomic_load_n(s.release, __ATOMIC_ACQUIRE) : 0;
        if (!b->atServer_ || b->lastSeq_ < released) {  // the server reads it no more
            if (s.spare.size() < kSpares) {
                s.spare.push_back(b);
                drop = nullptr;
            } else {
                auto smallest = std::min_element(s.spare.begin(), s.spare.end(), [](auto* x, auto* y) {
                    return x->bytes_ < y->bytes_;
                });
                // With both places taken, the larger buffers stay. Given spares of 100 and 600 KB
                // and a returning one of 300 KB, the 300 takes the place of the 100, which drop
                // then holds.
                if ((*smallest)->bytes_ < b->bytes_) std::swap(*smallest, drop);
            }
        }
    }
    // After the lock is released, as the destructor takes it; drop is null when the buffer became
    // a spare.
    delete drop;
}

void SharedFrameBuffer::Reserve(std::size_t bytes, int count) {
    // Holding all of them until the end keeps a later Create in the loop from getting the same
    // buffer back as a spare.
    std::vector<std::shared_ptr<SharedFrameBuffer>> made;
    for (int i = 0; i < count; ++i)
        if (auto b = Create(bytes)) made.push_back(std::move(b));
    // Let go of here, they become the spares.
}

SharedFrameBuffer::~SharedFrameBuffer() {
    SharedState& s = Shared();
    std::lock_guard lk(s.mu);
    // Sent under the lock and before the slot is marked free, so no new buffer can be announced
    // for this slot ahead of the message that forgets the old one.
    if (atServer_) {
        Writer w;
        w.U32(slot_);
        client::Tell(Op::SharedFrameForget, w);
    }
    ::munmap(data_, bytes_);
    ::close(fd_);
    s.used[slot_] = false;
}

std::uint64_t ShowSharedFrame(SharedFrameBuffer& b, int width, int height, int strideBytes) {
    // The last test keeps the server's reads inside the buffer: 480 rows of 1280 bytes need
    // 614400. An odd stride would put rows off the two-byte pixel boundary.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || strideBytes < width * 2 || strideBytes % 2 ||
        strideBytes > 16384 || static_cast<std::size_t>(strideBytes) * static_cast<std::size_t>(height) > b.bytes_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SharedState& s = Shared();
    std::lock_guard lk(s.mu);
    if (!SendReleaseWordLocked(s)) {
        SetLastError(ERROR_NOT_READY);
        return 0;
    }
    // Numbered and sent under one lock, so frames leave in rising order. A failed send uses up its
    // number, leaving a gap; 0 is never given out, which lets it mean failure.
    const std::uint64_t seq = s.nextSeq++;
    Writer w;
    w.U32(b.slot_);
    w.I32(width);
    w.I32(height);
    w.I32(strideBytes);
    w.U64(seq);
    w.U32(b.atServer_ ? 0 : 1);
    if (!client::Tell(Op::SharedFrameShow, w, b.atServer_ ? -1 : b.fd_)) {
        SetLastError(ERROR_NOT_READY);
        return 0;
    }
    // Set only after a successful send, so a failed first one carries the descriptor again next
    // time. A recycled buffer keeps the flag and goes without it.
    b.atServer_ = true;
    b.lastSeq_ = seq;
    return seq;
}

// Gives 0 until the release word exists. The lock covers only the pointer; the word can be read
// after it, since its mapping is never undone. The acquire load keeps a producer's later writes to
// a freed buffer from moving ahead of the check.
std::uint64_t SharedFramesReleased() {
    SharedState& s = Shared();
    std::uint64_t* word;
    {
        std::lock_guard lk(s.mu);
        word = s.release;
    }
    return word ? __atomic_load_n(word, __ATOMIC_ACQUIRE) : 0;
}

}  // namespace wce::wm
