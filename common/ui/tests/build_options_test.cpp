// The library's build switches (hu::ui::UiOptions) a program may turn on, each beside the default:
// the list's click mode 2 and top-row adjustment, buttons limited to styles 0-6 and owning their
// texts, the pop-up giving its answer button the focus back and reporting its end, the volume bar's
// hide message and the slider window's geometry.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/NIPVolumeWnd.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UBtn.h"
#include "common/ui/UListCtrl.h"
#include "common/ui/UiConfig.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"

namespace {

using wmtest::Pump;
using wmtest::PumpUntil;

class CRecorderWnd : public CWnd {
public:
    struct Cmd {
        UINT id, code;
    };
    std::vector<Cmd> cmds;
    std::vector<std::pair<UINT, WPARAM>> msgs;
    BOOL OnCommand(WPARAM wp, LPARAM) override {
        cmds.push_back({LOWORD(wp), static_cast<UINT>(wp >> 16)});
        return TRUE;
    }
    // kTakeFocus: the window takes the keyboard focus (on its own thread).
    static constexpr UINT kTakeFocus = 3999;
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        if (m == kTakeFocus) ::SetFocus(m_hWnd);
        if (m >= 2000 && m < 3999) msgs.push_back({m, wp});
        return CWnd::WindowProc(m, wp, lp);
    }
    int Count(UINT id, UINT code) const {
        int n = 0;
        for (auto& c : cmds) n += c.id == id && c.code == code;
        return n;
    }
    int Got(UINT m) const {
        int n = 0;
        for (auto& x : msgs) n += x.first == m;
        return n;
    }
};

void Tap(int x, int y) {
    wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, x, y, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, x, y, 0);
}

void Key(UINT vk) {
    wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, vk);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, vk);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

uint16_t ScreenAt(int x, int y) {
    std::vector<uint16_t> px;
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800 * 480) return 0;
    return px[y * 800 + x];
}

class BuildOptions : public wmtest::ServerSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(main.CreateEx(0, nullptr, u"ui-build", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
        ASSERT_TRUE(back.CreateEDC(nullptr, 800, 480, 16));
        back.FillSolidRect(0x202020);
        saved = hu::ui::UiOptions();
        hu::ui::UiOptions().mainWindow = main.m_hWnd;
    }
    void TearDown() override {
        main.DestroyWindow();
        hu::ui::UiOptions() = saved;
    }
    // A list of n rows at (100, 60), six rows of 30 pixels.
    void MakeList(CUListCtrl& list, int n, int clickMode) {
        LISTCTRLINFO info;
        for (int r = 0; r < 6; ++r) info.rcRows[r].SetRect(0, r * 30, 300, r * 30 + 30);
        info.nRows = 6;
        info.nClickMode = clickMode;
        ASSERT_TRUE(list.SetListCtrlInfo(&info));
        RECT rc{100, 60, 400, 240};
        ASSERT_TRUE(list.Create(WS_VISIBLE, &rc, &main, 1500, back.m_hDC));
        LCCOLUMN text{LCT_TEXT, 0, 290, 0};
        list.InsertColumn(&text);
        for (int i = 0; i < n; ++i) {
            LCSUBITEM sub;
            sub.pszText = u"row";
            list.AddItem(&sub, 1);
        }
    }
    CRecorderWnd main;
    CEDC back;
    hu::ui::Options saved;
};

TEST_F(BuildOptions, ListTopRowAdjustment) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "adjusting" : "default");
        hu::ui::UiOptions().listUpdateAdjustsTop = on;
        // Ten rows, rows 4-9 shown; rows 8 and 9 go: the page shows rows 2-7.
        CUListCtrl list;
        MakeList(list, 10, 0);
        list.SetCurSel(9, 0, 0, 0);
        ASSERT_EQ(list.GetTopIndex(), 4);
        list.DeleteItem(9, FALSE);
        list.DeleteItem(8, FALSE);
        list.UpdateList(TRUE, TRUE);
        EXPECT_EQ(list.GetTopIndex(), 2);
        // A selection just below the page scrolls it by one row when redrawn.
        list.SetCurSel(0, 0, 0, 0);
        ASSERT_EQ(list.GetTopIndex(), 0);
        list.m_nCurSel = 6;
        list.UpdateList(TRUE, TRUE);
        EXPECT_EQ(list.GetTopIndex(), on ? 1 : 0);
        list.DestroyWindow();
    }
}

