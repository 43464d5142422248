// The storage manager over the device root: the internal flash store and one removable store per
// mounted volume, read afresh from the volumes table at every enumeration.
#include "platform/devices/storage.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"

namespace {

constexpr DWORD kSectorBytes = 512;

struct StoreDesc {
    std::u16string device;      // "DSK2:"
    std::u16string storeName;   // "SD Memory Card"
    std::u16string profile;     // "SDMemory"
    std::u16string volume;      // "\SDMMC"
    std::string hostFolder;
    DWORD deviceType = 0;
    bool removable = false;
};

template <std::size_t N>
void Copy(WCHAR (&dst)[N], std::u16string_view s) {
    std::size_t n = s.size() < N - 1 ? s.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i) dst[i] = s[i];
    dst[n] = 0;
}

std::vector<StoreDesc> CurrentStores() {
    std::vector<StoreDesc> out;
    out.push_back({u"DSK1:", u"ResidentFlash", u"FlashDisk", u"\\ResidentFlash", wce::DeviceRoot() + "/ResidentFlash",
                   STORAGE_DEVICE_TYPE_FLASH, false});
    DWORD nextDisk = 4;
    for (auto& v : wce::MountedVolumes()) {
        StoreDesc d;
        d.volume = u"\\" + v.name;
        d.hostFolder = v.hostFolder;
        d.removable = true;
        DWORD removable = STORAGE_DEVICE_TYPE_REMOVABLE_MEDIA | STORAGE_DEVICE_TYPE_REMOVABLE_DRIVE;
        if (v.name == u"SDMMC") {
            d.device = u"DSK2:";
            d.storeName = u"SD Memory Card";
            d.profile = u"SDMemory";
            d.deviceType = removable | STORAGE_DEVICE_TYPE_SD;
        } else if (v.name == u"USB Disk") {
            d.device = u"DSK3:";
            d.storeName = u"USB Hard Disk Drive";
            d.profile = u"USBHDProfile";
            d.deviceType = removable | STORAGE_DEVICE_TYPE_USB;
        } else {
            d.device = u"DSK" + std::u16string(1, static_cast<char16_t>(u'0' + nextDisk++)) + u":";
            d.storeName = u"SD Memory Card";
            d.profile = u"SDMemory";
            d.deviceType = removable | STORAGE_DEVICE_TYPE_SD;
        }
        out.push_back(std::move(d));
    }
    return out;
}

void Sizes(const StoreDesc& d, SECTORNUM* total, SECTORNUM* freeSectors) {
    struct statvfs vs {};
    if (statvfs(d.hostFolder.c_str(), &vs) != 0) {
        *total = *freeSectors = 0;
        return;
    }
    std::uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    *total = unit * vs.f_blocks / kSectorBytes;
    *freeSectors = unit * vs.f_bavail / kSectorBytes;
}

