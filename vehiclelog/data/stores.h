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
    // ERROR_INVALID_DATA) after a load that found the file present but unreadable.
    int Save();
    int Add(const CDataItem& item);
    int Update(const CDataItem& item);
    int IsSet(int code) const;
    CDataItem FindByCode(int code) const;
    int Remove(int code);

    const std::vector<CDataItem>& Items() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }
    // Empties the store (before it is read again).
    void Clear() { m_items.clear(); }
    // Appends an item whatever its code (a fixed item missing from a file written elsewhere).
    void Append(const CDataItem& item) { m_items.push_back(item); }

private:
    void AddFixedItems();
    std::vector<CDataItem> m_items;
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

    int Load();
    vlog::ReadResult LoadEx();
    int Save();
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
    std::uint32_t NextId() const { return m_nextId; }
    void Clear() { m_items.clear(); }

protected:
    virtual const char16_t* FileName() const = 0;
    const T* FindId(std::uint32_t id) const;
    std::vector<T> m_items;
    std::uint32_t m_nextId = 1;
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
