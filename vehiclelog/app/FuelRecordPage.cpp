// CFuelRecordPage: the refuelling records of one day or one list position.
#include "platform/core/wstr.h"
#include "vehiclelog/app/RecordViewPage.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/StoreSave.h"

// Shows refuelling records from m_list, the page's own list, filled from the shared store
// g_FDataList for a whole day or for one store position. Draw takes the record belonging to the
// current page and lays out its five fields in rows. Removing a record changes both lists and then
// writes the store to its file.
void CFuelRecordPage::FillByDate(std::uint32_t date) {
    g_FDataList.CopyDay(date, m_list);
    m_list.Sort();
}

void CFuelRecordPage::AppendFromStore(int index) {
    // Positions count from the newest record; one past the end adds nothing.
    if (index < g_FDataList.Count()) m_list.Add(g_FDataList.GetNewest(index), 0);
}

bool CFuelRecordPage::RemoveRecord(std::uint32_t id) {
    m_list.Remove(id);
    g_FDataList.Remove(id);
    // Both lists have already dropped the record here, so a false result does not bring it back
    // into m_list.
    return SaveOrReload(g_FDataList, u"F.DAT");
}

int CFuelRecordPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(236, hdc, 9, 83);
    g_ImageTable.Draw(237, hdc, 16, 83, 767, -1);
    g_ImageTable.Draw(238, hdc, 783, 83);
    g_ImageTable.Draw(239, hdc, 10, 135, 706, -1);
    g_ImageTable.Draw(240, hdc, 10, 357);
    g_ImageTable.Draw(241, hdc, 18, 357, 701, -1);
    g_ImageTable.Draw(242, hdc, 719, 135, 77, 265);
    g_ImageTable.Draw(243, hdc, 719, 400);
    g_ImageTable.Draw(66, hdc, 716, 135, 4, 270);
    // The whole-number step is taken first: on page 2 of 4 the height is 270 / 4 * 2 = 67 * 2 =
    // 134.
    if (m_nPageCount > 1) g_ImageTable.Draw(67, hdc, 716, 135, 4, 270 / m_nPageCount * m_nPage);
    g_ImageTable.Draw(75, hdc, 40, 107);
    for (int k = 0; k < 5; ++k) g_ImageTable.Draw(77, hdc, 62, 155 + 33 * k);
    m_group.DrawAll(hdc);
    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextAt(hdc, 81, RcWH(62, 90, 210, 45), L, 19, 0x1B1915);
    // Page 1 is list position 0. When the list is too short, labels and values are both left out.
    if (m_nPage - 1 < m_list.Count()) {
        const FDataItem f = m_list.GetNewest(m_nPage - 1);
        const int labels[5] = {82, 83, 84, 85, 86};
        for (int k = 0; k < 5; ++k) DrawTextAt(hdc, labels[k], RcWH(84, 142 + 33 * k, 150, 33), L, 18, 0x464646);
        char16_t buf[32];
        wsprintfW(buf, u"%.1fL", static_cast<double>(f.litres));
        const std::u16string values[5] = {Grouped(f.unitPrice) + Text(34).c_str(), Grouped(f.amount) + Text(34).c_str(),
                                          buf, Grouped(static_cast<std::int32_t>(f.odometer)) + Text(35).c_str(),
                                          LongDate(f.date)};
        // Rows are 33 apart, so k = 2, the litres, runs from 142 + 66 = 208 to 241, level with its
        // label.
        for (int k = 0; k < 5; ++k) DrawStr(hdc, values[k], Rc(197, 142 + 33 * k, 347, 175 + 33 * k), L, 18, 0x1B1915);
    }
    char16_t counter[24];
    wsprintfW(counter, u"%d/%d", m_nPage, m_nPageCount);
    DrawStr(hdc, counter, Rc(725, 141, 783, 168), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, 0x1E1E1E);
    return 1;
}
