// The storage manager over the device root: the internal flash store (its boot area and partitions
// in flash_store.cpp) and one removable store per mounted volume, read afresh from the volumes table
// at every enumeration.
#include "platform/devices/storage.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/devices_hook.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/devices/flash_store.h"

namespace {

// The unit for sizes taken from a host folder; the flash store counts in kFlashSectorBytes
// instead.
constexpr DWORD kSectorBytes = 512;

// What identifies a store, without its sizes. Searches and store handles keep copies, so a later
// change in the volumes table doesn't alter them.
struct StoreDesc {
    std::u16string device;      // "DSK2:"
    std::u16string storeName;   // "SD Memory Card"
    std::u16string profile;     // "SDMemory"
    std::u16string volume;      // "\SDMMC"
    std::string hostFolder;
    DWORD deviceType = 0;
    bool removable = false;
};

// Cuts the text to N - 1 units so that the terminator fits. Units after it are left alone, which
// is why the callers clear the whole record first.
template <std::size_t N>
void Copy(WCHAR (&dst)[N], std::u16string_view s) {
    std::size_t n = s.size() < N - 1 ? s.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i) dst[i] = s[i];
    dst[n] = 0;
}

std::vector<StoreDesc> CurrentStores() {
    std::vector<StoreDesc> out;
    // The flash store is added unconditionally and first, so the list is never empty;
    // FindFirstStore takes element 0 on the strength of that.
    out.push_back({u"DSK1:", u"ResidentFlash", u"FlashDisk", u"\\ResidentFlash", wce::DeviceRoot() + "/ResidentFlash",
                   STORAGE_DEVICE_TYPE_FLASH, false});
    // Numbers 2 and 3 are kept for the volumes named SDMMC and USB Disk, even when those aren't
    // mounted. The first volume with another name becomes DSK4:, the next DSK5:.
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
    // A folder that can't be examined gives a store of size 0, not an error, so an enumeration
    // still goes on.
    if (statvfs(d.hostFolder.c_str(), &vs) != 0) {
        *total = *freeSectors = 0;
        return;
    }
    // Block counts are in f_frsize units, with f_bsize as the fallback when that is 0. With a unit
    // of 4096, 1000 blocks make 4096000 / 512 = 8000 sectors.
    std::uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    *total = unit * vs.f_blocks / kSectorBytes;
    *freeSectors = unit * vs.f_bavail / kSectorBytes;
    // A card that reports a free space of its own.
    const std::uint64_t figure = wce::VolumeFreeFigure(d.hostFolder);
    // The card's figure is in bytes and replaces the host's free space. The total is raised if
    // needed so that free never exceeds it: with 8000 sectors in all and a figure of 5120000
    // bytes, both become 10000.
    if (figure != wce::kNoFreeFigure) {
        *freeSectors = figure / kSectorBytes;
        if (*total < *freeSectors) *total = *freeSectors;
    }
}

