// CMainFrame: the main screen's background, buttons, list, shared images and fonts, marquee, and the
// indicators redrawn on timers (page count, clock and sound, time, progress).
#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "players/common/PlayerSettings.h"
#include "players/common/SkinImage.h"
#include "players/video/MainFrame.h"
#include "players/video/PlayLogic.h"

namespace {
// The three colour bytes are equal, so the blue, green, red order of a COLORREF makes no
// difference here.
constexpr COLORREF kGrey = 0xA1A1A1;
// Img and Common differ only in the folder. Some file names, such as List_Selectbox_Bg.png, are
// loaded from both, so the choice of helper decides which picture is used.
std::u16string Img(const char16_t* f) { return std::u16string(kImageFolder) + f; }
std::u16string Common(const char16_t* f) { return std::u16string(kCommonFolder) + f; }

// A negative height asks GDI for the character height without the internal leading. At 96 dpi, 16
// points give -(16 * 96 / 72) = -21, as the division drops the fraction.
HFONT PointFont(int points) { return hu::ui::MakeFont(-(points * hu::ui::ScreenDpiY() / 72), FW_NORMAL, 2); }

// box is measured from the button's own corner and rc from the frame's. The settings button is 74
// pixels wide, and its picture takes columns 16 to 70 of that.
struct ButtonSpec {
    UINT id;
    const char16_t* image;
    RECT box;  // the picture's box inside the button
    RECT rc;
    int style;
};
// The order fixes the index in m_btn and with it the focus index, which is one higher for the
// first...
const ButtonSpec kButtons[14] = {
    {IDC_BTN_CLOSE, u"Top_Close_BT.png", {0, 0, 50, 50}, {741, 7, 791, 57}, 0},
    {IDC_BTN_PAGEUP, u"Control_Pageup_BT.png", {0, 0, 58, 58}, {732, 90, 790, 148}, 0},
    {IDC_BTN_UP, u"Control_Up_BT.png", {0, 0, 58, 58}, {732, 159, 790, 217}, 0},
    {IDC_BTN_DOWN, u"Control_Down_BT.png", {0, 0, 58, 58}, {732, 224, 790, 282}, 0},
    {IDC_BTN_PAGEDOWN, u"Control_Pagedown_BT.png", {0, 0, 58, 58}, {732, 293, 790, 351}, 0},
    {IDC_BTN_SETTING, u"Bottom_Setting_Icon.png", {16, 11, 71, 60}, {0, 418, 74, 478}, 0},
    {IDC_BTN_PREV, u"Bottom_Pre_Icon.png", {24, 11, 87, 60}, {74, 418, 163, 478}, 0},
    {IDC_BTN_PLAY, u"Bottom_Play_Icon.png", {24, 11, 87, 60}, {163, 418, 250, 478}, 1},
    {IDC_BTN_NEXT, u"Bottom_Next_Icon.png", {24, 11, 87, 60}, {250, 418, 337, 478}, 0},
    {IDC_BTN_OPEN, u"Bottom_Open_Icon.png", {24, 11, 87, 60}, {337, 418, 424, 478}, 0},
    {IDC_BTN_SUBTITLE, u"Bottom_Subtitles_OnOff_Icon.png", {28, 11, 95, 60}, {426, 418, 526, 478}, 1},
    {IDC_BTN_TARVO, u"Bottom_Tarvo_Icon.png", {29, 11, 97, 60}, {526, 418, 626, 478}, 0},
    {IDC_BTN_VOLUME, u"Bottom_SoundOn_Icon.png", {16, 11, 71, 60}, {626, 418, 726, 478}, 6},
    {IDC_BTN_MULTI, u"Bottom_Multi_Icon.png", {15, 11, 69, 60}, {726, 418, 800, 478}, 0},
};
}  // namespace

// Has to run before CreateButtons and CreatePlayList, which leave out a font that is still null.
// The position in points is the index for GetFont: index 7, for example, is the 28 point font.
void CMainFrame::CreateSharedFonts() {
    const int points[10] = {16, 13, 16, 13, 13, 12, 10, 28, 16, 20};
    for (int i = 0; i < 10; ++i) m_hFont[i] = PointFont(points[i]);
    m_hBtnFont = PointFont(16);
    m_hListFont = PointFont(14);
}

