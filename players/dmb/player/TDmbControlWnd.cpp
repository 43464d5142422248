// CTDmbControlWnd: the 4:3 view's side bar: background, buttons, commands and focus table.
#include "players/dmb/player/TDmbControlWnd.h"

#include "players/dmb/player/ButtonImages.h"

#include "common/ui/EGDILib.h"
#include "players/common/SkinImage.h"
#include "players/dmb/TelvistoUtil.h"
#include "players/dmb/player/TDmbMainFrame.h"

namespace {
std::u16string Img(const char16_t* name) { return std::u16string(u"\\ResidentFlash\\Telvisto\\Images\\") + name; }
std::u16string Common(const char16_t* name) { return std::u16string(u"\\ResidentFlash\\Common\\") + name; }
}  // namespace

IMPLEMENT_DYNAMIC(CTDmbControlWnd, CWnd)

BEGIN_MESSAGE_MAP(CTDmbControlWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_COMMAND_RANGE(CTDmbControlWnd::IDC_CTL_CLOSE, CTDmbControlWnd::IDC_CTL_SOUND, OnCommandRange)
END_MESSAGE_MAP()

BOOL CTDmbControlWnd::Create(CTDmbMainFrame* frame) {
    m_pFrame = frame;
    // In the frame's client coordinates the bar runs from x 640 to 800 and y 0 to 480. That is the
    // 160x480 size that OnCreate and OnPaint give their bitmaps, so the three must change
    // together.
    return CWnd::Create(nullptr, u"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, RECT{640, 0, 800, 480}, frame,
                        IDW_TDMB_CONTROL);
}

// Draws the fixed parts of the bar once into m_edcBack and then creates the antenna and the
// buttons with that bitmap's DC. A return of -1 makes the window's creation fail.
int CTDmbControlWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 160, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    // The grey goes in first. A picture that fails to load is skipped, and this grey then shows in
    // its place.
    m_edcBack.FillSolidRect(0x00A1A1A1);
    HDC b = m_edcBack.m_hDC;
    CEDC img;
    if (skinimg::Load(img, Common(u"Top_leftBg.png"))) ::StretchBlt(b, 1, 0, 63, 31, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    if (skinimg::Load(img, Common(u"Top_rightBg.png"))) skinimg::BlendScaled(b, 64, 0, 96, 66, img);
    if (skinimg::Load(img, Img(u"43_Dmb_Btn_Bg.png"))) {
        skinimg::BlendScaled(b, 9, 79, 143, 182, img);
        skinimg::BlendScaled(b, 9, 279, 143, 182, img);
    }
    if (skinimg::Load(img, Img(u"43_Dmb_Ch_Textimg.png"), 16)) ::BitBlt(b, 44, 91, 73, 15, img.m_hDC, 0, 0, SRCCOPY);
    if (skinimg::Load(img, Img(u"43_Dmb_Vol_Textimg.png"), 16)) ::BitBlt(b, 44, 292, 73, 15, img.m_hDC, 0, 0, SRCCOPY);
    if (skinimg::Load(img, Img(u"43_Dmb_Bg_DivisionLine.png"), 16))
        ::StretchBlt(b, 1, 269, 159, 2, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    // The white line covers the left column. LineTo leaves out its end point, so a line to y 480
    // ends on row 479, the last one. The old pen goes back into the DC before the deletion,
    // because GDI does not delete a pen that is still selected.
    HPEN pen = ::CreatePen(PS_SOLID, 1, 0xFFFFFF);
    HGDIOBJ old = ::SelectObject(b, pen);
    ::MoveToEx(b, 0, 0, nullptr);
    ::LineTo(b, 0, 480);
    ::SelectObject(b, old);
    ::DeleteObject(pen);
    m_antenna.Create(1, 0, this, b, 0);
    struct Spec {
        UINT id;
        std::u16string image;
        RECT rc;
        int style;
    };
    const Spec specs[7] = {
        {IDC_CTL_CLOSE, Common(u"Top_Close_BT.png"), {101, 7, 151, 57}, 0},
        {IDC_CTL_PREV, Img(u"43_Dmb_ChPre_Btn.png"), {20, 116, 81, 203}, 0},
        {IDC_CTL_NEXT, Img(u"43_Dmb_ChNext_Btn.png"), {81, 116, 142, 203}, 0},
        {IDC_CTL_SCAN, Img(u"43_Dmb_ChScan_Btn.png"), {20, 209, 142, 250}, 0},
        {IDC_CTL_VOLDOWN, Img(u"43_Dmb_VolMinus_Btn.png"), {20, 317, 81, 404}, 0},
        {IDC_CTL_VOLUP, Img(u"43_Dmb_VolPlus_Btn.png"), {81, 317, 142, 404}, 0},
        {IDC_CTL_SOUND, Img(u"43_Dmb_Vol_SoundOn_Btn.png"), {20, 410, 142, 451}, 5},
    };
    for (const Spec& s : specs) {
        CUBtn& btn = Btn(s.id);
        // The button's rectangle moved to the origin: the close button's {101, 7, 151, 57} becomes
        // {0, 0, 50, 50}.
        const RECT box{0, 0, s.rc.right - s.rc.left, s.rc.bottom - s.rc.top};
        tdmb::AddStateImage(btn, m_images, s.image, box);
        // The sound button takes a second picture, added after the first. The order matches
        // CTDmbMainFrame::UpdateVolumeUi, which selects 0 for sound on and 1 for sound off.
        if (s.id == IDC_CTL_SOUND) tdmb::AddStateImage(btn, m_images, Img(u"43_Dmb_Vol_SoundOff_Btn.png"), box);
        btn.Create(s.style, &s.rc, this, s.id, b);
    }
    return 0;
}

void CTDmbControlWnd::BuildKeyNav(CWnd* s) {
    auto b = [this](UINT id) -> CWnd* { return &Btn(id); };
    // Each row is a control and its left, right, up and down neighbours. Left and right form a
    // ring through the screen s: s, 101 to 107, then s again. The screen has no upper or lower
    // neighbour, so those keys leave the focus on it.
    m_keyNav = {
        {b(101), s, b(102), b(107), b(102)},      {s, b(107), b(101), nullptr, nullptr},
        {b(102), b(101), b(103), b(101), b(104)}, {b(103), b(102), b(104), b(101), b(104)},
        {b(104), b(103), b(105), b(102), b(105)}, {b(105), b(104), b(106), b(104), b(107)},
        {b(106), b(105), b(107), b(104), b(107)}, {b(107), b(106), s, b(105), b(101)},
    };
    m_pFocusCtrl = s;
}

void CTDmbControlWnd::OnDestroy() {
    CWnd::OnDestroy();
    m_edcBack.DeleteEDC();
    m_antenna.Release();
    // The table holds plain pointers that it does not own. Once it is empty, MoveFocus finds no
    // row and does nothing.
    m_keyNav.clear();
}

// Puts the background and the antenna together in a memory bitmap and copies the result to the
// window in one step, so no half-drawn state shows. WS_CLIPCHILDREN keeps the copy off the child
// windows.
void CTDmbControlWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    CEDC mem;
    // Without the bitmap nothing is drawn, but BeginPaint has already validated the window, so
    // WM_PAINT does not come back endlessly.
    if (mem.CreateEDC(dc, 160, 480, 16)) {
        if (m_edcBack.IsValid()) ::BitBlt(mem.m_hDC, 0, 0, 160, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
        m_antenna.Draw(mem.m_hDC);
        ::BitBlt(dc, 0, 0, 160, 480, mem.m_hDC, 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

// TRUE tells Windows that the erasing is done. OnPaint covers the whole bar, and a separate erase
// before it would flicker.
BOOL CTDmbControlWnd::OnEraseBkgnd(CDC*) { return TRUE; }

BOOL CTDmbControlWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_TIMER)
        TDmbLog("[TDMB] CTDmbControlWnd::PreTranslateMessage> pMsg->hwnd=0x%08X, pMsg->message=%d, pMsg->wParam=%d, pMsg->lParam=%d",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(msg->hwnd)), static_cast<int>(msg->message),
                static_cast<int>(msg->wParam), static_cast<int>(msg->lParam));
    return CWnd::PreTranslateMessage(msg);
}

void CTDmbControlWnd::OnCommandRange(UINT id) {
    if (!m_pFrame) return;
    switch (id) {
        case IDC_CTL_CLOSE: m_pFrame->CloseCommand(); break;
        case IDC_CTL_PREV: m_pFrame->PrevChannel(); break;
        case IDC_CTL_NEXT: m_pFrame->NextChannel(); break;
        case IDC_CTL_SCAN: m_pFrame->ScanCommand(); break;
        case IDC_CTL_VOLDOWN: m_pFrame->VolumeDown(); break;
        case IDC_CTL_VOLUP: m_pFrame->VolumeUp(); break;
        case IDC_CTL_SOUND:
            // Asks for the opposite of the present state. The button's picture does not change
            // here, since RequestMute just posts a message; it follows when the frame handles the
            // mute change.
            m_pFrame->RequestMute(!CTDmbMainFrame::IsSoundOn());
            m_pFrame->RestartHideFocus();
            break;
        default: break;
    }
}

// Moves from m_pFocusCtrl to its neighbour in m_keyNav. Keys 37 to 40 are left, up, right and
// down; 215 acts as left and 216 as right. From the scan button (104), for example, key 38 leads
// to 102.
void CTDmbControlWnd::MoveFocus(UINT key) {
    for (const NavEntry& e : m_keyNav) {
        if (e.control != m_pFocusCtrl) continue;
        CWnd* next = nullptr;
        if (key == 37 || key == 215) next = e.left;
        else if (key == 38) next = e.up;
        else if (key == 39 || key == 216) next = e.right;
        else if (key == 40) next = e.down;
        if (next) m_pFocusCtrl = next;
        // Runs even when there is no neighbour, so the keyboard focus returns to the remembered
        // control.
        if (m_pFocusCtrl && m_pFocusCtrl->m_hWnd) m_pFocusCtrl->SetFocus();
        return;
    }
}
