// The reminder dialog on the screen: its frame, grid and texts at their places (each text compared
// with the same text drawn apart in the same face), the rows of the first two reminders, the count
// of further ones, the overrun colour that stays on, and the answers of its buttons and of a close.
#include <gtest/gtest.h>

#include <thread>

#include "common/ui/EDC.h"
#include "common/ui/UiConfig.h"
#include "vehiclelog/services/daemon/DeamonDefs.h"
#include "vehiclelog/services/daemon/OdolinePlus_Deamon_SparePopup_Dlg.h"
#include "vehiclelog/services/tests/services_support.h"

namespace {

using namespace svctest;

constexpr int kLeft = 112, kTop = 64;  // the dialog centred on the 800 x 480 screen
constexpr unsigned kWhiteRgb = 0xFFFFFF;

// The mileage and the item count the reminder store sees.
struct Source : IMaintenanceSource {
    std::uint32_t km = 0;
    DWORD items = 32;
    BOOL Mileage(std::uint32_t* out) override {
        *out = km;
        return TRUE;
    }
    DWORD ItemCount() override { return items; }
    BOOL ItemAt(DWORD, DWORD*, int*, DWORD*) override { return FALSE; }
};

// SpareInfo.dat with one record per (code, interval) of items without replacement.
void SeedSpareInfo(const std::vector<std::pair<int, int>>& items) {
    std::vector<SpareInfoRecord> records;
    for (auto [code, interval] : items) {
        SpareInfoRecord r{};
        r.Build(code, interval, interval, interval);
        r.base2 = interval;
        records.push_back(r);
    }
    WriteRecords(Host(COdolinePlus_Deamon_SpareinfoData::FilePath()), records);
}

// The text drawn alone, as the dialog draws it, against the panel: its 565 pixels over the rect.
std::vector<std::uint16_t> Reference(const WCHAR* text, int points, RECT rc, COLORREF colour, UINT format) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    CEDC edc;
    HDC screen = GetDC(nullptr);
    edc.CreateEDC(screen, 576, 352);
    ReleaseDC(nullptr, screen);
    edc.FillSolidRect(0x393029);
    HFONT font = hu::ui::MakeFont(points * hu::ui::ScreenDpiY() / 72, FW_NORMAL);
    HGDIOBJ old = SelectObject(edc.m_hDC, font);
    SetBkMode(edc.m_hDC, TRANSPARENT);
    SetTextColor(edc.m_hDC, colour);
    DrawTextW(edc.m_hDC, text, -1, &rc, format);
    SelectObject(edc.m_hDC, old);
    DeleteObject(font);
    std::vector<std::uint16_t> out;
    for (int y = rc.top; y < rc.top + h; ++y)
        for (int x = rc.left; x < rc.left + w; ++x) {
            COLORREF c = GetPixel(edc.m_hDC, x, y);
            out.push_back(static_cast<std::uint16_t>(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) |
                                                     (GetBValue(c) >> 3)));
        }
    return out;
}

// Pixels of the dialog's rect on the screen that differ from the reference.
int Differing(const WCHAR* text, int points, RECT rc, COLORREF colour, UINT format) {
    std::vector<std::uint16_t> ref = Reference(text, points, rc, colour, format), px;
    if (!wce::wm::ReadScreen(false, &px)) return -1;
    int n = 0;
    std::size_t i = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x, ++i)
            if (px[static_cast<std::size_t>(y + kTop) * 800 + static_cast<std::size_t>(x + kLeft)] != ref[i]) ++n;
    return n;
}

int TextPixels(RECT rc, unsigned rgb) {
    return CountNear(RECT{rc.left + kLeft, rc.top + kTop, rc.right + kLeft, rc.bottom + kTop}, rgb, 40);
}

constexpr UINT kCentred = 5 | DT_NOCLIP;
constexpr UINT kRow = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
const RECT kCountLine{4, 199, 572, 223};
const RECT kName1{99, 112, 287, 134}, kState1{297, 112, 485, 134}, kName2{99, 154, 287, 176}, kState2{297, 154, 485, 176};

