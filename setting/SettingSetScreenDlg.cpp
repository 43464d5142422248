// CSettingSetScreenDlg: brightness mode and levels, applied at once and confirmed at close.
#include "setting/SettingSetScreenDlg.h"

#include <algorithm>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/EGDILib.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "setting/SettingDefs.h"

using namespace setting;

namespace {

// Hours run from 0 to 23 and are compared with the fields of a SYSTEMTIME.
struct SunTimes {
    int riseHour, riseMinute, setHour, setMinute;
};
// The index is the month less one. The first entry makes January's day run from 07:47 to 17:25,
// both minutes included.
constexpr SunTimes kSun[12] = {
    {7, 47, 17, 25}, {7, 36, 17, 55}, {7, 3, 18, 26},  {6, 19, 18, 26}, {5, 38, 19, 21}, {5, 13, 19, 47},
    {5, 14, 19, 57}, {5, 35, 19, 21}, {6, 1, 19, 2},   {6, 27, 18, 15}, {6, 56, 17, 35}, {7, 27, 17, 14},
};

// The slot at each button index: 0 close, 1 mode, 2/3 manual -/+, 4/5 day -/+, 6/7 night -/+, 8 calibration.
constexpr int kIndexOfId(UINT id) { return static_cast<int>(id - CSettingSetScreenDlg::IDC_CLOSE); }

// A stored value of 0xFFFFFFFF comes back as -1 and is treated like a missing one, so callers get
// the default instead of a negative level.
int ReadLevel(LPCWSTR name, int def) {
    const int v = CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, name, def);
    return v == -1 ? def : v;
}

// Stores the level under the backlight key and signals the named event, so a process waiting on
// that event can pick up the change. The page's own settings under kKeySetting are separate and
// are not touched here.
void ApplyBacklight(int level) {
    CSettingManager::SetRegDWORDAndSignal(static_cast<DWORD>(level), HKEY_LOCAL_MACHINE, kKeyBackLight,
                                          u"ACBacklightLevel", hu::ipc::kEventBackLightLevelChange);
}

void WriteSetting(LPCWSTR name, int value) {
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, name, static_cast<DWORD>(value), TRUE);
}

}  // namespace

// The hour decides first, and the minute matters just when the hours are equal. With June's 5:13
// and 19:47, 05:12 is night, 05:13 and 19:47 are day, and 19:48 is night again.
bool IsNightTime(const SYSTEMTIME& t) {
    // The month is checked before it becomes an index, as month 0 would read in front of the
    // table.
    if (t.wMonth < 1 || t.wMonth > 12) return false;
    const SunTimes& s = kSun[t.wMonth - 1];
    const int h = t.wHour, m = t.wMinute;
    if (h < s.riseHour || (h == s.riseHour && m < s.riseMinute)) return true;
    if (h > s.setHour || (h == s.setHour && m > s.setMinute)) return true;
    return false;
}

// Both maps have four rows of four cells, and wide buttons repeat their index along the row. Row 2
// is what differs: the four day and night step buttons in mode 1, or the two manual ones
// otherwise, with plus filling three cells. The map must follow the mode shown, or the move keys
// would land on hidden buttons.
void FillScreenGrid(CFocusGrid& grid, int mode) {
    if (mode == 1) {
        grid.Assign(4, 4, {0, 0, 0, 0, 1, 1, 1, 1, 4, 5, 6, 7, 8, 8, 8, 8});
        grid.SetCell(1, 1);
    } else {
        grid.Assign(4, 4, {0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 3, 3, 8, 8, 8, 8});
        grid.SetCell(1, 0);
    }
}

IMPLEMENT_DYNAMIC(CSettingSetScreenDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetScreenDlg, CSettingPageDlg)
    ON_WM_CLOSE()
    ON_CONTROL_RANGE(BN_CLICKED, 1200, 1209, OnBtnClicked)
    ON_MESSAGE(WM_LEVELCTRL_CHANGED, OnLevelChanged)
    ON_MESSAGE(WM_LAUN_POWER_EXTERNAL, OnAutoBrightEnable)
    ON_MESSAGE(WM_LAUN_POWER_BATTERY, OnAutoBrightDisable)
    ON_MESSAGE(WM_RUN_MULTI, OnRunMulti)
END_MESSAGE_MAP()

CSettingSetScreenDlg::CSettingSetScreenDlg() : CSettingPageDlg(kTemplate) {}

