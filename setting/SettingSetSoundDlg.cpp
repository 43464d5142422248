// CSettingSetSoundDlg: volumes, mute, outputs and the automatic volume, applied as they change and
// confirmed at close.
#include "setting/SettingSetSoundDlg.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/EGDILib.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "setting/SettingDefs.h"
#include "setting/SettingSetSoundSetAutoVolDlg.h"
#include "setting/SettingSetSoundSetSpeedDlg.h"

using namespace setting;

namespace {

// Button index for each focus cell. Wide or tall buttons repeat: 4 covers two columns of row 2,
// and 10, the mute button, covers the right column of rows 3 and 4.
constexpr int kMap[5][3] = {{0, 0, 0}, {1, 2, 3}, {4, 4, 5}, {6, 7, 10}, {8, 9, 10}};

// Each pair is the row and column to go to.
struct Moves {
    int left[2], up[2], right[2], down[2];
};
// Targets are written out by hand because plain steps would stay on a button that spans cells.
// From (2, 0), right leads to (2, 2), skipping (2, 1), which is the same button 4. From (3, 1),
// speaker plus, right leads to (4, 0), headset minus. A change in kMap needs a matching change
// here.
constexpr Moves kMoves[5][3] = {
    {{{4, 2}, {4, 0}, {1, 0}, {1, 0}}, {{4, 2}, {4, 1}, {1, 0}, {1, 1}}, {{4, 2}, {4, 2}, {1, 0}, {1, 2}}},
    {{{0, 2}, {0, 0}, {1, 1}, {2, 0}}, {{1, 0}, {0, 1}, {1, 2}, {2, 1}}, {{1, 1}, {0, 2}, {2, 0}, {2, 2}}},
    {{{1, 2}, {1, 0}, {2, 2}, {3, 0}}, {{2, 0}, {1, 1}, {2, 2}, {3, 1}}, {{2, 0}, {1, 2}, {3, 0}, {3, 2}}},
    {{{2, 2}, {2, 0}, {3, 1}, {4, 0}}, {{3, 0}, {2, 1}, {4, 0}, {4, 1}}, {{3, 1}, {2, 2}, {4, 0}, {0, 2}}},
    {{{3, 1}, {3, 0}, {4, 1}, {0, 0}}, {{4, 0}, {3, 1}, {4, 2}, {0, 1}}, {{4, 1}, {2, 2}, {0, 0}, {0, 2}}},
};

// A stored 0xFFFFFFFF arrives as -1 and gives the default, as a missing value does.
int ReadSetting(LPCWSTR key, LPCWSTR name, int def) {
    const int v = CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, key, name, def);
    return v == -1 ? def : v;
}

void WriteSetting(LPCWSTR key, LPCWSTR name, int value) {
    SetRegDWORD(HKEY_LOCAL_MACHINE, key, name, static_cast<DWORD>(value), TRUE);
}

// Opens the event by name and creates nothing: if no process has made it, the call does nothing.
// The handle is closed again after each signal.
void SignalJack() {
    if (HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, hu::ipc::kEventJackInterrupt)) {
        SetEvent(e);
        CloseHandle(e);
    }
}

// The function is looked up by its ordinal, 378, which is passed in place of a name pointer. The
// static keeps the result of the first call, so the library is loaded once, and a failed lookup
// leaves the click silent from then on.
void PlayClick() {
    static auto play = [] {
        HMODULE core = LoadLibraryW(u"coredll.dll");
        return core ? reinterpret_cast<BOOL (*)(LPCWSTR, HMODULE, DWORD)>(GetProcAddressW(core, reinterpret_cast<LPCWSTR>(378)))
                    : nullptr;
    }();
    if (play) play(kClickSound, GetModuleHandleW(nullptr), 0x20011);
}

}  // namespace

