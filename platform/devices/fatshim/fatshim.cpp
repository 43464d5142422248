// Fatshim.dll: the store table from the storage manager, and the FAT status of a partition from the
// flash store's FAT state (a removable store's FAT is not judged).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/devices/fatshim.h"
#include "platform/devices/flash_store.h"

// Gives callers a table of stores and partitions, and answers whether a partition's FAT is
// damaged. VxGetStoreInfo copies the storage manager's listing into fixed-size rows. A caller then
// passes a store name and a row to VxAllocFATBuf, hands the handle it gets to VxGetFATStatus, and
// returns it with VxFreeFATBuf. The handles live in one process-wide list under g_lock.
#define VX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Put(VxFatName& out, std::u16string_view text) {
    std::memset(&out, 0, sizeof out);
    // At most 31 characters are copied, so the last of the 32 stays zero and ends the text.
    const std::size_t n = std::min<std::size_t>(text.size(), 31);
    for (std::size_t i = 0; i < n; ++i) out.text[i] = text[i];
}

std::u16string Get(const VxFatName& in) {
    std::u16string s;
    for (std::size_t i = 0; i < 32 && in.text[i]; ++i) s += in.text[i];
    return s;
}

// Buffers handed out: slot i + 1 is the handle; an empty name is a free slot.
std::mutex g_lock;
// Freed slots are emptied and not erased, because erasing one would shift the others and change
// their handles.
std::vector<std::u16string> g_buffers;

}  // namespace

VX_EXPORT DWORD VxGetStoreInfo(VxFatStoreTable* table) {
    if (!table) return 0;
    std::memset(table, 0, sizeof *table);
    STOREINFO si{};
    si.cbSize = sizeof si;
    HANDLE search = FindFirstStore(&si);
    if (search == INVALID_HANDLE_VALUE || !search) return 0;
    do {
        // An eleventh store ends the listing here; the break still reaches FindCloseStore.
        if (table->storeCount >= 10) break;
        VxFatStoreEntry& store = table->stores[table->storeCount++];
        Put(store.storeName, si.szStoreName);
        Put(store.device, si.szDeviceName);
        HANDLE h = OpenStore(si.szDeviceName);
        // A store that cannot be opened keeps its row, with a partCount of zero.
        if (h == INVALID_HANDLE_VALUE) continue;
        PARTINFO pi{};
        pi.cbSize = sizeof pi;
        HANDLE parts = FindFirstPartition(h, &pi);
        if (parts != INVALID_HANDLE_VALUE && parts) {
            do {
                if (store.partCount >= 10) break;
                VxFatPartEntry& e = store.parts[store.partCount++];
                Put(e.name, pi.szPartitionName);
                const WCHAR* volume = pi.szVolumeName[0] == u'\\' ? pi.szVolumeName + 1 : pi.szVolumeName;
                Put(e.volume, volume);
                // The sector count is split into two 32-bit words: 254976 gives 254976 and 0.
                e.words[0] = static_cast<DWORD>(pi.snNumSectors);
                e.words[1] = static_cast<DWORD>(pi.snNumSectors >> 32);
                e.words[2] = pi.dwAttributes;
                e.words[3] = pi.bPartType;
                pi.cbSize = sizeof pi;
            } while (FindNextPartition(parts, &pi));
            FindClosePartition(parts);
        }
        CloseHandle(h);
        si.cbSize = sizeof si;
    } while (FindNextStore(search, &si));
    FindCloseStore(search);
    return table->storeCount;
}

VX_EXPORT void VxFreeFATBuf(DWORD buffer) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (buffer == 0 || buffer > g_buffers.size()) return;
    g_buffers[buffer - 1].clear();
}

VX_EXPORT DWORD VxAllocFATBuf(VxFatName store, VxFatPartEntry partition) {
    // The separator keeps this text from ever being empty, so a slot in use cannot be mistaken for
    // a free one.
    const std::u16string name = Get(store) + u"|" + Get(partition.name);
    if (Get(partition.name).empty()) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    // The lowest free slot is used first: with handles 1 to 3 out and 2 freed, the next call
    // returns 2.
    for (std::size_t i = 0; i < g_buffers.size(); ++i)
        if (g_buffers[i].empty()) {
            g_buffers[i] = name;
            return static_cast<DWORD>(i + 1);
        }
    g_buffers.push_back(name);
    return static_cast<DWORD>(g_buffers.size());
}

VX_EXPORT DWORD VxGetFATStatus(VxFatName store, VxFatPartEntry partition, DWORD* status, DWORD buffer) {
    {
        // The lock covers just the handle check and is released before the damage list is read
        // from its file.
        std::lock_guard<std::mutex> lock(g_lock);
        if (buffer == 0 || buffer > g_buffers.size() || g_buffers[buffer - 1].empty()) {
            if (status) *status = 2;
            return 2;
        }
    }
    DWORD result = 1;
    // The store has to be given by its device name, exactly "DSK1:", for the damage list to be
    // consulted.
    if (Get(store) == u"DSK1:" && wce::dev::FlashFatDamaged(wce::ToUtf8(Get(partition.name)))) result = 0;
    if (status) *status = result;
    return result;
}