// The leading :: on the call below is needed: inside the class the plain name finds this member,
// which takes no argument.
BOOL CSettingSetScreenDlg::IsNightTime() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return ::IsNightTime(now) ? TRUE : FALSE;
}

// The order matters. LoadBrightness supplies the levels and mode that the controls start with,
// DrawBackground makes the back buffer whose DC they are given, and ShowModeControls then reveals
// the set belonging to the mode.
BOOL CSettingSetScreenDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceFullScreen(true, false);
    ::PostMessageW(HWND_BROADCAST, WM_SETTING_SCREEN_OPEN, 0, reinterpret_cast<LPARAM>(m_hWnd));
    LoadBrightness();
    DrawBackground();
    CreateControls();
    ShowModeControls(m_nMode);
    FillScreenGrid(m_grid, m_nMode == 1 ? 1 : 0);
    FocusBtn(m_btn[kIndexOfId(IDC_MODE)]);
    DrawModeLabels(FALSE);
    return TRUE;
}

// More than a read: it also takes the baseline for the question at close, writes defaults back and
// sets the backlight. The power and WM_RUN_MULTI handlers call it as well, so after one of those
// messages a cancel returns to the values found then, not to those from the opening of the page.
void CSettingSetScreenDlg::LoadBrightness() {
    m_nDay = ReadLevel(u"DayBright", 10);
    m_nNight = ReadLevel(u"NightBright", 5);
    m_nManual = ReadLevel(u"HandChangeBright", 10);
    m_nMode = CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"UseAutoBright", 1);
    // A stored mode 2 is turned into 1 here and in the registry, so the rest of the page has to
    // deal with 0 and 1.
    if (m_nMode == 2) {
        m_nMode = 1;
        WriteSetting(u"UseAutoBright", 1);
    }
    // These copies are taken after the conversion of mode 2, so the conversion alone does not
    // count as a change at close.
    m_nModeInit = m_nMode;
    m_nDayInit = m_nDay;
    m_nNightInit = m_nNight;
    m_nManualInit = m_nManual;
    // Writing the levels back gives a missing value its default in the registry. A mode other than
    // 0 or 1 writes nothing and leaves the backlight alone.
    if (m_nMode == 0) {
        WriteSetting(u"DayBright", m_nDay);
        // At night a manual level waits for the day.
        if (!IsNightTime()) ApplyBacklight(m_nManual);
        WriteSetting(u"HandChangeBright", m_nManual);
    } else if (m_nMode == 1) {
        WriteSetting(u"DayBright", m_nDay);
        // With the defaults 10 and 5, opening the page at 23:00 applies 5, and at noon 10.
        ApplyBacklight(IsNightTime() ? m_nNight : m_nDay);
        WriteSetting(u"HandChangeBright", m_nManual);
    }
}

void CSettingSetScreenDlg::DrawBackground() {
    CreateBackBuffer(kPageBackground);
    HFONT heading = Font(22), hint = Font(16), title = Font(18);
    m_hCaptionFont = Font(17);
    DrawTopBar(u"화면설정", title);
    DrawImage((std::u16string(kResFolder) + u"Text_front_dot.png").c_str(), 49, 81);
    const UINT v = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextIn(RECT{74, 72, 214, 102}, heading, kHeadingColour, u"화면밝기설정", v);
    DrawSeparator(317, kLineDark, kLineLight);
    DrawImageStretched((std::u16string(kCommonFolder) + u"Btn_normal.png").c_str(), RECT{481, 351, 763, 443});
    DrawImage((std::u16string(kResFolder) + u"info_image.png").c_str(), 73, 380);
    DrawTextIn(RECT{110, 371, 490, 397}, hint, kHeadingColour, u"터치 시 정확도가 떨어질 경우", v);
    DrawTextIn(RECT{110, 392, 490, 418}, hint, kHeadingColour, u"화면맞춤을 실행하여 교정하세요.", v);
    MakeCaptions();
    CreateIndicator(IDC_INDICATOR);
}

