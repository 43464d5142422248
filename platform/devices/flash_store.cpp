// The flash store's boot area and partition table, kept as files under <root>/.system/flash.
#include "platform/devices/flash_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/atomic_file.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/pathmap.h"

namespace wce::dev {
namespace {

// Keeps the simulated flash store in ordinary files: a sector image for the boot area, a text
// table of partitions and a text list of damaged FATs. The paths go through FlashStateDir, so the
// same calls work on the staging slot while one is open and on the active files otherwise. Nothing
// is cached; each call reads its file again, and the two text files are replaced whole. At boot,
// MountFlashPartitionsAtBoot writes the default table if there is none.
constexpr DWORD kErrorSectorNotFound = 27;  // ERROR_SECTOR_NOT_FOUND

// The two sizes add up to kPartitionSectors: 262144 - 7168 leaves 254976 sectors for Part02, or
// 498 MiB beside the 14 MiB of Part03.
std::vector<FlashPartition> DefaultLayout() {
    return {
        {"Part02", 0x12, "FATFS", "ResidentFlash", kPartitionSectors - kDataFlashSectors, true},
        {"Part03", 0x0E, "exfat.dll", "DataFlash", kDataFlashSectors, true},
    };
}

std::string TablePath() { return FlashStateDir() + "/partitions"; }
std::string FatDamagePath() { return FlashStateDir() + "/fat-damaged"; }

// Names are separated by white space, and a missing file gives an empty list, meaning no damage.
std::vector<std::string> DamagedPartitions() {
    std::vector<std::string> out;
    std::ifstream in(FatDamagePath());
    std::string name;
    while (in >> name) out.push_back(name);
    return out;
}

bool InRange(DWORD start, DWORD count) {
    // Subtracting avoids the overflow that start + count could have, and the test of start before
    // it keeps the difference positive. From sector 8190 a count of 2 passes and 3 is refused.
    return count > 0 && start < kBootAreaSectors && count <= kBootAreaSectors - start;
}

}  // namespace

std::string FlashDir() { return SystemDir() + "/flash"; }
std::string BootImagePath() { return FlashStateDir() + "/boot.img"; }

std::vector<FlashPartition> ReadFlashPartitions() {
    std::ifstream in(TablePath());
    // Only a table that cannot be opened gives the default layout; an empty file gives no
    // partitions.
    if (!in) return DefaultLayout();
    std::vector<FlashPartition> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        FlashPartition p;
        unsigned type = 0;
        int mounted = 0;
        std::string volume;
        // A line holds six fields, such as "Part02 18 FATFS ResidentFlash 254976 1", with the type
        // in decimal. A line that does not parse is skipped.
        if (!(ls >> p.name >> type >> p.fileSys >> volume >> p.sectors >> mounted)) continue;
        p.type = static_cast<BYTE>(type);
        // "-" stands for no volume, because an empty field would vanish between the blanks and
        // shift the later ones.
        p.volume = volume == "-" ? "" : volume;
        p.mounted = mounted != 0;
        out.push_back(p);
    }
    return out;
}

DWORD WriteFlashPartitions(const std::vector<FlashPartition>& parts) {
    std::error_code ec;
    std::filesystem::create_directories(FlashStateDir(), ec);
    std::ostringstream os;
    // The type is widened to print as a number and not as a character. Names, file systems and
    // volumes must contain no blanks, or the line would not read back.
    for (auto& p : parts)
        os << p.name << ' ' << unsigned(p.type) << ' ' << p.fileSys << ' ' << (p.volume.empty() ? "-" : p.volume)
           << ' ' << p.sectors << ' ' << (p.mounted ? 1 : 0) << '\n';
    const std::string s = os.str();
    return ReplaceFileAtomically(TablePath(), s.data(), s.size());
}

