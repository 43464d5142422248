// The player frame in this test process over the engine's lists (loaded from an import file, no
// tuner): the channel order files applied, kept whole and deleted on a count mismatch; moving a
// channel; previous and next; the key and focus map of the normal view; the volume keys and
// messages with their limits; the navigation program's announcements; the slider's taps; the
// pop-up kinds; the screen-mode messages and the engine's pointer messages from other processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "common/ipc/messages.h"
#include "platform/afx/afxres.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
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
#include "platform/devices/sound/tests/support.h"

namespace {

// The two blocks the test channels are spread over. WriteChannels puts even TV indexes on kFreqA
// and odd ones on kFreqB, so TV 3 is found only under kFreqB, and cases that look a channel up by
// frequency and id rely on this.
constexpr std::uint32_t kFreqA = 175280, kFreqB = 177008;

constexpr const char16_t* kImportFile = u"\\ResidentFlash\\Telvisto\\Import.dat";

// An import file of `tv` TV channels (two blocks) and `radio` radio channels; with tpegFreq, a TPEG
// data service (the first search case's service id) on that block.
void WriteChannels(int tv, int radio, std::uint32_t tpegFreq = 0) {
    // The first 16 bytes are the mark, eight UTF-16 characters without a terminator. The channel
    // records follow directly as raw CHANNELITEM bytes, so the layout of that struct is the file
    // format.
    std::vector<std::uint8_t> f(16);
    const char16_t mark[8] = {u'[', u'D', u'M', u'B', u'C', u'H', u'A', u']'};
    std::memcpy(f.data(), mark, 16);
    // Appends one record by copying the struct's bytes. CHANNELITEM is zeroed first and at most 31
    // characters of the label are copied, so the rest of the label stays zero. The service id
    // follows from the sub-channel id: 3 gives 0x1003.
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
    // The sub-channel id equals the index, which lets the cases read an order straight from the
    // ids. The label has a letter for i % 26 and a digit for i / 26, so names stay distinct past
    // 26 channels: 27 gives "TV B1". Radio ids start at 50, clear of the forty TV ids used at most
    // here.
    for (int i = 0; i < tv; ++i) add(2, i % 2 ? kFreqB : kFreqA, static_cast<std::uint32_t>(i), u"TV " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + std::u16string(1, static_cast<char16_t>(u'0' + i / 26)));
    for (int i = 0; i < radio; ++i) add(1, kFreqA, static_cast<std::uint32_t>(50 + i), u"Radio " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    if (tpegFreq) {
        add(3, tpegFreq, 90, u"TPEG");
        // The pointer into the buffer is taken only after add has returned, because the insert may
        // reallocate the vector. It replaces the service id that add derived from the sub-channel
        // id, 0x1000 + 90.
        CHANNELITEM* last = reinterpret_cast<CHANNELITEM*>(f.data() + f.size() - sizeof(CHANNELITEM));
        last->serviceId = 0xF1E00404;
    }
    HANDLE h = CreateFileW(kImportFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, f.data(), static_cast<DWORD>(f.size()), &written, nullptr);
    CloseHandle(h);
    // The handle must be closed before this: the file was opened with no sharing, so the engine
    // could not open it for reading while the handle was held.
    g_TDmb.LoadEnsemble(kImportFile);
}

// The band's order as seen through the engine, reduced to sub-channel ids. WriteChannels numbers
// TV from 0 and radio from 50, so an untouched band of three radio channels reads 50, 51, 52.
std::vector<std::uint32_t> SubIds(int band) {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < g_TDmb.GetChannelCount(band); ++i) ids.push_back(g_TDmb.GetChannel(band, i)->subChId);
    return ids;
}

// Gives each case a freshly created 800 x 480 frame. The document and the engine are globals that
// outlive a case, so SetUp and TearDown reset the parts that would carry over: the configuration,
// the screen size, the order files and the channel lists.
class PlayerFrame : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        RegisterTelvistoResources();
        InitTelvistoUiOptions();
        // CreateFileW creates the import file but not its folders, and CreateDirectoryW makes one
        // level per call, so the parent comes first.
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\Telvisto", nullptr);
    }
    // The configuration and the order files are reset before the frame exists, so its creation
    // already works from the known state. The order files lie on disk and would otherwise carry
    // one case's order into the next.
    void SetUp() override {
        g_Doc.m_Config = CTelvistoConfig();
        g_Doc.m_eScreenSize = 0;
        g_Doc.m_Config.m_nVolume = 10;
        tdmb::DeleteChannelOrderFile(1);
        tdmb::DeleteChannelOrderFile(2);
        // The frame must be on the heap, since it deletes itself when its window is destroyed. The
        // global pointer is set before Create and is what tells TearDown later whether the frame
        // is still there.
        frame = new CTDmbMainFrame;
        g_pTDmbMainFrame = frame;
        ASSERT_TRUE(frame->Create(nullptr, nullptr, WS_VISIBLE, RECT{0, 0, 800, 480}, nullptr, nullptr));
    }
    void TearDown() override {
        // A case may close the frame itself. The global pointer is then null and the member frame
        // dangles, so the pointer has to be tested before frame is touched. The check below holds
        // for both paths: a destroyed frame must have cleared the global.
        if (g_pTDmbMainFrame) ::DestroyWindow(frame->m_hWnd);  // the frame deletes itself
        EXPECT_EQ(g_pTDmbMainFrame, nullptr);
        g_TDmb.ClearChannelInfo();
    }
    CTDmbMainFrame* frame = nullptr;
};

// The player's pop-ups answered by the test: each kind asked and its text, in order.
struct Asked {
    int kind;
    std::u16string text;
};
// Filled by AnswerPopUp and emptied by SetUp. Cases that loop over rows clear it themselves before
// each row, as their size checks count one row's questions only.
std::vector<Asked> g_asked;
int g_answer = IDCANCEL;
// Takes the place of the modal pop-up, so no case blocks waiting for a tap. The text is copied
// into a string of its own, which keeps it readable after the pop-up object is gone.
int AnswerPopUp(CTDmbPopUpDlg* popUp, int kind) {
    g_asked.push_back({kind, popUp->m_szText});
    return g_answer;
}

