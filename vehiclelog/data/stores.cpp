// Record stores: loading and saving whole files, finds, order, sums and fuel efficiency.
#include "vehiclelog/data/stores.h"

#include <algorithm>
#include <cstring>

#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/wstr.h"

using vlog::ReadResult;

namespace {

// Text fields are NUL-terminated inside their capacity; a file that lacks the terminator is cut.
template <std::size_t N>
void Terminate(char16_t (&s)[N]) {
    // Overwrites the last unit even if it held text, so a field of 20 units keeps at most 19
    // characters.
    s[N - 1] = 0;
}
// These records have no text, but ReadRecords calls Repair for whichever type it reads, so the
// overloads must exist.
void Repair(CDataItem&) {}
void Repair(FDataItem&) {}
void Repair(RDataItem& r) {
    Terminate(r.name);
    Terminate(r.memo);
}
void Repair(MDataItem& m) {
    Terminate(m.category);
    Terminate(m.memo);
}
void Repair(IDataItem& i) {
    Terminate(i.name);
    Terminate(i.number);
}

const char16_t* FileOf(const std::u16string& path) {
    std::size_t slash = path.find_last_of(u'\\');
    return path.c_str() + (slash == std::u16string::npos ? 0 : slash + 1);
}

// Reads whole records of T from the file in file order. A record whose quantities are out of range
// is not taken in but kept aside in `skipped` (a debug line names it), so that a save writes it back
// as it was.
template <typename T>
ReadResult ReadRecords(const std::u16string& path, std::vector<T>& out, std::vector<T>* skipped = nullptr) {
    std::vector<std::uint8_t> bytes;
    ReadResult r = vlog::ReadWholeFile(path, bytes);
    if (r != ReadResult::Ok) return r;
    // Integer division drops an incomplete record at the end: 540 bytes of 268-byte records give
    // 2, and the last 4 bytes are ignored.
    std::size_t n = bytes.size() / sizeof(T);
    // Cleared only once the read has succeeded, so a failed read leaves the caller's vector as it
    // was.
    out.clear();
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        T rec;
        std::memcpy(&rec, bytes.data() + k * sizeof(T), sizeof(T));
        // Runs before the range check, so records put into skipped have their text terminated as
        // well.
        Repair(rec);
        if (const char* field = vlog::OutOfRange(rec)) {
            RETAILMSG(1, (u"OdolinePlus: %s record %u skipped: %S out of range\r\n", FileOf(path),
                          static_cast<unsigned>(k + 1), field));
            if (skipped) skipped->push_back(rec);
            continue;
        }
        out.push_back(rec);
    }
    return ReadResult::Ok;
}

// Refuses to write if the load found the file unreadable, since that would replace data never
// taken in. With nothing to store, the file is deleted and the result is 0, so 0 does not by
// itself mean a failed write.
template <typename T>
int SaveRecords(const std::u16string& path, const std::vector<T>& items, const std::vector<T>& skipped,
                bool unreadable) {
    if (unreadable) {
        RETAILMSG(1, (u"OdolinePlus: %s was unreadable at load; not overwritten\r\n", path.c_str()));
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    if (items.empty() && skipped.empty()) {
        vlog::DeleteDataFile(path);
        return 0;
    }
    std::vector<T> all;
    all.reserve(items.size() + skipped.size());
    all.insert(all.end(), items.begin(), items.end());
    // Skipped records go behind the good ones, so they may change their place in the file.
    all.insert(all.end(), skipped.begin(), skipped.end());
    return vlog::WriteWholeFile(path, all.data(), all.size() * sizeof(T)) == ERROR_SUCCESS ? 1 : 0;
}

// Drops the day so that months compare as plain numbers: 20240315 gives 202403.
std::uint32_t YearMonth(std::uint32_t date) { return vlog::DateYear(date) * 100 + vlog::DateMonth(date); }

void AddToDay(std::int32_t* days, std::uint32_t date, std::int32_t amount) {
    if (!days) return;
    std::uint32_t d = vlog::DateDay(date);
    if (d < 1 || d > 31) return;
    // -1 marks a day without an amount. It is replaced by 0 before adding, or the total would be
    // one too low: 3000 and 2000 on such a day give 5000.
    if (days[d - 1] == -1) days[d - 1] = 0;
    // Added as unsigned because signed overflow is undefined; a sum that is too large wraps
    // instead.
    days[d - 1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(days[d - 1]) + static_cast<std::uint32_t>(amount));
}

}  // namespace

