// The compact view's volume windows: drawing the level, touches, buttons, hide timer, navigation.
#include "common/ui/NIPVolumeWnd.h"

#include <algorithm>
#include <string>

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"

namespace {
// Draws two volume windows, a vertical slider and a horizontal bar, into an off-screen surface
// that OnPaint merely copies to the screen. The shared base holds the three buttons, the arrow-key
// table and the timer that hides the window when it is left alone. OnCreate builds the background,
// saves a clean patch of it and then makes the buttons; later level changes restore that patch and
// draw over it. Button clicks and touches on the bar go to the player as commands, while a touch
// on the slider changes its own level and tells the main window.
constexpr UINT_PTR kHideTimer = 1;
constexpr UINT kHideMs = 5000;

std::u16string Skin(const char16_t* rel) { return std::u16string(hu::ui::UiOptions().commonFolder) + rel; }

// Plus, minus and sound form a chain whose two ends leave the window; the other two directions
// hide it.
const VolumeNav kSliderNav[] = {
    {IDC_VOL_PLUS, VOL_NAV_HIDE, VOL_NAV_HIDE, VOL_NAV_LEAVE, IDC_VOL_MINUS},
    {IDC_VOL_MINUS, VOL_NAV_HIDE, VOL_NAV_HIDE, IDC_VOL_PLUS, IDC_VOL_SOUND},
    {IDC_VOL_SOUND, VOL_NAV_HIDE, VOL_NAV_HIDE, IDC_VOL_MINUS, VOL_NAV_LEAVE},
};
// Here the buttons form a ring, minus, plus, sound and back to minus, so the keys lead out of it
// only by hiding the window.
const VolumeNav kBarNav[] = {
    {IDC_VOL_MINUS, IDC_VOL_SOUND, IDC_VOL_PLUS, VOL_NAV_HIDE, VOL_NAV_HIDE},
    {IDC_VOL_PLUS, IDC_VOL_MINUS, IDC_VOL_SOUND, VOL_NAV_HIDE, VOL_NAV_HIDE},
    {IDC_VOL_SOUND, IDC_VOL_PLUS, IDC_VOL_MINUS, VOL_NAV_HIDE, VOL_NAV_HIDE},
};

// Without a main window the message is dropped.
void PostMain(UINT msg, WPARAM wp, LPARAM lp) {
    if (HWND main = hu::ui::MainWindow()) ::PostMessageW(main, msg, wp, lp);
}

void DrawNumber(HDC dc, int value, RECT rc, HFONT font, COLORREF colour, UINT format) {
    // Makes one or two digits, so value must lie in 0..99; both callers pass a level limited to
    // 0..20. 7 gives "7" and 20 gives "20".
    std::u16string s = value >= 10 ? std::u16string{char16_t(u'0' + value / 10), char16_t(u'0' + value % 10)}
                                   : std::u16string{char16_t(u'0' + value)};
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, s.c_str(), -1, &rc, format);
    // Puts the previous font back, so the surface does not keep hold of a font that its owner
    // deletes later.
    if (old) ::SelectObject(dc, old);
}
}  // namespace

// ---- shared ----
BEGIN_MESSAGE_MAP(CNIPVolumeBase, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_VOL_PLUS, IDC_VOL_SOUND, OnBtnClicked)
    ON_CONTROL_RANGE(BN_SETFOCUS, IDC_VOL_PLUS, IDC_VOL_SOUND, OnBtnSetFocus)
END_MESSAGE_MAP()

BOOL CNIPVolumeBase::CreateWnd(CWnd* parent, int x, int y, int w, int h, UINT id) {
    if (!parent) return FALSE;
    RECT rc{x, y, x + w, y + h};
    // WS_VISIBLE is not set, so the window starts hidden and ResetHideTimer does nothing until it
    // is shown.
    return CWnd::Create(nullptr, u"", WS_CHILD, rc, parent, id);
}

void CNIPVolumeBase::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, m_edc.Width(), m_edc.Height(), m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Claims the background as erased, since OnPaint covers the window from the surface; erasing first
// would flicker.
BOOL CNIPVolumeBase::OnEraseBkgnd(CDC*) { return TRUE; }

// Setting a timer under the same id replaces the running one, so each call starts the five seconds
// afresh. A hidden window gets no timer.
BOOL CNIPVolumeBase::ResetHideTimer() {
    if (!m_hWnd || !IsWindowVisible()) return FALSE;
    m_nHideTimer = SetTimer(kHideTimer, kHideMs);
    return TRUE;
}

