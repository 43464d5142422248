// The record viewers: CFuelRecordPage (page 12, refuellings) and CExpenseViewPage (page 14,
// expenses), one record at a time with a counter, paging with a slide, back, add, edit and delete.
#pragma once

#include <cstdint>

#include "vehiclelog/app/PageBase.h"
#include "vehiclelog/data/stores.h"

class CRecordViewBase : public CPageBase {
public:
    // Date mode: all records of one day, starting at record page `page`.
    BOOL CreateByDate(int id, const RECT& rc, HWND owner, int flag, std::uint32_t date, int page);
    // List mode: the record at a position counted from the newest of the whole store.
    BOOL CreateAtIndex(int id, const RECT& rc, HWND owner, int flag, int index);
    int Release(int next) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    int RecordPage() const { return m_nPage; }
    int RecordPages() const { return m_nPageCount; }
    int Mode() const { return m_nMode; }
    virtual int Count() const = 0;

protected:
    CRecordViewBase(int base, int dateMode, int listMode, int editPage)
        : m_nBase(base), m_nDateMode(dateMode), m_nListMode(listMode), m_nEditPage(editPage) {}
    virtual void FillByDate(std::uint32_t date) = 0;
    virtual void AppendFromStore(int index) = 0;
    virtual std::uint32_t RecordDate(int fromNewest) const = 0;
    virtual std::uint32_t RecordId(int fromNewest) const = 0;
    // Removes the record from the page's list and the store and saves; false when the file could
    // not be written (the store is then read again).
    virtual bool RemoveRecord(std::uint32_t id) = 0;
    virtual void ClearList() = 0;
    void CreateButtons();
    void PostReturn(std::uint32_t deletedDate);
    void Delete();
    int Target(int from, UINT vk) override;
    int FirstItem() override { return m_nBase; }
    int LastItem() override { return m_nBase + 4; }

    const int m_nBase, m_nDateMode, m_nListMode, m_nEditPage;
    int m_nPage = 1;
    int m_nPageCount = 0;
    int m_nMode = -1;
    int m_nIndex = 0;
    RECT m_area{10, 135, 716, 357};
};

class CFuelRecordPage : public CRecordViewBase {
public:
    CFuelRecordPage() : CRecordViewBase(1200, 5, 8, 16) {}
    int Draw(HDC hdc) override;
    int Count() const override { return m_list.Count(); }

protected:
    void FillByDate(std::uint32_t date) override;
    void AppendFromStore(int index) override;
    std::uint32_t RecordDate(int i) const override { return m_list.GetNewest(i).date; }
    std::uint32_t RecordId(int i) const override { return m_list.GetNewest(i).id; }
    bool RemoveRecord(std::uint32_t id) override;
    void ClearList() override { m_list.Clear(); }

private:
    CFDataList m_list;
};

class CExpenseViewPage : public CRecordViewBase {
public:
    CExpenseViewPage() : CRecordViewBase(1400, 7, 10, 18) {}
    int Draw(HDC hdc) override;
    int Count() const override { return m_list.Count(); }
    // How a category is shown: a standard one as it is, another as text 62 with it in brackets.
    static std::u16string CategoryText(const std::u16string& category);

protected:
    void FillByDate(std::uint32_t date) override;
    void AppendFromStore(int index) override;
    std::uint32_t RecordDate(int i) const override { return m_list.GetNewest(i).date; }
    std::uint32_t RecordId(int i) const override { return m_list.GetNewest(i).id; }
    bool RemoveRecord(std::uint32_t id) override;
    void ClearList() override { m_list.Clear(); }

private:
    CMDataList m_list;
};
