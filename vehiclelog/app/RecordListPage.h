// CRecordListPage: the four-row record lists (refuelling list page 8, replacement list page 9,
// expense list page 10): rows newest first, paging with a slide, the header and the row focus.
#pragma once

#include "vehiclelog/app/PageBase.h"

class CRecordListPage : public CPageBase {
public:
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int index);
    int Draw(HDC hdc) override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonUp(int x, int y) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The total and the number of list pages again (the current list page stays).
    void Refresh();
    int ListPage() const { return m_nPage; }
    int ListPages() const { return m_nPages; }
    // Pages for a number of records (1 when empty), and the page that holds an index.
    static int PagesFor(int count) { return count > 0 ? (count - 1) / 4 + 1 : 1; }
    static int PageOf(int count, int index);
    static RECT RowRect(int row);

protected:
    CRecordListPage(int base, int title, int addPage, int recordPage)
        : m_nBase(base), m_nTitle(title), m_nAddPage(addPage), m_nRecordPage(recordPage) {}
    virtual int Count() const = 0;
    virtual long long Total() const = 0;
    // The header texts and the total's position.
    virtual void DrawHeader(HDC hdc) = 0;
    // Record `index` (counted from the newest) in the band top..bottom.
    virtual void DrawRow(HDC hdc, int index, int top, int bottom, COLORREF first, COLORREF second) = 0;
    // The page switch a row of record index i asks for.
    virtual void OpenRecord(int index) = 0;
    int Target(int from, UINT vk) override;
    int FirstItem() override { return m_nBase; }
    int LastItem() override { return m_nBase + 2; }
    void ShowItemFocus(int id, bool on) override;
    void EnterDown(int id) override;
    void EnterUp(int id) override;
    bool RowHolds(int row) const { return (m_nPage - 1) * 4 + row < Count(); }

    const int m_nBase, m_nTitle, m_nAddPage, m_nRecordPage;
    int m_nPage = 1;
    int m_nPages = 1;
    long long m_nTotal = 0;
    int m_pressed[4] = {0, 0, 0, 0};
};

class CFuelListPage : public CRecordListPage {
public:
    CFuelListPage() : CRecordListPage(800, 77, 16, 12) {}
    // The fuel efficiency shown in the row of record index i.
    static float RowEfficiency(int index);

protected:
    int Count() const override;
    long long Total() const override;
    void DrawHeader(HDC hdc) override;
    void DrawRow(HDC hdc, int index, int top, int bottom, COLORREF first, COLORREF second) override;
    void OpenRecord(int index) override;
};

class CReplaceListPage : public CRecordListPage {
public:
    CReplaceListPage() : CRecordListPage(900, 121, 17, 13) {}

protected:
    int Count() const override;
    long long Total() const override;
    void DrawHeader(HDC hdc) override;
    void DrawRow(HDC hdc, int index, int top, int bottom, COLORREF first, COLORREF second) override;
    void OpenRecord(int index) override;
};

class CExpenseListPage : public CRecordListPage {
public:
    CExpenseListPage() : CRecordListPage(1000, 11, 18, 14) {}

protected:
    int Count() const override;
    long long Total() const override;
    void DrawHeader(HDC hdc) override;
    void DrawRow(HDC hdc, int index, int top, int bottom, COLORREF first, COLORREF second) override;
    void OpenRecord(int index) override;
};
