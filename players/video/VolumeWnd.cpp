// CVolumeWnd: slider drawing and taps, its buttons, keys, time-out and the stored state.
#include "players/video/VolumeWnd.h"

#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/cstring.h"
#include "players/common/PlayerSettings.h"
#include "players/common/SkinImage.h"
#include "players/video/MainFrame.h"
#include "players/video/PlayLogic.h"

namespace {
constexpr UINT_PTR kHideTimer = 1;
// The window closes 5 s after the last restart of this timer; taps on it, its button presses and
// any key passed to ProcessKey start the count again.
constexpr UINT kHideMs = 5000;
std::u16string Vol(const char16_t* f) { return std::u16string(kCommonFolder) + u"Volume\\" + f; }
}  // namespace

IMPLEMENT_DYNAMIC(CVolumeWnd, CWnd)

BEGIN_MESSAGE_MAP(CVolumeWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_VOLWND_PLUS, OnPlus)
    ON_BN_CLICKED(IDC_VOLWND_MINUS, OnMinus)
    ON_BN_CLICKED(IDC_VOLWND_MUTE, OnMute)
END_MESSAGE_MAP()

CVolumeWnd::~CVolumeWnd() {
    Release();
    // A window still open when the object goes is destroyed here. After OnClose the second Release
    // finds a null font handle and deletes nothing twice.
    if (m_hWnd) CWnd::DestroyWindow();
}

BOOL CVolumeWnd::Create(CWnd* parent) {
    // Beside the frame's close button (741-791) and page buttons (732-790), not over them: at the
    // right edge its plus lay where the close button is, and a tap meant for one met the other.
    if (!CWnd::Create(nullptr, u"", WS_CHILD, RECT{kVolumeWndLeft, 0, kVolumeWndLeft + 200, 416}, parent, IDW_VOLUMEWND))
        return FALSE;
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

// The order matters: the stored state is read first because CreateButtons picks the mute image
// from m_bMute, and DrawBackground comes before CreateButtons because the buttons are given the DC
// of m_edc. Refresh then draws bar, knob and number over the finished background.
int CVolumeWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    if (m_pFrame) m_pFrame->BeginWaitCursor();
    DWORD mute = 0;
    ReadMuteSetting(&mute);
    // Only a stored 1 counts as muted; any other value shows as sound on.
    m_bMute = mute == 1;
    DWORD level = 16;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, &level, kRegMovara, u"Volume");
    m_nLevel = movara::ClampVolume(static_cast<int>(level));
    DrawBackground();
    CreateButtons();
    SetTimer(kHideTimer, kHideMs);
    Refresh();
    // Index 3 stands for the frame's own controls, so the key focus starts outside this window's
    // three buttons.
    m_nFocusIndex = 3;
    SetFocusIndex(3);
    if (m_pFrame) m_pFrame->EndWaitCursor();
    return 0;
}

// Builds two surfaces: m_edc, the whole window as OnPaint copies it, and m_edcSlider, the empty
// slider without bar or knob. An image that fails to load is left out and the plain fill shows in
// its place.
void CVolumeWnd::DrawBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edc.CreateEDC(dc, 200, 416, 16);
    m_edcSlider.CreateEDC(dc, 88, 400, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edc.FillSolidRect(0x22272B);
    m_edcSlider.FillSolidRect(0x22272B);
    CEDC img;
    if (skinimg::Load(img, Vol(u"Slider_Volume_BG.png")))
        EGDILib::StretchBlt(m_edcSlider.m_hDC, 0, 0, 88, 400, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY,
                            STRETCH_NINE, 12, FALSE);
    if (skinimg::Load(img, Vol(u"Slider_Volume_Bg_CheckLine.png")))
        for (int y : {39, 119, 199, 279, 359}) skinimg::Blend(m_edcSlider.m_hDC, 12, y, img);
    if (skinimg::Load(img, Vol(u"Slider_Volume_Bg_CenterbarBg.png")))
        EGDILib::StretchBlt(m_edcSlider.m_hDC, 35, 37, 18, 326, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY,
                            STRETCH_NINE, 5, FALSE);
    m_edc.BitBlt(16, 8, 88, 400, &m_edcSlider, 0, 0, SRCCOPY);
    skinimg::Load(m_edcBar, Vol(u"Slider_Volume_Bg_Centerbar.png"));
    skinimg::Load(m_edcKnob, Vol(u"Slider_Volume_Btn.png"));
}

