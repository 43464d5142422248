// CMiniView: layout, refreshes, buttons, dragging and keys of the mini view.
#include "players/audio/MiniView.h"

#include <algorithm>
#include <cmath>

#include "common/ipc/names.h"
#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "players/audio/MainFrame.h"
#include "players/audio/SonelleDefs.h"

namespace {
constexpr UINT IDC_VOLWND = 13002, IDC_MARQUEE = 13003;
constexpr COLORREF kFrameLine = RGB(173, 178, 189);
int g_miniCounter = 0;  // program-wide, stepped by the animation thread only

std::u16string MiniRes(const char16_t* file) { return SonelleRes((std::u16string(u"MiniView\\") + file).c_str()); }
}  // namespace

IMPLEMENT_DYNAMIC(CMiniView, CWnd)

BEGIN_MESSAGE_MAP(CMiniView, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_CONTROL_RANGE(BN_CLICKED, 100, 108, OnButtonClicked)
    ON_CONTROL_RANGE(BN_SETFOCUS, 100, 108, OnButtonSetFocus)
    ON_CONTROL_RANGE(BN_KILLFOCUS, 100, 108, OnButtonKillFocus)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MINI_DRAG_ENDED, OnDragEnded)
END_MESSAGE_MAP()

CMiniView::CMiniView(CMainFrame* frame) : m_pFrame(frame), m_volume(frame) {}

// The window is destroyed here, while the buttons, marquee and volume window still exist as
// members; by the time the base destructor runs they are gone, and a handler called during
// destruction could touch them.
CMiniView::~CMiniView() {
    if (m_hWnd) DestroyWindow();
}

BOOL CMiniView::Create(CWnd* parent) {
    return CWnd::Create(nullptr, u"MiniView", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, RECT{0, 0, kMiniWidth, kMiniHeight}, parent,
                        IDC_VIEW_MINI);
}

// The order matters: DrawBackground creates the memory picture whose DC the buttons and the
// marquee are given. The volume window is raised to the top because it has to lie over the buttons
// created before it. UpdateAll comes last, when every control it refreshes exists.
int CMiniView::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // The whole client area counts as a drag zone; the buttons are child windows and receive their
    // own clicks, so in practice the free areas are left.
    GetClientRect(&m_rcDrag);
    DrawBackground();
    CreateButtons();
    m_volume.Create(this, IDC_VOLWND);
    ::SetWindowPos(m_volume.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    CreateMarquee();
    // id: {left, up, right, down}; up and down stay.
    m_nav = {{102, {100, 102, 103, 102}}, {103, {102, 103, 101, 103}}, {101, {103, 101, 104, 101}},
             {104, {101, 104, 106, 104}}, {106, {104, 106, 107, 106}}, {107, {106, 107, 100, 107}},
             {100, {107, 100, 102, 100}}};
    Button(101).SetBtnFocus(TRUE);
    UpdateAll();
    return 0;
}

void CMiniView::DrawBackground() {
    HDC screen = ::GetDC(m_hWnd);
    m_edc.CreateEDC(screen, kMiniWidth, 480, 16);
    ::ReleaseDC(m_hWnd, screen);
    HDC dc = m_edc.m_hDC;
    m_edc.FillSolidRect(0x000000);
    ::SetBkMode(dc, TRANSPARENT);
    DrawLine(dc, 1, 2, 1, 81, LINE_SOLID, 1, kFrameLine, 0, 0);
    DrawLine(dc, 361, 2, 361, 81, LINE_SOLID, 1, kFrameLine, 0, 0);
    DrawLine(dc, 1, 2, 362, 2, LINE_SOLID, 1, kFrameLine, 0, 0);
    DrawLine(dc, 1, 81, 362, 81, LINE_SOLID, 2, kFrameLine, 0, 0);
    CEDC pic;
    // A picture that does not load is left out, and the rest of the bar is still drawn.
    if (LoadPicture(pic, MiniRes(u"MniAudio_Bottom_Bg.png"), 32)) StretchPicture(dc, 2, 32, 359, 49, pic, STRETCH_HORZ, 0);
    if (LoadPicture(pic, MiniRes(u"MiniAudio_DivisionLine.png"), 0))
        for (int x : {2, 53, 104, 155, 206, 257, 308}) ::BitBlt(dc, x, 32, 4, 49, pic.m_hDC, 0, 0, SRCCOPY);
    LoadPicture(m_edcAnimation, MiniRes(u"miniAudio_ani_image.png"), 16);
    LoadPicture(m_edcStill, MiniRes(u"miniAudio_image00.png"), 16);
}

