// CStorageList: the removable stores of the storage manager with copies of their partitions.
#pragma once

#include <string>
#include <vector>

#include "platform/devices/storage.h"

class CStoreInfo {
public:
    explicit CStoreInfo(const STOREINFO& info) : m_info(info) {}
    CStoreInfo(const CStoreInfo&) = delete;
    CStoreInfo& operator=(const CStoreInfo&) = delete;
    virtual ~CStoreInfo();

    int GetPartitionCount() const { return static_cast<int>(m_parts.size()); }
    // The partition copy at index, NULL outside the array.
    PARTINFO* GetPartition(int index) const;
    void AddPartition(const PARTINFO& part);

    STOREINFO m_info;  // the storage manager's record, read directly by callers

private:
    std::vector<PARTINFO*> m_parts;
};

class CStorageList {
public:
    CStorageList() = default;
    CStorageList(const CStorageList&) = delete;
    CStorageList& operator=(const CStorageList&) = delete;
    virtual ~CStorageList();

    // Empties the list and adds every removable store with its partitions. 0 when the enumeration
    // ended normally, else the last error code.
    DWORD FindAllStorage();
    int GetCount() const { return static_cast<int>(m_stores.size()); }
    CStoreInfo* GetStore(int index) const;
    void RemoveAll();

    // Text put before the debug line ("[Movara] " in the video player).
    void SetLogTag(LPCWSTR tag) { m_tag = tag ? tag : u""; }

private:
    std::vector<CStoreInfo*> m_stores;
    std::u16string m_tag = u"[Movara] ";
};
