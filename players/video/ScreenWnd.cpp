// CScreenWnd: painting the key and idle pictures, the screen modes, captions and the seek bar.
#include "players/video/ScreenWnd.h"

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/core/files.h"
#include "players/common/SkinImage.h"
#include "players/video/MainFrame.h"
#include "players/video/PlayLogic.h"

namespace {
// Paints the video area of the player, switches it between the screen modes and draws captions
// over the picture. While playback is stopped, painting copies an idle picture composed in
// m_eMemDC; otherwise it paints black with the key colour where the picture lies. A mode change
// moves the windows and hands the picture's place to the play manager, and the painting and
// caption code read the rectangle back from there. While captions run, a timer looks up the
// playback position, draws the text on m_edcCaption and copies it to the window; repaints use that
// same surface.
constexpr COLORREF kFocusColour = 0x004EFF;
constexpr UINT kCaptionMs = 200;
// Wider than the 200 ms between ticks, so a caption that starts between two ticks is still found.
// With ticks at 990 and 1190 ms, a caption at 1000 lies inside the second look-back, which covers
// 941 to 1190.
constexpr DWORD kCaptionWindow = 250;
// Misses in a row before a caption is wiped: 19 ticks of 200 ms, about 3.8 seconds after the last
// tick that found it.
constexpr int kCaptionMisses = 19;
std::u16string Img(const char16_t* f) { return std::u16string(kImageFolder) + f; }
}  // namespace

BEGIN_MESSAGE_MAP(CScreenWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    AFX_MOUSE(WM_LBUTTONUP, OnLButtonDown)
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CScreenWnd::~CScreenWnd() { ReleaseScreen(); }

BOOL CScreenWnd::Create(CMainFrame* frame, CSRPlayMgr* manager) {
    // Set before the window is created, because OnCreate runs inside CWnd::Create and
    // MakeCaptionFont reads the font size and weight from the frame.
    m_pFrame = frame;
    m_pMgr = manager;
    if (!CWnd::Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, RECT{22, 62, 422, 351},
                      frame, IDW_SCREEN))
        return FALSE;
    ::SetWindowPos(m_hWnd, HWND_TOP, 22, 62, 400, 289, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    return TRUE;
}

int CScreenWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    MakeCaptionFont();
    InitBG();
    return 0;
}

