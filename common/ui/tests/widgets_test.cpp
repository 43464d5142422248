// The widgets in a small demo window driven through the window system: list paging, selection and
// taps, the pop-up's answers, keys and time-out, and the volume windows from touch to level.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/ui/EGDILib.h"
#include "common/ui/NIPVolumeWnd.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UBtn.h"
#include "common/ui/UListCtrl.h"
#include "common/ui/UiConfig.h"
#include "platform/core/devroot.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"

namespace {

using wmtest::Pump;
using wmtest::PumpUntil;

// The shared skin images the widgets load, drawn into this test's device root.
void InstallSkin() {
    std::vector<skin::Entry> list;
    std::string err;
    ASSERT_TRUE(skin::LoadCatalogue(SKIN_CATALOGUE, &list, &err)) << err;
    for (const auto& e : list) {
        std::string fold = skin::Fold(e.path);
        // rfind with position 0 can match only at the start, so this is a prefix test; the folded
        // path is compared, hence the lower-case prefix.
        if (fold.rfind("\\residentflash\\common\\", 0) != 0) continue;
        std::string host = skin::HostPath(wce::DeviceRoot(), e.path);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        ASSERT_TRUE(skin::WritePng(skin::Draw(e), host));
    }
}

// Both halves come from one WM_COMMAND wParam: the control's id in the low word and the
// notification code in the high word.
struct Cmd {
    UINT id, code;
};

// The demo window: records every WM_COMMAND and custom message it gets.
class CDemoWnd : public CWnd {
public:
    // Nothing clears these records, so counts add up over a whole test; the window is a fixture
    // member, so the next test starts with empty ones.
    std::vector<Cmd> cmds;
    std::vector<std::pair<UINT, WPARAM>> msgs;
    BOOL OnCommand(WPARAM wp, LPARAM) override {
        cmds.push_back({LOWORD(wp), static_cast<UINT>(wp >> 16)});
        return TRUE;
    }
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        // Messages outside 2000 to 3999 go unrecorded, but every message still reaches the base
        // class, which the command handling depends on.
        if (m >= 2000 && m < 4000) msgs.push_back({m, wp});
        return CWnd::WindowProc(m, wp, lp);
    }
    int Count(UINT id, UINT code) const {
        int n = 0;
        // Adds 1 for an entry where both id and code match.
        for (auto& c : cmds) n += c.id == id && c.code == code;
        return n;
    }
    bool Got(UINT m) const {
        for (auto& x : msgs)
            if (x.first == m) return true;
        return false;
    }
};

// The value -1 stands for "no call yet"; SetUp restores it because these globals outlive the
// fixture.
std::atomic<int> gPlayerCmd{-1}, gPlayerArg{-1};
LRESULT RecordPlayer(WPARAM wp, LPARAM lp) {
    gPlayerCmd = static_cast<int>(wp);
    gPlayerArg = static_cast<int>(lp);
    return 0;
}

// Takes screen coordinates and holds the touch for 40 ms, blocking the calling thread meanwhile.
// It does not wait for the result, so callers pump until the effect shows.
void Tap(int x, int y) {
    wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, x, y, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, x, y, 0);
}

// Reads one 16-bit pixel from a row-by-row copy of the screen, so (505, 305) is element 305 * 800
// + 505 = 244505. A failed read gives 0, which is also black, so compare with other colours. The
// point must lie within 800 x 480, as it is not checked.
uint16_t ScreenAt(int x, int y) {
    std::vector<uint16_t> px;
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800 * 480) return 0;
    return px[y * 800 + x];
}

