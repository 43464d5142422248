// devicectl card in|out: inserts a host folder as a storage card (or USB disk), writable or locked
// read-only, reporting a free space of its own or its folder's, or takes it out.
#include <cstdio>
#include <string>

#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/devices/pnp.h"
#include "platform/windowing/control.h"
#include "tools/devicectl/command.h"

namespace devicectl {
// Turns the command words into a direction, a volume, a folder and options, then mounts or
// unmounts through the platform and prints the outcome. Both directions share one option loop,
// which takes a folder, --read-only and --free only with "in". Programs are notified last, and
// only after the mount or unmount has succeeded.
std::string SampleCardFolder();
bool MakeFolder(const std::string& path);
}  // namespace devicectl

namespace {

// The store device name the storage manager gives a volume ("DSK2:" for the SD card).
std::u16string DeviceNameOf(const std::u16string& volume) {
    if (volume == u"SDMMC") return u"DSK2:";
    if (volume == u"USB Disk") return u"DSK3:";
    // Whatever is neither of the two names above gets this device, which for the volumes the
    // command lists means SD2MMC.
    return u"DSK4:";
}

// Tells the programs: the device notification queues, and the top-level windows (WM_DEVICECHANGE)
// when a window server runs.
void Notify(bool arrival, const std::u16string& volume) {
    // The device queues are told even when no window server runs; only the window broadcast
    // depends on one.
    wce::dev::AnnounceVolume(volume, arrival);
    if (!wce::wm::ServerRunning()) return;
    int n = wce::wm::BroadcastDeviceChange(arrival, DeviceNameOf(volume));
    if (n >= 0) std::printf("card %s: %d window(s) notified\n", arrival ? "in" : "out", n);
}

int Usage() {
    std::fprintf(stderr, "usage: devicectl card in [FOLDER] [--volume NAME] [--read-only] [--free BYTES] | card out [--volume NAME]\n");
    return 2;
}

}  // namespace

DEVICECTL_COMMAND(card, "card", "card in [FOLDER] [--volume NAME] [--read-only] [--free BYTES] | card out [--volume NAME]") {
    if (args.empty() || (args[0] != "in" && args[0] != "out")) return Usage();
    bool in = args[0] == "in";
    std::string folder;
    std::u16string volume = u"SDMMC";
    bool readOnly = false;
    // Stays in place unless --free is given, so it also tells the final message whether to print a
    // figure.
    std::uint64_t freeBytes = wce::kNoFreeFigure;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (in && args[i] == "--read-only") {
            readOnly = true;
        } else if (in && args[i] == "--free" && i + 1 < args.size()) {
            const std::string& n = args[++i];
            // Digits only, because stoull would take a sign or leading blanks; at most 19 of them,
            // because 9999999999999999999 still fits 64 bits and so stoull cannot throw.
            if (n.empty() || n.size() > 19 || n.find_first_not_of("0123456789") != std::string::npos) return Usage();
            freeBytes = std::stoull(n);
        } else if (args[i] == "--volume") {
            if (++i >= args.size()) return Usage();
            if (!wce::IsRemovableVolumeName(wce::FromUtf8(args[i]), &volume)) {
                std::fprintf(stderr, "devicectl: unknown volume '%s' (SDMMC, SD2MMC, USB Disk)\n", args[i].c_str());
                return 2;
            }
        } else if (in && folder.empty() && args[i].rfind("--", 0) != 0) {
            // Only one folder is taken: a second plain word, an unknown option or a --free without
            // its number ends in the usage text.
            folder = args[i];
        } else {
            return Usage();
        }
    }
    std::string name = wce::ToUtf8(volume);
    if (!in) {
        DWORD err = wce::UnmountVolume(volume);
        // Taking out what is not there counts as success, so scripts may repeat it; nothing
        // changed, so nobody is notified.
        if (err == ERROR_FILE_NOT_FOUND) {
            std::printf("card out: %s was not inserted\n", name.c_str());
            return 0;
        }
        if (err != ERROR_SUCCESS) {
            std::fprintf(stderr, "devicectl: cannot take out %s (error %u)\n", name.c_str(), err);
            return 1;
        }
        std::printf("card out: %s\n", name.c_str());
        Notify(false, volume);
        return 0;
    }
    if (folder.empty()) {
        folder = devicectl::SampleCardFolder();
        // The parent is made first, then the folder itself: for a/b that is a, then a/b.
        if (!devicectl::MakeFolder(folder.substr(0, folder.rfind('/'))) || !devicectl::MakeFolder(folder)) return 1;
    }
    std::string why;
    DWORD err = wce::MountVolume(volume, folder, &why, readOnly, freeBytes);
    if (err != ERROR_SUCCESS) {
        // The mount's own reason wins; this text only fills in when it gave none.
        if (why.empty() && err == ERROR_PATH_NOT_FOUND) why = "no such folder";
        std::fprintf(stderr, "devicectl: cannot insert %s as %s (error %u%s%s)\n", folder.c_str(), name.c_str(), err,
                     why.empty() ? "" : ": ", why.c_str());
        return 1;
    }
    std::printf("card in: %s -> %s%s", name.c_str(), folder.c_str(), readOnly ? " (read-only)" : "");
    if (freeBytes != wce::kNoFreeFigure) std::printf(" (%llu bytes free)", static_cast<unsigned long long>(freeBytes));
    std::printf("\n");
    Notify(true, volume);
    return 0;
}
