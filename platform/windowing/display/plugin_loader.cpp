// Opening a display plugin: the shared object is found next to the running program's tree and
// opened with dlopen; its one entry point creates the display.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/windowing/display/backends.h"

namespace wce::display {
namespace {

std::string ProgramDir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<Display> LoadPluginDisplay(const char* file, std::string* error) {
    // dlopen and dlerror keep per-thread state; one loader at a time keeps the messages apart.
    static std::mutex mu;
    std::lock_guard<std::mutex> lock(mu);
    const std::string dir = ProgramDir();
    if (dir.empty()) {
        *error = "cannot find the running program's folder";
        return nullptr;
    }
    std::string path;
    for (const std::string& candidate : {dir + "/../lib/" + file, dir + "/" + file})
        if (::access(candidate.c_str(), R_OK) == 0) {
            path = candidate;
            break;
        }
    if (path.empty()) {
        *error = std::string("display plugin ") + file + " not found in " + dir + "/../lib or " + dir;
        return nullptr;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        *error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    // Never closed: the display and the libraries it started (threads, handlers) live on in it.
    auto entry = reinterpret_cast<DisplayPluginEntry>(::dlsym(handle, kPluginEntry));
    if (!entry) {
        *error = path + " is not a display plugin (no " + kPluginEntry + ")";
        return nullptr;
    }
    char why[512] = {};
    Display* d = entry(kPluginAbi, why, sizeof why);
    if (!d) {
        why[sizeof why - 1] = 0;
        *error = why[0] ? why : "the display plugin failed without saying why";
        return nullptr;
    }
    return std::unique_ptr<Display>(d);
}

}  // namespace wce::display
