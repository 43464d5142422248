// Mapping the drivers' shared block of the device root and its first contents.
#include "platform/devices/device_block.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"

namespace wce::dev {
namespace {

DeviceBlock* g_block = nullptr;
std::once_flag g_once;

// The tuner's band with nothing fed and the default counters.
void InitDmbTuner(DmbTuner* t) {
    static const std::uint32_t kFirst = 175280;
    for (int i = 0; i < kDmbFreqs; ++i) {
        t->feeds[i].khz = kFirst + 6000u * static_cast<std::uint32_t>(i / 3) + 1728u * static_cast<std::uint32_t>(i % 3);
        t->feeds[i].errors = 1;
        t->feeds[i].bits = 100000;
    }
}

// The state of a unit fresh from the factory. A block just made from an empty file reads as zeros
// already: it is not cleared again, so its pages stay untouched (and out of this program's memory)
// until a driver uses them.
void InitBlock(DeviceBlock* b, bool zeroed) {
    if (!zeroed) std::memset(static_cast<void*>(b), 0, sizeof(DeviceBlock));
    b->picItems[0] = 0xFF;   // automatic boot
    b->picItems[5] = 0xFF;   // guide line on
    b->picItems[16] = 0xFF;  // AV input starts by itself
    b->picRegs[2] = 1;       // firmware 1.2.3
    b->picRegs[4] = 2;
    b->picRegs[6] = 3;
    b->backlight = 10;
    b->deviceNumber = 12345678;
    b->svdPortMode = 1;
    b->acLine = 1;
    b->batteryFlag = 1;  // high
    b->batteryPercent = 100;
    b->lightStep = 10;
    b->nextQueueSerial = 1;
    b->nextRegistration = 1;
    std::strcpy(b->display, "headless");
    InitDmbTuner(&b->dmb);
    b->size = sizeof(DeviceBlock);
    b->version = kBlockVersion;
    __atomic_thread_fence(__ATOMIC_RELEASE);
    b->magic = kBlockMagic;
}

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "[DEVICES] cannot %s the drivers' block: %s\n", what, std::strerror(errno));
    std::abort();
}

void MapBlock() {
    std::string lockPath = SystemDir() + "/devices.lock";
    int lfd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lfd >= 0) ::flock(lfd, LOCK_EX);
    std::string path = SystemDir() + "/devices.state";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) Die("open");
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    bool fresh = !stated || static_cast<std::uint64_t>(st.st_size) != sizeof(DeviceBlock);
    const bool empty = stated && st.st_size == 0;
    if (fresh && ::ftruncate(fd, sizeof(DeviceBlock)) != 0) Die("size");
    void* p = ::mmap(nullptr, sizeof(DeviceBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) Die("map");
    // The block is mostly message-queue rings a program never touches: no read-ahead around the
    // pages it does use, so they alone become part of its memory.
    ::madvise(p, sizeof(DeviceBlock), MADV_RANDOM);
    auto* b = static_cast<DeviceBlock*>(p);
    if (fresh || b->magic != kBlockMagic || b->version != kBlockVersion || b->size != sizeof(DeviceBlock)) InitBlock(b, empty);
    if (lfd >= 0) {
        ::flock(lfd, LOCK_UN);
        ::close(lfd);
    }
    g_block = b;
}

}  // namespace

DeviceBlock* Block() {
    std::call_once(g_once, MapBlock);
    return g_block;
}

bool Alive(std::int32_t pid, std::uint64_t start) { return pid > 0 && kernel::ProcessAlive(pid, start); }

}  // namespace wce::dev