// The player frame with its pop-ups answered by the test and the TPEG state reset around each case.
class PlayerQuestions : public PlayerFrame {
protected:
    void SetUp() override {
        // The hook goes in before the base SetUp creates the frame, so a pop-up raised during
        // creation would be answered as well. The previous function is kept for TearDown.
        saved = TDmbDialogs().popUp;
        TDmbDialogs().popUp = &AnswerPopUp;
        g_asked.clear();
        g_answer = IDCANCEL;
        g_Doc.m_strEnsemblePath = kImportFile;
        PlayerFrame::SetUp();
    }
    void TearDown() override {
        // The frame is destroyed while the hook is still installed, so a question raised by the
        // closing cannot open a real pop-up. Only then are the hook and the TPEG fields put back;
        // the base SetUp resets none of these fields.
        PlayerFrame::TearDown();
        TDmbDialogs().popUp = saved;
        g_Doc.m_bTpegEnabled = g_Doc.m_bTpegRunning = g_Doc.m_bNoTpegChnl = g_Doc.m_bScanAborted = FALSE;
        g_Doc.m_nRegion = -1;
        g_Doc.m_nTpegCase = 0;
    }
    PlayerPopUpFn saved = nullptr;
};

// The start writes the video renderer's frame caching before anything else: also a start that the
// warning's cancel ends, which announces the end and leaves no window.
class PlayerStart : public wmtest::ServerSuite {
protected:
    // This suite derives from ServerSuite directly and not from PlayerFrame, because its case
    // needs to start the player itself instead of finding a frame already created.
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        RegisterTelvistoResources();
        InitTelvistoUiOptions();
    }
};