class Widgets : public wmtest::ServerSuite {
protected:
    // The skin images are drawn once for the whole suite, after the base class has done its own
    // set-up.
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        InstallSkin();
    }
    void SetUp() override {
        // The window has no frame and starts at (0, 0), so positions of child windows inside it
        // are screen positions too, and the tests can tap them directly.
        ASSERT_TRUE(demo.CreateEx(0, nullptr, u"ui-demo", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
        ASSERT_TRUE(back.CreateEDC(nullptr, 800, 480, 16));
        back.FillSolidRect(0x202020);
        hu::ui::UiOptions().mainWindow = demo.m_hWnd;
        hu::ui::SetPlayerCtrlHook(RecordPlayer);
        gPlayerCmd = gPlayerArg = -1;
    }
    void TearDown() override {
        demo.DestroyWindow();
        // Cleared so that the shared options do not keep the handle of a destroyed window into the
        // next test.
        hu::ui::UiOptions().mainWindow = nullptr;
    }
    // A list of n one-text rows at (100, 60), six rows of 30 pixels.
    void MakeList(CUListCtrl& list, int n, int clickMode = 0) {
        LISTCTRLINFO info;
        // Six rows of 30 pixels fill the 180 pixel height of the window rectangle below (60 to
        // 240).
        for (int r = 0; r < 6; ++r) info.rcRows[r].SetRect(0, r * 30, 300, r * 30 + 30);
        info.nRows = 6;
        info.rcPosBar.SetRect(296, 0, 300, 180);
        info.rcPosBar.dwTag = 1;
        // Colours here are in COLORREF order with red in the low byte, so this is pure red and
        // reads back as 0xF800 in a 16-bit bitmap.
        info.crBar = 0x0000FF;
        info.nClickMode = clickMode;
        ASSERT_TRUE(list.SetListCtrlInfo(&info));
        RECT rc{100, 60, 400, 240};
        // The id 1500 is what the tests look for in the low word of the list's WM_COMMANDs.
        ASSERT_TRUE(list.Create(WS_VISIBLE, &rc, &demo, 1500, back.m_hDC));
        LCCOLUMN check{LCT_CHECK, 0, 30, 0}, text{LCT_TEXT, 30, 290, 0};
        list.InsertColumn(&check);
        list.InsertColumn(&text);
        for (int i = 0; i < n; ++i) {
            LCSUBITEM subs[2];
            subs[0].nImage = 0;
            subs[0].nValue = 0;
            // Row 3 gets a disabled check box, which the check box test relies on.
            subs[0].bDisabled = i == 3;
            subs[1].pszText = u"row";
            ASSERT_EQ(list.AddItem(subs, 2), i);
        }
    }
    CDemoWnd demo;
    CEDC back;
};

TEST_F(Widgets, ListPagingAndSelection) {
    // With six rows showing, the largest top index is the item count less 6: paging down from 22
    // of 25 would reach 28, is held at 24 and puts the top at 19. Line moves do not clamp: two
    // lines down from 28 of 30 would be 30, so the move is refused and 28 stays selected. Stepping
    // from 5 to 6 leaves the first page and scrolls the top to 1.
    struct Case {
        const char* name;
        int items, start;
        int (*op)(CUListCtrl&);
        // A result of -1 means that nothing moved; otherwise it is the new selection.
        int result, sel, top;
    } cases[] = {
        {"page down clamps to the last", 25, 22, [](CUListCtrl& l) { return l.PageDown(0); }, 24, 24, 19},
        {"page down at the last", 25, 24, [](CUListCtrl& l) { return l.PageDown(0); }, -1, 24, 19},
        {"page up clamps to the first", 25, 3, [](CUListCtrl& l) { return l.PageUp(0); }, 0, 0, 0},
        {"direct jump pages the top", 30, -1, [](CUListCtrl& l) { return l.SetCurSel(13, 0, 0, 1); }, 13, 13, 12},
        {"line down scrolls one row", 30, 5, [](CUListCtrl& l) { return l.MoveSelDown(1); }, 6, 6, 1},
        {"line up at the first", 30, 0, [](CUListCtrl& l) { return l.MoveSelUp(1); }, -1, 0, 0},
        {"line down onto the last", 30, 28, [](CUListCtrl& l) { return l.MoveSelDown(1); }, 29, 29, 24},
        {"line down at the last", 30, 29, [](CUListCtrl& l) { return l.MoveSelDown(1); }, -1, 29, 24},
        {"two lines down past the last", 30, 28, [](CUListCtrl& l) { return l.MoveSelDown(2); }, -1, 28, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case keeps the selection and top index of one case out of the
        // next.
        CUListCtrl list;
        MakeList(list, c.items);
        if (c.start >= 0) list.SetCurSel(c.start, 0, 0, 0);
        EXPECT_EQ(c.op(list), c.result);
        EXPECT_EQ(list.GetCurSel(), c.sel);
        EXPECT_EQ(list.GetTopIndex(), c.top);
        list.DestroyWindow();
    }
}

// Deleting a row while another is marked: the mark stays on its item (or goes with it), and the
// selection stays within the list.
TEST_F(Widgets, ListDeleteWhileARowIsMarked) {
    // In each case the list has ten rows. Deleting row 2 shifts a mark on 5 down to 4, while
    // deleting row 8 leaves it at 5. Deleting row 9 while it is selected pulls the selection back
    // to 8, the new last row. Index 10 is one past the end and changes nothing.
    struct Case {
        const char* name;
        int sel, mark, del;
        int markAfter, selAfter;
    } cases[] = {
        {"a row above the mark", 0, 5, 2, 4, 0},
        {"the first row", 0, 5, 0, 4, 0},
        {"the marked row", 0, 5, 5, -1, 0},
        {"a row below the mark", 0, 5, 8, 5, 0},
        {"the last row, marked and selected", 9, 9, 9, -1, 8},
        {"the last row, the mark above", 9, 2, 9, 2, 8},
        {"no such row", 0, 5, 10, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUListCtrl list;
        MakeList(list, 10);
        list.SetCurSel(c.sel, 0, 0, 0);
        ASSERT_EQ(list.SetMarkItem(c.mark, FALSE), c.mark);
        // Kept to compare identity, not just index. When the marked row itself is deleted the
        // pointer may no longer be used, hence the test of markAfter below.
        CULCItem* marked = list.GetItem(c.mark);
        list.DeleteItem(c.del, FALSE);
        EXPECT_EQ(list.GetMarkItem(), c.markAfter);
        if (c.markAfter >= 0) {
            EXPECT_EQ(list.GetItem(c.markAfter), marked);
        }
        EXPECT_EQ(list.GetCurSel(), c.selAfter);
        list.DestroyWindow();
    }
}

TEST_F(Widgets, ListPositionBarChecksAndItemMoves) {
    CUListCtrl list;
    MakeList(list, 20);
    // Reads the list's own bitmap, not the screen. Its rows are taken as stored bottom-up, so y =
    // 0 is the last row in memory. Column 297 lies inside the position bar (296 to 299), and a
    // pixel takes 2 bytes.
    auto barAt = [&](int y) {
        const BITMAP& bm = list.m_edcList.m_pEDC->m_bm;
        auto* row = static_cast<uint8_t*>(list.m_edcList.GetBits()) + (bm.bmHeight - 1 - y) * bm.bmWidthBytes;
        return *reinterpret_cast<uint16_t*>(row + 297 * 2);
    };
    list.SetCurSel(19, 0, 0, 0);
    EXPECT_EQ(barAt(0), 0xF800);    // the filled part reaches the bottom
    EXPECT_EQ(barAt(179), 0xF800);
    list.SetCurSel(0, 0, 0, 0);
    EXPECT_NE(barAt(0), 0xF800);    // nothing filled at the first item

    // A value of 2 is refused with -1 and leaves the box unchecked.
    EXPECT_EQ(list.SetCheck(1, 2, FALSE), -1);
    EXPECT_EQ(list.SetCheck(1, 1, FALSE), 1);
    EXPECT_EQ(list.GetCheck(1), 1);
    // The 1 returned is not the new state, which the next line shows to be 0.
    EXPECT_EQ(list.SetCheckState(1, 5, FALSE), 1);  // toggles
    EXPECT_EQ(list.GetCheck(1), 0);
    EXPECT_EQ(list.SetCheckState(3, 1, FALSE), -1);  // disabled check box
    EXPECT_EQ(list.GetCheck(3), 0);
    EXPECT_EQ(list.GetCheck(99), -1);
    list.SetCheck(5, 1, FALSE);
    list.SetCheck(7, 1, FALSE);
    CEPList checked;
    // Only 5 and 7 count, since item 1 was toggled back off. The entries are ints on the heap that
    // the caller has to delete, as the loop below does.
    EXPECT_EQ(list.GetCheckedItems(&checked), 2);
    EXPECT_EQ(*static_cast<int*>(checked.GetDataAt(1)), 7);
    while (checked.GetCount()) delete static_cast<int*>(checked.RemoveHead());

    // The mark follows its item when the selected item moves.
    list.SetCurSel(4, 0, 0, 0);
    list.SetMarkItem(4, TRUE);
    CULCItem* moved = list.GetItem(4);
    // Moving returns 1 on success and 0 when the item is already at the end, as the last item
    // shows below. The selection moves along with the item.
    EXPECT_EQ(list.MoveItemUp(), 1);
    EXPECT_EQ(list.GetItem(3), moved);
    EXPECT_EQ(list.GetCurSel(), 3);
    EXPECT_EQ(list.GetMarkItem(), 3);
    list.SetCurSel(19, 0, 0, 0);
    EXPECT_EQ(list.MoveItemDown(), 0);
    list.DestroyWindow();
}

TEST_F(Widgets, ListTapsConfirmInSingleClickMode) {
    CUListCtrl list;
    MakeList(list, 10, 1);
    Pump(100);
    // The y position is 60 + 60 + 15 = 135, the middle of the row with index 2.
    Tap(100 + 150, 60 + 2 * 30 + 15);  // third row
    // In this click mode a single tap is enough to bring the double-click notification.
    ASSERT_TRUE(PumpUntil([&] { return demo.Count(1500, LBN_DBLCLK) == 1; }));
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_GE(demo.Count(1500, LBN_SELCHANGE), 1);
    Tap(100 + 150, 60 + 4 * 30 + 15);
    // The count includes the first tap, so the second one makes it 2.
    ASSERT_TRUE(PumpUntil([&] { return demo.Count(1500, LBN_DBLCLK) == 2; }));
    EXPECT_EQ(list.GetCurSel(), 4);
    list.DestroyWindow();
}

TEST_F(Widgets, ButtonShowsPressedSkinAndClicks) {
    CEDC pressed;
    // An 8 x 8 bitmap is enough because the button stretches it over its whole 120 x 50 face,
    // including the corner sampled below.
    ASSERT_TRUE(pressed.CreateEDC(nullptr, 8, 8, 16));
    pressed.FillSolidRect(0x00FF00);  // green
    CUBtn btn;
    BTNTEXTITEM t{};
    t.pszText = u"OK";
    t.rc = RECT{0, 0, 120, 50};
    t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    t.crText[0] = 0xFFFFFF;
    btn.AddBtnText(&t);
    ASSERT_TRUE(btn.SetBtnEDC(UBE_PRESSED, &pressed, 1, STRETCH_PLAIN, 0));
    // The normal face cannot be set without a bitmap, while the disabled face can.
    EXPECT_FALSE(btn.SetBtnEDC(UBE_NORMAL, nullptr, 1, 0, 0));
    EXPECT_TRUE(btn.SetBtnEDC(UBE_DISABLED, nullptr, 1, 0, 0));
    RECT rc{500, 300, 620, 350};
    ASSERT_TRUE(btn.Create(0, &rc, &demo, 1600, back.m_hDC));
    Pump(100);
    // The sampled point is 5 pixels in from the corner, clear of the centred text. In 16 bits
    // 0x202020 becomes 4, 8 and 4 in the red, green and blue fields, which is 0x2104.
    EXPECT_EQ(ScreenAt(505, 305), 0x2104);  // the demo's background shows through
    wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, 505, 305, 0);
    // Full green fills the six middle bits, giving 0x07E0.
    ASSERT_TRUE(PumpUntil([&] { return ScreenAt(505, 305) == 0x07E0; }));
    wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, 505, 305, 0);
    ASSERT_TRUE(PumpUntil([&] { return demo.Count(1600, BN_CLICKED) == 1; }));
    EXPECT_EQ(ScreenAt(505, 305), 0x2104);
    // A press that ends outside posts nothing; a disabled button ignores the pointer.
    wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, 505, 305, 0);
    Pump(100);
    wce::wm::InjectInput(wce::wm::InjectKind::TouchMove, 700, 400, 0);
    wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, 700, 400, 0);
    // That a click does not come cannot be waited for, so the messages get 200 ms to deliver a
    // wrong one before the count is checked.
    Pump(200);
    EXPECT_EQ(demo.Count(1600, BN_CLICKED), 1);
    btn.EnableBtn(FALSE);
    Tap(505, 305);
    Pump(200);
    EXPECT_EQ(demo.Count(1600, BN_CLICKED), 1);
    btn.DestroyWindow();
}