// The position in this table is the index that GetImage takes, so entries must not be reordered.
// Slots 7 and 8 of m_edcShared are not loaded here.
void CMainFrame::LoadSharedImages() {
    const struct {
        std::u16string path;
        int bpp;
    } files[7] = {
        {Common(u"Btn_select.png"), 32},
        {Common(u"Bottom_Press_Bg.png"), 16},
        {Common(u"Btn_focus.png"), 32},
        {Common(u"Bottom_focus.png"), 32},
        {Common(u"List_Selectbox_Bg.png"), 32},
        {Common(u"List_Selectbox_Disable_Bg.png"), 32},
        {Img(u"FileBrowser\\Check-box_tight.png"), 32},
    };
    for (int i = 0; i < 7; ++i) skinimg::Load(m_edcShared[i], files[i].path, files[i].bpp);
}

// Each strip but the dividing line is cut into equal frames by DrawClock: 2 for am and pm, 11 for
// the numbers and 2 for each sound picture.
void CMainFrame::LoadIndicatorImages() {
    skinimg::Load(m_edcAmPm, Common(u"indi_am_pm.png"));
    skinimg::Load(m_edcTimeNumber, Common(u"indi_time_number.png"));
    skinimg::Load(m_edcSoundIcon, Common(u"indi_sound_icon.png"));
    skinimg::Load(m_edcSoundOnOff, Common(u"indi_sound_onoff.png"));
    skinimg::Load(m_edcDivision, Common(u"indi_divisionline.png"));
}

// Paints the fixed parts of the screen once into m_edcBack and loads the pictures that later
// drawing needs. It must run before the buttons, the list and the marquee are created, because
// they are given this DC and some of these pictures.
void CMainFrame::CreateBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    // Without the off-screen picture nothing else is loaded. The drawing methods and OnPaint make
    // the same test and then draw nothing.
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    m_edcBack.FillSolidRect(kGrey);
    // A scratch picture, loaded again for each part that is drawn only once. Pictures needed for
    // later redrawing go into members instead.
    CEDC img;
    if (skinimg::Load(m_edcClockBg, Img(u"Top_leftBg.png")))
        EGDILib::StretchBlt(b, 0, 0, 704, 31, m_edcClockBg.m_hDC, 0, 0, m_edcClockBg.Width(), m_edcClockBg.Height(),
                            SRCCOPY, STRETCH_HORZ, 2, TRUE);
    if (skinimg::Load(img, Img(u"Title_Video.png"))) skinimg::Blend(b, 0, 0, img);
    if (skinimg::Load(img, Img(u"Top_rightBg.png"))) skinimg::Blend(b, 704, 0, img);
    skinimg::Load(m_edcListTitle, Img(u"List_Title_Playlist.png"));
    skinimg::Load(m_edcListTitleFocus, Img(u"List_Title_Playlist_Focus.png"));
    skinimg::Blend(b, 453, 62, m_edcListTitle);
    DrawLine(b, 445, 90, 722, 90, LINE_SOLID, 3, 0x666C70, 0, 0);
    // The lines lie under the six list rows. The list starts at y 92 and a row is 43 high, so the
    // first line is at 92 + 43 = 135 and the last at 92 + 6 * 43 = 350.
    for (int y : {135, 178, 221, 264, 307, 350}) DrawLine(b, 453, y, 718, y, LINE_DASHED, 1, 0x000000, 1, 4);
    if (skinimg::Load(m_edcTimeBg, Img(u"AudioVideo_Progressbar_Bg.png")))
        EGDILib::StretchBlt(b, 0, 369, 800, 47, m_edcTimeBg.m_hDC, 0, 0, m_edcTimeBg.Width(), m_edcTimeBg.Height(),
                            SRCCOPY, STRETCH_HORZ, 2, TRUE);
    if (skinimg::Load(img, Img(u"Front_Play_Icon.png"))) skinimg::Blend(b, 20, 386, img);
    // Both bars get their final size here and a plain colour if their picture is missing, so
    // DrawProgress can copy them without stretching.
    m_edcBarEmpty.CreateEDC(b, 760, 12, 16);
    m_edcBarFull.CreateEDC(b, 760, 12, 16);
    // The border of the nine-part stretch is kept below half the picture's height, so that the top
    // and bottom borders do not overlap. A picture 12 high gives min(11, 5) = 5, which leaves two
    // rows for the middle.
    if (skinimg::Load(img, Img(u"AudioVideo_Progress_Bg.png")))
        EGDILib::StretchBlt(m_edcBarEmpty.m_hDC, 0, 0, 760, 12, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY,
                            STRETCH_NINE, std::min(11, img.Height() / 2 - 1), FALSE);
    else
        m_edcBarEmpty.FillSolidRect(0x3C3C3C);
    // The fallback colour 0x0042FF is a COLORREF, with red in the lowest byte: red FF, green 42,
    // blue 00, an orange.
    if (skinimg::Load(img, Img(u"AudioVideo_Progress.png")))
        EGDILib::StretchBlt(m_edcBarFull.m_hDC, 0, 0, 760, 12, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY,
                            STRETCH_NINE, std::min(11, img.Height() / 2 - 1), FALSE);
    else
        m_edcBarFull.FillSolidRect(0x0042FF);
    m_edcBack.BitBlt(20, 375, 760, 12, &m_edcBarEmpty, 0, 0, SRCCOPY);
    if (skinimg::Load(img, Img(u"Bottom_Normal_Bg.png")))
        EGDILib::StretchBlt(b, 0, 416, 800, 64, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ, 2,
                            TRUE);
    // Each line is 4 pixels wide and starts 2 pixels before the left edge of a button, for example
    // at 72 for the button that begins at 74.
    if (skinimg::Load(img, Img(u"Bottom_DivisionLine.png")))
        for (int x : {72, 424, 524, 624, 724}) ::StretchBlt(b, x, 418, 4, 60, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    skinimg::Load(m_edcNowTime, Img(u"Nowtime.png"));
    skinimg::Load(m_edcAllTime, Img(u"Alltime.png"));
    skinimg::Load(m_edcListSel, Img(u"List_Selectbox_Bg.png"));
    skinimg::Load(m_edcListSelDisable, Common(u"List_Selectbox_Disable_Bg.png"));
    skinimg::Load(m_edcBtnPress, Img(u"Bottom_Press_Bg.png"), 16);
    skinimg::Load(m_edcBtnFocus, Img(u"Bottom_focus.png"), 32);
}

