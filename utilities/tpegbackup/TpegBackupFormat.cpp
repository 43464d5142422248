// CTpegBackupDlg's data-partition operations: the format of a new (unmounted) exFAT partition, the
// FAT check of "DataFlash" through Fatshim, and the format of "DataFlash" on "DSK1:".
#include <string>

#include "common/ipc/messages.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/devices/flash_store.h"
#include "platform/windowing/winuser.h"
#include "utilities/tpegbackup/TpegBackupDlg.h"

namespace {

// Cluster size (the library's default), root entries, FAT version, FAT count, flags.
constexpr DWORD kFormatOptions[5] = {0, 512, 32, 2, 0x12};

// Fatutil.DLL's FormatVolume on an open partition, loaded for this one format. ERROR_MOD_NOT_FOUND
// or ERROR_PROC_NOT_FOUND (and nothing formatted) when the library or its export is missing.
DWORD FormatWithFatutil(HANDLE partition) {
    // The library is loaded for one call and released on every path that loaded it, so no module
    // reference outlives the format. Callers compare the result with 0: a missing library or
    // export gives a nonzero error code, so it counts as a failed format in the same way as an
    // error from FormatVolume itself.
    HMODULE lib = LoadLibraryW(u"\\Windows\\Fatutil.DLL");
    if (!lib) {
        RETAILMSG(1, (u"[VxTpegBackup] Fatutil.DLL is missing: nothing formatted\r\n"));
        return ERROR_MOD_NOT_FOUND;
    }
    auto format = reinterpret_cast<PFN_FORMATVOLUME>(GetProcAddressW(lib, u"FormatVolume"));
    if (!format) {
        RETAILMSG(1, (u"[VxTpegBackup] Fatutil.DLL has no FormatVolume: nothing formatted\r\n"));
        FreeLibrary(lib);
        return ERROR_PROC_NOT_FOUND;
    }
    const DWORD result = format(partition, nullptr, kFormatOptions, nullptr, nullptr);
    FreeLibrary(lib);
    if (result != 0) RETAILMSG(1, (u"[VxTpegBackup] FormatVolume failed (%u)\r\n", result));
    return result;
}

// A volume name as the storage manager gives it ("\DataFlash") or without its "\".
bool IsDataFlash(const WCHAR* volume) {
    // Steps over one leading backslash only, so "\DataFlash" and "DataFlash" both match. The
    // comparison is exact and case-sensitive; an empty volume name matches nothing.
    if (volume[0] == u'\\') ++volume;
    return std::u16string(volume) == u"DataFlash";
}

// Copies a fixed-size character field up to its first zero or to max characters, whichever comes
// first, so a field filled to the end without a terminator is not read past its bound.
std::u16string Name(const WCHAR* text, std::size_t max) {
    std::u16string s;
    for (std::size_t i = 0; i < max && text[i]; ++i) s += text[i];
    return s;
}

// Posted rather than sent, so the caller does not wait for the receivers. FormatDataFlash does not
// call this itself; CheckDataFlashFat does so after a successful format, and any other caller of
// FormatDataFlash must announce the result on its own.
void BroadcastFormatComplete() {
    ::PostMessageW(HWND_BROADCAST, MSG_TPEGBACKUP_DO_FORMAT_COMPLETE, 0, 0);
    RETAILMSG(1, (u"[VxTpegBackup] MSG_TPEGBACKUP_DO_FORMAT_COMPLETE broadcast\r\n"));
}

}  // namespace

// Walks the stores, passes over the two removable kinds by name, and in the first other store
// looks for an exFAT partition without a volume name. That partition is formatted, mounted and
// announced. At most one partition is renewed per call; FALSE means none was, whether because
// nothing matched or because a step failed.
BOOL CTpegBackupDlg::FormatNewPartition() {
    STOREINFO si{};
    si.cbSize = sizeof si;
    HANDLE stores = FindFirstStore(&si);
    if (stores == INVALID_HANDLE_VALUE || !stores) {
        RETAILMSG(1, (u"Failed to FindFirstStore()\r\n"));
        return FALSE;
    }
    BOOL formatted = FALSE;
    do {
        const std::u16string storeName = Name(si.szStoreName, 32);
        // In a do-while, continue jumps to the loop condition, so FindNextStore still runs and the
        // search moves on to the next store.
        if (storeName == u"SD Memory Card" || storeName == u"USB Hard Disk Drive") continue;
        RETAILMSG(1, (u"Find Store : %s\r\n", storeName.c_str()));
        RETAILMSG(1, (u"Find Store : %s\r\n", Name(si.szDeviceName, 8).c_str()));
        HANDLE store = OpenStore(si.szDeviceName);
        if (store == INVALID_HANDLE_VALUE) break;
        PARTINFO pi{};
        pi.cbSize = sizeof pi;
        HANDLE parts = FindFirstPartition(store, &pi);
        if (parts == INVALID_HANDLE_VALUE || !parts) {
            RETAILMSG(1, (u"Failed to FindFirstPartition()\r\n"));
        } else {
            do {
                // The empty volume name marks a partition that is not mounted. This test keeps a
                // mounted exFAT volume and its data from being formatted here, so it must stay
                // ahead of OpenPartition and the format.
                if (Name(pi.szFileSys, 32) != u"exfat.dll" || pi.szVolumeName[0]) continue;
                const std::u16string partName = Name(pi.szPartitionName, 32);
                RETAILMSG(1, (u"Find Partition : %s\r\n", partName.c_str()));
                HANDLE part = OpenPartition(store, partName.c_str());
                if (part == INVALID_HANDLE_VALUE || !part) {
                    RETAILMSG(1, (u"failed to open partition[%s]\r\n", partName.c_str()));
                    continue;
                }
                RETAILMSG(1, (u"Open Partition[%s - 0x%X] success\r\n", partName.c_str(),
                              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(part))));
                // The format and the mount are checked: only a partition really renewed is announced.
                const bool ok = FormatWithFatutil(part) == 0 && MountPartition(part) == TRUE;
                // Read again into a fresh record because pi was filled before the mount, when the
                // volume name was still empty. It serves the log line only; the outcome rests on
                // ok.
                PARTINFO now{};
                now.cbSize = sizeof now;
                GetPartitionInfo(part, &now);
                RETAILMSG(1, (u"Mount Partition : %s\r\n", Name(now.szVolumeName, 64).c_str()));
                CloseHandle(part);
                if (!ok) {
                    RETAILMSG(1, (u"[VxTpegBackup] partition %s not renewed\r\n", partName.c_str()));
                    // A partition that failed does not end the search: its handle is already
                    // closed, and the next unmounted exFAT partition of the same store is tried.
                    continue;
                }
                BroadcastFormatComplete();
                formatted = TRUE;
                break;
            } while (FindNextPartition(parts, &pi));
            FindClosePartition(parts);
        }
        CloseHandle(store);
        break;  // only the first internal store is examined
    } while ((si.cbSize = sizeof si, FindNextStore(stores, &si)));
    FindCloseStore(stores);
    return formatted;
}

