// Shared overlay frame buffers: a client registers buffers once and hands each frame over with a
// one-way message; the overlay shows it in place, and the client's release word says which of its
// buffers the server reads no more.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/windowing/server/state.h"

namespace wce::wm::server {

namespace {

// Maps a sealed memfd a client sent; nullptr (and the descriptor closed) when it is none.
void* MapSealed(int fd, int prot, int seals, std::size_t minBytes, std::size_t* bytes) {
    struct stat st {};
    const int got = ::fcntl(fd, F_GET_SEALS);
    void* p = MAP_FAILED;
    if (got >= 0 && (got & seals) == seals && ::fstat(fd, &st) == 0 &&
        static_cast<std::size_t>(st.st_size) >= minBytes && st.st_size <= (64 << 20))
        p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), prot, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    *bytes = static_cast<std::size_t>(st.st_size);
    return p;
}

void Unmap(Surface& s) {
    if (s.pixels) {
        ::munmap(s.pixels, s.bytes);
        ::close(s.fd);
    }
    s = Surface{};
}

}  // namespace

void Server::StoreRelease(Client& c, std::uint64_t seq) {
    if (c.sharedRelease) __atomic_store_n(c.sharedRelease, seq, __ATOMIC_RELEASE);
}

void Server::EndSharedView() {
    if (!sharedView_.client) return;
    auto it = clients_.find(sharedView_.client);
    if (it != clients_.end()) StoreRelease(*it->second, it->second->sharedLastSeq + 1);
    sharedView_ = SharedView{};
}

void Server::FreeShared(Client& c) {
    for (auto& [slot, s] : c.sharedFrames) Unmap(s);
    c.sharedFrames.clear();
    if (c.sharedRelease) {
        ::munmap(c.sharedRelease, sizeof(std::uint64_t));
        ::close(c.sharedReleaseFd);
    }
    c.sharedRelease = nullptr;
    c.sharedReleaseFd = -1;
}

// False: a malformed request (the client is dropped).
bool Server::SharedFrameOp(Client& c, std::uint16_t type, Reader& r) {
    if (type == Op::SharedFrameControl) {
        if (!r.AtEnd() || c.fds.empty()) return false;
        int fd = c.fds.front();
        c.fds.pop_front();
        std::size_t bytes = 0;
        void* p = MapSealed(fd, PROT_READ | PROT_WRITE, F_SEAL_SHRINK | F_SEAL_GROW, sizeof(std::uint64_t), &bytes);
        if (!p) return true;  // not a sealed buffer: the client learns nothing, as if it gave none
        ::munmap(p, bytes);
        p = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            return true;
        }
        if (c.sharedRelease) {
            ::munmap(c.sharedRelease, sizeof(std::uint64_t));
            ::close(c.sharedReleaseFd);
        }
        c.sharedRelease = static_cast<std::uint64_t*>(p);
        c.sharedReleaseFd = fd;
        return true;
    }
    if (type == Op::SharedFrameForget) {
        std::uint32_t slot;
        if (!r.U32(&slot) || !r.AtEnd() || slot >= kSharedFrameSlots) return false;
        auto it = c.sharedFrames.find(slot);
        if (it == c.sharedFrames.end()) return true;
        if (sharedView_.client == c.id && sharedView_.slot == slot) {
            compositor_.SetOverlayFrame(sharedView_.frame);  // the picture stays, as a copy
            EndSharedView();
        }
        Unmap(it->second);
        c.sharedFrames.erase(it);
        return true;
    }
    // SharedFrameShow
    std::uint32_t slot, hasFd;
    std::int32_t width, height, stride;
    std::uint64_t seq;
    if (!r.U32(&slot) || !r.I32(&width) || !r.I32(&height) || !r.I32(&stride) || !r.U64(&seq) || !r.U32(&hasFd) ||
        !r.AtEnd() || slot >= kSharedFrameSlots || hasFd > 1 || (hasFd && c.fds.empty()))
        return false;
    c.sharedLastSeq = seq;
    if (hasFd) {
        int fd = c.fds.front();
        c.fds.pop_front();
        std::size_t bytes = 0;
        void* p = MapSealed(fd, PROT_READ, F_SEAL_SHRINK | F_SEAL_SEAL, 1, &bytes);
        if (sharedView_.client == c.id && sharedView_.slot == slot) {
            compositor_.SetOverlayFrame(sharedView_.frame);
            EndSharedView();
        }
        Unmap(c.sharedFrames[slot]);
        if (p) c.sharedFrames[slot] = Surface{fd, static_cast<std::uint16_t*>(p), 0, 0, bytes};
        else c.sharedFrames.erase(slot);
    }
    auto it = c.sharedFrames.find(slot);
    const bool ok = c.id == overlayOwner_ && it != c.sharedFrames.end() && width > 0 && height > 0 &&
                    width <= 4096 && height <= 4096 && stride >= width * 2 && stride % 2 == 0 && stride <= 16384 &&
                    static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) <= it->second.bytes;
    if (ok) {
        const display::OverlayFrame f{it->second.pixels, width, height, stride};
        if (sharedView_.client != c.id) EndSharedView();
        // Only the key pixels inside the overlay change: the compositor redoes them at the next Flush.
        compositor_.SetOverlayFrameView(f);
        sharedView_ = SharedView{c.id, slot, seq, f};
        StoreRelease(c, seq);
    } else {
        StoreRelease(c, sharedView_.client == c.id ? sharedView_.seq : seq + 1);
    }
    return true;
}

}  // namespace wce::wm::server