// The folder's last modification time serves the records as both creation and modification time.
FILETIME FolderTime(const StoreDesc& d) {
    struct stat st {};
    stat(d.hostFolder.c_str(), &st);
    return wce::FileTimeFromHost(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Declared ahead because FillStore ends with it, while its definition needs the partition helpers
// further down.
void FillFlashStore(STOREINFO* out);

// Writes the values common to the stores first, then lets the flash store replace what differs.
// Clearing the record also wipes the caller's cbSize, so it is set again at once.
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
    // Must stay last: it overwrites the sector counts, sector size, partition count and mount
    // count set above.
    if (d.device == u"DSK1:") FillFlashStore(out);
}

// Presents a removable volume as one mounted partition as large as its store. Flash partitions go
// through FillFlashPartition instead.
void FillPartition(const StoreDesc& d, PARTINFO* out) {
    std::memset(out, 0, sizeof *out);
    out->cbSize = sizeof(PARTINFO);
    Copy(out->szPartitionName, u"Part00");
    Copy(out->szFileSys, u"FATFS");
    Copy(out->szVolumeName, d.volume);
    // Sizes insists on both results, but this record has no use for the free space.
    SECTORNUM freeSectors;
    Sizes(d, &out->snNumSectors, &freeSectors);
    out->ftCreated = out->ftLastModified = FolderTime(d);
    out->dwAttributes = PARTITION_ATTRIBUTE_MOUNTED;
    out->bPartType = 0x0B;  // FAT32
}

// Returns FALSE so that a caller can set the error and leave in one statement; FailHandle does the
// same for functions that return a handle.
BOOL Fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

HANDLE FailHandle(DWORD err) {
    SetLastError(err);
    return INVALID_HANDLE_VALUE;
}

// Holds the list taken when the search began, so a volume mounted or removed meanwhile shows up
// only in a new search.
class StoreSearch : public wce::KernelObject {
public:
    wce::ObjKind Kind() const override { return wce::ObjKind::StoreSearch; }
    std::vector<StoreDesc> stores;
    std::size_t next = 0;
};

// Depends on the device name CurrentStores gives its first entry; the two must change together.
bool IsFlash(const StoreDesc& d) { return d.device == u"DSK1:"; }

// A store handle; the flash store's also takes the sector transfers of its boot area.
class Store : public wce::StreamDevice {
public:
    wce::ObjKind Kind() const override { return wce::ObjKind::Store; }
    // Plain reads and writes have no meaning on a store handle; sectors move only through the disk
    // control codes below.
    BOOL Read(void*, DWORD, DWORD*) override { return Fail(ERROR_INVALID_FUNCTION); }
    BOOL Write(const void*, DWORD, DWORD*) override { return Fail(ERROR_INVALID_FUNCTION); }
    // The output buffer and byte count are ignored, because a transfer reports through the request
    // structure itself. A removable store gets the same error as an unknown code.
    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD*) override {
        if (!IsFlash(desc) || (code != IOCTL_DISK_READ && code != IOCTL_DISK_WRITE)) return Fail(ERROR_INVALID_PARAMETER);
        return Transfer(code == IOCTL_DISK_WRITE, in, inSize);
    }
    StoreDesc desc;

private:
    static BOOL Fail(DWORD err) {
        SetLastError(err);
        return FALSE;
    }
    // One scatter-gather request: the buffers together must hold the sectors.
    static BOOL Transfer(bool write, const void* in, DWORD inSize) {
        if (!in || inSize < sizeof(SG_REQ)) return Fail(ERROR_INVALID_PARAMETER);
        // The request comes in as const input, but its status field is written back for the
        // caller, hence the cast.
        auto* req = static_cast<SG_REQ*>(const_cast<void*>(in));
        const DWORD nsg = req->sr_num_sg;
        // SG_REQ already contains one SG_BUF, so 3 buffers need the structure plus 2 more entries.
        // Zero is tested first because nsg - 1 would wrap, and the size is proved before the list
        // is walked.
        if (nsg == 0 || nsg > 8 || inSize < sizeof(SG_REQ) + (nsg - 1) * sizeof(SG_BUF)) return Fail(ERROR_INVALID_PARAMETER);
        // Summed in 64 bits: up to 8 lengths of 32 bits each could overflow a DWORD and make the
        // room look too small.
        std::uint64_t room = 0;
        for (DWORD i = 0; i < nsg; ++i) {
            if (!req->sr_sglist[i].sb_buf && req->sr_sglist[i].sb_len) return Fail(ERROR_INVALID_PARAMETER);
            room += req->sr_sglist[i].sb_len;
        }
        // Widened before multiplying, for a large sector count times the sector size can pass 32
        // bits.
        const std::uint64_t bytes = static_cast<std::uint64_t>(req->sr_num_sec) * wce::dev::kFlashSectorBytes;
        if (room < bytes) return Fail(ERROR_INVALID_PARAMETER);
        // The sectors pass through one contiguous buffer, since the flash functions take a single
        // pointer while the caller's memory is in pieces.
        std::vector<BYTE> data(bytes);
        DWORD err = ERROR_SUCCESS;
        if (write) {
            std::size_t at = 0;
            for (DWORD i = 0; i < nsg && at < bytes; ++i) {
                // The last buffer may be larger than what is left. For 4096 bytes and two buffers
                // of 3000, this takes 3000 and then 1096.
                std::size_t n = std::min<std::uint64_t>(req->sr_sglist[i].sb_len, bytes - at);
                std::memcpy(data.data() + at, req->sr_sglist[i].sb_buf, n);
                at += n;
            }
            err = wce::dev::WriteBootSectors(req->sr_start, req->sr_num_sec, data.data());
        } else {
            err = wce::dev::ReadBootSectors(req->sr_start, req->sr_num_sec, data.data());
            std::size_t at = 0;
            // The caller's buffers are filled only after the whole read has succeeded, so a failed
            // read leaves them untouched.
            for (DWORD i = 0; err == ERROR_SUCCESS && i < nsg && at < bytes; ++i) {
                std::size_t n = std::min<std::uint64_t>(req->sr_sglist[i].sb_len, bytes - at);
                std::memcpy(req->sr_sglist[i].sb_buf, data.data() + at, n);
                at += n;
            }
        }
        // Set before the callback, which may look at it. The callback runs on this thread before
        // the call returns; requests refused by the checks above get neither a status nor a
        // callback.
        req->sr_status = err;
        if (req->sr_callback) req->sr_callback(req);
        return err == ERROR_SUCCESS ? TRUE : Fail(err);
    }
};

