// BackupOS: copies the six boot images from the flash store into "\SDMMC\VxUpdate.dat" as the head
// of a package (main header, Package Info, images). The file is written under a working name and
// takes its name only when whole.
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/devices/flash_store.h"
#include "update/lib/UpdateRecords.h"
#include "update/lib/VxDevice.h"
#include "update/lib/VxUpdate.h"

using namespace hu::update;
using namespace vxupdate;

namespace {

// Reads the boot images into memory first and writes the package only when all six have been read.
// The chosen TOC copy gives the places of the boot logo, Eboot, chain information and TinyNK, and
// the chain information gives the sizes of TinyNK and NK, so the reading order cannot be changed
// freely. From these places the records get their positions and checksums, and the main header
// gets its totals from the last record. The file is then written, flushed, closed and renamed, in
// that order.
constexpr const WCHAR* kOSBackup = u"\\SDMMC\\VxUpdate.dat";
constexpr const WCHAR* kOSBackupWork = u"\\SDMMC\\VxUpdate.dat.vxpart";

// Clearing the field first leaves zeros after the name. The length is not checked here, so a name
// must fit PackageName.
void SetName(OSPackageRecord& r, std::u16string_view name) {
    std::memset(r.PackageName, 0, sizeof r.PackageName);
    for (std::size_t i = 0; i < name.size(); ++i) r.PackageName[i] = name[i];
}

void TraceRecord(const char* name, const OSPackageRecord& r) {
    Trace("%s: PackagePos = %u (0x%x)", name, r.PackagePos, r.PackagePos);
    Trace("%s: StartSector = %u", name, r.StartSector);
    Trace("%s: SectorCount = %u", name, r.SectorCount);
    Trace("%s: CheckSum = 0x%08x", name, r.CheckSum);
}

// A write that succeeds but stores fewer bytes than asked, as on a full card, counts as a failure
// too.
bool WriteAll(HANDLE f, const void* data, std::size_t n) {
    DWORD written = 0;
    return WriteFile(f, data, static_cast<DWORD>(n), &written, nullptr) && written == n;
}

// Renames the finished file over the old one in one step.
bool Publish(const WCHAR* from, const WCHAR* to) {
    std::string src, dst;
    // The finished file must exist, while the target needs only its folder, since the first backup
    // has no older file to replace.
    if (wce::MapPath(from, wce::PathMust::Exist, &src) != ERROR_SUCCESS) return false;
    if (wce::MapPath(to, wce::PathMust::ParentExist, &dst) != ERROR_SUCCESS) return false;
    return std::rename(src.c_str(), dst.c_str()) == 0;
}

}  // namespace

