// Locating the device root and naming its host-side objects.
#include "platform/core/devroot.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <mutex>

namespace wce {
namespace {

struct RootInfo {
    std::string root;
    std::string key;
    std::string system;
    dev_t dev = 0;  // the system folder's identity when first used
    ino_t ino = 0;
    bool known = false;
    std::string mark;  // the root's mark (below) as first read; empty if it had none
};

// Every root carries a mark of its own, made with it: a folder made again at the same path may get
// the same inode number at once, but never the same mark.
std::string MarkPath(const std::string& system) { return system + "/root.mark"; }

std::string ReadMark(const std::string& system) {
    char buf[64];
    const int fd = ::open(MarkPath(system).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n == 32 ? std::string(buf, 32) : std::string();
}

// Written whole under another name and linked into place, so that no reader sees half of it and of
// two processes making a root's mark at once one wins.
void MakeMark(const std::string& system) {
    unsigned char random[16];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return;
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", random[i]);
    const std::string temp = system + "/.root.mark." + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const bool written = ::write(fd, text, 32) == 32;
    ::close(fd);
    if (written) (void)::link(temp.c_str(), MarkPath(system).c_str());
    ::unlink(temp.c_str());
}

std::atomic<bool> g_existingOnly{false};

// Made once and never destroyed: destructors of other static objects may still log (and so ask for
// the root) while the process exits, in whatever order the objects were linked.
RootInfo& Info() {
    static RootInfo& info = *[] {
        auto* made = new RootInfo;
        RootInfo& r = *made;
        const char* env = std::getenv("DEVICE_ROOT");
        std::filesystem::path p = (env && *env) ? std::filesystem::path(env)
                                                : std::filesystem::current_path() / "build" / "device";
        std::error_code ec;
        const bool make = !g_existingOnly.load();
        if (make) std::filesystem::create_directories(p, ec);
        auto canon = std::filesystem::weakly_canonical(std::filesystem::absolute(p), ec);
        r.root = canon.empty() ? std::filesystem::absolute(p).string() : canon.string();
        while (r.root.size() > 1 && r.root.back() == '/') r.root.pop_back();
        setenv("DEVICE_ROOT", r.root.c_str(), 1);
        // FNV-1a of the root path: distinct roots get distinct shared objects.
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : r.root) {
            h ^= c;
            h *= 1099511628211ull;
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        r.key = buf;
        r.system = r.root + "/.system";
        if (make) std::filesystem::create_directories(r.system, ec);
        struct stat st {};
        if (::stat(r.system.c_str(), &st) == 0) {
            r.dev = st.st_dev;
            r.ino = st.st_ino;
            r.known = true;
            r.mark = ReadMark(r.system);
            if (r.mark.empty() && make) {
                MakeMark(r.system);
                r.mark = ReadMark(r.system);
            }
        }
        return made;
    }();
    return info;
}

}  // namespace

const std::string& DeviceRoot() { return Info().root; }
const std::string& DeviceRootKey() { return Info().key; }
const std::string& SystemDir() { return Info().system; }

void UseExistingRootOnly() { g_existingOnly.store(true); }

std::string RootIdentity() {
    const RootInfo& r = Info();
    if (!r.known) return {};
    if (!r.mark.empty()) return r.mark;
    return std::to_string(static_cast<unsigned long long>(r.dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(r.ino));
}

bool RootRemoved() {
    const RootInfo& r = Info();
    struct stat st {};
    if (::stat(r.system.c_str(), &st) != 0) return true;
    if (!r.known) return false;
    if (st.st_dev != r.dev || st.st_ino != r.ino) return true;
    return !r.mark.empty() && ReadMark(r.system) != r.mark;
}

RootRemoval::RootRemoval() : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0) return;
    // The folder's own deletion is told only once nothing holds it (an open file inside delays it);
    // its root's entry going is told at once.
    const bool watched =
        ::inotify_add_watch(fd_, SystemDir().c_str(), IN_DELETE_SELF | IN_MOVE_SELF) >= 0 &&
        ::inotify_add_watch(fd_, DeviceRoot().c_str(), IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF) >= 0;
    if (!watched) {
        ::close(fd_);
        fd_ = -1;
    }
}

RootRemoval::~RootRemoval() {
    if (fd_ >= 0) ::close(fd_);
}

bool RootRemoval::Gone() {
    if (fd_ >= 0) {
        alignas(inotify_event) char buf[4096];
        while (::read(fd_, buf, sizeof buf) > 0) {
        }
    }
    return RootRemoved();
}

}  // namespace wce
