// CDashboardPage: figures computed at creation and the whole-screen drawing.
#include "vehiclelog/app/DashboardPage.h"

#include <algorithm>

#include "platform/core/wstr.h"
#include "vehiclelog/app/Resources.h"

// Gathers one vehicle's figures while the page is created and paints them later on an 800 pixel
// wide layout. Create clears the members, then reads the stores and the local clock into them;
// DueSoon runs there because it needs the mileage read just before. Draw reads no store, so a
// store change shows only after the members are filled again. The two level functions turn month
// figures into gauge steps at paint time.
CDashboardPage::~CDashboardPage() { m_group.DestroyAll(); }

void CDashboardPage::Reset() {
    m_fRated = m_fMonth = 0;
    m_nMileage = m_nLastSpend = m_nThisSpend = 0;
    m_due = Due{};
    m_strName.clear();
    m_strNumber.clear();
}

int CDashboardPage::LeftLevel(float month, float rated) {
    // A month without a figure empties the gauge; a missing rating gives level 5, the 100 % mark,
    // instead of a division by zero.
    if (month == 0.0f) return 0;
    if (rated == 0.0f) return 5;
    float ratio = month / rated * 100.0f;
    unsigned p = ratio > 0.0f ? static_cast<unsigned>(ratio) : 0u;
    // One level is 20 %, rounded to the nearest: 12.0 against 10.0 is 120 %, 120 * 0.05 + 0.5 =
    // 6.5, so level 6. The cap at 7 keeps Draw inside its eight-entry position tables.
    int level = static_cast<int>(p * 0.05 + 0.5);
    return std::min(level, 7);
}

int CDashboardPage::RightLevel(std::uint32_t thisMonth, std::uint32_t lastMonth) {
    if (thisMonth == 0) return 0;
    if (lastMonth == 0) return 5;
    // The 100.0 makes the product a double, so large sums do not wrap at 32 bits; 150000 against
    // 200000 is 75 %, 3.75 + 0.5, level 4.
    double ratio = thisMonth * 100.0 / lastMonth;
    unsigned p = ratio > 0.0 ? static_cast<unsigned>(ratio) : 0u;
    int level = static_cast<int>(p * 0.05 + 0.5);
    return std::min(level, 7);
}

CDashboardPage::Due CDashboardPage::DueSoon(std::uint32_t v) {
    Due d;
    std::vector<std::uint32_t> readings;
    for (const CDataItem& c : g_CDataList.Items()) {
        if (c.interval < 1) continue;
        // The interval itself is the due reading until a stored record, marked by a code other
        // than -1, supplies its own next one.
        std::uint32_t u = static_cast<std::uint32_t>(c.interval);
        RDataItem r = g_RDataList.FindByCode(c.code);
        if (r.code != -1) u = r.nextDue;
        // u - v is unsigned and would wrap for a reading already passed, so u < v is tested on its
        // own. At v = 10000 the window runs from 10000 to 14999.
        if (u < v || u - v > 4999) continue;
        ++d.count;
        // Items sharing a reading all count, but the reading is kept once: dues 12000, 12000 and
        // 14000 give count 3, nearest 12000, second 14000.
        if (std::find(readings.begin(), readings.end(), u) == readings.end()) readings.push_back(u);
    }
    std::sort(readings.begin(), readings.end());
    if (!readings.empty()) d.nearest = readings[0];
    if (readings.size() > 1) d.second = readings[1];
    return d;
}

BOOL CDashboardPage::Create(int id, const RECT& rc, HWND owner, int flag) {
    Reset();
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    AddButton(100, RECT{291, 347, 509, 399}, 102, 103, 104, -1, 36, RGB(204, 204, 204), 15);
    const int year = g_stLocalTime.wYear, month = g_stLocalTime.wMonth;
    // January takes December of the year before: 2024-01 gives 2023 and 12.
    const int prevYear = month == 1 ? year - 1 : year, prevMonth = month == 1 ? 12 : month - 1;
    m_fRated = g_IData.Item().efficiency;
    m_fMonth = g_FDataList.MonthEfficiency(static_cast<std::uint32_t>(year), static_cast<std::uint32_t>(month));
    m_nMileage = CurrentMileage();
    m_nLastSpend = static_cast<std::uint32_t>(
        g_FDataList.MonthSum(static_cast<std::uint32_t>(prevYear), static_cast<std::uint32_t>(prevMonth), nullptr));
    m_nThisSpend = static_cast<std::uint32_t>(
        g_FDataList.MonthSum(static_cast<std::uint32_t>(year), static_cast<std::uint32_t>(month), nullptr));
    m_due = DueSoon(m_nMileage);
    m_strName = g_IData.Item().name;
    m_strNumber = g_IData.Item().number;
    return TRUE;
}

int CDashboardPage::Target(int, UINT vk) { return vk == VK_LEFT || vk == VK_UP ? kLeaveUp : kLeaveDown; }

void CDashboardPage::OnCommand(WPARAM wParam, LPARAM) {
    if (LOWORD(wParam) != 100) return;
    FocusCommand(100);
    PostOwner(WM_COMMAND, 2014, 0);
}

int CDashboardPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(87, hdc, 0, 30, 800, 386);
    g_ImageTable.Draw(7, hdc, 0, 0, 703, 31);
    g_ImageTable.Draw(9, hdc, 21, 5);
    g_ImageTable.Draw(8, hdc, 703, 0);
    std::uint32_t power = 1000000;
    for (int n = 6; n >= 0; --n) {
        // The modulo 10 keeps the image index within 92 to 101, and a mileage over seven digits
        // shows its last seven. 12345 draws 0 0 1 2 3 4 5, leading zeros included.
        int digit = static_cast<int>(m_nMileage / power % 10);
        g_ImageTable.Draw(92 + digit, hdc, 277 + 33 * (6 - n), 177);
        power /= 10;
    }
    const int left = LeftLevel(m_fMonth, m_fRated), right = RightLevel(m_nThisSpend, m_nLastSpend);
    // The bar is revealed from the bottom, 40 pixels a level, with source and target cut by the
    // same amount: level 5 skips the top 80 of 280 rows and starts at y 159.
    g_ImageTable.DrawPart(105, hdc, Rc(144, 79 + 40 * (7 - left), 144 + 103, 79 + 280), Rc(0, 40 * (7 - left), 103, 280));
    g_ImageTable.DrawPart(106, hdc, Rc(553, 79 + 40 * (7 - right), 553 + 103, 79 + 280),
                          Rc(0, 40 * (7 - right), 103, 280));
    static const POINT leftPos[8] = {{175, 346}, {156, 309}, {143, 269}, {137, 229},
                                     {137, 189}, {143, 149}, {156, 109}, {176, 69}};
    static const POINT rightPos[8] = {{553, 346}, {572, 309}, {592, 269}, {602, 229},
                                      {600, 189}, {592, 149}, {574, 109}, {544, 69}};
    g_ImageTable.Draw(107 + left, hdc, leftPos[left].x, leftPos[left].y);
    // This is also the level 5 image at the level 5 position, so the 100 % mark stays on the gauge
    // at other levels.
    g_ImageTable.Draw(112, hdc, 143, 149);
    g_ImageTable.Draw(115 + right, hdc, rightPos[right].x, rightPos[right].y);
    g_ImageTable.Draw(120, hdc, 592, 149);
    g_ImageTable.Draw(88, hdc, 273, 321);
    g_ImageTable.Draw(89, hdc, 183, 323);
    g_ImageTable.Draw(90, hdc, 588, 329);
    if (m_due.nearest) g_ImageTable.Draw(91, hdc, 392, 319);
    if (m_due.second) g_ImageTable.Draw(91, hdc, 498, 329);

    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE, R = DT_RIGHT | DT_VCENTER | DT_SINGLELINE,
               C = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    DrawTextAt(hdc, 27, RcWH(74, 150, 57, 22), L, 14, RGB(255, 136, 49));
    DrawTextAt(hdc, 29, RcWH(666, 150, 122, 22), L, 14, RGB(255, 136, 49));
    DrawTextAt(hdc, 28, RcWH(0, 308, 131, 22), R, 14, RGB(55, 147, 241));
    DrawTextAt(hdc, 30, RcWH(666, 308, 122, 22), L, 14, RGB(55, 147, 241));
    DrawTextAt(hdc, 33, RcWH(90, 172, 41, 25), L, 15, RGB(123, 123, 123));
    char16_t buf[32];
    wsprintfW(buf, u"%.02f", m_fRated >= 0 ? static_cast<double>(m_fRated + 0.0009f) : 0.0);
    DrawStr(hdc, buf, Rc(7, 170, 87, 197), R, 20, RGB(123, 123, 123));
    // A number left-aligned from x 666 with its unit 3 pixels after its end.
    auto spend = [&](std::uint32_t v, int top, int bottom, int size, COLORREF colour, int unitTop, int unitW,
                     int unitH, int unitSize) {
        std::u16string s = Grouped(v);
        // The extent depends on the selected font, so it is measured at the size DrawStr will use;
        // the unit's position follows from it, a width of 70 putting the unit at x 739.
        g_FontSelector.Select(hdc, size);
        SIZE sz{};
        GetTextExtentPoint32W(hdc, s.c_str(), static_cast<int>(s.size()), &sz);
        g_FontSelector.Restore(hdc);
        DrawStr(hdc, s, Rc(666, top, 666 + sz.cx + 1, bottom), L, size, colour);
        DrawTextAt(hdc, 34, RcWH(666 + sz.cx + 3, unitTop, unitW, unitH), L, unitSize, colour);
    };
    spend(m_nLastSpend, 172, 197, 20, RGB(123, 123, 123), 173, 14, 24, 15);
    DrawTextAt(hdc, 33, RcWH(87, 334, 44, 28), L, 18, 0xFFFFFF);
    wsprintfW(buf, u"%.02f", static_cast<double>(m_fMonth));
    DrawStr(hdc, buf, Rc(7, 330, 84, 364), R, 20, 0xFFFFFF);
    spend(m_nThisSpend, 330, 366, 20, 0xFFFFFF, 333, 17, 33, 18);
    if (!m_strName.empty()) DrawStr(hdc, m_strName, Rc(275, 54, 526, 88), C, 24, 0xFFFFFF);
    if (!m_strNumber.empty()) DrawStr(hdc, u"(" + m_strNumber + u")", Rc(275, 87, 526, 111), C, 18, RGB(153, 153, 153));
    DrawTextAt(hdc, 31, RcWH(246, 120, 125, 30), L, 14, RGB(128, 128, 128));
    DrawTextAt(hdc, 32, RcWH(246, 252, 125, 30), L, 14, RGB(128, 128, 128));
    if (m_due.nearest) DrawStr(hdc, Grouped(m_due.nearest) + u"km", Rc(362, 297, 435, 321), C, 14, RGB(128, 128, 128));
    if (m_due.second) DrawStr(hdc, Grouped(m_due.second) + u"km", Rc(468, 306, 541, 330), C, 14, RGB(128, 128, 128));
    wsprintfW(buf, u"%d건", m_due.count);
    DrawStr(hdc, buf, Rc(375, 252, 485, 282), L, 18, 0xFFFFFF);
    DrawTextAt(hdc, 35, RcWH(499, 179, 33, 27), C, 18, 0xFFFFFF);
    m_group.DrawAll(hdc);
    return 1;
}
