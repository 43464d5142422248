// The player frame in this test process over the engine's lists (loaded from an import file, no
// tuner): the channel order files applied, kept whole and deleted on a count mismatch; moving a
// channel; previous and next; the key and focus map of the normal view; the volume keys and
// messages with their limits; the navigation program's announcements; the slider's taps; the
// pop-up kinds; the screen-mode messages and the engine's pointer messages from other processes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/files.h"
#include "platform/windowing/tests/support.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoApp.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/player/ChannelOrder.h"
#include "players/dmb/player/PlayerDialogs.h"
#include "players/dmb/player/TDmbMainFrame.h"
#include "players/dmb/player/TDmbPopUp.h"
#include "players/dmb/player/TDmbUiBuild.h"

namespace {

constexpr std::uint32_t kFreqA = 175280, kFreqB = 177008;

// An import file of `tv` TV channels (two blocks) and `radio` radio channels.
void WriteChannels(int tv, int radio) {
    std::vector<std::uint8_t> f(16);
    const char16_t mark[8] = {u'[', u'D', u'M', u'B', u'C', u'H', u'A', u']'};
    std::memcpy(f.data(), mark, 16);
    auto add = [&](std::uint32_t type, std::uint32_t freq, std::uint32_t sub, const std::u16string& label) {
        CHANNELITEM it{};
        it.serviceType = type;
        it.frequency = freq;
        it.subChId = sub;
        it.serviceId = 0x1000 + sub;
        for (std::size_t i = 0; i < label.size() && i < 31; ++i) it.label[i] = label[i];
        const auto* p = reinterpret_cast<const std::uint8_t*>(&it);
        f.insert(f.end(), p, p + sizeof it);
    };
    for (int i = 0; i < tv; ++i) add(2, i % 2 ? kFreqB : kFreqA, static_cast<std::uint32_t>(i), u"TV " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + std::u16string(1, static_cast<char16_t>(u'0' + i / 26)));
    for (int i = 0; i < radio; ++i) add(1, kFreqA, static_cast<std::uint32_t>(50 + i), u"Radio " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    HANDLE h = CreateFileW(u"\\ResidentFlash\\Telvisto\\Import.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, f.data(), static_cast<DWORD>(f.size()), &written, nullptr);
    CloseHandle(h);
    g_TDmb.LoadEnsemble(u"\\ResidentFlash\\Telvisto\\Import.dat");
}

std::vector<std::uint32_t> SubIds(int band) {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < g_TDmb.GetChannelCount(band); ++i) ids.push_back(g_TDmb.GetChannel(band, i)->subChId);
    return ids;
}

class PlayerFrame : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        RegisterTelvistoResources();
        InitTelvistoUiOptions();
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\Telvisto", nullptr);
    }
    void SetUp() override {
        g_Doc.m_Config = CTelvistoConfig();
        g_Doc.m_eScreenSize = 0;
        g_Doc.m_Config.m_nVolume = 10;
        tdmb::DeleteChannelOrderFile(1);
        tdmb::DeleteChannelOrderFile(2);
        frame = new CTDmbMainFrame;
        g_pTDmbMainFrame = frame;
        ASSERT_TRUE(frame->Create(nullptr, nullptr, WS_VISIBLE, RECT{0, 0, 800, 480}, nullptr, nullptr));
    }
    void TearDown() override {
        if (g_pTDmbMainFrame) ::DestroyWindow(frame->m_hWnd);  // the frame deletes itself
        EXPECT_EQ(g_pTDmbMainFrame, nullptr);
        g_TDmb.ClearChannelInfo();
    }
    CTDmbMainFrame* frame = nullptr;
};