FILETIME FolderTime(const StoreDesc& d) {
    struct stat st {};
    stat(d.hostFolder.c_str(), &st);
    return wce::FileTimeFromHost(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

void FillStore(const StoreDesc& d, STOREINFO* out) {
    std::memset(out, 0, sizeof *out);
    out->cbSize = sizeof(STOREINFO);
    Copy(out->szDeviceName, d.device);
    Copy(out->szStoreName, d.storeName);
    out->dwDeviceClass = STORAGE_DEVICE_CLASS_BLOCK;
    out->dwDeviceType = d.deviceType;
    out->sdi.cbSize = sizeof(STORAGEDEVICEINFO);
    Copy(out->sdi.szProfile, d.profile);
    out->sdi.dwDeviceClass = STORAGE_DEVICE_CLASS_BLOCK;
    out->sdi.dwDeviceType = d.deviceType;
    out->sdi.dwDeviceFlags = STORAGE_DEVICE_FLAG_READWRITE;
    out->dwDeviceFlags = STORAGE_DEVICE_FLAG_READWRITE;
    Sizes(d, &out->snNumSectors, &out->snFreeSectors);
    out->dwBytesPerSector = kSectorBytes;
    out->ftCreated = out->ftLastModified = FolderTime(d);
    out->dwAttributes = STORE_ATTRIBUTE_AUTOMOUNT | (d.removable ? STORE_ATTRIBUTE_REMOVABLE : 0);
    out->dwPartitionCount = 1;
    out->dwMountCount = 1;
}

void FillPartition(const StoreDesc& d, PARTINFO* out) {
    std::memset(out, 0, sizeof *out);
    out->cbSize = sizeof(PARTINFO);
    Copy(out->szPartitionName, u"Part00");
    Copy(out->szFileSys, u"FATFS");
    Copy(out->szVolumeName, d.volume);
    SECTORNUM freeSectors;
    Sizes(d, &out->snNumSectors, &freeSectors);
    out->ftCreated = out->ftLastModified = FolderTime(d);
    out->dwAttributes = PARTITION_ATTRIBUTE_MOUNTED;
    out->bPartType = 0x0B;  // FAT32
}

class StoreSearch : public wce::KernelObject {
public:
    wce::ObjKind Kind() const override { return wce::ObjKind::StoreSearch; }
    std::vector<StoreDesc> stores;
    std::size_t next = 0;
};

class Store : public wce::KernelObject {
public:
    wce::ObjKind Kind() const override { return wce::ObjKind::Store; }
    StoreDesc desc;
};

class PartitionSearch : public wce::KernelObject {
public:
    wce::ObjKind Kind() const override { return wce::ObjKind::PartitionSearch; }
    std::vector<StoreDesc> parts;
    std::size_t next = 0;
};

BOOL Fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

HANDLE FailHandle(DWORD err) {
    SetLastError(err);
    return INVALID_HANDLE_VALUE;
}

bool StillMounted(const StoreDesc& d) {
    if (!d.removable) return true;
    for (auto& v : wce::MountedVolumes())
        if (u"\\" + v.name == d.volume && v.hostFolder == d.hostFolder) return true;
    return false;
}

}  // namespace

HANDLE FindFirstStore(PSTOREINFO info) {
    if (!info || info->cbSize != sizeof(STOREINFO)) return FailHandle(ERROR_INVALID_PARAMETER);
    auto s = std::make_shared<StoreSearch>();
    s->stores = CurrentStores();
    FillStore(s->stores[0], info);
    s->next = 1;
    HANDLE h = wce::AddHandle(s);
    return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextStore(HANDLE h, PSTOREINFO info) {
    auto s = wce::LookupHandleAs<StoreSearch>(h, wce::ObjKind::StoreSearch);
    if (!s) return Fail(ERROR_INVALID_HANDLE);
    if (!info || info->cbSize != sizeof(STOREINFO)) return Fail(ERROR_INVALID_PARAMETER);
    if (s->next >= s->stores.size()) return Fail(ERROR_NO_MORE_ITEMS);
    FillStore(s->stores[s->next++], info);
    return TRUE;
}

BOOL FindCloseStore(HANDLE h) {
    if (!wce::LookupHandleAs<StoreSearch>(h, wce::ObjKind::StoreSearch)) return Fail(ERROR_INVALID_HANDLE);
    return wce::RemoveHandle(h) ? TRUE : FALSE;
}

HANDLE OpenStore(LPCWSTR deviceName) {
    if (!deviceName) return FailHandle(ERROR_INVALID_PARAMETER);
    std::u16string_view want(deviceName);
    for (auto& d : CurrentStores()) {
        bool eq = d.device.size() == want.size();
        for (std::size_t i = 0; eq && i < want.size(); ++i) {
            char16_t a = d.device[i], b = want[i];
            if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
            eq = a == b;
        }
        if (!eq) continue;
        auto s = std::make_shared<Store>();
        s->desc = d;
        HANDLE h = wce::AddHandle(s);
        return h ? h : INVALID_HANDLE_VALUE;
    }
    return FailHandle(ERROR_FILE_NOT_FOUND);
}

HANDLE FindFirstPartition(HANDLE store, PPARTINFO info) {
    auto s = wce::LookupHandleAs<Store>(store, wce::ObjKind::Store);
    if (!s) return FailHandle(ERROR_INVALID_HANDLE);
    if (!info || info->cbSize != sizeof(PARTINFO)) return FailHandle(ERROR_INVALID_PARAMETER);
    // A store whose medium was taken out since it was opened has no partitions left.
    if (!StillMounted(s->desc)) return FailHandle(ERROR_NO_MORE_ITEMS);
    auto p = std::make_shared<PartitionSearch>();
    p->parts.push_back(s->desc);
    FillPartition(p->parts[0], info);
    p->next = 1;
    HANDLE h = wce::AddHandle(p);
    return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextPartition(HANDLE h, PPARTINFO info) {
    auto p = wce::LookupHandleAs<PartitionSearch>(h, wce::ObjKind::PartitionSearch);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    if (!info || info->cbSize != sizeof(PARTINFO)) return Fail(ERROR_INVALID_PARAMETER);
    if (p->next >= p->parts.size()) return Fail(ERROR_NO_MORE_ITEMS);
    FillPartition(p->parts[p->next++], info);
    return TRUE;
}

BOOL FindClosePartition(HANDLE h) {
    if (!wce::LookupHandleAs<PartitionSearch>(h, wce::ObjKind::PartitionSearch)) return Fail(ERROR_INVALID_HANDLE);
    return wce::RemoveHandle(h) ? TRUE : FALSE;
}