void CVolumeWnd::CreateButtons() {
    // A negative height asks for character height, here 16 points: at 96 dpi 96 * 16 / 72 gives
    // 21, so -21.
    m_hFont = hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * 16 / 72), FW_NORMAL, 2);
    struct ButtonDef {
        UINT id;
        RECT rc;
        int style;
        const char16_t* img0;
        const char16_t* img1;
    } defs[3] = {
        {IDC_VOLWND_PLUS, {117, 8, 187, 88}, 0, u"Slider_Volume_Plus_Btn.png", nullptr},
        {IDC_VOLWND_MINUS, {117, 95, 187, 175}, 0, u"Slider_Volume_Minus_Btn.png", nullptr},
        {IDC_VOLWND_MUTE, {117, 350, 187, 408}, 5, u"Slider_Volume_Nsound_Off_Btn.png", u"Slider_Volume_Nsound_On_Btn.png"},
    };
    // The order of defs fixes the indexes: m_btn[2] must stay the mute button, and SetFocusIndex
    // reaches these three as 0 to 2.
    for (int i = 0; i < 3; ++i) {
        const ButtonDef& s = defs[i];
        const RECT box{0, 0, s.rc.right - s.rc.left, s.rc.bottom - s.rc.top};
        skinimg::AddButtonImage(m_btn[i], m_btnImages, Vol(s.img0), box);
        if (s.img1) skinimg::AddButtonImage(m_btn[i], m_btnImages, Vol(s.img1), box);
        if (s.id == IDC_VOLWND_MUTE) m_btn[i].SetImgIdx(m_bMute ? 1 : 0);
        m_btn[i].Create(s.style, &s.rc, this, s.id, m_edc.m_hDC);
    }
}

// Composes the slider in m_edc and leaves the copy to the screen to OnPaint. Each level is 16
// pixels, and o is the distance down from level 20. At level 16, o is 64: the bar starts at y 109
// with height 262, the knob sits at y 88. The bar's bottom stays at 371 for every level, and at
// level 0 it is still 6 pixels high.
void CVolumeWnd::DrawVolume() {
    if (!m_edc.IsValid()) return;
    const int level = movara::ClampVolume(m_nLevel), o = (20 - level) * 16;
    // Copying the empty slider first wipes the previous bar and knob, which would otherwise remain
    // when the level falls.
    m_edc.BitBlt(16, 8, 88, 400, &m_edcSlider, 0, 0, SRCCOPY);
    if (m_edcBar.IsValid())
        EGDILib::StretchBlt(m_edc.m_hDC, 51, o + 45, 18, 326 - o, m_edcBar.m_hDC, 0, 0, m_edcBar.Width(),
                            m_edcBar.Height(), SRCCOPY, STRETCH_NINE, 5, FALSE);
    skinimg::Blend(m_edc.m_hDC, 28, o + 24, m_edcKnob);
    CString text;
    text.Format(u"%d", level);
    HGDIOBJ old = m_hFont ? ::SelectObject(m_edc.m_hDC, m_hFont) : nullptr;
    ::SetBkMode(m_edc.m_hDC, TRANSPARENT);
    ::SetTextColor(m_edc.m_hDC, 0x2D3236);
    RECT rc{57, o + 36, 85, o + 58};
    ::DrawTextW(m_edc.m_hDC, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The font must not stay selected in the DC, since Release deletes it.
    if (old) ::SelectObject(m_edc.m_hDC, old);
    m_btn[2].SelectImg(m_bMute ? 1 : 0, TRUE);
    if (m_hWnd) Invalidate(FALSE);
}

void CVolumeWnd::Refresh() {
    m_btn[2].SelectImg(m_bMute ? 1 : 0, TRUE);
    DrawVolume();
    RestartTimer();
}

void CVolumeWnd::RestartTimer() {
    if (!m_hWnd) return;
    KillTimer(kHideTimer);
    SetTimer(kHideTimer, kHideMs);
}

void CVolumeWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // Everything is already composed in m_edc, so this one copy covers the full client area; that
    // is also why OnEraseBkgnd reports the erase as done, which avoids flicker.
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, 200, 416, m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CVolumeWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CVolumeWnd::OnLButtonDown(UINT flags, CPoint pt) {
    const int level = movara::SliderLevel(pt.x, pt.y);
    // A negative level means the tap missed the slider: nothing changes, but the time-out still
    // restarts.
    if (level >= 0) {
        m_nLevel = level;
        DrawVolume();
        if (m_pFrame) {
            m_pFrame->PlayMgr().SetVolume(level);
            m_pFrame->SetVolume(level);
        }
        SaveVolume();
    }
    RestartTimer();
    CWnd::OnLButtonDown(flags, pt);
}

void CVolumeWnd::OnPlus() {
    RestartTimer();
    if (m_nLevel >= 20) return;
    ++m_nLevel;
    DrawVolume();
    if (m_pFrame) m_pFrame->SetVolume(m_nLevel);
    SaveVolume();
}

void CVolumeWnd::OnMinus() {
    RestartTimer();
    if (m_nLevel < 1) return;
    --m_nLevel;
    DrawVolume();
    if (m_pFrame) m_pFrame->SetVolume(m_nLevel);
    SaveVolume();
}

// The flag flips only while the frame's m_bACMode is set. Otherwise the broadcast, the stored
// values and the frame's volume call repeat the present state.
void CVolumeWnd::OnMute() {
    RestartTimer();
    if (m_pFrame && m_pFrame->m_bACMode) {
        m_bMute = !m_bMute;
        m_pFrame->m_bMute = m_bMute;
    }
    m_btn[2].SelectImg(m_bMute ? 1 : 0, TRUE);
    ::PostMessageW(HWND_BROADCAST, WM_APP_REQ_MUTE, m_bMute ? 1 : 0, 0);
    SaveVolume();
    if (m_pFrame) m_pFrame->SetVolume(m_nLevel);
}

// The two values lie under different keys, the level under kRegMovara and the mute flag under
// kRegVantelric.
void CVolumeWnd::SaveVolume() {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Volume", static_cast<DWORD>(movara::ClampVolume(m_nLevel)));
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegVantelric, u"Mute", m_bMute ? 1 : 0);
}