// An open partition of the flash store, by name.
class Partition : public wce::KernelObject {
public:
    // The kind is the general Other, so it can't identify a partition by itself; LookupPartition
    // checks the class with a dynamic cast.
    wce::ObjKind Kind() const override { return wce::ObjKind::Other; }
    // Spelled as in the partition table. Only the name is kept and the entry is looked up at each
    // call, so a handle can outlive its partition.
    std::string name;
};

// Holds finished records rather than table entries, so partitions created or deleted during the
// search don't disturb it.
class PartitionSearch : public wce::KernelObject {
public:
    wce::ObjKind Kind() const override { return wce::ObjKind::PartitionSearch; }
    std::vector<PARTINFO> parts;
    std::size_t next = 0;
};

// Counts dismounted partitions too, as they still occupy their sectors.
SECTORNUM FlashUsed(const std::vector<wce::dev::FlashPartition>& parts) {
    SECTORNUM used = 0;
    for (auto& p : parts) used += p.sectors;
    return used;
}

void FillFlashPartition(const wce::dev::FlashPartition& p, PARTINFO* out) {
    std::memset(out, 0, sizeof *out);
    out->cbSize = sizeof(PARTINFO);
    Copy(out->szPartitionName, wce::FromUtf8(p.name));
    Copy(out->szFileSys, wce::FromUtf8(p.fileSys));
    // A partition without a volume keeps the empty name left by the clearing above, not a lone
    // backslash.
    if (!p.volume.empty()) Copy(out->szVolumeName, u"\\" + wce::FromUtf8(p.volume));
    out->snNumSectors = p.sectors;
    out->dwAttributes = p.mounted ? PARTITION_ATTRIBUTE_MOUNTED : 0;
    out->bPartType = p.type;
}

// The flash store's record: 2048-byte sectors, the boot area and the partitions' space.
void FillFlashStore(STOREINFO* out) {
    auto parts = wce::dev::ReadFlashPartitions();
    const SECTORNUM used = FlashUsed(parts);
    // Sector counts are unsigned, so a table that claims more than the capacity must give 0 here
    // instead of wrapping to a huge number.
    const SECTORNUM freeSectors = used < wce::dev::kPartitionSectors ? wce::dev::kPartitionSectors - used : 0;
    // The total includes the boot area, but the free space counts partition space alone, so total
    // minus free is more than the partitions use.
    out->snNumSectors = wce::dev::kBootAreaSectors + wce::dev::kPartitionSectors;
    out->snFreeSectors = freeSectors;
    // The same as the free space, because CreatePartitionEx checks only the sum of sizes and not
    // where a partition would lie.
    out->snBiggestPartCreatable = freeSectors;
    out->dwBytesPerSector = wce::dev::kFlashSectorBytes;
    out->dwPartitionCount = static_cast<DWORD>(parts.size());
    DWORD mounted = 0;
    for (auto& p : parts) mounted += p.mounted ? 1 : 0;
    out->dwMountCount = mounted;
}