TEST_F(PlayerStart, WritesTheRenderersFrameCachingAndACancelLeavesNoWindow) {
    const char16_t* key = u"SOFTWARE\\Microsoft\\DirectX\\DirectShow\\Video Renderer";
    // The key is removed first, so a value left by an earlier run cannot satisfy the check: the 1
    // read at the end has to come from this start.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
    const auto saved = TDmbDialogs().warning;
    // A lambda without captures, which converts to the plain function the hook holds. It answers
    // the warning with Cancel and is replaced by the saved function right after the start, before
    // any check can fail.
    TDmbDialogs().warning = [](CWnd*) { return IDCANCEL; };
    auto* frame = new CTDmbMainFrame;
    g_pTDmbMainFrame = frame;
    // The frame is gone when this returns, so the local pointer must not be used afterwards. The
    // checks go through the global pointer, the registry and a window search instead.
    frame->StartPlayer(0);  // deletes itself
    TDmbDialogs().warning = saved;
    EXPECT_EQ(g_pTDmbMainFrame, nullptr);
    DWORD v = 0;
    EXPECT_EQ(ReadRegDWORD(HKEY_LOCAL_MACHINE, key, u"CacheEveryFrame", &v, 0), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(FindWindowW(nullptr, u"Telvisto"), nullptr);
}

TEST_F(PlayerFrame, OrderFileOfFortyChannelsIsKeptAndAMismatchDeleted) {
    WriteChannels(40, 3);
    // The user's order: the band reversed, written whole.
    std::vector<CHANNELDATA> order;
    // The records are copied out of the engine before anything is reordered, so applying the order
    // later cannot change the list being written. Position i of the result must then hold id 39 -
    // i: 39 first and 0 last.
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
    // The file now names 52, 99 and 51. The channels 52 and 51 land at places 0 and 2, while 50,
    // which no record names, ends up at place 1. No channel is lost or doubled.
    radio[1].subChId = 99;
    ASSERT_TRUE(tdmb::WriteChannelOrder(2, radio));
    frame->ApplyChannelOrder(2);
    EXPECT_EQ(SubIds(2), (std::vector<std::uint32_t>{52, 50, 51}));
}

TEST_F(PlayerFrame, MovingAChannelWritesTheWholeOrderAndTheLastChannel) {
    WriteChannels(4, 0);
    g_Doc.m_Config.m_dwMode = 1;
    // The list is filled from the engine before a row is selected, since MoveChannel is given only
    // the button's id and takes the channel from the current selection.
    frame->FillChannelList(1);
    frame->m_lstChannel.SetCurSel(2, LCD_NONE, FALSE, FALSE);
    // Row 2 trades places with row 1, so 0, 1, 2, 3 becomes 0, 2, 1, 3. The selection has to
    // follow the channel to row 1: the later move down works from that selection, and it restores
    // the first order only if it moves the same channel.
    frame->MoveChannel(IDC_TDMB_MOVEUP);
    EXPECT_EQ(SubIds(1), (std::vector<std::uint32_t>{0, 2, 1, 3}));
    EXPECT_EQ(frame->m_lstChannel.GetCurSel(), 1);
    std::vector<CHANNELDATA> file;
    ASSERT_TRUE(tdmb::ReadChannelOrder(1, &file));
    ASSERT_EQ(file.size(), 4u);
    EXPECT_EQ(file[1].subChId, 2u);
    TDMB_CHNLINFO last{};
    // Moving a channel also records it as the band's last channel, so the configuration must now
    // name id 2, the channel that was moved, and not the row it came from.
    g_Doc.m_Config.GetChannel(1, &last);
    EXPECT_EQ(last.subChId, 2u);
    frame->MoveChannel(IDC_TDMB_MOVEDOWN);
    EXPECT_EQ(SubIds(1), (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

// ChooseStartChannel returns the band it settled on and hands the channel back through its pointer
// arguments. Both are checked, since the band can differ from the one asked for.
TEST_F(PlayerFrame, StartChannelFollowsTheLastChannelElseTheFirstElseTheOtherBand) {
    WriteChannels(4, 2);
    struct Row {
        int band;
        std::uint32_t lastFreq, lastSub;
        int wantBand;
        std::uint32_t wantSub;
    };
    // The stored channel counts only if the band has it: id 3 on kFreqB is present and is kept,
    // while id 77 on kFreqA is not, so TV falls back to id 0. A radio band with nothing stored
    // gives its first channel, 50.
    const Row rows[] = {{1, kFreqB, 3, 1, 3}, {1, kFreqA, 77, 1, 0}, {2, kFreqA, 51, 2, 51}, {2, 0, 0, 2, 50}};
    for (const Row& r : rows) {
        g_Doc.m_Config.SetChannel(r.band, r.lastFreq, r.lastSub, u"");
        // Both pointers start as null for each row, so a channel left over from the previous row
        // cannot pass. The file holds only TV and radio records here, so the third argument has to
        // stay null.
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

// A channel's name is drawn as broadcast: its '&' is a character (not the prefix of an underlined
// one), so "R&B Zone" takes the room of its '&' more than "RB Zone".
TEST_F(PlayerFrame, ChannelNamesKeepTheirAmpersand) {
    // The file is built by hand because WriteChannels makes up its own labels and this case
    // depends on exact ones. The header and the record layout are the same.
    std::vector<std::uint8_t> f(16);
    const char16_t mark[8] = {u'[', u'D', u'M', u'B', u'C', u'H', u'A', u']'};
    std::memcpy(f.data(), mark, 16);
    std::uint32_t sub = 0;
    // "Alpha" only takes row 0; the two names that are compared stand in rows 1 and 2. The labels
    // are copied without a length limit, so they must stay short enough for the record.
    for (const std::u16string label : {u"Alpha", u"R&B Zone", u"RB Zone"}) {
        CHANNELITEM it{};
        it.serviceType = 2;
        it.frequency = kFreqA;
        it.subChId = sub++;
        for (std::size_t i = 0; i < label.size(); ++i) it.label[i] = label[i];
        const auto* p = reinterpret_cast<const std::uint8_t*>(&it);
        f.insert(f.end(), p, p + sizeof it);
    }
    HANDLE h = CreateFileW(kImportFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, f.data(), static_cast<DWORD>(f.size()), &written, nullptr);
    CloseHandle(h);
    g_TDmb.LoadEnsemble(kImportFile);
    // The list has to be visible and painted before it is measured. UpdateWindow paints it at
    // once, where the paint would otherwise wait for the message loop and GetPixel would read a
    // surface without the names.
    frame->ShowFullViewButtons(TRUE);
    frame->FillChannelList(1);
    ::UpdateWindow(frame->m_lstChannel.m_hWnd);
    // The rightmost column of the name's light text in a row (the name column is x 40-205).
    auto inkRight = [&](int row) {
        HDC dc = ::GetDC(frame->m_lstChannel.m_hWnd);
        int right = -1;
        // List rows are 49 pixels high, and 8 pixels are left out at each end to stay off the row
        // borders: row 1 is scanned from y 57 to 89. The result stays -1 when no light pixel is
        // found.
        for (int y = row * 49 + 8; y < row * 49 + 41; ++y)
            for (int x = 40; x < 245; ++x) {
                const COLORREF c = ::GetPixel(dc, x, y);
                if (GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200) right = std::max(right, x);
            }
        ::ReleaseDC(frame->m_lstChannel.m_hWnd, dc);
        return right;
    };
    const int withAmp = inkRight(1), without = inkRight(2);
    ASSERT_GT(without, 40) << "no name drawn";
    // If '&' were taken as a prefix, "R&B Zone" would be drawn as "RB Zone" with a line under the
    // B and both would end at about the same column. More than 4 pixels of difference means the
    // character itself was drawn.
    EXPECT_GT(withAmp, without + 4) << withAmp << " against " << without;
}

// MoveFocus starts from m_pFocusCtrl and leaves the new control there, so setting that field is
// enough to start anywhere on the map. Keys 37 to 40 are left, up, right and down; 215 and 216
// step in opposite directions, as the pair 112 and 110 shows.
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
    // With three channels, Down from row 0 selects row 1 and the focus stays on the list. Down
    // from row 2 has no row left and goes to button 102; Up from row 0 goes to button 108.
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
    // Keys 175 and 174 are volume up and down, and levels run from 0 to 20. A key at either end
    // leaves the level where it is. The set message reads its value as a signed byte and then
    // limits it: 200 becomes -56 and gives 0, 0x7F is 127 and gives 20.
    const Row rows[] = {
        {20, WM_KEYDOWN, 175, 20}, {0, WM_KEYDOWN, 174, 0}, {16, WM_KEYDOWN, 175, 17},
        {5, WM_TDMB_VOLUME_SET, 12, 12}, {5, WM_TDMB_VOLUME_SET, 200, 0},  // -56 as a signed byte
        {5, WM_TDMB_VOLUME_SET, 0x7F, 20},
    };
    for (const Row& r : rows) {
        g_Doc.m_Config.m_nVolume = static_cast<signed char>(r.start);
        if (r.msg == WM_KEYDOWN) {
            MSG m{frame->m_hWnd, WM_KEYDOWN, r.wp, 0, 0, {0, 0}};
            // The message goes straight to PreTranslateMessage, where the frame takes its keys, so
            // no message loop is needed. The icon has to show for every key, also at a limit where
            // the level does not change.
            frame->PreTranslateMessage(&m);
            EXPECT_TRUE(frame->m_wndVolumeIcon.IsWindowVisible()) << r.wp;
        } else {
            ::SendMessageW(frame->m_hWnd, r.msg, r.wp, 0);
        }
        EXPECT_EQ(g_Doc.m_Config.m_nVolume, r.want) << r.start << " " << r.wp;
        DWORD stored = 0;
        // Every change must reach the registry too, including one cut off at a limit, where the
        // limited level is stored and not the requested one. 999 lies outside the levels and
        // cannot pass for one.
        ReadRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto", u"Volume", &stored, 999);
        EXPECT_EQ(stored, static_cast<DWORD>(r.want));
    }
}

TEST_F(PlayerFrame, SliderTapsGiveLevelsOnlyInItsColumn) {
    struct Row {
        int x, y, level;
    };
    // The column covers x 17 to 103, both included, and a tap beside it gives -1. Going down, the
    // rows fit 20 - (y - 24) / 16: y 40 gives 19, y 200 gives 20 - 11 = 9 and y 344 gives 0. Taps
    // above 24 still give 20, and y 345 still gives 0.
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
    // Each row is a kind, whether it is accepted, and the type, width and layout it must set.
    // Refused kinds end at the continue below, so their zeros are never compared.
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
    // Kind 10 puts the region name it is given at the front of its text. rfind with position 0 can
    // match only at the start, so a result of 0 means the text begins with this prefix.
    EXPECT_EQ(std::u16string(popUp.m_szText).rfind(u"\uC11C\uC6B8 TPEG", 0), 0u);
}

TEST_F(PlayerFrame, AnnouncementsDuckOnlyLoudEnoughVolumes) {
    struct Row {
        int volume;
        DWORD multi;
        bool ducked;
    };
    // Ducking needs the MultiVolume setting on and a level of at least 5: level 5 is ducked and 4
    // is not, and with the setting at 0 even level 10 is left alone.
    const Row rows[] = {{10, 1, true}, {5, 1, true}, {4, 1, false}, {10, 0, false}};
    for (const Row& r : rows) {
        WriteRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"MultiVolume", r.multi);
        g_Doc.m_Config.m_nVolume = static_cast<signed char>(r.volume);
        ::SendMessageW(frame->m_hWnd, WM_TARVO_START_MENT, 0, 3000);
        // The running announcement timer is taken as the sign that the volume was ducked. The stop
        // message must leave it ended in every row, also where the start never set it.
        EXPECT_EQ(frame->IsTimerRunning(CTDmbMainFrame::TIMER_SLOT_TARVO_MENT), r.ducked) << r.volume;
        ::SendMessageW(frame->m_hWnd, WM_TARVO_STOP_MENT, 0, 0);
        EXPECT_FALSE(frame->IsTimerRunning(CTDmbMainFrame::TIMER_SLOT_TARVO_MENT));
    }
}

TEST_F(PlayerFrame, ScreenModeMessagesTakeTheFiveSizesOnly) {
    // The rows depend on their order: 9 is no screen size and must be ignored, so the size stays
    // at the 2 set by the row before it.
    for (auto [wp, want] : {std::pair{4, 4}, {2, 2}, {9, 2}, {0, 0}}) {
        ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, static_cast<WPARAM>(wp), 0);
        EXPECT_EQ(g_Doc.m_eScreenSize, want) << wp;
        EXPECT_EQ(::SendMessageW(frame->m_hWnd, WM_TDMB_QUERY_SCREEN_MODE, 0, 0), want);
        // This number, sent without a named constant, must give the same answer as the query
        // message.
        EXPECT_EQ(::SendMessageW(frame->m_hWnd, 1948, 0, 0), want);
    }
    RECT rc{};
    ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, 3, 0);
    ::GetWindowRect(frame->m_wndControl.m_hWnd, &rc);
    EXPECT_TRUE(frame->m_wndControl.IsWindowVisible());
    // The 4:3 picture takes 640 of the frame's 800 columns at a height of 480, and the control bar
    // begins right after it. GetWindowRect gives screen coordinates, which match the frame's own
    // because it was created at 0, 0.
    EXPECT_EQ(rc.left, 640);
    EXPECT_FALSE(frame->Button(IDC_TDMB_TV)->IsWindowVisible());
    ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, 0, 0);
    EXPECT_FALSE(frame->m_wndControl.IsWindowVisible());
    EXPECT_TRUE(frame->Button(IDC_TDMB_TV)->IsWindowVisible());
}

// ---- the TPEG questions ----

TEST_F(PlayerQuestions, AScanWithTpegAsksForTheMissingOrDistantService) {
    const std::u16string kind9 = u"TPEG \uCC44\uB110\uC774 \uAC80\uC0C9\uB418\uC9C0 \uC54A\uC558\uC2B5\uB2C8\uB2E4.";
    struct Row {
        const char* what;
        BOOL tpeg;
        std::uint32_t tpegFreq;  // 0: no TPEG service found
        signed char region;
        BYTE autoScan;
        BOOL questionOpen;
        int kind;                // asked, -1 none
        std::u16string prefix;   // of its text
        BOOL running;            // TPEG running after the scan
    };
    // A missing service is asked about unless a question is already open. A service that was found
    // is questioned only when auto scan is on, the region is known and the block lies outside it:
    // kFreqA is outside region 7 and inside region 3. TPEG starts whenever it is enabled and
    // found, even when kind 10 was asked and cancelled.
    const Row rows[] = {
        {"no service", TRUE, 0, -1, 0, FALSE, 9, kind9, FALSE},
        {"no service, a question open", TRUE, 0, -1, 0, TRUE, -1, u"", FALSE},
        {"service outside the region", TRUE, kFreqA, 7, 1, FALSE, 10, u"\uC11C\uC6B8\uAD8C " + kind9, TRUE},
        {"service inside the region", TRUE, kFreqA, 3, 1, FALSE, -1, u"", TRUE},
        {"outside the region, no auto scan", TRUE, kFreqA, 7, 0, FALSE, -1, u"", TRUE},
        {"outside the region, region unknown", TRUE, kFreqA, -1, 1, FALSE, -1, u"", TRUE},
        {"TPEG not enabled", FALSE, 0, -1, 0, FALSE, -1, u"", FALSE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        WriteChannels(2, 1, r.tpegFreq);
        g_asked.clear();
        g_Doc.m_bTpegEnabled = r.tpeg;
        g_Doc.m_bTpegRunning = FALSE;
        // This flag marks a question as already open. When it is set before the scan ends, a
        // second question must not be stacked on the first.
        g_Doc.m_bNoTpegChnl = r.questionOpen;
        g_Doc.m_bScanAborted = FALSE;
        g_Doc.m_nRegion = r.region;
        g_Doc.m_Config.m_bUseAutoScan = r.autoScan;
        ::SendMessageW(frame->m_hWnd, WM_TDMB_CHANNEL_SCAN_COMPLETE, 1, 0);
        if (r.kind < 0) {
            // The streamed part is evaluated only when the check fails, that is when the list has
            // an entry, so front is never called on an empty list.
            EXPECT_TRUE(g_asked.empty()) << g_asked.front().kind;
        } else {
            ASSERT_EQ(g_asked.size(), 1u);
            EXPECT_EQ(g_asked[0].kind, r.kind);
            EXPECT_EQ(g_asked[0].text.rfind(r.prefix, 0), 0u);
            EXPECT_FALSE(g_Doc.m_bNoTpegChnl);  // cleared once answered
        }
        EXPECT_EQ(g_Doc.m_bTpegRunning, r.running);
        // The scan's channel plays: the first TV channel is the band's last.
        TDMB_CHNLINFO last{};
        g_Doc.m_Config.GetChannel(1, &last);
        EXPECT_EQ(last.subChId, 0u);
    }
}

// TPEG is enabled but the file has no such service, so the end of the scan asks kind 9. The answer
// OK requests another scan, whose regions are read back from the debug log.
TEST_F(PlayerQuestions, ARescanAfterTheQuestionTakesTheAutoScanOrTheRegionMask) {
    struct Row {
        BYTE autoScan, scanRegion;
        const char* logged;
    };
    // Both rows carry the same mask, 0x05, with bits 0 and 2 set. With auto scan on it is ignored
    // and the log says Total; with it off the log names the two regions for those bits.
    const Row rows[] = {{1, 0x05, "(Cause = NO TPEG, Region = Total)."},
                        {0, 0x05, "(Cause = NO TPEG, Region = Seoul-Gyeonggi Gangwon)."}};
    for (const Row& r : rows) {
        WriteChannels(2, 0);
        g_asked.clear();
        g_answer = IDOK;
        g_Doc.m_bTpegEnabled = TRUE;
        g_Doc.m_bScanAborted = FALSE;
        g_Doc.m_Config.m_bUseAutoScan = r.autoScan;
        g_Doc.m_Config.m_byScanRegion = r.scanRegion;
        ::SendMessageW(frame->m_hWnd, WM_TDMB_CHANNEL_SCAN_COMPLETE, 1, 0);
        // The answer has started a scan, which is stopped before the next row rewrites the import
        // file and loads the channels again.
        g_TDmb.StopChannelScan();
        // Kind 9, then (the frame in front) the progress notice of a requested scan: kind 2.
        ASSERT_GE(g_asked.size(), 1u);
        EXPECT_EQ(g_asked[0].kind, 9);
        if (g_asked.size() > 1) {
            EXPECT_EQ(g_asked[1].kind, 2);
        }
        EXPECT_EQ(g_Doc.m_nScanReason, 1);
        EXPECT_EQ(g_Doc.m_nScanCause, 3);
        // The log is searched as a whole and may hold lines from before. The two rows expect
        // different region texts, so the line of the first cannot satisfy the second.
        EXPECT_NE(soundtest::DebugLog().find(r.logged), std::string::npos) << r.logged;
    }
}

TEST_F(PlayerQuestions, LeavingTheTpegBlockAsksKind3AndACancelKeepsTheChannel) {
    WriteChannels(4, 0, kFreqA);  // TV rows 0 and 2 on block A (with TPEG), 1 and 3 on block B
    g_Doc.m_Config.m_dwMode = 1;
    frame->FillChannelList(1);
    g_Doc.m_bTpegEnabled = TRUE;
    g_Doc.m_nTpegCase = 1;
    struct Row {
        BOOL running;
        int row, answer;
        int asked;               // kind, -1 none
        std::uint32_t lastSub;   // the band's last channel afterwards
        BOOL runningAfter;
    };
    // The rows run in order and build on each other: the cancelled row expects 2 as the last
    // channel because the row before it played row 2. Only a change to a block without the
    // service, made while TPEG runs, raises the question.
    const Row rows[] = {
        {TRUE, 2, IDCANCEL, -1, 2, TRUE},   // the same block carries TPEG: no question
        {TRUE, 1, IDCANCEL, 3, 2, TRUE},    // cancelled: nothing changes
        {TRUE, 1, IDOK, 3, 1, FALSE},       // confirmed: played, TPEG ends
        {FALSE, 3, IDCANCEL, -1, 3, FALSE}, // TPEG not running: no question
    };
    for (const Row& r : rows) {
        g_asked.clear();
        g_answer = r.answer;
        g_Doc.m_bTpegRunning = r.running;
        frame->PlayChannelAt(1, 0, r.row);
        if (r.asked < 0) {
            EXPECT_TRUE(g_asked.empty()) << r.row;
        } else {
            ASSERT_EQ(g_asked.size(), 1u) << r.row;
            EXPECT_EQ(g_asked[0].kind, r.asked);
            EXPECT_EQ(g_asked[0].text.rfind(u"\uCC44\uB110\uC744 \uBCC0\uACBD\uD558\uBA74 TPEG", 0), 0u);
        }
        TDMB_CHNLINFO last{};
        g_Doc.m_Config.GetChannel(1, &last);
        EXPECT_EQ(last.subChId, r.lastSub) << r.row;
        EXPECT_EQ(g_Doc.m_bTpegRunning, r.runningAfter) << r.row;
    }
}

// Closes the frame once per row and looks at what it leaves behind in the hidden main window's
// timers and in the document. A recorder window titled Tarvo plays the navigation program, so
// messages sent to it can be read from the log.
TEST_F(PlayerQuestions, TheCloseKeepsTpegForTheNavigationProgramOnly) {
    wmtest::RegisterRecorder(u"NaviWatch");
    CMainFrame* hidden = new CMainFrame;
    ASSERT_TRUE(hidden->LoadFrame(IDR_TDMB_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr));
    g_Doc.m_strEnsemblePath = kImportFile;
    struct Row {
        const char* what;
        BOOL tpeg, navi;
        std::uint32_t tpegFreq;
        BYTE autoScan;
        BOOL running, signalTimer, regionTimer;
    };
    const Row rows[] = {
        {"kept, with the region watch", TRUE, TRUE, kFreqA, 1, TRUE, TRUE, TRUE},
        {"kept, no auto scan", TRUE, TRUE, kFreqB, 0, TRUE, TRUE, FALSE},
        {"no service", TRUE, TRUE, 0, 1, FALSE, FALSE, FALSE},
        {"no navigation program", TRUE, FALSE, kFreqA, 1, FALSE, FALSE, FALSE},
        {"TPEG not enabled", FALSE, TRUE, kFreqA, 1, FALSE, FALSE, FALSE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The first row uses the frame made by SetUp. Each close destroys it, so later rows create
        // their own and store it in the same member, which keeps TearDown working if an assertion
        // ends the case early.
        if (!g_pTDmbMainFrame) {
            frame = new CTDmbMainFrame;
            g_pTDmbMainFrame = frame;
            ASSERT_TRUE(frame->Create(nullptr, nullptr, WS_VISIBLE, RECT{0, 0, 800, 480}, nullptr, nullptr));
        }
        WriteChannels(2, 0, r.tpegFreq);
        // The hidden window serves all rows, so timers left by the previous close are ended first.
        // One watch is then started on purpose, as otherwise there would be nothing to tell a
        // watch that was ended from one that was left alone.
        for (int slot = 0; slot < CMainFrame::kTimerSlots; ++slot) hidden->EndTimer(slot);
        hidden->BeginTimer(CMainFrame::TIMER_NO_TDMB_SCAN);
        HWND navi = r.navi ? wmtest::MakeWindow(u"NaviWatch", u"Tarvo", WS_POPUP, RECT{0, 0, 1, 1}) : nullptr;
        // The log is cleared after the recorder window exists, so messages from its creation or
        // from earlier rows are not searched for the exit message.
        wmtest::ClearLog();
        g_Doc.m_bTpegEnabled = r.tpeg;
        g_Doc.m_bTpegRunning = FALSE;
        g_Doc.m_nTpegCase = 1;
        g_Doc.m_nRegion = 3;
        g_Doc.m_Config.m_bUseAutoScan = r.autoScan;
        g_Doc.m_nSignalLevel = 4;
        ::SendMessageW(frame->m_hWnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(g_pTDmbMainFrame, nullptr);
        // Reception is kept only when TPEG is enabled, its service is present and the navigation
        // window exists. Dropping any one of the three gives FALSE, even though the flag was FALSE
        // before the close in every row.
        EXPECT_EQ(g_Doc.m_bTpegRunning, r.running);
        EXPECT_EQ(hidden->IsTimerRunning(CMainFrame::TIMER_SIGNAL), r.signalTimer);
        EXPECT_EQ(hidden->IsTimerRunning(CMainFrame::TIMER_DIAG_BER), r.signalTimer);
        EXPECT_EQ(hidden->IsTimerRunning(CMainFrame::TIMER_REGION_CHANGE), r.regionTimer);
        // Without TPEG the hidden window's watches end and the level drops; with it they are left.
        EXPECT_EQ(hidden->IsTimerRunning(CMainFrame::TIMER_NO_TDMB_SCAN), r.tpeg);
        if (!r.tpeg) {
            EXPECT_EQ(g_Doc.m_nSignalLevel, 0);
        }
        if (navi) {
            EXPECT_TRUE(wmtest::PumpUntil([&] {
                // The exit must reach the navigation window in every row that has one, whether
                // TPEG was kept or not. The window is destroyed afterwards so that a later row
                // without a navigation program really finds none.
                for (const auto& m : wmtest::Log())
                    if (m.hwnd == navi && m.msg == WM_TDMB_EXIT) return true;
                return false;
            }));
            ::DestroyWindow(navi);
        }
        // Rows that keep TPEG leave the engine receiving, so this is stopped before the next row
        // loads other channels.
        g_TDmb.StopAirplay();
    }
    // The last close has already deleted the frame, so the member is cleared. TearDown goes by the
    // global pointer, which is null as well, and skips its destroy.
    frame = nullptr;
    ::DestroyWindow(hidden->m_hWnd);  // the window deletes itself
}

// ---- focus maps of the 4:3 bar, the compact bar and the volume windows ----

TEST_F(PlayerFrame, KeysMoveTheFocusAlongTheControlBarOfThe43View) {
    ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, 3, 0);
    CTDmbControlWnd& bar = frame->m_wndControl;
    CWnd* s = &frame->m_wndScreen;
    auto b = [&](UINT id) -> CWnd* { return &bar.Btn(id); };
    // From each control: left (37 and 215), right (39 and 216), up (38), down (40).
    struct Row {
        CWnd *from, *left, *right, *up, *down;
    };
    // Left and Right walk one ring in opposite directions: 101 to 107 in number order, then the
    // screen, then 101 again. Up and Down follow the layout of the bar and may skip a button, as
    // from 102 to 104. On the screen they do nothing.
    const Row rows[] = {
        {b(101), s, b(102), b(107), b(102)},      {s, b(107), b(101), s, s},
        {b(102), b(101), b(103), b(101), b(104)}, {b(103), b(102), b(104), b(101), b(104)},
        {b(104), b(103), b(105), b(102), b(105)}, {b(105), b(104), b(106), b(104), b(107)},
        {b(106), b(105), b(107), b(104), b(107)}, {b(107), b(106), s, b(105), b(101)},
    };
    for (const Row& r : rows) {
        // 215 must act like Left and 216 like Right in this bar, and 13 must leave the focus where
        // it is.
        const std::pair<UINT, CWnd*> moves[] = {{37, r.left}, {215, r.left}, {39, r.right}, {216, r.right},
                                                {38, r.up},   {40, r.down},  {13, r.from}};
        for (auto [key, to] : moves) {
            bar.m_pFocusCtrl = r.from;
            bar.MoveFocus(key);
            EXPECT_EQ(bar.m_pFocusCtrl, to) << ::GetDlgCtrlID(r.from->m_hWnd) << " key " << key;
        }
    }
    // The frame's keys in the 4:3 view go to the bar; the focus follows.
    bar.m_pFocusCtrl = b(107);
    s->SetFocus();
    MSG m{frame->m_hWnd, WM_KEYDOWN, 39, 0, 0, {0, 0}};
    frame->PreTranslateMessage(&m);
    EXPECT_EQ(bar.m_pFocusCtrl, s);
    EXPECT_EQ(::GetFocus(), s->m_hWnd);
}

TEST_F(PlayerFrame, KeysMoveTheFocusAlongTheCompactBar) {
    ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, 1, 0);
    CNipWnd& bar = frame->m_wndNip;
    CWnd* s = &frame->m_wndScreen;
    auto b = [&](UINT id) -> CWnd* { return &bar.Btn(id); };
    struct Row {
        CWnd *from, *left, *right, *up, *down;
    };
    // The ring does not follow the ids: going right it is the screen, 106, 107, 105, 102, 103,
    // 104, 108, 101 and the screen again. Up and Down lead from any button to the screen, and from
    // the screen to 106.
    const Row rows[] = {
        {b(101), b(108), s, s, s},      {b(106), s, b(107), s, s},      {b(107), b(106), b(105), s, s},
        {s, b(101), b(106), b(106), b(106)}, {b(102), b(105), b(103), s, s}, {b(103), b(102), b(104), s, s},
        {b(104), b(103), b(108), s, s}, {b(108), b(104), b(101), s, s}, {b(105), b(107), b(102), s, s},
    };
    for (const Row& r : rows) {
        const std::pair<UINT, CWnd*> moves[] = {{37, r.left}, {215, r.left}, {39, r.right}, {216, r.right},
                                                {38, r.up},   {40, r.down},  {13, r.from}};
        for (auto [key, to] : moves) {
            bar.m_pFocus = r.from;
            bar.OnKey(key);
            EXPECT_EQ(bar.m_pFocus, to) << ::GetDlgCtrlID(r.from->m_hWnd) << " key " << key;
        }
    }
    // Left from 105 leads to 107, as the table says. The input focus starts on the screen, so
    // finding it on 107 shows that the key moved the real focus along with the bar's own pointer.
    bar.m_pFocus = b(105);
    s->SetFocus();
    MSG m{frame->m_hWnd, WM_KEYDOWN, 37, 0, 0, {0, 0}};
    frame->PreTranslateMessage(&m);
    EXPECT_EQ(bar.m_pFocus, b(107));
    EXPECT_EQ(::GetFocus(), b(107)->m_hWnd);
}

// This window has no focus field that the case sets; the position is the input focus itself, set
// with SetFocus and read back with GetFocus.
TEST_F(PlayerFrame, KeysMoveTheFocusAlongTheVolumeWindowsTables) {
    WriteChannels(3, 0);
    CVolumeWnd& vol = frame->m_wndVolume;
    CWnd* plus = &vol.m_btn[0];
    CWnd* minus = &vol.m_btn[1];
    CWnd* sound = &vol.m_btn[2];
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, static_cast<WPARAM>(mode), 0);
        // V: the frame's volume button in the normal view, the compact bar's sound button in the
        // compact one; their neighbours F105/F107 and N104/N101.
        CWnd* v = mode == 0 ? frame->Button(IDC_TDMB_VOLUME) : &frame->m_wndNip.Btn(CNipWnd::IDC_NIP_SOUND);
        CWnd* l = mode == 0 ? frame->Button(IDC_TDMB_TARVO) : &frame->m_wndNip.Btn(CNipWnd::IDC_NIP_SCAN);
        CWnd* r = mode == 0 ? frame->Button(IDC_TDMB_MULTI) : &frame->m_wndNip.Btn(CNipWnd::IDC_NIP_CLOSE);
        struct Row {
            CWnd* from;
            UINT key;
            CWnd* to;
            bool hides;  // Left and Right close the window
        };
        // Down goes round plus, minus, sound, the volume button and back to plus, and Up goes the
        // other way. Unlike in the two bars, 215 acts as Up and 216 as Down. Left or Right on one
        // of the window's own buttons closes it and returns to the volume button; from there they
        // go on to its neighbours.
        const Row rows[] = {
            {plus, 37, v, true},    {plus, 39, v, true},     {plus, 38, v, false},     {plus, 215, v, false},
            {plus, 40, minus, false}, {plus, 216, minus, false}, {minus, 37, v, true},  {minus, 38, plus, false},
            {minus, 40, sound, false}, {sound, 39, v, true},   {sound, 38, minus, false}, {sound, 40, v, false},
            {v, 37, l, false},      {v, 39, r, false},       {v, 38, sound, false},    {v, 40, plus, false},
            {plus, 13, plus, false},
        };
        for (const Row& row : rows) {
            // A row with Left or Right hides the window, so it is shown again each time. The
            // starting focus is asserted as well, so a failed SetFocus is not mistaken for a wrong
            // move.
            vol.ShowWindow(SW_SHOW);
            row.from->SetFocus();
            ASSERT_EQ(::GetFocus(), row.from->m_hWnd);
            vol.OnKey(row.key);
            EXPECT_EQ(::GetFocus(), row.to->m_hWnd) << ::GetDlgCtrlID(row.from->m_hWnd) << " key " << row.key;
            if (row.hides) {
                EXPECT_FALSE(vol.IsWindowVisible()) << row.key;
            }
        }
    }
    // In the other modes the keys do nothing.
    ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, 3, 0);
    // Down from plus leads to minus in modes 0 and 1, so a focus that stays on plus shows that the
    // table was not used in this mode.
    plus->SetFocus();
    vol.OnKey(40);
    EXPECT_EQ(::GetFocus(), plus->m_hWnd);
}

