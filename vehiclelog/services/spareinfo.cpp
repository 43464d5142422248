// Maintenance reminders: window bounds, the rebuild on data changes and the check at start-up.
#include "vehiclelog/services/spareinfo.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/wstr.h"
#include "vehiclelog/data/datafiles.h"
#include "vehiclelog/services/lib/odolinepluslib.h"

namespace {

// Keeps a record for each maintenance item, with six mileage bounds and a flag for each bound, and
// turns the current mileage into a list of pending reminders. Rebuild matches the records to the
// item source and keeps the flags of an item whose due reading is unchanged. Check reloads the
// file, finds the stretch between bounds that the mileage lies in, reports it and clears its flag.
// Both hold the data lock from start to end and write the records back, so a reminder already
// given stays given after a restart.
std::int32_t Clamp32(std::int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

std::int32_t AbsDiff(std::int64_t a, std::int64_t b) { return Clamp32(a > b ? a - b : b - a); }

std::int32_t Trunc(double v) {
    // Casting an out-of-range double to an integer is undefined, so the range is tested first; the
    // negated form also catches NaN, which gives INT32_MIN.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return v > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<std::int32_t>(std::trunc(v));
}

std::int32_t ItemCode(DWORD code) { return code == 99 ? 18 : static_cast<std::int32_t>(code); }

}  // namespace

void SpareInfoRecord::Build(std::int32_t c, std::int32_t v, std::int32_t d, std::int32_t e) {
    code = c;
    distance = v;
    distance2 = v;
    interval = d;
    base = e;
    std::memset(armed, 1, sizeof(armed));
    // The library hands out the interval as the due reading when an item has no history record.
    // The bounds are then shares of the interval: 10000 gives 8000, 9000, 10000, 10500, 11500 and
    // 13000.
    if (e == d) {
        double f = static_cast<float>(d);
        w[0] = Trunc(f * 0.8);
        w[1] = Trunc(f * 0.9);
        w[2] = Trunc(f);
        w[3] = Trunc(f * 1.05);
        w[4] = Trunc(f * 1.15);
        w[5] = Trunc(f * 1.3);
    } else {
        // Here the margins are shares of base minus interval. Base 30000 and interval 10000 give g
        // = 20000 and the bounds 26000, 28000, 30000, 31000, 33000 and 36000. The 64-bit step
        // keeps the subtraction from overflowing.
        double g = static_cast<double>(static_cast<std::int64_t>(e) - d);
        w[0] = Clamp32(std::int64_t{e} - Trunc(0.2 * g));
        w[1] = Clamp32(std::int64_t{e} - Trunc(0.1 * g));
        w[2] = e;
        w[3] = Clamp32(std::int64_t{e} + Trunc(0.05 * g));
        w[4] = Clamp32(std::int64_t{e} + Trunc(0.15 * g));
        w[5] = Clamp32(std::int64_t{e} + Trunc(0.3 * g));
    }
}

void SpareInfoRecord::Reset() {
    // A code of -1 marks an empty slot, and the search in Rebuild stops at the first one.
    code = distance = distance2 = interval = base = base2 = -1;
    for (int j = 0; j < 6; ++j) w[j] = -1;
    std::memset(armed, 1, sizeof(armed));
}

// ---- library source ----

BOOL LibraryMaintenanceSource::Mileage(std::uint32_t* km) {
    vlog::ReadResult r = vlog::ReadMileage(km);
    // A missing file counts as mileage 0, but an unreadable one must fail, or the bounds would be
    // compared with a false reading.
    if (r == vlog::ReadResult::Missing) *km = 0;
    return r != vlog::ReadResult::Unreadable;
}

DWORD LibraryMaintenanceSource::ItemCount() { return GetCDataCount(); }

BOOL LibraryMaintenanceSource::ItemAt(DWORD k, DWORD* code, int* interval, DWORD* base) {
    return GetCDataByIndex(k, code, interval, base) == 1;
}

// ---- the reminder store ----

std::u16string COdolinePlus_Deamon_SpareinfoData::FilePath() {
    char16_t path[MAX_PATH];
    wsprintfW(path, u"%s%s", kSpareInfoFolder, vlog::kSpareInfoName);
    return path;
}

void COdolinePlus_Deamon_SpareinfoData::Reset() {
    for (auto& r : m_records) r.Reset();
    for (auto& p : m_pending) p = PendingReminder{-1, -1, -1};
    m_pendingCount = 0;
    m_fileRead = false;
}

int COdolinePlus_Deamon_SpareinfoData::ReadFile(int limit, bool* unreadable) {
    *unreadable = false;
    std::vector<std::uint8_t> bytes;
    vlog::ReadResult r = vlog::ReadWholeFile(FilePath(), bytes);
    if (r != vlog::ReadResult::Ok) {
        *unreadable = (r == vlog::ReadResult::Unreadable);
        return -1;
    }
    // The division drops an incomplete record at the end of the file.
    int n = static_cast<int>(bytes.size() / sizeof(SpareInfoRecord));
    if (n > limit) n = limit;
    if (n > kMaxSpareItems) n = kMaxSpareItems;
    // Reached after a successful read only; a failed one leaves the records in memory as they
    // were.
    for (int k = 0; k < kMaxSpareItems; ++k) m_records[k].Reset();
    // The file is a raw image of the records, so a change to the layout of SpareInfoRecord changes
    // the file format as well.
    if (n > 0) std::memcpy(static_cast<void*>(m_records), bytes.data(), n * sizeof(SpareInfoRecord));
    m_fileRead = true;
    return n;
}

BOOL COdolinePlus_Deamon_SpareinfoData::WriteFile(const SpareInfoRecord* records, int n) {
    vlog::EnsureFolder(kSpareInfoFolder);
    DWORD err = vlog::WriteWholeFile(FilePath(), records, static_cast<std::size_t>(n) * sizeof(SpareInfoRecord));
    if (err != ERROR_SUCCESS) {
        RETAILMSG(1, (u"OdolinePlus_Deamon: cannot write %s\r\n", FilePath().c_str()));
        return FALSE;
    }
    m_fileRead = true;
    return TRUE;
}

BOOL COdolinePlus_Deamon_SpareinfoData::Rebuild(IMaintenanceSource& src) {
    vlog::DataLock lock;
    DWORD count = src.ItemCount();
    int n = count > static_cast<DWORD>(kMaxSpareItems) ? kMaxSpareItems : static_cast<int>(count);
    bool unreadable = false;
    ReadFile(kMaxSpareItems, &unreadable);
    // Going on would overwrite the file with freshly armed records, and reminders already shown
    // would come again.
    if (unreadable) {
        RETAILMSG(1, (u"OdolinePlus_Deamon: %s unreadable, reminders not rebuilt\r\n", FilePath().c_str()));
        return FALSE;
    }
    if (n == 0) {
        // Every item was deleted: no reminder may remain for any of them.
        for (auto& r : m_records) r.Reset();
        return WriteFile(m_records, 0);
    }
    std::uint32_t m = 0;
    if (!src.Mileage(&m)) return FALSE;
    SpareInfoRecord fresh[kMaxSpareItems];
    for (auto& r : fresh) r.Reset();
    for (int k = 0; k < n; ++k) {
        DWORD code = 0, base = 0;
        int interval = 0;
        if (!src.ItemAt(static_cast<DWORD>(k), &code, &interval, &base)) {
            // If the source fails part way, the items fetched so far are kept and the count is cut
            // to match.
            n = k;
            break;
        }
        std::int32_t c = ItemCode(code), e = static_cast<std::int32_t>(base);
        SpareInfoRecord* found = nullptr;
        for (auto& r : m_records) {
            if (r.code == -1) break;
            if (r.code == c) {
                found = &r;
                break;
            }
        }
        if (!found) {
            fresh[k].Build(c, AbsDiff(e, m), interval, e);
            // Build leaves base2 untouched; it is set here so that the next Rebuild can tell
            // whether the due reading has moved.
            fresh[k].base2 = e;
        } else {
            // An unchanged due reading carries the record over with its cleared flags. A new one,
            // as after maintenance, computes new bounds and arms them all again.
            if (!m_fileRead || found->base2 != e) {
                found->Build(c, AbsDiff(e, m), interval, e);
                found->base2 = e;
            }
            fresh[k] = *found;
        }
    }
    // Copying the whole array also empties the slots of items that are no longer in the source.
    std::memcpy(static_cast<void*>(m_records), fresh, sizeof(fresh));
    return WriteFile(m_records, n);
}

void COdolinePlus_Deamon_SpareinfoData::UpdateDistances(std::uint32_t m, int n) {
    for (int k = 0; k < n; ++k) {
        // In both branches of Build w[2] is the due reading. The distance has no sign; before or
        // after due follows from the matching stretch in Check.
        std::int32_t v = AbsDiff(m, m_records[k].w[2]);
        if (v != m_records[k].distance) {
            m_records[k].distance = v;
            m_records[k].distance2 = v;
        }
    }
}

int COdolinePlus_Deamon_SpareinfoData::Check(IMaintenanceSource& src) {
    vlog::DataLock lock;
    for (auto& p : m_pending) p = PendingReminder{-1, -1, -1};
    m_pendingCount = 0;
    for (auto& r : m_records) r.Reset();
    DWORD count = src.ItemCount();
    int limit = count > static_cast<DWORD>(kMaxSpareItems) ? kMaxSpareItems : static_cast<int>(count);
    bool unreadable = false;
    int n = ReadFile(limit, &unreadable);
    if (n < 0) {
        m_fileRead = false;
        return 0;
    }
    std::uint32_t m = 0;
    if (!src.Mileage(&m)) return 0;
    UpdateDistances(m, n);
    const std::int64_t mileage = m;
    for (int k = 0; k < n; ++k) {
        SpareInfoRecord& r = m_records[k];
        bool added = false;
        for (int j = 0; j < 5 && m_pendingCount < kMaxSpareItems; ++j) {
            // A stretch includes its lower bound and excludes its upper one. With bounds 8000,
            // 9000, 10000, 10500, 11500 and 13000, mileage 9500 matches j = 1 and reports 500 with
            // state 0, 10200 matches j = 2 (state 1), and 11000 matches j = 3 and reports 1000
            // with state 2.
            if (!(r.w[j] <= mileage && mileage < r.w[j + 1]) || r.armed[j] != 1) continue;
            PendingReminder p{r.code, 0, 1};
            if (j <= 1) p = PendingReminder{r.code, r.distance, 0};
            if (j >= 3) p = PendingReminder{r.code, r.distance2, 2};
            m_pending[m_pendingCount++] = p;
            r.armed[j] = 0;
            added = true;
        }
        // Beyond the last bound there is no upper limit to test, so this stretch is handled apart
        // from the loop.
        if (!added && mileage > r.w[5] && r.armed[5] == 1 && m_pendingCount < kMaxSpareItems) {
            m_pending[m_pendingCount++] = PendingReminder{r.code, r.distance2, 2};
            r.armed[5] = 0;
        }
    }
    // Saves the cleared flags; without this the next start would report the same stretch again.
    if (n > 0) WriteFile(m_records, n);
    return m_pendingCount;
}