// Runs a pop-up while a helper thread acts on it once it shows.
INT_PTR RunPopUp(CWnd* owner, int type, DWORD timeout, std::function<void()> act, CPopUpDlg** out = nullptr) {
    // Set before the dialog opens, because the helper thread finds the window by this title.
    hu::ui::UiOptions().popupTitle = u"ui-popup";
    CPopUpDlg dlg(owner);
    POPUPINFO info{};
    info.nType = type;
    info.nWidth = 100;  // ignored: always 576 x 352
    info.dwTimeout = timeout;
    dlg.SetPopUpInfo(u"Message", &info);
    // DoModal holds the calling thread until the dialog closes, so the input has to come from
    // another thread.
    std::thread helper([&] {
        HWND w = wmtest::WaitWindow(u"ui-popup");
        if (!w) return;
        wmtest::WaitUntil([&] { return ::IsWindowVisible(w) != FALSE; });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (act) act();
    });
    INT_PTR r = dlg.DoModal();
    // The helper uses act by reference, so it must finish before this function returns.
    helper.join();
    if (out) *out = nullptr;
    EXPECT_EQ(dlg.m_info.nWidth, 576);
    // Centred on the 800 pixel screen: (800 - 576) / 2 = 112.
    EXPECT_EQ(dlg.m_info.nLeft, 112);
    EXPECT_EQ(dlg.m_rcText.top, 53);  // one line of text
    return r;
}