// Each caption bitmap begins as a copy of the page background under the caption and gets its text
// on top. DrawModeLabels can then swap captions by plain copying, without traces of the previous
// text. It needs the back buffer and m_hCaptionFont, so DrawBackground calls it after making both.
void CSettingSetScreenDlg::MakeCaptions() {
    const struct {
        const WCHAR* text;
        int x;
    } captions[4] = {{u"주간밝기", 72}, {u"야간밝기", 434}, {u"화면밝기", 72}, {u"", 72}};
    HDC screen = ::GetDC(nullptr);
    for (int i = 0; i < 4; ++i) {
        CEDC& c = m_edcCaption[i];
        // A caption whose bitmap cannot be made is skipped; DrawModeLabels tests each one again
        // before copying it.
        if (!c.CreateEDC(screen, 60, 30, 16) || !m_edcBack.IsValid()) continue;
        ::BitBlt(c.m_hDC, 0, 0, 60, 30, m_edcBack.m_hDC, captions[i].x, 214, SRCCOPY);
        // The former font is kept and selected back after drawing, because a font must not be
        // deleted while a DC still holds it.
        HGDIOBJ old = ::SelectObject(c.m_hDC, m_hCaptionFont);
        ::SetBkMode(c.m_hDC, TRANSPARENT);
        ::SetTextColor(c.m_hDC, 0x393B3E);  // RGB(62, 59, 57)
        RECT rc{0, 0, 60, 30};
        ::DrawTextW(c.m_hDC, captions[i].text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(c.m_hDC, old);
    }
    ::ReleaseDC(nullptr, screen);
}

// Updates the back buffer first and copies the two caption rectangles to the window on request.
// With FALSE the window is left as it is, and the new captions appear when the buffer is next
// painted.
void CSettingSetScreenDlg::DrawModeLabels(BOOL toWindow) {
    if (!m_edcBack.IsValid()) return;
    const int left = m_nMode == 1 ? 0 : 2, right = m_nMode == 1 ? 1 : 3;
    if (m_edcCaption[left].IsValid()) ::BitBlt(m_edcBack.m_hDC, 72, 214, 60, 30, m_edcCaption[left].m_hDC, 0, 0, SRCCOPY);
    if (m_edcCaption[right].IsValid())
        ::BitBlt(m_edcBack.m_hDC, 434, 214, 60, 30, m_edcCaption[right].m_hDC, 0, 0, SRCCOPY);
    if (toWindow) {
        CopyToWindow(RECT{72, 214, 132, 244});
        CopyToWindow(RECT{434, 214, 494, 244});
    }
}

void CSettingSetScreenDlg::CreateControls() {
    HFONT calibrate = Font(21);
    // The height is 15 points converted to pixels: at 96 dpi, 96 * 15 / 72 gives 20, passed as
    // -20.
    HFONT mode = AdoptFont(hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * 15 / 72), FW_NORMAL));
    CreateCloseButton(m_btn[0], IDC_CLOSE);
    const BtnColours white{0xFFFFFF, 0x000000, kDisabledText, 0xFFFFFF};
    CUBtn& m = m_btn[1];
    AddImage(m, (std::u16string(kCommonFolder) + u"Check-box_tight.png").c_str(), RECT{11, 13, 45, 46}, 4);
    AddText(m, u"주간/야간 자동 화면 밝기 전환 설정", RECT{50, 0, 365, 56}, DT_LEFT | DT_VCENTER | DT_SINGLELINE, white);
    m.SetBtnFont(mode);
    ApplyStateSkins(m);
    RECT modeRc{48, 120, 423, 176};
    m.Create(1, &modeRc, this, IDC_MODE, m_edcBack.m_hDC);
    m.ShowWindow(SW_SHOW);
    m.SetCheck(m_nMode == 1);

    // In the order of the button ids: manual, day, night, each as minus and plus. The manual pair
    // lies exactly on the day pair, so the two must not be visible together. These buttons get no
    // ShowWindow call here; ShowModeControls decides.
    const RECT steps[6] = {{138, 188, 222, 270}, {298, 188, 382, 270}, {138, 188, 222, 270},
                           {298, 188, 382, 270}, {500, 188, 584, 270}, {660, 188, 744, 270}};
    const std::u16string minus = std::u16string(kCommonFolder) + u"-Btn.png",
                         plus = std::u16string(kCommonFolder) + u"+Btn.png";
    LoadStateSkins();
    m_edcStepFocus[0].LoadFromFile((std::u16string(kCommonFolder) + u"-Btn_focus.png").c_str(), 32);
    m_edcStepFocus[1].LoadFromFile((std::u16string(kCommonFolder) + u"+Btn_focus.png").c_str(), 32);
    for (int i = 0; i < 6; ++i) {
        CUBtn& b = m_btn[2 + i];
        // Odd entries are plus. For i = 3 the button is m_btn[5] with id 1205, the day plus. The
        // same flag picks the focus picture, index 0 for minus and 1 for plus.
        const bool isPlus = i % 2 == 1;
        AddImage(b, (isPlus ? plus : minus).c_str(), RECT{0, 0, 84, 82});
        if (m_edcSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        if (m_edcStepFocus[isPlus].IsValid())
            b.SetBtnEDC(UBE_FOCUS, &m_edcStepFocus[isPlus], DRAWMODE_ALPHA, STRETCH_NINE, 10);
        b.Create(0, &steps[i], this, IDC_MANUAL_MINUS + i, m_edcBack.m_hDC);
    }
    CUBtn& c = m_btn[8];
    AddImage(c, (std::u16string(kResFolder) + u"Screen_Btn_icon.png").c_str(), RECT{48, 18, 104, 74}, 4);
    AddText(c, u"화면맞춤", RECT{114, 32, 244, 60}, DT_LEFT | DT_VCENTER | DT_SINGLELINE, white);
    c.SetBtnFont(calibrate);
    ApplyStateSkins(c);
    RECT calRc{481, 351, 763, 443};
    c.Create(0, &calRc, this, IDC_CALIBRATE, m_edcBack.m_hDC);
    c.ShowWindow(SW_SHOW);

    // Rows follow m_level: day, night, manual. Day and manual share their rectangles, as their
    // step buttons do, since one of them is shown at a time.
    const struct {
        UINT id;
        RECT ctrl, bar, level, max;
        int initial;
    } levels[3] = {
        {IDC_LEVEL_DAY, {222, 188, 298, 270}, {230, 246, 290, 254}, {229, 211, 257, 239}, {257, 211, 293, 239}, m_nDay},
        {IDC_LEVEL_NIGHT, {584, 188, 660, 270}, {592, 246, 652, 254}, {591, 211, 619, 239}, {619, 211, 655, 239}, m_nNight},
        {IDC_LEVEL_MANUAL, {222, 188, 298, 270}, {230, 246, 290, 254}, {229, 211, 257, 239}, {257, 211, 293, 239}, m_nManual},
    };
    for (int i = 0; i < 3; ++i) {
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
        // The limit of 10 also appears in ShowModeControls and OnLevelChanged, so the three have
        // to change together.
        info.nMaxLevel = 10;
        info.nInitLevel = levels[i].initial;
        info.dwReserved6 = 22;
        m_level[i].SetLevelInfo(&info);
        // Created without WS_VISIBLE; ShowModeControls shows the controls that fit the mode.
        m_level[i].Create(WS_CHILD, &levels[i].ctrl, this, levels[i].id, m_edcBack.m_hDC);
    }
}

