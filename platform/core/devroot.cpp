// Locating the device root and naming its host-side objects.
#include "platform/core/devroot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
};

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
        std::filesystem::create_directories(p, ec);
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
        std::filesystem::create_directories(r.system, ec);
        struct stat st {};
        if (::stat(r.system.c_str(), &st) == 0) {
            r.dev = st.st_dev;
            r.ino = st.st_ino;
            r.known = true;
        }
        return made;
    }();
    return info;
}

}  // namespace

const std::string& DeviceRoot() { return Info().root; }
const std::string& DeviceRootKey() { return Info().key; }
const std::string& SystemDir() { return Info().system; }

bool RootRemoved() {
    const RootInfo& r = Info();
    struct stat st {};
    if (::stat(r.system.c_str(), &st) != 0) return true;
    return r.known && (st.st_dev != r.dev || st.st_ino != r.ino);
}

}  // namespace wce
