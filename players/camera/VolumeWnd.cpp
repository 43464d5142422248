// CVolumeWnd: the slider's drawing, taps, buttons, keys, hide timer and the line-input level.
#include "players/camera/VolumeWnd.h"

#include "common/ipc/messages.h"
#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/cstring.h"
#include "platform/core/debug.h"
#include "players/camera/CamvistaDefs.h"
#include "players/camera/CamvistaFrm.h"
#include "players/camera/CamvistaLogic.h"
#include "players/camera/LineIn.h"
#include "players/camera/ScreenWnd.h"
#include "players/common/SkinImage.h"

namespace {
// Keeps one level from 0 to 7 and carries each change to the picture, the line input, the frame
// and the registry. Plus, minus and the volume keys meet in StepLevel, while a tap on the slider
// sets the level directly; both then run DrawVolume, ApplyVolume and SaveVolume in that order.
// SetVolume takes the same path without saving. Drawing goes to an off-screen canvas that OnPaint
// copies out. While the window counts as shown, changes restart a five-second timer, and its
// expiry ends in HideWnd.
constexpr UINT_PTR kHideTimer = 1;
constexpr UINT kHideMs = 5000;
constexpr COLORREF kPanelColor = RGB(43, 39, 34);
std::u16string Vol(const char16_t* f) { return std::u16string(cam::kVolumeImages) + f; }
}  // namespace

IMPLEMENT_DYNAMIC(CVolumeWnd, CWnd)

BEGIN_MESSAGE_MAP(CVolumeWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_BN_CLICKED(IDC_VOL_PLUS, OnPlus)
    ON_BN_CLICKED(IDC_VOL_MINUS, OnMinus)
    ON_BN_CLICKED(IDC_VOL_MUTE, OnMuteButton)
END_MESSAGE_MAP()

CVolumeWnd::~CVolumeWnd() {
    if (m_hFont) ::DeleteObject(m_hFont);
    if (m_hWnd) CWnd::DestroyWindow();
}

int CVolumeWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    m_nFocusItem = -1;
    m_nMute = 0;
    m_nLevel = 0;
    // The order matters: CreateButtons hands the canvas DC made by DrawBackground to the buttons,
    // and DrawSlider writes its number with the font made by CreateButtons.
    DrawBackground();
    CreateButtons();
    DrawSlider();
    return 0;
}

void CVolumeWnd::DrawBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcCanvas.CreateEDC(dc, 200, 416, 16);
    m_edcPanel.CreateEDC(dc, 88, 400, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edcCanvas.FillSolidRect(kPanelColor);
    m_edcPanel.FillSolidRect(kPanelColor);
    CEDC img;
    if (skinimg::Load(img, Vol(u"Slider_Volume_BG.png")))
        EGDILib::StretchBlt(m_edcPanel.m_hDC, 0, 0, 88, 400, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, 1, 12, FALSE);
    if (skinimg::Load(img, Vol(u"Slider_Volume_Bg_CheckLine.png")))
        for (int i = 0; i < 8; ++i) skinimg::Blend(m_edcPanel.m_hDC, 12, 38 + 46 * i, img);
    if (skinimg::Load(img, Vol(u"Slider_Volume_Bg_CenterbarBg.png")))
        EGDILib::StretchBlt(m_edcPanel.m_hDC, 35, 37, 18, 326, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, 1, 5, FALSE);
    // The panel itself stays free of bar, knob and number, so DrawVolume can copy it again to wipe
    // the previous position.
    m_edcCanvas.BitBlt(16, 8, 88, 400, &m_edcPanel, 0, 0, SRCCOPY);
    skinimg::Load(m_edcBar, Vol(u"Slider_Volume_Bg_Centerbar.png"));
    skinimg::Load(m_edcKnob, Vol(u"Slider_Volume_Btn.png"));
}

void CVolumeWnd::CreateButtons() {
    m_hFont = hu::ui::MakeFont(-(16 * hu::ui::ScreenDpiY() / 72), 700, 2);
    struct Def {
        UINT id;
        RECT rc;
        int style;
        const char16_t* img0;
        const char16_t* img1;
    } defs[3] = {
        {IDC_VOL_PLUS, {117, 8, 187, 88}, 0, u"Slider_Volume_Plus_Btn.png", nullptr},
        {IDC_VOL_MINUS, {117, 95, 187, 175}, 0, u"Slider_Volume_Minus_Btn.png", nullptr},
        {IDC_VOL_MUTE, {117, 350, 187, 408}, 5, u"Slider_Volume_Nsound_Off_Btn.png", u"Slider_Volume_Nsound_On_Btn.png"},
    };
    for (int i = 0; i < 3; ++i) {
        const Def& d = defs[i];
        // The picture's box is relative to the button, not to the window: for plus, 187 - 117 by
        // 88 - 8 gives 70 x 80.
        const RECT box{0, 0, d.rc.right - d.rc.left, d.rc.bottom - d.rc.top};
        skinimg::AddButtonImage(m_btn[i], m_images, Vol(d.img0), box);
        if (d.img1) skinimg::AddButtonImage(m_btn[i], m_images, Vol(d.img1), box);
        if (d.id == IDC_VOL_MUTE) m_btn[i].SetImgIdx(m_nMute);
        m_btn[i].Create(d.style, &d.rc, this, d.id, m_edcCanvas.m_hDC);
    }
}