// Builds the buttons from kButtons and then sets the first focus. The fonts and the background
// must exist by now.
void CMainFrame::CreateButtons() {
    for (int i = 0; i < 14; ++i) {
        const ButtonSpec& s = kButtons[i];
        CUBtn& b = m_btn[i];
        skinimg::AddButtonImage(b, m_btnImages, Img(s.image), s.box);
        // The volume button gets a second picture, index 1, for mute and 21 texts. The texts are
        // added from 0 upwards, so a text's index equals its level, and UpdateVolumeBtn relies on
        // that.
        if (s.id == IDC_BTN_VOLUME) {
            skinimg::AddButtonImage(b, m_btnImages, Img(u"Bottom_SoundOff_Icon.png"), s.box);
            for (int level = 0; level <= 20; ++level) {
                CString text;
                text.Format(u"%d", level);
                BTNTEXTITEM t{};
                t.pszText = text;
                t.bOwned = TRUE;
                t.rc = RECT{58, 11, 97, 49};
                t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
                t.crText[0] = t.crText[1] = t.crText[3] = 0xFFFFFF;
                t.crText[2] = 0x808080;
                b.AddBtnText(&t);
            }
            if (m_hBtnFont) b.SetBtnFont(m_hBtnFont);
        }
        // Buttons 5 to 13 form the bottom row and share one pressed and one focus picture, both
        // owned by the frame.
        if (i >= 5) {
            if (m_edcBtnPress.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcBtnPress, DRAWMODE_BITBLT, STRETCH_NINE, 2);
            if (m_edcBtnFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcBtnFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        }
        b.Create(s.style, &s.rc, this, s.id, m_edcBack.m_hDC);
        // The options window, the browser and the whole-screen picture lie over the buttons: a
        // button redrawn meanwhile stays under them.
        b.ModifyStyle(0, WS_CLIPSIBLINGS);
    }
    // The remote type is read first, so that m_bFocusable is settled on the buttons before one of
    // them gets the first mark.
    ReadRemoconType(true);
    SetFocusItem(m_nFocus, 1);
}

// Uses the selection pictures loaded by CreateBackground. The list gets pointers to them or null,
// so m_edcListSel and m_edcListSelDisable must not be reloaded while the list uses them.
void CMainFrame::CreatePlayList() {
    LISTCTRLINFO info;
    info.pSelEDC = m_edcListSel.IsValid() ? m_edcListSel.m_pEDC : nullptr;
    info.pSelEDCNoFocus = m_edcListSelDisable.IsValid() ? m_edcListSelDisable.m_pEDC : nullptr;
    info.nSelDrawMode = DRAWMODE_BITBLT;
    info.nSkinStretch = STRETCH_HORZ;
    // Six rows of 43 pixels: row 0 covers 0 to 42 and row 5 covers 215 to 257, in step with the
    // dashed lines of the background.
    for (int r = 0; r < 6; ++r) info.rcRows[r].SetRect(0, r * 43, 269, r * 43 + 43);
    info.nRows = 6;
    info.rcSel.SetRect(0, 0, 273, 44);
    info.rcSel.dwTag = 1;
    // The position bar takes the last 4 of the list's 277 columns, to the right of the text
    // column, which ends at 273.
    info.rcPosBar.SetRect(273, 0, 277, 262);
    info.rcPosBar.dwTag = 1;
    m_listPlay.SetListCtrlInfo(&info);
    LCCOLUMN number{LCT_NUMBER, 0, 40, 0}, text{LCT_TEXT, 40, 273, 1};
    m_listPlay.InsertColumn(&number);
    m_listPlay.InsertColumn(&text);
    if (m_hListFont) m_listPlay.SetListFont(m_hListFont);
    RECT rc{445, 92, 722, 356};
    m_listPlay.Create(WS_VISIBLE | WS_CLIPSIBLINGS, &rc, this, IDW_PLAYLIST, m_edcBack.m_hDC);
    // Nothing is selected at the start. ActivateFocusItem and DrawPageCount therefore have to cope
    // with a negative index.
    m_listPlay.SetCurSel(-1, 0, 0, FALSE);
}

void CMainFrame::CreateMarquee() {
    MARQUEEINFO mi{0x16191D, DT_LEFT | DT_VCENTER | DT_SINGLELINE, 0};
    m_wndMarquee.SetMarqueeInfo(&mi);
    LOGFONT lf{};
    lf.lfHeight = -(hu::ui::ScreenDpiY() * 13 / 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = 2;
    // Stops one short of LF_FACESIZE. The structure was zeroed, so the last character stays 0 and
    // ends even a name that was cut.
    for (int i = 0; hu::ui::kFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = hu::ui::kFaceName[i];
    m_wndMarquee.SetMarqueeFont(&lf);
    RECT rc{44, 390, 494, 409};
    m_wndMarquee.m_rcText.SetRect(0, 0, rc.right - rc.left, rc.bottom - rc.top);  // wider texts scroll
    m_wndMarquee.Create(u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, &rc, this, IDW_MARQUEE, m_edcBack.m_hDC);
}

// Marks a changed part of m_edcBack for repainting. Erasing is not asked for, since OnPaint covers
// the area anyway, and before the window exists the call does nothing.
void CMainFrame::InvalidateBack(const RECT& rc) {
    if (m_hWnd) InvalidateRect(&rc, FALSE);
}

// Copies the whole picture, while the paint DC limits the output to the invalid area. Nothing is
// composed here, so a change has to be drawn into m_edcBack first.
void CMainFrame::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
    // A repaint gives the screen window the keyboard again if it is the focused item, but not
    // while the browser or the options window is open.
    if (m_nFocus == 1 && m_wndScreen.m_hWnd && !BrowserOrSettingExists()) m_wndScreen.SetFocus();
}

// Reports the background as erased. OnPaint covers the full area, and an extra fill before it
// would only flicker.
BOOL CMainFrame::OnEraseBkgnd(CDC*) { return TRUE; }

void CMainFrame::DrawListTitle(BOOL focused) {
    if (!m_edcBack.IsValid()) return;
    RECT rc{453, 62, 588, 84};
    // The title is blended, so the old one is painted over first; otherwise both versions would
    // show through each other.
    m_edcBack.FillSolidRect(&rc, kGrey);
    skinimg::Blend(m_edcBack.m_hDC, 453, 62, focused ? m_edcListTitleFocus : m_edcListTitle);
    InvalidateBack(rc);
}

void CMainFrame::DrawPageCount() {
    if (!m_edcBack.IsValid()) return;
    RECT rc{644, 65, 721, 83};
    m_edcBack.FillSolidRect(&rc, kGrey);
    // An empty text leaves the area cleared, so an old page count does not stay on the screen.
    const CString text = movara::PageCount(m_listPlay.GetCurSel(), m_listPlay.GetCount());
    if (!text.IsEmpty()) {
        HGDIOBJ old = m_hListFont ? ::SelectObject(m_edcBack.m_hDC, m_hListFont) : nullptr;
        ::SetBkMode(m_edcBack.m_hDC, TRANSPARENT);
        ::SetTextColor(m_edcBack.m_hDC, 0x1D1916);
        RECT r = rc;
        ::DrawTextW(m_edcBack.m_hDC, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The earlier font goes back into the DC, so that the shared list font does not stay
        // selected there.
        if (old) ::SelectObject(m_edcBack.m_hDC, old);
    }
    InvalidateBack(rc);
}

// Redraws the right part of the top bar from its background up: sound pictures, dividing line, am
// or pm, and the time. Other screen modes skip it.
void CMainFrame::DrawClock() {
    if (m_nScreenMode != NORMAL_SCREEN || !m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    if (m_edcClockBg.IsValid())
        EGDILib::StretchBlt(b, 537, 0, 169, 31, m_edcClockBg.m_hDC, 0, 0, m_edcClockBg.Width(), m_edcClockBg.Height(),
                            SRCCOPY, STRETCH_HORZ, 2, TRUE);
    else {
        RECT r{537, 0, 706, 31};
        m_edcBack.FillSolidRect(&r, kGrey);
    }
    SYSTEMTIME st{};
    GetLocalTime(&st);
    const int hour = movara::ClockHour(st.wHour);
    skinimg::Blend(b, 606, 0, m_edcAmPm, st.wHour >= 12 ? 1 : 0, 2);
    // Frame 10 of the strip is the separator between hours and minutes. An hour of 3 and a minute
    // of 7 give the frames 0, 3, 10, 0, 7.
    const int digits[5] = {hour / 10, hour % 10, 10, st.wMinute / 10, st.wMinute % 10};
    const int xs[5] = {634, 650, 666, 674, 690};
    for (int i = 0; i < 5; ++i) skinimg::Blend(b, xs[i], 0, m_edcTimeNumber, digits[i], 11);
    DWORD mute = 0;
    // Mute is read from the stored setting here, not from m_bMute. If reading fails, frame 0 is
    // drawn.
    const int frame = ReadMuteSetting(&mute) && mute == 1 ? 1 : 0;
    skinimg::Blend(b, 537, 0, m_edcSoundIcon, frame, 2);
    skinimg::Blend(b, 560, 0, m_edcSoundOnOff, frame, 2);
    skinimg::Blend(b, 596, 0, m_edcDivision);
    InvalidateBack(RECT{537, 0, 706, 31});
}

// Clears the time area and, unless playback is stopped, draws the position and the total length
// next to each other.
void CMainFrame::DrawPlayTime() {
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    // The time background was painted from y 369, so its row 22 belongs at y 391. Copying from
    // that row restores what was under the digits.
    if (m_edcTimeBg.IsValid())
        EGDILib::StretchBlt(b, 640, 391, 220, 16, m_edcTimeBg.m_hDC, 0, 22, m_edcTimeBg.Width(),
                            std::min(16, std::max(1, m_edcTimeBg.Height() - 22)), SRCCOPY, STRETCH_HORZ, 2, FALSE);
    if (m_nCurrentState != STATE_STOPPED) {
        const movara::HMS now = movara::SplitSeconds(m_PlayMgr.GetPos());
        const movara::HMS all = movara::SplitSeconds(m_PlayMgr.GetDuration());
        // Copies one glyph from a vertical strip: number index starts index * h rows down. A
        // 32-bit strip is blended by its alpha, any other is copied as it is, and a strip that did
        // not load draws nothing.
        auto glyph = [&](CEDC& strip, int x, int y, int index, int w, int h) {
            if (!strip.IsValid()) return;
            if (strip.BitsPixel() == 32)
                ::AlphaBlend(b, x, y, w, h, strip.m_hDC, 0, index * h, w, h, kLibBlend);
            else
                ::BitBlt(b, x, y, w, h, strip.m_hDC, 0, index * h, SRCCOPY);
        };
        // A position of 1 h 2 min 5 s gives the glyphs 0, 1, 10, 0, 2, 10, 0, 5. The % 10 on the
        // tens of hours keeps the index within the digits: an h of 123 shows as 23.
        const int nd[8] = {now.h / 10 % 10, now.h % 10, 10, now.m / 10, now.m % 10, 10, now.s / 10, now.s % 10};
        const int nx[8] = {640, 651, 662, 668, 679, 690, 695, 706};
        for (int i = 0; i < 8; ++i) glyph(m_edcNowTime, nx[i], 391, nd[i], 11, 16);
        // Glyph 11 exists for the total time only and stands between the two times.
        glyph(m_edcAllTime, 720, 393, 11, 9, 13);
        const int ad[8] = {all.h / 10 % 10, all.h % 10, 10, all.m / 10, all.m % 10, 10, all.s / 10, all.s % 10};
        const int ax[8] = {733, 742, 751, 756, 765, 774, 779, 788};
        for (int i = 0; i < 8; ++i) glyph(m_edcAllTime, ax[i], 393, ad[i], 9, 13);
    }
    InvalidateBack(RECT{640, 391, 800, 407});
}

void CMainFrame::DrawProgress() {
    if (m_nScreenMode != NORMAL_SCREEN || !m_edcBack.IsValid()) return;
    const int width = movara::ProgressWidth(m_PlayMgr.GetPos(), m_PlayMgr.GetDuration());
    // The empty bar is copied over the full width first, so that the filled part also gets shorter
    // after a seek backwards. A width of 380 then fills x 20 to 399.
    m_edcBack.BitBlt(20, 375, 760, 12, &m_edcBarEmpty, 0, 0, SRCCOPY);
    if (width != 0 && m_nCurrentState != STATE_STOPPED) m_edcBack.BitBlt(20, 375, width, 12, &m_edcBarFull, 0, 0, SRCCOPY);
    InvalidateBack(RECT{20, 375, 780, 387});
}

// Unlike DrawProgress, this does not depend on the screen mode, so the bar in m_edcBack is already
// empty when the main screen is shown again.
void CMainFrame::ClearProgress() {
    if (!m_edcBack.IsValid()) return;
    m_edcBack.BitBlt(20, 375, 760, 12, &m_edcBarEmpty, 0, 0, SRCCOPY);
    InvalidateBack(RECT{20, 375, 780, 387});
}

void CMainFrame::UpdateMarquee() {
    if (!m_wndMarquee.m_hWnd) return;
    if (m_nScreenMode != NORMAL_SCREEN) return;
    // A stopped player shows the "no file" text even if m_strCurrentFile still holds a name.
    const CString text = m_nCurrentState == STATE_STOPPED || m_strCurrentFile.IsEmpty() ? CString(kTextNoFilePlaying)
                                                                                        : m_strCurrentFile;
    m_wndMarquee.SetMarqueeText(text, 1);
    m_wndMarquee.ShowMarquee();
}

// Scrolling is paused before the window is hidden. UpdateMarquee sets the text and shows it again.
void CMainFrame::HideMarquee() {
    if (m_wndMarquee.m_hWnd) {
        m_wndMarquee.PauseMarquee();
        m_wndMarquee.ShowWindow(SW_HIDE);
    }
}

void CMainFrame::UpdateVolumeBtn() {
    // Index 12 is the volume button in kButtons. Picture 1 means mute, and the text index is the
    // level itself, so the number stays visible while the sound is off.
    CUBtn& b = m_btn[12];
    b.SetImgIdx(m_bMute ? 1 : 0);
    b.SetTextIdx(movara::ClampVolume(m_nVolume));
    b.UpdateBtn(TRUE);
}

// Clicks on the frame itself arrive here. The right and bottom edges are outside the seek area, so
// x runs from 20 to 779 and y from 370 to 392. A click anywhere on the frame also closes the
// volume window.
void CMainFrame::OnLButtonDown(UINT flags, CPoint pt) {
    if (pt.x >= m_rcSeek.left && pt.x < m_rcSeek.right && pt.y >= m_rcSeek.top && pt.y < m_rcSeek.bottom) SeekByX(pt.x);
    CloseVolumeWnd();
    CFrameWnd::OnLButtonDown(flags, pt);
}