// The set for the other mode is disabled as well as hidden. In the visible set, minus is off at
// level 0 and plus at level 10, judged from the members, so these must be current before the call.
// A mode other than 0 or 1 merely redraws the captions.
void CSettingSetScreenDlg::ShowModeControls(int mode) {
    auto set = [&](UINT id, BOOL enable, BOOL show) {
        CUBtn& b = m_btn[kIndexOfId(id)];
        b.EnableBtn(enable);
        b.ShowWindow(show ? SW_SHOW : SW_HIDE);
    };
    if (mode == 1) {
        set(IDC_DAY_MINUS, m_nDay > 0, TRUE);
        set(IDC_DAY_PLUS, m_nDay < 10, TRUE);
        set(IDC_NIGHT_MINUS, m_nNight > 0, TRUE);
        set(IDC_NIGHT_PLUS, m_nNight < 10, TRUE);
        set(IDC_MANUAL_MINUS, FALSE, FALSE);
        set(IDC_MANUAL_PLUS, FALSE, FALSE);
        m_level[0].ShowCtrl(SW_SHOW);
        m_level[1].ShowCtrl(SW_SHOW);
        m_level[2].ShowCtrl(SW_HIDE);
        m_btn[1].SetCheck(1);
    } else if (mode == 0) {
        for (UINT id : {IDC_DAY_MINUS, IDC_DAY_PLUS, IDC_NIGHT_MINUS, IDC_NIGHT_PLUS}) set(id, FALSE, FALSE);
        set(IDC_MANUAL_MINUS, m_nManual > 0, TRUE);
        set(IDC_MANUAL_PLUS, m_nManual < 10, TRUE);
        m_level[0].ShowCtrl(SW_HIDE);
        m_level[1].ShowCtrl(SW_HIDE);
        m_level[2].ShowCtrl(SW_SHOW);
        m_btn[1].SetCheck(0);
    }
    DrawModeLabels(TRUE);
}