// Code 99 is known but has interval 0, whereas a code outside the list, such as 13, gives -1.
int GetDefaultInterval(int code) {
    switch (code) {
    case 0: return 5000;
    case 1: case 4: case 8: case 11: return 40000;
    case 2: case 5: case 7: return 20000;
    case 3: case 6: case 10: case 14: return 80000;
    case 9: case 12: return 30000;
    case 15: return 50000;
    case 16: return 10000;
    case 17: return 60000;
    case 99: return 0;
    default: return -1;
    }
}

// ---- CCDataList ----

ReadResult CCDataList::LoadEx() {
    std::vector<CDataItem> read;
    std::vector<CDataItem> skipped;
    ReadResult r = ReadRecords(vlog::CardFilePath(u"C.DAT"), read, &skipped);
    // Remembered for Save, which must not overwrite a file whose contents could not be read.
    m_unreadable = (r == ReadResult::Unreadable);
    if (r == ReadResult::Ok) {
        // Appends to the list, so it should be empty before a load; otherwise records would appear
        // twice.
        m_items.insert(m_items.end(), read.begin(), read.end());
        m_skipped = std::move(skipped);
    }
    // Also covers a failed read and a file whose records were all skipped, so the list is not left
    // empty.
    if (m_items.empty()) AddFixedItems();
    return r;
}

int CCDataList::Load() { return LoadEx() == ReadResult::Ok ? 1 : 0; }

// Codes 0 to 5 are permanent entries, and an interval of -1 means the user-visible item is not
// set. Add, IsSet, FindByCode and Remove all treat this range specially.
void CCDataList::AddFixedItems() {
    for (int c = 0; c <= 5; ++c) m_items.push_back(CDataItem{c, -1});
}

int CCDataList::Save() { return SaveRecords(vlog::CardFilePath(u"C.DAT"), m_items, m_skipped, m_unreadable); }

int CCDataList::Add(const CDataItem& item) {
    // A fixed code already has its entry, so only the interval changes, and 0 comes back if the
    // entry is missing. Other codes are appended without a check for duplicates; lookups then find
    // the first one.
    if (item.code >= 0 && item.code <= 5) return Update(item);
    m_items.push_back(item);
    return 1;
}

int CCDataList::Update(const CDataItem& item) {
    for (auto& i : m_items) {
        if (i.code == item.code) {
            i.interval = item.interval;
            return 1;
        }
    }
    return 0;
}

int CCDataList::IsSet(int code) const {
    for (auto& i : m_items) {
        if (i.code == code) return (code >= 0 && code <= 5 && i.interval == -1) ? 0 : 1;
    }
    return 0;
}

CDataItem CCDataList::FindByCode(int code) const {
    for (auto& i : m_items) {
        if (i.code == code) {
            // An unset fixed entry is reported like a missing code, with -1 in both fields.
            if (code >= 0 && code <= 5 && i.interval == -1) break;
            return i;
        }
    }
    return CDataItem{-1, -1};
}

int CCDataList::Remove(int code) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->code != code) continue;
        // A fixed entry stays in the list and only loses its interval; other entries are erased.
        if (code >= 0 && code <= 5)
            it->interval = -1;
        else
            m_items.erase(it);
        return 1;
    }
    return 0;
}

// ---- CRecordList<T> ----