TEST_F(BuildOptions, ListClickModeTwoConfirmsEveryRelease) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "click mode 2 known" : "default");
        hu::ui::UiOptions().listClickMode2 = on;
        main.cmds.clear();
        CUListCtrl list;
        MakeList(list, 3, 2);
        Pump(100);
        Tap(250, 60 + 5 * 30 + 10);  // below the last of three rows, inside the list
        // What comes is awaited; where nothing may come, the pump runs a while to let a wrong one show.
        if (on)
            PumpUntil([&] { return main.Count(1500, LBN_DBLCLK) > 0; });
        else
            Pump(400);
        EXPECT_EQ(main.Count(1500, LBN_DBLCLK), on ? 1 : 0);
        Tap(250, 60 + 1 * 30 + 10);  // a row: one release, one activation
        if (on)
            PumpUntil([&] { return main.Count(1500, LBN_DBLCLK) > 1; });
        else
            Pump(400);
        EXPECT_EQ(main.Count(1500, LBN_DBLCLK), on ? 2 : 0);
        list.DestroyWindow();
    }
}

TEST_F(BuildOptions, ButtonStyleSevenSilentWhereTheBuildStopsAtSix) {
    CEDC face;
    ASSERT_TRUE(face.CreateEDC(nullptr, 8, 8, 16));
    face.FillSolidRect(0x00FF00);
    for (int maxStyle : {7, 6}) {
        SCOPED_TRACE(maxStyle);
        hu::ui::UiOptions().btnMaxStyle = maxStyle;
        main.cmds.clear();
        CUBtn btn;
        btn.SetBtnEDC(UBE_NORMAL, &face, 1, 0, 0);
        RECT rc{500, 300, 620, 350};
        ASSERT_TRUE(btn.Create(7, &rc, &main, 1600, back.m_hDC));
        btn.UpdateBtn(TRUE);
        if (maxStyle == 7)
            PumpUntil([&] { return ScreenAt(505, 305) == 0x07E0; });
        else
            Pump(150);
        const bool drawn = ScreenAt(505, 305) == 0x07E0;
        EXPECT_EQ(drawn, maxStyle == 7);
        Tap(505, 305);
        if (maxStyle == 7)
            PumpUntil([&] { return main.Count(1600, BN_CLICKED) > 0; });
        else
            Pump(400);
        EXPECT_EQ(main.Count(1600, BN_CLICKED), maxStyle == 7 ? 1 : 0);
        EXPECT_EQ(main.Count(1600, BN_SETFOCUS), maxStyle == 7 ? 1 : 0);
        btn.DestroyWindow();
    }
}

// A button that owns its texts keeps drawing them after the caller's buffer is gone (an address
// sanitizer build reports the read otherwise).
TEST_F(BuildOptions, ButtonsOwnTheirTexts) {
    hu::ui::UiOptions().btnAlwaysOwnText = true;
    CUBtn btn;
    auto text = std::make_unique<std::u16string>(u"Volume 12");
    BTNTEXTITEM t{};
    t.pszText = text->c_str();
    t.rc = RECT{0, 0, 120, 50};
    t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    t.crText[0] = 0xFFFFFF;
    t.bOwned = FALSE;
    ASSERT_EQ(btn.AddBtnText(&t), 0);
    text.reset();
    RECT rc{500, 300, 620, 350};
    ASSERT_TRUE(btn.Create(6, &rc, &main, 1601, back.m_hDC));
    btn.UpdateBtn(TRUE);
    EXPECT_TRUE(btn.SetBtnText(0, u"Volume 13"));
    btn.UpdateBtn(TRUE);
    btn.DestroyWindow();
}

