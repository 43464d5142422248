// The player's helpers: font heights, the top bar's clock, window regions from bitmaps, the pop-up's
// button geometry and the advert pictures' places and order.
#include <gtest/gtest.h>

#include <vector>

#include "common/ui/DibHelpers.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UiConfig.h"
#include "platform/windowing/tests/support.h"
#include "players/dmb/player/ButtonImages.h"
#include "players/dmb/player/TDmbUtil.h"
#include "players/dmb/player/TelvistoAdv.h"

namespace {

class TDmbUtil : public wmtest::ServerSuite {};

TEST_F(TDmbUtil, PointFontsTakeTheScreensResolution) {
    const struct { int points, dpi; LONG height; } rows[] = {{10, 96, -13}, {16, 96, -21}, {15, 96, -20}, {22, 72, -22},
                                                            {12, 120, -20}};
    for (const auto& r : rows) EXPECT_EQ(PointFontHeight(r.points, r.dpi), r.height) << r.points << " at " << r.dpi;
    HFONT font = CreatePointFont(hu::ui::kFaceName, 10, FW_BOLD);
    ASSERT_NE(font, nullptr);
    LOGFONTW lf{};
    ASSERT_NE(::GetObjectW(font, sizeof lf, &lf), 0);
    EXPECT_EQ(lf.lfHeight, PointFontHeight(10, hu::ui::ScreenDpiY()));
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfCharSet, HANGUL_CHARSET);
    EXPECT_EQ(std::u16string(lf.lfFaceName), hu::ui::kFaceName);
    ::DeleteObject(font);
    CFont object;
    ASSERT_TRUE(CreatePointFont(&object, hu::ui::kFaceName, 16, FW_NORMAL));
    ASSERT_TRUE(CreatePointFont(&object, hu::ui::kFaceName, 20, FW_NORMAL));  // the first one goes
    object.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, PointFontHeight(20, hu::ui::ScreenDpiY()));
}

TEST(TDmbClock, TwelveHourDigitsAndHalfOfTheDay) {
    const struct { int hour, minute; int digits[5]; int ampm; } rows[] = {
        {0, 0, {1, 2, 10, 0, 0}, 0},  {9, 5, {0, 9, 10, 0, 5}, 0},   {11, 59, {1, 1, 10, 5, 9}, 0},
        {12, 0, {1, 2, 10, 0, 0}, 1}, {13, 7, {0, 1, 10, 0, 7}, 1},  {23, 30, {1, 1, 10, 3, 0}, 1},
    };
    for (const auto& r : rows) {
        const ClockFrames c = IndicatorClock(r.hour, r.minute);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(c.digit[i], r.digits[i]) << r.hour << ":" << r.minute << " #" << i;
        EXPECT_EQ(c.ampm, r.ampm) << r.hour;
    }
}

// A 32-bit top-down bitmap of w x h whose pixel (x, y) is opaque(x, y) ? 0x000000FF : the key.
HBITMAP MakeBitmap(int w, int h, std::uint32_t key, bool (*opaque)(int, int)) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y) * w + x] = opaque(x, y) ? 0x000000FFu : key;
    return CreateDIBFromPixels(w, h, 0x26200A, px.data(), TRUE);
}

int RectCount(HRGN rgn) {
    const DWORD size = ::GetRegionData(rgn, 0, nullptr);
    std::vector<std::uint8_t> buf(size);
    if (!size || !::GetRegionData(rgn, size, reinterpret_cast<RGNDATA*>(buf.data()))) return -1;
    return static_cast<int>(reinterpret_cast<RGNDATA*>(buf.data())->rdh.nCount);
}