TEST_F(Widgets, PopUpAnswersKeysAndTimeOut) {
    // The pause after the release lets one key take effect before the next, so that Enter meets
    // the focus already moved.
    auto key = [](UINT vk) {
        wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, vk);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, vk);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    // The last row has no action and a time-out of 300 ms, so there the dialog has to close by
    // itself.
    struct Case {
        const char* name;
        int type;
        DWORD timeout;
        std::function<void()> act;
        INT_PTR result;
    } cases[] = {
        {"two buttons, tap 확인 on the right", 1, 0, [] { Tap(400 + 131, 330 + 31); }, IDOK},
        {"two buttons, tap 취소 on the left", 1, 0, [] { Tap(138 + 131, 330 + 31); }, IDCANCEL},
        {"one 취소 button", 6, 0, [] { Tap(400, 361); }, IDCANCEL},
        {"Left moves the focus to 취소, Enter presses it", 1, 0, [&] { key(VK_LEFT); key(VK_RETURN); }, IDCANCEL},
        {"216 twice keeps 확인, Enter presses it", 1, 0, [&] { key(216); key(216); key(VK_RETURN); }, IDOK},
        {"time-out answers 확인", 0, 300, nullptr, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunPopUp(&demo, c.type, c.timeout, c.act), c.result);
        // All cases share one title, so the old window must be gone or the next helper could find
        // it instead of its own.
        PumpUntil([] { return ::FindWindowW(nullptr, u"ui-popup") == nullptr; }, 1000);
    }
}