void CMiniView::CreateButtons() {
    HDC bg = m_edc.m_hDC;
    CEDC* pressed = m_pFrame->GetSkinImage(1);
    CEDC* focus = m_pFrame->GetSkinImage(3);
    const RECT image{6, 5, 45, 40};
    // The sound button is made apart from the table below because it also carries a text item.
    CUBtn& sound = Button(102);
    BTNTEXTITEM t{};
    t.pszText = u" ";
    t.uFormat = DT_CENTER;
    t.crText[0] = t.crText[3] = 0xFFFFFF;
    t.crText[2] = RGB(128, 128, 128);
    t.bOwned = TRUE;
    sound.AddBtnText(&t);
    MakeButton(sound, {102, {4, 34, 53, 79}, 6, {MiniRes(u"MiniAudio_SoundOn_Icon.png"), MiniRes(u"MiniAudio_SoundOff_Icon.png")},
                       image, 1},
               this, bg, pressed, focus);
    // Positions go in steps of 51 pixels, each button starting 2 to the right of a division line
    // drawn by DrawBackground at 2, 53, 104 and so on; move both together. The ids do not follow
    // the order on the screen.
    const ButtonDef defs[] = {
        {103, {55, 34, 104, 79}, 0, {MiniRes(u"MniAudio_Pre_Icon.png")}, image},
        {101, {106, 34, 155, 79}, 5, {MiniRes(u"MiniAudio_Play_Icon.png"), MiniRes(u"MiniAudio_Pause_Icon.png")}, image},
        {104, {157, 34, 206, 79}, 0, {MiniRes(u"MniAudio_Next_Icon.png")}, image},
        {106, {208, 34, 257, 79}, 0, {MiniRes(u"MiniAudio_hide_Icon.png")}, image},
        {107, {259, 34, 308, 79}, 0, {MiniRes(u"MiniAudio_expand_Icon.png")}, image},
        {100, {310, 34, 359, 79}, 0, {MiniRes(u"MniAudio_Exit_Icon.png")}, image},
    };
    for (const auto& def : defs) MakeButton(Button(def.id), def, this, bg, pressed, focus);
}