template <typename T>
ReadResult CRecordList<T>::LoadEx() {
    std::vector<T> read, skipped;
    ReadResult r = ReadRecords(vlog::CardFilePath(FileName()), read, &skipped);
    m_unreadable = (r == ReadResult::Unreadable);
    // Leaves before the ids and lists are touched, so a failed load changes only m_unreadable.
    if (r != ReadResult::Ok) return r;
    // Starting from 1 makes 2 the next id for a file without records; ids 3 and 7 give 8.
    std::uint32_t largest = 1;
    for (auto& rec : read) largest = std::max(largest, rec.id);
    // Skipped records are written back on save, so their ids are taken too.
    for (auto& rec : skipped) largest = std::max(largest, rec.id);
    // The ids above the largest one read are free; when the file holds the top id there are none.
    m_nextId = largest == 0xFFFFFFFFu ? 0 : largest + 1;
    m_items.insert(m_items.end(), read.begin(), read.end());
    m_skipped.insert(m_skipped.end(), skipped.begin(), skipped.end());
    return r;
}

template <typename T>
int CRecordList<T>::Load() {
    return LoadEx() == ReadResult::Ok ? 1 : 0;
}

template <typename T>
int CRecordList<T>::Save() {
    return SaveRecords(vlog::CardFilePath(FileName()), m_items, m_skipped, m_unreadable);
}

template <typename T>
std::uint32_t CRecordList<T>::TakeId() {
    if (m_nextId != 0) {
        const std::uint32_t id = m_nextId;
        // 0 means that the ascending ids are used up, and later calls search for gaps instead.
        m_nextId = id == 0xFFFFFFFFu ? 0 : id + 1;
        return id;
    }
    // Past the top: the lowest id that no record holds and that this run has not given yet.
    std::vector<std::uint32_t> used;
    used.reserve(m_items.size() + m_skipped.size());
    for (auto& r : m_items) used.push_back(r.id);
    for (auto& r : m_skipped) used.push_back(r.id);
    std::sort(used.begin(), used.end());
    std::uint32_t id = m_lowFree;
    // Walks the sorted ids up to the first gap: with m_lowFree at 1 and ids 1, 2 and 4 in use, id
    // rises to 3 and the loop stops at 4. Duplicates fall under the first test.
    for (std::uint32_t u : used) {
        if (u < id) continue;
        if (u > id) break;
        ++id;
    }
    // Moves past the id just given, so it is not given again even if its record is removed.
    m_lowFree = id + 1;
    return id;
}

// Appends without sorting, so call Sort before using methods that rely on date order. With
// assignId other than 1 the record keeps its own id, which is not checked for duplicates.
template <typename T>
int CRecordList<T>::Add(const T& record, int assignId) {
    T r = record;
    if (assignId == 1) {
        r.id = TakeId();
        m_lastId = r.id;
        r.reserved = 0;
    }
    m_items.push_back(r);
    return 1;
}

// Puts the newest record last, with the id deciding within one day. CopyDay, MonthSum and the
// efficiency methods walk back from the end and stop early, so they depend on this order.
template <typename T>
void CRecordList<T>::Sort() {
    std::sort(m_items.begin(), m_items.end(), [](const T& a, const T& b) {
        return a.date < b.date || (a.date == b.date && a.id < b.id);
    });
}

// The pointer leads into m_items and must not be kept across a call that adds, removes, sorts or
// loads records.
template <typename T>
const T* CRecordList<T>::FindId(std::uint32_t id) const {
    for (auto& r : m_items)
        if (r.id == id) return &r;
    return nullptr;
}

// Replaces the record where it stands; if its date changed, the list needs a new Sort.
template <typename T>
int CRecordList<T>::Update(const T& record) {
    for (auto& r : m_items) {
        if (r.id == record.id) {
            r = record;
            return 1;
        }
    }
    return 0;
}

template <typename T>
int CRecordList<T>::Remove(std::uint32_t id) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->id == id) {
            m_items.erase(it);
            return 1;
        }
    }
    return 0;
}

// Counts from the end of the list: among five records the last has index 0 and the first 4. An
// unknown id gives Count(), one past the last valid index.
template <typename T>
int CRecordList<T>::IndexOf(std::uint32_t id) const {
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        if (m_items[m_items.size() - 1 - k].id == id) return static_cast<int>(k);
    }
    return Count();
}