TEST_F(Widgets, VolumeLevelsFromTouchPositions) {
    // A level of -1 means the point misses the control. The slider spans 20 levels over 320
    // pixels, 16 each, so y = 24 is level 20, 40 is 19 and 344 is 0; points above or below are
    // clamped, but x = 12 and 88 miss.
    struct S {
        int x, y, level;
    } slider[] = {{50, 24, 20}, {50, 40, 19}, {50, 344, 0}, {50, 400, 0}, {50, 10, 20}, {12, 100, -1}, {88, 100, -1}};
    for (auto& s : slider) EXPECT_EQ(CNIPVolumeWnd::LevelAt(s.x, s.y), s.level) << s.x << "," << s.y;
    // The bar reaches from x = 69 to 299, with 300 already outside, and accepts touches slightly
    // above its top edge, down to y = -2.
    S bar[] = {{69, 30, 0}, {80, 30, 1}, {299, 30, 20}, {300, 30, -1}, {100, -2, 2}, {100, -3, -1}, {100, 62, -1}};
    for (auto& s : bar) EXPECT_EQ(CNIPVolumeWnd3::LevelAt(s.x, s.y), s.level) << s.x << "," << s.y;
    // The widths match 231 * level / 20 rounded down: 11.55 gives 11 and 115.5 gives 115.
    EXPECT_EQ(CNIPVolumeWnd3::FilledWidth(1), 11);
    EXPECT_EQ(CNIPVolumeWnd3::FilledWidth(10), 115);
    EXPECT_EQ(CNIPVolumeWnd3::FilledWidth(20), 231);
}

