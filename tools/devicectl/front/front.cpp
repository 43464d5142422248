// devicectl's executable: `gps parse` runs here; every other verb lives in the module beside it
// (devicectl-tool.so, with the device's layer), loaded only for them.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace devicectl {
int GpsParse(const std::vector<std::string>& args);
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "gps") == 0 && std::strcmp(argv[2], "parse") == 0)
        return devicectl::GpsParse(std::vector<std::string>(argv + 2, argv + argc));
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string(argv[0]);
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    const std::string module = dir + "devicectl-tool.so";
    void* lib = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "devicectl: its module does not load: %s\n", ::dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(::dlsym(lib, "DevicectlMain"));
    if (!entry) {
        std::fprintf(stderr, "devicectl: %s has no entry\n", module.c_str());
        return 1;
    }
    return entry(argc, argv);  // the module stays loaded: threads it started may outlive the call
}