DWORD ReadBootSectors(DWORD start, DWORD count, void* buffer) {
    if (!InRange(start, count)) return kErrorSectorNotFound;
    const std::size_t bytes = static_cast<std::size_t>(count) * kFlashSectorBytes;
    // Clearing the buffer first lets a missing or short image read as zeros. The buffer must hold
    // count * 2048 bytes.
    std::memset(buffer, 0, bytes);
    int fd = ::open(BootImagePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : ErrorFromErrno(errno);  // never written: erased
    const off_t at = static_cast<off_t>(start) * kFlashSectorBytes;
    std::size_t done = 0;
    while (done < bytes) {
        ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, bytes - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // past the file's end the sectors read as zero
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ERROR_SUCCESS;
}

DWORD WriteBootSectors(DWORD start, DWORD count, const void* buffer) {
    if (!InRange(start, count)) return kErrorSectorNotFound;
    std::error_code ec;
    std::filesystem::create_directories(FlashStateDir(), ec);
    // The file is not truncated, so sectors outside this transfer keep their contents. Writing
    // beyond the end leaves a gap that reads as zeros.
    int fd = ::open(BootImagePath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return ErrorFromErrno(errno);
    const std::size_t bytes = static_cast<std::size_t>(count) * kFlashSectorBytes;
    const off_t at = static_cast<off_t>(start) * kFlashSectorBytes;
    std::size_t done = 0;
    DWORD err = ERROR_SUCCESS;
    while (done < bytes) {
        ssize_t n = ::pwrite(fd, static_cast<const char*>(buffer) + done, bytes - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is made an error, since retrying it could loop forever. Sectors
        // written before a failure stay written.
        if (n <= 0) {
            err = n < 0 ? ErrorFromErrno(errno) : ERROR_WRITE_FAULT;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Success is reported only once the data has been flushed to the medium.
    if (err == ERROR_SUCCESS && ::fdatasync(fd) != 0) err = ErrorFromErrno(errno);
    ::close(fd);
    return err;
}

DWORD EmptyVolumeFolder(const std::string& volume) {
    // Keeps the deletion inside a volume folder: an empty name would give the root itself, and
    // ".system" the folder that holds the flash files.
    if (volume.empty() || volume.find('/') != std::string::npos || volume[0] == '.') return ERROR_INVALID_PARAMETER;
    const std::filesystem::path folder = FlashVolumeFolder(volume);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // If the folder cannot be listed the loop does not run, and ec carries the error to the return
    // below.
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code rm;
        std::filesystem::remove_all(e.path(), rm);
        // The first entry that cannot be removed ends the work; those already removed stay gone.
        if (rm) return ErrorFromErrno(rm.value());
    }
    return ec ? ErrorFromErrno(ec.value()) : ERROR_SUCCESS;
}

void MountFlashPartitionsAtBoot() {
    auto parts = ReadFlashPartitions();
    bool changed = false;
    for (auto& p : parts) {
        // A partition without a volume has no folder to create and keeps its mounted flag as it
        // was.
        if (p.volume.empty()) continue;
        std::error_code ec;
        std::filesystem::create_directories(DeviceRoot() + "/" + p.volume, ec);
        if (!p.mounted) p.mounted = changed = true;
    }
    // The table is also written when there was none, so the default layout is on file from the
    // first boot on.
    if (changed || !std::filesystem::exists(TablePath())) WriteFlashPartitions(parts);
}

bool FlashFatDamaged(const std::string& partition) {
    for (auto& name : DamagedPartitions())
        if (NameEqualsNoCase(name, partition)) return true;
    return false;
}

DWORD SetFlashFatDamaged(const std::string& partition, bool damaged) {
    // White space would split the name into several when the list is read back.
    if (partition.empty() || partition.find_first_of(" \t\r\n/") != std::string::npos) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    // The list is rebuilt without the partition and the name added once if damaged, so marking it
    // twice leaves one entry and mending an unlisted one changes nothing.
    for (auto& name : DamagedPartitions())
        if (!NameEqualsNoCase(name, partition)) names.push_back(name);
    if (damaged) names.push_back(partition);
    std::error_code ec;
    std::filesystem::create_directories(FlashStateDir(), ec);
    std::string s;
    for (auto& name : names) s += name + "\n";
    // With no names left an empty file is written, which reads as no damage.
    return ReplaceFileAtomically(FatDamagePath(), s.data(), s.size());
}

std::string FlashPartitionsText() {
    std::string s;
    for (auto& p : ReadFlashPartitions()) {
        char line[256];
        std::snprintf(line, sizeof line, "part %s type=0x%02X fs=%s volume=%s sectors=%llu mounted=%d%s\n",
                      p.name.c_str(), p.type, p.fileSys.c_str(), p.volume.empty() ? "-" : p.volume.c_str(),
                      static_cast<unsigned long long>(p.sectors), p.mounted ? 1 : 0,
                      FlashFatDamaged(p.name) ? " fat=damaged" : "");
        s += line;
    }
    return s;
}

}  // namespace wce::dev