// Changes the cell in place. A cell outside the map or a key without a direction leaves it as it
// was, so the caller can use the result without a test.
void SoundFocusMove(int* row, int* col, UINT key) {
    if (*row < 0 || *row > 4 || *col < 0 || *col > 2) return;
    const Moves& m = kMoves[*row][*col];
    const int* to = nullptr;
    switch (key) {
        // Codes 215 and 216 share the targets of the left and right arrow keys.
        case 37: case 215: to = m.left; break;
        case 38: to = m.up; break;
        case 39: case 216: to = m.right; break;
        case 40: to = m.down; break;
        default: return;
    }
    *row = to[0];
    *col = to[1];
}

// Returns -1 outside the map, which FocusCell tests before it touches m_btn.
int SoundFocusIndex(int row, int col) { return row >= 0 && row < 5 && col >= 0 && col < 3 ? kMap[row][col] : -1; }

IMPLEMENT_DYNAMIC(CSettingSetSoundDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetSoundDlg, CSettingPageDlg)
    ON_WM_CLOSE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_CLOSE, IDC_MUTE, OnBtnClicked)
    ON_MESSAGE(WM_LEVELCTRL_CHANGED, OnLevelChanged)
    ON_MESSAGE(WM_LAUN_POWER_EXTERNAL, OnPowerExternal)
    ON_MESSAGE(WM_LAUN_POWER_BATTERY, OnPowerBattery)
    ON_MESSAGE(WM_RUN_MULTI, OnRunMulti)
END_MESSAGE_MAP()

CSettingSetSoundDlg::CSettingSetSoundDlg() : CSettingPageDlg(kTemplate) {}

// Reads the settings and takes the baseline for SaveSoundSettings. The power and WM_RUN_MULTI
// handlers call it too, which moves the baseline to the values stored at that time. Automatic
// volume has no baseline member, as its registry value stays unchanged until the user agrees at
// close.
void CSettingSetSoundDlg::LoadSoundSettings() {
    m_nSpeaker = static_cast<int>(CSettingManager::SND_GetVolumeSpeakerLevel(HKEY_LOCAL_MACHINE, kKeyVolume, u"Level"));
    // Without a stored level the speaker starts at 20, the top of its range, and the headset below
    // at 14.
    if (m_nSpeaker == -1) m_nSpeaker = 20;
    m_nHeadset = static_cast<int>(CSettingManager::SND_GetVolumeHeadsetLevel(HKEY_LOCAL_MACHINE, kKeyVolume, u"HeadsetLevel"));
    if (m_nHeadset == -1) m_nHeadset = 14;
    // Just a stored 1 counts as mute; other values become 0, so the flag can be compared directly.
    m_nMuteFlag = ReadSetting(kKeyVantelric, u"Mute", 0) == 1 ? 1 : 0;
    m_nMulti = ReadSetting(kKeySetting, u"MultiVolume", 1);
    m_nMinSpeed = CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"MinSpeed", 60);
    m_nAutoVolume = CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"UseAutoVolume", 0);
    m_nDual = CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeyVantelric, u"DualSndOut", 0);
    m_nSpeakerInit = m_nSpeaker;
    m_nHeadsetInit = m_nHeadset;
    m_nMuteInit = m_nMuteFlag;
    m_nMultiInit = m_nMulti;
    m_nMinSpeedInit = m_nMinSpeed;
    m_nDualInit = m_nDual;
}

// The settings come first, since the mute picture, the check marks and the levels are all built
// from them. Focus and button states follow once the buttons exist.
BOOL CSettingSetSoundDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceFullScreen(true, false);
    LoadSoundSettings();
    DrawBackground();
    CreateControls();
    // Automatic volume on: its radio; off, or any other stored value: the other.
    m_nRow = 1;
    m_nCol = m_nAutoVolume == 1 ? 0 : 1;
    // The remembered cell lets OnPowerExternal bring the focus back to the radio buttons after
    // OnPowerBattery has moved it away.
    m_nSavedRow = m_nRow;
    m_nSavedCol = m_nCol;
    FocusCell(m_nRow, m_nCol);
    UpdateAutoVolumeButtons();
    return TRUE;
}

