// devicectl dmb feed|clear|ber|status: the broadcast the simulated T-DMB tuner "DMB1:" receives.
#include <cstdio>
#include <string>

#include "platform/devices/dmb_tuner.h"
#include "tools/devicectl/command.h"

namespace {

bool ParseU32(const std::string& s, std::uint32_t* out) {
    if (s.empty() || s.size() > 10) return false;
    unsigned long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: devicectl dmb feed KHZ FILE | dmb clear [KHZ] | dmb ber KHZ ERRORS BITS | dmb status\n");
    return 2;
}

int Done(const std::string& why) {
    if (why.empty()) return 0;
    std::fprintf(stderr, "devicectl: %s\n", why.c_str());
    return 1;
}

}  // namespace

DEVICECTL_COMMAND(dmb, "dmb", "dmb feed KHZ FILE|clear [KHZ]|ber KHZ ERRORS BITS|status   the T-DMB tuner's broadcast") {
    if (args.empty()) return Usage();
    const std::string& verb = args[0];
    std::uint32_t khz = 0, errors = 0, bits = 0;
    if (verb == "feed") {
        if (args.size() != 3 || !ParseU32(args[1], &khz)) return Usage();
        int rc = Done(wce::dev::DmbFeed(khz, args[2]));
        if (rc == 0) std::printf("dmb: %u kHz fed\n", khz);
        return rc;
    }
    if (verb == "clear") {
        if (args.size() > 2 || (args.size() == 2 && !ParseU32(args[1], &khz))) return Usage();
        return Done(wce::dev::DmbClear(khz));
    }
    if (verb == "ber") {
        if (args.size() != 4 || !ParseU32(args[1], &khz) || !ParseU32(args[2], &errors) || !ParseU32(args[3], &bits))
            return Usage();
        return Done(wce::dev::DmbSetBer(khz, errors, bits));
    }
    if (verb == "status") {
        if (args.size() != 1) return Usage();
        std::fputs(wce::dev::DmbStatusText().c_str(), stdout);
        return 0;
    }
    return Usage();
}