// A button's picture of four state frames larger than its box (as the skin draws 58-pixel frames
// for a 39 x 38 box): the normal state shows its whole frame shrunk into the box, not a slice of it.
TEST_F(TDmbUtil, StateFramesLargerThanTheBoxShowWhole) {
    wmtest::RegisterRecorder(u"StateFrames");
    HWND parent = wmtest::MakeWindow(u"StateFrames", u"parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100});
    CWnd* owner = CWnd::FromHandle(parent);
    // Frame 0: its top half red, its bottom half blue; the other frames green (opaque, 32 bpp).
    CEDC picture;
    ASSERT_TRUE(picture.CreateEDC(nullptr, 58, 232, 32));
    picture.FillSolidRect(RGB(0, 255, 0));
    RECT top{0, 0, 58, 29}, bottom{0, 29, 58, 58};
    picture.FillSolidRect(&top, RGB(255, 0, 0));
    picture.FillSolidRect(&bottom, RGB(0, 0, 255));
    auto* px = static_cast<std::uint32_t*>(picture.GetBits());
    for (int i = 0; i < 58 * 232; ++i) px[i] |= 0xFF000000u;
    CEDC back;
    ASSERT_TRUE(back.CreateEDC(nullptr, 200, 100, 16));
    back.FillSolidRect(RGB(0, 0, 0));
    std::vector<std::unique_ptr<CEDC>> store;
    CUBtn btn;
    const RECT box{18, 11, 57, 49};
    ASSERT_TRUE(tdmb::AddStateFrames(btn, store, picture, box));
    const RECT rc{0, 0, 72, 60};
    ASSERT_TRUE(btn.Create(0, &rc, owner, 101, back.m_hDC));
    btn.ShowWindow(SW_SHOW);
    ::UpdateWindow(btn.m_hWnd);
    HDC dc = ::GetDC(btn.m_hWnd);
    int red = 0, blue = 0, green = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 72; ++x) {
            const COLORREF c = ::GetPixel(dc, x, y);
            const bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            if (!in) outside += c != RGB(0, 0, 0);
            red += in && r > 200 && g < 60 && b < 60;
            blue += in && b > 200 && r < 60 && g < 60;
            green += g > 200 && r < 60 && b < 60;
        }
    ::ReleaseDC(btn.m_hWnd, dc);
    // 58 x 58 shrunk to 38 x 38: about half of it red, half blue, nothing of the other frames.
    EXPECT_GT(red, 38 * 19 * 3 / 4);
    EXPECT_GT(blue, 38 * 19 * 3 / 4);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(tdmb::FittedFrame(58, 58, 39, 38).cx, 38);
    EXPECT_EQ(tdmb::FittedFrame(30, 20, 39, 38).cx, 30);  // never enlarged
    btn.DestroyWindow();
    ::DestroyWindow(parent);
}

TEST_F(TDmbUtil, RegionRectanglesLeaveOutTheKeyColour) {
    // Magenta (pixel word 0x00FF00FF) with tolerance 0 goes; a colour one step off stays.
    HBITMAP all = MakeBitmap(4, 3, 0x00FF00FF, [](int, int) { return false; });
    HRGN empty = CreateRegionFromBitmap(all, 0x00FF00FF, 0);
    ASSERT_NE(empty, nullptr);
    RECT box{};
    EXPECT_EQ(::GetRgnBox(empty, &box), NULLREGION);
    ::DeleteObject(empty);
    ::DeleteObject(all);
    HBITMAP nearKey = MakeBitmap(4, 3, 0x00FE00FF, [](int, int) { return false; });
    HRGN whole = CreateRegionFromBitmap(nearKey, 0x00FF00FF, 0);
    EXPECT_EQ(::GetRgnBox(whole, &box), SIMPLEREGION);
    EXPECT_EQ(box.right - box.left, 4);
    EXPECT_EQ(box.bottom - box.top, 3);
    ::DeleteObject(whole);
    ::DeleteObject(nearKey);

    // One row of 3000 alternating pixels: 1500 rectangles.
    HBITMAP row = MakeBitmap(3000, 1, 0x00FF00FF, [](int x, int) { return x % 2 == 0; });
    HRGN runs = CreateRegionFromBitmap(row, 0x00FF00FF, 0);
    EXPECT_EQ(RectCount(runs), 1500);
    ::DeleteObject(runs);
    ::DeleteObject(row);

    // Two rows: the 2000th rectangle (x 998 of the second row) flushes the gathered ones into the
    // result; what comes after is added at the end, nothing is lost on either side of it.
    HBITMAP rows = MakeBitmap(3000, 2, 0x00FF00FF, [](int x, int y) { return (x + y) % 2 == 0; });
    HRGN both = CreateRegionFromBitmap(rows, 0x00FF00FF, 0);
    ASSERT_NE(both, nullptr);
    for (int x : {0, 998, 2998}) EXPECT_TRUE(::PtInRegion(both, x, 0)) << x;
    for (int x : {1, 997, 999, 1001, 2999}) EXPECT_TRUE(::PtInRegion(both, x, 1)) << x;
    for (int x : {1, 999, 2999}) EXPECT_FALSE(::PtInRegion(both, x, 0)) << x;
    for (int x : {0, 998, 1000, 2998}) EXPECT_FALSE(::PtInRegion(both, x, 1)) << x;
    EXPECT_EQ(RectCount(both), 3000);
    ::DeleteObject(both);
    ::DeleteObject(rows);
}

