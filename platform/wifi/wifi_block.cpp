// Mapping the Wi-Fi state block of the device root and its first contents.
#include "platform/wifi/wifi_block.h"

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

namespace wce::wifi {
namespace {

// Gives the process one pointer to the shared block. The first call of Block runs MapBlock, which
// opens or creates the state file under a file lock, sets its size, maps it and fills it if its
// size or header does not match. Later calls return the stored pointer, and the mapping is kept
// until the process ends.
WifiBlock* g_block = nullptr;
std::once_flag g_once;

// A fresh root: the simulated adapter plugged in and bound, no access points, DHCP answering.
void InitBlock(WifiBlock* b) {
    std::memset(static_cast<void*>(b), 0, sizeof(WifiBlock));
    b->backend = kBackendSim;
    b->present = 1;
    b->bound = 1;
    const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(b->mac, mac, 6);
    b->dhcpMode = kDhcpOk;
    b->nextBssid = 1;
    b->nextSubscription = 1;
    b->size = sizeof(WifiBlock);
    b->version = kWifiVersion;
    __atomic_thread_fence(__ATOMIC_RELEASE);
    // The memset cleared the magic and it is set last, so a block whose filling was cut short
    // fails the check in MapBlock and is filled again.
    b->magic = kWifiMagic;
}

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "[WIFI] cannot %s the Wi-Fi block: %s\n", what, std::strerror(errno));
    std::abort();
}

void MapBlock() {
    std::string lockPath = SystemDir() + "/wifi.lock";
    int lfd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Of two processes starting together, the second waits here until the first has filled the
    // block.
    if (lfd >= 0) ::flock(lfd, LOCK_EX);
    std::string path = SystemDir() + "/wifi.state";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) Die("open");
    struct stat st {};
    ::fstat(fd, &st);
    // A newly created file has size 0 and so counts as fresh too.
    bool fresh = static_cast<std::uint64_t>(st.st_size) != sizeof(WifiBlock);
    if (fresh && ::ftruncate(fd, sizeof(WifiBlock)) != 0) Die("size");
    void* p = ::mmap(nullptr, sizeof(WifiBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) Die("map");
    auto* b = static_cast<WifiBlock*>(p);
    if (fresh || b->magic != kWifiMagic || b->version != kWifiVersion || b->size != sizeof(WifiBlock)) InitBlock(b);
    if (lfd >= 0) {
        ::flock(lfd, LOCK_UN);
        ::close(lfd);
    }
    g_block = b;
}

}  // namespace

WifiBlock* Block() {
    std::call_once(g_once, MapBlock);
    return g_block;
}

}  // namespace wce::wifi
