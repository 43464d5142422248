// CNipWnd: the compact view's top bar: background, buttons, commands, focus ring, volume window.
#include "players/dmb/player/TDmbUtil.h"
#include "players/dmb/player/NipWnd.h"
#include "players/dmb/player/ButtonImages.h"

#include "common/ipc/messages.h"
#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "players/common/SkinImage.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"
#include "players/dmb/player/TDmbMainFrame.h"

namespace {
// Draws the compact bar once into an off-screen bitmap and lays eight image buttons over it, which
// take that bitmap as their background. Button commands arrive in OnCommandRange, which passes
// them to the main frame, moves the focus ring to the pressed button and starts a timer that later
// gives the focus back to the frame. Arrow keys reach OnKey, which walks the table made by
// BuildKeyNav; until that has run, keys do nothing. The volume window belongs to the frame, and
// ShowVolume reads its level and mute state from shared settings.
std::u16string Img(const char16_t* name) { return std::u16string(u"\\ResidentFlash\\Telvisto\\Images\\") + name; }
constexpr UINT kVolumeHiddenMsg = 3024;
}  // namespace

IMPLEMENT_DYNAMIC(CNipWnd, CWnd)

BEGIN_MESSAGE_MAP(CNipWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_TIMER()
    ON_MESSAGE(kVolumeHiddenMsg, OnVolumeHidden)
    ON_COMMAND_RANGE(CNipWnd::IDC_NIP_CLOSE, CNipWnd::IDC_NIP_HIDE, OnCommandRange)
END_MESSAGE_MAP()

BOOL CNipWnd::Create(CTDmbMainFrame* frame) {
    m_pFrame = frame;
    // Without WS_VISIBLE the bar stays hidden until it is shown explicitly. WS_CLIPCHILDREN keeps
    // OnPaint from drawing over the buttons.
    return CWnd::Create(nullptr, u"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, RECT{320, 0, 800, 426}, frame,
                        IDW_TDMB_NIP);
}

BOOL CNipWnd::PreCreateWindow(CREATESTRUCT& cs) { return CWnd::PreCreateWindow(cs); }

int CNipWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    HDC dc = ::GetDC(m_hWnd);
    // The height of 426 also covers the trip view's bar, which LayoutOf makes 386 high, so one
    // bitmap serves both.
    m_edcBack.CreateEDC(dc, 480, 426, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edcBack.FillSolidRect(0x00A1A1A1);
    HDC b = m_edcBack.m_hDC;
    CEDC img;
    // A picture that fails to load is skipped, leaving the grey fill in its place.
    if (skinimg::Load(img, Img(u"NIP_Top_Bg.png")))
        EGDILib::StretchBlt(b, 3, 0, 477, 66, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ, 2, TRUE);
    if (skinimg::Load(img, Img(u"Antenna_line.png"))) ::BitBlt(b, 24, 0, 2, 65, img.m_hDC, 0, 0, SRCCOPY);
    if (skinimg::Load(img, Img(u"NIP_TVRADIO_Tap_Bg.png"))) {
        skinimg::Blend(b, 33, 8, img);
        skinimg::Blend(b, 95, 8, img);
    }
    if (skinimg::Load(img, Img(u"Nip_Cutline_2D.png"))) ::BitBlt(b, 0, 0, 3, 426, img.m_hDC, 0, 0, SRCCOPY);
    if (skinimg::Load(img, Img(u"Nip_Cutline_Right_2D.png"))) ::BitBlt(b, 477, 0, 3, 426, img.m_hDC, 0, 0, SRCCOPY);
    skinimg::Load(m_edcTabFocus, Img(u"NIP_Dmb_Focus_Free.png"));
    skinimg::Load(m_edcTabSelect, Img(u"NIP_Dmb_Select_Free.png"));
    m_hFont = CreatePointFont(hu::ui::kFaceName, 16, FW_NORMAL);
    struct Spec {
        UINT id;
        const char16_t* image;
        RECT rc;
        int style;
    };
    // The rows need not follow the id order, because Btn finds the button from the id:
    // IDC_NIP_SOUND is 105 and gives index 4.
    const Spec specs[8] = {
        {IDC_NIP_CLOSE, u"NIP_Top_Close_Bt.png", {421, 7, 471, 57}, 0},
        {IDC_NIP_PREV, u"NIP_Pre_Btn.png", {213, 7, 263, 57}, 0},
        {IDC_NIP_NEXT, u"NIP_Next_Btn.png", {265, 7, 315, 57}, 0},
        {IDC_NIP_SCAN, u"NIP_Scan_Btn.png", {317, 7, 367, 57}, 0},
        {IDC_NIP_SOUND, u"Nip_SoundOn_Btn.png", {161, 7, 211, 57}, 6},
        {IDC_NIP_TV, u"NIP_Dmb_TV_BT.png", {33, 8, 92, 66}, 1},
        {IDC_NIP_RADIO, u"NIP_Dmb_Radio_BT.png", {95, 8, 154, 66}, 1},
        {IDC_NIP_HIDE, u"Top_hide_BT.png", {369, 7, 419, 57}, 0},
    };
    for (const Spec& s : specs) {
        CUBtn& btn = Btn(s.id);
        const RECT box{0, 0, s.rc.right - s.rc.left, s.rc.bottom - s.rc.top};
        tdmb::AddStateImage(btn, m_images, Img(s.image), box);
        if (s.id == IDC_NIP_SOUND) {
            tdmb::AddStateImage(btn, m_images, Img(u"Nip_SoundOff_Btn.png"), box);
            // Twenty-one empty text items, 0 to 20, the same range that ClampLevel allows for the
            // volume.
            for (int i = 0; i <= 20; ++i) {
                BTNTEXTITEM t{};
                t.pszText = u"";
                t.rc = box;
                t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
                t.crText[0] = t.crText[1] = t.crText[3] = 0xFFFFFF;
                t.crText[2] = 0x808080;
                t.bOwned = TRUE;
                btn.AddBtnText(&t);
            }
            if (m_hFont) btn.SetBtnFont(m_hFont);
        }
        if (s.id == IDC_NIP_TV || s.id == IDC_NIP_RADIO) {
            // The button receives a pointer to a member, so the two tab pictures are shared by
            // both tabs and must not be locals of this method.
            if (m_edcTabFocus.IsValid()) btn.SetBtnEDC(UBE_FOCUS, &m_edcTabFocus, DRAWMODE_ALPHA, STRETCH_PLAIN, 0);
            if (m_edcTabSelect.IsValid()) btn.SetBtnEDC(UBE_PRESSED, &m_edcTabSelect, DRAWMODE_ALPHA, STRETCH_PLAIN, 0);
        }
        // The button takes its background from m_edcBack, so the bar's artwork has to be finished
        // before this loop.
        btn.Create(s.style, &s.rc, this, s.id, m_edcBack.m_hDC);
    }
    m_antenna.Create(0, 0, this, m_edcBack.m_hDC, 1);
    return 0;
}

// Right steps through a closed ring: screen, TV, radio, sound, previous, next, scan, hide, close
// and back to the screen; left runs it in reverse. Up and down return from a button to the screen,
// and from the screen go to the TV tab. A new button needs its own row and changes in both
// neighbours' rows.
void CNipWnd::BuildKeyNav(CWnd* s) {
    auto b = [this](UINT id) -> CWnd* { return &Btn(id); };
    m_keyNav = {
        {b(IDC_NIP_CLOSE), b(IDC_NIP_HIDE), s, s, s},       {b(IDC_NIP_TV), s, b(IDC_NIP_RADIO), s, s},
        {b(IDC_NIP_RADIO), b(IDC_NIP_TV), b(IDC_NIP_SOUND), s, s},
        {s, b(IDC_NIP_CLOSE), b(IDC_NIP_TV), b(IDC_NIP_TV), b(IDC_NIP_TV)},
        {b(IDC_NIP_PREV), b(IDC_NIP_SOUND), b(IDC_NIP_NEXT), s, s}, {b(IDC_NIP_NEXT), b(IDC_NIP_PREV), b(IDC_NIP_SCAN), s, s},
        {b(IDC_NIP_SCAN), b(IDC_NIP_NEXT), b(IDC_NIP_HIDE), s, s},  {b(IDC_NIP_HIDE), b(IDC_NIP_SCAN), b(IDC_NIP_CLOSE), s, s},
        {b(IDC_NIP_SOUND), b(IDC_NIP_RADIO), b(IDC_NIP_PREV), s, s},
    };
    m_pFocus = s;
}

void CNipWnd::OnDestroy() {
    CWnd::OnDestroy();
    m_edcBack.DeleteEDC();
    m_edcTabFocus.DeleteEDC();
    m_edcTabSelect.DeleteEDC();
    m_antenna.Release();
    if (m_hFont) ::DeleteObject(m_hFont);
    m_hFont = nullptr;
    // With the table empty, OnKey finds no entry and leaves the focus alone.
    m_keyNav.clear();
}

void CNipWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    CEDC mem;
    // Background and antenna are combined in memory and copied in one step, so the indicator does
    // not flicker. When the buffer cannot be made nothing is drawn, but EndPaint still validates
    // the window and stops repeated paint messages.
    if (mem.CreateEDC(dc, rc.right, rc.bottom, 16)) {
        if (m_edcBack.IsValid()) ::BitBlt(mem.m_hDC, 0, 0, rc.right, rc.bottom, m_edcBack.m_hDC, 0, 0, SRCCOPY);
        m_antenna.Draw(mem.m_hDC);
        ::BitBlt(dc, 0, 0, rc.right, rc.bottom, mem.m_hDC, 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

BOOL CNipWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Handles taps on the bar's bare area; taps on a button go to the button's own window and come
// back through OnCommandRange.
void CNipWnd::OnLButtonDown(UINT flags, CPoint pt) {
    ShowVolume(FALSE);
    CWnd::OnLButtonDown(flags, pt);
}

void CNipWnd::BeginTimer(int) {
    // A running timer is not restarted: a second command 8 seconds after the first leaves 2
    // seconds of the 10. The slot argument is ignored.
    if (m_uHideTimer) return;
    TDmbLog("[TDMB] CNipWnd::BeginTimer> Hide Focus");
    m_uHideTimer = SetTimer(1, 10000);
}

void CNipWnd::EndTimer(int) {
    if (!m_uHideTimer) return;
    TDmbLog("[TDMB] CNipWnd::EndTimer> Hide Focus");
    KillTimer(1);
    m_uHideTimer = 0;
}

void CNipWnd::OnTimer(UINT_PTR id) {
    if (id == 1) {
        // SetTimer repeats until killed, so it is stopped here to fire once; this also lets
        // BeginTimer start it again.
        EndTimer(0);
        // The focus moves only while the player is active, so that the timer does not take it at
        // other times.
        if (g_Doc.m_bActivated && m_pFrame) m_pFrame->SetFocus();
    }
}

LRESULT CNipWnd::OnVolumeHidden(WPARAM, LPARAM) { return 0; }

void CNipWnd::ShowVolume(BOOL show) {
    if (!m_pFrame || !m_pFrame->m_wndNipVolume.m_hWnd) return;
    CNIPVolumeWnd3& v = m_pFrame->m_wndNipVolume;
    if (!show) {
        if (v.IsWindowVisible()) v.HideVolume();
        return;
    }
    // Level and mute are set before the window appears, so that it opens with the current values.
    v.SetVolume(g_Doc.m_Config.m_nVolume);
    v.SetMute(!CTDmbMainFrame::IsSoundOn());
    v.ShowWindow(SW_SHOW);
    v.ResetHideTimer();
    v.SetDefaultFocus();
}

void CNipWnd::OnCommandRange(UINT id) {
    if (!m_pFrame) return;
    // Sound is left out because it toggles: hiding the window first would make the visibility test
    // below find it closed and open it again.
    if (id != IDC_NIP_SOUND && id != IDC_NIP_HIDE) ShowVolume(FALSE);
    switch (id) {
        case IDC_NIP_CLOSE: m_pFrame->CloseCommand(); return;
        case IDC_NIP_PREV: m_pFrame->PrevChannel(); break;
        case IDC_NIP_NEXT: m_pFrame->NextChannel(); break;
        case IDC_NIP_SCAN: m_pFrame->ScanCommand(); break;
        case IDC_NIP_SOUND:
            ShowVolume(!(m_pFrame->m_wndNipVolume.m_hWnd && m_pFrame->m_wndNipVolume.IsWindowVisible()));
            break;
        case IDC_NIP_TV: m_pFrame->SwitchBand(IDC_TDMB_TV); break;
        case IDC_NIP_RADIO: m_pFrame->SwitchBand(IDC_TDMB_RADIO); break;
        case IDC_NIP_HIDE:
            // When no such window exists the button does nothing. Posting rather than sending
            // keeps the bar from waiting for the other program.
            if (HWND navi = ::FindWindowW(nullptr, kWndTarvo)) {
                ::PostMessageW(navi, WM_DMB_FULL_MODE, 0, 0);
                TDmbLog("[TDMB] CNipWnd::OnBnClickedUBtnHide PostMessage(WM_TDMB_FULL_MODE)");
                ::SetForegroundWindow(navi);
                m_bHiddenByUser = TRUE;
            }
            return;
        default: return;
    }
    // The pressed button becomes the ring's position, so the next arrow key starts from it. Close
    // and hide return earlier and leave both ring and timer as they were.
    m_pFocus = &Btn(id);
    BeginTimer(0);
}

void CNipWnd::OnKey(UINT key) {
    for (const NavEntry& e : m_keyNav) {
        if (e.control != m_pFocus) continue;
        CWnd* next = nullptr;
        if (key == 37 || key == 215) next = e.left;
        else if (key == 39 || key == 216) next = e.right;
        else if (key == 38) next = e.up;
        else if (key == 40) next = e.down;
        // A key that is no arrow leaves next null and just sets the focus on the current control
        // again. From the screen, 39 goes to TV, another 39 to radio, and 38 back to the screen.
        if (next) m_pFocus = next;
        if (m_pFocus && m_pFocus->m_hWnd) m_pFocus->SetFocus();
        return;
    }
}
