// The player's dialogs, made modeless over a window server: the focus maps of the options, warning
// and sound effect dialogs, the options' region rules and saved mask, the warning's settings and
// its self-confirming timer, the sound effect's stored preset, the pop-up's record, size and button
// order, and the advert pictures of a card folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/devroot.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/player/OptionDlg.h"
#include "players/dmb/player/SoundEffectDlg.h"
#include "players/dmb/player/TDmbPopUp.h"
#include "players/dmb/player/TDmbUiBuild.h"
#include "players/dmb/player/TelvistoAdv.h"
#include "players/dmb/player/WarningDlg.h"

namespace fs = std::filesystem;

namespace {

// The tests read this key directly, so they check what was really stored and not the copy in
// g_Doc.
const WCHAR kKey[] = u"Software\\Vantelric\\Telvisto";

// A DWORD of the player's key; -1 when missing.
long long RegValue(const WCHAR* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD v = 0, type = 0, size = sizeof v;
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    // The wider type keeps a stored 0xFFFFFFFF (4294967295) apart from the -1 for a missing value.
    return rc == ERROR_SUCCESS ? static_cast<long long>(v) : -1;
}

// Creates the key if needed. A failed ASSERT_EQ leaves only this helper: the calling test is
// marked as failed but runs on.
void SetRegValue(const WCHAR* name, DWORD v) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
}

// A missing key or value is no error, as the aim is only that the value is gone afterwards.
void DeleteRegValue(const WCHAR* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

// Builds a message that the tests hand straight to PreTranslateMessage. It never passes through
// the queue, so the outcome depends on the dialog's own key handling alone.
MSG Key(HWND hwnd, UINT message, UINT vk) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = vk;
    return m;
}

// A tap on a button as the library's button makes it (a check or radio button toggles itself), with
// its click notice handled at once.
void Tap(CUBtn& b) {
    // The toggle must come before the notice, because handlers such as CWarningDlg::OnButton read
    // the new state with GetCheck. Buttons of other styles only send the notice.
    if (b.m_nStyle == 1 || b.m_nStyle == 2) b.SetCheck(b.GetCheck() ? 0 : 1);
    ::SendMessageW(::GetParent(b.m_hWnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(b.m_hWnd), BN_CLICKED),
                   reinterpret_cast<LPARAM>(b.m_hWnd));
}

