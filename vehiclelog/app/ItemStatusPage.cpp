// CItemStatusPage: the item's record, its gauge and the two buttons.
#include "vehiclelog/app/ItemStatusPage.h"

#include "platform/core/wstr.h"
#include "vehiclelog/app/Resources.h"

// Shows one item's replacement record beside a gauge of the distance left. Create looks the record
// up once, while Draw reads the mileage and the item's interval again at each paint, so the gauge
// follows the car. Percent and GaugeStep turn those figures into a number and a picture without
// using any page state. Both buttons leave by requesting another page.
int CItemStatusPage::Percent(std::uint32_t due, std::int32_t mileage, std::int32_t interval) {
    const std::uint32_t m = mileage < 0 ? 0u : static_cast<std::uint32_t>(mileage);
    // The values are unsigned, so a plain subtraction would wrap to a huge distance once the item
    // is overdue; it counts as 0 instead.
    const std::uint32_t remaining = due < m ? 0u : due - m;
    // An interval of 0 or less cannot be divided by: nothing is left of it.
    if (interval <= 0) return 0;
    // The added 0.005 makes the cast round to the nearest percent: 2560 left of 10000 gives 26.1
    // and so 26, where plain truncation would give 25.
    const double share = (static_cast<double>(remaining) / interval + 0.005) * 100.0;
    // The due mileage can lie more than one interval ahead, hence the cap.
    return share > 100.0 ? 100 : static_cast<int>(share);
}

// One step is 5 percent, rounded to the nearest: 47 gives 9.9 and so step 9, 48 gives 10.1 and so
// step 10.
int CItemStatusPage::GaugeStep(int percent) { return static_cast<int>(percent * 0.2 + 0.5); }

BOOL CItemStatusPage::Create(int id, const RECT& rc, HWND owner, int flag, int returnArg, int code) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    m_nReturnArg = returnArg;
    AddButton(1100, RECT{667, 114, 742, 149}, 288, 289, 290, -1, 70, 0xFFFFFF, 16, 244, 9, 9, 30);
    AddButton(1101, RECT{499, 354, 741, 392}, 291, 354, 355, -1, 157, 0xFFFFFF, 17);
    m_rec = g_RDataList.FindByCode(code);
    // A code of -1 means no record was found. The item then counts from mileage 0: with an
    // interval of 10000 and 3000 driven, 7000 are left and the gauge shows 70 percent.
    if (m_rec.code == -1) {
        m_rec.code = code;
        m_rec.nextDue = static_cast<std::uint32_t>(g_CDataList.FindByCode(code).interval);
    }
    SetFocusItem(1100);
    return TRUE;
}

int CItemStatusPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(285, hdc, 343, 159);
    g_ImageTable.Draw(286, hdc, 347, 159, 387, -1);
    g_ImageTable.Draw(287, hdc, 734, 159);
    for (int y : {174, 213, 250, 287, 322}) g_ImageTable.Draw(292, hdc, 363, y);
    g_ImageTable.Draw(293, hdc, 59, 143);
    static const int icons[6] = {294, 295, 296, 297, 298, 299};
    // Codes 0 to 5 have their own picture; the range test also keeps the index inside the array.
    g_ImageTable.Draw(m_rec.code >= 0 && m_rec.code <= 5 ? icons[m_rec.code] : 300, hdc, 139, 222);
    const int percent = Percent(m_rec.nextDue, static_cast<std::int32_t>(g_MileData.Mileage()),
                                g_CDataList.FindByCode(m_rec.code).interval);
    const int step = GaugeStep(percent);
    // Steps 0 to 20 map to pictures 301 to 321.
    g_ImageTable.Draw(step > 20 ? 321 : 301 + step, hdc, 74, 156);
    m_group.DrawAll(hdc);
    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextAt(hdc, ItemTextNumber(m_rec.code), RcWH(345, 96, 250, 36), L, 26, 0x0F0A04);
    const int labels[5] = {126, 128, 18, 127, 85};
    for (int i = 0; i < 5; ++i) {
        const int y = 159 + 38 * i;
        DrawStr(hdc, std::u16string(Text(labels[i]).c_str()) + u" :", Rc(387, y, 517, y + 38), L, 19, 0xE4E3E4);
    }
    const std::u16string km(Text(35).c_str());
    // Date 0, an empty name and a cost of -1 mean there is nothing to show; the label stays and
    // its value is left out.
    if (m_rec.date) DrawStr(hdc, LongDate(m_rec.date), Rc(480, 159, 734, 197), L, 19, 0xFFFFFF);
    if (m_rec.name[0]) DrawStr(hdc, m_rec.name, Rc(457, 197, 734, 235), L, 19, 0xFFFFFF);
    if (m_rec.cost != -1) DrawStr(hdc, Grouped(m_rec.cost) + Text(34).c_str(), Rc(437, 235, 734, 273), L, 19, 0xFFFFFF);
    DrawStr(hdc, Grouped(m_rec.nextDue) + km, Rc(522, 273, 734, 311), L, 19, 0xFFFFFF);
    DrawStr(hdc, Grouped(m_rec.odometer) + km, Rc(505, 311, 734, 349), L, 19, 0xFFFFFF);
    char16_t buf[16];
    wsprintfW(buf, u"%d%%", percent);
    DrawStr(hdc, buf, Rc(209, 235, 289, 276), DT_RIGHT | DT_VCENTER | DT_SINGLELINE, 33, 0xFFFFFF);
    return 1;
}

int CItemStatusPage::Target(int from, UINT vk) {
    const bool back = vk == VK_LEFT || vk == VK_UP;
    // Only two stops exist, so moving back from the first or on from the second leaves the page.
    if (from == 1100) return back ? kLeaveUp : 1101;
    if (from == 1101) return back ? 1100 : kLeaveDown;
    return kNoTarget;
}

void CItemStatusPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (id != 1100 && id != 1101) return;
    FocusCommand(id);
    // Page 4 gets the argument this page was created with; page 17 gets it too, along with the
    // item's code.
    if (id == 1100) PostShowPage(4, 0, m_nReturnArg);
    else PostShowPage(17, m_nReturnArg, m_rec.code);
}