void CSettingSetSoundDlg::DrawBackground() {
    CreateBackBuffer(kPageBackground);
    HFONT heading = Font(22), title = Font(18), caption = Font(17);
    DrawTopBar(u"소리설정", title);
    DrawImage((std::u16string(kResFolder) + u"Text_front_dot.png").c_str(), 49, 76);
    const UINT v = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextIn(RECT{74, 67, 274, 97}, heading, kHeadingColour, u"자동 볼륨조절 기능", v);
    DrawTextIn(RECT{118, 165, 418, 195}, caption, 0x595655 /* RGB(85, 86, 89) */, u"(주행 속도에 따라 자동 볼륨조절 기능)", v);
    const std::u16string plate = std::u16string(kCommonFolder) + u"Btn_normal.png";
    DrawImageStretched(plate.c_str(), RECT{471, 95, 753, 187});
    DrawImageStretched(plate.c_str(), RECT{471, 317, 753, 409});
    DrawSeparator(205, kLineDark, kLineLight);
    DrawTextIn(RECT{75, 301, 133, 331}, caption, 0x393B3E, u"스 피 커", v);
    DrawTextIn(RECT{75, 394, 133, 424}, caption, 0x393B3E, u"이 어 폰", v);
    CreateIndicator(IDC_INDICATOR);
    m_nMute = m_nMuteFlag;
    // The indicator is created just above and is given the mute state here, so that it agrees with
    // the mute button from the start.
    m_indicator.SetMute(m_nMuteFlag);
}