class SparePopup : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        ServerSuite::SetUpTestSuite();
        std::string out;
        ASSERT_EQ(Ctl({"init"}, &out), 0) << out;  // the skin's pop-up buttons
    }

    // Runs the dialog over the reminders of `mileage`; `user` acts once it is on the screen.
    INT_PTR Run(std::uint32_t mileage, const std::function<void(HWND)>& user) {
        Source src;
        src.km = mileage;
        spare.Check(src);
        COdolinePlus_Deamon_SparePopup_Dlg dlg;
        dlg.SetSpareInfo(&spare);
        std::thread t([&] {
            HWND w = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (w = FindWindowW(u"#32770", nullptr)) != nullptr; }));
            // On the screen: its frame colour in the corner, the panel inside.
            ASSERT_TRUE(WaitFor([] { return Near(Pixel(kLeft + 1, kTop + 1), Rgb(0x41FF)); }));
            user(w);
        });
        INT_PTR r = dlg.DoModal();
        t.join();
        return r;
    }

    void Tap(int x, int y) {
        wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, x, y, 0);
        wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, x, y, 0);
    }

    COdolinePlus_Deamon_SpareinfoData spare;
};

TEST_F(SparePopup, OneReminderDueOneWhiteRowNoCount) {
    SeedSpareInfo({{3, 10000}});
    INT_PTR r = Run(10200, [&](HWND w) {
        EXPECT_EQ(spare.PendingCount(), 1);
        // Frame, panel and the grid's two-pixel lines at the dialog's coordinates.
        EXPECT_TRUE(Near(Pixel(kLeft + 2, kTop + 200), Rgb(0x41FF)));
        EXPECT_TRUE(Near(Pixel(kLeft + 573, kTop + 200), Rgb(0x41FF)));
        EXPECT_TRUE(Near(Pixel(kLeft + 20, kTop + 60), Rgb(0x393029)));
        EXPECT_TRUE(Near(Pixel(kLeft + 150, kTop + 69), Rgb(0x231C18)));
        EXPECT_TRUE(Near(Pixel(kLeft + 150, kTop + 70), Rgb(0x56483E)));
        EXPECT_TRUE(Near(Pixel(kLeft + 287, kTop + 120), Rgb(0x231C18)));
        EXPECT_TRUE(Near(Pixel(kLeft + 288, kTop + 120), Rgb(0x56483E)));
        EXPECT_TRUE(Near(Pixel(kLeft + 150, kTop + 187), Rgb(0x231C18)));
        // The texts, each as drawn apart.
        EXPECT_EQ(Differing(u"정비 주기 알림", 22, RECT{4, 25, 568, 51}, 0xFFFFFF, kCentred), 0);
        EXPECT_EQ(Differing(u"안전한 운행을 위하여 상기 항목을 참고하시기 바랍니다.", 20, RECT{4, 228, 568, 250}, 0xFFFFFF,
                            kCentred),
                  0);
        EXPECT_EQ(Differing(u"항목명", 18, RECT{91, 74, 287, 96}, 0xFFFFFF, kCentred), 0);
        EXPECT_EQ(Differing(u"정비주기", 18, RECT{289, 74, 485, 96}, 0xFFFFFF, kCentred), 0);
        EXPECT_EQ(Differing(u"타이밍벨트", 18, kName1, 0xFFFFFF, kRow), 0);
        EXPECT_EQ(Differing(u"정비 주기 도래", 18, kState1, 0xFFFFFF, kRow), 0);
        EXPECT_EQ(TextPixels(kName2, kWhiteRgb), 0);
        EXPECT_EQ(TextPixels(kCountLine, Rgb(0x4EFF)), 0);
        EXPECT_EQ(TextPixels(kCountLine, kWhiteRgb), 0);
        // The buttons' labels over the normal button image, both on their faces, the first one
        // carrying the focus mark from the start.
        EXPECT_GT(TextPixels(RECT{26, 266, 288, 329}, kWhiteRgb), 50);
        EXPECT_GT(TextPixels(RECT{288, 266, 550, 329}, kWhiteRgb), 20);
        constexpr unsigned kFace = 0x3C4450, kMark = 0xFF6918;
        EXPECT_TRUE(WaitFor([] { return Near(Pixel(kLeft + 26, kTop + 297), kMark, 40); })) << "no focus mark on the first answer";
        EXPECT_FALSE(Near(Pixel(kLeft + 288 + 1, kTop + 297), kMark, 40)) << "a focus mark on the second answer too";
        EXPECT_TRUE(Near(Pixel(kLeft + 26 + 10, kTop + 297), kFace)) << std::hex << Pixel(kLeft + 36, kTop + 297);
        EXPECT_TRUE(Near(Pixel(kLeft + 288 + 10, kTop + 297), kFace)) << std::hex << Pixel(kLeft + 298, kTop + 297);
        Shot("reminder-one");
        // "닫기": cancel.
        Tap(kLeft + 419, kTop + 297);
        (void)w;
    });
    EXPECT_EQ(r, IDCANCEL);
}

