// CVolumeWnd: the slider volume window of the normal view.
#include "players/dmb/player/TDmbUtil.h"
#include "players/dmb/player/VolumeWnd.h"
#include "players/dmb/player/ButtonImages.h"

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "players/common/SkinImage.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/player/TDmbMainFrame.h"

namespace {
// Runs a volume slider with levels 0 to 20, its plus, minus and sound buttons, and key navigation
// between them and the frame's buttons. A touch or a button changes the level or mute state here,
// refreshes the picture and then tells the parent by message, while SetVolume takes a state from
// outside and sends nothing. Update composes the slider off screen and OnPaint only copies it.
// Show starts a five-second timer that hides the window. OnKey finds its way through tables that
// BuildKeyNav must have filled first.
std::u16string Vol(const char16_t* name) { return std::u16string(u"\\ResidentFlash\\Common\\\\Volume\\") + name; }
}  // namespace

IMPLEMENT_DYNAMIC(CVolumeWnd, CWnd)

BEGIN_MESSAGE_MAP(CVolumeWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_TIMER()
    ON_COMMAND_RANGE(CVolumeWnd::IDC_VOLWND_PLUS, CVolumeWnd::IDC_VOLWND_SOUND, OnCommandRange)
END_MESSAGE_MAP()

BOOL CVolumeWnd::Create(CTDmbMainFrame* frame) {
    m_pFrame = frame;
    if (!CWnd::Create(nullptr, u"TDMB_VOLUMEWND", WS_CHILD | WS_CLIPSIBLINGS, RECT{600, 0, 800, 416}, frame, IDW_TDMB_VOLUME))
        return FALSE;
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

// Maps a point to a level at 16 pixels a step, or gives -1 outside the slider's columns 17 to 103.
// Heights beyond the scale clamp to its ends: y = 24 gives 20, y = 184 gives 20 - 160 / 16 = 10,
// and y = 345 gives 0.
int CVolumeWnd::LevelAt(int x, int y) {
    if (x < 17 || x >= 104) return -1;
    if (y < 24) return 20;
    if (y >= 345) return 0;
    return 20 - (y - 24) / 16;
}

int CVolumeWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    m_nLevel = 0;
    m_bMuted = FALSE;
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 200, 416, 16);
    // Holds the bare track without knob or number, so a full Update can wipe the old position by
    // copying it back.
    m_edcSlider.CreateEDC(dc, 88, 400, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edcBack.FillSolidRect(0x0022272B);
    m_edcSlider.FillSolidRect(0x0022272B);
    CEDC img;
    if (skinimg::Load(img, Vol(u"Slider_Volume_BG.png")))
        EGDILib::StretchBlt(m_edcSlider.m_hDC, 0, 0, 88, 400, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_NINE, 12, TRUE);
    // The lines are 80 pixels apart, which is five levels of 16 pixels, so they mark 20, 15, 10, 5
    // and 0.
    if (skinimg::Load(img, Vol(u"Slider_Volume_Bg_CheckLine.png")))
        for (int k = 0; k < 5; ++k) skinimg::Blend(m_edcSlider.m_hDC, 12, 39 + 80 * k, img);
    if (skinimg::Load(img, Vol(u"Slider_Volume_Bg_CenterbarBg.png")))
        EGDILib::StretchBlt(m_edcSlider.m_hDC, 35, 37, 18, 326, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_NINE, 5, TRUE);
    m_edcBack.BitBlt(16, 8, 88, 400, &m_edcSlider, 0, 0, SRCCOPY);
    skinimg::Load(m_edcCenterBar, Vol(u"Slider_Volume_Bg_Centerbar.png"));
    skinimg::Load(m_edcKnob, Vol(u"Slider_Volume_Btn.png"));
    skinimg::Load(m_edcSoundImages[0], Vol(u"Slider_Volume_Nsound_Off_Btn.png"));
    skinimg::Load(m_edcSoundImages[1], Vol(u"Slider_Volume_Nsound_On_Btn.png"));
    m_hFont = CreatePointFont(hu::ui::kFaceName, 16, FW_NORMAL);
    const RECT plus{117, 8, 187, 88}, minus{117, 95, 187, 175}, sound{117, 350, 187, 408};
    tdmb::AddStateImage(m_btn[0], m_images, Vol(u"Slider_Volume_Plus_Btn.png"), RECT{0, 0, 70, 80});
    m_btn[0].Create(0, &plus, this, IDC_VOLWND_PLUS, m_edcBack.m_hDC);
    tdmb::AddStateImage(m_btn[1], m_images, Vol(u"Slider_Volume_Minus_Btn.png"), RECT{0, 0, 70, 80});
    m_btn[1].Create(0, &minus, this, IDC_VOLWND_MINUS, m_edcBack.m_hDC);
    // SelectImg picks by number, 0 while sounding and 1 while muted, so these two pictures must be
    // added in this order.
    tdmb::AddStateImage(m_btn[2], m_images, Vol(u"Slider_Volume_Nsound_Off_Btn.png"), RECT{0, 0, 70, 58});
    tdmb::AddStateImage(m_btn[2], m_images, Vol(u"Slider_Volume_Nsound_On_Btn.png"), RECT{0, 0, 70, 58});
    m_btn[2].Create(5, &sound, this, IDC_VOLWND_SOUND, m_edcBack.m_hDC);
    // The bare track was copied in above, so only bar, knob and number are added.
    Update(false);
    if (m_bAutoHide) RestartTimer();
    return 0;
}

void CVolumeWnd::BuildKeyNav() {
    // The tables point at the frame's buttons, so this needs the frame that Create stores.
    if (!m_pFrame) return;
    CWnd* plus = &m_btn[0];
    CWnd* minus = &m_btn[1];
    CWnd* sound = &m_btn[2];
    CWnd* v = m_pFrame->Button(IDC_TDMB_VOLUME);
    CWnd* f105 = m_pFrame->Button(IDC_TDMB_TARVO);
    CWnd* f107 = m_pFrame->Button(IDC_TDMB_MULTI);
    CWnd* n = &m_pFrame->m_wndNip.Btn(CNipWnd::IDC_NIP_SOUND);
    CWnd* n104 = &m_pFrame->m_wndNip.Btn(CNipWnd::IDC_NIP_SCAN);
    CWnd* n101 = &m_pFrame->m_wndNip.Btn(CNipWnd::IDC_NIP_CLOSE);
    // A row reads control, left, right, up, down. From minus, up goes to plus and down to sound,
    // while left and right leave for the frame's volume button.
    m_keyNavNormal = {{plus, v, v, v, minus}, {minus, v, v, plus, sound}, {sound, v, v, minus, v}, {v, f105, f107, sound, plus}};
    // The same ring for the NIP view, with its sound button in place of the volume button.
    m_keyNavNip = {{plus, n, n, n, minus}, {minus, n, n, plus, sound}, {sound, n, n, minus, n}, {n, n104, n101, sound, plus}};
}

void CVolumeWnd::OnDestroy() {
    CWnd::OnDestroy();
    m_edcSlider.DeleteEDC();
    m_edcCenterBar.DeleteEDC();
    m_edcKnob.DeleteEDC();
    m_edcBack.DeleteEDC();
    for (CEDC& e : m_edcSoundImages) e.DeleteEDC();
    if (m_hFont) ::DeleteObject(m_hFont);
    m_hFont = nullptr;
}

void CVolumeWnd::Update(bool full) {
    if (!m_edcBack.IsValid()) return;
    // Pixels from the top position: level 20 gives 0, level 15 gives 80 and level 0 gives 320.
    const int o = (20 - m_nLevel) * 16;
    if (full) m_edcBack.BitBlt(16, 8, 88, 400, &m_edcSlider, 0, 0, SRCCOPY);
    // The track sits at 16, 8 in the window, hence 35 + 16 = 51 and 37 + 8 = 45. The bar's lower
    // end stays at 371 for every level, as its top moves down by o and its height shrinks by o:
    // 326 at level 20, 6 at level 0.
    if (m_edcCenterBar.IsValid() && 326 - o > 0)
        EGDILib::StretchBlt(m_edcBack.m_hDC, 51, o + 45, 18, 326 - o, m_edcCenterBar.m_hDC, 0, 0, m_edcCenterBar.Width(),
                            m_edcCenterBar.Height(), SRCCOPY, STRETCH_NINE, 5, TRUE);
    // Drawn after the bar and before the number, so the knob covers the bar's top and carries the
    // text.
    skinimg::Blend(m_edcBack.m_hDC, 28, o + 24, m_edcKnob);
    CString text;
    text.Format(u"%d", m_nLevel);
    RECT r{57, o + 37, 85, o + 58};
    HGDIOBJ old = m_hFont ? ::SelectObject(m_edcBack.m_hDC, m_hFont) : nullptr;
    ::SetBkMode(m_edcBack.m_hDC, TRANSPARENT);
    ::SetTextColor(m_edcBack.m_hDC, 0);
    ::DrawTextW(m_edcBack.m_hDC, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) ::SelectObject(m_edcBack.m_hDC, old);
    if (full && m_btn[2].m_hWnd) m_btn[2].SelectImg(m_bMuted ? 1 : 0, TRUE);
    if (m_hWnd) Invalidate(FALSE);
}

void CVolumeWnd::SetVolume(int level, BOOL muted) {
    // Clamps to the scale: 25 becomes 20 and -3 becomes 0. The drawing offsets depend on this
    // range.
    m_nLevel = level < 0 ? 0 : level > 20 ? 20 : level;
    m_bMuted = muted;
    Update();
}

void CVolumeWnd::RestartTimer() {
    if (!m_hWnd) return;
    // Reusing id 1 replaces a running timer, so the five seconds start over.
    m_uHideTimer = SetTimer(1, 5000);
}

void CVolumeWnd::Show(int cmd) {
    if (!m_hWnd) return;
    if (cmd == SW_HIDE) {
        KillTimer(1);
        m_uHideTimer = 0;
    } else if (cmd == SW_SHOWNORMAL || cmd == SW_SHOW) {
        RestartTimer();
    }
    ShowWindow(cmd);
}

void CVolumeWnd::Hide() {
    // Hiding this way also ends auto-hide, which Show(SW_HIDE) leaves as it is.
    m_bAutoHide = FALSE;
    if (!m_hWnd) return;
    KillTimer(1);
    m_uHideTimer = 0;
    ShowWindow(SW_HIDE);
}

void CVolumeWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 200, 416, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CVolumeWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CVolumeWnd::Report(UINT msg, WPARAM wp) {
    if (m_bAutoHide) RestartTimer();
    // SendMessageW returns only after the parent has handled the message, so callers store the new
    // state first.
    if (HWND parent = ::GetParent(m_hWnd)) ::SendMessageW(parent, msg, wp, 0);
}

void CVolumeWnd::OnLButtonDown(UINT flags, CPoint pt) {
    const int level = LevelAt(pt.x, pt.y);
    // A touch beside the slider gives -1 and goes to the base class alone.
    if (level >= 0) {
        m_nLevel = level;
        Update();
        Report(WM_TDMB_VOLUME_SET, static_cast<WPARAM>(level));
    }
    CWnd::OnLButtonDown(flags, pt);
}

void CVolumeWnd::OnCommandRange(UINT id) {
    switch (id) {
        case IDC_VOLWND_PLUS:
            // At the end of the scale nothing is redrawn or reported, and the hide timer is not
            // restarted.
            if (m_nLevel >= 20) return;
            ++m_nLevel;
            Update();
            Report(WM_TDMB_VOLUME_SET, static_cast<WPARAM>(m_nLevel));
            break;
        case IDC_VOLWND_MINUS:
            if (m_nLevel <= 0) return;
            --m_nLevel;
            Update();
            Report(WM_TDMB_VOLUME_SET, static_cast<WPARAM>(m_nLevel));
            break;
        case IDC_VOLWND_SOUND:
            m_bMuted = !m_bMuted;
            m_btn[2].SelectImg(m_bMuted ? 1 : 0, TRUE);
            // The parent gets the sound state, not the mute state: 1 for sound on, 0 for muted.
            Report(WM_TDMB_VOLUME_MUTE, m_bMuted ? 0 : 1);
            break;
        default: break;
    }
}

void CVolumeWnd::OnTimer(UINT_PTR id) {
    if (id != 1) return;
    KillTimer(1);
    Hide();
    if (!m_pFrame) return;
    // The focus may have been on a button that is now hidden, so it goes to the button that stands
    // for the volume in the current view.
    if (g_Doc.m_eScreenSize == 0) {
        if (CUBtn* v = m_pFrame->Button(IDC_TDMB_VOLUME)) v->SetBtnFocus(TRUE);
    } else if (g_Doc.m_eScreenSize == 1) {
        m_pFrame->m_wndNip.Btn(CNipWnd::IDC_NIP_SOUND).SetBtnFocus(TRUE);
    }
}

void CVolumeWnd::OnKey(UINT key) {
    const int mode = g_Doc.m_eScreenSize;
    if (mode != 0 && mode != 1) return;
    const auto& table = mode == 0 ? m_keyNavNormal : m_keyNavNip;
    CWnd* focus = CWnd::GetFocus();
    for (const NavEntry& e : table) {
        // Compares window handles, as GetFocus may return a temporary CWnd whose address differs
        // from the stored pointer.
        if (!focus || e.control->m_hWnd != focus->m_hWnd) continue;
        CWnd* next = nullptr;
        // 37 to 40 are the left, up, right and down arrow keys; 215 and 216 are treated as up and
        // down.
        if (key == 37 || key == 39) {
            // Left and right leave the slider, so it is hidden before the focus moves and its
            // timer stays off. Up and down restart the timer, even when they lead to the frame's
            // own button.
            Hide();
            next = key == 37 ? e.left : e.right;
        } else if (key == 38 || key == 215) {
            next = e.up;
        } else if (key == 40 || key == 216) {
            next = e.down;
        } else {
            return;
        }
        if (next && next->m_hWnd) next->SetFocus();
        if (key != 37 && key != 39) RestartTimer();
        return;
    }
}