// Stretches the two idle pictures to their surfaces once, so that showing them later is a plain
// copy. m_edcIdleNip gets no picture here; DrawIdleImage fills it from the normal one when the
// compact picture is asked for.
void CScreenWnd::InitBG() {
    HDC dc = ::GetDC(m_hWnd);
    m_eMemDC.CreateEDC(dc, 800, 480, 16);
    m_eIdleVideoFull.CreateEDC(dc, 800, 480, 16);
    m_edcIdleNormal.CreateEDC(dc, 400, 289, 16);
    m_edcIdleNip.CreateEDC(dc, 475, 283, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_eMemDC.FillSolidRect(SCREEN_COLORKEY);
    CEDC img;
    if (skinimg::Load(img, Img(u"Idle_Video_169.png")))
        ::StretchBlt(m_eIdleVideoFull.m_hDC, 0, 0, 800, 480, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    if (skinimg::Load(img, Img(u"Idle_Video.png")))
        ::StretchBlt(m_edcIdleNormal.m_hDC, 0, 0, 400, 289, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    DrawIdleImage(2);
}

// Replaces the caption font with one in the frame's current size and weight. Points become pixels
// by integer division: a clamped size of 20 at 96 dpi gives 1920 / 72 = 26, passed as -26, which
// in GDI asks for character height rather than cell height.
void CScreenWnd::MakeCaptionFont() {
    if (m_hCaptionFont) ::DeleteObject(m_hCaptionFont);
    const int points = movara::ClampFontSize(m_pFrame ? m_pFrame->m_nFontSize : 20);
    const bool bold = m_pFrame ? m_pFrame->m_bBold != FALSE : true;
    m_hCaptionFont = hu::ui::MakeFont(-(points * hu::ui::ScreenDpiY() / 72), bold ? FW_BOLD : FW_NORMAL, 2);
}

// ---- painting ----
void CScreenWnd::DrawIdleImage(int kind) {
    if (!m_eMemDC.IsValid()) return;
    m_eMemDC.FillSolidRect(SCREEN_COLORKEY);
    switch (kind) {
    case 1:
        ::StretchBlt(m_edcIdleNip.m_hDC, 0, 0, 475, 283, m_edcIdleNormal.m_hDC, 0, 0, 400, 289, SRCCOPY);
        m_eMemDC.BitBlt(0, 0, 475, 283, &m_edcIdleNip, 0, 0, SRCCOPY);
        break;
    case 2: m_eMemDC.BitBlt(0, 0, 400, 289, &m_edcIdleNormal, 0, 0, SRCCOPY); break;
    case 3: m_eMemDC.BitBlt(0, 0, 800, 480, &m_eIdleVideoFull, 0, 0, SRCCOPY); break;
    default: break;
    }
}

// The three-pixel pen is centred on the path, so part of the line falls outside the window at the
// top and left. The old pen goes back into the DC before the new one is deleted, since GDI does
// not delete a pen that is still selected.
void CScreenWnd::DrawFocusFrame(HDC dc, int w, int h) {
    HPEN pen = ::CreatePen(PS_SOLID, 3, kFocusColour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    const POINT pts[5] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
    ::Polyline(dc, pts, 5);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

void CScreenWnd::PaintKeyed(HDC dc) {
    RECT all{0, 0, 800, 480};
    HBRUSH black = ::CreateSolidBrush(0x000000);
    ::FillRect(dc, &all, black);
    ::DeleteObject(black);
    // Read again on each paint because the manager places the picture and a mode change moves it.
    // Without a manager the last known rectangle is used.
    if (m_pMgr) m_pMgr->GetVideoRect(&m_nVideoX, &m_nVideoY, &m_nVideoW, &m_nVideoH);
    if (m_edcCaption.IsValid()) {
        // Captions running: the picture's area as the caption surface holds it (key and caption).
        ::BitBlt(dc, m_nVideoX, m_nVideoY, m_nVideoW, m_nVideoH, m_edcCaption.m_hDC, m_nVideoX, m_nVideoY, SRCCOPY);
    } else {
        RECT video{m_nVideoX, m_nVideoY, m_nVideoX + m_nVideoW, m_nVideoY + m_nVideoH};
        HBRUSH key = ::CreateSolidBrush(SCREEN_COLORKEY);
        ::FillRect(dc, &video, key);
        ::DeleteObject(key);
    }
}

void CScreenWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // Without a frame the player counts as stopped, so the idle picture is painted.
    const bool stopped = !m_pFrame || m_pFrame->m_nCurrentState == STATE_STOPPED;
    if (m_eMemDC.IsValid() && stopped) ::BitBlt(dc, 0, 0, 800, 480, m_eMemDC.m_hDC, 0, 0, SRCCOPY);
    if (!stopped) {
        PaintKeyed(dc);
    } else {
        RECT all{0, 0, 800, 480};
        HBRUSH black = ::CreateSolidBrush(0x000000);
        ::FillRect(dc, &all, black);
        ::DeleteObject(black);
        // Modes other than compact and full screen pass their own number as the picture kind.
        const int kind = m_nScreenMode == NIP_SCREEN ? 1 : m_nScreenMode == FULL_SCREEN ? 3 : m_nScreenMode;
        DrawIdleImage(kind);
        if (m_eMemDC.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_eMemDC.m_hDC, 0, 0, SRCCOPY);
    }
    // Drawn after the background, which would cover it. In compact mode OnSetFocus and
    // OnLButtonDown draw the frame instead.
    if (m_nScreenMode == NORMAL_SCREEN && m_pFrame && m_pFrame->m_nFocus == 1 && !m_pFrame->m_bFocusHidden)
        DrawFocusFrame(dc, 400, 289);
    ::EndPaint(m_hWnd, &ps);
}

// Tells Windows the background is done; OnPaint covers the whole area itself, and erasing first
// would flicker.
BOOL CScreenWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Draws straight to the window without waiting for a paint message; the idle picture goes first so
// that the focus frame ends up on top.
void CScreenWnd::OnSetFocus(CWnd* oldWnd) {
    CWnd::OnSetFocus(oldWnd);
    HDC dc = ::GetDC(m_hWnd);
    if (m_pFrame && m_pFrame->m_nCurrentState == STATE_STOPPED && m_eMemDC.IsValid())
        ::BitBlt(dc, 0, 0, 800, 480, m_eMemDC.m_hDC, 0, 0, SRCCOPY);
    if (m_pFrame && !m_pFrame->m_bFocusHidden) {
        if (m_nScreenMode == NIP_SCREEN) DrawFocusFrame(dc, 473, 281);
        else if (m_nScreenMode == NORMAL_SCREEN) DrawFocusFrame(dc, 400, 289);
    }
    ::ReleaseDC(m_hWnd, dc);
}

// Painting the content again is what removes the focus frame.
void CScreenWnd::OnKillFocus(CWnd* newWnd) {
    CWnd::OnKillFocus(newWnd);
    HDC dc = ::GetDC(m_hWnd);
    if (m_pFrame && m_pFrame->m_nCurrentState != STATE_STOPPED) PaintKeyed(dc);
    else if (m_eMemDC.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_eMemDC.m_hDC, 0, 0, SRCCOPY);
    ::ReleaseDC(m_hWnd, dc);
}

void CScreenWnd::Refresh() {
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    RECT all{0, 0, 800, 480};
    HBRUSH black = ::CreateSolidBrush(0x000000);
    ::FillRect(dc, &all, black);
    ::DeleteObject(black);
    ::ReleaseDC(m_hWnd, dc);
    // UpdateWindow delivers the paint at once instead of through the queue, so the content is back
    // over the black before this returns.
    Invalidate(FALSE);
    UpdateWindow();
}

void CScreenWnd::DrawBlackImage() {
    // The surface is blackened as well as the window, so a focus change while stopped copies black
    // too, until DrawIdleImage fills the surface again.
    m_eMemDC.FillSolidRect(0x000000);
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    RECT all{0, 0, 800, 480};
    HBRUSH black = ::CreateSolidBrush(0x000000);
    ::FillRect(dc, &all, black);
    ::DeleteObject(black);
    ::ReleaseDC(m_hWnd, dc);
}

void CScreenWnd::ReleaseScreen() {
    if (m_hWnd) KillTimer(SCREEN_TIMER_CAPTION);
    if (m_hCaptionFont) ::DeleteObject(m_hCaptionFont);
    // Cleared so that a later MakeCaptionFont or a second release does not delete the same font
    // twice.
    m_hCaptionFont = nullptr;
    m_edcCaption.DeleteEDC();
    m_eMemDC.DeleteEDC();
    m_eIdleVideoFull.DeleteEDC();
    m_edcIdleNormal.DeleteEDC();
    m_edcIdleNip.DeleteEDC();
}

// ---- screen modes ----
bool CScreenWnd::TarvoExists() const { return CMainFrame::FindTarvo() != nullptr; }

void CScreenWnd::MoveSelf(int x, int y, int w, int h) {
    // Above the frame's other children (the kit's video window lies underneath); the seek bar and
    // the volume pop-up go above it when shown.
    ::SetWindowPos(m_hWnd, HWND_TOP, x, y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

// Applies a mode to the frame, this window, the idle picture, the video and the frame's controls
// together. Does nothing without a frame or window; an unknown mode changes no layout and only
// restacks the pop-ups below.
void CScreenWnd::SetSize(int mode) {
    if (!m_pFrame || !m_hWnd) return;
    CMainFrame& f = *m_pFrame;
    HWND frame = f.m_hWnd;
    if (mode == NIP_SCREEN) {
        if (f.m_bActivate && TarvoExists()) {
            ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, APP_MOVARA, STATE_INACTIVE);
            CMainFrame::PostTarvo(WM_DMB_NIP_MODE, 0, 0);
            CMainFrame::PostTarvo(WM_TDMB_TBT, 2, 0);
        }
        // The compact frame is 480 wide on an 800-wide screen, so 320 puts it flush right and 0
        // flush left.
        const int x = CMainFrame::GetNipPosition() != 0 ? 0 : 320;
        ::SetWindowPos(frame, nullptr, x, 0, 480, 426, SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
        MoveSelf(1, 144, 475, 283);
        DrawIdleImage(1);
        if (m_pMgr) m_pMgr->SetVideoWindowSize(3, 145, 473, 281, mode);
        f.m_wndNIPView.SetFocusId(IDC_NIP_PICTURE);
        f.ShowNIPView(TRUE);
        f.ShowControls(FALSE);
        m_nScreenMode = NIP_SCREEN;
        f.SetScreenMode(NIP_SCREEN);
        // Both timers are set on the frame, so its handler receives them, not OnTimer here.
        f.SetTimer(TIMER_SCREEN_FOCUS, 50);
        f.SetTimer(TIMER_HIDE_FOCUS, 10000);
    } else if (mode == NORMAL_SCREEN) {
        CMainFrame::PostTarvo(WM_TDMB_TBT, 0, 0);
        ::SetWindowPos(frame, nullptr, 0, 0, 800, 480, SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
        MoveSelf(22, 62, 400, 289);
        DrawIdleImage(2);
        // The picture is inset two pixels on each side of this window: 24 to 420 within 22 to 422
        // across, and 64 to 349 within 62 to 351 down.
        if (m_pMgr) m_pMgr->SetVideoWindowSize(24, 64, 396, 285, mode);
        f.ShowNIPView(FALSE);
        f.ShowControls(TRUE);
        m_nScreenMode = NORMAL_SCREEN;
        f.SetScreenMode(NORMAL_SCREEN);
    } else if (mode == SCREEN43 || mode == FULL_SCREEN) {
        // The number names the mode to the other program: 0 normal, 2 compact, 3 for SCREEN43 and
        // 4 for full screen.
        CMainFrame::PostTarvo(WM_TDMB_TBT, mode == SCREEN43 ? 3 : 4, 0);
        ::SetWindowPos(frame, nullptr, 0, 0, 800, 480, SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
        MoveSelf(0, 0, 800, 480);
        DrawIdleImage(3);
        if (m_pMgr) m_pMgr->SetVideoWindowSize(0, 0, 800, 480, mode);
        f.ShowNIPView(FALSE);
        f.ShowControls(FALSE);
        m_nScreenMode = mode;
        f.SetScreenMode(mode);
    }
    // MoveSelf has just put this window above its siblings, so a visible volume pop-up and seek
    // bar must be raised again or they would lie hidden beneath it. The seek bar comes last and
    // ends on top.
    if (f.m_wndVolumePopUp.m_hWnd && f.m_wndVolumePopUp.IsWindowVisible()) {
        f.m_wndVolumePopUp.m_nLayout = mode;
        ::SetWindowPos(f.m_wndVolumePopUp.m_hWnd, nullptr, 0, 0, 152, 124, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        f.m_wndVolumePopUp.Refresh();
        f.m_wndVolumePopUp.CenterWindow();
        ::SetWindowPos(f.m_wndVolumePopUp.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (f.m_wndSeekBar.m_hWnd && f.m_wndSeekBar.IsWindowVisible())
        ::SetWindowPos(f.m_wndSeekBar.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CScreenWnd::CycleScreenMode() {
    // Every step applies its mode, also when the compact mode stays (no navigation program).
    const int next = movara::CycleScreenMode(m_nScreenMode, TarvoExists());
    m_nScreenMode = next;
    SetSize(next);
    if (next == NORMAL_SCREEN && m_pFrame) m_pFrame->UpdateMarquee();
    Invalidate(FALSE);
    UpdateWindow();
}

// Goes to a whole-screen mode without resizing the frame or posting to the other program, as
// SetSize would. Needs m_pFrame, which OnLButtonDown has checked.
void CScreenWnd::TapDirect(int mode) {
    m_nScreenMode = mode;
    MoveSelf(0, 0, 800, 480);
    // The frame's buttons and list would draw over the whole-screen picture otherwise.
    m_pFrame->ShowControls(FALSE);
    m_pFrame->UpdateWindow();
    if (m_pMgr) m_pMgr->SetVideoWindowSize(0, 0, 800, 480, mode);
    DrawIdleImage(3);
    m_pFrame->SetScreenMode(mode);
}

void CScreenWnd::TapBackToNormal() {
    CMainFrame& f = *m_pFrame;
    m_nScreenMode = NORMAL_SCREEN;
    MoveSelf(22, 62, 400, 289);
    f.UpdateWindow();
    // Both timers stop before the bar is hidden, because a later draw tick would show it again.
    // Hiding it before SetSize also keeps SetSize from raising it.
    KillTimer(SCREEN_TIMER_SEEKBAR_HIDE);
    KillTimer(SCREEN_TIMER_SEEKBAR_DRAW);
    if (f.m_wndSeekBar.m_hWnd) f.m_wndSeekBar.ShowWindow(SW_HIDE);
    f.m_wndSeekBar.ResetFirstTap();
    m_bSeekBarShown = FALSE;
    SetSize(NORMAL_SCREEN);
    f.ShowControls(TRUE);
    if (m_pMgr) m_pMgr->SetVideoWindowSize(24, 64, 396, 285, NORMAL_SCREEN);
    DrawIdleImage(2);
    f.UpdateMarquee();
    if (f.m_nCurrentState == STATE_STOPPED) f.DrawPlayTime();
    f.SetScreenMode(NORMAL_SCREEN);
}

void CScreenWnd::ShowSeekBar() {
    CMainFrame& f = *m_pFrame;
    m_bSeekBarShown = TRUE;
    if (f.m_wndSeekBar.m_hWnd) {
        ::SetWindowPos(f.m_wndSeekBar.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        f.m_wndSeekBar.SetPictureShown(f.m_nCurrentState != STATE_STOPPED);
        f.m_wndSeekBar.DrawProgress();
    }
    // Setting a timer that already runs restarts it, so another tap gives the bar a full five
    // seconds again.
    SetTimer(SCREEN_TIMER_SEEKBAR_DRAW, 100);
    SetTimer(SCREEN_TIMER_SEEKBAR_HIDE, 5000);
}

// The message map ties this to WM_LBUTTONUP, so it runs when the button is released. ScreenTap
// turns the mode and the point into an action.
void CScreenWnd::OnLButtonDown(UINT, CPoint pt) {
    if (!m_pFrame) return;
    CMainFrame& f = *m_pFrame;
    const bool tarvo = TarvoExists();
    const movara::Tap tap = movara::ScreenTap(m_nScreenMode, pt.x, pt.y, tarvo);
    switch (tap.action) {
    case movara::TapAction::SetSize:
        if (m_nScreenMode == SCREEN43 && tap.newMode == FULL_SCREEN) {
            m_nScreenMode = FULL_SCREEN;
            MoveSelf(0, 0, 800, 480);
            f.UpdateWindow();
            SetSize(FULL_SCREEN);
            if (m_pMgr) m_pMgr->SetVideoWindowSize(0, 0, 800, 480, FULL_SCREEN);
            DrawIdleImage(3);
            f.SetScreenMode(FULL_SCREEN);
        } else {
            SetSize(tap.newMode);
            if (tap.newMode == NORMAL_SCREEN) f.UpdateMarquee();
            if (tap.newMode == NIP_SCREEN) DrawIdleImage(1);
            f.SetScreenMode(tap.newMode);
        }
        break;
    case movara::TapAction::Direct: TapDirect(tap.newMode); break;
    case movara::TapAction::BackToNormal: TapBackToNormal(); break;
    case movara::TapAction::SeekBar: ShowSeekBar(); break;
    }
    f.UpdateWindow();
    f.m_nFocus = 1;
    f.SetFocusItem(1, 1);
    f.CloseVolumeWnd();
    f.KeepFocus();
    // The focus frame is drawn last, after the repaints above, so that they do not cover it.
    HDC dc = ::GetDC(m_hWnd);
    if (!f.m_bFocusHidden) {
        if (m_nScreenMode == NIP_SCREEN) DrawFocusFrame(dc, 473, 281);
        else if (m_nScreenMode == NORMAL_SCREEN) DrawFocusFrame(dc, 400, 289);
    }
    ::ReleaseDC(m_hWnd, dc);
}

// ---- captions ----
CString CScreenWnd::CaptionPath(const CString& movie) {
    // Five characters is the shortest name with something before a dot and three letters: "a.avi"
    // gives "a.smi". A shorter one gives an empty path, which LoadSubtitle takes as no captions.
    if (movie.GetLength() < 5) return CString();
    // Only the final four characters (the dot and the extension) are replaced.
    return movie.Left(movie.GetLength() - 4) + CString(u".smi");
}

int CScreenWnd::LoadSubtitle(const CString& movie) {
    const CString path = CaptionPath(movie);
    if (path.IsEmpty()) return 0;
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        m_bSubtitleLoaded = FALSE;
        return 0;
    }
    m_pParser = std::make_unique<CSamiParser>();
    // Load returns 1 as soon as the file holds one "<SYNC", so a loaded file may still have no
    // usable caption.
    m_bSubtitleLoaded = m_pParser->Load(path) == 1 ? TRUE : FALSE;
    return m_bSubtitleLoaded;
}

void CScreenWnd::StartSubtitle() {
    // Makes the first tick draw even when it finds no caption.
    m_bForceRedraw = TRUE;
    // A valid caption surface is also what makes PaintKeyed copy from it, so it exists only
    // between start and stop. It begins in the key colour, as if no caption were shown.
    if (!m_edcCaption.IsValid()) {
        HDC dc = ::GetDC(m_hWnd);
        m_edcCaption.CreateEDC(dc, 800, 480, 16);
        ::ReleaseDC(m_hWnd, dc);
        m_edcCaption.FillSolidRect(SCREEN_COLORKEY);
        if (m_edcCaption.IsValid()) {
            ::SetBkMode(m_edcCaption.m_hDC, TRANSPARENT);
            ::SetTextColor(m_edcCaption.m_hDC, 0xFFFFFF);
        }
    }
    MakeCaptionFont();
    SetTimer(SCREEN_TIMER_CAPTION, kCaptionMs);
    m_bCaptionTimer = TRUE;
}

void CScreenWnd::StopSubtitle() {
    // Must come before the surface is deleted, since ClearSubtitle copies from it and returns
    // early without it.
    ClearSubtitle();
    m_edcCaption.DeleteEDC();
    if (m_hWnd) KillTimer(SCREEN_TIMER_CAPTION);
    m_bCaptionTimer = FALSE;
    m_strCaption.Empty();
}

void CScreenWnd::ClearSubtitle() {
    if (!m_pMgr || !m_pMgr->GetVideoWnd() || !m_edcCaption.IsValid() || !m_hWnd) return;
    m_pMgr->GetVideoRect(&m_nVideoX, &m_nVideoY, &m_nVideoW, &m_nVideoH);
    RECT video{m_nVideoX, m_nVideoY, m_nVideoX + m_nVideoW, m_nVideoY + m_nVideoH};
    m_edcCaption.FillSolidRect(&video, SCREEN_COLORKEY);
    HDC dc = ::GetDC(m_hWnd);
    ::BitBlt(dc, m_nVideoX, m_nVideoY, std::max(0, m_nVideoW - 5), m_nVideoH, m_edcCaption.m_hDC, m_nVideoX, m_nVideoY,
             SRCCOPY);
    ::ReleaseDC(m_hWnd, dc);
}

void CScreenWnd::DrawSubtitle() {
    if (!m_pMgr || !m_pMgr->GetVideoWnd() || !m_edcCaption.IsValid() || !m_pFrame) return;
    // A positive m_nSync shows captions earlier: at 10000 ms with a sync of 500, the caption of
    // 10500 is already found. A negative sum wraps to a large unsigned value, which the parser's
    // lookup allows for.
    const DWORD t = static_cast<DWORD>(m_pMgr->GetPos2() + m_pFrame->m_nSync);
    // Each buffer is larger than the kSamiLineChars the parser may write. Both start empty because
    // the parser leaves the second untouched when it finds nothing.
    WCHAR line1[300] = {}, line2[300] = {};
    if (m_pParser) m_pParser->GetCurrentSamiCaption(t, line1, line2, kCaptionWindow);
    if (line1[0]) {
        m_bCaptionShown = TRUE;
        m_nMissCount = 0;
    } else if (++m_nMissCount == kCaptionMisses) {
        // On the 19th miss a shown caption is wiped: the count returns to 0, which lets the
        // drawing below run with empty text. With nothing shown the count goes back to 1 instead,
        // so it stays off 0 and idle ticks draw nothing.
        if (m_bCaptionShown) {
            m_nMissCount = 0;
            m_bCaptionShown = FALSE;
        } else {
            m_nMissCount = 1;
        }
    }
    // Misses 1 to 18 stop here and leave the caption standing, though its start time has left the
    // look-back.
    if (m_nMissCount != 0 && !m_bForceRedraw) return;
    m_bForceRedraw = FALSE;
    CString text(line1);
    if (line1[0]) {
        text += u"\r\n";
        text += line2;
    }
    m_strCaption = line1[0] ? text : CString();
    m_pMgr->GetVideoRect(&m_nVideoX, &m_nVideoY, &m_nVideoW, &m_nVideoH);
    RECT video{m_nVideoX, m_nVideoY, m_nVideoX + m_nVideoW, m_nVideoY + m_nVideoH};
    HDC mem = m_edcCaption.m_hDC;
    m_edcCaption.FillSolidRect(&video, SCREEN_COLORKEY);
    if (line1[0]) {
        HGDIOBJ old = m_hCaptionFont ? ::SelectObject(mem, m_hCaptionFont) : nullptr;
        // Measures the wrapped height without drawing, so the text can sit on the picture's bottom
        // edge: a bottom of 480 and a height of 60 give a top of 420.
        RECT measure = video;
        ::DrawTextW(mem, text, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
        RECT rc = video;
        rc.top = video.bottom - (measure.bottom - measure.top);
        ::SetBkMode(mem, TRANSPARENT);
        ::SetTextColor(mem, 0x000000);
        // Four black copies, each shifted by one pixel, form an outline that keeps the white text
        // drawn over them readable on a bright picture.
        for (POINT d : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}}) {
            RECT r = rc;
            ::OffsetRect(&r, d.x, d.y);
            ::DrawTextW(mem, text, -1, &r, DT_WORDBREAK | DT_CENTER);
        }
        ::SetTextColor(mem, 0xFFFFFF);
        ::DrawTextW(mem, text, -1, &rc, DT_WORDBREAK | DT_CENTER);
        // The caption font must leave the DC before MakeCaptionFont or ReleaseScreen deletes it.
        if (old) ::SelectObject(mem, old);
    }
    // The finished area is copied in one step, so the wipe and the outline passes are not seen on
    // the screen.
    HDC dc = ::GetDC(m_hWnd);
    ::BitBlt(dc, m_nVideoX, m_nVideoY, m_nVideoW, m_nVideoH, mem, m_nVideoX, m_nVideoY, SRCCOPY);
    ::ReleaseDC(m_hWnd, dc);
}

void CScreenWnd::OnTimer(UINT_PTR id) {
    switch (id) {
    case SCREEN_TIMER_CAPTION: DrawSubtitle(); return;
    case SCREEN_TIMER_SEEKBAR_HIDE:
        // Windows timers repeat until killed, so this makes the hiding happen once per showing.
        KillTimer(SCREEN_TIMER_SEEKBAR_HIDE);
        KillTimer(SCREEN_TIMER_SEEKBAR_DRAW);
        if (m_pFrame) {
            m_pFrame->m_wndSeekBar.ResetFirstTap();
            if (m_pFrame->m_wndSeekBar.m_hWnd) m_pFrame->m_wndSeekBar.ShowWindow(SW_HIDE);
        }
        m_bSeekBarShown = FALSE;
        return;
    case SCREEN_TIMER_SEEKBAR_DRAW:
        if (m_pFrame && m_pFrame->m_wndSeekBar.m_hWnd) {
            m_pFrame->m_wndSeekBar.ShowWindow(SW_SHOW);
            m_pFrame->m_wndSeekBar.SetPictureShown(m_pFrame->m_nCurrentState != STATE_STOPPED);
            m_pFrame->m_wndSeekBar.DrawProgress();
        }
        return;
    default: CWnd::OnTimer(id);
    }
}
