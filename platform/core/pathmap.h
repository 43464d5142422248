// Mapping device paths ("\ResidentFlash\Common\x.png", "\SDMMC\Music") to host paths under the
// device root: case-insensitive and case-preserving, never leaving the root, with removable
// volumes that are mounted or not.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace wce {

enum class PathMust { Exist, ParentExist };

// Resolves a device path to a host path. Each existing component is matched without regard to case;
// with PathMust::ParentExist the last component may be missing and keeps the caller's spelling.
// Returns ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (last component missing), ERROR_PATH_NOT_FOUND
// (a folder missing), ERROR_ACCESS_DENIED (the path would leave the root or reach the layer's own
// folder, or names something that is neither a file nor a folder: a FIFO, socket or device node),
// ERROR_INVALID_NAME (a bad character or lone surrogate, or a path in folder form that names
// a file), ERROR_FILENAME_EXCED_RANGE.
DWORD MapPath(std::u16string_view devicePath, PathMust must, std::string* hostPath);
inline DWORD MapPath(const WCHAR* devicePath, PathMust must, std::string* hostPath) {
    if (!devicePath) return ERROR_INVALID_PARAMETER;
    std::u16string_view v(devicePath);
    return MapPath(v, must, hostPath);
}

// The device path of a host path inside the root ("\ResidentFlash\x.exe"); empty when outside.
std::u16string DevicePathOf(const std::string& hostPath);

// Removable volumes: a volume ("SDMMC", "USB Disk") is present while it is mounted. Mounting binds
// the volume name at the root to a host folder; all processes of the root see the change at once.
// A folder that is, holds or lies inside the device root (other than under <root>/.system/cards/),
// or that reaches the host's shared memory, is refused with ERROR_ACCESS_DENIED; *why (when given)
// then says which rule refused it.
// A read-only volume (a card with its lock switch set) refuses every change beneath it with
// ERROR_WRITE_PROTECT.
// A card may report a free space of its own (`freeBytes`, kNoFreeFigure: its folder's host file
// system's): GetDiskFreeSpaceEx and the storage manager then give that figure as the volume's free
// space, whatever room the folder really has.
constexpr std::uint64_t kNoFreeFigure = ~std::uint64_t{0};
DWORD MountVolume(std::u16string_view name, const std::string& hostFolder, std::string* why = nullptr,
                  bool readOnly = false, std::uint64_t freeBytes = kNoFreeFigure);
DWORD UnmountVolume(std::u16string_view name);
// The flash store's volumes ("ResidentFlash", "DataFlash") live at the root, except while an update
// stages a new system: then the same table binds them to the staging slot's folders (which must lie
// under <root>/.system/flash/), for every process of the root; UnmountVolume returns them to the root.
DWORD MountFlashVolume(std::u16string_view name, const std::string& slotFolder);
struct VolumeInfo {
    std::u16string name;
    std::string hostFolder;
    bool readOnly = false;
    bool flash = false;  // a flash volume bound to a staging slot
    std::uint64_t freeBytes = kNoFreeFigure;  // the free space the volume reports, when it has a figure
};
// The free-space figure of the mounted volume whose folder is `hostFolder`; kNoFreeFigure when none.
std::uint64_t VolumeFreeFigure(const std::string& hostFolder);
// The mounted removable volumes (with the flash volumes bound to a slot too when asked). Each entry
// of the table is checked as it is read, with the rules MountVolume applies; a bad entry is left out
// with a debug line, and the others stay.
std::vector<VolumeInfo> MountedVolumes(bool withFlash = false);
// The host folder of mounted volume `name` in *hostFolder, and a descriptor (O_PATH) of that folder
// kept by this process for opens beneath it, while the folder is still a folder reached without
// links, as at mounting; kVolumeNotMounted, or kVolumeFolderGone when it no longer is (its paths
// are then not found). One stat of the table and one of the folder when neither changed.
constexpr int kVolumeNotMounted = -1;
constexpr int kVolumeFolderGone = -2;
int MountedVolumeFolder(std::u16string_view name, std::string* hostFolder, bool* readOnly = nullptr);
// Whether volume `name` is mounted, with its host folder in *hostFolder, taken from this process's
// copy of the table while the table's generation (bumped by every mount and unmount) has not moved:
// no system call then. The folder is not checked: an open beneath it must refuse every link itself.
bool MountedVolumeFolderByGeneration(std::u16string_view name, std::string* hostFolder);
// Whether flash volume `name` is bound to a staging slot, with the slot's folder: no system call in a
// process with the root's region mapped while the table's generation has not moved.
bool FlashVolumeSlotFolder(std::u16string_view name, std::string* slotFolder);

