// CRDataPopup: the replacement record's fields and the previous reading of its item.
#include "vehiclelog/app/RDataPopup.h"

#include "vehiclelog/app/PopupPaint.h"

// Shows one replacement record in a small modal pop-up and builds the vehicle line at its top.
// ShowRDataPopup copies the record into a pop-up on the stack, runs it and then returns the focus
// to the owner; PaintBody lays out the labels and values from that copy. The vehicle name and the
// previous reading are not part of the record and are read from the global data at each paint.
std::u16string VehicleLine() {
    std::u16string line = g_IData.Item().name;
    const char16_t* number = g_IData.Item().number;
    if (number[0]) line += u" (" + std::u16string(number) + u")";
    return line;
}

int ShowRDataPopup(HWND owner, const RDataItem& rec) {
    CRDataPopup p;
    // Set before DoModal, because painting happens while DoModal runs and reads m_rec.
    p.m_rec = rec;
    int r = p.DoModal(0, u"RDATAPOPUP", nullptr, kPopupStyle, kSmallPopupX, kSmallPopupY, kSmallPopupW, kSmallPopupH,
                      owner, nullptr, g_hInstance);
    GiveBackFocus(owner, true);
    return r;
}

LRESULT CRDataPopup::OnCreate(bool* def) { return CCheckPopup::OnCreate(def); }

void CRDataPopup::PaintBody(HDC dc) {
    PopupText(dc, 133, 199, 18, 180, 40, 0xFFFFFF, 23, true);
    const UINT left = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    std::u16string vehicle = VehicleLine();
    if (!vehicle.empty()) DrawStr(dc, vehicle, Rc(31, 64, 501, 106), left, 20, 0xD7D6D4);
    auto label = [&](int n, int top) {
        std::u16string s(Text(n).c_str());
        DrawStr(dc, s + u" :", Rc(31, top, 161, top + 28), left, 19, 0xB0ACA9);
    };
    auto value = [&](const std::u16string& s, RECT rc) { DrawStr(dc, s, rc, left, 20, 0xFFFFFF); };
    label(112, 106);
    label(126, 134);
    // This label shares its line with text 126 but starts at x 309, so the helper with its fixed
    // left edge of 31 cannot draw it.
    DrawStr(dc, std::u16string(Text(138).c_str()) + u" :", Rc(309, 134, 439, 162), left, 19, 0xB0ACA9);
    label(31, 170);
    label(136, 198);
    label(137, 226);
    const std::u16string km(Text(35).c_str()), won(Text(34).c_str());
    value(ShortItemName(m_rec.code), Rc(130, 106, 530, 134));
    value(LongDate(m_rec.date), Rc(130, 134, 530, 162));
    value(Grouped(m_rec.cost) + won, Rc(409, 134, 809, 162));
    value(u"약 " + Grouped(m_rec.odometer) + km, Rc(170, 170, 570, 198));
    std::int32_t prev = g_RDataList.PrevOdometer(m_rec.id);
    // A negative reading means there is no previous replacement, and the word for "none" is shown
    // without the unit.
    value(prev < 0 ? std::u16string(u"없음") : Grouped(prev) + km, Rc(130, 198, 530, 226));
    value(Grouped(m_rec.nextDue) + km, Rc(170, 226, 570, 254));
}
