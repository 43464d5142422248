// The browser window under each player's configuration: going up reselects the folder left, the
// copy stops at the play-list limit, deletion runs from the last row with the stop message first,
// a cancelled delete swallows the next Enter, the key maps, and the card pulled while browsing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/ui/PopUpDlg.h"
#include "common/ui/UiConfig.h"
#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "players/common/FileBrowser.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"

namespace fs = std::filesystem;

namespace {

using wmtest::Pump;
using wmtest::PumpUntil;

// Draws the catalogue's pictures for three folders into the device root, where SetUp later loads
// them by device path. A failed ASSERT here leaves only this function, not the suite's set-up.
void InstallSkin() {
    std::vector<skin::Entry> list;
    std::string err;
    ASSERT_TRUE(skin::LoadCatalogue(SKIN_CATALOGUE, &list, &err)) << err;
    for (const auto& e : list) {
        // The folded path is compared with lower-case prefixes. With start position 0, rfind can
        // match at index 0 alone, so a result other than 0 means the picture belongs to another
        // folder and is skipped.
        std::string fold = skin::Fold(e.path);
        if (fold.rfind("\\residentflash\\common\\", 0) != 0 &&
            fold.rfind("\\residentflash\\movara\\images\\filebrowser\\", 0) != 0 &&
            fold.rfind("\\residentflash\\sonelle\\res\\filebrowser\\", 0) != 0)
            continue;
        std::string host = skin::HostPath(wce::DeviceRoot(), e.path);
        fs::create_directories(fs::path(host).parent_path());
        ASSERT_TRUE(skin::WritePng(skin::Draw(e), host));
    }
}

// The frame stand-in: lends fonts, images and its play list, records what the browser posts.
class CHostWnd : public CWnd, public IFileBrowserHost {
public:
    // Message and command pairs in order of arrival. The delete test reads that order to prove the
    // stop came before the change notice.
    std::vector<std::pair<UINT, WPARAM>> msgs;
    int edited = 0;
    CPlayList playList;
    HFONT font = nullptr;
    CEDC images[7];

    // Gives the same font for every index, and null until SetUp has made it.
    HFONT BrowserFont(int) override { return font; }
    CEDC* BrowserImage(int i) override {
        if (i == 9) i = 6;  // the audio player's check-box picture
        // Null for an index outside 0 to 6 and for a slot without a loaded picture, such as 1 and
        // 3, which SetUp leaves empty.
        return i >= 0 && i < 7 && images[i].IsValid() ? &images[i] : nullptr; }
    CPlayList* BrowserPlayList() override { return &playList; }
    void BrowserPlayListEdited() override { ++edited; }
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        // Recorded before the base class handles it. Message 2028 is stored with 0 in place of its
        // parameter, since its arrival alone is counted.
        if (m == WM_FB_COMMAND || m == 2028) msgs.push_back({m, m == WM_FB_COMMAND ? wp : 0});
        return CWnd::WindowProc(m, wp, lp);
    }
    // The command is compared for WM_FB_COMMAND only; for another message every arrival counts,
    // whatever cmd is.
    int Count(UINT m, WPARAM cmd) const {
        int n = 0;
        for (auto& x : msgs) n += x.first == m && (m != WM_FB_COMMAND || x.second == cmd);
        return n;
    }
};

// Builds a find record as the play list takes it: dwFileAttributes holds an FB_KIND value, not
// file attribute bits. The zeroed record supplies the terminator, so the name must be shorter than
// cFileName.
WIN32_FIND_DATA Named(const char16_t* name) {
    WIN32_FIND_DATA fd{};
    for (int i = 0; name[i]; ++i) fd.cFileName[i] = name[i];
    fd.dwFileAttributes = FB_KIND_VIDEO;
    return fd;
}

