// Overlay frames: two sealed shared buffers used in turn, so the server shows one in place while
// the program writes the next frame into the other.
#include "platform/windowing/overlay.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/windowing/client.h"

namespace wce::wm {

namespace {
struct Buffer {
    int fd = -1;
    std::uint8_t* p = nullptr;
    std::size_t bytes = 0;
    bool atServer = false;  // the server holds this descriptor
};
std::mutex gMu;
Buffer gBuf[2];
int gShown = 1;  // the slot the server shows; the next frame goes to the other

bool Grow(Buffer& b, std::size_t bytes) {
    if (b.p && b.bytes >= bytes) return true;
    int fd = ::memfd_create("wce-overlay-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return false;
    void* p = MAP_FAILED;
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

bool SetOverlayFrame(const std::uint16_t* pixels, int width, int height, int strideBytes) {
    if (!pixels || width <= 0 || height <= 0 || width > 4096 || height > 4096 || strideBytes < width * 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard lk(gMu);
    int slot = 1 - gShown;
    Buffer& b = gBuf[slot];
    const std::size_t row = static_cast<std::size_t>(width) * 2;
    if (!Grow(b, row * static_cast<std::size_t>(height))) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    const auto* src = reinterpret_cast<const std::uint8_t*>(pixels);
    if (static_cast<std::size_t>(strideBytes) == row)
        std::memcpy(b.p, src, row * static_cast<std::size_t>(height));
    else
        for (int y = 0; y < height; ++y)
            std::memcpy(b.p + row * static_cast<std::size_t>(y), src + static_cast<std::size_t>(strideBytes) * y, row);
    std::uint32_t ok = 0;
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
    gShown = slot;
    return true;
}

}  // namespace wce::wm
