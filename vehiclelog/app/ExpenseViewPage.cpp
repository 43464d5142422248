// CExpenseViewPage: the expense records of one day or one list position.
#include "platform/core/wstr.h"
#include "vehiclelog/app/RecordViewPage.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/StoreSave.h"

// Shows expense records out of m_list, the page's own list, which is filled from the shared store
// g_MDataList by date or by single store position. Draw paints the frame and, when the list
// reaches that far, the record for the current page. A removal goes to both lists and then to the
// file.
std::u16string CExpenseViewPage::CategoryText(const std::u16string& category) {
    // Texts 59 to 62 are the known categories and come back unchanged. Any other non-empty
    // category is put in brackets behind text 62, so "abc" gives text 62 followed by "(abc)".
    for (int n = 59; n <= 62; ++n)
        if (category == Text(n).c_str()) return category;
    if (category.empty()) return {};
    return std::u16string(Text(62).c_str()) + u"(" + category + u")";
}

void CExpenseViewPage::FillByDate(std::uint32_t date) {
    g_MDataList.CopyDate(date, m_list);
    m_list.Sort();
}

void CExpenseViewPage::AppendFromStore(int index) {
    if (index < g_MDataList.Count()) m_list.Add(g_MDataList.GetNewest(index), 0);
}

// The record leaves both lists before the file is written, so m_list lacks it even when false
// comes back.
bool CExpenseViewPage::RemoveRecord(std::uint32_t id) {
    m_list.Remove(id);
    g_MDataList.Remove(id);
    return SaveOrReload(g_MDataList, u"M.DAT");
}

int CExpenseViewPage::Draw(HDC hdc) {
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
    // The division comes first and drops the remainder: page 3 of 4 gives 270 / 4 * 3 = 67 * 3 =
    // 201.
    if (m_nPageCount > 1) g_ImageTable.Draw(67, hdc, 716, 135, 4, 270 / m_nPageCount * m_nPage);
    g_ImageTable.Draw(75, hdc, 40, 107);
    for (int k = 0; k < 4; ++k) g_ImageTable.Draw(77, hdc, 62, 155 + 33 * k);
    m_group.DrawAll(hdc);
    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    const COLORREF ink = RGB(21, 25, 27);
    DrawTextAt(hdc, 73, RcWH(62, 90, 210, 45), L, 19, ink);
    const int labels[4][2] = {{74, 142}, {66, 175}, {17, 208}, {18, 241}};
    for (auto& l : labels) DrawTextAt(hdc, l[0], RcWH(84, l[1], 150, 33), L, 18, RGB(70, 70, 70));
    // Pages count from 1 and list positions from 0; without a record for this page only the frame,
    // the title, the labels and the counter appear.
    if (m_nPage - 1 < m_list.Count()) {
        const MDataItem m = m_list.GetNewest(m_nPage - 1);
        DrawStr(hdc, CategoryText(m.category), Rc(197, 142, 497, 175), L, 18, ink);
        DrawStr(hdc, LongDate(m.date), Rc(197, 175, 347, 208), L, 18, ink);
        DrawStr(hdc, m.memo, Rc(197, 208, 347, 241), L, 18, ink);
        DrawStr(hdc, Grouped(m.amount) + Text(34).c_str(), Rc(197, 241, 347, 274), L, 18, ink);
    }
    char16_t counter[24];
    wsprintfW(counter, u"%d/%d", m_nPage, m_nPageCount);
    DrawStr(hdc, counter, Rc(725, 141, 783, 168), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, RGB(30, 30, 30));
    return 1;
}