void CMiniView::CreateMarquee() {
    LOGFONTW lf{};
    // A negative height asks for the character height rather than the cell height. It scales with
    // the screen: 96 dpi gives -17.
    lf.lfHeight = -static_cast<LONG>(hu::ui::ScreenDpiY() * 0.18055555);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    for (int i = 0; hu::ui::kFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = hu::ui::kFaceName[i];
    m_marquee.m_nThreadPriority = THREAD_PRIORITY_BELOW_NORMAL;
    RECT rc{68, 7, 356, 30};
    m_marquee.Create(u"Marquee", WS_CHILD | WS_VISIBLE, &rc, this, IDC_MARQUEE, m_edc.m_hDC);
    m_marquee.SetMarqueeFont(&lf);
    MARQUEEINFO mi{0xFFFFFF, DT_VCENTER, 0};
    m_marquee.SetMarqueeInfo(&mi);
}

// Every drawing method works on the memory picture, so painting is one copy of it, whatever part
// was uncovered.
void CMiniView::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, kMiniWidth, kMiniHeight, m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased. OnPaint covers the whole bar, and a separate erase would only
// flicker.
BOOL CMiniView::OnEraseBkgnd(CDC*) { return TRUE; }

void CMiniView::UpdateAll() {
    UpdateTitle();
    // -1 selects the still picture, so a full refresh begins without motion until the next tick.
    DrawAnimationFrame(-1);
    UpdatePlayButton();
    UpdateVolume();
    UpdateMute();
}

void CMiniView::UpdateTitle() {
    if (!m_marquee.m_hWnd) return;
    CSBaseMediaPlayer* player = m_pFrame->Player();
    const PLAYSTATE state = player ? player->GetPlayState() : PLAYSTATE_NOTREADY;
    CAudioPlayList* list = m_pFrame->GetPlayList();
    CPlayListItem* item = list->GetItem(FALSE, static_cast<UINT>(list->GetCurrentIndex(FALSE)));
    // The file name is shown only while playing or paused. A stopped player, or a current index
    // without an item, gives the no-file text.
    if ((state == PLAYSTATE_PLAYING || state == PLAYSTATE_PAUSED) && item)
        m_marquee.SetMarqueeText(item->GetFileName(), 1);
    else
        m_marquee.SetMarqueeText(kTextNoFilePlaying, 1);
}

// Frame -1 is the still picture; the others are rows of 21 pixels in the animation strip, so frame
// 5 is copied from y = 105. The result is also copied directly to the window if there is one.
void CMiniView::DrawAnimationFrame(int frame) {
    if (!m_edc.IsValid()) return;
    frame = std::clamp(frame, -1, 17);
    if (frame < 0) {
        if (m_edcStill.IsValid()) m_edc.BitBlt(9, 8, 50, 21, &m_edcStill, 0, 0, SRCCOPY);
    } else if (m_edcAnimation.IsValid()) {
        m_edc.BitBlt(9, 8, 50, 21, &m_edcAnimation, 0, 21 * frame, SRCCOPY);
    }
    if (m_hWnd) {
        HDC dc = ::GetDC(m_hWnd);
        ::BitBlt(dc, 9, 8, 50, 21, m_edc.m_hDC, 9, 8, SRCCOPY);
        ::ReleaseDC(m_hWnd, dc);
    }
}

void CMiniView::AnimateTick() {
    DrawAnimationFrame(g_miniCounter);
    g_miniCounter = (g_miniCounter + 1) % 17;
}

void CMiniView::UpdatePlayButton() {
    CSBaseMediaPlayer* player = m_pFrame->Player();
    if (!Button(101).m_hWnd) return;
    // The pause image appears only while playing; paused, stopped and no player all show the play
    // image.
    Button(101).SelectImg(player && player->GetPlayState() == PLAYSTATE_PLAYING ? 1 : 0, TRUE);
}

// The mute state comes from the settings and is shown in two places, this button and the volume
// window. The image index is set first and UpdateBtn called last.
void CMiniView::UpdateMute() {
    const BOOL muted = m_pFrame->Settings().GetMute();
    Button(102).SetImgIdx(muted ? 1 : 0);
    if (m_volume.m_hWnd) m_volume.SetMute(muted);
    Button(102).UpdateBtn(TRUE);
}

void CMiniView::UpdateVolume() {
    if (m_volume.m_hWnd) m_volume.SetVolume(m_pFrame->Settings().GetVolume());
}

BOOL CMiniView::IsVolumeWndVisible() const { return m_volume.m_hWnd && m_volume.IsWindowVisible(); }

// Opening takes three steps: show, restart the hide timer, move the focus to the window's sound
// button. ShowVolumeWnd repeats them, so a change here belongs there too.
void CMiniView::ToggleVolumeWnd() {
    if (!m_volume.m_hWnd) return;
    if (!m_volume.IsWindowVisible()) {
        m_volume.ShowWindow(SW_SHOW);
        m_volume.ResetHideTimer();
        m_volume.FocusSoundButton();
    } else {
        m_volume.HideVolume();
    }
}

void CMiniView::ShowVolumeWnd(int show) {
    if (!m_volume.m_hWnd) return;
    if (show == 0) {
        // Hiding is done without a visibility test. Showing a window that is already visible does
        // nothing here, neither restarting the timer nor moving the focus, and values other than 0
        // and 1 are ignored.
        m_volume.HideVolume();
    } else if (show == 1 && !m_volume.IsWindowVisible()) {
        m_volume.ShowWindow(SW_SHOW);
        m_volume.ResetHideTimer();
        m_volume.FocusSoundButton();
    }
}

void CMiniView::HideVolumeWnd() {
    if (IsVolumeWndVisible()) m_volume.HideVolume();
}

void CMiniView::FocusPlayButton() { Button(101).SetBtnFocus(TRUE); }

// Gives the focus back to the place that had it: the volume window while it is open, otherwise the
// last focused button. Nothing happens until some button has reported focus. Id 105 is skipped
// because that button has no window.
void CMiniView::RestoreFocus() {
    if (!m_nFocusedId) return;
    if (IsVolumeWndVisible()) m_volume.RestoreFocus();
    else if (m_nFocusedId >= 100 && m_nFocusedId <= 107 && m_nFocusedId != 105) Button(m_nFocusedId).SetBtnFocus(TRUE);
}

void CMiniView::PauseMarquee() { m_marquee.PauseMarquee(); }
void CMiniView::ResumeMarquee() { m_marquee.ResumeMarquee(); }

// Each click first posts the two general commands, then the button's own. Nearly everything goes
// through posted commands, so the player has not yet acted when this returns.
void CMiniView::OnButtonClicked(UINT id) {
    PostPlayerCtrlMsg(CMD_USER_ACTIVITY, 0);
    PostPlayerCtrlMsg(CMD_FOCUS_HIDDEN, 0);
    switch (id) {
    case 102: PostPlayerCtrlMsg(CMD_TOGGLE_VOLWND, 0); break;
    case 103: PostPlayerCtrlMsg(CMD_PREV, 0); break;
    case 101: PostPlayerCtrlMsg(CMD_PLAYPAUSE, -1); break;
    case 104: PostPlayerCtrlMsg(CMD_NEXT, 0); break;
    case 106:
        // This button posts no command of its own. The frame's foreground handling is switched off
        // before the navigation window is brought forward; if that window is not found, nothing
        // further happens.
        m_pFrame->SetForegroundHandling(FALSE);
        if (HWND navi = ::FindWindowW(nullptr, hu::ipc::kWndTarvo)) {
            ::SetForegroundWindow(navi);
            ::PostMessageW(HWND_BROADCAST, WM_DMB_RUN_TARVO, 0, 0);
        }
        break;
    case 105:
    case 107: PostPlayerCtrlMsg(CMD_CHANGE_VIEW, VIEW_NIP); break;
    case 100: PostPlayerCtrlMsg(CMD_CLOSE, 0); break;
    default: break;
    }
}

void CMiniView::OnButtonSetFocus(UINT id) { m_nFocusedId = id; }
// The id is deliberately kept when a button loses focus: RestoreFocus and OnKey both rely on the
// last focused one.
void CMiniView::OnButtonKillFocus(UINT) {}

void CMiniView::OnLButtonDown(UINT flags, CPoint pt) {
    if (pt.x >= m_rcDrag.left && pt.x < m_rcDrag.right && pt.y >= m_rcDrag.top && pt.y < m_rcDrag.bottom) {
        // Screen coordinates are used because the bar moves under the pointer during a drag, and
        // client coordinates would shift along with it.
        POINT screen{pt.x, pt.y};
        ClientToScreen(&screen);
        m_drag.Begin(screen);
        // The bar is small, and without capture a fast drag would leave it and the moves and the
        // release would go to another window.
        SetCapture();
    } else {
        m_drag.End();
    }
    CWnd::OnLButtonDown(flags, pt);
}

void CMiniView::OnMouseMove(UINT flags, CPoint pt) {
    POINT screen{pt.x, pt.y};
    ClientToScreen(&screen);
    m_drag.Move(screen);
    CWnd::OnMouseMove(flags, pt);
}

void CMiniView::OnLButtonUp(UINT flags, CPoint pt) {
    // Capture is released only if a drag was under way; a plain release goes on to the base class.
    if (m_drag.Dragging()) {
        ::ReleaseCapture();
        m_drag.End();
        // The moves of this drag are commands still queued for the frame when the release comes
        // quickly after the last move: the position is written once they have been applied.
        PostMessage(WM_MINI_DRAG_ENDED);
    }
    CWnd::OnLButtonUp(flags, pt);
}

LRESULT CMiniView::OnDragEnded(WPARAM, LPARAM) {
    m_pFrame->SavePipPosition();
    return 0;
}

// Returns TRUE when the key was used. The sound button's Return is tested first, then an open
// volume window takes the key, and only then does the focus move along the buttons. The map is a
// ring in screen order: right from 101 leads to 104, and right from the last button, 100, leads
// back to 102.
BOOL CMiniView::OnKey(UINT vk) {
    if (!m_nFocusedId || !m_nav.count(m_nFocusedId)) return FALSE;
    if (m_nFocusedId == 102 && vk == VK_RETURN) {
        m_volume.FocusSoundButton();
        return TRUE;
    }
    if (IsVolumeWndVisible()) {
        m_volume.MoveFocus(vk);
        return TRUE;
    }
    const UINT target = NavTarget(m_nav, m_nFocusedId, vk);
    // No target means the key is not a navigation key here, and the caller may use it.
    if (!target || target < 100 || target > 107 || target == 105) return FALSE;
    Button(target).SetBtnFocus(TRUE);
    return TRUE;
}