// The skin and the mounted card are made once and shared by the suite, while each test gets a
// fresh host window and play list. A test opens the browser itself, after filling the play list if
// it needs one, and must leave the card mounted for the next test.
class Browser : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        // This static function hides the base class's one of the same name, so the base set-up has
        // to be called by hand, and comes before the device folders are used.
        wmtest::ServerSuite::SetUpTestSuite();
        InstallSkin();
        const std::string card = wce::SystemDir() + "/cards/browse";
        fs::create_directories(card + "/Movies/Deep");
        // Folders and a file whose device path runs far past 260 characters.
        const std::string deep = card + "/" + std::string(120, 'z') + "/" + std::string(120, 'y');
        fs::create_directories(deep);
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the card is mounted.
        std::ofstream(deep + "/" + std::string(200, 'n') + ".mp4") << "x";
        // TARVO is there to be left out: the first test expects the browser not to list it.
        for (const char* d : {"Alpha", "Zeta", "TARVO"}) fs::create_directories(card + "/" + d);
        // Four videos and one audio file, so a copy of everything listed under the video
        // configuration gives 4 items, not 5.
        for (const char* f : {"a.avi", "b.mp4", "c.mkv", "d.mpg", "e.mp3"}) std::ofstream(card + "/" + f) << "x";
        ASSERT_EQ(wce::MountVolume(u"SDMMC", card), 0u);
        // Answering finds the pop-up by this title, so the two strings must stay equal.
        hu::ui::UiOptions().popupTitle = u"fb-popup";
    }
    void SetUp() override {
        ASSERT_TRUE(host.CreateEx(0, nullptr, u"fb-host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
        host.font = hu::ui::MakeFont(-20, FW_NORMAL);
        // The position in this array is the image index the browser asks for. Null entries stay
        // unloaded, and slot 6 is filled below from a different folder.
        const char16_t* files[7] = {u"Btn_select.png", nullptr, u"Btn_focus.png", nullptr, u"List_Selectbox_Bg.png",
                                    u"List_Selectbox_Disable_Bg.png", nullptr};
        for (int i = 0; i < 7; ++i)
            if (files[i]) host.images[i].LoadFromFile((std::u16string(u"\\ResidentFlash\\Common\\") + files[i]).c_str(), 32);
        host.images[6].LoadFromFile(u"\\ResidentFlash\\Movara\\Images\\FileBrowser\\Check-box_tight.png", 32);
    }
    void TearDown() override {
        // The browser goes first because it was created with the host as both its parent and its
        // IFileBrowserHost. The font is deleted last, when the windows that draw with it are gone.
        browser.reset();
        host.DestroyWindow();
        if (host.font) ::DeleteObject(host.font);
    }
    // Tests that open several browsers reset the old one first; otherwise the new object would be
    // constructed while the old one still exists.
    void Open(const FileBrowserConfig& cfg) {
        browser = std::make_unique<CFileBrowser>(&host, cfg);
        ASSERT_TRUE(browser->Create(&host, RECT{0, 0, 800, 480}, 1017));
        Pump(50);
    }
    // Index of the entry with exactly this name, or -1 if it is not listed. The same index serves
    // as the row in FolderList.
    int RowOf(const char16_t* name) {
        for (int i = 0; i < browser->Entries().GetCount(); ++i)
            if (std::u16string_view(browser->Entries().GetAt(i)->cFileName) == name) return i;
        return -1;
    }
    // Selects the row and enters it, as EnterFolder takes no name. The name must be listed, or -1
    // would be selected.
    void Enter(const char16_t* name) {
        browser->FolderList().SetCurSel(RowOf(name), 0, 0, FALSE);
        browser->EnterFolder();
    }
    // Runs `op` while a helper answers the pop-up it opens with `answer`; TRUE when one opened.
    bool Answering(UINT answer, const std::function<void()>& op, int waitMs = 3000) {
        // Atomic because the helper thread writes it while this thread is running op.
        std::atomic<bool> seen{false};
        // The answer has to come from a second thread: the pop-up opens inside op, which occupies
        // this one.
        std::thread helper([&] {
            // Without a pop-up the helper gives up after waitMs and seen stays false. A test
            // expecting none therefore spends the whole wait, which is why one passes 500.
            HWND w = wmtest::WaitWindow(u"fb-popup", waitMs);
            if (!w) return;
            seen = true;
            wmtest::WaitUntil([&] { return ::IsWindowVisible(w) != FALSE; });
            ::PostMessageW(w, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
        });
        op();
        // Joining before the return keeps the captured locals alive for the helper and makes the
        // value of seen final.
        helper.join();
        // Waits for the answered pop-up to disappear, so that the next call cannot find the old
        // window by its title.
        PumpUntil([] { return ::FindWindowW(nullptr, u"fb-popup") == nullptr; }, 1000);
        return seen;
    }
    // Names repeat every ten items: item 0 and item 10 are both f0.avi. The tests near the limit
    // thus rely on the play list accepting equal paths. The files need not exist on the card.
    void FillPlayList(int n) {
        for (int i = 0; i < n; ++i) {
            WIN32_FIND_DATA fd = Named((u"f" + std::u16string(1, char16_t(u'0' + i % 10)) + u".avi").c_str());
            host.playList.AddItem(u"\\SDMMC\\", &fd, FALSE);
        }
        host.playList.RebuildOrder();
    }
    CHostWnd host;
    // Declared after host, so it is also destroyed before host if TearDown has not reset it.
    std::unique_ptr<CFileBrowser> browser;
};

TEST_F(Browser, StartsAtTheRootAndGoingUpReselectsTheFolderLeft) {
    Open(VideoBrowserConfig());
    // The title uses the full-width backslash U+FF3C as its separator, while GetCurrentPath gives
    // ordinary backslashes with one at the end.
    EXPECT_EQ(browser->TitleText(), CString(u"\uFF3C"));
    ASSERT_EQ(browser->FolderList().GetCount(), 1);  // only SDMMC at the root
    Enter(u"SDMMC");
    EXPECT_EQ(browser->GetCurrentPath(), CString(u"\\SDMMC\\"));
    EXPECT_EQ(RowOf(u"TARVO"), -1);
    Enter(u"Movies");
    EXPECT_EQ(browser->TitleText(), CString(u"\uFF3CSDMMC\uFF3CMovies"));
    EXPECT_EQ(browser->GoUp(), 1);
    EXPECT_EQ(browser->FolderList().GetCurSel(), RowOf(u"Movies"));
    EXPECT_EQ(browser->FolderList().GetCurSel(), 1);  // Alpha, Movies, Zeta, then the files
    EXPECT_EQ(browser->GoUp(), 1);
    // At the root GoUp returns 0 and moves nothing, so the selection stays on row 0, the SDMMC
    // folder left by the call before.
    EXPECT_EQ(browser->GoUp(), 0);
    EXPECT_EQ(browser->FolderList().GetCurSel(), 0);
}

// Folder rows never take a check, so "select all" and the copy leave them alone.
TEST_F(Browser, SelectAllChecksFilesOnly) {
    Open(VideoBrowserConfig());
    Enter(u"SDMMC");
    // The click is posted, not called, so it passes through the button's own message handling.
    // Nothing changes until PumpUntil dispatches both messages.
    browser->Button(IDC_FB_SELALL_LEFT).PostMessage(WM_LBUTTONDOWN);
    browser->Button(IDC_FB_SELALL_LEFT).PostMessage(WM_LBUTTONUP);
    PumpUntil([&] { return browser->FolderList().GetCheck(RowOf(u"a.avi")) == 1; }, 1000);
    for (int i = 0; i < browser->FolderList().GetCount(); ++i) {
        // In these entries dwFileAttributes holds the browser's kind, which is why it is compared
        // for equality and not tested as a bit.
        const bool folder = browser->Entries().GetAt(i)->dwFileAttributes == FB_KIND_FOLDER;
        EXPECT_EQ(browser->FolderList().GetCheck(i), folder ? 0 : 1) << i;
    }
    browser->AddCheckedToPlayList();
    // e.mp3 is missing because the video configuration does not list it, so selecting all rows
    // never reached it.
    ASSERT_EQ(host.playList.GetCount(), 4);  // a.avi b.mp4 c.mkv d.mpg
    for (int i = 0; i < 4; ++i) EXPECT_EQ(host.playList.GetItem(FALSE, i)->m_dwAttributes, FB_KIND_VIDEO);
    EXPECT_EQ(std::u16string(host.playList.GetItem(FALSE, 0)->GetPath()), u"\\SDMMC\\a.avi");
    EXPECT_EQ(browser->PlayListView().GetCount(), 4);
}

// The check-box picture stacks frames of 34 x 33: an unchecked file row shows one box (its top and
// bottom edges), not parts of the next frame's box as well.
TEST_F(Browser, CheckColumnDrawsOneFrameOfTheCheckBoxPicture) {
    Open(VideoBrowserConfig());
    Enter(u"SDMMC");
    const int row = RowOf(u"a.avi");
    ASSERT_GE(row, 0);
    // Keeps the scanned band on the screen: rows are 43 pixels high from y = 134, so row 5 ends
    // before 134 + 43 * 6 = 392 of 480.
    ASSERT_LT(row, 6);
    ASSERT_EQ(browser->FolderList().GetCheck(row), 0);
    browser->FolderList().UpdateList(TRUE, TRUE);
    // The repaint must reach the screen before ReadScreen copies it, or old pixels would be
    // measured.
    Pump(100);
    std::vector<std::uint16_t> px;
    ASSERT_TRUE(wce::wm::ReadScreen(false, &px));
    // Tells whether at least 20 of the 40 pixels from x = 12 to 51 are nearly white. Pixels are
    // 16-bit with 5, 6 and 5 bits, so the thresholds are 28 of 31, 56 of 63 and 28 of 31. A
    // horizontal box edge passes; a line crossing just the thin sides does not.
    auto whiteRow = [&](int y) {
        int n = 0;
        for (int x = 12; x < 52; ++x) {
            const std::uint16_t p = px[static_cast<std::size_t>(y) * 800 + x];
            n += (p >> 11) >= 28 && ((p >> 5) & 63) >= 56 && (p & 31) >= 28;
        }
        return n >= 20;
    };
    int edges = 0;
    bool in = false;
    // Covers this row alone. Row 4, for example, is y = 306 to 348.
    for (int y = 134 + 43 * row; y < 134 + 43 * (row + 1); ++y) {
        const bool w = whiteRow(y);
        // Counts the change from not white to white, so an edge several pixels thick is one edge:
        // white lines at 310, 311 and 338 give 2.
        edges += w && !in;
        in = w;
    }
    // One box has a top and a bottom edge; parts of a neighbouring frame would add to the count.
    EXPECT_EQ(edges, 2);
}

// Starts one item below each limit with three files checked, so just a.avi fits and the other two
// are refused: 299 becomes 300 and 499 becomes 500.
TEST_F(Browser, CopyStopsAtTheLimit) {
    struct Case {
        const char* name;
        FileBrowserConfig cfg;
        int before, after, stillChecked;
    } cases[] = {
        {"video: the refresh clears every check", VideoBrowserConfig(), 299, 300, 0},
        {"audio: files not added keep their checks", AudioBrowserConfig(), 499, 500, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.cfg.nFilterMode = FB_FILTER_ALL;  // the card's files are videos; the kinds do not matter here
        FillPlayList(c.before);
        Open(c.cfg);
        Enter(u"SDMMC");
        for (const char16_t* f : {u"a.avi", u"b.mp4", u"c.mkv"}) browser->FolderList().SetCheck(RowOf(f), 1, FALSE);
        // Drops what opening and entering the folder posted, so that the count below belongs to
        // the copy.
        host.msgs.clear();
        EXPECT_TRUE(Answering(IDC_POPUP_OK, [&] { browser->AddCheckedToPlayList(); }));
        EXPECT_EQ(host.playList.GetCount(), c.after);
        // The old count is the index of the first item added, which shows that copying runs from
        // the top of the folder list.
        EXPECT_EQ(std::u16string(host.playList.GetItem(FALSE, c.before)->GetPath()), u"\\SDMMC\\a.avi");
        int checked = 0;
        for (int i = 0; i < browser->FolderList().GetCount(); ++i) checked += browser->FolderList().GetCheck(i) == 1;
        EXPECT_EQ(checked, c.stillChecked);
        // The notice is posted, so it arrives while pumping. The check after it also fails if the
        // notice came more than once.
        PumpUntil([&] { return host.Count(WM_FB_COMMAND, CMD_FB_PLAYLIST_CHANGED) == 1; }, 1000);
        EXPECT_EQ(host.Count(WM_FB_COMMAND, CMD_FB_PLAYLIST_CHANGED), 1);
        // At the limit with nothing left to add, no notice.
        if (c.stillChecked == 0) {
            EXPECT_FALSE(Answering(IDC_POPUP_OK, [&] { browser->AddCheckedToPlayList(); }, 500));
        }
        // The browser is closed before the list is emptied, as its view shows these items.
        browser.reset();
        while (host.playList.GetCount() > 0) host.playList.DeleteItem(FALSE, 0);
    }
}

// Rows 0 and 2 of five are deleted. Taking row 2 first leaves row 0 where it was; the other way
// round, row 2 would have moved to 1. The old rows 1, 3 and 4 remain as 0, 1 and 2.
TEST_F(Browser, DeleteRunsFromTheLastRowStoppingThePlayingOneFirst) {
    struct Case {
        const char* name;
        FileBrowserConfig cfg;
        int edited, changed;
    } cases[] = {
        {"video: the frame is called", VideoBrowserConfig(), 1, 0},
        {"audio: the frame is told by message", AudioBrowserConfig(), 0, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillPlayList(5);
        host.playList.SetCurrent(FALSE, 2);
        // The pointers are kept to show that the surviving items are the same objects moved up.
        // They stay valid because rows 1 and 3 are not deleted.
        CPlayListItem* keep1 = host.playList.GetItem(FALSE, 1);
        CPlayListItem* keep3 = host.playList.GetItem(FALSE, 3);
        Open(c.cfg);
        // The view marks the play list's current item when it opens, here row 2.
        EXPECT_EQ(browser->PlayListView().GetMarkItem(), 2);
        browser->PlayListView().SetCheck(0, 1, FALSE);
        browser->PlayListView().SetCheck(2, 1, FALSE);
        host.msgs.clear();
        host.edited = 0;
        EXPECT_TRUE(Answering(IDC_POPUP_OK, [&] { browser->DeleteCheckedItems(); }));
        Pump(100);
        ASSERT_EQ(host.playList.GetCount(), 3);
        EXPECT_EQ(host.playList.GetItem(FALSE, 0), keep1);
        EXPECT_EQ(host.playList.GetItem(FALSE, 1), keep3);
        // One stop, although two rows were deleted: just one of them was the current item.
        EXPECT_EQ(host.Count(WM_FB_COMMAND, CMD_FB_STOP), 1);
        EXPECT_EQ(host.edited, c.edited);
        EXPECT_EQ(host.Count(WM_FB_COMMAND, CMD_FB_PLAYLIST_CHANGED), c.changed);
        if (c.changed) {
            // With exactly two messages, finding the stop at index 0 proves that it was sent
            // before the change notice.
            ASSERT_EQ(host.msgs.size(), 2u);
            EXPECT_EQ(host.msgs[0].second, static_cast<WPARAM>(CMD_FB_STOP));
        }
        EXPECT_EQ(browser->PlayListView().GetCount(), 3);
        browser.reset();
        while (host.playList.GetCount() > 0) host.playList.DeleteItem(FALSE, 0);
    }
}

TEST_F(Browser, CancelledDeleteKeepsEverythingAndSwallowsTheNextEnter) {
    FillPlayList(3);
    Open(VideoBrowserConfig());
    browser->PlayListView().SetCheck(1, 1, FALSE);
    // DeleteCheckedItems returns 1 even when the user cancels, so the return value does not tell
    // whether anything was deleted; the count and DeleteCancelled do.
    EXPECT_TRUE(Answering(IDC_POPUP_CANCEL, [&] { EXPECT_EQ(browser->DeleteCheckedItems(), 1); }));
    EXPECT_EQ(host.playList.GetCount(), 3);
    EXPECT_TRUE(browser->DeleteCancelled());
    // The cancel puts the focus back on the delete button, and the swallowed Enter depends on the
    // state this leaves.
    PumpUntil([&] { return browser->FocusedId() == IDC_FB_DELETE; }, 1000);
    EXPECT_EQ(browser->FocusedId(), static_cast<UINT>(IDC_FB_DELETE));
    browser->HandleKey(VK_RETURN);  // swallowed
    EXPECT_FALSE(browser->DeleteCancelled());
    // The swallowed Enter clears the cancelled state and moves the focus on to the play button,
    // without deleting or unchecking anything.
    EXPECT_EQ(browser->FocusedId(), static_cast<UINT>(IDC_FB_PLAY));
    EXPECT_EQ(host.playList.GetCount(), 3);
    EXPECT_EQ(browser->PlayListView().GetCheck(1), 1);
    // The next Enter on the play-list view toggles its selected row again.
    browser->PlayListView().SetFocus();
    // HandleKey acts on the focused control, so the focus must have arrived before Enter is sent.
    PumpUntil([&] { return browser->FocusedId() == IDC_FB_PLAYLIST; }, 1000);
    // Row 1 is still checked from before the cancel, so toggling it gives 0.
    browser->PlayListView().SetCurSel(1, 0, 0, FALSE);
    browser->HandleKey(VK_RETURN);
    EXPECT_EQ(browser->PlayListView().GetCheck(1), 0);
}

TEST_F(Browser, SelectAllOnTheRightTogglesEveryRow) {
    FillPlayList(4);
    Open(VideoBrowserConfig());
    // With no row checked the first call checks all four; with all checked the second clears them.
    browser->TogglePlayListChecks();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(browser->PlayListView().GetCheck(i), 1);
    browser->TogglePlayListChecks();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(browser->PlayListView().GetCheck(i), 0);
}

TEST_F(Browser, KeyMaps) {
    struct Case {
        const char* name;
        bool video;
        // The control that has the focus, the key sent, and the control expected to have it
        // afterwards. Equal from and to mean the browser leaves the focus alone.
        UINT from, vk, to;
    } cases[] = {
        {"video: right from left page up to select all", true, 105, VK_RIGHT, 103},
        {"audio: right from left page up to page down", false, 105, VK_RIGHT, 106},
        {"audio: left on right page up to the play list", false, 107, VK_LEFT, 1010},
        {"audio: right on right page down to select all", false, 108, VK_RIGHT, 104},
        {"video: left on right page up to the play list", true, 107, VK_LEFT, 1010},
        {"video: jog 215 moves up from the left page down", true, 106, 215, 105},
        {"video: jog 215 moves left elsewhere", true, 112, 215, 111},
        {"video: jog 216 moves down from the move-up button", true, 109, 216, 110},
        {"video: jog 216 moves right elsewhere", true, 100, 216, 102},
        {"video: up from close wraps to play", true, 100, VK_UP, 112},
        {"audio: jog keys are the frame's", false, 112, 215, 112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new browser for each case, so no focus or state carries over from the case before.
        Open(c.video ? VideoBrowserConfig() : AudioBrowserConfig());
        browser->Button(c.from).SetBtnFocus(TRUE);
        // The key's effect depends on the focused control, so the starting focus must be in place
        // first.
        PumpUntil([&] { return browser->FocusedId() == c.from; }, 1000);
        browser->HandleKey(c.vk);
        PumpUntil([&] { return browser->FocusedId() == c.to; }, 1000);
        EXPECT_EQ(browser->FocusedId(), c.to);
        browser.reset();
    }
}

TEST_F(Browser, CloseKeyPostsClosingAndTheCloseMessage) {
    Open(VideoBrowserConfig());
    host.msgs.clear();
    browser->HandleKey(214);
    // The window goes away while messages are pumped, not necessarily inside HandleKey, hence the
    // wait before the checks.
    PumpUntil([&] { return !browser->IsWindow(); }, 2000);
    EXPECT_FALSE(browser->IsWindow());
    EXPECT_EQ(host.Count(WM_FB_COMMAND, CMD_FB_CLOSING), 1);
    EXPECT_EQ(host.Count(2028, 0), 1);
}

TEST_F(Browser, CardPulledWhileBrowsingReturnsToTheRoot) {
    Open(VideoBrowserConfig());
    Enter(u"SDMMC");
    Enter(u"Movies");
    // Read while the card is still mounted, since the same folder is needed to mount it again
    // below.
    const std::string card = wce::MountedVolumes().at(0).hostFolder;
    ASSERT_EQ(wce::UnmountVolume(u"SDMMC"), 0u);
    // A stack of one level is the root. The browser gets there by itself from two folders down;
    // the test makes no call on it.
    PumpUntil([&] { return browser->Stack().size() == 1; }, 3000);
    EXPECT_EQ(browser->Stack().size(), 1u);
    // SDMMC was the only row at the root, so the list is empty without the card.
    EXPECT_EQ(browser->FolderList().GetCount(), 0);
    // Shows that the list refreshes when a card comes back, and restores the shared card for the
    // tests that follow.
    ASSERT_EQ(wce::MountVolume(u"SDMMC", card), 0u);
    PumpUntil([&] { return browser->FolderList().GetCount() == 1; }, 3000);
    EXPECT_EQ(browser->FolderList().GetCount(), 1);
}

TEST_F(Browser, PathsLongerThan260CharactersAreBrowsedAndCopied) {
    Open(VideoBrowserConfig());
    Enter(u"SDMMC");
    const std::u16string l(120, u'z'), m(120, u'y'), file = std::u16string(200, u'n') + u".mp4";
    Enter(l.c_str());
    Enter(m.c_str());
    // The folder path has 7 + 120 + 1 + 120 + 1 = 249 characters, and the file name of 204 brings
    // the whole path to 453. A buffer of 260 anywhere on the way would cut it.
    const std::u16string path = u"\\SDMMC\\" + l + u"\\" + m + u"\\";
    EXPECT_EQ(std::u16string(browser->GetCurrentPath().GetString()), path);
    // The file is alone in its folder, so it must be row 0; -1 would mean that it was not listed.
    ASSERT_EQ(RowOf(file.c_str()), 0);
    browser->FolderList().SetCheck(0, 1, FALSE);
    browser->AddCheckedToPlayList();
    ASSERT_EQ(host.playList.GetCount(), 1);
    EXPECT_EQ(std::u16string(host.playList.GetItem(FALSE, 0)->GetPath()), path + file);
    browser.reset();
    host.playList.DeleteItem(FALSE, 0);
}

}  // namespace
