// The viewer's dialogs, made modeless over a window server: the folder browser's listing rules at
// the root, on the card and in a folder, its start folder, going up and in, choosing, and a card
// coming in while the root is shown; the options dialog stepping clamped values and writing only
// values of their rows; the tips page's check.
#include <filesystem>
#include <functional>
#include <fstream>

#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/windowing/control.h"
#include "players/picture/DlgHelp.h"
#include "players/picture/DlgOption.h"
#include "players/picture/PhotinoLogic.h"
#include "players/picture/UFileDialog.h"
#include "players/picture/tests/frame_harness.h"

namespace fs = std::filesystem;
using namespace phototest;

namespace {

std::string Card(const char* name) { return wce::SystemDir() + "/cards/" + name; }

void Touch(const std::string& path, std::size_t bytes = 1) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// The screen's colour at (x, y) as 0xRRGGBB (its 16 bits widened), 0xFFFFFFFF when unreadable.
unsigned ScreenPixel(int x, int y) {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(true, &px) || px.size() < 800u * 480u) return 0xFFFFFFFFu;
    const std::uint16_t p = px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
    const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Pixels of the screen rectangle for which pred(0xRRGGBB) holds.
int CountOnScreen(RECT rc, const std::function<bool(unsigned)>& pred) {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(true, &px) || px.size() < 800u * 480u) return -1;
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            const std::uint16_t p = px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
            const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            n += pred(((r << 3) << 16) | ((g << 2) << 8) | (b << 3));
        }
    return n;
}

bool Orange(unsigned c) { return (c >> 16) > 0xC8 && ((c >> 8) & 0xFF) > 0x30 && ((c >> 8) & 0xFF) < 0x78 && (c & 0xFF) < 0x40; }
bool Light(unsigned c) { return (c >> 16) > 0xD0 && ((c >> 8) & 0xFF) > 0xD0 && (c & 0xFF) > 0xD0; }

class PhotinoDialogs : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, u"dlg-owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
    }
    void TearDown() override {
        owner.DestroyWindow();
        FrameTest::TearDown();
    }
    static std::vector<std::u16string> Names(const CUFileDialog& d) {
        std::vector<std::u16string> out;
        for (int i = 0; i < d.m_entries.GetCount(); ++i) out.push_back(d.m_entries.GetAt(i)->cFileName);
        return out;
    }
    CWnd owner;
};

TEST_F(PhotinoDialogs, FolderBrowserListsWalksAndChooses) {
    const std::string card = Card("fd");
    for (const char* f : {"Tarvo/x", "TarvoData/x", "MapData/x", "Music/x", "Picture/sub/x", "Picture/e.txt",
                          "Picture/d.jpeg", "Picture/Recycled", "Picture/notes.lnk"})
        Touch(card + "/" + f);
    Touch(card + "/Picture/b.png", 1025);
    Touch(card + "/Picture/a.jpg", 1024);
    Touch(card + "/Picture/C.BMP", 2048);
    Mount(u"SDMMC", card);
    Unmount(u"USB Disk");
    fs::create_directories(fs::path(wce::DeviceRoot()) / "Flash");

    CEPList result;
    CUFileDialog dlg(&owner);
    dlg.SetStartPath(u"\\SDMMC\\Picture\\", u"b.png");
    dlg.SetResultList(&result);
    ASSERT_TRUE(dlg.Create(IDD_FILEDIALOG, &owner));
    PumpFor(200);
    EXPECT_EQ(Names(dlg), (std::vector<std::u16string>{u"sub", u"a.jpg", u"b.png", u"C.BMP"}));
    const DWORD codes[4] = {0, 13, 14, 16};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dlg.m_entries.GetAt(i)->dwFileAttributes, codes[i]) << i;
    EXPECT_EQ(dlg.m_list.GetCurSel(), 2);  // the start name
    EXPECT_EQ(dlg.m_displayPath, u"\uFF3CSDMMC\uFF3CPicture");
    // Going up selects the folder just left; the card hides the navigation folders.
    dlg.GoUp();
    EXPECT_EQ(Names(dlg), (std::vector<std::u16string>{u"Music", u"Picture"}));
    EXPECT_EQ(dlg.m_list.GetCurSel(), 1);
    dlg.GoUp();
    EXPECT_EQ(Names(dlg), (std::vector<std::u16string>{u"SDMMC"}));  // the root shows only the cards
    EXPECT_EQ(dlg.m_displayPath, u"\uFF3C");
    // A card coming in while the root is shown is listed.
    Mount(u"USB Disk", Card("usb"));
    ASSERT_TRUE(Pump([&] { return dlg.m_entries.GetCount() == 2; }, 30000));
    EXPECT_EQ(Names(dlg), (std::vector<std::u16string>{u"SDMMC", u"USB Disk"}));
    // Choosing a folder enters it; choosing a file ends with the folder's files.
    dlg.m_list.SetCurSel(0, LCD_NONE, FALSE, FALSE);
    dlg.Choose();
    dlg.m_list.SetCurSel(1, LCD_NONE, FALSE, FALSE);  // Picture
    dlg.Choose();
    EXPECT_EQ(dlg.CurrentFolder(), CString(u"\\SDMMC\\Picture\\"));
    dlg.m_list.SetCurSel(3, LCD_NONE, FALSE, FALSE);
    dlg.Choose();
    EXPECT_EQ(dlg.m_nModalResult, IDOK);
    EXPECT_EQ(std::u16string(dlg.m_strChosenPath), u"\\SDMMC\\Picture\\C.BMP");
    EXPECT_EQ(std::u16string(dlg.m_strFileName), u"C.BMP");
    ASSERT_EQ(result.GetCount(), 3);
    EXPECT_EQ(std::u16string(static_cast<WIN32_FIND_DATA*>(result.GetDataAt(0))->cFileName), u"a.jpg");
    EXPECT_EQ(static_cast<WIN32_FIND_DATA*>(result.GetDataAt(1))->nFileSizeLow, 1025u);
    while (result.GetCount() > 0) delete static_cast<WIN32_FIND_DATA*>(result.RemoveHead());
    dlg.DestroyWindow();
    Unmount(u"USB Disk");
}