// The suite shares one window server and one copy of the skin, while each test gets a new owner
// window and a default configuration. The registry is not reset between tests, so a test that
// depends on a stored value has to set or delete it first.
class TDmbDialogs : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        InitTelvistoUiOptions();
        // The build's skin: the dialogs draw with their real pictures (and let go of them).
        fs::create_directories(fs::path(wce::DeviceRoot()) / "ResidentFlash");
        // CWarningDlg loads from both folders. Overwriting lets the copy succeed when a device
        // root already holds them.
        for (const char* folder : {"Common", "Telvisto"})
            fs::copy(fs::path(HU_IMAGE_DIR) / "ResidentFlash" / folder, fs::path(wce::DeviceRoot()) / "ResidentFlash" / folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    void SetUp() override {
        ASSERT_TRUE(owner.CreateEx(0, nullptr, u"dlg-owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
        // g_Doc is global, so without this the settings of one test would leak into the next.
        g_Doc.m_Config = CTelvistoConfig();
    }
    void TearDown() override { owner.DestroyWindow(); }
    CWnd owner;
};

// Left and right run through 101-113 as a ring, so 113 leads on to 101. Up and down do not always
// undo each other: down from 103 goes to 104, but up from 104 goes to 102.
TEST(TDmbFocusMaps, OptionsDialog) {
    // Control: left, right, up, down (101 is the close button).
    const UINT rows[13][5] = {
        {101, 113, 102, 102, 102}, {102, 101, 103, 101, 104}, {103, 102, 104, 101, 104}, {104, 103, 105, 102, 108},
        {105, 104, 106, 102, 109}, {106, 105, 107, 102, 110}, {107, 106, 108, 102, 111}, {108, 107, 109, 104, 112},
        {109, 108, 110, 105, 112}, {110, 109, 111, 106, 112}, {111, 110, 112, 107, 112}, {112, 111, 113, 104, 101},
        {113, 112, 101, 104, 101},
    };
    for (const auto& r : rows) {
        // 215 and 216 must act exactly like the left and right arrows.
        EXPECT_EQ(OptionDlgNextFocus(r[0], VK_LEFT), r[1]) << r[0];
        EXPECT_EQ(OptionDlgNextFocus(r[0], 215), r[1]) << r[0];
        EXPECT_EQ(OptionDlgNextFocus(r[0], VK_RIGHT), r[2]) << r[0];
        EXPECT_EQ(OptionDlgNextFocus(r[0], 216), r[2]) << r[0];
        EXPECT_EQ(OptionDlgNextFocus(r[0], VK_UP), r[3]) << r[0];
        EXPECT_EQ(OptionDlgNextFocus(r[0], VK_DOWN), r[4]) << r[0];
        // A key that is no direction gives 0, meaning no move.
        EXPECT_EQ(OptionDlgNextFocus(r[0], VK_RETURN), 0u) << r[0];
    }
    // The ids just below and just above the range have no row and must give 0.
    EXPECT_EQ(OptionDlgNextFocus(100, VK_LEFT), 0u);
    EXPECT_EQ(OptionDlgNextFocus(114, VK_LEFT), 0u);
}

// The expected moves are written out here and not taken from kKeyMap, so a deliberate change to
// the map has to be made in both places. Left and right form a ring of four; up and down give the
// same target because there are only two rows.
TEST(TDmbFocusMaps, WarningDialog) {
    const UINT rows[4][5] = {{101, 104, 102, 103, 103}, {102, 101, 103, 104, 104}, {103, 102, 104, 101, 101},
                             {104, 103, 101, 102, 102}};
    for (const auto& r : rows) {
        EXPECT_EQ(WarningDlgNextFocus(r[0], VK_LEFT), r[1]) << r[0];
        EXPECT_EQ(WarningDlgNextFocus(r[0], 215), r[1]) << r[0];
        EXPECT_EQ(WarningDlgNextFocus(r[0], VK_RIGHT), r[2]) << r[0];
        EXPECT_EQ(WarningDlgNextFocus(r[0], 216), r[2]) << r[0];
        EXPECT_EQ(WarningDlgNextFocus(r[0], VK_UP), r[3]) << r[0];
        EXPECT_EQ(WarningDlgNextFocus(r[0], VK_DOWN), r[4]) << r[0];
    }
}

TEST(TDmbFocusMaps, SoundEffectGrid) {
    // From (row, column) with a key to (row, column); row 2 is the confirm button.
    const struct { int r, c; UINT key; int r2, c2; } rows[] = {
        {2, 0, VK_LEFT, 1, 2},  {2, 1, VK_LEFT, 1, 2},  {2, 2, VK_RIGHT, 0, 0}, {0, 0, VK_LEFT, 2, 2},
        {1, 0, VK_LEFT, 0, 2},  {0, 1, VK_LEFT, 0, 0},  {0, 2, VK_RIGHT, 1, 0}, {1, 2, VK_RIGHT, 2, 0},
        {0, 0, VK_RIGHT, 0, 1}, {0, 1, VK_UP, 2, 1},    {1, 1, VK_UP, 0, 1},    {2, 1, VK_DOWN, 0, 1},
        {0, 2, VK_DOWN, 1, 2},  {1, 0, VK_RETURN, 1, 0},
    };
    // Turns a cell into a control number. The bottom row is 6 in all its columns, so a move to the
    // confirm button passes whatever column it ends in: from (0, 0) to the left, (2, 0) is as good
    // as the listed (2, 2).
    const int grid[3][3] = {{0, 1, 2}, {3, 4, 5}, {6, 6, 6}};
    for (const auto& t : rows) {
        // SoundEffectGridMove changes the position in place, so it works on copies and the table
        // stays constant.
        int r = t.r, c = t.c;
        SoundEffectGridMove(t.key, &r, &c);
        EXPECT_EQ(grid[r][c], grid[t.r2][t.c2]) << t.r << "," << t.c << " key " << t.key;
    }
}

// Index 0 is "전국" and 1-7 are the regions; region i sets bit i - 1 of the mask. Boxes 1 and 4
// therefore give 0x01 + 0x08 = 0x09, and box 3 alone gives 0x04. Each box is changed by hand
// before the call, as the rule expects a button that has already toggled.
TEST(TDmbOptions, RegionBoxesAndMask) {
    bool boxes[8] = {true, false, false, false, false, false, false, false};
    // 105 and 108 checked (the button toggles itself, then the rule runs): mask 0x09.
    boxes[1] = true;
    OptionRegionToggle(boxes, 1);
    boxes[4] = true;
    OptionRegionToggle(boxes, 4);
    // Choosing a region has cleared "전국", although the test never cleared it itself.
    EXPECT_FALSE(boxes[0]);
    EXPECT_EQ(OptionRegionMask(boxes), 0x09);
    // "전국" afterwards: only it, mask 0.
    boxes[0] = true;
    OptionRegionToggle(boxes, 0);
    EXPECT_EQ(OptionRegionMask(boxes), 0);
    for (int i = 1; i < 8; ++i) EXPECT_FALSE(boxes[i]);
    // Unchecking the only checked box checks it again.
    boxes[0] = false;
    boxes[3] = true;
    OptionRegionToggle(boxes, 3);
    boxes[3] = false;
    OptionRegionToggle(boxes, 3);
    EXPECT_TRUE(boxes[3]);
    EXPECT_EQ(OptionRegionMask(boxes), 0x04);
}

// Follows one dialog from its opening state through taps and keys to the saved values. The steps
// build on each other: the boxes left checked halfway are what the mask at the end is compared
// with.
TEST_F(TDmbDialogs, OptionsSaveWhatIsCheckedAndKeepTheFocus) {
    // These three values decide the opening state checked below: 103 checked, region mask 0 shown
    // as "전국", and adverts on.
    g_Doc.m_Config.m_bUseAutoScan = 0;
    g_Doc.m_Config.m_byScanRegion = 0;
    g_Doc.m_Config.m_bAdvUse = 1;
    COptionDlg dlg(&owner);
    ASSERT_TRUE(dlg.Create(IDD_TDMB_OPTION, &owner));
    wmtest::Pump(0);
    RECT rc{};
    ::GetWindowRect(dlg.m_hWnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 800);
    EXPECT_EQ(rc.bottom - rc.top, 480);
    EXPECT_EQ(dlg.FocusId(), 101u);
    EXPECT_EQ(dlg.m_btn[2].GetCheck(), 1);   // 103: no automatic scan
    EXPECT_EQ(dlg.m_btn[3].GetCheck(), 1);   // 104 "전국"
    EXPECT_EQ(dlg.m_btn[11].GetCheck(), 1);  // 112: adverts
    // The region boxes can be used only while automatic scanning is off, which is how this dialog
    // opens.
    EXPECT_TRUE(dlg.m_btn[4].IsBtnEnabled());
    Tap(dlg.m_btn[4]);  // 105
    Tap(dlg.m_btn[7]);  // 108
    EXPECT_EQ(dlg.m_btn[3].GetCheck(), 0);
    Tap(dlg.m_btn[7]);  // 108 off, 105 stays
    Tap(dlg.m_btn[4]);  // the last one: it stays checked
    EXPECT_EQ(dlg.m_btn[4].GetCheck(), 1);
    // Leaves 105 and 108 checked, the pair that makes the saved mask 0x09.
    Tap(dlg.m_btn[7]);  // 108 again
    // Automatic scans disable the boxes and keep them.
    Tap(dlg.m_btn[1]);
    EXPECT_EQ(dlg.m_btn[2].GetCheck(), 0);
    // Disabled boxes keep their checks, so the mask saved at the end is still 0x09 and not 0.
    EXPECT_FALSE(dlg.m_btn[4].IsBtnEnabled());
    Tap(dlg.m_btn[12]);  // 113: no adverts
    // Keys move along the map; the close key of the remote control saves.
    MSG down = Key(dlg.m_hWnd, WM_KEYDOWN, VK_RIGHT);
    EXPECT_TRUE(dlg.PreTranslateMessage(&down));
    // The focus started on 101; right leads to 102 and down from there to 104, as in the map test.
    EXPECT_EQ(dlg.FocusId(), 102u);
    down.wParam = VK_DOWN;
    dlg.PreTranslateMessage(&down);
    EXPECT_EQ(dlg.FocusId(), 104u);
    // Sent as a key-up, and the saved values are read straight after the call, so the save has to
    // be finished when PreTranslateMessage returns.
    MSG up = Key(dlg.m_hWnd, WM_KEYUP, 214);
    EXPECT_TRUE(dlg.PreTranslateMessage(&up));
    EXPECT_EQ(RegValue(u"ScanRegion"), 0x09);
    EXPECT_EQ(RegValue(u"UseAutoScan"), 1);
    EXPECT_EQ(RegValue(u"AdvUse"), 0);
    EXPECT_EQ(dlg.m_nModalResult, IDOK);
    // The dialog was made with Create, not run modally, so the test removes the window itself.
    dlg.DestroyWindow();
}

TEST_F(TDmbDialogs, WarningStoresItsChecksOnlyWhenConfirmed) {
    g_Doc.m_Config.m_dwAutoClose = 0;
    g_Doc.m_Config.m_bSoundOnlyAirplay = 0;
    // Writes the zeros to the registry first. Otherwise a value left by another test could hide
    // whether cancelling stored something.
    g_Doc.m_Config.CreateConfig();
    {
        CWarningDlg dlg(&owner);
        ASSERT_TRUE(dlg.Create(IDD_TDMB_WARNING, &owner));
        // The title is set in OnInitDialog, so finding the window also shows that the set-up has
        // run.
        EXPECT_EQ(::FindWindowW(nullptr, u"TDMB_Warning"), dlg.m_hWnd);
        EXPECT_FALSE(dlg.TimerRunning());
        EXPECT_EQ(dlg.FocusId(), 104u);
        Tap(dlg.m_btn[1]);  // "소리만 듣기"
        Tap(dlg.m_btn[2]);  // "취소"
        EXPECT_EQ(dlg.m_nModalResult, IDCANCEL);
        // Cancelling ends the dialog without Confirm, so the checked box reaches neither the
        // configuration nor the registry.
        EXPECT_EQ(RegValue(u"SoundOnly"), 0);
        dlg.DestroyWindow();
    }
    CWarningDlg dlg(&owner);
    ASSERT_TRUE(dlg.Create(IDD_TDMB_WARNING, &owner));
    // This tap checks the box only because the cancelled dialog changed nothing. Had it stored 1,
    // the box would open checked, the tap would clear it and the later test for 1 would fail.
    Tap(dlg.m_btn[1]);
    MSG down = Key(dlg.m_hWnd, WM_KEYDOWN, VK_RETURN);
    EXPECT_TRUE(dlg.PreTranslateMessage(&down));  // swallowed
    // Pressing Enter must not confirm yet; that happens on release.
    EXPECT_NE(dlg.m_nModalResult, IDOK);
    down.wParam = VK_LEFT;
    dlg.PreTranslateMessage(&down);
    // The focus now lies on 취소, and the release of Enter below is still expected to confirm with
    // IDOK.
    EXPECT_EQ(dlg.FocusId(), 103u);
    MSG up = Key(dlg.m_hWnd, WM_KEYUP, VK_RETURN);
    EXPECT_TRUE(dlg.PreTranslateMessage(&up));
    EXPECT_EQ(dlg.m_nModalResult, IDOK);
    EXPECT_EQ(RegValue(u"SoundOnly"), 1);
    // The auto box was never touched, so Confirm writes it back as 0.
    EXPECT_EQ(RegValue(u"AutoClose"), 0);
    dlg.DestroyWindow();
}

TEST_F(TDmbDialogs, WarningConfirmsItselfUnlessTheAutoBoxIsCleared) {
    // Only the configuration in memory is set, as that is what OnInitDialog reads.
    g_Doc.m_Config.m_dwAutoClose = 1;
    {
        CWarningDlg dlg(&owner);
        ASSERT_TRUE(dlg.Create(IDD_TDMB_WARNING, &owner));
        EXPECT_TRUE(dlg.TimerRunning());
        // The first dialog is tested without waiting: clearing the box must stop the timer at once
        // and checking it must start a new one. It is then destroyed with the timer running, which
        // OnDestroy has to stop.
        Tap(dlg.m_btn[0]);  // cleared: the timer stops
        EXPECT_FALSE(dlg.TimerRunning());
        Tap(dlg.m_btn[0]);
        EXPECT_TRUE(dlg.TimerRunning());
        dlg.DestroyWindow();
    }
    CWarningDlg dlg(&owner);
    ASSERT_TRUE(dlg.Create(IDD_TDMB_WARNING, &owner));
    // Nothing is tapped here, so only the timer can end the dialog. The wait has to handle
    // messages for WM_TIMER to arrive and must allow for more than the 3000 ms of kAutoMs.
    EXPECT_TRUE(wmtest::PumpUntil([&] { return dlg.m_nModalResult == IDOK; }));
    // The box was still checked when the timer fired, so confirming keeps the setting for the next
    // opening.
    EXPECT_EQ(RegValue(u"AutoClose"), 1);
    dlg.DestroyWindow();
}

TEST_F(TDmbDialogs, SoundEffectStoresOnlyOnConfirm) {
    // With the value deleted, the -1 expected further down proves that nothing was written.
    DeleteRegValue(u"SndEffect");
    // The player's reader turns a missing value into preset 0, while RegValue reports it as -1.
    EXPECT_EQ(ReadSndEffect(), 0);
    {
        CSoundEffectDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_TDMB_SOUNDEFFECT, &owner));
        EXPECT_EQ(::FindWindowW(nullptr, u"SoundEffectDlg"), dlg.m_hWnd);
        RECT rc{};
        ::GetWindowRect(dlg.m_hWnd, &rc);
        // Centred on the 800-pixel width: (800 - 560) / 2 = 120.
        EXPECT_EQ(rc.left, 120);
        EXPECT_EQ(rc.top, 70);
        EXPECT_EQ(rc.right - rc.left, 560);
        EXPECT_EQ(dlg.m_nSel, 0);
        EXPECT_EQ(dlg.m_btn[0].GetCheck(), 1);
        Tap(dlg.m_btn[2]);  // "영화"
        EXPECT_EQ(dlg.m_nSel, 2);
        // The presets exclude each other, so choosing one clears the one that was checked before.
        EXPECT_EQ(dlg.m_btn[0].GetCheck(), 0);
        MSG up = Key(dlg.m_hWnd, WM_KEYUP, 209);
        dlg.PreTranslateMessage(&up);
        EXPECT_EQ(dlg.m_nModalResult, IDOK);
        // Key 209 ends the dialog with IDOK but stores nothing, so the result code alone does not
        // tell whether the preset was saved.
        EXPECT_EQ(RegValue(u"SndEffect"), -1);
        dlg.DestroyWindow();
    }
    {
        CSoundEffectDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_TDMB_SOUNDEFFECT, &owner));
        // The keys walk the grid from the selected preset; a tap chooses without moving it.
        MSG down = Key(dlg.m_hWnd, WM_KEYDOWN, VK_DOWN);
        EXPECT_TRUE(dlg.PreTranslateMessage(&down));
        // Down from preset 0 at (0, 0) reaches (1, 0), which is 3; left from there wraps to the
        // end of the row above, (0, 2), which is 2.
        EXPECT_EQ(dlg.FocusIndex(), 3);
        down.wParam = VK_LEFT;
        dlg.PreTranslateMessage(&down);
        EXPECT_EQ(dlg.FocusIndex(), 2);
        Tap(dlg.m_btn[2]);
        Tap(dlg.m_btn[6]);  // "확인"
        // Unlike key 209, the confirm button writes the chosen preset.
        EXPECT_EQ(RegValue(u"SndEffect"), 2);
        dlg.DestroyWindow();
    }
    // A stored value outside the six presets opens on the first.
    SetRegValue(u"SndEffect", 9);
    CSoundEffectDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TDMB_SOUNDEFFECT, &owner));
    EXPECT_EQ(dlg.m_nSel, 0);
    EXPECT_EQ(dlg.FocusIndex(), 0);
    dlg.DestroyWindow();
}

