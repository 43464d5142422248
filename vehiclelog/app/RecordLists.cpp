// The three record lists' own parts: counts, totals, headers and rows.
#include "platform/core/wstr.h"
#include "vehiclelog/app/RecordListPage.h"
#include "vehiclelog/app/Resources.h"

namespace {
// Supplies what the refuelling, replacement and expense lists add to the common list page: their
// counts, sums, headers, rows and the viewer each one opens. Each class reads its own global list,
// in which index 0 is the newest record. The base class calls DrawHeader once per paint and
// DrawRow for each record on the page, so column positions in the two have to be kept in step by
// hand.
constexpr UINT kCentre = DT_CENTER | DT_VCENTER | DT_SINGLELINE, kLeft = DT_LEFT | DT_VCENTER | DT_SINGLELINE;

void HeaderAt(HDC hdc, int n, int x, int width) { DrawTextAt(hdc, n, RcWH(x, 138, width, 35), kCentre, 15, RGB(53, 53, 53)); }

// The sign picture stands at signX and the amount is right-aligned in the 86 pixels from signX +
// 20; a longer amount ends in an ellipsis.
void TotalAt(HDC hdc, long long total, int signX) {
    g_ImageTable.Draw(58, hdc, signX, 91);
    DrawStr(hdc, Grouped(total), Rc(signX + 20, 91, signX + 106, 120), DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
            16, RGB(224, 80, 9));
}

// Returns a string object so that it can be joined with + to a number or a character buffer.
std::u16string Unit(int n) { return Text(n).c_str(); }
}  // namespace

// ---- refuelling list ----

int CFuelListPage::Count() const { return g_FDataList.Count(); }
long long CFuelListPage::Total() const { return g_FDataList.SumAmount(); }

// Divides the distance to the next later refuelling by this record's own litres: 10000 km with 40
// L, followed by 10500 km, gives 500 / 40 = 12.5. The newest record has no later one and gives 0,
// as does an index outside the list or an odometer that did not rise.
float CFuelListPage::RowEfficiency(int i) {
    if (i < 1 || i >= g_FDataList.Count()) return 0.0f;
    const FDataItem newer = g_FDataList.GetNewest(i - 1), self = g_FDataList.GetNewest(i);
    if (newer.litres == 0.0f || self.odometer >= newer.odometer) return 0.0f;
    return static_cast<float>(newer.odometer - self.odometer) / self.litres;
}

void CFuelListPage::DrawHeader(HDC hdc) {
    // Uses the sum stored by Create and Refresh, so a change in the records shows here only after
    // Refresh.
    TotalAt(hdc, m_nTotal, 135);
    HeaderAt(hdc, 66, 44, 85);
    HeaderAt(hdc, 78, 154, 85);
    HeaderAt(hdc, 67, 270, 85);
    HeaderAt(hdc, 79, 424, 85);
    HeaderAt(hdc, 80, 576, 85);
}

// Both colours are 0 (black) while the row is pressed, so text in a fixed colour would not follow
// the press.
void CFuelListPage::DrawRow(HDC hdc, int index, int top, int bottom, COLORREF first, COLORREF second) {
    const FDataItem f = g_FDataList.GetNewest(index);
    char16_t buf[32];
    DrawStr(hdc, DottedDate(f.date), Rc(49, top, 151, bottom), kLeft, 16, first);
    wsprintfW(buf, u"%.1fL", static_cast<double>(f.litres));
    DrawStr(hdc, buf, Rc(167, top, 232, bottom), kCentre, 16, first);
    DrawStr(hdc, Grouped(static_cast<std::int32_t>(f.odometer)) + Unit(35), Rc(265, top, 366, bottom), kCentre, 16, first);
    DrawStr(hdc, Grouped(f.amount) + Unit(34), Rc(414, top, 521, bottom), kCentre, 16, second);
    wsprintfW(buf, u"%.02f", static_cast<double>(RowEfficiency(index)));
    DrawStr(hdc, buf + Unit(33), Rc(556, top, 683, bottom), kCentre, 16, second);
}

void CFuelListPage::OpenRecord(int index) { PostShowPage(12, 0, index); }

// ---- replacement list ----

int CReplaceListPage::Count() const { return g_RDataList.Count(); }
long long CReplaceListPage::Total() const { return g_RDataList.SumAmount(); }

void CReplaceListPage::DrawHeader(HDC hdc) {
    TotalAt(hdc, m_nTotal, 135);
    // Each entry holds a text number, the left edge and the width.
    const int heads[5][3] = {{66, 49, 77}, {122, 160, 176}, {67, 370, 81}, {123, 474, 100}, {124, 597, 70}};
    for (auto& h : heads) DrawTextAt(hdc, h[0], RcWH(h[1], 137, h[2], 37), kCentre, 15, RGB(53, 53, 53));
}

void CReplaceListPage::DrawRow(HDC hdc, int index, int top, int bottom, COLORREF first, COLORREF second) {
    const RDataItem r = g_RDataList.GetNewest(index);
    DrawStr(hdc, DottedDate(r.date), Rc(49, top, 134, bottom), kLeft, 16, first);
    // The height of 57 equals the height of the bands that Draw passes, so this text is centred on
    // the same line as the others.
    DrawStr(hdc, Text(ItemTextNumber(r.code)).c_str(), RcWH(160, top, 176, 57), kCentre, 16, first);
    DrawStr(hdc, Grouped(r.odometer) + Unit(35), Rc(355, top, 466, bottom), kCentre, 16, first);
    DrawStr(hdc, Grouped(r.nextDue) + Unit(35), Rc(470, top, 585, bottom), kCentre, 16, second);
    DrawStr(hdc, Grouped(r.cost) + Unit(34), Rc(592, top, 677, bottom), kCentre, 16, second);
}

// The index travels in the second argument here, while pages 12 and 14 receive theirs in the
// third.
void CReplaceListPage::OpenRecord(int index) { PostShowPage(13, index, 0); }

// ---- expense list ----

int CExpenseListPage::Count() const { return g_MDataList.Count(); }
long long CExpenseListPage::Total() const { return g_MDataList.SumAmount(); }

void CExpenseListPage::DrawHeader(HDC hdc) {
    TotalAt(hdc, m_nTotal, 150);
    HeaderAt(hdc, 66, 44, 85);
    HeaderAt(hdc, 68, 294, 85);
    HeaderAt(hdc, 69, 537, 85);
}

void CExpenseListPage::DrawRow(HDC hdc, int index, int top, int bottom, COLORREF first, COLORREF second) {
    const MDataItem m = g_MDataList.GetNewest(index);
    DrawStr(hdc, DottedDate(m.date), Rc(49, top, 151, bottom), kLeft, 16, first);
    // The category is text stored in the record itself and is drawn as it is, without a lookup by
    // number.
    DrawStr(hdc, m.category, Rc(202, top, 470, bottom), kCentre, 16, first);
    DrawStr(hdc, Grouped(m.amount) + Unit(34), Rc(502, top, 657, bottom), kCentre, 16, second);
}

void CExpenseListPage::OpenRecord(int index) { PostShowPage(14, 0, index); }