// Opens an existing regular file by its device path in one step when every component is spelt as on
// disk and none is a link, beneath the root or the volume's folder and outside the layer's own
// folder; `flags` as for open(2) (O_CREAT is not allowed). -1 when the path needs the full walk of
// MapPathEx (other case, a link, a missing file, anything else), which then gives the answer: the
// two agree on every path this one opens.
int OpenExactBeneath(std::u16string_view devicePath, int flags, struct stat* st);

}  // namespace wce

namespace wce {

// A device path in the one form every check and every open uses: its components, with empty and "."
// components dropped and trailing dots and spaces cut from each name (as the device's file system
// does), and whether it is in folder form (it ends in a separator or in "\.", so it can only name a
// folder). Doubled separators and a missing leading separator are accepted.
struct DevicePathForm {
    std::vector<std::u16string> comps;
    bool folderForm = false;
};
// ERROR_SUCCESS, ERROR_ACCESS_DENIED (a ".." component), ERROR_INVALID_NAME (a character no name may
// hold, a lone surrogate, a name of only dots and spaces), ERROR_FILENAME_EXCED_RANGE (MAX_PATH or more units, or a component of
// more than 255 bytes in UTF-8).
DWORD NormalizeDevicePath(std::u16string_view devicePath, DevicePathForm* out);

// The result of a mapping with what callers beyond the host path need to know.
struct MappedPath {
    std::string host;      // host path (the real path when a link was followed)
    std::string boundary;  // host folder the path may not leave: the root or the volume's folder
    bool isRoot = false;         // the device root "\"
    bool isVolumeRoot = false;   // the top folder of a mounted volume ("\SDMMC")
    bool readOnlyVolume = false; // on a volume mounted read-only: nothing may change beneath it
    bool exists = false;         // the last component exists
    bool folderForm = false;     // the path ends in a separator: it may only name a folder
    bool hasStat = false;        // `hostStat` holds what the walk found at `host` (links followed)
    struct stat hostStat {};
};
DWORD MapPathEx(std::u16string_view devicePath, PathMust must, MappedPath* out);

// Names a removable volume may have ("SDMMC", "SD2MMC", "USB Disk"); matched without regard to case.
bool IsRemovableVolumeName(std::u16string_view name, std::u16string* canonical = nullptr);
// The flash store's volume names ("ResidentFlash", "DataFlash"); matched without regard to case.
bool IsFlashVolumeName(std::u16string_view name, std::u16string* canonical = nullptr);
// Why `realFolder` may not hold a flash volume while a slot is open, or empty when it may.
std::string FlashSlotFolderRefusal(const std::string& realFolder);
// The host file that holds the table of mounted volumes (<root>/.system/volumes).
std::string VolumesTablePath();
// Why the host folder `realFolder` (an absolute path without links) may not be a volume, or empty
// when it may.
std::string CardFolderRefusal(const std::string& realFolder);
// True when host path p is the folder `base` or lies inside it.
bool HostPathInside(const std::string& p, const std::string& base);
// ASCII-only case-insensitive comparison of UTF-8 names (other bytes compare exactly).
bool NameEqualsNoCase(std::string_view a, std::string_view b);
// The host path with every link resolved, or empty when it does not exist.
std::string HostRealPath(const std::string& p);

}  // namespace wce