// Only posts the command: the level and the sound picture on screen stay as they are until
// SetVolume or SetMute is called.
void CNIPVolumeBase::OnBtnClicked(UINT id) {
    switch (id) {
    case IDC_VOL_PLUS: PostPlayerCtrlMsg(PLAYER_CMD_VOLUP, 0); break;
    case IDC_VOL_MINUS: PostPlayerCtrlMsg(PLAYER_CMD_VOLDOWN, 0); break;
    case IDC_VOL_SOUND: PostPlayerCtrlMsg(PLAYER_CMD_MUTE, 0); break;
    default: break;
    }
}

// Records where MoveFocus starts from, and counts a focus change as use of the window.
void CNIPVolumeBase::OnBtnSetFocus(UINT id) {
    m_nFocusId = id;
    ResetHideTimer();
}

// Returns TRUE for an arrow key pressed on a button listed in the table, even when that hides the
// window or leaves it. FALSE means the key was not used or the focused id is not in the table.
BOOL CNIPVolumeBase::MoveFocus(UINT vk) {
    const VolumeNav* e = nullptr;
    for (int i = 0; i < m_nNav; ++i)
        if (m_pNav[i].id == m_nFocusId) e = &m_pNav[i];
    if (!e) return FALSE;
    UINT target;
    switch (vk) {
    case VK_LEFT: target = e->left; break;
    case VK_UP: target = e->up; break;
    case VK_RIGHT: target = e->right; break;
    case VK_DOWN: target = e->down; break;
    default: return FALSE;
    }
    if (target == VOL_NAV_HIDE) {
        HideVolume();
    } else if (target == VOL_NAV_LEAVE) {
        if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageW(parent, WM_NIPVOL_LEAVE, 0, 0);
    } else if (target >= IDC_VOL_PLUS && target <= IDC_VOL_SOUND) {
        // The offset from IDC_VOL_PLUS is the button index, matching the ids MakeButton hands out.
        m_btn[target - IDC_VOL_PLUS].SetBtnFocus(TRUE);
    }
    return TRUE;
}

