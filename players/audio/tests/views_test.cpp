// The audio player's windows in this test process over a window server, with the default skin and
// a recording player: the lyrics panel ("정보 없음", lines cut at 260 characters), the album tap's
// edges, the seek zones of both bars, the counters, the mini bar's drag threshold and volume taps,
// the slider's rows, and the volume indicator's clamp and two-second hide.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/ui/UiConfig.h"
#include "platform/core/devroot.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "players/audio/MainFrame.h"
#include "players/audio/MainView.h"
#include "players/audio/MiniVolumeWnd.h"
#include "players/audio/NIPView.h"
#include "players/audio/PIPMarquee.h"
#include "players/audio/SonelleApp.h"
#include "players/audio/VolIndicatorWnd.h"
#include "players/audio/VolumeWnd.h"
#include "players/audio/tests/fakes.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"

namespace {

using wmtest::Pump;
using wmtest::PumpUntil;

void InstallSkin() {
    std::vector<skin::Entry> list;
    std::string err;
    ASSERT_TRUE(skin::LoadCatalogue(SKIN_CATALOGUE, &list, &err)) << err;
    for (const auto& e : list) {
        const std::string fold = skin::Fold(e.path);
        if (fold.rfind("\\residentflash\\common\\", 0) != 0 && fold.rfind("\\residentflash\\sonelle\\", 0) != 0) continue;
        const std::string host = skin::HostPath(wce::DeviceRoot(), e.path);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        ASSERT_TRUE(skin::WritePng(skin::Draw(e), host));
    }
}

std::vector<std::pair<WPARAM, LPARAM>> g_commands;
LRESULT RecordCommand(WPARAM wp, LPARAM lp) {
    g_commands.push_back({wp, lp});
    return 0;
}

void Tap(int x, int y) {
    wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, x, y, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, x, y, 0);
}

class Views : public wmtest::ServerSuite {
protected:
    // One frame for the suite (its start and close take a while).
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        InstallSkin();
        RegisterSonelleResources();
        InitSonelleUiOptions();
        player = new FakePlayer;
        CMainFrame::UsePlayerForTests(player);
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
        frame->ShowWindow(SW_SHOW);
        hu::ui::UiOptions().mainWindow = frame->m_hWnd;
    }
    static void TearDownTestSuite() {
        hu::ui::UiOptions().mainWindow = nullptr;
        ::SendMessageW(frame->m_hWnd, WM_CLOSE, 0, 0);  // the frame closes as the program ends it, deleting itself
        CMainFrame::UsePlayerForTests(nullptr);
        delete player;
        wmtest::ServerSuite::TearDownTestSuite();
    }
    void SetUp() override {
        g_commands.clear();
        Pump(100);
    }
    void TearDown() override { hu::ui::SetPlayerCtrlHook(nullptr); }
    CMainView& Full() { return *frame->FullView(); }
    static FakePlayer* player;
    static CMainFrame* frame;
};
FakePlayer* Views::player = nullptr;
CMainFrame* Views::frame = nullptr;

TEST_F(Views, LyricsPanel) {
    CMainView& v = Full();
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> rows;
    } cases[] = {
        {u"", {u"정보 없음"}},
        {u"one\ntwo", {u"one", u"two"}},
        {u"a\rb", {u"a", u"b"}},
        {u"a\n\nb", {u"a", u" ", u"b"}},
    };
    for (const auto& c : cases) {
        v.SetLyricsText(c.text);
        ASSERT_EQ(v.LyricsList().GetCount(), static_cast<int>(c.rows.size())) << wce::ToUtf8(c.text);
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(std::u16string(v.LyricsList().GetItemText(static_cast<int>(i), 1)), c.rows[i]);
    }
    // No text at all: the box reads "정보 없음" and the list stays empty.
    v.SetLyricsText(nullptr);
    WCHAR box[32] = {};
    v.LyricsBox().GetWindowText(box, 32);
    EXPECT_EQ(std::u16string(box), u"정보 없음");
    // A line the box does not wrap (zero-width characters) is cut at 260 characters.
    std::u16string longLine(300, u'\u200B');
    v.SetLyricsText(longLine.c_str());
    ASSERT_GE(v.LyricsList().GetCount(), 1);
    EXPECT_EQ(std::u16string(v.LyricsList().GetItemText(0, 1)).size(), 260u);
}

TEST_F(Views, AlbumTapEdgesSwitchToTheLyrics) {
    struct Case {
        int x, y;
        bool tap;
    } cases[] = {{47, 70, true},  {335, 284, true},  {336, 100, false}, {46, 100, false},
                 {100, 285, false}, {100, 69, false}, {200, 200, true}};
    for (const auto& c : cases) EXPECT_EQ(CMainView::IsAlbumTap(c.x, c.y), c.tap) << c.x << "," << c.y;
    CMainView& v = Full();
    v.SetTagInfo(1);
    v.SetInfoMode(0);
    Tap(336, 150);
    Pump(200);
    EXPECT_EQ(v.InfoMode(), 0);
    Tap(335, 150);
    EXPECT_TRUE(PumpUntil([&] { return v.InfoMode() == 1; }));
    EXPECT_TRUE(v.Button(115).IsWindowVisible());
    // A tap anywhere on the lyrics list (click mode 2) goes back to the picture.
    Tap(200, 270);
    EXPECT_TRUE(PumpUntil([&] { return v.InfoMode() == 0; }));
    // Without a tag the panel shows the animation and the tap does nothing.
    v.SetTagInfo(0);
    Tap(200, 150);
    Pump(200);
    EXPECT_EQ(v.InfoMode(), 0);
}