void CVolumeWnd::DrawSlider() {
    if (!m_edcCanvas.IsValid()) return;
    // Only the drawn value is limited; m_nLevel keeps what the caller stored. A level of 9 is
    // drawn as 7.
    const int level = m_nLevel < 0 ? 0 : m_nLevel > 7 ? 7 : m_nLevel;
    const cam::SliderGeometry g = cam::SliderFor(level);
    if (m_edcBar.IsValid())
        EGDILib::StretchBlt(m_edcCanvas.m_hDC, 51, g.barTop, 18, g.barHeight, m_edcBar.m_hDC, 0, 0, m_edcBar.Width(),
                            m_edcBar.Height(), SRCCOPY, 1, 5, FALSE);
    if (m_edcKnob.IsValid()) skinimg::Blend(m_edcCanvas.m_hDC, 28, g.knobY, m_edcKnob);
    CString text;
    text.Format(u"%d", level);
    HGDIOBJ old = m_hFont ? ::SelectObject(m_edcCanvas.m_hDC, m_hFont) : nullptr;
    ::SetBkMode(m_edcCanvas.m_hDC, TRANSPARENT);
    ::SetTextColor(m_edcCanvas.m_hDC, RGB(54, 50, 45));
    RECT rc{57, g.knobY + 13, 85, g.knobY + 34};
    ::DrawTextW(m_edcCanvas.m_hDC, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The previous font goes back into the DC, so m_hFont is not left selected when it is deleted.
    if (old) ::SelectObject(m_edcCanvas.m_hDC, old);
}

void CVolumeWnd::DrawVolume() {
    if (!m_edcCanvas.IsValid() || !m_edcPanel.IsValid()) return;
    m_edcCanvas.BitBlt(16, 8, 88, 400, &m_edcPanel, 0, 0, SRCCOPY);
    DrawSlider();
    m_btn[2].SelectImg(m_nMute == 1 ? 1 : 0, TRUE);
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Does not write the registry; the stored level changes only through SaveVolume.
void CVolumeWnd::SetVolume(int level, int mute) {
    m_nLevel = level;
    m_nMute = mute;
    DrawVolume();
    ApplyVolume(level);
}

// Passes the level on without redrawing the slider, so a caller that wants the picture to follow
// also calls DrawVolume. Without an input signal the line input gets 0 while m_nLevel and the
// frame keep the requested level: ApplyVolume(6) then sends 0 but leaves 6 in place.
void CVolumeWnd::ApplyVolume(int level) {
    if (m_bShown) RestartHideTimer();
    m_nLevel = level;
    if (IsInputSignal()) {
        SetLineInVolume(level);
    } else {
        NKDbgPrintfW(u"Control AVIN Set 0\r\n");
        SetLineInVolume(0);
    }
    // The frame may be unset or its window already destroyed, hence the three checks before it is
    // touched.
    if (m_pFrame && m_pFrame->m_hWnd && ::IsWindow(m_pFrame->m_hWnd)) {
        m_pFrame->m_nVolume = level;
        m_pFrame->UpdateVolumeButton(m_nMute);
    }
}

void CVolumeWnd::RestartHideTimer() {
    if (!m_hWnd) return;
    if (m_nHideTimer) KillTimer(kHideTimer);
    m_nHideTimer = SetTimer(kHideTimer, kHideMs, nullptr);
}

// Sets the flag and the timer only; making the window visible is left to the caller.
void CVolumeWnd::SetShow(BOOL b) {
    m_bShown = b;
    if (b) RestartHideTimer();
}

// Saves the level, then clears the shown flag, the timer and the focus, so that MoveFocus does
// nothing until SetShow(TRUE). The frame learns of it through a posted message carrying level and
// mute state, handled after this method has returned.
void CVolumeWnd::HideWnd() {
    SaveVolume();
    m_bShown = FALSE;
    if (m_nHideTimer) {
        KillTimer(kHideTimer);
        m_nHideTimer = 0;
    }
    if (m_nFocusItem >= 0 && m_nFocusItem < 3 && m_btn[m_nFocusItem].m_hWnd) m_btn[m_nFocusItem].SetBtnFocus(FALSE);
    m_nFocusItem = -1;
    if (m_hWnd) ShowWindow(SW_HIDE);
    if (HWND main = m_pFrame ? m_pFrame->m_hWnd : nullptr)
        ::PostMessageW(main, WM_CAM_SLIDER_HIDDEN, static_cast<WPARAM>(m_nLevel), m_nMute);
}

void CVolumeWnd::MoveFocus(UINT key) {
    if (!m_bShown) return;
    RestartHideTimer();
    // The index stops at both ends instead of wrapping. From -1, no focus, either key leads to 0,
    // the plus button: up gives -2, raised to 0, and down gives 0.
    if (key == VK_UP) m_nFocusItem = m_nFocusItem - 1 < 0 ? 0 : m_nFocusItem - 1;
    else if (key == VK_DOWN) m_nFocusItem = m_nFocusItem + 1 > 2 ? 2 : m_nFocusItem + 1;
    if (m_nFocusItem >= 0 && m_nFocusItem < 3 && m_btn[m_nFocusItem].m_hWnd) m_btn[m_nFocusItem].SetFocus();
}

// A negative index also removes the focus mark from the current button; other values are only
// stored, without moving the focus.
void CVolumeWnd::SetFocusIndex(int n) {
    if (n < 0 && m_nFocusItem >= 0 && m_nFocusItem < 3 && m_btn[m_nFocusItem].m_hWnd) m_btn[m_nFocusItem].SetBtnFocus(FALSE);
    m_nFocusItem = n;
}

void CVolumeWnd::StepLevel(int step) {
    const int next = m_nLevel + step;
    // A step past either end is dropped entirely: at level 7, plus neither redraws, saves nor
    // restarts the hide timer.
    if (next < 0 || next > 7) return;
    m_nLevel = next;
    DrawVolume();
    ApplyVolume(m_nLevel);
    SaveVolume();
}

void CVolumeWnd::VolumeUp() { StepLevel(1); }
void CVolumeWnd::VolumeDown() { StepLevel(-1); }
void CVolumeWnd::OnPlus() { StepLevel(1); }
void CVolumeWnd::OnMinus() { StepLevel(-1); }

void CVolumeWnd::OnMuteButton() {
    m_nMute = m_nMute ? 0 : 1;
    m_btn[2].SetImgIdx(m_nMute);
    ::PostMessageW(HWND_BROADCAST, WM_APP_REQ_MUTE, static_cast<WPARAM>(m_nMute), 0);
    m_btn[2].UpdateBtn(TRUE);
    // The level is unchanged; this call restarts the hide timer and gives the frame the new mute
    // state.
    ApplyVolume(m_nLevel);
}

void CVolumeWnd::SaveVolume() {
    // A failed write is only logged, and the level in memory stays in use.
    if (WriteRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"Volume", static_cast<DWORD>(m_nLevel)) != 0)
        NKDbgPrintfW(u"[AVIN] Failed to wirte Registry for Volume !\r\n");
}

void CVolumeWnd::ReleaseImages() {
    // Frees the pictures but keeps the CEDC objects in the list.
    for (auto& img : m_images)
        if (img) img->DeleteEDC();
    m_edcBar.DeleteEDC();
    m_edcKnob.DeleteEDC();
}

void CVolumeWnd::OnLButtonDown(UINT flags, CPoint pt) {
    // The panel covers x = 16 to 103; taps further right belong to the button column and leave the
    // level alone.
    if (pt.x > 16 && pt.x < 104) {
        m_nLevel = cam::LevelFromY(pt.y);
        DrawVolume();
        ApplyVolume(m_nLevel);
        SaveVolume();
    }
    CWnd::OnLButtonDown(flags, pt);
}

void CVolumeWnd::OnTimer(UINT_PTR id) {
    if (id != kHideTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // The timer is cleared first, so HideWnd finds none left to stop.
    KillTimer(kHideTimer);
    m_nHideTimer = 0;
    HideWnd();
}

void CVolumeWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcCanvas.IsValid()) ::BitBlt(dc, 0, 0, 200, 416, m_edcCanvas.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// OnPaint covers the full 200 x 416 area, so reporting the background as erased avoids a flash
// before each repaint.
BOOL CVolumeWnd::OnEraseBkgnd(CDC*) { return TRUE; }