// Needs m_edc painted and the press and focus surfaces loaded beforehand: a surface that is not
// valid yet is left out of the button. Images are added in argument order, which SelectSoundImage
// relies on.
void CNIPVolumeBase::MakeButton(int i, int style, RECT rc, const char16_t* img0, const char16_t* img1, int frames) {
    CUBtn& b = m_btn[i];
    const char16_t* imgs[2] = {img0, img1};
    for (const char16_t* img : imgs) {
        if (!img) continue;
        std::u16string path = Skin(img);
        BTNIMAGEITEM it{};
        it.nFrames = frames;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.bFromFile = TRUE;
        it.pszPath = path.c_str();
        // The image rectangle is relative to the button: {367, 10, 415, 58} in the window becomes
        // {0, 0, 48, 48}.
        it.rc = RECT{0, 0, rc.right - rc.left, rc.bottom - rc.top};
        b.AddBtnImage(&it);
    }
    if (m_edcPress.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcPress, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    if (m_edcFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    b.Create(style, &rc, this, IDC_VOL_PLUS + i, m_edc.m_hDC);
}

void CNIPVolumeBase::SelectSoundImage(BOOL muted) {
    // Index 0 is the first image given to MakeButton for the sound button and index 1 the second,
    // so swapping those arguments swaps the two states.
    m_btn[2].SelectImg(muted ? 0 : 1, TRUE);
}

// ---- slider ----
BEGIN_MESSAGE_MAP(CNIPVolumeWnd, CNIPVolumeBase)
    ON_WM_CREATE()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CNIPVolumeWnd::~CNIPVolumeWnd() {
    if (m_hFont) ::DeleteObject(m_hFont);
}

BOOL CNIPVolumeWnd::Create(CWnd* parent, int x, int y, UINT id) {
    return CreateWnd(parent, x, y, m_geom.width, m_geom.height, id);
}

int CNIPVolumeWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    const SliderGeometry& g = m_geom;
    const int pw = g.panel.right - g.panel.left, ph = g.panel.bottom - g.panel.top;
    HDC dc = ::GetDC(m_hWnd);
    m_edc.CreateEDC(dc, g.width, g.height, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edc.FillSolidRect(0x22272B);
    CEDC bg, line, barBg;
    if (bg.LoadFromFile(Skin(u"Volume\\Slider_Volume_BG.png").c_str(), 32))
        EGDILib::StretchBlt(m_edc.m_hDC, g.panel.left, g.panel.top, pw, ph, bg.m_hDC, 0, 0, bg.Width(), bg.Height(),
                            SRCCOPY, STRETCH_NINE, 12, FALSE);
    // The lines lie 80 pixels apart, which is five levels at the 16 pixels per level used by
    // DrawVolume.
    if (line.LoadFromFile(Skin(u"Volume\\Slider_Volume_Bg_CheckLine.png").c_str(), 32))
        for (int y : {47, 127, 207, 287, 367})
            ::AlphaBlend(m_edc.m_hDC, g.scaleX, y, std::min(line.Width(), 64), line.Height(), line.m_hDC, 0, 0,
                         std::min(line.Width(), 64), line.Height(), kLibBlend);
    if (barBg.LoadFromFile(Skin(u"Volume\\Slider_Volume_Bg_CenterbarBg.png").c_str(), 32))
        EGDILib::StretchBlt(m_edc.m_hDC, g.barX, 45, 18, 326, barBg.m_hDC, 0, 0, barBg.Width(), barBg.Height(), SRCCOPY,
                            STRETCH_NINE, 5, FALSE);
    m_edcPatch.CreateEDC(m_edc.m_hDC, pw, ph, 16);
    // Saves the panel with its lines and bar trough but without filled bar, knob or number. It
    // must be taken before the first DrawVolume, or the old level would be part of every later
    // picture.
    m_edcPatch.BitBlt(0, 0, pw, ph, &m_edc, g.panel.left, g.panel.top, SRCCOPY);
    m_edcBar.LoadFromFile(Skin(u"Volume\\Slider_Volume_Bg_Centerbar.png").c_str(), 32);
    m_edcKnob.LoadFromFile(Skin(u"Volume\\Slider_Volume_Btn.png").c_str(), 32);
    m_edcPress.LoadFromFile(Skin(u"Bottom_Press_Bg.png").c_str(), 32);
    m_edcFocus.LoadFromFile(Skin(u"Bottom_focus.png").c_str(), 32);
    // The size follows the screen density: 96 dpi gives 96 * 2 / 9 = 21, passed as -21.
    m_hFont = hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * 2 / 9), FW_BOLD, 2);
    MakeButton(0, 0, g.plus, u"Volume\\Slider_Volume_Plus_Btn.png", nullptr, 4);
    MakeButton(1, 0, g.minus, u"Volume\\Slider_Volume_Minus_Btn.png", nullptr, 4);
    MakeButton(2, 5, g.mute, u"Volume\\Slider_Volume_Nsound_On_Btn.png", u"Volume\\Slider_Volume_Nsound_Off_Btn.png", 4);
    DrawVolume(0x000000);
    m_pNav = kSliderNav;
    m_nNav = 3;
    return 0;
}

