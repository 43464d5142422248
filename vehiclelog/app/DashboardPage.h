// CDashboardPage (page 1): the odometer, the efficiency and spending gauges, the vehicle and the
// maintenance items falling due within 5000 km.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vehiclelog/app/PageBase.h"

class CDashboardPage : public CPageBase {
public:
    BOOL Create(int id, const RECT& rc, HWND owner, int flag);
    int Release(int) override { return 1; }
    ~CDashboardPage() override;
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Reset();

    // Gauge levels 0-7 (5 = 100 %).
    static int LeftLevel(float monthEfficiency, float rated);
    static int RightLevel(std::uint32_t thisMonth, std::uint32_t lastMonth);
    struct Due {
        int count = 0;
        std::uint32_t nearest = 0, second = 0;
    };
    // Items due within 5000 km of mileage v from the C and R stores.
    static Due DueSoon(std::uint32_t v);

    float m_fRated = 0, m_fMonth = 0;
    std::uint32_t m_nMileage = 0, m_nLastSpend = 0, m_nThisSpend = 0;
    Due m_due;
    std::u16string m_strName, m_strNumber;

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 100; }
    int LastItem() override { return 100; }
};