// The grid's value is checked against the nine buttons before it is used as an index.
void CSettingSetScreenDlg::FocusCell() {
    const int index = m_grid.Current();
    if (index >= 0 && index < 9) FocusBtn(m_btn[index]);
}

void CSettingSetScreenDlg::PostScreenClose() {
    ::PostMessageW(HWND_BROADCAST, WM_SETTING_SCREEN_CLOSE, 0, reinterpret_cast<LPARAM>(m_hWnd));
}

void CSettingSetScreenDlg::OnBtnClicked(UINT id) {
    switch (id) {
        case IDC_CLOSE:
            // The question is asked when a value differs from the baseline. Saving comes before
            // the close broadcast, so a receiver that reads the registry finds the final values.
            if (m_nMode != m_nModeInit || m_nDay != m_nDayInit || m_nNight != m_nNightInit || m_nManual != m_nManualInit)
                SaveBrightness();
            PostScreenClose();
            m_grid.SetCell(0, 0);
            OnOK();
            break;
        case IDC_MODE:
            // The new mode is read from the button's check state and kept in m_nMode;
            // UseAutoBright is not written until SaveBrightness.
            m_nMode = m_btn[1].GetCheck() ? 1 : 0;
            FillScreenGrid(m_grid, m_nMode);
            if (m_nMode == 1) {
                if (ShowPagePopup(u"주야간 모드 적용 시간은 월별로 변경됩니다.\r\n자세한 사항은 홈페이지를 참고 하시기 바랍니다.",
                                  POPUP_OK)) {
                    ShowModeControls(1);
                    FocusBtn(m_btn[1]);
                }
                ApplyBacklight(ReadLevel(u"DayBright", 10));
            } else {
                ShowModeControls(0);
                FocusBtn(m_btn[1]);
                // The registry holds the level last shown, because OnLevelChanged writes each
                // change there.
                ApplyBacklight(ReadLevel(u"HandChangeBright", 10));
            }
            break;
        case IDC_MANUAL_MINUS:
        case IDC_MANUAL_PLUS:
            // The step goes through the level control. The member, the registry and the backlight
            // are updated in OnLevelChanged, not here.
            if (id == IDC_MANUAL_MINUS) m_level[2].LevelDown();
            else m_level[2].LevelUp();
            // The grid cell is moved to the clicked button so that the next move key starts from
            // it.
            m_grid.SetCell(2, id == IDC_MANUAL_MINUS ? 0 : 1);
            break;
        case IDC_DAY_MINUS:
        case IDC_DAY_PLUS:
            if (id == IDC_DAY_MINUS) m_level[0].LevelDown();
            else m_level[0].LevelUp();
            m_grid.SetCell(2, id == IDC_DAY_MINUS ? 0 : 1);
            break;
        case IDC_NIGHT_MINUS:
        case IDC_NIGHT_PLUS:
            if (id == IDC_NIGHT_MINUS) m_level[1].LevelDown();
            else m_level[1].LevelUp();
            m_grid.SetCell(2, id == IDC_NIGHT_MINUS ? 2 : 3);
            break;
        case IDC_CALIBRATE:
            CSettingManager::TouchCalibrate();
            m_grid.SetCell(3, 3);
            break;
        default:
            break;
    }
}

// wParam is the id of the level control and lParam its new level, clamped to 0 to 10. An unknown
// id returns before anything is stored. The level is written and applied at once, even a night
// level set during the day, so the user sees the brightness being chosen.
LRESULT CSettingSetScreenDlg::OnLevelChanged(WPARAM wParam, LPARAM lParam) {
    const int level = std::clamp(static_cast<int>(lParam), 0, 10);
    UINT minus = 0, plus = 0;
    const WCHAR* name = nullptr;
    switch (wParam) {
        case IDC_LEVEL_DAY:
            minus = IDC_DAY_MINUS, plus = IDC_DAY_PLUS, name = u"DayBright", m_nDay = level;
            break;
        case IDC_LEVEL_NIGHT:
            minus = IDC_NIGHT_MINUS, plus = IDC_NIGHT_PLUS, name = u"NightBright", m_nNight = level;
            break;
        case IDC_LEVEL_MANUAL:
            minus = IDC_MANUAL_MINUS, plus = IDC_MANUAL_PLUS, name = u"HandChangeBright", m_nManual = level;
            break;
        default:
            return 0;
    }
    // At a limit just the button leading past it goes off. Going from 1 to 0 disables minus; going
    // back to 1 enables both.
    if (level == 0) {
        m_btn[kIndexOfId(minus)].EnableBtn(FALSE);
    } else if (level == 10) {
        m_btn[kIndexOfId(plus)].EnableBtn(FALSE);
    } else {
        m_btn[kIndexOfId(minus)].EnableBtn(TRUE);
        m_btn[kIndexOfId(plus)].EnableBtn(TRUE);
    }
    WriteSetting(name, level);
    ApplyBacklight(level);
    return 0;
}