void CNIPVolumeWnd::DrawVolume(COLORREF textColour) {
    if (!m_edc.IsValid()) return;
    const SliderGeometry& g = m_geom;
    // d is the distance from the top position, 16 pixels per level. Level 5 gives d = 240: the bar
    // starts at 285 with height 86, the knob sits at 264 and the number between 275 and 300. The
    // bar's lower end stays at 371 for every level.
    const int L = std::clamp(m_nLevel, 0, 20), d = (20 - L) * 16;
    // Wipes the previous bar, knob and number by restoring the saved panel; the order after this
    // puts the knob over the bar and the number over the knob.
    m_edc.BitBlt(g.panel.left, g.panel.top, g.panel.right - g.panel.left, g.panel.bottom - g.panel.top, &m_edcPatch, 0, 0,
                 SRCCOPY);
    if (m_edcBar.IsValid())
        EGDILib::StretchBlt(m_edc.m_hDC, g.barX, 45 + d, 18, 326 - d, m_edcBar.m_hDC, 0, 0, m_edcBar.Width(),
                            m_edcBar.Height(), SRCCOPY, STRETCH_NINE, 5, FALSE);
    if (m_edcKnob.IsValid())
        ::AlphaBlend(m_edc.m_hDC, g.scaleX, 24 + d, m_edcKnob.Width(), m_edcKnob.Height(), m_edcKnob.m_hDC, 0, 0,
                     m_edcKnob.Width(), m_edcKnob.Height(), kLibBlend);
    DrawNumber(m_edc.m_hDC, L, RECT{g.numberLeft, 35 + d, g.numberRight, 60 + d}, m_hFont, textColour,
               DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    Invalidate(FALSE);
}

// Keeps the level as given; the limit to 0..20 is applied only when drawing.
void CNIPVolumeWnd::SetVolume(int level) {
    ResetHideTimer();
    m_nLevel = level;
    DrawVolume(0x36322D);
}

void CNIPVolumeWnd::SetMute(BOOL muted) {
    SelectSoundImage(muted);
    ResetHideTimer();
    DrawVolume(0x36322D);
}

void CNIPVolumeWnd::SetBtnFocus(int index) {
    if (index >= 0 && index <= 2) m_btn[index].SetBtnFocus(TRUE);
}

// Also reached from the arrow keys and the timer. The timer is stopped first, and the main window
// receives the last level with the message.
void CNIPVolumeWnd::HideVolume() {
    KillTimer(kHideTimer);
    m_nHideTimer = 0;
    ShowWindow(SW_HIDE);
    PostMain(WM_NIPVOL_HIDDEN, static_cast<WPARAM>(m_nLevel), 0);
}

void CNIPVolumeWnd::OnTimer(UINT_PTR id) {
    if (id == kHideTimer) HideVolume();
}

// Both band edges are outside and give -1. Between 24 and 344 every 16 pixels lower the level by
// one: y = 200 gives 20 - 176 / 16 = 9. Touches above that range count as 20, those below it as 0.
int CNIPVolumeWnd::LevelAt(const SliderGeometry& g, int x, int y) {
    if (x <= g.bandLeft || x >= g.bandRight) return -1;
    if (y < 24) return 20;
    if (y < 345) return 20 - (y - 24) / 16;
    return 0;
}

// Shows the new level at once, without waiting for an answer, then posts it to the main window.
// Touches outside the band only reach the base class.
void CNIPVolumeWnd::OnLButtonDown(UINT flags, CPoint pt) {
    const int level = LevelAt(m_geom, pt.x, pt.y);
    if (level >= 0) {
        m_nLevel = level;
        ResetHideTimer();
        DrawVolume(0x36322D);
        PostMain(WM_NIPVOL_SETLEVEL, static_cast<WPARAM>(level), 0);
    }
    CWnd::OnLButtonDown(flags, pt);
}

// ---- bar ----
BEGIN_MESSAGE_MAP(CNIPVolumeWnd3, CNIPVolumeBase)
    ON_WM_CREATE()
    ON_WM_TIMER()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CNIPVolumeWnd3::~CNIPVolumeWnd3() {
    // Deletes only the font made here; one obtained from the main window is not this window's to
    // free.
    if (m_hOwnFont) ::DeleteObject(m_hOwnFont);
}

BOOL CNIPVolumeWnd3::Create(CWnd* parent, int x, int y, UINT id) { return CreateWnd(parent, x, y, 476, 69, id); }

int CNIPVolumeWnd3::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    HDC dc = ::GetDC(m_hWnd);
    m_edc.CreateEDC(dc, 476, 69, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edc.FillSolidRect(0x000000);
    CEDC bottom, line;
    // The surface form stretches the 4-pixel ends whatever the image's height.
    if (bottom.LoadFromFile(Skin(u"NIPVolume2\\NIP_Vol_Bottom_Bg.png").c_str(), 32))
        EGDILib::StretchBlt(m_edc.m_pEDC, 0, 0, 476, 69, bottom.m_pEDC, 0, 0, bottom.Width(), bottom.Height(), SRCCOPY,
                            STRETCH_HORZ, 4);
    if (line.LoadFromFile(Skin(u"NIPVolume2\\NIP_Vol_CheckLine.png").c_str(), 32))
        for (int x : {70, 127, 184, 241, 298})
            ::AlphaBlend(m_edc.m_hDC, x, 20, std::min(line.Width(), 2), line.Height(), line.m_hDC, 0, 0,
                         std::min(line.Width(), 2), line.Height(), kLibBlend);
    m_edcEmpty.LoadFromFile(Skin(u"NIPVolume2\\NIP_Vol_Bg.png").c_str(), 32);
    m_edcFull.LoadFromFile(Skin(u"NIPVolume2\\NIP_Vol_FullBg.png").c_str(), 32);
    // Keeps the bare background of the number field, 42 by 28 pixels at (15, 20), so that
    // SetVolume can erase the old digits.
    m_edcPatch.CreateEDC(m_edc.m_hDC, 42, 28, 16);
    m_edcPatch.BitBlt(0, 0, 42, 28, &m_edc, 15, 20, SRCCOPY);
    m_edcPress.LoadFromFile(Skin(u"Bottom_Press_Bg.png").c_str(), 32);
    m_edcFocus.LoadFromFile(Skin(u"Bottom_focus.png").c_str(), 32);
    // The first argument follows the button ids, not the places on screen, where minus stands to
    // the left of plus.
    MakeButton(0, 0, RECT{367, 10, 415, 58}, u"NIPVolume2\\NIP_Vol_Plus_Btn.png", nullptr, 4);
    MakeButton(1, 0, RECT{313, 10, 361, 58}, u"NIPVolume2\\NIP_Vol_Minus_Btn.png", nullptr, 4);
    MakeButton(2, 5, RECT{421, 10, 469, 58}, u"NIPVolume2\\NIP_Vol_Nsound_Off_Btn.png",
               u"NIPVolume2\\NIP_Vol_Nsound_On_Btn.png", 4);
    m_pNav = kBarNav;
    m_nNav = 3;
    return 0;
}

// Multiplies before dividing to keep the fraction: level 7 gives 1617 / 20 = 80 pixels, and level
// 20 the full 231.
int CNIPVolumeWnd3::FilledWidth(int level) { return std::clamp(level, 0, 20) * 231 / 20; }

void CNIPVolumeWnd3::SetVolume(int level) {
    const int L = std::clamp(level, 0, 20);
    m_nLevel = L;
    // A level set before the surface exists is remembered but not drawn.
    if (!m_edc.IsValid()) return;
    // The empty bar is drawn over its full width first, because a lower level would otherwise
    // leave the end of the longer fill visible.
    if (m_edcEmpty.IsValid())
        EGDILib::StretchBlt(m_edc.m_pEDC, 69, 30, 231, 8, m_edcEmpty.m_pEDC, 0, 0, m_edcEmpty.Width(),
                            m_edcEmpty.Height(), SRCCOPY, STRETCH_HORZ, 2);
    m_edc.BitBlt(15, 20, 42, 28, &m_edcPatch, 0, 0, SRCCOPY);
    if (L > 0 && m_edcFull.IsValid())
        EGDILib::StretchBlt(m_edc.m_pEDC, 69, 30, FilledWidth(L), 8, m_edcFull.m_pEDC, 0, 0, m_edcFull.Width(),
                            m_edcFull.Height(), SRCCOPY, STRETCH_HORZ, 2);
    HFONT font = hu::ui::MainWindowFont(9);
    if (!font) {
        // The substitute font is made once, on first need, and reused by later calls; at 96 dpi
        // its size is 96 * 16 / 72 = 21.
        if (!m_hOwnFont) m_hOwnFont = hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * 16 / 72), FW_BOLD);
        font = m_hOwnFont;
    }
    DrawNumber(m_edc.m_hDC, L, RECT{15, 20, 57, 48}, font, 0xFFFFFF, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Just the two areas redrawn above are invalidated, so these rectangles must be changed
    // together with the drawing coordinates.
    RECT num{15, 20, 57, 48}, bar{69, 30, 300, 38};
    InvalidateRect(&num, FALSE);
    InvalidateRect(&bar, FALSE);
    ResetHideTimer();
}