TEST_F(TDmbDialogs, PopUpTakesItsSizeLayoutAndButtonOrderFromTheRecord) {
    // A width of 0 selects the default 576 x 352, and the given height of 200 is then ignored.
    // nConfirmRight decides which side the OK button takes, and the opening focus follows it:
    // index 1 on the right, index 0 on the left.
    const struct { int width, height, layout, confirmRight; int w, h; UINT left, right; int focus; } rows[] = {
        {0, 200, 0, 1, 576, 352, IDC_POPUP_CANCEL, IDC_POPUP_OK, 1},
        {516, 300, 1, 1, 516, 300, IDC_POPUP_CANCEL, IDC_POPUP_OK, 1},
        {516, 300, 1, 0, 516, 300, IDC_POPUP_OK, IDC_POPUP_CANCEL, 0},
    };
    for (const auto& r : rows) {
        TDMB_POPUPINFO info{};
        info.nWidth = r.width;
        info.nHeight = r.height;
        info.nLayoutMode = r.layout;
        info.nType = 1;
        info.nConfirmRight = r.confirmRight;
        CTDmbPopUpDlg dlg(&owner);
        dlg.SetPopUpInfo(u"채널을 검색하시겠습니까?", &info);
        ASSERT_TRUE(dlg.Create(105, &owner));
        EXPECT_EQ(::FindWindowW(nullptr, u"TDMB_PopUp"), dlg.m_hWnd);
        RECT rc{};
        ::GetWindowRect(dlg.m_hWnd, &rc);
        EXPECT_EQ(rc.right - rc.left, r.w) << r.width;
        EXPECT_EQ(rc.bottom - rc.top, r.h) << r.width;
        // The window is centred: a width of 516 starts at 142, and one of 576 at 112.
        EXPECT_EQ(rc.left, (800 - r.w) / 2);
        // The record read back holds the computed place, not just the values passed in. For a
        // height of 300 the bottom is 90 + 300 = 390.
        const TDMB_POPUPINFO got = dlg.GetPopUpInfo();
        EXPECT_EQ(got.nLeft, (800 - r.w) / 2);
        EXPECT_EQ(got.nBottom, (480 - r.h) / 2 + r.h);
        EXPECT_EQ(static_cast<UINT>(::GetDlgCtrlID(dlg.m_btn[0].m_hWnd)), r.left) << r.width << "/" << r.confirmRight;
        EXPECT_EQ(static_cast<UINT>(::GetDlgCtrlID(dlg.m_btn[1].m_hWnd)), r.right);
        EXPECT_EQ(dlg.m_nFocus, r.focus);
        RECT b0{}, b1{};
        ::GetWindowRect(dlg.m_btn[0].m_hWnd, &b0);
        ::GetWindowRect(dlg.m_btn[1].m_hWnd, &b1);
        // m_btn[0] is the left button in both orders; only the control ids change sides.
        EXPECT_LT(b0.left, b1.left);
        if (r.layout == 1) {
            // Two buttons of 233 take 466 of the 516 pixels, so 50 remain for the two side margins
            // together.
            EXPECT_EQ(b0.right - b0.left, 233);
            EXPECT_EQ(b0.right, b1.left);  // adjacent
            EXPECT_EQ(rc.bottom - b0.bottom, 25);
            // The message stays in the area above the buttons.
            EXPECT_GE(dlg.m_rcText.top, 0);
            EXPECT_LE(dlg.m_rcText.bottom, got.rcBtn1.top);
        }
        dlg.DestroyWindow();
    }
}