TEST_F(SparePopup, FourRemindersTwoRowsCountAndTheOverrunColourStays) {
    // At 10200 km: 8000 km overrun (kind 2), 11000 km ahead (kind 0), 10000 km due (kind 1), 7000 km
    // overrun past its last window (kind 2).
    SeedSpareInfo({{7, 8000}, {2, 11000}, {0, 10000}, {18, 7000}});
    INT_PTR r = Run(10200, [&](HWND) {
        ASSERT_EQ(spare.PendingCount(), 4);
        EXPECT_EQ(spare.Pending(3).code, 18);
        EXPECT_EQ(Differing(u"브레이크패드", 18, kName1, 0x4EFF, kRow), 0);
        EXPECT_EQ(Differing(u"약 2200초과", 18, kState1, 0x4EFF, kRow), 0);
        // The second row is kind 0, still in the overrun colour.
        EXPECT_EQ(Differing(u"점화플러그/케이블", 18, kName2, 0x4EFF, kRow), 0);
        EXPECT_EQ(Differing(u"약 800남음", 18, kState2, 0x4EFF, kRow), 0);
        EXPECT_EQ(Differing(u"외 2건", 20, kCountLine, 0x4EFF, kCentred), 0);
        Shot("reminder-four");
        Tap(kLeft + 157, kTop + 297);  // "스마트 차계부 실행"
    });
    EXPECT_EQ(r, IDOK);
}

TEST_F(SparePopup, CodeNinetyNineIsOtherAndACloseAnswersCancel) {
    SeedSpareInfo({{18, 10000}});  // code 99 as the daemon stores it
    INT_PTR r = Run(14000, [&](HWND w) {
        ASSERT_EQ(spare.PendingCount(), 1);
        EXPECT_EQ(Differing(u"기타", 18, kName1, 0x4EFF, kRow), 0);
        EXPECT_EQ(Differing(u"약 4000초과", 18, kState1, 0x4EFF, kRow), 0);
        PostMessageW(w, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, IDCANCEL);
}

TEST_F(SparePopup, NamesAndStatesOfTheTable) {
    struct Case {
        int code;
        const char16_t* name;
    } names[] = {{0, u"엔진오일관련"}, {3, u"타이밍벨트"}, {13, u"에바크리닝"}, {17, u"연료필터"},
                 {18, u"기타"},       {99, u"기타"},     {19, u""},           {-1, u""}};
    for (const Case& c : names) EXPECT_EQ(std::u16string(COdolinePlus_Deamon_SparePopup_Dlg::ConsumableName(c.code)), c.name);
    struct State {
        PendingReminder p;
        const char16_t* text;
    } states[] = {{{3, 1500, 0}, u"약 1500남음"}, {{3, 0, 1}, u"정비 주기 도래"}, {{3, 4000, 2}, u"약 4000초과"},
                  {{3, 7, 5}, u"값 없음"},        {{3, 7, -1}, u"값 없음"}};
    for (const State& s : states) {
        WCHAR out[64];
        COdolinePlus_Deamon_SparePopup_Dlg::StateText(s.p, out, 64);
        EXPECT_EQ(std::u16string(out), s.text);
    }
}

}  // namespace