// Both answers write the four values. The levels were stored while they were being changed, so a
// cancel has to put the baseline back over them.
void CSettingSetScreenDlg::SaveBrightness() {
    const bool keep = ShowPagePopup(kTextApply, POPUP_OKCANCEL) != FALSE;
    WriteSetting(u"UseAutoBright", keep ? m_nMode : m_nModeInit);
    WriteSetting(u"HandChangeBright", keep ? m_nManual : m_nManualInit);
    WriteSetting(u"DayBright", keep ? m_nDay : m_nDayInit);
    WriteSetting(u"NightBright", keep ? m_nNight : m_nNightInit);
}

// The mode button comes back first. The settings are then reloaded before the map and the controls
// are rebuilt, since both depend on m_nMode.
LRESULT CSettingSetScreenDlg::OnAutoBrightEnable(WPARAM, LPARAM) {
    m_btn[1].EnableBtn(TRUE);
    LoadBrightness();
    m_level[2].SetLevel(m_nManual, TRUE);
    FillScreenGrid(m_grid, m_nMode == 1 ? 1 : 0);
    ShowModeControls(m_nMode);
    // The button of index mode + 1; the automatic map has none for it: the mode button.
    if (!m_grid.Find(m_nMode + 1)) m_grid.SetCell(1, 0);
    FocusCell();
    return 0;
}

// On battery the page shows the manual set with its map, and the mode button is disabled so that
// automatic brightness cannot be chosen. UseAutoBright is not set to 0, which lets
// OnAutoBrightEnable bring the stored mode back.
LRESULT CSettingSetScreenDlg::OnAutoBrightDisable(WPARAM, LPARAM) {
    LoadBrightness();
    m_level[2].SetLevel(m_nManual, TRUE);
    FillScreenGrid(m_grid, 0);
    ShowModeControls(0);
    m_btn[1].EnableBtn(FALSE);
    m_grid.SetCell(1, 0);
    return 0;
}

LRESULT CSettingSetScreenDlg::OnRunMulti(WPARAM, LPARAM) {
    LoadBrightness();
    return 0;
}

// Registry writes may stay in memory for a while; the flush makes the page's changes lasting
// before the dialog ends.
void CSettingSetScreenDlg::OnOK() {
    RegFlushKey(HKEY_LOCAL_MACHINE);
    CDialog::OnOK();
}

void CSettingSetScreenDlg::OnClose() { Default(); }

BOOL CSettingSetScreenDlg::PreTranslateMessage(MSG* msg) {
    // Move keys are taken before the dialog manager can apply its own tab order to them.
    if (msg->message == WM_KEYDOWN && CFocusGrid::IsMoveKey(static_cast<UINT>(msg->wParam))) {
        m_grid.Move(static_cast<UINT>(msg->wParam));
        FocusCell();
        return TRUE;
    }
    FollowMute(msg);
    if (msg->message == WM_KEYUP && msg->wParam == 209) {
        // No question; the levels written as they changed stay. The launcher takes the backlight back.
        PostScreenClose();
        OnOK();
        return TRUE;
    }
    if (msg->message == WM_KEYUP && msg->wParam == 214) {
        // Unlike the close button, this compares with the registry. Levels changed here are
        // already stored and compare equal, while a switched mode is not yet stored and brings the
        // question. A missing value reads as -1 and counts as different.
        const bool same = CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"HandChangeBright", -1) == m_nManual &&
                          CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"DayBright", -1) == m_nDay &&
                          CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"NightBright", -1) == m_nNight &&
                          CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"UseAutoBright", -1) == m_nMode;
        if (!same) SaveBrightness();
        PostScreenClose();
        m_grid.SetCell(0, 0);
        OnOK();
        return TRUE;
    }
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