template <typename T>
std::int32_t CRecordList<T>::SumAmount() const {
    std::uint32_t sum = 0;
    for (auto& r : m_items) {
        std::int32_t v;
        // The money field has a different name in RDataItem than in the other two, but lies at
        // byte 12 in all three. Moving it in any of them would break this sum.
        std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&r) + 12, sizeof(v));
        sum += static_cast<std::uint32_t>(v);
    }
    return static_cast<std::int32_t>(sum);
}

// The template bodies are in this source file, so other sources can link only against the types
// instantiated here.
template class CRecordList<RDataItem>;
template class CRecordList<FDataItem>;
template class CRecordList<MDataItem>;

// ---- CRDataList ----

RDataItem CRDataList::GetById(std::uint32_t id) const {
    const RDataItem* r = FindId(id);
    return r ? *r : vlog::EmptyRDataItem();
}

// Searches from the end, so in a sorted list the latest replacement of the item is found.
RDataItem CRDataList::FindByCode(int code) const {
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (it->code == code) return *it;
    return vlog::EmptyRDataItem();
}

std::int32_t CRDataList::PrevOdometer(std::uint32_t id) const {
    auto it = m_items.rbegin();
    for (; it != m_items.rend(); ++it)
        if (it->id == id) break;
    if (it == m_items.rend()) return -1;
    int code = it->code;
    // Continues from the record found towards older ones, looking for the same item. No earlier
    // replacement gives -1, just as an unknown id does.
    for (++it; it != m_items.rend(); ++it)
        if (it->code == code) return static_cast<std::int32_t>(it->odometer);
    return -1;
}

int CRDataList::CopyMonth(std::uint32_t year, std::uint32_t month, CRDataList& target) const {
    // The target must be another list, because clearing it would otherwise empty the source. It
    // receives the records in reverse order, newest first if the source is sorted.
    target.m_items.clear();
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (vlog::DateYear(it->date) == year && vlog::DateMonth(it->date) == month) target.m_items.push_back(*it);
    return target.Count();
}

// Leaves the id counter, the unreadable mark and the skipped records alone, so a later Save would
// not know of records left out here.
int CRDataList::LoadPlain() {
    std::vector<RDataItem> read;  // records out of range are left out
    if (ReadRecords(vlog::CardFilePath(u"R.DAT"), read) != ReadResult::Ok) return 0;
    m_items.insert(m_items.end(), read.begin(), read.end());
    return 1;
}

// ---- CFDataList ----

FDataItem CFDataList::GetById(std::uint32_t id) const {
    const FDataItem* r = FindId(id);
    return r ? *r : vlog::EmptyFDataItem();
}

int CFDataList::CopyDay(std::uint32_t date, CFDataList& target) const {
    target.m_items.clear();
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        // In a sorted list only older records follow, so the search can end.
        if (it->date < date) break;
        if (it->date == date) target.m_items.push_back(*it);
    }
    return target.Count();
}

std::int32_t CFDataList::MonthSum(std::uint32_t year, std::uint32_t month, std::int32_t* days) const {
    std::uint32_t want = year * 100 + month, sum = 0;
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        std::uint32_t ym = YearMonth(it->date);
        // Later months are passed over, and the first record of an earlier month ends the walk;
        // this needs sorted records.
        if (ym > want) continue;
        if (ym < want) break;
        sum += static_cast<std::uint32_t>(it->amount);
        AddToDay(days, it->date, it->amount);
    }
    return static_cast<std::int32_t>(sum);
}

float CFDataList::MonthEfficiency(std::uint32_t year, std::uint32_t month) const {
    std::uint32_t want = year * 100 + month;
    bool haveB = false;
    std::uint32_t a = 0, b = 0;
    float litres = 0.0f;
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        std::uint32_t ym = YearMonth(it->date);
        if (ym > want) continue;
        if (ym < want) break;
        // The newest record supplies only the end reading, since its fuel is burnt after that
        // reading; a zero reading is replaced by the next older one. With 1000 km and 30 litres,
        // 1300 km and 25, 1700 km and 40, the result is 700 / 55, about 12.7 km per litre.
        if (!haveB || b == 0) {
            b = it->odometer;
            haveB = true;
        } else {
            litres += it->litres;
            a = it->odometer;
        }
    }
    // A month with a single refuelling, or with readings that do not rise, gives no usable
    // distance.
    if (litres == 0.0f || a >= b) return EfficiencyAround(year, month);
    return static_cast<float>(b - a) / litres;
}