TEST(TDmbPopUpGeometry, LayoutModeOneButtons) {
    const struct { int w, h, bw, bh, count; RECT first, second; } rows[] = {
        // Two buttons of the default width in 516 pixels: 233 each, adjacent, 25 above the bottom.
        {516, 300, 0, 0, 2, {25, 212, 258, 275}, {258, 212, 491, 275}},
        {516, 300, 0, 0, 1, {25, 212, 491, 275}, {0, 0, 0, 0}},
        {576, 352, 200, 50, 2, {88, 277, 288, 327}, {288, 277, 488, 327}},
        {576, 352, 200, 50, 1, {188, 277, 388, 327}, {0, 0, 0, 0}},
        {400, 200, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        RECT a{}, b{};
        CPopUpDlg::LayoutButtons(r.w, r.h, r.bw, r.bh, r.count, &a, &b);
        const RECT* got[2] = {&a, &b};
        const RECT* want[2] = {&r.first, &r.second};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(got[i]->left, want[i]->left) << r.w << "/" << r.count << " #" << i;
            EXPECT_EQ(got[i]->top, want[i]->top) << r.w << "/" << r.count << " #" << i;
            EXPECT_EQ(got[i]->right, want[i]->right) << r.w << "/" << r.count << " #" << i;
            EXPECT_EQ(got[i]->bottom, want[i]->bottom) << r.w << "/" << r.count << " #" << i;
        }
    }
}

TEST(TDmbAdverts, PlacesPerScreenMode) {
    const struct { int mode; BOOL trip; RECT rc; int overlay; } rows[] = {
        {0, FALSE, {0, 82, 432, 324}, 2},  {1, TRUE, {0, 87, 404, 302}, 5},   {1, FALSE, {0, 87, 457, 342}, 1},
        {2, FALSE, {0, 61, 320, 240}, 0},  {3, FALSE, {0, 121, 640, 480}, 3}, {4, FALSE, {0, 121, 800, 480}, 4},
        {2, TRUE, {0, 61, 320, 240}, 0},
    };
    for (const auto& r : rows) {
        const AdvLayout l = AdvLayoutFor(r.mode, r.trip);
        EXPECT_EQ(l.nOverlay, r.overlay) << r.mode;
        EXPECT_TRUE(l.rcPicture.left == r.rc.left && l.rcPicture.top == r.rc.top && l.rcPicture.right == r.rc.right &&
                    l.rcPicture.bottom == r.rc.bottom)
            << r.mode << " " << r.trip;
    }
    const struct { int mode; RECT sq; } squares[] = {{0, {17, 56, 38, 77}}, {1, {18, 59, 42, 83}}, {2, {13, 42, 28, 57}},
                                                     {3, {26, 84, 59, 117}}, {4, {37, 84, 70, 117}}};
    for (const auto& s : squares) {
        RECT r{};
        ASSERT_TRUE(AdvAniSquare(s.mode, &r));
        EXPECT_TRUE(r.left == s.sq.left && r.top == s.sq.top && r.right == s.sq.right && r.bottom == s.sq.bottom) << s.mode;
    }
    RECT kept{1, 2, 3, 4};
    EXPECT_FALSE(AdvAniSquare(7, &kept));  // an unknown mode keeps the last square
    EXPECT_EQ(kept.left, 1);
}

TEST(TDmbAdverts, ListIsInCaseInsensitiveOrder) {
    std::vector<CString> list;
    for (const WCHAR* p : {u"\\SDMMC\\mapdata\\waydata\\B.png", u"\\SDMMC\\mapdata\\waydata\\a.png",
                           u"\\SDMMC\\mapdata\\waydata\\C.png"})
        InsertAdvPathSorted(&list, CString(p));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(std::u16string(list[0].GetString()), u"\\SDMMC\\mapdata\\waydata\\a.png");
    EXPECT_EQ(std::u16string(list[1].GetString()), u"\\SDMMC\\mapdata\\waydata\\B.png");
    EXPECT_EQ(std::u16string(list[2].GetString()), u"\\SDMMC\\mapdata\\waydata\\C.png");
}

}  // namespace