// ---- the advertisement pictures in the screen window ----

TEST_F(PlayerFrame, AdvertsAndTheIdlePictureShowWhereEachModePlacesThem) {
    // A card folder with one red picture (4 x 4) and one that does not decode.
    static const unsigned char kRedPng[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
        0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02, 0x00, 0x00, 0x00, 0x26, 0x93, 0x09, 0x29, 0x00, 0x00, 0x00, 0x10, 0x49,
        0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x47, 0x0c, 0xc4, 0x71, 0x00, 0xae, 0x93, 0x0f, 0xf1,
        0xd0, 0x5f, 0x23, 0x9e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // One call for each level, outermost first, because CreateDirectoryW does not create missing
    // parents.
    CreateDirectoryW(u"\\ScreenAdv", nullptr);
    CreateDirectoryW(u"\\ScreenAdv\\mapdata", nullptr);
    CreateDirectoryW(u"\\ScreenAdv\\mapdata\\waydata", nullptr);
    auto write = [](const char16_t* path, const void* bytes, DWORD n) {
        HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, bytes, n, &written, nullptr);
        CloseHandle(h);
    };
    write(u"\\ScreenAdv\\mapdata\\waydata\\a.png", kRedPng, sizeof kRedPng);
    write(u"\\ScreenAdv\\mapdata\\waydata\\b.png", "not a picture", 13);
    CTelvistoAdv& adv = g_Doc.m_Adv;
    adv.m_strCardFolder = u"\\ScreenAdv";
    adv.Reload(frame->m_hWnd);
    // The file that does not decode is counted too, so index 0 is the red picture and index 1 the
    // broken one, which the cases below use to force the fallback.
    ASSERT_EQ(adv.Pictures().size(), 2u);
    // The idle picture: one colour, so that what shows is told apart from the advert and the key.
    CScreenWnd& screen = frame->m_wndScreen;
    screen.m_edcIdleTv.DeleteEDC();
    ASSERT_TRUE(screen.m_edcIdleTv.CreateEDC(nullptr, 40, 30, 16));
    screen.m_edcIdleTv.FillSolidRect(RGB(0, 255, 0));
    g_Doc.m_Config.m_dwMode = 1;

    // The surfaces have 16 bits per pixel, so colours are compared by the bits that survive: five
    // for red and blue, six for green. Red, 0x0000FF, becomes 0x0000F8, and the pixels read back
    // are masked in the same way.
    const COLORREF red = RGB(255, 0, 0) & 0xF8FCF8, green = RGB(0, 255, 0) & 0xF8FCF8, black = 0;
    // Each mode: a point inside its picture rectangle and one above it (the overlay's band, or black
    // where no overlay is loaded).
    struct Row {
        int mode;
        POINT inside, above;
    };
    const Row rows[] = {{0, {216, 300}, {216, 70}},  {1, {228, 330}, {228, 80}}, {2, {160, 230}, {160, 55}},
                        {3, {320, 470}, {320, 115}}, {4, {400, 470}, {400, 115}}};
    struct Case {
        BOOL advUse;
        int index;
        BOOL key;
        COLORREF want;
    };
    // The red advert shows only when adverts are on and its picture decodes; a broken picture or
    // adverts switched off give the green idle picture. The colour key comes before both, even
    // with a good advert selected.
    const Case cases[] = {{1, 0, FALSE, red}, {1, 1, FALSE, green}, {0, 0, FALSE, green},
                          {1, 0, TRUE, kTDmbColorKey & 0xF8FCF8}};
    for (const Row& r : rows) {
        ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, static_cast<WPARAM>(r.mode), 0);
        RECT client{};
        ::GetClientRect(screen.m_hWnd, &client);
        for (const Case& c : cases) {
            g_Doc.m_Config.m_bAdvUse = c.advUse;
            adv.m_nAdvInx = c.index;
            screen.m_bDrawColorKey = c.key;
            CEDC shot;
            ASSERT_TRUE(shot.CreateEDC(nullptr, client.right, client.bottom, 16));
            // The screen is drawn into a memory surface of its own size, so the pixels do not
            // depend on what is visible or on when a paint arrives.
            screen.Draw(shot.m_hDC);
            auto at = [&](POINT p) { return ::GetPixel(shot.m_hDC, p.x, p.y) & 0xF8FCF8; };
            EXPECT_EQ(at(r.inside), c.want) << "mode " << r.mode << " adv " << c.advUse << " index " << c.index;
            // The point above must show neither picture, so one drawn too high or too large is
            // caught. With the colour key on there is no picture to place, and the point is
            // skipped.
            if (!c.key) {
                EXPECT_NE(at(r.above), red) << "mode " << r.mode;
                EXPECT_NE(at(r.above), green) << "mode " << r.mode;
            }
        }
    }
    (void)black;
    screen.m_bDrawColorKey = FALSE;

    // Waiting for reception (activated, a channel's name shown): the search animation runs; once the
    // picture plays (the colour key) it stops.
    ::SendMessageW(frame->m_hWnd, WM_TDMB_SET_SCREEN_MODE, 0, 0);
    g_Doc.m_bActivated = TRUE;
    screen.m_strStatus = u"TV A0";
    screen.Redraw();
    EXPECT_TRUE(adv.m_bDrawAni);
    // The drawing flag is set by the time Redraw returns, but the thread reports itself only once
    // it runs, so this is waited for. After the stop both flags are checked without waiting:
    // Redraw must not return while the thread is still marked as running.
    EXPECT_TRUE(wmtest::PumpUntil([&] { return adv.m_bThreadRun.load() != FALSE; }));
    screen.m_bDrawColorKey = TRUE;
    screen.Redraw();
    EXPECT_FALSE(adv.m_bDrawAni);
    EXPECT_FALSE(adv.m_bThreadRun);
    g_Doc.m_bActivated = FALSE;
    screen.m_strStatus.Empty();
    screen.m_bDrawColorKey = FALSE;
    // The adverts belong to the global document and would stay for later cases, so the pictures,
    // the card folder and the fields set above are cleared again.
    adv.Clear();
    adv.m_strCardFolder.Empty();
}

