// The main window in this test process: the bar keys and their time-out, the command table, the
// pages' first look at the points their layouts fix, the number pad, and the hand-over messages.
#include <gtest/gtest.h>

#include "vehiclelog/app/MainWnd.h"
#include "vehiclelog/app/NumPad.h"
#include "vehiclelog/app/PageLists.h"
#include "vehiclelog/app/tests/fixture.h"
#include "vehiclelog/app/tests/main_window_suite.h"

namespace {

using odotest::PixelBecomes;

// Drives the shared main window with messages and direct calls, then checks its page, its bar
// state or the pixels on the screen. A sent message has been handled when the call returns, while
// posted commands and painting need the Pump or PumpUntil that follows. Most tests walk a table
// whose rows run in order on the same window, so a row can depend on the section an earlier one
// opened. Several tests end by going back to page 1, because the window and its page outlive the
// test.
class MainWindow : public odotest::MainWindowSuite {
protected:
    // Messages still queued from the test before are handled first; then the bar focus is dropped.
    // The page itself is not reset here.
    void SetUp() override {
        wmtest::Pump(20);
        main->ClearFocusCtrl(main->FocusedCtrl());
    }
    // Posted, so the handler runs from the message loop inside Pump and not within this call. lp
    // carries a command's extra value, such as the item code 3 that goes with 2015.
    static void Command(int id, LPARAM lp = 0) {
        PostMessageW(main->Handle(), WM_COMMAND, static_cast<WPARAM>(id), lp);
        wmtest::Pump(60);
    }
    // Goes straight to the main window, whichever window holds the keyboard focus, and is handled
    // on return, so callers can check the result without pumping.
    static void Key(UINT vk) { SendMessageW(main->Handle(), WM_KEYDOWN, vk, 0); }
    // The page number travels in the low word and hi in the high word: page 15 with hi 1 is sent
    // as 0x1000F.
    static void Show(int page, int hi = 0, LPARAM value = 0) {
        SendMessageW(main->Handle(), WM_ODOLINE_SHOW_PAGE, static_cast<WPARAM>((hi << 16) | page), value);
        wmtest::Pump(30);
    }
};

// Has to run before any test that changes the section, since it checks the state the suite's
// set-up left.
TEST_F(MainWindow, StartsOnTheDashboardWithTheFirstBottomButton) {
    EXPECT_EQ(main->CurrentBottom(), 2002);
    EXPECT_NE(main->Page(), nullptr);
    EXPECT_TRUE(FindWindowW(kNumPadName, kNumPadName));
    // IsWindowVisible is also false for a null handle, so the line above first proves that the pad
    // exists and is merely hidden.
    EXPECT_FALSE(IsWindowVisible(FindWindowW(kNumPadName, kNumPadName)));
}

TEST_F(MainWindow, BarKeysMoveTheFocus) {
    Command(2005);  // the maintenance section: its strip shows
    // The bottom row wraps round, so Left from 2001 gives 2006. The strip's ends lead to 2000
    // instead: Left from 2007 and Right from 2009 both land there, and Left from 2000 goes back to
    // 2009. Up from 2000 lands on 2005, the section opened above.
    struct Case {
        int from;
        UINT vk;
        int to;
    } cases[] = {
        {2001, VK_LEFT, 2006}, {2006, VK_RIGHT, 2001}, {2003, VK_LEFT, 2002}, {2004, VK_RIGHT, 2005},
        {2002, VK_DOWN, 2000}, {2000, VK_UP, 2005},    {2007, VK_LEFT, 2000}, {2009, VK_RIGHT, 2000},
        {2008, VK_UP, 2000},   {2008, VK_LEFT, 2007},  {2000, VK_LEFT, 2009},
    };
    for (auto& c : cases) {
        main->ClearFocusCtrl(main->FocusedCtrl());
        main->SetFocusCtrl(c.from);
        Key(c.vk);
        EXPECT_EQ(main->FocusedCtrl(), c.to) << c.from << " key " << c.vk;
    }
    // Up from a bottom button enters the page from below: no bar focus remains.
    main->SetFocusCtrl(2004);
    Key(VK_UP);
    EXPECT_EQ(main->FocusedCtrl(), -1);
    EXPECT_EQ(main->Page()->Focus(), 401);  // the status list's last item with an empty list
}

TEST_F(MainWindow, FocusTimeOutRemembersAndTheNextKeyOnlyRestores) {
    main->SetFocusCtrl(2003);
    // The timer's message is sent by hand, so the test need not wait for the real time-out.
    SendMessageW(main->Handle(), WM_TIMER, kFocusTimer, 0);
    EXPECT_EQ(main->FocusedCtrl(), -1);
    EXPECT_EQ(main->RememberedCtrl(), 2003);
    // With nothing focused but 2003 remembered, the key is used up by bringing 2003 back; it does
    // not also move one step to the right.
    Key(VK_RIGHT);
    EXPECT_EQ(main->FocusedCtrl(), 2003);
    EXPECT_EQ(main->RememberedCtrl(), -1);
}

TEST_F(MainWindow, CommandsSwitchSectionsAndPages) {
    // The order of the rows matters, because 2010 and 2011 mean different pages in different
    // sections: 2011 opens page 8 after 2004 but page 10 after 2006. A tab of -1 marks a section
    // without a strip.
    struct Case {
        int id;
        int page, bottom, tab;
    } cases[] = {
        {2004, 5, 2004, 2010}, {2011, 8, 2004, 2011}, {2010, 5, 2004, 2010}, {2006, 7, 2006, 2010},
        {2011, 10, 2006, 2011}, {2005, 4, 2005, 2007}, {2008, 6, 2005, 2008}, {2009, 9, 2005, 2009},
        {2003, 2, 2003, 2012}, {2013, 3, 2003, 2013}, {2002, 1, 2002, -1}, {2001, 0, 2001, -1},
        {2014, 4, 2005, 2007},
    };
    for (auto& c : cases) {
        Command(c.id);
        EXPECT_EQ(main->PageId(), c.page) << "command " << c.id;
        EXPECT_EQ(main->CurrentBottom(), c.bottom) << "command " << c.id;
        EXPECT_EQ(main->CurrentTab(), c.tab) << "command " << c.id;
    }
    // Holds only straight after the loop, whose last row is 2014.
    EXPECT_EQ(main->FocusedCtrl(), 2005);  // 2014 focuses the maintenance button
    // 2015 goes through page 4 to the replacement form of the item.
    Command(2015, 3);
    // The window passes through page 4 before it reaches 17, so the test waits for the final page
    // and not for a fixed time.
    wmtest::PumpUntil([] { return main->PageId() == 17; });
    // Stops the test on a wrong page, as the cast below is valid only for page 17.
    ASSERT_EQ(main->PageId(), 17);
    EXPECT_EQ(static_cast<CReplaceEditPage*>(main->Page())->Record().code, 3);
    Command(2002);
}

TEST_F(MainWindow, PagesShowTheirFramesAtTheirPlaces) {
    // x and y are screen coordinates, and colour is what that point must show once the page has
    // drawn itself.
    struct Case {
        int page, hi;
        LPARAM value;
        int x, y;
        unsigned colour;
        const char* name;
    } cases[] = {
        {1, 0, 0, 400, 300, 0x000000, "dashboard"},  // the dashboard's own background (dark)
        {2, 0, 0, 600, 110, 0xC4C1BB, "vehicle"},     // the form's title bar
        {3, 0, 1, 500, 110, 0xC4C1BB, "item-list"},
        {4, 0, 1, 300, 300, 0x999999, "status"},      // RGB(153,153,153)
        {5, 0, 0, 640, 250, 0xDCDAD6, "fuel-calendar"},  // the page beside the month grid
        {6, 0, 0, 600, 200, 0xF6F5F2, "replace-history"},  // the detail frame
        {7, 0, 20120301, 640, 250, 0xDCDAD6, "expense-calendar"},
        {8, 0, 0, 390, 150, 0xC4C1BB, "fuel-list"},   // the header bar
        {9, 0, 0, 300, 250, 0xF6F5F2, "replace-list"},
        {10, 0, 0, 300, 200, 0xF6F5F2, "expense-list"},
        {11, 0, 0, 500, 250, 0x3C4450, "item-status"},
        {12, 0, 0, 300, 300, 0xF6F5F2, "fuel-record"},
        {13, 0, 0, 300, 300, 0xF6F5F2, "replace-record"},
        {14, 0, 0, 300, 300, 0xF6F5F2, "expense-record"},
        {15, 1, 0, 600, 110, 0xC4C1BB, "interval"},
        {16, 0, 0, 600, 110, 0xC4C1BB, "fuel-form"},
        {17, 0, -1, 600, 110, 0xC4C1BB, "replace-form"},
        {18, 0, 0, 600, 110, 0xC4C1BB, "expense-form"},
        {0, 0, 0, 300, 159, 0xA8A5A0, "settings"},    // the separator line
    };
    for (auto& c : cases) {
        Show(c.page, c.hi, c.value);
        // Many rows share a colour, 0xF6F5F2 above all, so without this check a page that failed
        // to open could pass on the pixels of the one before.
        ASSERT_EQ(main->PageId(), c.page);
        // The dark background is matched loosely: the mask keeps the top two bits of each channel,
        // so every channel must be below 64. 0x3F3F3F would pass and 0x404040 would not.
        if (c.colour == 0x000000)
            EXPECT_TRUE(wmtest::PumpUntil([&] { return (odotest::Pixel(c.x, c.y) & 0xC0C0C0) == 0; }, 5000)) << c.name;
        else
            EXPECT_TRUE(PixelBecomes(c.x, c.y, c.colour)) << c.name << " " << std::hex << odotest::Pixel(c.x, c.y);
        odotest::Shot(c.name);
    }
    // The status strip's divider and the menu bar are drawn over every page.
    EXPECT_FALSE(odotest::Near(odotest::Pixel(596, 15), odotest::Pixel(590, 15), 8));
    Show(1);
}

TEST_F(MainWindow, PageKeysMoveTheirHighlight) {
    // Each row opens a page, puts the highlight on from and presses one key. On page 8, Right
    // leads from 800 to 801 to 802, and once more gives kLeaveDown, as there is no item further
    // on.
    struct Case {
        int page, hi;
        LPARAM value;
        int from;
        UINT vk;
        int want;  // an item, or kLeaveUp / kLeaveDown
    } cases[] = {
        {0, 0, 0, 0, VK_DOWN, 2},          {0, 0, 0, 1, VK_LEFT, 0},         {0, 0, 0, 5, VK_DOWN, kLeaveDown},
        {0, 0, 0, 0, VK_UP, kLeaveUp},     {1, 0, 0, 100, VK_DOWN, kLeaveDown}, {1, 0, 0, 100, VK_LEFT, kLeaveUp},
        {2, 0, 0, 203, VK_RIGHT, 204},     {2, 0, 0, 204, VK_DOWN, kLeaveDown}, {2, 0, 0, 200, VK_DOWN, 201},
        {2, 0, 0, 200, VK_LEFT, 206},      {2, 0, 0, 201, VK_DOWN, 204},     {3, 0, 1, 302, VK_RIGHT, 300},
        {3, 0, 1, 300, VK_DOWN, 301},      {3, 0, 1, 301, VK_RIGHT, kLeaveDown}, {3, 0, 1, 302, VK_DOWN, 303},
        {4, 0, 1, 400, VK_DOWN, 401},      {4, 0, 1, 401, VK_UP, 400},       {4, 0, 1, 400, VK_LEFT, kLeaveUp},
        {5, 0, 0, 500, VK_DOWN, 501},      {5, 0, 0, 501, VK_RIGHT, 502},    {5, 0, 0, 502, VK_LEFT, 501},
        {5, 0, 0, 502, VK_DOWN, kLeaveDown}, {6, 0, 0, 600, VK_DOWN, 602},   {6, 0, 0, 601, VK_LEFT, 612},
        {6, 0, 0, 603, VK_RIGHT, 604},     {6, 0, 0, 612, VK_RIGHT, 601},    {8, 0, 0, 800, VK_RIGHT, 801},
        {8, 0, 0, 801, VK_LEFT, 800},      {8, 0, 0, 801, VK_RIGHT, 802},    {8, 0, 0, 802, VK_LEFT, 801},
        {8, 0, 0, 802, VK_RIGHT, kLeaveDown}, {9, 0, 0, 900, VK_UP, kLeaveUp}, {11, 0, 0, 1100, VK_RIGHT, 1101},
        {11, 0, 0, 1101, VK_RIGHT, kLeaveDown}, {12, 0, 0, 1200, VK_LEFT, 1203}, {12, 0, 0, 1204, VK_UP, 1203},
        {13, 0, 0, 1300, VK_LEFT, 1303},   {13, 0, 0, 1304, VK_RIGHT, 1305}, {13, 0, 0, 1302, VK_DOWN, 1301},
        {14, 0, 0, 1405, VK_DOWN, kLeaveDown}, {15, 1, 0, 1500, VK_LEFT, 1506}, {15, 1, 0, 1503, VK_RIGHT, 1504},
        {16, 0, 0, 1603, VK_LEFT, 1604},   {16, 0, 0, 1604, VK_UP, 1602},    {16, 0, 0, 1600, VK_LEFT, 1606},
        {17, 0, -1, 1700, VK_RIGHT, 1702}, {17, 0, -1, 1702, VK_DOWN, 1703}, {17, 0, -1, 1705, VK_LEFT, 1704},
        {18, 0, 0, 1802, VK_DOWN, 1803},   {18, 0, 0, 1805, VK_LEFT, 1804},  {18, 0, 0, 1800, VK_UP, kLeaveUp},
    };
    for (auto& c : cases) {
        Show(c.page, c.hi, c.value);
        ASSERT_EQ(main->PageId(), c.page);
        CPageBase* page = main->Page();
        wmtest::Pump(20);
        page->ClearFocusItem(-1);
        page->SetFocusItem(c.from);
        wmtest::Pump(20);
        // Makes sure the highlight really starts at from; otherwise a wrong start would look like
        // a wrong move.
        ASSERT_EQ(page->Focus(), c.from) << "page " << c.page;
        // The key goes to the page itself and not through the window, so the leave code it returns
        // can be compared directly.
        const int r = page->OnKeyDown(c.vk);
        wmtest::Pump(20);
        // A row that leaves the page is judged by the return value, the others by where the
        // highlight ends up.
        if (c.want == kLeaveUp || c.want == kLeaveDown) EXPECT_EQ(r, c.want) << "page " << c.page << " from " << c.from;
        else EXPECT_EQ(page->Focus(), c.want) << "page " << c.page << " from " << c.from << " key " << c.vk;
        page->ClearFocusItem(-1);
        // Takes the keyboard focus back before the next row replaces this page and its controls.
        SetFocus(main->Handle());
    }
    Show(1);
}

TEST_F(MainWindow, NumberPadRaisesOverTheFormAndTypesIntoTheBox) {
    Show(16);
    // The cast relies on page 16 being the current one, and the pointer is good only until Show(1)
    // at the end switches the page.
    auto* page = static_cast<CFuelEditPage*>(main->Page());
    wmtest::Pump(100);
    HWND amount = page->Box(1607)->Edit();
    ASSERT_TRUE(amount);
    // Giving the box the keyboard focus is what raises the pad; nothing here calls the pad
    // directly.
    SetFocus(amount);
    wmtest::Pump(50);
    HWND padWnd = FindWindowW(kNumPadName, kNumPadName);
    EXPECT_TRUE(IsWindowVisible(padWnd));
    EXPECT_TRUE(PixelBecomes(90, 375, 0x3C4450));  // a digit key's face
    // Keys 5, 0, 0, 0, 0 by the pad's commands (the pad types into the focused box).
    for (int id : {9904, 9909, 9909, 9909, 9909}) SendMessageW(padWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
    wmtest::Pump(50);
    // 9904 types a 5 and each of the four 9909 a 0, which makes 50000, held without a thousands
    // separator.
    EXPECT_EQ(page->Box(1607)->Value(), u"50000");
    // The box must keep the focus while the pad's keys are used, since the pad types into the
    // focused box and hides once the focus moves away.
    EXPECT_EQ(GetFocus(), amount);
    // The decimal point is off for an amount.
    odotest::Shot("numpad");
    SetFocus(main->Handle());
    wmtest::Pump(50);
    EXPECT_FALSE(IsWindowVisible(padWnd));
    EXPECT_EQ(page->Box(1607)->Value(), u"50000");
    Show(1);
}

// The screen's pixels of the mute cells (537,0)-(586,30).
std::vector<std::uint16_t> MuteCells() {
    std::vector<std::uint16_t> px, cells;
    // A failed or short read gives an empty list, which also keeps the indexing below inside the
    // 800 by 480 screen.
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800u * 480u) return cells;
    // The right and bottom edges are left out, so this copies 49 columns by 30 rows, 1470 pixels.
    // A row is 800 pixels long: (537,1) is at index 1337.
    for (int y = 0; y < 30; ++y)
        for (int x = 537; x < 586; ++x) cells.push_back(px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)]);
    return cells;
}

