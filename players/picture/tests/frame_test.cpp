// The viewer's frame over a window server with cards of pictures made here: the album loads every
// thumbnail (the thread goes on after each picture), keys, buttons, swipes and taps move the
// selection and the pages, the full view's zones and keys, deleting with its question, the card
// pulled out, slide shows with each transition and one whose pictures never load, and what the
// exit stores.
#include <atomic>
#include <filesystem>
#include <fstream>

#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "players/picture/PhotinoLogic.h"
#include "players/picture/tests/frame_harness.h"

namespace fs = std::filesystem;
using namespace phototest;

namespace {

std::string Card(const char* name) { return wce::SystemDir() + "/cards/" + name; }

// Sixteen pictures on a card's Album folder: fourteen small ones of different colours, one of junk
// bytes (the fifteenth) and one of more than 5,039,999 pixels (the last).
void MakeAlbum() {
    std::vector<std::string> files;
    const char* colours[] = {"#e03030", "#30e030", "#3030e0", "#e0e030", "#30e0e0", "#e030e0", "#808080",
                             "#f08030", "#3080f0", "#80f030", "#a0a0f0", "#f0a0a0", "#a0f0a0", "#404040"};
    for (int i = 0; i < 14; ++i) {
        char name[32];
        const char* ext = i % 3 == 0 ? "jpg" : i % 3 == 1 ? "png" : "bmp";
        std::snprintf(name, sizeof name, "p%02d.%s", i, ext);
        files.push_back(std::string(name) + "=-size " + (i % 2 ? "320x240" : "200x300") + " xc:'" + colours[i] + "'" +
                        (i % 3 == 2 ? " -type TrueColor BMP3:" : ""));
    }
    files.push_back("p14_bad.jpg");
    files.push_back("p15_big.jpg=-size 2600x1940 xc:'#40a0a0'");
    MakeFiles(Card("album") + "/Album", files);
}

class PhotinoFrame : public FrameTest {
protected:
    void OpenAlbum(int selected = 0) {
        MakeAlbum();
        Mount(u"SDMMC", Card("album"));
        char name[32];
        std::snprintf(name, sizeof name, "p%02d.%s", selected, selected % 3 == 0 ? "jpg" : selected % 3 == 1 ? "png" : "bmp");
        Open(u"\\SDMMC\\Album\\", std::u16string(name, name + std::strlen(name)));
        ASSERT_EQ(frame->m_nCount, 16);
    }
    void Command(UINT id) {
        ::PostMessageW(frame->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        Settle(frame->m_hWnd);
    }
    // A command that opens a modal dialog (whose own loop takes what is posted after it).
    void PostCommand(UINT id) { ::PostMessageW(frame->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void Swipe(int x, int y1, int y2) {
        ::PostMessageW(frame->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(x, y1));
        ::PostMessageW(frame->m_hWnd, WM_LBUTTONUP, 0, PointParam(x, y2));
        Settle(frame->m_hWnd);
    }
    bool Near(unsigned a, unsigned b, int tolerance = 12) {
        for (int s : {16, 8, 0})
            if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tolerance) return false;
        return true;
    }
    // A cell's middle on the screen's back buffer.
    unsigned CellColour(int cell) {
        const RECT r = photino::CellRect(cell);
        return BackPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

TEST_F(PhotinoFrame, AlbumLoadsEveryThumbnailInTwoPasses) {
    OpenAlbum();
    // The thread is not left waiting after its first picture: it ends having seen all of them.
    ASSERT_TRUE(ThumbnailsDone());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(frame->ThumbStatus(i), i == 14 ? -1 : 1) << i;
    EXPECT_EQ(frame->m_dimensions[15].cx, 2600);
    EXPECT_EQ(frame->m_dimensions[14].cx, 0);
    // The first page shows the pictures' colours, the selection frame around the first one.
    EXPECT_TRUE(Near(CellColour(0), 0xE03030)) << std::hex << CellColour(0);
    EXPECT_TRUE(Near(CellColour(1), 0x30E030)) << std::hex << CellColour(1);
    const RECT c0 = photino::CellRect(0);
    EXPECT_TRUE(Near(BackPixel(c0.left + 1, c0.top + 40), 0xFF4100, 8)) << std::hex << BackPixel(c0.left + 1, c0.top + 40);
    // The second page: the junk file's "Load Error!" in red, the large picture's thumbnail.
    Command(IDC_BTN_PAGEDOWN);
    EXPECT_EQ(frame->m_nFirstOnPage, 12);
    const RECT c2 = photino::CellRect(2);
    int red = 0;
    for (int y = c2.top; y < c2.bottom; ++y)
        for (int x = c2.left; x < c2.right; ++x) red += Near(BackPixel(x, y), 0xFF0000, 8);
    EXPECT_GT(red, 20);
    EXPECT_TRUE(Near(CellColour(3), 0x40A0A0)) << std::hex << CellColour(3);
    EXPECT_TRUE(Near(CellColour(4), 0x404040)) << "an empty cell keeps its blank";
}

TEST_F(PhotinoFrame, KeysButtonsAndSwipesMoveTheSelection) {
    OpenAlbum();
    ASSERT_EQ(frame->m_nFocus, kFocusGrid);
    for (int i = 0; i < 3; ++i) Key(VK_RIGHT);
    EXPECT_EQ(frame->m_nSelected, 3);
    Key(VK_RIGHT);  // the last column hands the focus to button 101
    EXPECT_EQ(frame->m_nFocus, 1);
    EXPECT_EQ(::GetFocus(), frame->m_btn[1].m_hWnd);
    const RECT c3 = photino::CellRect(3);
    EXPECT_TRUE(Near(BackPixel(c3.left + 1, c3.top + 40), 0x966432, 8)) << "the frame's colour while a button has the focus";
    Key(VK_DOWN);  // along the buttons' map
    EXPECT_EQ(frame->m_nFocus, 2);
    Key(VK_HU_PREV);
    EXPECT_EQ(frame->m_nFocus, 1);
    Key(VK_HU_PREV);  // 215 on button 101 goes back to the grid
    EXPECT_EQ(frame->m_nFocus, kFocusGrid);
    for (int i = 0; i < 3; ++i) Key(VK_DOWN);
    EXPECT_EQ(frame->m_nSelected, 15);
    EXPECT_EQ(frame->m_nFirstOnPage, 4);  // a row scroll
    Key(VK_UP);
    EXPECT_EQ(frame->m_nSelected, 11);
    Command(IDC_BTN_PAGEUP);
    EXPECT_EQ(frame->m_nFirstOnPage, 12);
    EXPECT_EQ(frame->m_nSelected, 12);
    // An upward swipe of 81 pixels turns the page (back to the first, 16 being past the end)...
    Swipe(300, 350, 269);
    EXPECT_EQ(frame->m_nFirstOnPage, 0);
    EXPECT_EQ(frame->m_nSelected, 0);
    // ...one of exactly 80 is a tap on the cell under the release.
    const RECT c6 = photino::CellRect(6);
    Swipe(c6.left + 20, c6.top + 90, c6.top + 10);
    EXPECT_EQ(frame->m_nFirstOnPage, 0);
    EXPECT_EQ(frame->m_nSelected, 6);
    Key(VK_HU_NEXT);
    EXPECT_EQ(frame->m_nSelected, 7);
    Key(VK_LEFT);
    Key(VK_LEFT);
    Key(VK_LEFT);
    Key(VK_LEFT);  // from the first column to button 100
    EXPECT_EQ(frame->m_nSelected, 4);
    EXPECT_EQ(frame->m_nFocus, 0);
    Key(VK_HU_NEXT);  // 216 on button 100 goes back to the grid
    EXPECT_EQ(frame->m_nFocus, kFocusGrid);
}

TEST_F(PhotinoFrame, FullViewZonesKeysAndBack) {
    OpenAlbum();
    ASSERT_TRUE(ThumbnailsDone());
    const RECT c1 = photino::CellRect(1);
    ::PostMessageW(frame->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(c1.left + 30, c1.top + 30));
    ASSERT_TRUE(Pump([&] { return frame->m_nState == STATE_VIEW; }, 20000));
    EXPECT_EQ(frame->m_nShown, 1);
    EXPECT_FALSE(frame->m_btn[0].IsWindowVisible());
    EXPECT_TRUE(Near(BackPixel(400, 240), 0x30E030)) << "the picture in the middle";
    EXPECT_TRUE(Near(BackPixel(5, 5), 0x212121)) << "the rest of the screen";
    struct Step {
        int x;       // a press at x, or 0 for a key
        UINT key;
        int selected;
    } steps[] = {{600, 0, 2}, {507, 0, 3}, {266, 0, 2}, {100, 0, 1}, {0, VK_RIGHT, 2}, {0, VK_HU_PREV, 1},
                 {0, VK_LEFT, 0}, {0, VK_LEFT, 15}, {0, VK_HU_NEXT, 0}};
    for (const auto& s : steps) {
        if (s.x) Tap(s.x, 240);
        else Key(s.key);
        EXPECT_EQ(frame->m_nSelected, s.selected) << s.x << " " << s.key;
        EXPECT_EQ(frame->m_nState, STATE_VIEW);
    }
    // The dim arrows after two seconds.
    EXPECT_TRUE(Pump([&] { return frame->m_nArrowSprite == 1; }, 20000));
    Tap(300, 240);  // the middle: back to the album, with the thumbnail loader
    EXPECT_EQ(frame->m_nState, STATE_ALBUM);
    EXPECT_TRUE(frame->m_btn[0].IsWindowVisible());
    Key(VK_RETURN);
    EXPECT_EQ(frame->m_nState, STATE_VIEW);
    Key(VK_RETURN);
    EXPECT_EQ(frame->m_nState, STATE_ALBUM);
    // The picture that does not load leaves the album as it was.
    frame->m_nSelected = 14;
    frame->m_nFirstOnPage = 12;
    Key(VK_RETURN);
    EXPECT_EQ(frame->m_nState, STATE_ALBUM);
}

TEST_F(PhotinoFrame, DeletingAsksAndRemovesTheFile) {
    MakeFiles(Card("del") + "/Pics", {"a.jpg=-size 64x48 xc:red", "b.jpg=-size 64x48 xc:green", "c.jpg=-size 64x48 xc:blue"});
    Mount(u"SDMMC", Card("del"));
    Open(u"\\SDMMC\\Pics\\", u"c.jpg");
    ASSERT_EQ(frame->m_nCount, 3);
    ASSERT_EQ(frame->m_nSelected, 2);
    answers->SetAnswer(IDC_POPUP_CANCEL);
    PostCommand(IDC_BTN_DELETE);
    ASSERT_TRUE(Pump([&] { return answers->Seen() == 1 && !::FindWindowW(nullptr, kTitlePopUp); }));
    PumpFor(200);
    EXPECT_EQ(frame->m_nCount, 3);
    EXPECT_TRUE(fs::exists(Card("del") + "/Pics/c.jpg"));
    answers->SetAnswer(IDC_POPUP_OK);
    PostCommand(IDC_BTN_DELETE);
    ASSERT_TRUE(Pump([&] { return frame->m_nCount == 2; }));
    EXPECT_FALSE(fs::exists(Card("del") + "/Pics/c.jpg"));
    EXPECT_EQ(frame->m_nSelected, 1);  // the new last picture
    EXPECT_EQ(frame->m_settings.thumbnails.GetCount(), 2);
    EXPECT_EQ(std::u16string(frame->PictureName(1)), u"b.jpg");
    EXPECT_EQ(answers->Words(), std::vector<std::u16string>(2, u"\\SDMMC\\Pics\\c.jpg 파일을 삭제 하시겠습니까?"));
}

TEST_F(PhotinoFrame, CardPulledOutEmptiesTheAlbum) {
    MakeFiles(Card("gone") + "/Pics", {"a.jpg=-size 64x48 xc:red", "b.png=-size 64x48 xc:green"});
    Mount(u"SDMMC", Card("gone"));
    Open(u"\\SDMMC\\Pics\\", u"b.png");
    ASSERT_EQ(frame->m_nCount, 2);
    Command(IDC_BTN_SLIDESHOW);
    ASSERT_EQ(frame->m_nState, STATE_SLIDESHOW);
    Unmount(u"SDMMC");
    ASSERT_TRUE(Pump([&] { return frame->m_nCount == 0; }, 30000));
    EXPECT_EQ(frame->m_nState, STATE_ALBUM);
    EXPECT_FALSE(frame->m_settings.slideShowRunning);
    EXPECT_EQ(frame->m_pEffectThread, nullptr);
    EXPECT_EQ(frame->m_nSelected, -1);
    EXPECT_TRUE(Pump([&] { return answers->Seen() == 1; }, 20000)) << "the removal notice";
    EXPECT_EQ(answers->Words(), std::vector<std::u16string>{u"SD 카드가 제거되었습니다.\r\n프로그램을 초기화 합니다."});
    EXPECT_TRUE(frame->m_btn[0].IsWindowVisible());
    Close();
    WCHAR folder[260] = {};
    ReadRegString(HKEY_LOCAL_MACHINE, kRegPhotino, kValFolderName, folder, sizeof folder);
    EXPECT_EQ(std::u16string(folder), u"\\SDMMC\\Pics\\");
}

// The card goes while the thumbnails are still loading: the loader stops, the album empties.
TEST_F(PhotinoFrame, CardPulledOutWhileThumbnailsLoad) {
    OpenAlbum();
    Unmount(u"SDMMC");
    ASSERT_TRUE(Pump([&] { return frame->m_nCount == 0; }, 30000));
    EXPECT_EQ(frame->m_pThumbThread, nullptr);
    EXPECT_EQ(frame->m_settings.thumbnails.GetCount(), 0);
    ASSERT_TRUE(Pump([&] { return answers->Seen() == 1 && !::FindWindowW(nullptr, kTitlePopUp); }, 30000));
    EXPECT_EQ(answers->Words(), std::vector<std::u16string>{u"SD 카드가 제거되었습니다.\r\n프로그램을 초기화 합니다."});
    // Keys and buttons on the empty album do nothing harmful.
    for (UINT vk : {VK_RIGHT, VK_DOWN, VK_RETURN, VK_HU_SLIDESHOW}) Key(vk);
    Command(IDC_BTN_DELETE);
    Command(IDC_BTN_PAGEDOWN);
    EXPECT_EQ(frame->m_nState, STATE_ALBUM);
}

// A picture with as many pixels as the free memory has bytes, or more, is refused: the message the
// first time (its words), silence after, nothing drawn; one byte more of memory and it is shown.
TEST_F(PhotinoFrame, PictureOverTheFreeMemoryIsRefusedWithOneMessage) {
    MakeFiles(Card("mem") + "/Pics", {"a.jpg=-size 100x100 xc:red", "b.png=-size 120x100 xc:green"});
    Mount(u"SDMMC", Card("mem"));
    static std::atomic<DWORD> freeBytes{10000};
    struct Probe {
        PhotinoAvailPhys before = PhotinoMemoryHook();
        Probe() { PhotinoMemoryHook() = [] { return freeBytes.load(); }; }
        ~Probe() { PhotinoMemoryHook() = before; }
    } probe;
    freeBytes = 10000;
    Open(u"\\SDMMC\\Pics\\", u"a.jpg");
    ASSERT_EQ(frame->m_nCount, 2);
    ASSERT_TRUE(ThumbnailsDone());
    ASSERT_EQ(frame->m_nSelected, 0);

    // 100 x 100 pixels, 10,000 bytes free (the pop-up's own loop takes the keys' sentinels).
    HWND target = ::GetFocus() ? ::GetFocus() : frame->m_hWnd;
    ::PostMessageW(target, WM_KEYDOWN, VK_RETURN, 0);
    ::PostMessageW(target, WM_KEYUP, VK_RETURN, 0xC0000000);
    ASSERT_TRUE(Pump([&] { return answers->Seen() == 1 && !::FindWindowW(nullptr, kTitlePopUp); }));
    Settle(frame->m_hWnd);
    EXPECT_EQ(answers->Words(),
              std::vector<std::u16string>{u"메모리가 부족하여 선택하신 이미지를 열 수 없습니다. 실행 중인 다른 어플리케이션을 "
                                          u"종료하여 메모리 공간을 확보해 주시면 최대 10M pixels 까지의 이미지를 열 수 "
                                          u"있습니다."});
    EXPECT_EQ(frame->m_nState, STATE_ALBUM);
    EXPECT_FALSE(frame->m_image.IsLoaded()) << "refused, not drawn";

    frame->m_nSelected = 1;  // 12,000 pixels: refused without a word
    Key(VK_RETURN);
    EXPECT_EQ(answers->Seen(), 1);
    EXPECT_EQ(frame->m_nState, STATE_ALBUM);
    EXPECT_FALSE(frame->m_image.IsLoaded());

    freeBytes = 10001;  // the first picture now fits
    frame->m_nSelected = 0;
    Key(VK_RETURN);
    EXPECT_EQ(answers->Seen(), 1);
    ASSERT_TRUE(Pump([&] { return frame->m_nState == STATE_VIEW; }));
    EXPECT_TRUE(Near(BackPixel(400, 240), 0xFF0000)) << "shown";
}

// Stored folders and names that are missing, empty or odd open an empty album.
TEST_F(PhotinoFrame, StoredFolderThatIsGoneOpensAnEmptyAlbum) {
    Mount(u"SDMMC", Card("empty"));
    const std::u16string deep = u"\\SDMMC\\\uC0AC\uC9C4\\a\\b\\c\\d\\e\\f\\g\\";
    struct Case {
        std::u16string folder, file;
    } cases[] = {{u"\\SDMMC\\Gone\\", u"a.jpg"}, {u"", u""}, {deep, std::u16string(240, u'x') + u".jpg"},
                 {u"..\\..\\etc\\", u"passwd"}};
    for (const auto& c : cases) {
        Open(c.folder, c.file);
        EXPECT_EQ(frame->m_nCount, 0);
        EXPECT_EQ(frame->m_nState, STATE_ALBUM);
        // Without pictures the close button has the focus.
        EXPECT_TRUE(Pump([&] { return ::GetFocus() == frame->m_btn[0].m_hWnd; }, 20000));
        Key(VK_HU_SLIDESHOW);
        EXPECT_EQ(frame->m_nState, STATE_ALBUM);
        Close();
    }
}

TEST_F(PhotinoFrame, SlideShowOfPicturesThatNeverLoadStopsOnce) {
    MakeFiles(Card("junk") + "/Pics", {"a.jpg", "b.png", "c.bmp"});
    Mount(u"SDMMC", Card("junk"));
    Open(u"\\SDMMC\\Pics\\", u"a.jpg");
    ASSERT_EQ(frame->m_nCount, 3);
    Key(VK_HU_SLIDESHOW);
    ASSERT_TRUE(Pump([&] { return g_stopRequests > 0; }, 30000));
    ASSERT_TRUE(Pump([&] { return frame->m_nState == STATE_ALBUM && answers->Seen() == 1; }, 30000));
    EXPECT_EQ(answers->Words(), std::vector<std::u16string>{u"모든 사진의 용량 3M Pixel 초과하여 슬라이드쇼를 진행 할 수 "
                                                            u"없습니다.\r\n3초후 자동 닫힘"});
    PumpFor(1500);
    EXPECT_EQ(g_stopRequests, 1);
    EXPECT_FALSE(frame->m_settings.slideShowRunning);
    EXPECT_EQ(frame->m_pEffectThread, nullptr);
}

TEST_F(PhotinoFrame, SlideShowWithEachTransition) {
    MakeFiles(Card("show") + "/Pics", {"a.jpg=-size 320x240 xc:'#e03030'", "b.png=-size 320x240 xc:'#30e030'",
                                       "c.bmp=-size 1600x1200 xc:'#3030e0'"});
    Mount(u"SDMMC", Card("show"));
    Open(u"\\SDMMC\\Pics\\", u"a.jpg");
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, u"other-window", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    for (DWORD effect : {1u, 2u, 3u}) {
        SCOPED_TRACE(effect);
        frame->m_settings.slideShowEffect = effect;
        frame->m_nSelected = 0;
        Command(IDC_BTN_SLIDESHOW);
        ASSERT_EQ(frame->m_nState, STATE_SLIDESHOW);
        ASSERT_TRUE(Pump([&] { return Near(BackPixel(400, 240), 0xE03030); }, 20000));
        EXPECT_TRUE(Near(BackPixel(5, 5), 0x212121));
        // The next picture after three seconds, through the transition.
        ASSERT_TRUE(Pump([&] { return Near(BackPixel(400, 240), 0x30E030) && Near(BackPixel(5, 5), 0x212121); }, 30000));
        // Another window in front pauses the show; the frame in front again resumes it.
        other.ShowWindow(SW_SHOW);
        other.SetForegroundWindow();
        EXPECT_TRUE(Pump([&] { return frame->m_settings.slideShowPaused.load(); }, 20000));
        frame->SetForegroundWindow();
        EXPECT_TRUE(Pump([&] { return !frame->m_settings.slideShowPaused.load(); }, 20000));
        other.ShowWindow(SW_HIDE);
        Key(VK_RETURN);
        EXPECT_EQ(frame->m_nState, STATE_ALBUM);
        EXPECT_EQ(frame->m_pEffectThread, nullptr);
    }
    other.DestroyWindow();
}

TEST_F(PhotinoFrame, ExitStoresTheFolderThePictureAndTheOptions) {
    OpenAlbum(5);
    EXPECT_EQ(frame->m_nSelected, 5);
    Key(VK_RIGHT);
    frame->m_settings.slideShowEffect = 2;
    Close();
    WCHAR text[260] = {};
    ReadRegString(HKEY_LOCAL_MACHINE, kRegPhotino, kValFileName, text, sizeof text);
    EXPECT_EQ(std::u16string(text), u"p06.jpg");
    ReadRegString(HKEY_LOCAL_MACHINE, kRegPhotino, kValFolderName, text, sizeof text);
    EXPECT_EQ(std::u16string(text), u"\\SDMMC\\Album\\");
    DWORD effect = 0;
    ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegPhotino, kValSlideShowEffect, &effect, 0);
    EXPECT_EQ(effect, 2u);
}

TEST_F(PhotinoFrame, StoredOptionsOutOfRangeAreClamped) {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, kValSlideShowTime, 5);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, kValDisplayRatio, 0xFFFFFFFF);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, kValImageRotate, 7);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, kValSlideShowEffect, 9);
    PhotinoSettings s;
    ReadSettings(&s);
    EXPECT_EQ(s.slideShowTime, 2u);
    EXPECT_EQ(s.displayRatio, 1u);
    EXPECT_EQ(s.imageRotate, 2u);
    EXPECT_EQ(s.slideShowEffect, 3u);
    EXPECT_TRUE(s.folderName.IsEmpty());
}

}  // namespace