// A two-button pop-up in a build that restores its answer's focus: Left picks 취소, Up keeps it,
// losing and regaining activation keeps it, timer 100 gives it back; the end is reported.
TEST_F(BuildOptions, PopUpRestoresTheAnswerFocusAndReportsItsEnd) {
    hu::ui::UiOptions().popupTitle = u"ui-build-popup";
    hu::ui::UiOptions().popupRestoresFocus = true;
    hu::ui::UiOptions().popupDestroyedMessage = 2135;
    CPopUpDlg dlg(&main);
    POPUPINFO info{};
    info.nType = POPUP_OKCANCEL;
    dlg.SetPopUpInfo(u"Message", &info);
    HWND cancel = nullptr, cancelFocused = nullptr, afterActivation = nullptr, afterTimer = nullptr;
    std::thread helper([&] {
        HWND w = wmtest::WaitWindow(u"ui-build-popup");
        if (!w) return;
        struct Closer {  // the pop-up ends whatever the checks found
            HWND w;
            ~Closer() { ::PostMessageW(w, WM_COMMAND, IDC_POPUP_CANCEL, 0); }
        } closer{w};
        wmtest::WaitUntil([&] { return ::IsWindowVisible(w) != FALSE; });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Key(VK_LEFT);
        Key(VK_UP);
        cancel = dlg.m_btn[0].m_hWnd;
        wmtest::WaitUntil([&] { return ::GetFocus() == cancel; });  // the keys taken
        cancelFocused = ::GetFocus();
        // Another window takes the focus: the box's owner stands in for it, enabled for the moment
        // (disabled under its box it takes none).
        auto focusElsewhere = [&] {
            ::EnableWindow(main.m_hWnd, TRUE);
            ::SendMessageW(main.m_hWnd, CRecorderWnd::kTakeFocus, 0, 0);
            const bool taken = ::GetFocus() == main.m_hWnd;
            ::EnableWindow(main.m_hWnd, FALSE);
            return taken;
        };
        if (!focusElsewhere()) return;
        ::SendMessageW(w, WM_ACTIVATE, WA_INACTIVE, 0);
        ::SendMessageW(w, WM_ACTIVATE, WA_ACTIVE, 0);
        wmtest::WaitUntil([&] { return ::GetFocus() == cancel; });
        afterActivation = ::GetFocus();
        if (!focusElsewhere()) return;
        ::SetTimer(w, CPopUpDlg::kFocusTimer, 1, nullptr);
        wmtest::WaitUntil([&] { return ::GetFocus() == cancel; });
        afterTimer = ::GetFocus();
        Tap(138 + 131, 330 + 31);  // 취소
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    helper.join();
    EXPECT_EQ(dlg.m_nFocus, 0);
    EXPECT_EQ(cancelFocused, cancel);
    EXPECT_EQ(cancelFocused, afterActivation);
    EXPECT_EQ(cancelFocused, afterTimer);
    EXPECT_TRUE(PumpUntil([&] { return main.Got(2135) == 1; }));
}

TEST_F(BuildOptions, VolumeBarHideMessage) {
    for (UINT msg : {WM_NIPVOL3_HIDDEN, WM_NIPVOL_HIDDEN}) {
        hu::ui::UiOptions().volumeBarHiddenMessage = msg;
        main.msgs.clear();
        CNIPVolumeWnd3 bar;
        ASSERT_TRUE(bar.Create(&main, 162, 400, 1700));
        bar.ShowWindow(SW_SHOW);
        bar.HideVolume();
        EXPECT_TRUE(PumpUntil([&] { return main.Got(msg) == 1; })) << msg;
        bar.DestroyWindow();
    }
}

TEST_F(BuildOptions, SliderGeometry) {
    SliderGeometry wide;
    wide.width = 200;
    wide.height = 416;
    wide.bandLeft = 16;
    wide.bandRight = 104;
    struct Case {
        int x, y, level;
    } cases[] = {{17, 24, 20}, {103, 39, 20}, {50, 40, 19}, {50, 344, 0}, {16, 100, -1}, {104, 100, -1}};
    for (const auto& c : cases) EXPECT_EQ(CNIPVolumeWnd::LevelAt(wide, c.x, c.y), c.level) << c.x << "," << c.y;
    CNIPVolumeWnd slider;
    slider.m_geom = wide;
    slider.m_geom.plus = RECT{117, 8, 187, 88};
    ASSERT_TRUE(slider.Create(&main, 600, 0, 1702));
    RECT rc{};
    slider.GetClientRect(&rc);
    EXPECT_EQ(rc.right, 200);
    EXPECT_EQ(rc.bottom, 416);
    slider.m_btn[0].GetWindowRect(&rc);
    EXPECT_EQ(rc.left, 600 + 117);
    slider.DestroyWindow();
}

// The four-argument text change (the settings program's remote page relabels its keys with it):
// an own copy replaces and frees the previous own copy, a borrowed pointer frees it too, an unknown
// index changes nothing; redrawing after the caller's buffers are gone reads only the button's
// copies (an address sanitizer build reports the read or the leak otherwise).
TEST_F(BuildOptions, SetBtnTextOwnsOrBorrowsAndRedraws) {
    CUBtn btn;
    BTNTEXTITEM t{};
    t.pszText = u"F1";
    t.rc = RECT{0, 0, 120, 50};
    t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    t.crText[0] = 0xFFFFFF;
    t.bOwned = TRUE;
    ASSERT_EQ(btn.AddBtnText(&t), 0);
    RECT rc{500, 300, 620, 350};
    ASSERT_TRUE(btn.Create(0, &rc, &main, 1602, back.m_hDC));
    {
        auto first = std::make_unique<std::u16string>(u"DMB");
        EXPECT_EQ(btn.SetBtnText(0, first->c_str(), 1, 1), 0);
        auto second = std::make_unique<std::u16string>(u"Video");
        EXPECT_EQ(btn.SetBtnText(0, second->c_str(), 1, 0), 0);
    }
    btn.UpdateBtn(TRUE);
    static const char16_t kBorrowed[] = u"Borrowed";
    EXPECT_EQ(btn.SetBtnText(0, kBorrowed, 0, 1), 0);
    EXPECT_EQ(btn.SetBtnText(1, u"none", 1, 1), -1);
    EXPECT_EQ(btn.SetBtnText(-1, u"none", 1, 1), -1);
    btn.UpdateBtn(TRUE);
    btn.DestroyWindow();
}

// A list sub-item with its own font draws its text in it on a plain row; the selected row keeps
// the list's selection font, and a sub-item without one draws as it always did.
TEST_F(BuildOptions, ListSubItemFontOnPlainRowsOnly) {
    HFONT big = hu::ui::MakeFont(-28, FW_NORMAL), normal = hu::ui::MakeFont(-16, FW_NORMAL);
    auto rowPixels = [](CUListCtrl& list, int row) {
        std::vector<COLORREF> px;
        for (int y = row * 30; y < row * 30 + 30; ++y)
            for (int x = 0; x < 290; x += 2) px.push_back(::GetPixel(list.m_edcList.m_hDC, x, y));
        return px;
    };
    auto build = [&](CUListCtrl& list, const std::vector<HFONT>& fonts) {
        LISTCTRLINFO info;
        for (int r = 0; r < 6; ++r) info.rcRows[r].SetRect(0, r * 30, 300, r * 30 + 30);
        info.nRows = 6;
        ASSERT_TRUE(list.SetListCtrlInfo(&info));
        RECT rc{100, 60, 400, 240};
        ASSERT_TRUE(list.Create(WS_VISIBLE, &rc, &main, 1503, back.m_hDC));
        list.SetListFont(normal);
        LCCOLUMN text{LCT_TEXT, 0, 290, 0};
        list.InsertColumn(&text);
        for (HFONT f : fonts) {
            LCSUBITEM sub;
            sub.pszText = u"Row text";
            sub.crNormal = 0xFFFFFF;
            sub.hFont = f;
            list.AddItem(&sub, 1);
        }
        list.SetCurSel(0, 0, 0, 0);
        list.UpdateList(FALSE, TRUE);
    };
    CUListCtrl withFonts, without;
    build(withFonts, {big, nullptr, big});
    build(without, {nullptr, nullptr, nullptr});
    EXPECT_NE(rowPixels(withFonts, 2), rowPixels(withFonts, 1)) << "the own font was not used";
    EXPECT_EQ(rowPixels(withFonts, 1), rowPixels(without, 1));
    EXPECT_EQ(rowPixels(withFonts, 0), rowPixels(without, 0)) << "the selected row changed its font";
    withFonts.DestroyWindow();
    without.DestroyWindow();
    ::DeleteObject(big);
    ::DeleteObject(normal);
}

}  // namespace