void CSettingSetSoundDlg::CreateControls() {
    HFONT f20 = Font(20), f18 = Font(18);
    Font(16);
    Font(15);
    CreateCloseButton(m_btn[0], IDC_CLOSE);
    const BtnColours white{0xFFFFFF, 0x000000, kDisabledText, 0xFFFFFF};
    const UINT v = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    const std::u16string radio = std::u16string(kCommonFolder) + u"RadioBtn.png",
                         check = std::u16string(kCommonFolder) + u"Check-box_tight.png";
    // Finishes a button whose pictures, text and font are already set. The id is IDC_CLOSE plus
    // the index, and OnBtnClicked and FollowLevelButtons rely on that relation. The step buttons
    // are created apart because they use focus pictures of their own.
    auto make = [&](int index, int style, RECT rc) {
        CUBtn& b = m_btn[index];
        ApplyStateSkins(b);
        b.Create(style, &rc, this, IDC_CLOSE + index, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    };
    AddImage(m_btn[1], radio.c_str(), RECT{0, 0, 56, 56}, 4);
    AddText(m_btn[1], u"사용함", RECT{60, 0, 200, 56}, v, white);
    m_btn[1].SetBtnFont(f18);
    make(1, 1, RECT{60, 114, 210, 170});
    AddImage(m_btn[2], radio.c_str(), RECT{0, 0, 56, 56}, 4);
    AddText(m_btn[2], u"사용 안 함", RECT{60, 0, 200, 56}, v, white);
    m_btn[2].SetBtnFont(f18);
    make(2, 1, RECT{252, 114, 402, 170});
    AddImage(m_btn[3], (std::u16string(kResFolder) + u"Volume_Btn_speed_icon.png").c_str(), RECT{45, 18, 146, 92}, 4);
    AddText(m_btn[3], u"적용속도 설정", RECT{104, 32, 234, 60}, v, white);
    m_btn[3].SetBtnFont(f20);
    make(3, 0, RECT{471, 95, 753, 187});
    AddImage(m_btn[4], check.c_str(), RECT{11, 11, 45, 44}, 4);
    AddText(m_btn[4], u"타르보 멀티 구동 시 자동 음량조절 설정", RECT{50, 0, 365, 56}, v, white);
    m_btn[4].SetBtnFont(f18);
    make(4, 1, RECT{40, 211, 405, 267});
    AddImage(m_btn[5], check.c_str(), RECT{11, 11, 45, 44}, 4);
    AddText(m_btn[5], u"사운드(스피커,이어폰) 동시 출력 기능 사용", RECT{50, 0, 365, 56}, v, white);
    m_btn[5].SetBtnFont(f18);
    make(5, 1, RECT{409, 211, 779, 267});

    m_edcStepFocus[0].LoadFromFile((std::u16string(kCommonFolder) + u"-Btn_focus.png").c_str(), 32);
    m_edcStepFocus[1].LoadFromFile((std::u16string(kCommonFolder) + u"+Btn_focus.png").c_str(), 32);
    const RECT steps[4] = {{141, 275, 225, 357}, {301, 275, 385, 357}, {141, 368, 225, 450}, {301, 368, 385, 450}};
    for (int i = 0; i < 4; ++i) {
        CUBtn& b = m_btn[6 + i];
        // Even entries are minus and odd ones plus, the speaker pair before the headset pair. For
        // i = 2 this is m_btn[8], headset minus.
        const bool isPlus = i % 2 == 1;
        AddImage(b, (std::u16string(kCommonFolder) + (isPlus ? u"+Btn.png" : u"-Btn.png")).c_str(), RECT{0, 0, 84, 82});
        if (m_edcSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        if (m_edcStepFocus[isPlus].IsValid())
            b.SetBtnEDC(UBE_FOCUS, &m_edcStepFocus[isPlus], DRAWMODE_ALPHA, STRETCH_NINE, 10);
        b.Create(0, &steps[i], this, IDC_SPK_MINUS + i, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    }
    // A level loaded at 0 or 20 must start with the button leading past it disabled.
    FollowLevelButtons(IDC_SPK_MINUS, IDC_SPK_PLUS, m_nSpeaker);
    FollowLevelButtons(IDC_HS_MINUS, IDC_HS_PLUS, m_nHeadset);

    CUBtn& mute = m_btn[10];
    // The order of the two pictures fixes their numbers: 0 is shown while muted and 1 otherwise,
    // here and in ShowMuteImage.
    AddImage(mute, (std::u16string(kResFolder) + u"Volume_Btn_icon_x.png").c_str(), RECT{53, 19, 162, 94});
    AddImage(mute, (std::u16string(kResFolder) + u"Volume_Btn_icon_o.png").c_str(), RECT{53, 19, 162, 94});
    for (int i = 0; i < 2; ++i) AddText(mute, u"전체음소거", RECT{114, 33, 244, 61}, v, white);
    mute.SetBtnFont(f20);
    mute.SelectImg(m_nMuteFlag ? 0 : 1, FALSE);
    make(10, 5, RECT{471, 316, 753, 408});

    m_btn[4].SetCheck(m_nMulti != 0);
    m_btn[5].SetCheck(m_nDual != 0);

    const struct {
        UINT id;
        RECT ctrl, bar, level, max;
        int initial;
    } levels[2] = {
        {IDC_LEVEL_SPEAKER, {225, 275, 301, 357}, {232, 331, 292, 339}, {232, 296, 260, 324}, {260, 296, 296, 324}, m_nSpeaker},
        {IDC_LEVEL_HEADSET, {225, 368, 301, 450}, {232, 428, 292, 436}, {232, 393, 260, 421}, {260, 393, 296, 421}, m_nHeadset},
    };
    for (int i = 0; i < 2; ++i) {
        LEVELCTRLINFO info{};
        info.pszBgImage = u"-+Btn_cen_bg.png";
        info.pszBarImage = u"progress.png";
        info.rcCtrl = levels[i].ctrl;
        info.rcBar = levels[i].bar;
        info.rcLevelText = levels[i].level;
        info.crLevelText = 0xFFFFFF;
        info.rcMaxText = levels[i].max;
        info.crMaxText = 0xB5B5B5;
        info.dwReserved5 = 1;
        // FollowLevelButtons uses the same limit of 20; the two have to change together.
        info.nMaxLevel = 20;
        info.nInitLevel = levels[i].initial;
        info.dwReserved6 = 22;
        m_level[i].SetLevelInfo(&info);
        m_level[i].Create(WS_CHILD | WS_VISIBLE, &levels[i].ctrl, this, levels[i].id, m_edcBack.m_hDC);
    }
}

// Ids become button indexes by subtracting IDC_CLOSE. At 20 plus goes off; a step down to 19
// switches both buttons on again. At 0 the same holds for minus.
void CSettingSetSoundDlg::FollowLevelButtons(UINT minus, UINT plus, int level) {
    if (level <= 0) {
        m_btn[minus - IDC_CLOSE].EnableBtn(FALSE);
    } else if (level >= 20) {
        m_btn[plus - IDC_CLOSE].EnableBtn(FALSE);
    } else {
        m_btn[minus - IDC_CLOSE].EnableBtn(TRUE);
        m_btn[plus - IDC_CLOSE].EnableBtn(TRUE);
    }
}

// The two radio buttons are set as opposites. The speed button is enabled with the others and then
// switched off again when automatic volume is off, as the speed has no use without it.
void CSettingSetSoundDlg::UpdateAutoVolumeButtons() {
    for (int i = 1; i <= 3; ++i) m_btn[i].EnableBtn(TRUE);
    m_btn[1].SetCheck(m_nAutoVolume != 0);
    m_btn[2].SetCheck(m_nAutoVolume == 0);
    m_btn[3].EnableBtn(m_nAutoVolume != 0);
}

// Records the cell as well as moving the focus, so the next move key starts from here.
void CSettingSetSoundDlg::FocusCell(int row, int col) {
    m_nRow = row;
    m_nCol = col;
    const int index = SoundFocusIndex(row, col);
    if (index >= 0) FocusBtn(m_btn[index]);
}

void CSettingSetSoundDlg::ShowMuteImage() { m_btn[10].SelectImg(m_nMuteFlag ? 0 : 1, TRUE); }

void CSettingSetSoundDlg::PostSoundClose() {
    ::PostMessageW(HWND_BROADCAST, WM_SETTING_SOUND_CLOSE, 0, reinterpret_cast<LPARAM>(m_hWnd));
}

// The cases set the row and column to the clicked button, keeping the move keys in step with
// clicks. Most changes take effect and are stored at once; SaveSoundSettings later confirms them
// or puts the old values back.
void CSettingSetSoundDlg::OnBtnClicked(UINT id) {
    switch (id) {
        case IDC_CLOSE:
            // Saving goes before the broadcast and OnOK, so the final values are stored before
            // others hear of the close and before the flush.
            SaveSoundSettings();
            m_nRow = m_nCol = 0;
            PostSoundClose();
            OnOK();
            break;
        case IDC_AUTO_ON: {
            m_nRow = 1, m_nCol = 0;
            DWORD shown = 1;
            // A missing value counts as not yet shown. The 0 is written before the notice opens,
            // so it appears once whatever the answer is.
            if (!GetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, u"ShowSpeedVolumePopup", &shown) || shown != 0) {
                WriteSetting(kKeySetting, u"ShowSpeedVolumePopup", 0);
                CSettingSetSoundSetAutoVolDlg notice;
                // A result of 1 is IDOK. Both outputs are then set to 13, with the level controls
                // and the members brought along so that the page shows what is applied.
                if (notice.DoModal() == 1) {
                    CSettingManager::SND_UseVolumeSpeaker(13, HKEY_LOCAL_MACHINE, kKeyVolume, u"Volume");
                    CSettingManager::SND_UseVolumeHeadset(13, HKEY_LOCAL_MACHINE, kKeyVolume, u"HeadsetVolume");
                    m_level[0].SetLevel(13, TRUE);
                    m_level[1].SetLevel(13, TRUE);
                    m_nSpeaker = m_nHeadset = 13;
                    m_btn[IDC_SPK_PLUS - IDC_CLOSE].EnableBtn(TRUE);
                    m_btn[IDC_HS_PLUS - IDC_CLOSE].EnableBtn(TRUE);
                }
            }
            // The choice is kept in the member alone; SaveSoundSettings stores it once the user
            // agrees.
            m_nAutoVolume = 1;
            UpdateAutoVolumeButtons();
            break;
        }
        case IDC_AUTO_OFF:
            m_nRow = 1, m_nCol = 1;
            m_nAutoVolume = 0;
            UpdateAutoVolumeButtons();
            break;
        case IDC_SPEED: {
            CSettingSetSoundSetSpeedDlg speed;
            speed.m_nSpeed = m_nMinSpeed;
            if (speed.DoModal() != 0) {
                m_nMinSpeed = speed.GetMinSpeed();
                // The speed is stored right away, so a cancel at close has to write
                // m_nMinSpeedInit back.
                WriteSetting(kKeySetting, u"MinSpeed", m_nMinSpeed);
            }
            FocusCell(1, 2);
            break;
        }
        case IDC_MULTI:
            m_nRow = 2, m_nCol = 0;
            m_nMulti = m_nMulti ? 0 : 1;
            m_btn[4].SetCheck(m_nMulti);
            WriteSetting(kKeySetting, u"MultiVolume", m_nMulti);
            break;
        case IDC_DUAL:
            // Column 2, because the cell (2, 1) belongs to button 4 in kMap.
            m_nRow = 2, m_nCol = 2;
            m_nDual = m_nDual ? 0 : 1;
            m_btn[5].SetCheck(m_nDual);
            WriteSetting(kKeyVantelric, u"DualSndOut", m_nDual);
            // Both outputs now play at one level: the loudspeaker's, for the headset too.
            if (m_nDual && m_nHeadset != m_nSpeaker) SetHeadsetLevel(m_nSpeaker, TRUE);
            // Signalled after DualSndOut is stored, so a process woken by it reads the new value.
            SignalJack();
            break;
        case IDC_SPK_MINUS:
        case IDC_SPK_PLUS:
            m_nRow = 3, m_nCol = id == IDC_SPK_MINUS ? 0 : 1;
            // The control makes the step; OnLevelChanged then stores the level, sets the volume
            // and updates the step buttons.
            if (id == IDC_SPK_MINUS) m_level[0].LevelDown();
            else m_level[0].LevelUp();
            break;
        case IDC_HS_MINUS:
        case IDC_HS_PLUS:
            m_nRow = 4, m_nCol = id == IDC_HS_MINUS ? 0 : 1;
            if (id == IDC_HS_MINUS) m_level[1].LevelDown();
            else m_level[1].LevelUp();
            break;
        case IDC_MUTE:
            m_nRow = 4, m_nCol = 2;
            m_nMuteFlag = m_nMuteFlag ? 0 : 1;
            CSettingManager::RequestMute(m_nMuteFlag);
            ShowMuteImage();
            break;
        default:
            break;
    }
}

// wParam names the level control that changed and lParam holds its level. Other ids are ignored.
LRESULT CSettingSetSoundDlg::OnLevelChanged(WPARAM wParam, LPARAM lParam) {
    const int level = static_cast<int>(lParam);
    if (wParam != IDC_LEVEL_SPEAKER && wParam != IDC_LEVEL_HEADSET) return 0;
    // With the sound on both outputs the driver keeps one level for both: so do the page and the
    // stored values, or the level restored at the next start would not be the one shown.
    const bool both = m_nDual != 0;
    // The last argument asks for a redraw of the control that did not send the message. With both
    // outputs on and the headset set to 9, the speaker is redrawn at 9 while the headset control,
    // which already shows it, is not.
    if (wParam == IDC_LEVEL_SPEAKER || both) SetSpeakerLevel(level, wParam != IDC_LEVEL_SPEAKER);
    if (wParam == IDC_LEVEL_HEADSET || both) SetHeadsetLevel(level, wParam != IDC_LEVEL_HEADSET);
    // The click comes after the volume is set, so that it is heard at the new level.
    PlayClick();
    return 0;
}

// Keeps four things in step: the level control, its two buttons, the member and the volume itself.
// A level changed without going through here has to update them one by one, as the notice for
// automatic volume does.
void CSettingSetSoundDlg::SetSpeakerLevel(int level, BOOL redraw) {
    if (redraw) m_level[0].SetLevel(level, TRUE);
    FollowLevelButtons(IDC_SPK_MINUS, IDC_SPK_PLUS, level);
    m_nSpeaker = level;
    CSettingManager::SND_UseVolumeSpeaker(static_cast<DWORD>(level), HKEY_LOCAL_MACHINE, kKeyVolume, u"Volume");
}

// The headset counterpart. It is also called when the dual output is switched on, with redraw set
// because the headset control did not make that change.
void CSettingSetSoundDlg::SetHeadsetLevel(int level, BOOL redraw) {
    if (redraw) m_level[1].SetLevel(level, TRUE);
    FollowLevelButtons(IDC_HS_MINUS, IDC_HS_PLUS, level);
    m_nHeadset = level;
    CSettingManager::SND_UseVolumeHeadset(static_cast<DWORD>(level), HKEY_LOCAL_MACHINE, kKeyVolume, u"HeadsetVolume");
}

// Compares with the baseline, except for automatic volume and speed. The first has no baseline and
// is compared with the registry, which still holds the old choice. The speed is already stored
// when changed, so the registry is compared with m_nMinSpeedInit. For example, 60 changed to 80
// reads 80 against 60 and brings the question.
void CSettingSetSoundDlg::SaveSoundSettings() {
    const bool unchanged = m_nSpeaker == m_nSpeakerInit && m_nHeadset == m_nHeadsetInit && m_nMuteFlag == m_nMuteInit &&
                           m_nMulti == m_nMultiInit &&
                           CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"UseAutoVolume", 0) == m_nAutoVolume &&
                           CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"MinSpeed", 60) == m_nMinSpeedInit &&
                           m_nDual == m_nDualInit;
    if (unchanged) return;
    // Agreeing writes the page's values, and this is where UseAutoVolume is stored. MinSpeed is
    // absent because its new value is already in the registry.
    if (ShowPagePopup(kTextApply, POPUP_OKCANCEL)) {
        CSettingManager::SND_UseVolumeSpeaker(static_cast<DWORD>(m_nSpeaker), HKEY_LOCAL_MACHINE, kKeyVolume, u"Volume");
        CSettingManager::SND_UseVolumeHeadset(static_cast<DWORD>(m_nHeadset), HKEY_LOCAL_MACHINE, kKeyVolume, u"HeadsetVolume");
        WriteSetting(kKeySetting, u"MultiVolume", m_nMulti);
        CSettingManager::RequestMute(m_nMuteFlag);
        WriteSetting(kKeySetting, u"UseAutoVolume", m_nAutoVolume);
        WriteSetting(kKeyVantelric, u"DualSndOut", m_nDual);
    } else {
        // Changes were applied while the page was open, so a cancel sets the old volumes, mute and
        // outputs again. UseAutoVolume needs no undo, as it was not written.
        CSettingManager::SND_UseVolumeSpeaker(static_cast<DWORD>(m_nSpeakerInit), HKEY_LOCAL_MACHINE, kKeyVolume, u"Volume");
        CSettingManager::SND_UseVolumeHeadset(static_cast<DWORD>(m_nHeadsetInit), HKEY_LOCAL_MACHINE, kKeyVolume, u"HeadsetVolume");
        WriteSetting(kKeySetting, u"MultiVolume", m_nMultiInit);
        CSettingManager::RequestMute(m_nMuteInit);
        WriteSetting(kKeySetting, u"MinSpeed", m_nMinSpeedInit);
        WriteSetting(kKeyVantelric, u"DualSndOut", m_nDualInit);
        // The event follows the restored DualSndOut, as it does when the setting is switched on
        // the page.
        SignalJack();
    }
}

