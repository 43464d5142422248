// The pop-ups over an owner window, acted on by a "user" thread: each one's frame at its place, its
// result, its keys; and the mends: a date pop-up ended without an answer, a page gone while its
// question was open, a file that cannot be written, the mileage raised without lowering it.
#include <gtest/gtest.h>

#include "vehiclelog/app/CTypePopup.h"
#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/DatePopup.h"
#include "vehiclelog/app/FDataPopup.h"
#include "vehiclelog/app/FuelInputPage.h"
#include "vehiclelog/app/InfoPopup.h"
#include "vehiclelog/app/InputFDataPopup.h"
#include "vehiclelog/app/MTypePopup.h"
#include "vehiclelog/app/MainWnd.h"
#include "vehiclelog/app/NumPad.h"
#include "vehiclelog/app/OilPopup.h"
#include "vehiclelog/app/PageLists.h"
#include "vehiclelog/app/RDataPopup.h"
#include "vehiclelog/app/SdCardPopup.h"
#include "vehiclelog/app/YesNoPopup.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"
#include "vehiclelog/app/tests/fixture.h"
#include "vehiclelog/app/tests/main_window_suite.h"

namespace {

using odotest::Near;
using odotest::Pixel;
using odotest::WithUser;
using odotest::WaitFor;

constexpr unsigned kEdge = 0xFF4100, kFill = 0x293039;

// Waits for the pop-up's frame at (x, y) on the screen, keeps a screenshot, then posts the command.
std::function<void(HWND)> LookThenCommand(int x, int y, unsigned colour, const std::string& name, WPARAM command,
                                          bool* seen) {
    return [=](HWND w) {
        *seen = WaitFor([&] { return Near(Pixel(x, y), colour); }, 10000);
        odotest::Shot(name);
        PostMessageW(w, WM_COMMAND, command, 0);
    };
}

// The focus mark hides after ten seconds without a key and the first key then only brings it back.
// Tests that act with keys hide it at once (the timer's message, posted) and bring it back first, so
// the time a loaded machine takes between the pop-up's start and the keys decides nothing.
void FocusBack(HWND w) {
    PostMessageW(w, WM_TIMER, kFocusTimer, 0);
    PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
}

class Popups : public odotest::MainWindowSuite {
protected:
    static HWND Owner() { return main->Handle(); }
    static void Show(int page, int hi = 0, LPARAM value = 0) {
        SendMessageW(main->Handle(), WM_ODOLINE_SHOW_PAGE, static_cast<WPARAM>((hi << 16) | page), value);
        wmtest::Pump(30);
    }
};

TEST_F(Popups, SmallOnesShowTheirFrameAndEndWithTheirResult) {
    bool seen = false;
    EXPECT_EQ(WithUser(u"CHECKPOPUP", [] { return ShowCheckPopup(Owner()); },
                       LookThenCommand(112, 67, kEdge, "check", 9500, &seen)),
              1);
    EXPECT_TRUE(seen);
    EXPECT_EQ(WithUser(u"CDATAPOPUP", [] { return ShowCDataPopup(Owner()); },
                       LookThenCommand(300, 120, kFill, "cdata", 9500, &seen)),
              1);
    EXPECT_TRUE(seen);
    EXPECT_EQ(WithUser(u"YESNOPOPUP", [] { return ShowYesNoPopup(Owner(), 75); },
                       LookThenCommand(112, 67, kEdge, "yesno", 9601, &seen)),
              kNo);
    EXPECT_TRUE(seen);
    EXPECT_EQ(WithUser(u"YESNOPOPUP", [] { return ShowYesNoPopup(Owner(), -1); },
                       LookThenCommand(300, 120, kFill, "yesno-empty", 9600, &seen)),
              kYes);
    FDataItem f = vlog::EmptyFDataItem();
    f.date = 20120305;
    f.amount = 54000;
    f.odometer = 12000;
    EXPECT_EQ(WithUser(u"FDATAPOPUP", [&] { return ShowFDataPopup(Owner(), f); },
                       LookThenCommand(300, 120, kFill, "fdata", 9500, &seen)),
              1);
    RDataItem r = vlog::EmptyRDataItem();
    r.code = 3;
    r.date = 20120305;
    r.cost = 70000;
    EXPECT_EQ(WithUser(u"RDATAPOPUP", [&] { return ShowRDataPopup(Owner(), r); },
                       LookThenCommand(300, 120, kFill, "rdata", 9500, &seen)),
              1);
    EXPECT_EQ(WithUser(u"CHECKPOPUP", [] { return ShowSaveFailPopup(Owner()); },
                       LookThenCommand(300, 120, kFill, "save-failed", 9500, &seen)),
              1);
    EXPECT_EQ(WithUser(u"SDCARDPOPUP", [] { return ShowSdCardPopup(Owner()); },
                       LookThenCommand(2, 2, kEdge, "sdcard", 9500, &seen)),
              1);
    EXPECT_TRUE(seen);
}

// One line of words a pop-up draws: the text, its rectangle in the pop-up, font size (a line wider
// than the rectangle at it is looked for at the size at which it fits), colour, and whether it is
// centred (else left-aligned); all single-line and vertically centred over the fill.
struct Words {
    std::u16string text;
    RECT rc;
    int size;
    COLORREF colour;
    bool centred;
};

std::u16string Label(int n) { return TextOf(n) + u" :"; }

// Checks every line of words on the screen while the pop-up at (x, y) is shown, then posts command.
std::function<void(HWND)> ReadThenCommand(int x, int y, const std::vector<Words>& words, WPARAM command) {
    return [=](HWND w) {
        for (const Words& l : words) {
            const RECT at{l.rc.left + x, l.rc.top + y, l.rc.right + x, l.rc.bottom + y};
            const UINT format = (l.centred ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE;
            const auto shown = odotest::ShowsTextSoon(at, l.text, l.size, l.colour, kPopupFill, format);
            EXPECT_TRUE(shown) << wce::ToUtf8(l.text) << " at " << l.rc.left << "," << l.rc.top;
            if (!shown) odotest::Shot("words-" + std::to_string(l.rc.left) + "-" + std::to_string(l.rc.top));
        }
        PostMessageW(w, WM_COMMAND, command, 0);
    };
}

// The words of each pop-up, from the text table, where the pop-up draws them; the notice of a
// missing input (56, 57) among them, which an empty table entry left blank.
TEST_F(Popups, PopupsDrawTheirWords) {
    const COLORREF white = 0xFFFFFF, grey = 0xB0ACA9;
    EXPECT_EQ(WithUser(u"CHECKPOPUP", [] { return ShowCheckPopup(Owner()); },
                       ReadThenCommand(111, 66,
                                       {{TextOf(56), Rc(138, 69, 438, 113), 23, white, true},
                                        {TextOf(57), Rc(58, 136, 518, 176), 17, grey, true}},
                                       kOkButtonId)),
              1);
    EXPECT_EQ(WithUser(u"CDATAPOPUP", [] { return ShowCDataPopup(Owner()); },
                       ReadThenCommand(111, 66, {{TextOf(158), Rc(138, 69, 438, 113), 21, white, true}}, kOkButtonId)),
              1);
    EXPECT_EQ(WithUser(u"CHECKPOPUP", [] { return ShowSaveFailPopup(Owner()); },
                       ReadThenCommand(111, 66,
                                       {{TextOf(46), Rc(138, 69, 438, 113), 23, white, true},
                                        {TextOf(50), Rc(28, 136, 548, 176), 17, grey, true}},
                                       kOkButtonId)),
              1);
    EXPECT_EQ(WithUser(u"YESNOPOPUP", [] { return ShowYesNoPopup(Owner(), 116); },
                       ReadThenCommand(111, 66, {{TextOf(116), Rc(138, 69, 438, 113), 23, white, true}}, 9601)),
              kNo);
    EXPECT_EQ(WithUser(u"SDCARDPOPUP", [] { return ShowSdCardPopup(Owner()); },
                       ReadThenCommand(0, 0,
                                       {{TextOf(151), Rc(224, 120, 742, 188), 30, white, false},
                                        {TextOf(152), Rc(58, 208, 742, 248), 20, grey, true}},
                                       kOkButtonId)),
              1);

    // The record pop-ups: title, labels (each ending before its value begins) and values.
    FDataItem f = vlog::EmptyFDataItem();
    f.date = 20120305;
    f.amount = 54000;
    f.odometer = 12000;
    const std::u16string month = wce::Format(u"%.02f", static_cast<double>(g_FDataList.MonthEfficiency(2012, 3))) + TextOf(33);
    EXPECT_EQ(WithUser(u"FDATAPOPUP", [&] { return ShowFDataPopup(Owner(), f); },
                       ReadThenCommand(111, 66,
                                       {{TextOf(132), Rc(199, 18, 379, 58), 23, white, true},
                                        {u"2012년 03월 05일", Rc(130, 106, 530, 134), 20, white, false},
                                        {u"54,000" + TextOf(34), Rc(130, 134, 530, 162), 20, white, false},
                                        {u"약 12,000" + TextOf(35), Rc(170, 162, 570, 190), 20, white, false},
                                        {month, Rc(130, 228, 530, 256), 20, white, false},
                                        {Label(86), Rc(31, 106, 130, 134), 19, grey, false},
                                        {Label(83), Rc(31, 134, 130, 162), 19, grey, false},
                                        {Label(31), Rc(31, 162, 170, 190), 19, grey, false},
                                        {Label(40), Rc(31, 200, 130, 228), 19, grey, false},
                                        {Label(134), Rc(31, 228, 130, 256), 19, grey, false}},
                                       kOkButtonId)),
              1);
    RDataItem r = vlog::EmptyRDataItem();
    r.code = 3;
    r.date = 20120305;
    r.cost = 70000;
    r.odometer = 40000;
    r.nextDue = 120000;
    EXPECT_EQ(WithUser(u"RDATAPOPUP", [&] { return ShowRDataPopup(Owner(), r); },
                       ReadThenCommand(111, 66,
                                       {{TextOf(133), Rc(199, 18, 379, 58), 23, white, true},
                                        {ShortItemName(3), Rc(130, 106, 530, 134), 20, white, false},
                                        {u"70,000" + TextOf(34), Rc(409, 134, 573, 162), 20, white, false},
                                        {u"120,000" + TextOf(35), Rc(170, 226, 570, 254), 20, white, false},
                                        {Label(112), Rc(31, 106, 130, 134), 19, grey, false},
                                        {Label(126), Rc(31, 134, 130, 162), 19, grey, false},
                                        {Label(138), Rc(309, 134, 409, 162), 19, grey, false},
                                        {Label(31), Rc(31, 170, 170, 198), 19, grey, false},
                                        {Label(136), Rc(31, 198, 130, 226), 19, grey, false},
                                        {Label(137), Rc(31, 226, 170, 254), 19, grey, false}},
                                       kOkButtonId)),
              1);
}

// Each label of the record pop-ups ends (with a few pixels to spare) before its value begins: a
// longer wording would run under the value.
TEST_F(Popups, RecordPopupLabelsEndBeforeTheirValues) {
    struct Case {
        const char* popup;
        int text, labelLeft, valueLeft;
    } cases[] = {
        {"FDATAPOPUP", 86, 31, 130},  {"FDATAPOPUP", 83, 31, 130},  {"FDATAPOPUP", 31, 31, 170},
        {"FDATAPOPUP", 40, 31, 130},  {"FDATAPOPUP", 134, 31, 130}, {"RDATAPOPUP", 112, 31, 130},
        {"RDATAPOPUP", 126, 31, 130}, {"RDATAPOPUP", 138, 309, 409}, {"RDATAPOPUP", 31, 31, 170},
        {"RDATAPOPUP", 136, 31, 130}, {"RDATAPOPUP", 137, 31, 170},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateSkinFont(kSkinFace, 19, FW_NORMAL);
    HGDIOBJ old = SelectObject(dc, font);
    for (const auto& c : cases) {
        const std::u16string label = Label(c.text);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size));
        EXPECT_LE(c.labelLeft + size.cx + 4, c.valueLeft) << c.popup << " text " << c.text << " " << wce::ToUtf8(label);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST_F(Popups, CheckPopupKeysAndTimeOut) {
    // Ten seconds without a key take the focus look away; the first key brings it back, Enter
    // down and up then closes with 1.
    int r = WithUser(u"CHECKPOPUP", [] { return ShowCheckPopup(Owner()); }, [](HWND w) {
        PostMessageW(w, WM_TIMER, kFocusTimer, 0);
        PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);  // restores the look only
        PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(w, WM_KEYUP, VK_RETURN, 0);
    });
    EXPECT_EQ(r, 1);
    // Arrows move between the two answers; Enter takes the highlighted one.
    r = WithUser(u"YESNOPOPUP", [] { return ShowYesNoPopup(Owner(), 75); }, [](HWND w) {
        FocusBack(w);
        PostMessageW(w, WM_KEYDOWN, VK_LEFT, 0);
        PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(w, WM_KEYUP, VK_RETURN, 0);
    });
    EXPECT_EQ(r, kNo);
}

TEST_F(Popups, ItemTypeAndOptionPopupsReturnTheChoice) {
    bool seen = false;
    // Normal mode, preselected 14: confirming returns 14; key 214 confirms as well.
    EXPECT_EQ(WithUser(u"CTYPEPOPUP", [] { return ShowCTypePopup(Owner(), 14, 0); },
                       LookThenCommand(2, 2, kEdge, "ctype", kCTypeConfirm, &seen)),
              14);
    EXPECT_EQ(WithUser(u"CTYPEPOPUP", [] { return ShowCTypePopup(Owner(), 6, 1); },
                       [](HWND w) { PostMessageW(w, WM_KEYUP, kKeyConfirm, 0); }),
              6);
    EXPECT_EQ(WithUser(u"OILPOPUP", [] { return ShowOilPopup(Owner(), 2); },
                       LookThenCommand(2, 2, kEdge, "oil", 9200, &seen)),
              2);
    // The expense type: text 61 reopens on its own option; an empty box under "other" gives text 62.
    EXPECT_EQ(WithUser(u"MTYPEPOPUP", [] { return ShowMTypePopup(Owner(), TextOf(61)) == TextOf(61) ? 1 : 0; },
                       LookThenCommand(2, 2, kEdge, "mtype", 9300, &seen)),
              1);
    EXPECT_EQ(WithUser(u"MTYPEPOPUP", [] { return ShowMTypePopup(Owner(), TextOf(62)) == TextOf(62) ? 1 : 0; },
                       [](HWND w) { PostMessageW(w, WM_COMMAND, 9300, 0); }),
              1);
    EXPECT_EQ(WithUser(u"MTYPEPOPUP", [] { return ShowMTypePopup(Owner(), u"주유소 세차") == u"주유소 세차" ? 1 : 0; },
                       [](HWND w) { PostMessageW(w, WM_COMMAND, 9300, 0); }),
              1);
}

TEST_F(Popups, DatePopupEndedWithoutAnAnswerKeepsTheOldDate) {
    // Closed another way (2): the caller keeps its date.
    EXPECT_EQ(WithUser(u"DATEPOPUP", [] { return static_cast<int>(PickDate(Owner(), 20120315)); },
                       [](HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); }),
              20120315);
    // A day picked, then the month changed: confirming returns the pick.
    bool seen = false;
    EXPECT_EQ(WithUser(u"DATEPOPUP", [] { return ShowDatePopup(Owner(), 20120315); },
                       [&](HWND w) {
                           seen = WaitFor([] { return Near(Pixel(2, 2), kEdge); });
                           odotest::Shot("date");
                           PostMessageW(w, WM_COMMAND, 9403, 20);
                           PostMessageW(w, WM_COMMAND, 9402, 0);
                           PostMessageW(w, WM_COMMAND, 9400, 0);
                       }),
              20120320);
    EXPECT_TRUE(seen);
}

TEST_F(Popups, DatePopupKeysMoveTheCursorAndPickADay) {
    // From the 15th: right to the 16th, Enter picks it, 214 confirms.
    EXPECT_EQ(WithUser(u"DATEPOPUP", [] { return ShowDatePopup(Owner(), 20120315); },
                       [](HWND w) {
                           FocusBack(w);
                           PostMessageW(w, WM_KEYDOWN, VK_RIGHT, 0);
                           PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
                           PostMessageW(w, WM_KEYUP, VK_RETURN, 0);
                           PostMessageW(w, WM_KEYUP, kKeyConfirm, 0);
                       }),
              20120316);
    // Down twice from the 15th to the 29th, then a week on leaves for the confirm button: Enter there
    // confirms the date it was opened with.
    EXPECT_EQ(WithUser(u"DATEPOPUP", [] { return ShowDatePopup(Owner(), 20120315); },
                       [](HWND w) {
                           FocusBack(w);
                           for (int i = 0; i < 3; ++i) PostMessageW(w, WM_KEYDOWN, VK_DOWN, 0);
                           PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
                           PostMessageW(w, WM_KEYUP, VK_RETURN, 0);
                       }),
              20120315);
    // Opened without a date, confirming before a day is picked only shows the check pop-up.
    EXPECT_EQ(WithUser(u"DATEPOPUP", [] { return ShowDatePopup(Owner(), 0); },
                       [](HWND w) {
                           PostMessageW(w, WM_COMMAND, 9400, 0);
                           HWND check = nullptr;
                           if (WaitFor([&] { return (check = FindWindowW(u"CHECKPOPUP", nullptr)) != nullptr; }))
                               PostMessageW(check, WM_COMMAND, 9500, 0);
                           WaitFor([] { return FindWindowW(u"CHECKPOPUP", nullptr) == nullptr; });
                           PostMessageW(w, WM_COMMAND, 9403, 9);
                           PostMessageW(w, WM_COMMAND, 9400, 0);
                       }) %
                  100,
              9);
}

TEST_F(Popups, FirstStartPopupStoresTheCheckBox) {
    g_SettingData.hidePopup = 0;
    bool seen = false;
    EXPECT_EQ(WithUser(u"INFOPOPUP", [] { return ShowInfoPopup(Owner()); },
                       [&](HWND w) {
                           seen = WaitFor([] { return Near(Pixel(2, 2), kEdge); });
                           odotest::Shot("info");
                           PostMessageW(w, WM_LBUTTONDOWN, 0, static_cast<LPARAM>((330 << 16) | 300));
                           PostMessageW(w, WM_LBUTTONUP, 0, static_cast<LPARAM>((100 << 16) | 700));  // released outside: still toggles
                           PostMessageW(w, WM_COMMAND, 9101, 0);
                       }),
              1);
    EXPECT_TRUE(seen);
    EXPECT_EQ(g_SettingData.hidePopup, 1);
    CSettingData stored;
    stored.Load();
    EXPECT_EQ(stored.hidePopup, 1);
    g_SettingData.hidePopup = 0;
    g_SettingData.Save(0);
}

TEST_F(Popups, PageGoneWhileItsQuestionIsOpenIsNotTouched) {
    Show(2);
    auto* page = static_cast<CCarInfoPage*>(main->Page());
    wmtest::Pump(100);
    page->Box(206)->SetText(u"Car", FALSE);
    page->Box(211)->SetInt(500, FALSE);
    page->Box(208)->SetText(u"12.000", FALSE);
    WithUser(u"OILPOPUP", [] { SendMessageW(main->Handle(), WM_COMMAND, 202, 0); return 0; },
             [](HWND w) { PostMessageW(w, WM_COMMAND, 9200, 0); });
    ASSERT_EQ(page->FuelType(), 0);
    // Save asks; meanwhile the window switches to page 1, which deletes page 2; then yes.
    WithUser(
        u"YESNOPOPUP", [] { SendMessageW(main->Handle(), WM_COMMAND, 204, 0); return 0; },
        [](HWND w) {
            PostMessageW(main->Handle(), WM_ODOLINE_SHOW_PAGE, 1, 0);
            WaitFor([] { return main->PageId() == 1; });
            PostMessageW(w, WM_COMMAND, 9600, 0);
        });
    EXPECT_EQ(main->PageId(), 1);
    EXPECT_FALSE(odotest::fs::exists(odotest::Host("OdolinePlusData/I.DAT")));
}

TEST_F(Popups, VehicleInformationIsNeverLeftWithAnEmptyMileage) {
    Show(2);
    auto* page = static_cast<CCarInfoPage*>(main->Page());
    wmtest::Pump(100);
    page->Box(206)->SetText(u"Mine", FALSE);
    page->Box(208)->SetText(u"12.000", FALSE);
    page->Box(211)->SetText(u"", FALSE);
    // The leave check asks, and with yes refuses an empty mileage: the check pop-up, page 2 stays.
    int asked = 0;
    std::thread user([&] {
        HWND w = nullptr;
        if (WaitFor([&] { return (w = FindWindowW(u"YESNOPOPUP", nullptr)) != nullptr; })) {
            ++asked;
            PostMessageW(w, WM_COMMAND, 9600, 0);
        }
        if (WaitFor([&] { return (w = FindWindowW(u"CHECKPOPUP", nullptr)) != nullptr; })) {
            ++asked;
            PostMessageW(w, WM_COMMAND, 9500, 0);
        }
    });
    SendMessageW(main->Handle(), WM_COMMAND, 2004, 0);
    user.join();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(main->PageId(), 2);
    EXPECT_FALSE(odotest::fs::exists(odotest::Host("ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT")));
    page->Box(206)->SetText(g_IData.Item().name, FALSE);  // nothing changed any more
    page->Box(208)->SetText(u"", FALSE);
    page->Box(211)->SetInt(-1, FALSE);
    SendMessageW(main->Handle(), WM_COMMAND, 2004, 0);
    EXPECT_EQ(main->PageId(), 5);
    SendMessageW(main->Handle(), WM_COMMAND, 2002, 0);
}

TEST_F(Popups, AFileThatCannotBeWrittenIsReadAgainAndSaid) {
    // M.DAT is a folder: the write fails; the store is read again and the notice shows.
    odotest::fs::create_directories(odotest::Host("OdolinePlusData/M.DAT"));
    Show(18);
    auto* page = static_cast<CExpenseFormPage*>(main->Page());
    wmtest::Pump(100);
    page->Box(1808)->SetInt(3000, FALSE);
    bool seen = false;
    WithUser(u"CHECKPOPUP", [] { SendMessageW(main->Handle(), WM_COMMAND, 1805, 0); return 0; },
             LookThenCommand(300, 120, kFill, "save-failed-page", 9500, &seen));
    EXPECT_TRUE(seen);
    EXPECT_EQ(g_MDataList.Count(), 0);
    EXPECT_EQ(main->PageId(), 18);  // the form stays for another try
    odotest::fs::remove_all(odotest::Host("OdolinePlusData/M.DAT"));
    Show(1);
}

TEST_F(Popups, MileageIsRaisedButNeverLowered) {
    // The daemon stored 5000 meanwhile; the program still holds 1000.
    std::uint32_t km = 5000;
    vlog::WriteMileage(km);
    EXPECT_TRUE(CFuelInputPage::RaiseMileage(3000));
    std::uint32_t stored = 0;
    ASSERT_EQ(vlog::ReadMileage(&stored), vlog::ReadResult::Ok);
    EXPECT_EQ(stored, 5000u);
    EXPECT_EQ(g_MileData.Mileage(), 5000u);
    EXPECT_TRUE(CFuelInputPage::RaiseMileage(9000));
    ASSERT_EQ(vlog::ReadMileage(&stored), vlog::ReadResult::Ok);
    EXPECT_EQ(stored, 9000u);
    odotest::fs::remove(odotest::Host("ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT"));
    g_MileData.Load();
}

TEST_F(Popups, RefuellingWindowDrawsItsStatusStripAndEndsOnItsClose) {
    bool seen = false;
    int r = WithUser(kInputFDataClass, [] { return ShowInputFDataPopup(nullptr, 1850); }, [&](HWND w) {
        // The form's title bar and the strip's divider.
        seen = WaitFor([] { return Near(Pixel(600, 110), 0xC4C1BB); });
        odotest::Shot("refuelling");
        PostMessageW(w, WM_KEYUP, kKeyConfirm, 0);  // 214 closes like the close button
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(r, 1);
}

}  // namespace
