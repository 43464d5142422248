// The OS part of a package: CheckOSCRC and UpdateOS (one worker, ProcessOSPackage, with or without
// writing), and WriteVersion, which records the installed version in the boot table of contents.
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/handles.h"
#include "platform/devices/flash_store.h"
#include "platform/devices/ioctl.h"
#include "update/lib/UpdateRecords.h"
#include "update/lib/VxDevice.h"
#include "update/lib/VxUpdate.h"

using namespace hu::update;
using namespace vxupdate;

namespace {

// Progress values for one image. They are also reported for an image whose write is skipped, so
// the display still reaches 100.
struct Step {
    const char* name;     // in the messages
    int afterRead, afterCheck, afterWrite;
};

// The package file, read one image after another; sizes are checked against what is left.
class PackageReader {
public:
    // Borrows the handle, which the caller closes, and expects the file position to be at the
    // start of the size bytes.
    explicit PackageReader(HANDLE f, DWORD size) : f_(f), left_(size) {}
    // Reads n bytes; false (and nothing kept) when the file holds fewer.
    bool Read(std::vector<std::uint8_t>* out, std::uint64_t n, DWORD* got) {
        out->clear();
        *got = 0;
        // Checked before the buffer grows, so a wrong count in a record can't cause a huge
        // allocation. got then tells the error message how much was left.
        if (n > left_) {
            *got = left_;
            return false;
        }
        out->resize(static_cast<std::size_t>(n));
        DWORD r = 0;
        // The cast loses nothing: n is at most left_, which began as a DWORD.
        if (!ReadFile(f_, out->data(), static_cast<DWORD>(n), &r, nullptr) || r != n) {
            *got = r;
            out->clear();
            return false;
        }
        *got = r;
        // Lowered only after a full read. A short read may have moved the file position, so
        // callers stop at the first false.
        left_ -= r;
        return true;
    }

private:
    HANDLE f_;
    std::uint64_t left_;
};

void Progress(int* p, int v) {
    if (p) *p = v;
}

// Reads the package front to back: main header, six records, then the images in record order. Each
// image is verified just before its own write, so a bad sum in a later one is found after earlier
// ones are on the flash; a check-only pass reads and verifies everything first without writing.
// The store is opened and its TOC read in both modes.
DWORD ProcessOSPackage(int checkOnly, int* progress, const WCHAR* package) {
    if (!package) return UPDATE_E_PARAM;
    Progress(progress, 1);
    HANDLE store = OpenStore(u"DSK1:");
    if (store == INVALID_HANDLE_VALUE) {
        VX_ERROR("OpenStore Error!!!");
        return UPDATE_E_FILE;
    }
    Progress(progress, 5);
    DWORD result = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    // From here on errors leave through break, so the file and the store are closed in one place.
    do {
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW(package, &fd);
        if (find == INVALID_HANDLE_VALUE) {
            VX_ERROR("Not found the package");
            result = UPDATE_E_FILE;
            break;
        }
        FindClose(find);
        file = CreateFileW(package, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            VX_ERROR("CreateFile package Error!");
            result = UPDATE_E_FILE;
            break;
        }
        const DWORD size = GetFileSize(file, nullptr);
        if (size == 0 || size == INVALID_FILE_SIZE) {
            result = UPDATE_E_FILE;
            break;
        }
        Trace("File size %u", size);
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        Progress(progress, 10);
        PackageReader in(file, size);
        std::vector<std::uint8_t> buf;
        DWORD got = 0;
        if (!in.Read(&buf, kMainHeaderSize, &got)) {
            VX_ERROR("Main Header Read Error %u != %u", kMainHeaderSize, got);
            result = UPDATE_E_PARAM;
            break;
        }
        UpdateMainHeader main;
        std::memcpy(&main, buf.data(), sizeof main);
        // Equal sizes mean a package with nothing but the OS part, whose file must match exactly.
        // Otherwise the file must be at least dwTotalSize: for a total of 5000 and an OS part of
        // 3000, 4999 bytes are refused and 5001 accepted.
        if (main.dwTotalSize == main.dwOSSize) {
            Trace("OS File Only");
            if (main.dwOSSize != size) {
                VX_ERROR("File Size (%u != %u) Error!", main.dwOSSize, size);
                result = UPDATE_E_PARAM;
                break;
            }
        } else if (size < main.dwTotalSize) {
            VX_ERROR("File Size (%u > %u) Error!", main.dwTotalSize, size);
            result = UPDATE_E_PARAM;
            break;
        }
        Progress(progress, 15);
        // The images follow these records directly and are read one after another; PackagePos is
        // not consulted.
        if (!in.Read(&buf, sizeof(OSPackageInfo), &got)) {
            VX_ERROR("Package Read Error %zu != %u", sizeof(OSPackageInfo), got);
            result = UPDATE_E_PARAM;
            break;
        }
        OSPackageInfo info;
        std::memcpy(&info, buf.data(), sizeof info);
        Progress(progress, 20);
        if (info.rec[0].PackageIndex != 0) {
            result = UPDATE_E_PARAM;
            break;
        }
        std::vector<std::uint8_t> nand;
        // Two sectors hold both TOC copies, so the version can still come from copy 1 when the sum
        // of copy 0 is wrong.
        if (!ReadSector(store, &nand, kTocSector, 2)) {
            VX_ERROR("TOC(NAND) Read Error!");
            result = UPDATE_E_FAIL;
            break;
        }
        const std::uint32_t nandVersion = TocEbootVersion(nand.data(), nand.size());
        Progress(progress, 21);
        std::vector<std::uint8_t> tocImage;
        // Widened to 64 bits because the product would overflow 32 bits from 2097152 sectors on.
        const std::uint64_t tocBytes = static_cast<std::uint64_t>(info.rec[0].SectorCount) * kSectorBytes;
        // The sector limit is tested first, so an oversized count never reaches the read.
        if (info.rec[0].SectorCount > wce::dev::kBootAreaSectors || !in.Read(&tocImage, tocBytes, &got)) {
            VX_ERROR("TOC(File) Read Error %llu != %u", static_cast<unsigned long long>(tocBytes), got);
            result = UPDATE_E_PARAM;
            break;
        }
        Progress(progress, 22);
        if (WordSumOf(tocImage.data(), tocImage.size()) != info.rec[0].CheckSum) {
            VX_ERROR("TOC Checksum Error!");
            result = UPDATE_E_CHECKSUM;
            break;
        }
        Progress(progress, 25);
        // A one-sector TOC image has no copy 1.
        const std::uint32_t fileVersion = TocEbootVersion(tocImage.data(), tocImage.size());
        Trace("TOC EBoot Version: NAND(0x%x) FILE(0x%x)", nandVersion, fileVersion);
        Progress(progress, 30);
        // The boot area is rewritten when the versions differ in either direction, so an older
        // package also replaces a newer loader. Equal versions are skipped unless the ini file on
        // the SD card forces the write. A flash TOC with no matching sum gives version 0, which
        // differs from any non-zero file version.
        const bool writeBootArea =
            !checkOnly && (nandVersion != fileVersion || GetFileAttributesW(u"\\SDMMC\\VxUpdate.ini") != INVALID_FILE_ATTRIBUTES);

        // In record order without the TOC, so image i uses entry i - 1; a new image needs an entry
        // here as well as a higher kPackageImages.
        static const Step steps[] = {
            {"Bootlogo", 33, 35, 40}, {"Eboot", 45, 50, 55}, {"Chain Info", 60, 65, 70},
            {"Tinynk", 75, 80, 85},   {"NK", 90, 95, 100},
        };
        // Starts at 1 because the TOC is already read and checked. It stays in memory until the
        // boot loader has been written.
        for (std::uint32_t i = 1; i < kPackageImages && result == 0; ++i) {
            const Step& s = steps[i - 1];
            const OSPackageRecord& r = info.rec[i];
            // A record out of place would put an image under the wrong rules below, so the order
            // is enforced.
            if (r.PackageIndex != i) {
                result = UPDATE_E_PARAM;
                break;
            }
            std::vector<std::uint8_t> image;
            const std::uint64_t bytes = static_cast<std::uint64_t>(r.SectorCount) * kSectorBytes;
            if (r.SectorCount > wce::dev::kBootAreaSectors || !in.Read(&image, bytes, &got)) {
                VX_ERROR("%s Read Error %llu != %u", s.name, static_cast<unsigned long long>(bytes), got);
                result = UPDATE_E_PARAM;
                break;
            }
            Progress(progress, s.afterRead);
            if (WordSumOf(image.data(), image.size()) != r.CheckSum) {
                VX_ERROR("%s Checksum Error!", s.name);
                result = UPDATE_E_CHECKSUM;
                break;
            }
            Progress(progress, s.afterCheck);
            // The boot logo and loader (with the TOC) only when the boot area is to be written; the
            // chain information and kernels always in write mode.
            const bool bootPart = i <= 2;
            if (!checkOnly && (!bootPart || writeBootArea)) {
                // Asked for only ahead of the boot loader's write; when it fails, neither the
                // loader nor the TOC is written.
                if (i == 2) {
                    Trace("Write Eboot");
                    if (!PrepareEbootAccess()) {
                        result = UPDATE_E_WRITE;
                        break;
                    }
                }
                if (!WriteSector(store, image.data(), r.StartSector, r.SectorCount)) {
                    VX_ERROR("%s Write Sector Error!", s.name);
                    result = UPDATE_E_WRITE;
                    break;
                }
                Trace("%s Write Sector", s.name);
                // The TOC goes last because it carries the loader's version. If the run stops
                // before this point, the flash still shows the old version, and where the two
                // differed the next run writes the loader again.
                if (i == 2) {
                    if (!WriteSector(store, tocImage.data(), info.rec[0].StartSector, info.rec[0].SectorCount)) {
                        VX_ERROR("TOC Write Sector Error!");
                        result = UPDATE_E_WRITE;
                        break;
                    }
                    Trace("TOC Write Sector");
                }
            }
            Progress(progress, s.afterWrite);
        }
    } while (false);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    CloseHandle(store);
    return result;
}

}  // namespace