TEST_F(Widgets, VolumeBarTouchSendsTheLevelAndHidesItself) {
    CNIPVolumeWnd3 bar;
    ASSERT_TRUE(bar.Create(&demo, 162, 400, 1700));
    bar.ShowWindow(SW_SHOW);
    // Levels are held within 0 to 20, so 25 becomes 20 and -3 becomes 0.
    bar.SetVolume(25);
    EXPECT_EQ(bar.m_nLevel, 20);
    bar.SetVolume(-3);
    EXPECT_EQ(bar.m_nLevel, 0);
    Pump(100);
    // The point (80, 30) within the bar is level 1, the argument expected below.
    Tap(162 + 80, 400 + 30);
    ASSERT_TRUE(PumpUntil([] { return gPlayerCmd == PLAYER_CMD_SETVOLUME; }));
    EXPECT_EQ(gPlayerArg, 1);
    EXPECT_EQ(bar.m_nLevel, 0);  // redrawn only when the owner sets the level
    Tap(162 + 367 + 24, 400 + 34);  // plus
    ASSERT_TRUE(PumpUntil([] { return gPlayerCmd == PLAYER_CMD_VOLUP; }));
    // Five seconds without use hide the bar and tell the main window.
    ASSERT_TRUE(PumpUntil([&] { return demo.Got(WM_NIPVOL3_HIDDEN); }, 7000));
    EXPECT_FALSE(bar.IsWindowVisible());
    bar.DestroyWindow();
}

TEST_F(Widgets, VolumeSliderTouchAndNavigation) {
    CNIPVolumeWnd slider;
    ASSERT_TRUE(slider.Create(&demo, 600, 20, 1701));
    slider.ShowVolume(SW_SHOW);
    EXPECT_EQ(slider.m_btn[2].GetImgIdx(), 0);  // muted look until the owner says otherwise
    slider.SetMute(FALSE);
    EXPECT_EQ(slider.m_btn[2].GetImgIdx(), 1);
    Pump(100);
    // The point (50, 40) within the slider is level 19. Unlike the bar, the slider takes the new
    // level into m_nLevel itself.
    Tap(600 + 50, 20 + 40);
    ASSERT_TRUE(PumpUntil([&] { return demo.Got(WM_NIPVOL_SETLEVEL); }));
    EXPECT_EQ(slider.m_nLevel, 19);
    slider.SetBtnFocus(0);
    // The wait's result is dropped on purpose of no check here; the comparison that follows
    // reports the actual id if the time runs out.
    PumpUntil([&] { return slider.m_nFocusId == IDC_VOL_PLUS; }, 1000);
    EXPECT_EQ(slider.m_nFocusId, static_cast<UINT>(IDC_VOL_PLUS));
    EXPECT_TRUE(slider.MoveFocus(VK_UP));  // 904: leave
    ASSERT_TRUE(PumpUntil([&] { return demo.Got(WM_NIPVOL_LEAVE); }));
    EXPECT_TRUE(slider.MoveFocus(VK_DOWN));
    PumpUntil([&] { return slider.m_nFocusId == IDC_VOL_MINUS; }, 1000);
    EXPECT_EQ(slider.m_nFocusId, static_cast<UINT>(IDC_VOL_MINUS));
    // A key the slider does not handle is answered with FALSE.
    EXPECT_FALSE(slider.MoveFocus('A'));
    EXPECT_TRUE(slider.MoveFocus(VK_LEFT));  // 903: hide
    // The window is already hidden when MoveFocus returns, while the message to the demo window is
    // waited for.
    EXPECT_FALSE(slider.IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return demo.Got(WM_NIPVOL_HIDDEN); }));
    slider.DestroyWindow();
}

}  // namespace
