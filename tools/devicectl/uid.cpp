// devicectl uid [NUMBER]: prints or sets the device number that "UID1:" answers.
#include <cstdio>
#include <string>

#include "platform/core/kernel.h"
#include "platform/devices/device_block.h"
#include "tools/devicectl/command.h"

DEVICECTL_COMMAND(uid, "uid", "uid [NUMBER]              print or set the device number") {
    if (args.size() > 1) {
        std::fprintf(stderr, "usage: devicectl uid [NUMBER]\n");
        return 2;
    }
    if (args.empty()) {
        std::uint32_t n;
        {
            wce::kernel::Lock lock;
            n = wce::dev::Block()->deviceNumber;
        }
        std::printf("%08u\n", n);
        return 0;
    }
    const std::string& s = args[0];
    unsigned long long v = 0;
    bool ok = !s.empty() && s.size() <= 10;
    for (char c : s) {
        ok = ok && c >= '0' && c <= '9';
        if (ok) v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (!ok || v > 0xFFFFFFFFull) {
        std::fprintf(stderr, "devicectl: the device number is a decimal number from 0 to 4294967295\n");
        return 2;
    }
    {
        wce::kernel::Lock lock;
        wce::dev::Block()->deviceNumber = static_cast<std::uint32_t>(v);
    }
    std::printf("uid: %08u\n", static_cast<unsigned>(v));
    return 0;
}