std::shared_ptr<Store> LookupStore(HANDLE h) { return wce::LookupHandleAs<Store>(h, wce::ObjKind::Store); }

std::shared_ptr<Partition> LookupPartition(HANDLE h) {
    auto obj = wce::LookupHandle(h);
    return obj ? std::dynamic_pointer_cast<Partition>(obj) : nullptr;
}


// Name and host folder must both match, so another card mounted under the same name from a
// different folder doesn't count as the one opened. The flash store can't be taken out.
bool StillMounted(const StoreDesc& d) {
    if (!d.removable) return true;
    for (auto& v : wce::MountedVolumes())
        if (u"\\" + v.name == d.volume && v.hostFolder == d.hostFolder) return true;
    return false;
}

}  // namespace

HANDLE FindFirstStore(PSTOREINFO info) {
    // The caller must fill in cbSize beforehand; it shows that both sides mean the same structure
    // layout.
    if (!info || info->cbSize != sizeof(STOREINFO)) return FailHandle(ERROR_INVALID_PARAMETER);
    auto s = std::make_shared<StoreSearch>();
    s->stores = CurrentStores();
    FillStore(s->stores[0], info);
    // Element 0 has just been delivered, so FindNextStore carries on from 1.
    s->next = 1;
    HANDLE h = wce::AddHandle(s);
    // AddHandle's null result is turned into INVALID_HANDLE_VALUE, the one failure value callers
    // of these functions test for.
    return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextStore(HANDLE h, PSTOREINFO info) {
    auto s = wce::LookupHandleAs<StoreSearch>(h, wce::ObjKind::StoreSearch);
    if (!s) return Fail(ERROR_INVALID_HANDLE);
    if (!info || info->cbSize != sizeof(STOREINFO)) return Fail(ERROR_INVALID_PARAMETER);
    // Reaching the end doesn't release the search; its handle stays valid until FindCloseStore.
    if (s->next >= s->stores.size()) return Fail(ERROR_NO_MORE_ITEMS);
    FillStore(s->stores[s->next++], info);
    return TRUE;
}

BOOL FindCloseStore(HANDLE h) {
    // The kind is checked first so that a handle of another sort can't be closed through this
    // function.
    if (!wce::LookupHandleAs<StoreSearch>(h, wce::ObjKind::StoreSearch)) return Fail(ERROR_INVALID_HANDLE);
    return wce::RemoveHandle(h) ? TRUE : FALSE;
}

HANDLE OpenStore(LPCWSTR deviceName) {
    if (!deviceName) return FailHandle(ERROR_INVALID_PARAMETER);
    std::u16string_view want(deviceName);
    for (auto& d : CurrentStores()) {
        // Comparing lengths first keeps the loop within both strings and stops a mere prefix such
        // as "DSK" from matching.
        bool eq = d.device.size() == want.size();
        for (std::size_t i = 0; eq && i < want.size(); ++i) {
            char16_t a = d.device[i], b = want[i];
            // Only the caller's letters are raised, since the stored device names are in capitals:
            // "dsk1:" finds "DSK1:".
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
    if (IsFlash(s->desc)) {
        for (auto& fp : wce::dev::ReadFlashPartitions()) {
            PARTINFO pi;
            FillFlashPartition(fp, &pi);
            p->parts.push_back(pi);
        }
        // The flash store can really be without partitions once they are deleted. Leaving here
        // also protects the access to parts[0] below.
        if (p->parts.empty()) return FailHandle(ERROR_NO_MORE_ITEMS);
    } else {
        PARTINFO pi;
        FillPartition(s->desc, &pi);
        p->parts.push_back(pi);
    }
    *info = p->parts[0];
    p->next = 1;
    HANDLE h = wce::AddHandle(p);
    return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextPartition(HANDLE h, PPARTINFO info) {
    auto p = wce::LookupHandleAs<PartitionSearch>(h, wce::ObjKind::PartitionSearch);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    if (!info || info->cbSize != sizeof(PARTINFO)) return Fail(ERROR_INVALID_PARAMETER);
    if (p->next >= p->parts.size()) return Fail(ERROR_NO_MORE_ITEMS);
    *info = p->parts[p->next++];
    return TRUE;
}

BOOL FindClosePartition(HANDLE h) {
    if (!wce::LookupHandleAs<PartitionSearch>(h, wce::ObjKind::PartitionSearch)) return Fail(ERROR_INVALID_HANDLE);
    return wce::RemoveHandle(h) ? TRUE : FALSE;
}

// ---- partitions of the flash store ----

BOOL GetStoreInfo(HANDLE store, PSTOREINFO info) {
    auto s = LookupStore(store);
    if (!s) return Fail(ERROR_INVALID_HANDLE);
    if (!info || info->cbSize != sizeof(STOREINFO)) return Fail(ERROR_INVALID_PARAMETER);
    // The identity dates from the opening of the handle, but sizes and partition counts are worked
    // out anew at each call.
    FillStore(s->desc, info);
    return TRUE;
}

HANDLE OpenPartition(HANDLE store, LPCWSTR name) {
    auto s = LookupStore(store);
    if (!s) return FailHandle(ERROR_INVALID_HANDLE);
    if (!name) return FailHandle(ERROR_INVALID_PARAMETER);
    if (!IsFlash(s->desc)) return FailHandle(ERROR_NOT_SUPPORTED);
    const std::string want = wce::ToUtf8(wce::U16View(name));
    for (auto& fp : wce::dev::ReadFlashPartitions()) {
        if (!wce::NameEqualsNoCase(fp.name, want)) continue;
        auto p = std::make_shared<Partition>();
        // Takes the table's spelling and not the caller's, because WithPartition later compares
        // names exactly.
        p->name = fp.name;
        HANDLE h = wce::AddHandle(p);
        return h ? h : INVALID_HANDLE_VALUE;
    }
    return FailHandle(ERROR_FILE_NOT_FOUND);
}

namespace {
// Runs f on the named partition's entry and writes the table back when f asks for it.
template <class F>
BOOL WithPartition(const std::string& name, F f) {
    // Works on a fresh copy of the table, so when f returns an error or doesn't ask for a write,
    // its changes are simply dropped. The whole table is written, not just the one entry.
    auto parts = wce::dev::ReadFlashPartitions();
    for (auto& fp : parts) {
        if (fp.name != name) continue;
        bool write = false;
        DWORD err = f(fp, &write);
        if (err == ERROR_SUCCESS && write) err = wce::dev::WriteFlashPartitions(parts);
        return err == ERROR_SUCCESS ? TRUE : Fail(err);
    }
    return Fail(ERROR_FILE_NOT_FOUND);  // deleted since it was opened
}
}  // namespace

BOOL GetPartitionInfo(HANDLE partition, PPARTINFO info) {
    auto p = LookupPartition(partition);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    if (!info || info->cbSize != sizeof(PARTINFO)) return Fail(ERROR_INVALID_PARAMETER);
    // Leaves the write flag alone, so asking for information never rewrites the table.
    return WithPartition(p->name, [&](wce::dev::FlashPartition& fp, bool*) {
        FillFlashPartition(fp, info);
        return DWORD{ERROR_SUCCESS};
    });
}

BOOL DismountPartition(HANDLE partition) {
    auto p = LookupPartition(partition);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    return WithPartition(p->name, [](wce::dev::FlashPartition& fp, bool* write) {
        // Dismounting a partition that isn't mounted succeeds too. This has to come before
        // DeletePartition or FormatFlashPartition, which refuse a mounted one.
        fp.mounted = false;
        *write = true;
        return DWORD{ERROR_SUCCESS};
    });
}

BOOL MountPartition(HANDLE partition) {
    auto p = LookupPartition(partition);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    return WithPartition(p->name, [](wce::dev::FlashPartition& fp, bool* write) {
        // The volume's folder is made before the partition is marked mounted, so a failure leaves
        // the table as it was. A folder that already exists is no error.
        if (!fp.volume.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(wce::dev::FlashVolumeFolder(fp.volume), ec);
            if (ec) return DWORD{ERROR_WRITE_FAULT};
        }
        fp.mounted = true;
        *write = true;
        return DWORD{ERROR_SUCCESS};
    });
}

BOOL DeletePartition(HANDLE store, LPCWSTR name) {
    auto s = LookupStore(store);
    if (!s) return Fail(ERROR_INVALID_HANDLE);
    if (!name) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsFlash(s->desc)) return Fail(ERROR_NOT_SUPPORTED);
    const std::string want = wce::ToUtf8(wce::U16View(name));
    auto parts = wce::dev::ReadFlashPartitions();
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        if (!wce::NameEqualsNoCase(it->name, want)) continue;
        // A mounted partition is in use; once deleted its data is gone.
        if (it->mounted) return Fail(ERROR_SHARING_VIOLATION);
        if (!it->volume.empty()) wce::dev::EmptyVolumeFolder(it->volume);
        // Erasing invalidates the iterator, so the loop must not go on after this; both outcomes
        // return straight away.
        parts.erase(it);
        DWORD err = wce::dev::WriteFlashPartitions(parts);
        return err == ERROR_SUCCESS ? TRUE : Fail(err);
    }
    return Fail(ERROR_FILE_NOT_FOUND);
}

BOOL CreatePartitionEx(HANDLE store, LPCWSTR name, BYTE partType, SECTORNUM sectors) {
    auto s = LookupStore(store);
    if (!s) return Fail(ERROR_INVALID_HANDLE);
    if (!name || !*name || sectors == 0) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsFlash(s->desc)) return Fail(ERROR_NOT_SUPPORTED);
    const std::string want = wce::ToUtf8(wce::U16View(name));
    // The length is counted in UTF-8 bytes, so a name with non-ASCII letters reaches the limit of
    // 31 in fewer characters.
    if (want.size() > 31 || want.find_first_of(" \t\n/\\") != std::string::npos) return Fail(ERROR_INVALID_NAME);
    auto parts = wce::dev::ReadFlashPartitions();
    for (auto& fp : parts)
        if (wce::NameEqualsNoCase(fp.name, want)) return Fail(ERROR_ALREADY_EXISTS);
    const SECTORNUM used = FlashUsed(parts);
    // Written as a subtraction because used + sectors could overflow; the first test keeps the
    // subtraction itself from wrapping. With 1000 sectors of which 900 are used, 100 fit and 101
    // give ERROR_DISK_FULL.
    if (used > wce::dev::kPartitionSectors || sectors > wce::dev::kPartitionSectors - used) return Fail(ERROR_DISK_FULL);
    wce::dev::FlashPartition fp;
    fp.name = want;
    fp.type = partType;
    fp.fileSys = partType == 0x0E ? "exfat.dll" : "FATFS";
    // The unit's two partitions carry its two volumes; others have none.
    if (wce::NameEqualsNoCase(want, "Part02")) fp.volume = "ResidentFlash";
    if (wce::NameEqualsNoCase(want, "Part03")) fp.volume = "DataFlash";
    fp.sectors = sectors;
    // A new partition starts dismounted; MountPartition creates its volume's folder when it has
    // one.
    fp.mounted = false;
    parts.push_back(fp);
    DWORD err = wce::dev::WriteFlashPartitions(parts);
    return err == ERROR_SUCCESS ? TRUE : Fail(err);
}

// Returns the error code directly and, unlike the functions above, doesn't set the last error
// itself.
DWORD wce::dev::FormatFlashPartition(HANDLE partition) {
    auto p = LookupPartition(partition);
    if (!p) return ERROR_INVALID_HANDLE;
    // Remains the answer when no entry has the name any more, that is, when the partition was
    // deleted after the handle was opened.
    DWORD result = ERROR_FILE_NOT_FOUND;
    for (auto& fp : ReadFlashPartitions()) {
        if (fp.name != p->name) continue;
        if (fp.mounted) return ERROR_SHARING_VIOLATION;  // only a dismounted volume is formatted
        // A partition with no volume has no files to remove, so formatting it succeeds at once.
        // The damage mark is cleared only if this step worked.
        result = fp.volume.empty() ? ERROR_SUCCESS : EmptyVolumeFolder(fp.volume);
    }
    // A new file system has a sound FAT.
    if (result == ERROR_SUCCESS && FlashFatDamaged(p->name)) result = SetFlashFatDamaged(p->name, false);
    return result;
}
