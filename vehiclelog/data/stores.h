// The in-memory record stores of the vehicle log: C, R, F, M lists, vehicle information, mileage.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "vehiclelog/data/datafiles.h"
#include "vehiclelog/data/records.h"

// Default replacement interval of an item code; -1 when there is none.
int GetDefaultInterval(int code);

class CCDataList {
public:
    virtual ~CCDataList() = default;
    CCDataList() = default;
    CCDataList(const CCDataList&) = delete;
    CCDataList& operator=(const CCDataList&) = delete;

    // 1 when read; 0 when missing or unreadable (store unchanged). Adds the six fixed items when the
    // store holds none afterwards.
    int Load();
    // Like Load but says why it failed.
    vlog::ReadResult LoadEx();
    // 1 when written; 0 when the store is empty (file deleted) or the write failed. Refused (0,
    // ERROR_INVALID_DATA) after a load that found the file present but unreadable. Items skipped at
    // load are written back after the store's (an empty store with such items writes them alone).
    int Save();
    int Add(const CDataItem& item);
    int Update(const CDataItem& item);
    int IsSet(int code) const;
    CDataItem FindByCode(int code) const;
    int Remove(int code);

    const std::vector<CDataItem>& Items() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }
    // Empties the store (before it is read again).
    void Clear() {
        m_items.clear();
        m_skipped.clear();
    }
    // Appends an item whatever its code (a fixed item missing from a file written elsewhere).
    void Append(const CDataItem& item) { m_items.push_back(item); }
    // Items of the file whose values were out of range: not in the store, written back by Save.
    const std::vector<CDataItem>& Skipped() const { return m_skipped; }

private:
    void AddFixedItems();
    std::vector<CDataItem> m_items;
    std::vector<CDataItem> m_skipped;
    bool m_unreadable = false;  // the last load met a file it could not read: never overwrite it
};

// Shared code of the R, F and M lists (ids, order, finds, copies).
template <typename T>
class CRecordList {
public:
    virtual ~CRecordList() = default;
    CRecordList() = default;
    CRecordList(const CRecordList&) = delete;
    CRecordList& operator=(const CRecordList&) = delete;

    // Records whose quantities are out of range (records.h) are not taken in; Save writes them back
    // after the store's records, as they were.
    int Load();
    vlog::ReadResult LoadEx();
    int Save();
    // With assignId 1 the record gets a new id (the next one; once the top id is taken, the lowest
    // one that is neither held by a record nor given before in this run) and reserved 0.
    int Add(const T& record, int assignId);
    void Sort();
    int Update(const T& record);
    int Remove(std::uint32_t id);
    // n-th record from the newest; n must be below Count().
    T GetNewest(int n) const { return m_items[m_items.size() - 1 - static_cast<std::size_t>(n)]; }
    int IndexOf(std::uint32_t id) const;
    std::int32_t SumAmount() const;

    int Count() const { return static_cast<int>(m_items.size()); }
    const std::vector<T>& Items() const { return m_items; }
    const std::vector<T>& Skipped() const { return m_skipped; }
    // The id the next new record gets while ids above the largest read are free; 0 once they are not.
    std::uint32_t NextId() const { return m_nextId; }
    // The id the last Add with assignId 1 gave (0 before any).
    std::uint32_t LastId() const { return m_lastId; }
    void Clear() {
        m_items.clear();
        m_skipped.clear();
    }

protected:
    virtual const char16_t* FileName() const = 0;
    const T* FindId(std::uint32_t id) const;
    std::uint32_t TakeId();
    std::vector<T> m_items;
    std::vector<T> m_skipped;
    std::uint32_t m_nextId = 1;  // 0: the ids above the largest read are used up
    std::uint32_t m_lowFree = 1;  // where the search for a free id goes on once they are
    std::uint32_t m_lastId = 0;
    bool m_unreadable = false;  // the last load met a file it could not read: never overwrite it
};

class CRDataList : public CRecordList<RDataItem> {
public:
    RDataItem GetById(std::uint32_t id) const;
    RDataItem FindByCode(int code) const;
    std::int32_t PrevOdometer(std::uint32_t id) const;
    int CopyMonth(std::uint32_t year, std::uint32_t month, CRDataList& target) const;
    // Appends every whole record of R.DAT in file order without touching ids (the data library's read).
    int LoadPlain();

protected:
    const char16_t* FileName() const override { return u"R.DAT"; }
};

class CFDataList : public CRecordList<FDataItem> {
public:
    FDataItem GetById(std::uint32_t id) const;
    int CopyDay(std::uint32_t date, CFDataList& target) const;
    std::int32_t MonthSum(std::uint32_t year, std::uint32_t month, std::int32_t* days) const;
    float MonthEfficiency(std::uint32_t year, std::uint32_t month) const;
    float EfficiencyAround(std::uint32_t year, std::uint32_t month) const;

protected:
    const char16_t* FileName() const override { return u"F.DAT"; }
};

class CMDataList : public CRecordList<MDataItem> {
public:
    MDataItem GetById(std::uint32_t id) const;
    int CopyDate(std::uint32_t date, CMDataList& target) const;
    // tollLabel: the category counted into first (text 59 of the text table).
    std::int32_t MonthDaySums(std::uint32_t year, std::uint32_t month, std::int32_t* first, std::int32_t* other,
                              const char16_t* tollLabel) const;

protected:
    const char16_t* FileName() const override { return u"M.DAT"; }
};

class CIData {
public:
    CIData() : m_item(vlog::NewIDataItem()) {}
    virtual ~CIData() = default;
    CIData(const CIData&) = delete;
    CIData& operator=(const CIData&) = delete;
    int Load();
    int Save();
    IDataItem& Item() { return m_item; }

private:
    IDataItem m_item;
};

class CMileData {
public:
    virtual ~CMileData() = default;
    CMileData() = default;
    CMileData(const CMileData&) = delete;
    CMileData& operator=(const CMileData&) = delete;
    int Load();
    int Save(std::uint32_t km);
    std::uint32_t Mileage() const { return m_km; }

private:
    std::uint32_t m_km = 0xFFFFFFFFu;
};