TEST_F(TDmbDialogs, AdvertPicturesOfTheCard) {
    static const unsigned char kRedPng[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
        0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02, 0x00, 0x00, 0x00, 0x26, 0x93, 0x09, 0x29, 0x00, 0x00, 0x00, 0x10, 0x49,
        0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x47, 0x0c, 0xc4, 0x71, 0x00, 0xae, 0x93, 0x0f, 0xf1,
        0xd0, 0x5f, 0x23, 0x9e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    const fs::path folder = fs::path(wce::DeviceRoot()) / "AdvCard" / "mapdata" / "waydata";
    fs::create_directories(folder);
    // B.png is written first, yet a.png is expected at index 0. The list must therefore be sorted
    // without regard to case, since plain character order puts "B" before "a".
    for (const char* name : {"B.png", "a.png"})
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(kRedPng), sizeof kRedPng);
    // Listing goes by name and does not decode, so this file counts as a picture until Draw tries
    // to load it.
    std::ofstream(folder / "C.png", std::ios::binary) << "not a picture";
    fs::create_directories(folder / "D.png");  // a folder is no picture
    std::ofstream(folder / "notes.txt") << "x";

    CTelvistoAdv adv;
    adv.m_strCardFolder = u"\\AdvCard";
    adv.Reload(owner.m_hWnd);
    // a.png, B.png and C.png; the folder D.png and the text file are left out.
    ASSERT_EQ(adv.Pictures().size(), 3u);
    EXPECT_EQ(std::u16string(adv.Pictures()[0].GetString()), u"\\AdvCard\\mapdata\\waydata\\a.png");
    EXPECT_EQ(std::u16string(adv.Pictures()[2].GetString()), u"\\AdvCard\\mapdata\\waydata\\C.png");
    // Right after a reload the first pick keeps the first picture.
    adv.m_nAdvInx = 0;
    adv.SetNextAdvImageInx();
    EXPECT_EQ(adv.m_nAdvInx, 0);
    // Only the range is checked, not an order: any index from 0 to 2 passes, but one past the last
    // picture would not.
    for (int i = 0; i < 5; ++i) {
        adv.SetNextAdvImageInx();
        EXPECT_GE(adv.m_nAdvInx, 0);
        EXPECT_LT(adv.m_nAdvInx, 3);
    }

    CEDC screen, idle;
    ASSERT_TRUE(screen.CreateEDC(nullptr, 800, 480, 16));
    ASSERT_TRUE(idle.CreateEDC(nullptr, 40, 40, 16));
    // Green, so that a pixel shows at once whether the idle picture or the red advert was drawn.
    idle.FillSolidRect(RGB(0, 255, 0));
    // The normal view: the picture fills 0,82-432,324 below the overlay band.
    g_Doc.m_eScreenSize = 0;
    g_Doc.m_Config.m_bAdvUse = 1;
    // The mask drops the low 3 bits of red and blue and the low 2 of green, which a 16-bit picture
    // cannot hold. The expected colours are masked in the same way.
    auto pixel = [&](int x, int y) { return ::GetPixel(screen.m_hDC, x, y) & 0xF8FCF8; };
    adv.m_nAdvInx = 0;
    EXPECT_TRUE(adv.Draw(screen.m_hDC, &idle));
    // The point lies near the lower right corner of the area, so a picture that did not fill it
    // would miss the point.
    EXPECT_EQ(pixel(420, 300), static_cast<COLORREF>(RGB(255, 0, 0) & 0xF8FCF8));
    // A file that does not decode shows the idle picture.
    adv.m_nAdvInx = 2;
    EXPECT_FALSE(adv.Draw(screen.m_hDC, &idle));
    // The 40 x 40 idle picture has to cover the whole area too, and thereby replaces the red left
    // by the draw before.
    EXPECT_EQ(pixel(420, 300), static_cast<COLORREF>(RGB(0, 255, 0) & 0xF8FCF8));
    // Adverts not allowed: the idle picture.
    adv.m_nAdvInx = 0;
    // Index 0 was drawn correctly above, so the setting alone causes the different result here.
    g_Doc.m_Config.m_bAdvUse = 0;
    EXPECT_FALSE(adv.Draw(screen.m_hDC, &idle));
    EXPECT_EQ(pixel(420, 300), static_cast<COLORREF>(RGB(0, 255, 0) & 0xF8FCF8));

    // No waydata folder: no pictures; one picture: always index 0.
    CTelvistoAdv none;
    none.m_strCardFolder = u"\\NoSuchCard";
    none.Reload(owner.m_hWnd);
    EXPECT_FALSE(none.HasPictures());
    // Only the count changes while three pictures stay listed, so the next index has to be chosen
    // from the count.
    adv.m_nDrawAdvCount = 1;
    for (int i = 0; i < 3; ++i) {
        adv.SetNextAdvImageInx();
        EXPECT_EQ(adv.m_nAdvInx, 0);
    }
    // The animation: a second start stops the first; a stop ends the thread.
    EXPECT_EQ(adv.DrawSearchChnlThread(), 1);
    EXPECT_EQ(adv.DrawSearchChnlThread(), 1);
    adv.StopDrawSearchChnl();
    // Checked directly after the stop, without waiting, so StopDrawSearchChnl must have ended the
    // animation by the time it returns.
    EXPECT_FALSE(adv.m_bThreadRun);
    EXPECT_TRUE(adv.m_bThreadFlag);
}

}  // namespace
