// devicectl flash: the flash store's boot table of contents and partitions; and the boot area that
// `init` seeds: both TOC copies, the boot images and the chain information, with the OS version
// taken from \ResidentFlash\VersionVx.txt.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/devices/flash_slot.h"
#include "platform/devices/flash_store.h"
#include "tools/devicectl/command.h"
#include "update/lib/BootAreaImage.h"
#include "update/lib/UpdateRecords.h"

namespace devicectl {
namespace {

using namespace hu::update;

// Seeds the boot area for init, and lets the command print the flash state or record a partition's
// FAT as damaged or sound. Seeding and printing read the same two table sectors, one copy in each.
// Printing never seeds: it shows the copies as they stand.
std::string VersionText() {
    std::ifstream in(wce::DeviceRoot() + "/ResidentFlash/VersionVx.txt", std::ios::binary);
    std::string line;
    // Binary reading keeps the carriage return of a Windows line end, so it is cut here. A missing
    // file gives an empty version, and seeding goes on with it.
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

// The length goes out in whole sectors, so data must be a multiple of kSectorBytes; a remainder
// would not be written.
bool Write(std::uint32_t start, const std::vector<std::uint8_t>& data) {
    return wce::dev::WriteBootSectors(start, static_cast<DWORD>(data.size() / kSectorBytes), data.data()) == ERROR_SUCCESS;
}

// Stops at the first zero byte or at max, so a field filled to its end needs no terminator.
std::string Text(const std::uint8_t* p, std::size_t max) {
    std::size_t n = 0;
    while (n < max && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

// Seeds the boot area when neither TOC copy is valid; true when the area is usable afterwards.
bool SeedBootArea() {
    std::vector<std::uint8_t> t(kTocBytes);
    // One valid copy is enough to leave the area untouched. A failed read counts like two invalid
    // copies and leads to seeding.
    if (wce::dev::ReadBootSectors(kTocSector, 2, t.data()) == ERROR_SUCCESS &&
        (TocCopyValid(t.data()) || TocCopyValid(t.data() + kSectorBytes)))
        return true;
    const std::string version = VersionText();
    bool ok = true;
    // Since ok is tested first, the first failed write keeps the remaining images from being
    // written.
    for (auto& image : MakeBootArea(version)) ok = ok && Write(image.start, image.data);
    if (ok) std::printf("flash: boot area seeded (OS version \"%s\")\n", version.c_str());
    else std::fprintf(stderr, "devicectl: cannot write the boot area %s\n", wce::dev::BootImagePath().c_str());
    return ok;
}

}  // namespace devicectl

DEVICECTL_COMMAND(flash, "flash",
                  "flash | flash fat PART damaged|sound   the flash store's TOC copies and partitions; a partition's FAT") {
    if (args.size() == 3 && args[0] == "fat" && (args[2] == "damaged" || args[2] == "sound")) {
        bool known = false;
        // The name is checked against the partition list first, so a mistyped one is refused
        // before any state is recorded.
        for (auto& p : wce::dev::ReadFlashPartitions()) known = known || p.name == args[1];
        if (!known) {
            std::fprintf(stderr, "devicectl: no flash partition '%s'\n", args[1].c_str());
            return 1;
        }
        if (wce::dev::SetFlashFatDamaged(args[1], args[2] == "damaged") != ERROR_SUCCESS) {
            std::fprintf(stderr, "devicectl: cannot record the FAT state of %s\n", args[1].c_str());
            return 1;
        }
        std::printf("flash: %s FAT %s\n", args[1].c_str(), args[2].c_str());
        return 0;
    }
    if (!args.empty()) {
        std::fprintf(stderr, "usage: devicectl flash | flash fat PART damaged|sound\n");
        return 2;
    }
    using namespace hu::update;
    // Printed ahead of the boot area read, so it shows even when that read fails.
    std::printf("txn %s\n", wce::dev::FlashTxnName(wce::dev::FlashTransaction()));
    std::vector<std::uint8_t> t(kTocBytes);
    if (wce::dev::ReadBootSectors(kTocSector, 2, t.data()) != ERROR_SUCCESS) {
        std::fprintf(stderr, "devicectl: cannot read the boot area\n");
        return 1;
    }
    // An invalid copy is printed too, with valid=0 and its fields as they stand, so the two can be
    // compared.
    for (int c = 0; c < 2; ++c) {
        const std::uint8_t* p = t.data() + c * kSectorBytes;
        std::printf("toc%d valid=%d seq=%u eboot=0x%08X os=%s\n", c, TocCopyValid(p) ? 1 : 0,
                    Get32(p + toc::kSequence), Get32(p + toc::kEbootVersion),
                    devicectl::Text(p + toc::kOSVersion, toc::kByteSum - toc::kOSVersion).c_str());
    }
    std::fputs(wce::dev::FlashPartitionsText().c_str(), stdout);
    return 0;
}