TEST_F(MainWindow, MuteBroadcastPicksTheStatusCells) {
    // Sets a known state first, so that the picture kept in sound is the unmuted one whatever came
    // before.
    SendMessageW(main->Handle(), WM_LAUN_MUTE_CHANGED, 0, 0);
    wmtest::Pump(50);
    const auto sound = MuteCells();
    SendMessageW(main->Handle(), WM_LAUN_MUTE_CHANGED, 7, 0);  // any non-zero value is muted
    EXPECT_EQ(main->Mute(), 1);
    // Mute() has changed by the time the sent message returns, but the repaint comes later and has
    // to be waited for.
    EXPECT_TRUE(wmtest::PumpUntil([&] { return MuteCells() != sound; }));
    SendMessageW(main->Handle(), WM_LAUN_MUTE_CHANGED, 0, 0);
    EXPECT_EQ(main->Mute(), 0);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return MuteCells() == sound; }));
}

TEST_F(MainWindow, HandOversFromAnotherProgramAreIgnored) {
    // This test process is not OdolinePlus.exe: its 2844 and 2845 are forged.
    const int before = g_MDataList.Count();
    SendMessageW(main->Handle(), WM_ODOLINE_INPUT_MAINT, 1500, 0);
    SendMessageW(main->Handle(), WM_ODOLINE_INPUT_FUEL, 1850, 0);
    wmtest::Pump(100);
    // A hand-over that was acted on could show up as a new record, an open refuelling window or a
    // written file, so all three are checked after the pump.
    EXPECT_EQ(g_MDataList.Count(), before);
    EXPECT_FALSE(FindWindowW(kInputFDataClass, nullptr));
    EXPECT_FALSE(odotest::fs::exists(odotest::Host("OdolinePlusData/M.DAT")));
}

TEST_F(MainWindow, CardRemovalOfAnotherDeviceIsIgnored) {
    // Only the remembered card's name counts; this device root has no card store, so the name is
    // empty and no notice at all closes the window.
    struct {
        // Laid out as the system's device notice: three 4-byte fields and then the name. The size
        // is 12 plus 16 bytes for eight 2-byte characters, and the name with its terminator takes
        // six of them.
        DWORD size, type, reserved;
        char16_t name[8];
    } notice{12 + 16, 3, 0, u"DSK2:"};
    // Sent and not posted, because lParam points at a local variable that must still exist while
    // the handler reads it.
    SendMessageW(main->Handle(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&notice));
    wmtest::Pump(50);
    EXPECT_TRUE(IsWindow(main->Handle()));
    EXPECT_FALSE(FindWindowW(u"SDCARDPOPUP", nullptr));
}

}  // namespace
