// OdolinePlusLib: read access to the maintenance items and read-write access to the mileage.
#include "vehiclelog/services/lib/odolinepluslib.h"

#include <mutex>

#include "platform/core/handles.h"
#include "vehiclelog/data/datafiles.h"
#include "vehiclelog/data/stores.h"

namespace {

// The attach work (card folder name, and the card's data folder when the card is there), done once
// on the first call: a program that links the library at start has no device root before main.
void Attach() {
    static std::once_flag once;
    std::call_once(once, [] {
        vlog::LoadSdFolder();
        vlog::EnsureCardDataFolder();
    });
}

// Finds the item and its next-due reading; C.DAT and R.DAT are read under one hold of the data lock.
bool ItemOutputs(const CDataItem& item, int* value, DWORD* km) {
    CRDataList r;
    r.LoadPlain();
    RDataItem newest = r.FindByCode(item.code);
    *value = item.interval;
    *km = newest.code != -1 ? newest.nextDue : static_cast<DWORD>(item.interval);
    return true;
}

}  // namespace

DWORD GetMileage() {
    Attach();
    std::uint32_t km = 0;
    return vlog::ReadMileage(&km) == vlog::ReadResult::Ok ? km : 0;
}

int SetMileage(DWORD km) {
    Attach();
    return vlog::WriteMileage(km) == ERROR_SUCCESS ? 1 : 0;
}

DWORD GetCDataCount() {
    Attach();
    vlog::DataLock lock;
    CCDataList c;
    c.Load();
    DWORD n = 0;
    for (auto& i : c.Items())
        if (i.interval > 0) ++n;
    return n;
}

int GetCDataByIndex(DWORD idx, DWORD* code, int* value, DWORD* km) {
    Attach();
    if (!code || !value || !km) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    vlog::DataLock lock;
    CCDataList c;
    c.Load();
    DWORD k = 0;
    for (auto& i : c.Items()) {
        if (i.interval <= 0) continue;
        if (k++ != idx) continue;
        *code = static_cast<DWORD>(i.code);
        return ItemOutputs(i, value, km) ? 1 : 0;
    }
    return 0;
}

int GetCDataByCode(DWORD code, int* value, DWORD* km) {
    Attach();
    if (!value || !km) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    vlog::DataLock lock;
    CCDataList c;
    c.Load();
    CDataItem item = c.FindByCode(static_cast<int>(code));
    if (item.interval <= 0) return 0;
    return ItemOutputs(item, value, km) ? 1 : 0;
}
