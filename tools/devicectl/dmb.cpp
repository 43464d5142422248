// devicectl dmb feed|clear|ber|status|make: the broadcast the simulated T-DMB tuner "DMB1:" receives,
// and recordings made for it.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/devroot.h"

#include "platform/devices/dmb_tuner.h"
#include "tools/devicectl/command.h"

namespace devicectl {
// Picks the action by the first word and checks the rest before the tuner is touched. Feed, clear
// and ber call the tuner, which answers with an error text, and Done turns that into the exit
// code. Status prints the tuner's own text, and make passes its words on to DmbMake.
int DmbMake(const std::vector<std::string>& args);
}  // namespace devicectl

namespace {

bool ParseU32(const std::string& s, std::uint32_t* out) {
    // Ten digits are the most a 32-bit number needs, so the 64-bit sum cannot overflow before the
    // range check: 4294967295 passes, 4294967296 is refused. On failure *out keeps its old value.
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
                 "usage: devicectl dmb feed [KHZ] FILE|NAME | dmb clear [KHZ] | dmb ber KHZ ERRORS BITS | dmb status\n"
                 "       devicectl dmb make OUT.eti --tv FILE.ts --radio FILE.mp2 [--slide PICTURE] [--label TEXT]...\n"
                 "  NAME: a broadcast the build ships (sample: television and radio with labels and a slide,\n"
                 "  fed on 181280 kHz, block 8A, unless KHZ says otherwise)\n");
    return 2;
}

// The frequency a shipped broadcast goes on when none is given: block 8A (every region's scan has it).
constexpr std::uint32_t kSampleKhz = 181280;

// A shipped broadcast's recording (<root>/.system/broadcasts/NAME.eti, from the build's image);
// empty when NAME is no plain name or names none.
std::string Shipped(const std::string& name) {
    // Only lower-case letters, digits and hyphens pass, so a word with a slash or a dot can't lead
    // out of the broadcasts folder; feed then takes it for a file path.
    if (name.empty() || name.size() > 32) return {};
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return {};
    const std::string path = wce::SystemDir() + "/broadcasts/" + name + ".eti";
    return ::access(path.c_str(), R_OK) == 0 ? path : std::string();
}

// An empty text means success; any other is printed as the error.
int Done(const std::string& why) {
    if (why.empty()) return 0;
    std::fprintf(stderr, "devicectl: %s\n", why.c_str());
    return 1;
}

}  // namespace

DEVICECTL_COMMAND(dmb, "dmb", "dmb feed [KHZ] FILE|NAME|clear [KHZ]|ber KHZ ERRORS BITS|status|make ...   the T-DMB tuner's broadcast") {
    if (args.empty()) return Usage();
    const std::string& verb = args[0];
    std::uint32_t khz = 0, errors = 0, bits = 0;
    if (verb == "feed") {
        std::string what;
        // With no frequency the word must be a shipped name: "feed sample" goes out on 181280 kHz,
        // while a file of one's own needs its KHZ in front.
        if (args.size() == 2) {
            khz = kSampleKhz;
            what = args[1];
            if (Shipped(what).empty()) {
                std::fprintf(stderr, "devicectl: no shipped broadcast named '%s' (devicectl init puts the build's in the root)\n",
                             what.c_str());
                return 1;
            }
        } else if (args.size() == 3 && ParseU32(args[1], &khz)) {
            what = args[2];
        } else {
            return Usage();
        }
        // With a frequency given, a shipped name comes before a file of the same name; anything
        // else goes to the tuner as a path.
        const std::string shipped = Shipped(what);
        int rc = Done(wce::dev::DmbFeed(khz, shipped.empty() ? what : shipped));
        if (rc == 0) std::printf("dmb: %u kHz fed%s\n", khz, shipped.empty() ? "" : (" with " + what).c_str());
        return rc;
    }
    if (verb == "make") return devicectl::DmbMake(std::vector<std::string>(args.begin() + 1, args.end()));
    if (verb == "clear") {
        // Without a frequency khz is still 0, and DmbClear gets that 0.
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