TEST_F(Views, SeekZones) {
    const long total = 459000;
    struct Case {
        int x, y;
        long full;  // the full view's bar
    } full[] = {{10, 380, 0}, {790, 380, total}, {20, 380, 0}, {400, 369, (380L * total) / 760},
                {400, 392, -1}, {400, 368, -1}};
    for (const auto& c : full) EXPECT_EQ(CMainView::SeekPositionAt(c.x, c.y, total), c.full) << c.x << "," << c.y;
    struct Nip {
        int x, y;
        long want;
    } nip[] = {{241, 120, 229L * total / 459}, {475, 122, total}, {5, 122, 0}, {5, 125, -1}, {12, 109, 0}, {471, 125, -1}};
    for (const auto& c : nip) EXPECT_EQ(CNIPView::SeekPositionAt(c.x, c.y, total), c.want) << c.x << "," << c.y;
}

TEST_F(Views, Counters) {
    EXPECT_EQ(CounterText(3, 7, true), u"(003/007)");
    EXPECT_EQ(CounterText(0, 0, false), u"000/000");
    EXPECT_EQ(CounterText(120, 500, false), u"120/500");
}

TEST_F(Views, MiniBarDragThresholdAndVolumeTaps) {
    hu::ui::SetPlayerCtrlHook(RecordCommand);
    CBarDrag drag;
    drag.Begin(POINT{100, 100});
    EXPECT_FALSE(drag.Move(POINT{120, 120}));  // 20 and 20: nothing yet
    EXPECT_TRUE(g_commands.empty());
    EXPECT_TRUE(drag.Move(POINT{121, 100}));   // 21 across: the whole (21, 0)
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].first, static_cast<WPARAM>(CMD_MOVE_MINI));
    EXPECT_EQ(g_commands[0].second, CBarDrag::Pack(21, 0));
    EXPECT_TRUE(drag.Move(POINT{100, 70}));    // measured from the last move
    EXPECT_EQ(g_commands[1].second, CBarDrag::Pack(-21, -30));
    drag.End();
    EXPECT_FALSE(drag.Move(POINT{300, 300}));

    struct Case {
        int x, y, level;
    } taps[] = {{71, 10, 0}, {343, 10, 20}, {84, 0, 1}, {344, 10, -1}, {70, 10, -1}, {200, 32, -1}, {200, -1, -1}};
    for (const auto& c : taps) EXPECT_EQ(CMiniVolumeWnd::LevelAt(c.x, c.y), c.level) << c.x << "," << c.y;
    EXPECT_EQ(CMiniVolumeWnd::FilledWidth(10), 136);
    EXPECT_EQ(CMiniVolumeWnd::FilledWidth(0), 0);
    EXPECT_EQ(CMiniVolumeWnd::FilledWidth(25), 273);
}

TEST_F(Views, SliderRows) {
    struct Case {
        int x, y, level;
    } cases[] = {{50, 24, 20}, {50, 39, 20}, {50, 40, 19}, {50, 344, 0}, {50, 400, 0}, {16, 100, -1}, {104, 100, -1},
                 {103, 100, 16}};
    for (const auto& c : cases) EXPECT_EQ(CVolumeWnd::LevelAt(c.x, c.y), c.level) << c.x << "," << c.y;
}

TEST_F(Views, IndicatorClampsAndHidesTwoSecondsAfterTheLastChange) {
    CVolIndicatorWnd* ind = frame->Indicator();
    ASSERT_NE(ind, nullptr);
    ind->SetVolumeLevel(25);
    EXPECT_EQ(ind->Level(), 20);
    ind->SetVolumeLevel(-3);
    EXPECT_EQ(ind->Level(), 0);
    ind->ShowWindow(SW_SHOW);
    ind->SetVolumeLevel(5);
    auto t0 = std::chrono::steady_clock::now();
    Pump(1500);
    ind->SetVolumeLevel(6);
    auto second = std::chrono::steady_clock::now();
    PumpUntil([&] { return std::chrono::steady_clock::now() - t0 >= std::chrono::milliseconds(2500); }, 3000);
    EXPECT_TRUE(ind->IsWindowVisible()) << "2.5 s after the first change, 1 s after the second";
    EXPECT_TRUE(PumpUntil([&] { return !ind->IsWindowVisible(); }, 3000));
    EXPECT_GE(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(1900));
}

}  // namespace