TEST_F(PhotinoDialogs, FolderBrowserStartsAtTheRootWhenItsFolderIsGone) {
    Mount(u"SDMMC", Card("fd2"));
    Touch(Card("fd2") + "/Empty/.keep");
    fs::remove(Card("fd2") + "/Empty/.keep");
    struct Case {
        const char16_t* folder;
        const char16_t* name;
        std::u16string path;
        int selected;
    } cases[] = {
        {u"\\SDMMC\\Gone\\", u"a.jpg", u"\uFF3C", 0},
        {u"\\SDMMC\\Empty\\", u"", u"\uFF3C", 0},  // no entries at all: the root
        {u"", u"", u"\uFF3C", 0},
    };
    for (const auto& c : cases) {
        CUFileDialog dlg(&owner);
        dlg.SetStartPath(c.folder, c.name);
        ASSERT_TRUE(dlg.Create(IDD_FILEDIALOG, &owner));
        PumpFor(100);
        EXPECT_EQ(dlg.m_displayPath, c.path);
        EXPECT_TRUE(dlg.m_strFileName.IsEmpty());
        EXPECT_EQ(dlg.m_list.GetCurSel(), c.selected);
        // Going up at the root cancels.
        dlg.GoUp();
        EXPECT_EQ(dlg.m_nModalResult, IDCANCEL);
        dlg.DestroyWindow();
    }
}

// Korean, long and deep names: listed, entered and chosen like any other.
TEST_F(PhotinoDialogs, KoreanLongAndDeepNames) {
    const std::string card = Card("names");
    const std::string korean = "\xEC\x82\xAC\xEC\xA7\x84";  // 사진
    const std::string deep = card + "/" + korean + "/a/b/c/d/e/f";
    const std::string longName = std::string(200, 'n') + ".jpg";
    Touch(deep + "/" + longName);
    Touch(deep + "/" + korean + ".png");
    Mount(u"SDMMC", card);
    const std::u16string folder = u"\\SDMMC\\\uC0AC\uC9C4\\a\\b\\c\\d\\e\\f\\";
    CEPList result;
    CUFileDialog dlg(&owner);
    dlg.SetStartPath(folder.c_str(), u"");
    dlg.SetResultList(&result);
    ASSERT_TRUE(dlg.Create(IDD_FILEDIALOG, &owner));
    PumpFor(100);
    ASSERT_EQ(dlg.m_entries.GetCount(), 2);
    EXPECT_EQ(std::u16string(dlg.m_entries.GetAt(0)->cFileName), std::u16string(200, u'n') + u".jpg");
    EXPECT_EQ(std::u16string(dlg.m_entries.GetAt(1)->cFileName), u"\uC0AC\uC9C4.png");
    EXPECT_EQ(dlg.m_displayPath, u"\uFF3CSDMMC\uFF3C\uC0AC\uC9C4\uFF3Ca\uFF3Cb\uFF3Cc\uFF3Cd\uFF3Ce\uFF3Cf");
    dlg.m_list.SetCurSel(1, LCD_NONE, FALSE, FALSE);
    dlg.Choose();
    EXPECT_EQ(std::u16string(dlg.m_strChosenPath), folder + u"\uC0AC\uC9C4.png");
    EXPECT_EQ(result.GetCount(), 2);
    while (result.GetCount() > 0) delete static_cast<WIN32_FIND_DATA*>(result.RemoveHead());
    dlg.DestroyWindow();
}

