// CItemStatusPage (page 11): one maintenance item's latest replacement and the gauge of the
// distance left until its next one.
#pragma once

#include <cstdint>

#include "vehiclelog/app/PageBase.h"
#include "vehiclelog/data/records.h"

class CItemStatusPage : public CPageBase {
public:
    CItemStatusPage() : m_rec(vlog::EmptyRDataItem()) {}
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int returnArg, int code);
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The share left as a whole percent (0 when the interval is 0 or unset) and its gauge step.
    static int Percent(std::uint32_t due, std::int32_t mileage, std::int32_t interval);
    static int GaugeStep(int percent);
    const RDataItem& Record() const { return m_rec; }

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 1100; }
    int LastItem() override { return 1101; }

private:
    int m_nReturnArg = 0;
    RDataItem m_rec;
};
