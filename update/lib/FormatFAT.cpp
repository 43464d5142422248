// FormatFAT: empties the flash store's two file-system partitions, re-creating them first when the
// data partition is missing or too small, through the storage manager and Fatutil.DLL.
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/devices/flash_store.h"
#include "platform/devices/ioctl.h"
#include "update/lib/VxDevice.h"
#include "update/lib/VxUpdate.h"

using namespace vxupdate;

namespace {

// Erases both partitions of the store, whether or not they have to be made anew. The SVD1: request
// comes first, and its failure ends the run before any partition is touched. The size of Part03
// then decides whether both partitions are replaced. FormatOne finally dismounts, formats and
// mounts Part02 and then Part03. Failures in deleting or creating partitions are not reported on
// the spot; a partition that is absent afterwards shows up when FormatOne cannot open it.
constexpr SECTORNUM kSmallestKeptDataPartition = 0x1B00;  // 6912 sectors
constexpr SECTORNUM kDataPartitionSectors = 7168;

// Dismounts and deletes the named partition when it opens.
void RemovePartition(HANDLE store, const WCHAR* name) {
    HANDLE part = OpenPartition(store, name);
    if (part == INVALID_HANDLE_VALUE) return;
    // Deleted only once dismounted; if that fails, the partition stays.
    if (DismountPartition(part) == TRUE) DeletePartition(store, name);
    CloseHandle(part);
}

// Gives 0 or UPDATE_E_FORMAT. The partition must be dismounted before FormatVolume works on it and
// mounted again afterwards, and each failure still closes the handle at the end.
DWORD FormatOne(HANDLE store, const WCHAR* name, const DWORD (&options)[5]) {
    HANDLE part = OpenPartition(store, name);
    if (part == INVALID_HANDLE_VALUE) {
        VX_ERROR("OpenPartition Error!!!");
        return UPDATE_E_FORMAT;
    }
    DWORD result = UPDATE_E_FORMAT;
    do {
        if (DismountPartition(part) != TRUE) {
            VX_ERROR("DismountPartition Error!!!");
            break;
        }
        HMODULE fat = LoadLibraryW(u"Fatutil.DLL");
        if (!fat) break;
        auto format = reinterpret_cast<PFN_FORMATVOLUME>(GetProcAddressW(fat, u"FormatVolume"));
        if (!format) {
            FreeLibrary(fat);
            break;
        }
        const DWORD err = format(part, nullptr, options, nullptr, nullptr);
        // The library is freed before the result is tested, so both outcomes release it.
        FreeLibrary(fat);
        if (err != 0) {
            VX_ERROR("FormatVolume Error!!!");
            break;
        }
        if (MountPartition(part) == 0) {
            VX_ERROR("MountPartition Error!!!");
            break;
        }
        result = 0;
    } while (false);
    CloseHandle(part);
    return result;
}

}  // namespace

extern "C" DWORD FormatFAT(void) {
    Trace("FormatFAT");
    HANDLE store = OpenStore(u"DSK1:");
    if (store == INVALID_HANDLE_VALUE) {
        VX_ERROR("OpenStore Error!!!");
        return UPDATE_E_FORMAT;
    }
    HANDLE svd = OpenDevice(u"SVD1:");
    if (svd == INVALID_HANDLE_VALUE) {
        VX_ERROR("CreateFile Error!!!");
        CloseHandle(store);
        return UPDATE_E_DEVICE;
    }
    BYTE none = 0;
    DWORD ret = 0;
    const BOOL bit = DeviceIoControl(svd, IOCTL_SVD_SET_BIT_DATA, &none, 1, nullptr, 0, &ret, nullptr);
    CloseHandle(svd);
    if (!bit) {
        VX_ERROR("DeviceIoControl Error!!!");
        CloseHandle(store);
        return UPDATE_E_DEVICE;
    }
    Trace("IOCTL_SVD_SET_BIT_DATA");

    // Stays true when Part03 cannot be opened or its size cannot be read, so a missing partition
    // leads to new ones.
    bool repartition = true;
    HANDLE data = OpenPartition(store, u"Part03");
    if (data != INVALID_HANDLE_VALUE) {
        PARTINFO pi{};
        pi.cbSize = sizeof pi;
        // The limit itself is not enough: 6912 sectors are replaced, 6913 are kept. Keeping Part03
        // also keeps Part02 at its size.
        if (GetPartitionInfo(data, &pi) && pi.snNumSectors > kSmallestKeptDataPartition) {
            repartition = false;
        } else if (DismountPartition(data) == TRUE) {
            DeletePartition(store, u"Part03");
        }
        CloseHandle(data);
    }
    if (repartition) {
        RemovePartition(store, u"Part02");
        // Part02 has to be removed before this query, so that its space can count as free.
        STOREINFO si{};
        si.cbSize = sizeof si;
        GetStoreInfo(store, &si);
        // Part02 gets all but the 7168 sectors meant for Part03: of 20000 creatable sectors it
        // takes 12832. The strict comparison keeps its size above zero.
        if (si.snBiggestPartCreatable > kDataPartitionSectors &&
            CreatePartitionEx(store, u"Part02", 0x12, si.snBiggestPartCreatable - kDataPartitionSectors))
            Trace("FormatFAT: RESIDENT_FLASH CreatePartitionEx Success");
        // Asked again because creating Part02 changed the free space; Part03 takes the largest
        // piece now left.
        si = STOREINFO{};
        si.cbSize = sizeof si;
        GetStoreInfo(store, &si);
        if (CreatePartitionEx(store, u"Part03", 0x0E, si.snBiggestPartCreatable))
            Trace("FormatFAT: DATA_FLASH CreatePartitionEx Success");
    }
    static const DWORD kResidentOptions[5] = {2048, 512, 64, 1, 16};
    static const DWORD kDataOptions[5] = {2048, 512, 64, 2, 18};
    DWORD result = FormatOne(store, u"Part02", kResidentOptions);
    // Part03 is formatted only after Part02 succeeded, so the first error is the one returned.
    if (result == 0) result = FormatOne(store, u"Part03", kDataOptions);
    CloseHandle(store);
    return result;
}