// Reloading drops an automatic volume choice that is not yet stored. If the focus was on one of
// the two radio buttons, its cell is remembered and the focus goes to speaker minus.
LRESULT CSettingSetSoundDlg::OnPowerBattery(WPARAM, LPARAM) {
    LoadSoundSettings();
    UpdateAutoVolumeButtons();
    if (m_nRow == 1 && (m_nCol == 0 || m_nCol == 1)) {
        m_nSavedRow = m_nRow;
        m_nSavedCol = m_nCol;
        FocusCell(3, 0);
    }
    return 0;
}

// Undoes the focus move made on battery. The column comes from the reloaded setting, not from the
// remembered cell, so the focus lands on the radio button that matches the stored choice.
LRESULT CSettingSetSoundDlg::OnPowerExternal(WPARAM, LPARAM) {
    LoadSoundSettings();
    UpdateAutoVolumeButtons();
    if (m_nSavedRow == 1 && (m_nSavedCol == 0 || m_nSavedCol == 1)) {
        const int col = m_nAutoVolume == 1 ? 0 : 1;
        FocusCell(1, col);
        m_nSavedRow = 1;
        m_nSavedCol = col;
    }
    return 0;
}

// Rereads the settings and passes the new levels to both controls, which do not follow the members
// by themselves.
LRESULT CSettingSetSoundDlg::OnRunMulti(WPARAM, LPARAM) {
    LoadSoundSettings();
    m_level[0].SetLevel(m_nSpeaker, TRUE);
    m_level[1].SetLevel(m_nHeadset, TRUE);
    return 0;
}