// Finds the first partition whose volume is "DataFlash" in Fatshim's store table and has its FAT
// checked, formatting it when damaged. The return value is the one from the store query, not the
// state of the FAT, so a caller cannot tell from it whether a format took place.
DWORD CTpegBackupDlg::CheckDataFlashFat() {
    m_dwFatBuffer = 0;
    // Must come before the calls below: the m_pfn pointers start as null and are usable only once
    // the exports are loaded.
    if (!LoadFatshim()) return 0;
    const DWORD result = m_pfnGetStoreInfo(&m_stStoreTable);
    // The count comes from the library, so it is capped: a reported 12 still visits entries 0 to 9
    // only. The partition count below is capped the same way.
    const DWORD stores = std::min<DWORD>(m_stStoreTable.storeCount, 10);
    for (DWORD s = 0; s < stores; ++s) {
        const VxFatStoreEntry& store = m_stStoreTable.stores[s];
        const DWORD parts = std::min<DWORD>(store.partCount, 10);
        for (DWORD p = 0; p < parts; ++p) {
            const VxFatPartEntry& part = store.parts[p];
            if (Name(part.volume.text, 32) != u"DataFlash") continue;
            m_pfnFreeFatBuf(m_dwFatBuffer);
            m_dwFatBuffer = m_pfnAllocFatBuf(store.device, part);
            // Zero from this call is the damaged case, the reverse of FormatVolume, where zero
            // means success.
            if (m_pfnGetFatStatus(store.device, part, &m_dwFatStatus, m_dwFatBuffer) == 0) {
                RETAILMSG(1, (u"[VxTpegBackup] the FAT of DataFlash is damaged\r\n"));
                // Announced only when the volume was both formatted and mounted again, so
                // listeners are not told of a renewal that failed.
                if (FormatDataFlash()) BroadcastFormatComplete();
            }
            return result;
        }
    }
    return result;
}

// Unlike FormatNewPartition, this works on a partition already in use: it is found by volume name
// on one fixed store, dismounted, formatted and mounted again. The contents are lost on success.
BOOL CTpegBackupDlg::FormatDataFlash() {
    HANDLE store = OpenStore(u"DSK1:");
    if (store == INVALID_HANDLE_VALUE || !store) {
        RETAILMSG(1, (u"[VxTpegBackup] DSK1: cannot be opened: nothing formatted\r\n"));
        return FALSE;
    }
    // INVALID_HANDLE_VALUE stands for "no partition opened" until the search succeeds, and the
    // test after the loop relies on it.
    HANDLE part = INVALID_HANDLE_VALUE;
    PARTINFO pi{};
    pi.cbSize = sizeof pi;
    HANDLE parts = FindFirstPartition(store, &pi);
    if (parts != INVALID_HANDLE_VALUE && parts) {
        do {
            if (!IsDataFlash(pi.szVolumeName)) continue;
            part = OpenPartition(store, pi.szPartitionName);
            if (part == INVALID_HANDLE_VALUE || !part) {
                // OpenPartition's two failure values are folded into one, so a null handle cannot
                // pass the later test and reach the format.
                part = INVALID_HANDLE_VALUE;
                continue;
            }
            // The dismount comes before the format, so the file system is asked to let go of the
            // volume before its structures are rewritten. The break leaves part open for the steps
            // after the loop.
            DismountPartition(part);
            break;
        } while ((pi.cbSize = sizeof pi, FindNextPartition(parts, &pi)));
        FindClosePartition(parts);
    }
    BOOL ok = FALSE;
    if (part != INVALID_HANDLE_VALUE) {
        const bool formatted = FormatWithFatutil(part) == 0;
        // Mounted again in any case: a failed format leaves the old volume in place.
        const bool mounted = MountPartition(part) == TRUE;
        if (!mounted) RETAILMSG(1, (u"[VxTpegBackup] DataFlash cannot be mounted\r\n"));
        // Both steps must succeed: a volume mounted again after a failed format still holds its
        // old data and must not be reported as fresh.
        ok = formatted && mounted;
        CloseHandle(part);
    } else {
        RETAILMSG(1, (u"[VxTpegBackup] no DataFlash partition on DSK1:\r\n"));
    }
    CloseHandle(store);
    return ok;
}
