// CSpareListPage (page 4): the consumables with an interval, four a screen, each with a gauge of
// the distance left until its next replacement.
#pragma once

#include <cstdint>

#include "vehiclelog/app/PageBase.h"

class CSpareListPage : public CPageBase {
public:
    CSpareListPage() { m_pGroup2 = &m_rows; }
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int listPage);
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    void BuildRows();

    struct Gauge {
        unsigned percent;
        int width;
        int colour;  // 0 red, 1 yellow, 2 blue
    };
    // The gauge of an item of interval v > 0 due at `due` km, at mileage m (negative: unknown).
    static Gauge GaugeOf(std::int32_t v, std::uint32_t due, std::int32_t m);
    int Count() const { return m_nCount; }
    int ListPage() const { return m_nPage; }

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override;
    int LastItem() override;

private:
    int RowsOnPage() const;
    CCtrlGroup m_rows;
    int m_nPage = 1;
    int m_nPages = 1;
    int m_nCount = 0;
    int m_codes[18] = {};
};