// The frame with the build's skin (last in this file: its pictures stay in the device root).
class PlayerSkinned : public PlayerFrame {
protected:
    static void SetUpTestSuite() {
        // The base suite runs first because it creates ResidentFlash in the device root. fs::copy
        // makes the target folder itself but not a missing parent, and Telvisto exists by then,
        // which the recursive copy accepts.
        PlayerFrame::SetUpTestSuite();
        namespace fs = std::filesystem;
        for (const char* folder : {"Common", "Telvisto"})
            fs::copy(fs::path(HU_IMAGE_DIR) / "ResidentFlash" / folder, fs::path(wce::DeviceRoot()) / "ResidentFlash" / folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
};

// The volume icon shows the level: its digits are drawn, inside the window's shape (made from its
// background picture), in both its shapes.
TEST_F(PlayerSkinned, TheVolumeIconShowsItsLevelInsideItsShape) {
    g_Doc.m_Config.m_nVolume = 18;
    CVolumeIconWnd& icon = frame->m_wndVolumeIcon;
    struct Shape {
        int mode;
        RECT digits;
    };
    // The rectangle around the digits in each shape, in the icon's own coordinates: 57 x 57 pixels
    // in mode 0 and 61 x 60 in mode 2.
    for (const Shape s : {Shape{0, RECT{83, 33, 140, 90}}, Shape{2, RECT{76, 10, 137, 70}}}) {
        SCOPED_TRACE(s.mode);
        icon.SetMode(s.mode);
        icon.Show(SW_SHOW);
        ::UpdateWindow(icon.m_hWnd);
        // Inside its shape: where a touch finds the window.
        RECT at{};
        ::GetWindowRect(icon.m_hWnd, &at);
        int inside = 0, light = 0;
        HDC dc = ::GetDC(icon.m_hWnd);
        for (int y = s.digits.top; y < s.digits.bottom; ++y)
            for (int x = s.digits.left; x < s.digits.right; ++x) {
                // WindowFromPoint respects the window's region, so points cut out of the shape are
                // skipped. The same x and y serve as offsets from the window's corner here and as
                // client coordinates for GetPixel, which holds as long as the icon has no border.
                if (::WindowFromPoint(POINT{at.left + x, at.top + y}) != icon.m_hWnd) continue;
                ++inside;
                const COLORREF c = ::GetPixel(dc, x, y);
                light += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
            }
        ::ReleaseDC(icon.m_hWnd, dc);
        // More than half of the area must lie inside the shape, for example over 1624 of 3249
        // points in mode 0. Without this a region that cuts the digits away could go unnoticed.
        EXPECT_GT(inside, (s.digits.right - s.digits.left) * (s.digits.bottom - s.digits.top) / 2);
        EXPECT_GT(light, 20);  // "18" in white
        icon.Show(SW_HIDE);
    }
}

// The player stays resident once its frame is gone: the advert overlays and the search animation's
// frames, made as it starts, go with the frame and are made again at the next start.
TEST_F(PlayerSkinned, TheAdvertPicturesGoWithTheFrame) {
    CTelvistoAdv& adv = g_Doc.m_Adv;
    // Counts the surfaces that exist right now over both sets. The adverts live in the global
    // document and not in the frame, so they would survive the frame unless its end frees them.
    auto made = [&] {
        int n = 0;
        for (const CEDC& e : adv.m_edcOverlay) n += e.IsValid() ? 1 : 0;
        for (const CEDC& e : adv.m_edcAni) n += e.IsValid() ? 1 : 0;
        return n;
    };
    // Two rounds, because the second shows that pictures freed with one frame can be made again
    // for the next. The first round uses the frame from SetUp, the second creates its own.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        if (!g_pTDmbMainFrame) {
            frame = new CTDmbMainFrame;
            g_pTDmbMainFrame = frame;
            ASSERT_TRUE(frame->Create(nullptr, nullptr, WS_VISIBLE, RECT{0, 0, 800, 480}, nullptr, nullptr));
        }
        adv.Reload(frame->m_hWnd);
        adv.LoadAniImage(frame->m_hWnd);
        // All 16 surfaces must be there before the frame goes. Otherwise the count of 0 after the
        // destroy would also pass when nothing had been loaded.
        EXPECT_EQ(made(), 16);
        ::DestroyWindow(frame->m_hWnd);  // the frame deletes itself
        EXPECT_EQ(g_pTDmbMainFrame, nullptr);
        EXPECT_EQ(made(), 0);
    }
}

}  // namespace