float CFDataList::EfficiencyAround(std::uint32_t year, std::uint32_t month) const {
    std::uint32_t want = year * 100 + month;
    const FDataItem* f = nullptr;  // the month's oldest record
    std::size_t k = m_items.size();
    bool found = false;
    // Stops at the newest record before the month, which is then m_items[k - 1]; f ends up as the
    // oldest record within the month.
    while (k > 0) {
        const FDataItem& r = m_items[k - 1];
        std::uint32_t ym = YearMonth(r.date);
        if (ym < want) {
            found = true;
            break;
        }
        if (ym == want) f = &r;
        --k;
    }
    const FDataItem* p = found ? &m_items[k - 1] : nullptr;
    auto ratio = [](const FDataItem& newer, const FDataItem& older) {
        if (!(older.litres > 0.0f)) return 0.0f;  // a file not written by the program
        // The older refuelling supplied the fuel for the distance up to the newer one: 1200 km
        // with 30 litres, then 1500 km, gives 10.
        return static_cast<float>(newer.odometer - older.odometer) / older.litres;
    };
    if (f) return p ? ratio(*f, *p) : 0.0f;
    // Without a record in the month, the last two before it are compared, so two must exist.
    if (!p || k < 2) return 0.0f;
    return ratio(*p, m_items[k - 2]);
}

// ---- CMDataList ----

MDataItem CMDataList::GetById(std::uint32_t id) const {
    const MDataItem* r = FindId(id);
    return r ? *r : vlog::EmptyMDataItem();
}

// Looks at every record without stopping early, so the source need not be sorted.
int CMDataList::CopyDate(std::uint32_t date, CMDataList& target) const {
    target.m_items.clear();
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (it->date == date) target.m_items.push_back(*it);
    return target.Count();
}

std::int32_t CMDataList::MonthDaySums(std::uint32_t year, std::uint32_t month, std::int32_t* first,
                                      std::int32_t* other, const char16_t* tollLabel) const {
    std::uint32_t sum = 0;
    for (auto& r : m_items) {
        if (vlog::DateYear(r.date) != year || vlog::DateMonth(r.date) != month) continue;
        sum += static_cast<std::uint32_t>(r.amount);
        // The comparison ignores case. Without a label every amount goes to other, while the
        // returned sum covers both groups.
        bool toll = tollLabel && _wcsicmp(r.category, tollLabel) == 0;
        AddToDay(toll ? first : other, r.date, r.amount);
    }
    return static_cast<std::int32_t>(sum);
}

// ---- CIData ----

int CIData::Load() {
    std::vector<std::uint8_t> bytes;
    if (vlog::ReadWholeFile(vlog::CardFilePath(u"I.DAT"), bytes) != ReadResult::Ok) return 0;
    // A shorter file is refused before m_item is touched; bytes beyond one record are ignored.
    if (bytes.size() < sizeof(IDataItem)) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    std::memcpy(&m_item, bytes.data(), sizeof(IDataItem));
    Repair(m_item);
    if (const char* field = vlog::RepairOutOfRange(m_item))
        RETAILMSG(1, (u"OdolinePlus: I.DAT %S out of range, taken as not set\r\n", field));
    return 1;
}

int CIData::Save() {
    return vlog::WriteWholeFile(vlog::CardFilePath(u"I.DAT"), &m_item, sizeof(m_item)) == ERROR_SUCCESS ? 1 : 0;
}

// ---- CMileData ----

int CMileData::Load() {
    std::uint32_t km = 0;
    if (vlog::ReadMileage(&km) != ReadResult::Ok) return 0;
    m_km = km;
    return 1;
}

// Stores the value first, so m_km keeps the old mileage when the write fails.
int CMileData::Save(std::uint32_t km) {
    if (vlog::WriteMileage(km) != ERROR_SUCCESS) return 0;
    m_km = km;
    return 1;
}