// Runs the same pass with no progress target and no writes, returning the first error or 0.
extern "C" DWORD CheckOSCRC(const WCHAR* package) {
    Trace("CheckOSCRC");
    return ProcessOSPackage(1, nullptr, package);
}

extern "C" DWORD UpdateOS(int* progress, const WCHAR* package) {
    Trace("UpdateOS");
    if (!progress) return UPDATE_E_PARAM;
    return ProcessOSPackage(0, progress, package);
}

// Works in a strict order: version text into the TOC, commit of the new slot, then the settings in
// the EEPROM. A failure in the first two returns UPDATE_E_FAIL and stops the rest; the settings
// don't affect the result.
extern "C" DWORD WriteVersion(const char* version) {
    Trace("WriteVersion");
    DWORD result = UPDATE_E_FAIL;
    HANDLE store = OpenStore(u"DSK1:");
    if (store == INVALID_HANDLE_VALUE) {
        VX_ERROR("OpenStore Error!!!");
        return result;
    }
    if (!version) {
        CloseHandle(store);
        return result;
    }
    Trace("OS Version: %s", version);
    std::vector<std::uint8_t> t;
    // Each branch is reached only when the ones before it passed, and result becomes 0 only in the
    // last. Both sums are tested here first, so a refusal by TocWriteVersion can only mean the
    // text is too long: a C string holds no inner NUL.
    if (!ReadSector(store, &t, kTocSector, 2)) {
        VX_ERROR("TOC Read Error!");
    } else if (!TocSumMatches(t.data()) || !TocSumMatches(t.data() + kSectorBytes)) {
        VX_ERROR("TOC[%d] Checksum Error!", TocSumMatches(t.data()) ? 1 : 0);
    } else if (!TocWriteVersion(t.data(), version)) {
        // The text would run into the byte sum and the boot loader's bytes.
        VX_ERROR("OS Version too long (%zu > %zu)", std::strlen(version), toc::kMaxVersionChars);
    } else if (!WriteSector(store, t.data(), kTocSector, 2)) {
        VX_ERROR("TOC Write Sector Error!");
    } else {
        Trace("TOC Write Sector");
        result = 0;
    }
    CloseHandle(store);
    // Nothing is committed unless the version has been written.
    if (result != 0) return result;
    // The new system as a whole (files, partitions, boot area) takes the old one's place in one step.
    HANDLE svd = OpenDevice(u"SVD1:");
    DWORD ret = 0;
    // When the commit fails, the version text is already in the TOC and stays there.
    if (svd == INVALID_HANDLE_VALUE || !DeviceIoControl(svd, IOCTL_SVD_COMMIT_SLOT, nullptr, 0, nullptr, 0, &ret, nullptr)) {
        VX_ERROR("Commit Error!");
        if (svd != INVALID_HANDLE_VALUE) CloseHandle(svd);
        return UPDATE_E_FAIL;
    }
    CloseHandle(svd);
    Trace("IOCTL_SVD_COMMIT_SLOT");
    // The system is committed by now, so a missing device or a failed write still ends in 0.
    HANDLE pic = OpenDevice(u"PIC1:");
    if (pic != INVALID_HANDLE_VALUE) {
        BYTE autoBoot[2] = {0x00, 0xFF};
        if (DeviceIoControl(pic, IOCTL_PIC_EEPROM_WRITE, autoBoot, 2, nullptr, 0, &ret, nullptr))
            Trace("PIC_EEPROM_WRITE : Set Auto Booting ");
        // Separates the two EEPROM writes; the second pause comes before the handle is closed.
        // Together they add a second to a successful call.
        Sleep(500);
        BYTE fastView[2] = {0x10, 0xFF};
        if (DeviceIoControl(pic, IOCTL_PIC_EEPROM_WRITE, fastView, 2, nullptr, 0, &ret, nullptr))
            Trace("PIC_EEPROM_WRITE : Set FastView On");
        Sleep(500);
        CloseHandle(pic);
    }
    return 0;
}
