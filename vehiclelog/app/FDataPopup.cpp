// CFDataPopup: the record's date, amount, odometer and the two efficiencies.
#include "vehiclelog/app/FDataPopup.h"

#include "platform/core/wstr.h"
#include "vehiclelog/app/PopupPaint.h"
#include "vehiclelog/app/RDataPopup.h"

// Runs the detail pop-up for one refuelling record and gives the focus back to the owner when it
// closes. The record is copied into the pop-up before DoModal, because OnCreate needs its date to
// work out the month's efficiency. PaintBody then only formats what is ready: the copied record,
// that stored figure and the current g_IData item.
int ShowFDataPopup(HWND owner, const FDataItem& rec) {
    CFDataPopup p;
    p.m_rec = rec;
    int r = p.DoModal(0, u"FDATAPOPUP", nullptr, kPopupStyle, kSmallPopupX, kSmallPopupY, kSmallPopupW, kSmallPopupH,
                      owner, nullptr, g_hInstance);
    GiveBackFocus(owner, true);
    return r;
}

LRESULT CFDataPopup::OnCreate(bool* def) {
    LRESULT r = CCheckPopup::OnCreate(def);
    // The date is a decimal yyyymmdd number: 20240315 / 10000 gives the year 2024, and 20240315 %
    // 10000 / 100 = 315 / 100 gives month 3.
    m_fMonthEfficiency = g_FDataList.MonthEfficiency(m_rec.date / 10000, m_rec.date % 10000 / 100);
    return r;
}

void CFDataPopup::PaintBody(HDC dc) {
    const UINT left = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    PopupText(dc, 132, 199, 18, 180, 40, 0xFFFFFF, 23, true);
    std::u16string vehicle = VehicleLine();
    if (!vehicle.empty()) DrawStr(dc, vehicle, Rc(31, 64, 501, 106), left, 20, 0xD7D6D4);
    auto value = [&](const std::u16string& s, RECT rc) { DrawStr(dc, s, rc, left, 20, 0xFFFFFF); };
    auto f2 = [](float v) {
        char16_t buf[32];
        wsprintfW(buf, u"%.02f", static_cast<double>(v));
        return std::u16string(buf);
    };
    const std::u16string kml(Text(33).c_str());
    value(LongDate(m_rec.date), Rc(130, 106, 530, 134));
    value(Grouped(m_rec.amount) + Text(34).c_str(), Rc(130, 134, 530, 162));
    value(u"약 " + Grouped(static_cast<std::int32_t>(m_rec.odometer)) + Text(35).c_str(), Rc(170, 162, 570, 190));
    // This figure comes from g_IData at paint time, not from the record shown.
    value(f2(g_IData.Item().efficiency) + kml, Rc(130, 200, 530, 228));
    value(f2(m_fMonthEfficiency) + kml, Rc(130, 228, 530, 256));
    const int labels[5][2] = {{86, 106}, {83, 134}, {31, 162}, {40, 200}, {134, 228}};
    for (auto& l : labels)
        DrawStr(dc, std::u16string(Text(l[0]).c_str()) + u" :", Rc(31, l[1], 161, l[1] + 28), left, 19, 0xB0ACA9);
}