TEST_F(PlayerFrame, OrderFileOfFortyChannelsIsKeptAndAMismatchDeleted) {
    WriteChannels(40, 3);
    // The user's order: the band reversed, written whole.
    std::vector<CHANNELDATA> order;
    for (int i = 39; i >= 0; --i) order.push_back(*g_TDmb.GetChannel(1, i));
    ASSERT_TRUE(tdmb::WriteChannelOrder(1, order));
    frame->ApplyChannelOrder(1);
    const auto ids = SubIds(1);
    ASSERT_EQ(ids.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(ids[i], static_cast<std::uint32_t>(39 - i)) << i;
    EXPECT_NE(GetFileAttributesW(tdmb::ChannelOrderPath(1)), INVALID_FILE_ATTRIBUTES);

    // A file naming fewer channels than the band holds is deleted; the engine's order stays.
    order.resize(2);
    ASSERT_TRUE(tdmb::WriteChannelOrder(2, order));
    frame->ApplyChannelOrder(2);
    EXPECT_EQ(GetFileAttributesW(tdmb::ChannelOrderPath(2)), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(SubIds(2), (std::vector<std::uint32_t>{50, 51, 52}));

    // The same count with a record the engine lacks: that place stays as it was.
    std::vector<CHANNELDATA> radio = {*g_TDmb.GetChannel(2, 2), *g_TDmb.GetChannel(2, 0), *g_TDmb.GetChannel(2, 1)};
    radio[1].subChId = 99;
    ASSERT_TRUE(tdmb::WriteChannelOrder(2, radio));
    frame->ApplyChannelOrder(2);
    EXPECT_EQ(SubIds(2), (std::vector<std::uint32_t>{52, 50, 51}));
}

TEST_F(PlayerFrame, MovingAChannelWritesTheWholeOrderAndTheLastChannel) {
    WriteChannels(4, 0);
    g_Doc.m_Config.m_dwMode = 1;
    frame->FillChannelList(1);
    frame->m_lstChannel.SetCurSel(2, LCD_NONE, FALSE, FALSE);
    frame->MoveChannel(IDC_TDMB_MOVEUP);
    EXPECT_EQ(SubIds(1), (std::vector<std::uint32_t>{0, 2, 1, 3}));
    EXPECT_EQ(frame->m_lstChannel.GetCurSel(), 1);
    std::vector<CHANNELDATA> file;
    ASSERT_TRUE(tdmb::ReadChannelOrder(1, &file));
    ASSERT_EQ(file.size(), 4u);
    EXPECT_EQ(file[1].subChId, 2u);
    TDMB_CHNLINFO last{};
    g_Doc.m_Config.GetChannel(1, &last);
    EXPECT_EQ(last.subChId, 2u);
    frame->MoveChannel(IDC_TDMB_MOVEDOWN);
    EXPECT_EQ(SubIds(1), (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST_F(PlayerFrame, StartChannelFollowsTheLastChannelElseTheFirstElseTheOtherBand) {
    WriteChannels(4, 2);
    struct Row {
        int band;
        std::uint32_t lastFreq, lastSub;
        int wantBand;
        std::uint32_t wantSub;
    };
    const Row rows[] = {{1, kFreqB, 3, 1, 3}, {1, kFreqA, 77, 1, 0}, {2, kFreqA, 51, 2, 51}, {2, 0, 0, 2, 50}};
    for (const Row& r : rows) {
        g_Doc.m_Config.SetChannel(r.band, r.lastFreq, r.lastSub, u"");
        CHANNELDATA* ch = nullptr;
        CHANNELDATA* data = nullptr;
        EXPECT_EQ(frame->ChooseStartChannel(r.band, &ch, &data), r.wantBand);
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(ch->subChId, r.wantSub) << r.band << "/" << r.lastSub;
        EXPECT_EQ(data, nullptr);
    }
    WriteChannels(0, 2);
    CHANNELDATA* ch = nullptr;
    CHANNELDATA* data = nullptr;
    EXPECT_EQ(frame->ChooseStartChannel(1, &ch, &data), 2);  // no TV channel: the radio band's first
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->subChId, 50u);
}

TEST_F(PlayerFrame, KeysMoveTheFocusAlongTheNormalViewsMap) {
    WriteChannels(3, 0);
    frame->FillChannelList(1);
    frame->ShowFullViewButtons(TRUE);
    auto btn = [&](UINT id) -> CWnd* { return frame->Button(id); };
    struct Row {
        CWnd* from;
        UINT key;
        CWnd* to;
    };
    const Row rows[] = {
        {&frame->m_wndScreen, 39, btn(108)}, {btn(108), 40, &frame->m_lstChannel}, {btn(101), 37, btn(107)},
        {btn(107), 39, btn(101)},            {btn(111), 215, btn(113)},            {btn(113), 215, btn(112)},
        {btn(112), 215, btn(110)},           {btn(110), 216, btn(112)},            {btn(102), 38, &frame->m_wndScreen},
        {btn(105), 38, &frame->m_lstChannel}, {btn(104), 40, btn(101)},
    };
    for (const Row& r : rows) {
        frame->m_pFocusCtrl = r.from;
        frame->MoveFocus(r.key);
        EXPECT_EQ(frame->m_pFocusCtrl, r.to) << r.key;
    }
    // On the list, Up and Down move the selection until its ends, then leave it.
    frame->m_pFocusCtrl = &frame->m_lstChannel;
    frame->m_lstChannel.SetCurSel(0, LCD_NONE, FALSE, FALSE);
    frame->MoveFocus(40);
    EXPECT_EQ(frame->m_lstChannel.GetCurSel(), 1);
    EXPECT_EQ(frame->m_pFocusCtrl, &frame->m_lstChannel);
    frame->m_lstChannel.SetCurSel(2, LCD_NONE, FALSE, FALSE);
    frame->MoveFocus(40);
    EXPECT_EQ(frame->m_pFocusCtrl, btn(102));
    frame->m_pFocusCtrl = &frame->m_lstChannel;
    frame->m_lstChannel.SetCurSel(0, LCD_NONE, FALSE, FALSE);
    frame->MoveFocus(38);
    EXPECT_EQ(frame->m_pFocusCtrl, btn(108));
}

TEST_F(PlayerFrame, VolumeKeysAndMessagesStayWithinTheTable) {
    struct Row {
        int start;
        UINT msg;
        WPARAM wp;
        int want;
    };
    const Row rows[] = {
        {20, WM_KEYDOWN, 175, 20}, {0, WM_KEYDOWN, 174, 0}, {16, WM_KEYDOWN, 175, 17},
        {5, WM_TDMB_VOLUME_SET, 12, 12}, {5, WM_TDMB_VOLUME_SET, 200, 0},  // -56 as a signed byte
        {5, WM_TDMB_VOLUME_SET, 0x7F, 20},
    };
    for (const Row& r : rows) {
        g_Doc.m_Config.m_nVolume = static_cast<signed char>(r.start);
        if (r.msg == WM_KEYDOWN) {
            MSG m{frame->m_hWnd, WM_KEYDOWN, r.wp, 0, 0, {0, 0}};
            frame->PreTranslateMessage(&m);
            EXPECT_TRUE(frame->m_wndVolumeIcon.IsWindowVisible()) << r.wp;
        } else {
            ::SendMessageW(frame->m_hWnd, r.msg, r.wp, 0);
        }
        EXPECT_EQ(g_Doc.m_Config.m_nVolume, r.want) << r.start << " " << r.wp;
        DWORD stored = 0;
        ReadRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto", u"Volume", &stored, 999);
        EXPECT_EQ(stored, static_cast<DWORD>(r.want));
    }
}

TEST_F(PlayerFrame, SliderTapsGiveLevelsOnlyInItsColumn) {
    struct Row {
        int x, y, level;
    };
    const Row rows[] = {{17, 0, 20}, {50, 23, 20}, {50, 24, 20}, {50, 40, 19}, {103, 344, 0}, {50, 345, 0},
                        {16, 100, -1}, {104, 100, -1}, {60, 200, 9}};
    for (const Row& r : rows) EXPECT_EQ(CVolumeWnd::LevelAt(r.x, r.y), r.level) << r.x << "," << r.y;
}

TEST_F(PlayerFrame, PopUpKindsFillTypeSizeAndLayout) {
    struct Row {
        int kind;
        BOOL ok;
        int type, width, layout;
    };
    const Row rows[] = {{0, TRUE, 1, 0, 0}, {2, TRUE, 6, 516, 1}, {3, TRUE, 1, 540, 1}, {4, TRUE, 6, 516, 1},
                        {7, TRUE, 6, 516, 1}, {8, TRUE, 6, 516, 1}, {9, TRUE, 1, 516, 1}, {10, TRUE, 1, 516, 1},
                        {1, FALSE, 0, 0, 0}, {11, FALSE, 0, 0, 0}, {-1, FALSE, 0, 0, 0}};
    for (const Row& r : rows) {
        CTDmbPopUpDlg popUp(nullptr);
        EXPECT_EQ(CTDmbMainFrame::SetPopUpKind(&popUp, r.kind, u"\uC11C\uC6B8"), r.ok) << r.kind;
        if (!r.ok) continue;
        const TDMB_POPUPINFO info = popUp.GetPopUpInfo();
        EXPECT_EQ(info.nType, r.type) << r.kind;
        EXPECT_EQ(info.nWidth, r.width) << r.kind;
        EXPECT_EQ(info.nLayoutMode, r.layout) << r.kind;
        EXPECT_EQ(info.nConfirmRight, 1) << r.kind;
    }
    CTDmbPopUpDlg popUp(nullptr);
    CTDmbMainFrame::SetPopUpKind(&popUp, 10, u"\uC11C\uC6B8");
    EXPECT_EQ(std::u16string(popUp.m_szText).rfind(u"\uC11C\uC6B8 TPEG", 0), 0u);
}

TEST_F(PlayerFrame, AnnouncementsDuckOnlyLoudEnoughVolumes) {
    struct Row {
        int volume;
        DWORD multi;
        bool ducked;
    };
    const Row rows[] = {{10, 1, true}, {5, 1, true}, {4, 1, false}, {10, 0, false}};
    for (const Row& r : rows) {
        WriteRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"MultiVolume", r.multi);
        g_Doc.m_Config.m_nVolume = static_cast<signed char>(r.volume);
        ::SendMessageW(frame->m_hWnd, WM_TARVO_START_MENT, 0, 3000);
        EXPECT_EQ(frame->IsTimerRunning(CTDmbMainFrame::TIMER_SLOT_TARVO_MENT), r.ducked) << r.volume;
        ::SendMessageW(frame->m_hWnd, WM_TARVO_STOP_MENT, 0, 0);
        EXPECT_FALSE(frame->IsTimerRunning(CTDmbMainFrame::TIMER_SLOT_TARVO_MENT));
    }
}

TEST_F(PlayerFrame, ScreenModeMessagesTakeTheFiveSizesOnly) {
    for (auto [wp, want] : {std::pair{4, 4}, {2, 2}, {9, 2}, {0, 0}}) {
        ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, static_cast<WPARAM>(wp), 0);
        EXPECT_EQ(g_Doc.m_eScreenSize, want) << wp;
        EXPECT_EQ(::SendMessageW(frame->m_hWnd, WM_TDMB_QUERY_SCREEN_MODE, 0, 0), want);
        EXPECT_EQ(::SendMessageW(frame->m_hWnd, 1948, 0, 0), want);
    }
    RECT rc{};
    ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, 3, 0);
    ::GetWindowRect(frame->m_wndControl.m_hWnd, &rc);
    EXPECT_TRUE(frame->m_wndControl.IsWindowVisible());
    EXPECT_EQ(rc.left, 640);
    EXPECT_FALSE(frame->Button(IDC_TDMB_TV)->IsWindowVisible());
    ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, 0, 0);
    EXPECT_FALSE(frame->m_wndControl.IsWindowVisible());
    EXPECT_TRUE(frame->Button(IDC_TDMB_TV)->IsWindowVisible());
}

}  // namespace