TEST_F(PhotinoDialogs, OptionsStepClampedValuesAndWriteOnlyTheirRows) {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, kValSlideShowTime, 1);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, kValSlideShowEffect, 9);
    CDlgOption dlg(&owner);
    ASSERT_TRUE(dlg.Create(IDD_OPTION, &owner));
    PumpFor(100);
    EXPECT_EQ(dlg.m_values[0], 1u);
    EXPECT_EQ(dlg.m_values[3], 3u);  // 9 comes in as the row's last value
    // Every row's label whole in its box (75-219): its ink ends short of the box's right edge (the
    // third, "세로 이미지 회전", was cut there).
    dlg.ShowWindow(SW_SHOW);  // shown as its modal run shows it
    ASSERT_TRUE(Pump([] { return CountOnScreen(RECT{75, 110, 219, 143}, Orange) > 50; }));
    for (int k = 0; k < 4; ++k) {
        const int top = 110 + 81 * k;
        EXPECT_GT(CountOnScreen(RECT{75, top, 217, top + 33}, Orange), 50) << "row " << k;
        EXPECT_EQ(CountOnScreen(RECT{217, top, 219, top + 33}, Orange), 0) << "row " << k << ": the label runs to its box's edge";
    }
    // The arrows stand on the value buttons' own plate, with no box of their own: the arrow
    // picture's edge (x 25 of the button) shows the plate as beside it.
    EXPECT_EQ(ScreenPixel(257 + 25, 100 + 40), ScreenPixel(257 + 22, 100 + 40)) << "the previous arrow is boxed";
    auto press = [&](UINT id) {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        PumpFor(50);
    };
    auto stored = [](const char16_t* name) {
        DWORD v = 0xDEAD;
        ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegPhotino, name, &v, 0xDEAD);
        return v;
    };
    press(308);  // effect: next at the last value stays and writes nothing
    EXPECT_EQ(dlg.m_values[3], 3u);
    EXPECT_EQ(stored(kValSlideShowEffect), 9u);
    press(307);  // previous: 2, written
    EXPECT_EQ(stored(kValSlideShowEffect), 2u);
    press(302);
    press(302);  // time: 1 -> 2, then stays
    EXPECT_EQ(stored(kValSlideShowTime), 2u);
    press(303);  // ratio: previous at 0 writes nothing
    EXPECT_EQ(stored(kValDisplayRatio), 0xDEADu);
    press(304);
    press(304);
    EXPECT_EQ(stored(kValDisplayRatio), 1u);
    // The tips check writes "Help View".
    EXPECT_EQ(dlg.m_btn[9].GetCheck(), 0);  // Help View is 0 in these tests
    dlg.m_btn[9].SetCheck(1);
    press(309);
    EXPECT_EQ(stored(kValHelpView), 1u);
    // Keys: the arrow map from the close button, then 215 around the ring.
    EXPECT_EQ(dlg.m_nFocus, 0);
    auto key = [&](UINT vk) {
        ::PostMessageW(::GetFocus(), WM_KEYDOWN, vk, 0);
        Settle(dlg.m_hWnd);
    };
    key(VK_DOWN);
    EXPECT_EQ(dlg.m_nFocus, 1);
    key(VK_RIGHT);
    EXPECT_EQ(dlg.m_nFocus, 2);
    key(VK_HU_PREV);
    EXPECT_EQ(dlg.m_nFocus, 1);
    key(VK_HU_PREV);
    key(VK_HU_PREV);
    EXPECT_EQ(dlg.m_nFocus, 9);
    press(300);
    EXPECT_EQ(dlg.m_nModalResult, IDOK);
    dlg.DestroyWindow();
}

TEST_F(PhotinoDialogs, TipsCheckWritesHelpView) {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, kValHelpView, 1);
    CDlgHelp dlg(&owner);
    ASSERT_TRUE(dlg.Create(IDD_HELP, &owner));
    // The OK button takes the focus 500 ms after the page opens.
    EXPECT_TRUE(Pump([&] { return ::GetFocus() == dlg.m_btnOk.m_hWnd; }, 10000));
    // The tips picture says something: light words and arrows in its place (it was an empty panel).
    dlg.ShowWindow(SW_SHOW);  // shown as its modal run shows it
    EXPECT_TRUE(Pump([] { return CountOnScreen(RECT{166, 90, 634, 350}, Light) > 500; }))
        << CountOnScreen(RECT{166, 90, 634, 350}, Light);
    auto tap = [&](CWnd& w) {
        w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointParam(5, 5));
        w.SendMessage(WM_LBUTTONUP, 0, PointParam(5, 5));
        Settle(dlg.m_hWnd);
    };
    auto helpView = [] {
        DWORD v = 0xDEAD;
        ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegPhotino, kValHelpView, &v, 0xDEAD);
        return v;
    };
    tap(dlg.m_btnCheck);
    EXPECT_EQ(dlg.m_btnCheck.GetCheck(), 1);
    EXPECT_EQ(helpView(), 0u);
    tap(dlg.m_btnCheck);
    EXPECT_EQ(helpView(), 1u);
    // Left, right, 215 and 216 give the focus to the check button, then OK, in turn.
    for (UINT vk : {VK_LEFT, VK_HU_NEXT, VK_RIGHT}) {
        ::PostMessageW(::GetFocus(), WM_KEYDOWN, vk, 0);
        Settle(dlg.m_hWnd);
    }
    EXPECT_EQ(::GetFocus(), dlg.m_btnCheck.m_hWnd);
    tap(dlg.m_btnOk);
    EXPECT_EQ(dlg.m_nModalResult, IDOK);
    dlg.DestroyWindow();
}

}  // namespace
