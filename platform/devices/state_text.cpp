// The drivers' state as text for `devicectl state`.
#include "platform/devices/state_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/core/kernel.h"
#include "platform/devices/device_block.h"
#include "platform/devices/ioctl.h"
#include "platform/devices/power.h"

namespace wce::dev {
namespace {

const char* OnOff(bool on) { return on ? "on" : "off"; }

std::string Line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 255 characters is cut by vsnprintf, but the line feed is added afterwards, so even a
// cut line ends properly. The declaration above lets the compiler check arguments against the
// format.
std::string Line(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return std::string(buf) + "\n";
}

// An unlisted code gives "?"; the caller prints the number beside the name, so nothing is lost.
const char* SvdName(std::uint32_t code) {
    switch (code) {
        case IOCTL_SVD_UPDATE_LOCK: return "update-lock";
        case IOCTL_SVD_PORT_MODE: return "port-mode";
        case IOCTL_SVD_EBOOT_ACCESS: return "eboot-access";
        case IOCTL_SVD_BIT_DATA_QUERY: return "bit-data-query";
        case IOCTL_SVD_CLEAR_BIT_DATA: return "clear-bit-data";
        case IOCTL_SVD_SET_BIT_DATA: return "set-bit-data";
        default: return "?";
    }
}

}  // namespace

std::string DriverStateText() {
    auto copy = std::make_unique<DeviceBlock>();  // the block is too large for the stack
    DeviceBlock& b = *copy;
    {
        // The lock covers the copy alone, giving one consistent snapshot; the formatting and the
        // process checks below run without holding up its other users.
        kernel::Lock lock;
        // The copy stops before nextQueueSerial. A field declared from there on keeps its freshly
        // constructed value in b, so anything printed below must stand ahead of it in DeviceBlock.
        std::memcpy(static_cast<void*>(&b), Block(), offsetof(DeviceBlock, nextQueueSerial));
    }
    std::string s;
    s += Line("power: %s (suspends %u)", b.suspended ? "suspended" : "on", b.suspends);
    s += Line("external power: %s", OnOff(b.acLine));
    s += Line("battery: %s %u%%", b.batteryFlag == BATTERY_FLAG_CRITICAL ? "critical" : "normal", b.batteryPercent);
    s += Line("restarts: %u (requested %u)", b.restarts, b.restartRequests);
    s += Line("backlight: %u", b.backlight);
    s += Line("micro-controller: boot %s, guide line %s, AV auto-start %s, firmware %u.%u.%u, start-up calls %u",
              b.picItems[PIC_ITEM_BOOT_MODE] == 0xFF ? "automatic" : "manual", OnOff(b.picItems[PIC_ITEM_GUIDE_LINE] == 0xFF),
              OnOff(b.picItems[PIC_ITEM_AV_AUTOSTART] == 0xFF), b.picRegs[2], b.picRegs[4], b.picRegs[6], b.picInits);
    // Indexed by AV device number, so it needs kAvDevices names in the devices' order.
    static const char* const kAv[] = {"AVO1", "TVP1", "VxV1"};
    for (int i = 0; i < kAvDevices; ++i) {
        // The count decides, not the value, so a device never set isn't shown as being on channel
        // 0.
        if (b.avValueSets[i])
            s += Line("%s: channel %u (set %u times), stops %u", kAv[i], b.avValue[i], b.avValueSets[i], b.avStops[i]);
        else
            s += Line("%s: channel not set, stops %u", kAv[i], b.avStops[i]);
    }
    s += Line("AV signal: %s", b.avSignal == kSignalRearCam ? "rear camera" : b.avSignal == kSignalAvIn ? "AV input" : "none");
    s += Line("device number: %08u", b.deviceNumber);
    s += Line("SVD1: %s, port mode %u, bit data %s, boot-area accesses %u", b.svdLocked ? "locked" : "unlocked",
              b.svdPortMode, b.svdBitData ? "set" : "clear", b.svdEbootAccesses);
    // svdSeq is the number of the next call and the records form a ring. If the ring had 8 slots
    // and svdSeq were 11, first would be 3, and calls 3 to 10 would be read from slots 3 to 7,
    // then 0 to 2.
    std::uint32_t first = b.svdSeq > kSvdRecords ? b.svdSeq - kSvdRecords : 0;
    for (std::uint32_t seq = first; seq < b.svdSeq; ++seq) {
        const SvdRecord& r = b.svd[seq % kSvdRecords];
        s += Line("SVD1 call %u: %s 0x%08X arg %u (pid %d)", r.seq, SvdName(r.code), r.code, r.arg, r.pid);
    }
    s += Line("light sensor: %u", b.lightStep);
    s += Line("touch lock: %s", OnOff(b.touchLock));
    s += Line("earphone: %s", b.earJack ? "in" : "out");
    s += Line("black box: %s", Alive(b.peerPid, b.peerStart) ? "attached" : "not attached");
    // The ready flag can outlast a host that died, so the process is checked as well. The start
    // value goes with the pid because the system reuses pids.
    s += Line("device host: %s", b.hostReady && Alive(b.hostPid, b.hostStart) ? "running" : "not running");
    s += Line("watchdog: %s", Alive(b.watchdogPid, b.watchdogStart) ? "running" : "not running");
    s += Line("launcher started again: %u, resident programs started again: %u, restarts after a death: %u",
              b.launcherStarts, b.residentStarts, b.supervisedBoots);
    return s;
}

}  // namespace wce::dev
