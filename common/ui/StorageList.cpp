// CStorageList: enumeration of removable stores and partitions through the storage manager.
#include "common/ui/StorageList.h"

#include <new>

#include "platform/core/debug.h"
#include "platform/core/handles.h"

namespace {
constexpr DWORD kRemovable = 0x80000000u | 0x40000000u;  // removable drive or removable media
}

CStoreInfo::~CStoreInfo() {
    for (PARTINFO* p : m_parts) delete p;
}

PARTINFO* CStoreInfo::GetPartition(int index) const {
    if (index < 0 || index >= GetPartitionCount()) return nullptr;
    return m_parts[static_cast<std::size_t>(index)];
}

void CStoreInfo::AddPartition(const PARTINFO& part) {
    auto* copy = new (std::nothrow) PARTINFO(part);
    if (copy) m_parts.push_back(copy);
}

CStorageList::~CStorageList() { RemoveAll(); }

void CStorageList::RemoveAll() {
    for (CStoreInfo* s : m_stores) delete s;
    m_stores.clear();
}

CStoreInfo* CStorageList::GetStore(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_stores[static_cast<std::size_t>(index)];
}

DWORD CStorageList::FindAllStorage() {
    RemoveAll();
    STOREINFO si{};
    si.cbSize = sizeof(STOREINFO);
    HANDLE find = FindFirstStore(&si);
    DWORD err;
    if (find == INVALID_HANDLE_VALUE) {
        err = GetLastError();
    } else {
        do {
            if (si.dwDeviceType & kRemovable) {
                auto* store = new (std::nothrow) CStoreInfo(si);
                if (store) {
                    m_stores.push_back(store);
                    HANDLE h = OpenStore(si.szDeviceName);
                    if (h != INVALID_HANDLE_VALUE) {
                        PARTINFO pi{};
                        pi.cbSize = sizeof(PARTINFO);
                        HANDLE parts = FindFirstPartition(h, &pi);
                        if (parts != INVALID_HANDLE_VALUE) {
                            do {
                                store->AddPartition(pi);
                                pi = PARTINFO{};
                                pi.cbSize = sizeof(PARTINFO);
                            } while (FindNextPartition(parts, &pi));
                            FindClosePartition(parts);
                        }
                        CloseHandle(h);
                    }
                }
            }
            si = STOREINFO{};
            si.cbSize = sizeof(STOREINFO);
        } while (FindNextStore(find, &si));
        err = GetLastError();
        FindCloseStore(find);
    }
    RETAILMSG(1, (u"%sFindAllStorage()\r\n", m_tag.c_str()));
    return err == ERROR_NO_MORE_ITEMS ? 0 : err;
}
