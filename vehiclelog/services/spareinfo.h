// Maintenance reminders: SpareInfo.dat, the window bounds around each item's due mileage, and the
// rebuild and check that turn the mileage into pending reminders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/types.h"

inline constexpr int kMaxSpareItems = 32;
inline constexpr const char16_t* kSpareInfoFolder = u"\\ResidentFlash\\VxRestore\\OdolinePlusData";

#pragma pack(push, 1)
// One item's reminder record, 54 bytes, little-endian.
struct SpareInfoRecord {
    std::int32_t code;       // item code; 99 stored as 18
    std::int32_t distance;   // |mileage - due mileage| in km, as last computed
    std::int32_t distance2;  // the same, always written together
    std::int32_t interval;
    std::int32_t base;       // due mileage
    std::int32_t base2;      // due mileage again, compared on rebuild
    std::int32_t w[6];       // window bounds
    std::uint8_t armed[6];   // 1 armed, 0 already reported

    void Build(std::int32_t code, std::int32_t v, std::int32_t d, std::int32_t e);
    void Reset();
};
#pragma pack(pop)
static_assert(sizeof(SpareInfoRecord) == 54);
static_assert(offsetof(SpareInfoRecord, base2) == 20);
static_assert(offsetof(SpareInfoRecord, w) == 24);
static_assert(offsetof(SpareInfoRecord, armed) == 48);

struct PendingReminder {
    std::int32_t code;
    std::int32_t distance;
    std::int32_t kind;  // 0 before due, 1 due, 2 overrun
};

// Where the items and the mileage come from (the data library in the daemon).
class IMaintenanceSource {
public:
    virtual ~IMaintenanceSource() = default;
    // FALSE when the mileage exists but cannot be read.
    virtual BOOL Mileage(std::uint32_t* km) = 0;
    virtual DWORD ItemCount() = 0;
    virtual BOOL ItemAt(DWORD k, DWORD* code, int* interval, DWORD* base) = 0;
};

// The source through OdolinePlusLib's exports (the mileage through its file code, which tells an
// unreadable MILE.DAT from a missing one).
class LibraryMaintenanceSource : public IMaintenanceSource {
public:
    BOOL Mileage(std::uint32_t* km) override;
    DWORD ItemCount() override;
    BOOL ItemAt(DWORD k, DWORD* code, int* interval, DWORD* base) override;
};

class COdolinePlus_Deamon_SpareinfoData {
public:
    COdolinePlus_Deamon_SpareinfoData() { Reset(); }

    void Reset();
    // Rebuilds SpareInfo.dat from the items (message 2520). FALSE when the file exists but cannot be
    // read or when it cannot be written (a debug line names it); the file is then left as it was.
    BOOL Rebuild(IMaintenanceSource& src);
    // Refreshes the distances and scans the windows (message 2509 with SHOW_ALARM on); returns the
    // number of pending reminders (0 when SpareInfo.dat or the mileage cannot be read).
    int Check(IMaintenanceSource& src);

    const SpareInfoRecord& Record(int k) const { return m_records[k]; }
    const PendingReminder& Pending(int k) const { return m_pending[k]; }
    int PendingCount() const { return m_pendingCount; }
    bool FileRead() const { return m_fileRead; }

    static std::u16string FilePath();

private:
    // Reads up to `limit` records; Missing/Unreadable as for the record files.
    int ReadFile(int limit, bool* unreadable);
    BOOL WriteFile(const SpareInfoRecord* records, int n);
    void UpdateDistances(std::uint32_t m, int n);

    SpareInfoRecord m_records[kMaxSpareItems];
    PendingReminder m_pending[kMaxSpareItems];
    int m_pendingCount = 0;
    bool m_fileRead = false;
};