// Gives 0 only after the rename; a wrong header size gives UPDATE_E_PARAM and the other failures
// UPDATE_E_FAIL.
extern "C" DWORD BackupOS(int headerSize) {
    Trace("BackupOS");
    DWORD result = UPDATE_E_FAIL;
    HANDLE store = OpenStore(u"DSK1:");
    if (store == INVALID_HANDLE_VALUE) {
        VX_ERROR("OpenStore Error!!!");
        return result;
    }
    if (headerSize != static_cast<int>(kMainHeaderSize)) {
        VX_ERROR("Header size error! (%d != %u)", headerSize, kMainHeaderSize);
        CloseHandle(store);
        return UPDATE_E_PARAM;
    }
    UpdateMainHeader main = ProvisionalMainHeader();
    // 15 characters and the terminating zero make the 16 bytes.
    std::memcpy(main.sztProjectName, "Tarvo CORE 2013", 16);
    OSPackageInfo info;
    std::memset(&info, 0, sizeof info);
    for (std::uint32_t i = 0; i < kPackageImages; ++i) info.rec[i].PackageIndex = i;

    std::vector<std::uint8_t> images[kPackageImages];
    bool ok = false;
    // Runs once; a break leaves ok false and goes on to the common end, where the store is closed.
    do {
        std::vector<std::uint8_t>& tocBytes = images[0];
        // Both TOC copies are read and saved as image 0, though only the chosen one is used for
        // finding the other images.
        if (!ReadSector(store, &tocBytes, kTocSector, 2)) {
            VX_ERROR("TOC Read Error!");
            break;
        }
        // Working copies: a copy whose byte sum does not match counts as unsigned.
        const int chosen = TocChosenCopy(tocBytes.data());
        const std::uint8_t* toc = tocBytes.data() + chosen * kSectorBytes;
        if (!TocCopyValid(toc)) {
            VX_ERROR("TOC[%d] Signature Error!", chosen);
            break;
        }
        // Positions count from the end of the main header, so the first image begins right after
        // the Package Info.
        info.rec[0].PackagePos = sizeof info;
        info.rec[0].StartSector = kTocSector;
        info.rec[0].SectorCount = 2;
        info.rec[0].CheckSum = WordSumOf(tocBytes.data(), tocBytes.size());
        SetName(info.rec[0], kImageNames[0]);
        TraceRecord("TOC", info.rec[0]);

        struct Place {
            std::uint32_t start, count;
        } place[kPackageImages] = {};
        place[1] = {Get32(toc + toc::kBootLogoStart), Get32(toc + toc::kBootLogoCount)};
        if (!ReadSector(store, &images[1], place[1].start, place[1].count)) {
            VX_ERROR("Bootlogo Read Error!");
            break;
        }
        // Has to succeed before the Eboot sectors are read; otherwise the backup ends here.
        if (!PrepareEbootAccess()) break;
        place[2] = {Get32(toc + toc::kEbootStart), Get32(toc + toc::kEbootCount)};
        if (!ReadSector(store, &images[2], place[2].start, place[2].count)) {
            VX_ERROR("Eboot Read Error!");
            break;
        }
        place[3] = {Get32(toc + toc::kChainStart), Get32(toc + toc::kChainCount)};
        // The size check guards the two Get32 reads from this buffer further down.
        if (!ReadSector(store, &images[3], place[3].start, place[3].count) || images[3].size() < kChainInfoBytes) {
            VX_ERROR("ChainInfo Read Error!");
            break;
        }
        const std::uint32_t tinyStart = Get32(toc + toc::kTinyNkStart);
        // The chain information holds sizes in bytes, the records hold sectors: 32768 bytes at
        // 2048 a sector are 16.
        const std::uint32_t tinyCount = Get32(images[3].data() + kChainTinyNkSize) / kSectorBytes;
        place[4] = {tinyStart, tinyCount};
        if (!ReadSector(store, &images[4], place[4].start, place[4].count)) {
            VX_ERROR("Tinynk Read Error!");
            break;
        }
        // NK has no start of its own in the TOC: it follows TinyNK directly. With TinyNK at 2700
        // and 16 sectors long, NK starts at 2716.
        place[5] = {tinyStart + tinyCount, Get32(images[3].data() + kChainNkSize) / kSectorBytes};
        if (!ReadSector(store, &images[5], place[5].start, place[5].count)) {
            VX_ERROR("NK Read Error!");
            break;
        }
        // Each image follows the one before it without a gap, matching the order of writing below.
        // After the TOC's 2 sectors the boot logo lies at sizeof info + 4096; if it has 32
        // sectors, Eboot lies 65536 bytes further on.
        for (std::uint32_t i = 1; i < kPackageImages; ++i) {
            OSPackageRecord& r = info.rec[i];
            r.PackagePos = info.rec[i - 1].PackagePos + info.rec[i - 1].SectorCount * kSectorBytes;
            r.StartSector = place[i].start;
            r.SectorCount = place[i].count;
            r.CheckSum = WordSumOf(images[i].data(), images[i].size());
            SetName(r, kImageNames[i]);
            std::string name(kImageNames[i].begin(), kImageNames[i].end());
            TraceRecord(name.c_str(), r);
        }
        ok = true;
    } while (false);

    if (ok) {
        const OSPackageRecord& nk = info.rec[kPackageImages - 1];
        // The end of the last image is the size of everything behind the main header; the total
        // adds that header.
        main.dwOSSize = nk.PackagePos + nk.SectorCount * kSectorBytes;
        main.dwTotalSize = main.dwOSSize + kMainHeaderSize;
        // Taken from the NK record alone, not from a sum over all images.
        main.wOSCheckSum = Fold16(nk.CheckSum);
        // CREATE_ALWAYS empties a working file left by an interrupted run.
        HANDLE f = CreateFileW(kOSBackupWork, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            VX_ERROR("CreateFile [\\SDMMC\\VxUpdate.dat] Error!");
        } else {
            bool written = WriteAll(f, &main, sizeof main) && WriteAll(f, &info, sizeof info);
            for (std::uint32_t i = 0; written && i < kPackageImages; ++i)
                written = WriteAll(f, images[i].data(), images[i].size());
            // The flush stands first so that it runs even after a failed write, and it comes
            // before the rename so that the final name never goes to data not yet flushed.
            written = FlushFileBuffers(f) && written;
            CloseHandle(f);
            if (written && Publish(kOSBackupWork, kOSBackup)) {
                result = 0;
            } else {
                VX_ERROR("WriteFile [\\SDMMC\\VxUpdate.dat] Error!");
                // Only the working file is removed; an earlier VxUpdate.dat is left as it was.
                DeleteFileW(kOSBackupWork);
            }
        }
    }
    CloseHandle(store);
    return result;
}
