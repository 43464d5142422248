// devicectl media: the verb's entry; the kit's code lives in a module beside devicectl
// (devicectl-media.so), loaded only when this verb runs.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "tools/devicectl/command.h"

namespace devicectl {
std::string SelfPath();
}

DEVICECTL_COMMAND(media, "media",
                  "media [inspect DEVICE_PATH | play DEVICE_PATH [--for S] [--seek S] [--frames N]]  the kit's players") {
    std::string self = devicectl::SelfPath();
    std::string module = self.substr(0, self.find_last_of('/') + 1) + "devicectl-media.so";
    void* lib = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "devicectl: the media module does not load: %s\n", ::dlerror());
        return 1;
    }
    using Entry = int (*)(const devicectl::Args*);
    auto entry = reinterpret_cast<Entry>(::dlsym(lib, "DevicectlMedia"));
    if (!entry) {
        std::fprintf(stderr, "devicectl: %s has no media entry\n", module.c_str());
        return 1;
    }
    return entry(&args);  // the module stays loaded: GStreamer's threads may outlive the call
}