// Unlike the slider's SetMute, this neither redraws the level nor restarts the hide timer.
void CNIPVolumeWnd3::SetMute(BOOL muted) { SelectSoundImage(muted); }

void CNIPVolumeWnd3::SetDefaultFocus() { m_btn[0].SetBtnFocus(TRUE); }

void CNIPVolumeWnd3::HideVolume() {
    KillTimer(kHideTimer);
    m_nHideTimer = 0;
    ShowWindow(SW_HIDE);
    // The message number comes from the UI options, and no level travels with it, unlike the
    // slider's message.
    PostMain(hu::ui::UiOptions().volumeBarHiddenMessage, 0, 0);
}

void CNIPVolumeWnd3::OnTimer(UINT_PTR id) {
    if (id != kHideTimer) return;
    KillTimer(kHideTimer);
    HideVolume();
}

// Accepts touches from y = -2 to 61, far taller than the 8-pixel bar. Each 11 pixels make one
// level: x = 200 gives 131 / 11 = 11, and x = 289 to 299 give 20.
int CNIPVolumeWnd3::LevelAt(int x, int y) {
    if (x < 69 || x >= 300 || y < -2 || y >= 62) return -1;
    return std::min(20, (x - 69) / 11);
}

// Acts on release and only asks the player for the level; the bar itself moves when SetVolume is
// called.
void CNIPVolumeWnd3::OnLButtonUp(UINT flags, CPoint pt) {
    const int level = LevelAt(pt.x, pt.y);
    if (level >= 0) PostPlayerCtrlMsg(PLAYER_CMD_SETVOLUME, static_cast<LPARAM>(level));
    CWnd::OnLButtonUp(flags, pt);
}