// Flushes the registry so that the changes outlast a power loss soon after closing. The close
// button and keys 209 and 214 all end here.
void CSettingSetSoundDlg::OnOK() {
    RegFlushKey(HKEY_LOCAL_MACHINE);
    CDialog::OnOK();
}

void CSettingSetSoundDlg::OnClose() { Default(); }

BOOL CSettingSetSoundDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && CFocusGrid::IsMoveKey(static_cast<UINT>(msg->wParam))) {
        // The move works on copies, and FocusCell then stores the result together with the focus.
        int row = m_nRow, col = m_nCol;
        SoundFocusMove(&row, &col, static_cast<UINT>(msg->wParam));
        FocusCell(row, col);
        return TRUE;
    }
    // Key 209 leaves without a question: changes already stored stay, while an automatic volume
    // choice not yet stored is lost.
    if (msg->message == WM_KEYUP && msg->wParam == 209) {
        OnOK();
        return TRUE;
    }
    // Key 214 takes the same steps as the close button, in the same order.
    if (msg->message == WM_KEYUP && msg->wParam == 214) {
        SaveSoundSettings();
        m_nRow = m_nCol = 0;
        PostSoundClose();
        OnOK();
        return TRUE;
    }
    // When the mute state changes elsewhere, the flag and picture follow it. A wParam other than 0
    // or 1 leaves the flag alone. The message is not consumed and goes on to the normal handling.
    if (FollowMute(msg)) {
        if (msg->wParam == 1) m_nMuteFlag = 1;
        else if (msg->wParam == 0) m_nMuteFlag = 0;
        ShowMuteImage();
    }
    // Return is stopped here, as the dialog would otherwise treat it as its default button and
    // close.
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