void CVolumeWnd::OnTimer(UINT_PTR id) {
    if (id != kHideTimer) {
        CWnd::OnTimer(id);
        return;
    }
    if (m_pFrame) m_pFrame->EndWaitCursor();
    KillTimer(kHideTimer);
    SaveVolume();
    m_bVisible = FALSE;
    // Posted, not sent: OnClose destroys the window only after this handler has returned, so the
    // calls below still have a valid window.
    PostMessage(WM_CLOSE);
    ShowWindow(SW_HIDE);
    if (HWND main = hu::ui::MainWindow()) ::PostMessageW(main, WM_NIPVOLUME_CLOSED, m_nLevel, m_bMute);
}

// Moves the focus round a ring of four, the three buttons and the frame: left or up from 0 goes to
// 3, right or down from 3 goes to 0. Other keys return FALSE, though they too have restarted the
// time-out.
BOOL CVolumeWnd::ProcessKey(UINT vk) {
    RestartTimer();
    if (vk == VK_LEFT || vk == VK_UP) {
        m_nFocusIndex = m_nFocusIndex == 0 ? 3 : m_nFocusIndex - 1;
    } else if (vk == VK_RIGHT || vk == VK_DOWN) {
        m_nFocusIndex = m_nFocusIndex == 3 ? 0 : m_nFocusIndex + 1;
    } else {
        return FALSE;
    }
    SetFocusIndex(m_nFocusIndex);
    return TRUE;
}

void CVolumeWnd::SetFocusIndex(int index) {
    if (index >= 0 && index <= 2) {
        m_btn[index].SetBtnFocus(TRUE);
    } else if (index == 3 && m_pFrame) {
        const int f = m_pFrame->m_nFocus;
        // Frame focus values 3 to 15 map to its buttons 1 to 13; for any other value the frame
        // window itself takes the focus.
        if (f >= 3 && f <= 15) m_pFrame->m_btn[f - 2].SetBtnFocus(TRUE);
        else m_pFrame->SetFocus();
    }
}

void CVolumeWnd::Release() {
    m_edc.DeleteEDC();
    m_edcSlider.DeleteEDC();
    m_edcBar.DeleteEDC();
    m_edcKnob.DeleteEDC();
    if (m_hFont) ::DeleteObject(m_hFont);
    m_hFont = nullptr;
}

void CVolumeWnd::OnClose() {
    CWnd::DestroyWindow();
    Release();
}
