// CScreenWnd: the video screen window: drawing, the five screen modes, taps and the PIP drag.
#include "players/dmb/player/TDmbUtil.h"
#include "players/dmb/player/ScreenWnd.h"

#include <algorithm>

#include "common/ipc/messages.h"
#include "common/ui/OutlinedText.h"
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "players/common/SkinImage.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"
#include "players/dmb/player/FrameRules.h"
#include "players/dmb/player/TDmbMainFrame.h"

namespace {
// Paints the video window through an off-screen bitmap and turns taps and drags into mode changes
// and moves. SetSize takes a layout from LayoutOf, places the frame, the screen and the bar,
// renews the fonts and repaints; Draw composes the picture from g_Doc, g_TDmb and the text
// members. The mouse handlers share m_ptDragStart and m_bDragging: a press records the start,
// moves drag the frame in SS_PIP, and the release either stores the last position or picks the
// next mode. The mode itself lives in g_Doc.m_eScreenSize, which has to be set before SetSize
// runs.
constexpr UINT WM_APP_SET_SCRMODE = 1434;
constexpr const WCHAR* kFaceGulim = u"\uAD74\uB9BC";
// Nulls the handle after deleting it, so a second call does nothing: MakeFonts runs on each mode
// change, and the destructor frees m_fontScan again after OnDestroy.
void FreeFont(HFONT& f) {
    if (f) ::DeleteObject(f);
    f = nullptr;
}
}  // namespace

IMPLEMENT_DYNAMIC(CScreenWnd, CWnd)

BEGIN_MESSAGE_MAP(CScreenWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CScreenWnd::~CScreenWnd() {
    FreeFont(m_fontRadioText);
    FreeFont(m_fontStatus);
    FreeFont(m_fontScan);
}

// The rectangle is 432 x 324, a 4:3 area, and holds until the first SetSize places the window from
// a layout.
BOOL CScreenWnd::Create(CTDmbMainFrame* frame) {
    m_pFrame = frame;
    return CWnd::Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{22, 62, 454, 386}, frame,
                        IDW_TDMB_SCREEN);
}

int CScreenWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    skinimg::Load(m_edcIdleTv, u"\\ResidentFlash\\Telvisto\\Images\\Idle_Dmb.png", 16);
    skinimg::Load(m_edcIdleRadio, u"\\ResidentFlash\\Telvisto\\Images\\Idle_Radio.png", 16);
    // Gives g_Doc.m_Adv the window handle; OnDestroy takes it back.
    g_Doc.m_Adv.m_hScreenWnd = m_hWnd;
    // Made once, because its size is the same in all modes; the status and radio fonts are remade
    // by SetSize, so 13 and 18 points are only their starting sizes.
    m_fontScan = CreatePointFont(kFaceGulim, 14, FW_NORMAL);
    MakeFonts(13, 18);
    return 0;
}

void CScreenWnd::OnDestroy() {
    CWnd::OnDestroy();
    m_edcIdleTv.DeleteEDC();
    m_edcIdleRadio.DeleteEDC();
    m_edcSlide.DeleteEDC();
    g_Doc.m_Adv.StopDrawSearchChnl();
    // Cleared only while it still names this window, so a handle that another window has put there
    // since is left alone.
    if (g_Doc.m_Adv.m_hScreenWnd == m_hWnd) g_Doc.m_Adv.m_hScreenWnd = nullptr;
    FreeFont(m_fontScan);
}

// Frees the old pair first, since otherwise each mode change would leak two GDI fonts. Both sizes
// are in points.
void CScreenWnd::MakeFonts(int statusPt, int radioPt) {
    FreeFont(m_fontStatus);
    FreeFont(m_fontRadioText);
    m_fontStatus = CreatePointFont(hu::ui::kFaceName, statusPt, FW_NORMAL);
    m_fontRadioText = CreatePointFont(kFaceGulim, radioPt, FW_NORMAL);
}

// BeginPaint validates the update region; without it WM_PAINT would keep coming back.
void CScreenWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Draw(dc);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased: Draw copies the whole client area in one go, so a separate
// erase would only flicker.
BOOL CScreenWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Paints at once instead of invalidating and waiting for WM_PAINT. Before the window exists it
// does nothing, so SetSize may call it freely.
void CScreenWnd::Redraw() {
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    Draw(dc);
    ::ReleaseDC(m_hWnd, dc);
}

// Applies one of the modes 0 to 4 and ignores other values. The closing Redraw reads the mode from
// g_Doc.m_eScreenSize and not from this parameter, so the caller has to store it there first, as
// OnLButtonUp does when there is no frame.
void CScreenWnd::SetSize(int mode) {
    if (mode < 0 || mode > 4) return;
    // Looked up afresh on each call; when no such window exists, navi is null and the posts to it
    // are skipped.
    HWND navi = ::FindWindowW(nullptr, kWndTarvo);
    TDmbLog("[TDMB] CScreenWnd::SetSize(%d)", mode);
    if (m_pFrame) m_pFrame->m_wndNip.m_bHiddenByUser = FALSE;
    const bool trip = CTDmbMainFrame::IsTripdialViewType2();
    const bool tsp = CTDmbMainFrame::GetTripStaticPos() != 0;
    const bool nipLeft = CTDmbMainFrame::IsDmbNipLeft();
    if (mode == tdmb::SS_PIP) {
        if (navi) {
            TDmbLog("[TDMB] PostMessageW WM_DMB_FULL_MODE");
            ::PostMessageW(navi, WM_DMB_FULL_MODE, 0, 0);
        }
        // The corrected position is written back before LayoutOf reads it, so the layout and the
        // stored position agree.
        int x = g_Doc.m_Config.m_nPipX, y = g_Doc.m_Config.m_nPipY;
        tdmb::KeepPipOnScreen(&x, &y, trip, tsp);
        g_Doc.m_Config.m_nPipX = x;
        g_Doc.m_Config.m_nPipY = y;
    }
    const tdmb::ModeLayout l = tdmb::LayoutOf(mode, nipLeft, trip, tsp, g_Doc.m_Config.m_nPipX, g_Doc.m_Config.m_nPipY);
    g_TDmb.SetVideoRect(l.video.left, l.video.top, l.video.right, l.video.bottom);
    // Turns corners into the width and height SetWindowPos wants, and skips windows that do not
    // exist.
    auto place = [](HWND w, HWND after, const RECT& r, UINT flags) {
        if (w) ::SetWindowPos(w, after, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    };
    if (m_pFrame) {
        HWND frame = m_pFrame->m_hWnd;
        place(frame, nullptr, l.frame, SWP_SHOWWINDOW | SWP_NOZORDER);
        if (mode == tdmb::SS_NIP) {
            place(m_hWnd, nullptr, l.screen, SWP_NOZORDER);
            // The screen is passed as the window to insert after, so the bar lands directly behind
            // it in the Z order. That is why SWP_NOZORDER is absent here, unlike in the other
            // calls.
            place(m_pFrame->m_wndNip.m_hWnd, m_hWnd, l.bar, SWP_SHOWWINDOW);
        } else {
            place(m_hWnd, nullptr, l.screen, SWP_SHOWWINDOW | SWP_NOZORDER);
            if (m_pFrame->m_wndNip.m_hWnd) m_pFrame->m_wndNip.ShowWindow(SW_HIDE);
        }
        if (m_pFrame->m_wndControl.m_hWnd) m_pFrame->m_wndControl.ShowWindow(l.sideBarShown ? SW_SHOW : SW_HIDE);
        m_pFrame->ShowFullViewButtons(l.buttonsShown);
        // These two posts follow the placing of the windows, while the one for SS_PIP was already
        // made above, before anything moved.
        if (mode == tdmb::SS_NIP && navi) ::PostMessageW(navi, WM_DMB_NIP_MODE, 0, 0);
        if (mode == tdmb::SS_FULL_4_3 && navi) ::PostMessageW(navi, WM_DMB_FULL_MODE, 0, 0);
        // UpdateWindow delivers a pending WM_PAINT immediately, so the moved windows are painted
        // before the rest of the switch goes on.
        if (mode == tdmb::SS_NORMAL || mode == tdmb::SS_NIP || mode == tdmb::SS_FULL_4_3) {
            ::UpdateWindow(m_hWnd);
            if (mode == tdmb::SS_NIP) ::UpdateWindow(m_pFrame->m_wndNip.m_hWnd);
            if (mode == tdmb::SS_NORMAL) ::UpdateWindow(frame);
            if (mode == tdmb::SS_FULL_4_3) ::UpdateWindow(m_pFrame->m_wndControl.m_hWnd);
        }
    }
    // Has to come before Redraw, which draws and measures the texts with these fonts.
    MakeFonts(l.statusPt, l.radioPt);
    Redraw();
    if (navi) {
        ::PostMessageW(navi, WM_TDMB_TBT, static_cast<WPARAM>(tdmb::TbtCode(mode)), 0);
        TDmbLog("PostMessage WM_TDMB_TBT(wParam = %d, lParam = 0)", tdmb::TbtCode(mode));
    }
    if (m_pFrame && m_pFrame->m_wndVolumeIcon.m_hWnd && m_pFrame->m_wndVolumeIcon.IsWindowVisible()) {
        m_pFrame->m_wndVolumeIcon.SetMode(mode);
        m_pFrame->m_wndVolumeIcon.Centre();
    }
    TDmbLog("[TDMB] CScreenWnd::SetSize> screen mode %d", mode);
    ::PostMessageW(HWND_BROADCAST, WM_APP_SET_SCRMODE, static_cast<WPARAM>(mode), 0);
}

// The old slide goes first, so a size of zero or less, or above 2048 on a side, leaves no slide
// and Draw falls back to the idle radio picture. Nothing is repainted here: the new slide appears
// with the next Draw.
void CScreenWnd::SetSlideImage(int width, int height, const BYTE* data, DWORD length) {
    m_edcSlide.DeleteEDC();
    if (!m_hWnd || width <= 0 || height <= 0 || width > 2048 || height > 2048) return;
    HDC dc = ::GetDC(m_hWnd);
    m_edcSlide.CreateEDC(dc, width, height, 16);
    ::ReleaseDC(m_hWnd, dc);
    if (!data || length == 0) return;
    CEDC decoded;
    if (!decoded.CreateEDCFromBuffer(data, length, 24)) {
        TDmbLog("[TDMB] CScreenWnd::SetSlideImage> the picture does not decode");
        return;
    }
    // Copied one to one without scaling, so whatever reaches beyond width x height is cut off.
    // Draw does the stretching to the window.
    m_edcSlide.BitBlt(0, 0, width, height, &decoded, 0, 0, SRCCOPY);
}

// Builds the whole image in memory and copies it once at the end. The layers go background, focus
// frame, then texts, so later ones cover earlier ones. If the bitmap cannot be made, the window
// keeps what it shows.
void CScreenWnd::Draw(HDC dc) {
    if (!dc) {
        TDmbLog("\033[31m[TDMB] CScreenWnd::Draw>> Error: Invalid HDC\033[0m");
        return;
    }
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return;
    CEDC mem;
    if (!mem.CreateEDC(dc, w, h, 16)) return;
    const int mode = g_Doc.m_eScreenSize;
    const bool tv = g_Doc.m_Config.m_dwMode == 1;
    const bool soundOnly = g_Doc.m_Config.m_bSoundOnlyAirplay != 0;
    // m_bSkipColorKey overrides the request for the colour key while a tap switches modes; see
    // OnLButtonUp.
    const bool keyed = m_bDrawColorKey && !m_bSkipColorKey;
    // The idle picture (or the card's advertisement) with the mode's overlay, and the search
    // animation: started while the player waits for reception, stopped once it plays or scans.
    CTelvistoAdv& adv = g_Doc.m_Adv;
    const bool scanning = g_TDmb.IsScanning() != FALSE;
    // Started counts as running: the thread sets its running flag only once it is scheduled.
    const bool animating = adv.m_bThreadRun || adv.m_bDrawAni;
    // True only while nothing is animating, so once the search animation has started, the
    // following Draws do not start it again.
    const bool idleWait = !animating && g_Doc.m_bActivated == 1 && !m_strStatus.IsEmpty();
    const bool audio = g_Doc.m_bAudioStarted != FALSE;
    auto idle = [&](CEDC& img) {
        mem.FillSolidRect(RGB(0, 0, 0));
        adv.Draw(mem.m_hDC, &img);
    };
    auto start = [&] { adv.DrawSearchChnlThread(); };
    auto stop = [&] { adv.StopDrawSearchChnl(); };
    auto stopIfRunning = [&] {
        if (animating) stop();
    };
    // Four cases follow, from television or radio and from sound-only or not. Only television with
    // picture fills the window with the colour key; in the sound-only cases keyed merely stops the
    // animation and the idle picture stays.
    if (tv && !soundOnly) {
        if (keyed) {
            stopIfRunning();
            mem.FillSolidRect(kTDmbColorKey);
        } else {
            idle(m_edcIdleTv);
            if (idleWait) start();
            else if (scanning) stop();
        }
    } else if (!tv && !soundOnly) {
        if (!m_edcSlide.IsValid()) {
            idle(m_edcIdleRadio);
            // For radio, started audio counts as reception: it stops the animation even while a
            // status text is still set.
            if (idleWait) {
                if (!audio) start();
                else stop();
            } else if (scanning || audio) {
                stop();
            }
        } else {
            stopIfRunning();
            // In SS_FULL_4_3 the slide fills 640 x 480 rather than the client area, the same area
            // the texts below are laid out in.
            const int sw = mode == tdmb::SS_FULL_4_3 ? 640 : w, sh = mode == tdmb::SS_FULL_4_3 ? 480 : h;
            ::StretchBlt(mem.m_hDC, 0, 0, sw, sh, m_edcSlide.m_hDC, 0, 0, m_edcSlide.Width(), m_edcSlide.Height(),
                         SRCCOPY);
        }
    } else if (tv) {
        idle(m_edcIdleTv);
        if (keyed) stopIfRunning();
        else if (idleWait) start();
        else if (scanning) stop();
    } else {
        idle(m_edcIdleRadio);
        if (keyed) {
            stopIfRunning();
        } else if (idleWait) {
            if (!audio) start();
            else stop();
        } else if (scanning || audio) {
            stop();
        }
    }
    // The focus frame.
    const bool focused = ::GetFocus() == m_hWnd && mode != tdmb::SS_FULL;
    // A COLORREF is 0x00BBGGRR, so 0x0050A5F0 is red F0, green A5, blue 50: an orange frame, 3
    // pixels wide, with focus, and a black line of 1 pixel without.
    HPEN pen = ::CreatePen(PS_SOLID, focused ? 3 : 1, focused ? 0x0050A5F0 : 0);
    HGDIOBJ oldPen = ::SelectObject(mem.m_hDC, pen);
    // The null brush keeps Rectangle from filling its inside and wiping out the picture just
    // drawn.
    HGDIOBJ oldBrush = ::SelectObject(mem.m_hDC, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(mem.m_hDC, 0, 0, w, h);
    ::SelectObject(mem.m_hDC, oldBrush);
    ::SelectObject(mem.m_hDC, oldPen);
    ::DeleteObject(pen);
    ::SetBkMode(mem.m_hDC, TRANSPARENT);
    // The texts come from the broadcast (labels, channel names): an '&' in them is a character.
    auto text = [&](const CString& s, HFONT font, RECT r, UINT format, COLORREF colour, bool outlined) {
        format |= DT_NOPREFIX;
        // A font that could not be made is null; the text then comes out in the font the DC
        // already has. The old font is put back, so m_fontStatus and the others are not left
        // selected when they are deleted.
        HGDIOBJ old = font ? ::SelectObject(mem.m_hDC, font) : nullptr;
        if (outlined) {
            DrawOutlinedText(mem.m_hDC, s, -1, &r, format, colour, 0);
        } else {
            ::SetTextColor(mem.m_hDC, colour);
            ::DrawTextW(mem.m_hDC, s, -1, &r, format);
        }
        if (old) ::SelectObject(mem.m_hDC, old);
    };
    const bool trip = CTDmbMainFrame::IsTripdialViewType2();
    if (!m_strScan.IsEmpty()) {
        RECT r{};
        switch (mode) {
            case 0: r = RECT{13, 290, 413, 323}; break;
            case 1: {
                // With the trip display the line moves up by 40 pixels, from 309 to 269.
                const int t = trip ? 269 : 309;
                r = RECT{18, t, 418, t + 33};
                break;
            }
            case 2: r = RECT{4, 55, 360, 88}; break;
            default: r = RECT{26, 428, 426, 461}; break;
        }
        text(m_strScan, m_fontScan, r, DT_SINGLELINE | DT_VCENTER | DT_LEFT, 0xFFFFFF, true);
    }
    if (!m_strStatus.IsEmpty()) {
        RECT status{}, notice{};
        switch (mode) {
            case 0: status = RECT{252, 56, 417, 77}; notice = RECT{44, 56, 229, 77}; break;
            case 1: {
                const int l = trip ? 214 : 269;
                status = RECT{l, 59, l + 173, 83};
                notice = RECT{47, 59, 237, 80};
                break;
            }
            case 2: status = RECT{189, 42, 311, 60}; notice = RECT{32, 42, 174, 57}; break;
            case 3: status = RECT{377, 83, 620, 119}; notice = RECT{65, 83, 320, 116}; break;
            default: status = RECT{471, 83, 775, 121}; notice = RECT{80, 83, 404, 116}; break;
        }
        text(m_strStatus, m_fontStatus, status, DT_RIGHT | DT_VCENTER | DT_WORDBREAK, 0xFFFFFF, false);
        // For television the searching notice goes with any status text; for radio it disappears
        // once audio has started, although the status text stays.
        if (tv || !g_Doc.m_bAudioStarted)
            text(CString(u"\uC2E0\uD638\uB97C \uCC3E\uACE0 \uC788\uC2B5\uB2C8\uB2E4."), m_fontStatus, notice,
                 DT_VCENTER | DT_WORDBREAK | DT_LEFT, 0x0047A5E7, false);
    }
    const RECT area = mode == tdmb::SS_FULL_4_3 ? RECT{0, 0, 640, 480} : client;
    // DT_CALCRECT draws nothing and only fits the rectangle to the wrapped text. The font has to
    // be the one used for drawing later, or the size would not match.
    auto measured = [&](const CString& s, HFONT font) {
        RECT r = area;
        HGDIOBJ old = font ? ::SelectObject(mem.m_hDC, font) : nullptr;
        ::DrawTextW(mem.m_hDC, s, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
        if (old) ::SelectObject(mem.m_hDC, old);
        return r;
    };
    if (!m_strNoSignal.IsEmpty() && g_Doc.m_nSignalLevel == -1) {
        // Moved to the bottom right corner with a margin of 10: in a 640 x 480 area a text of 100
        // x 20 ends up at 530, 450 to 630, 470.
        RECT r = measured(m_strNoSignal, m_fontStatus);
        ::OffsetRect(&r, area.right - 10 - r.right, area.bottom - 10 - r.bottom);
        text(m_strNoSignal, m_fontStatus, r, DT_CENTER | DT_WORDBREAK, 0xFFFFFF, true);
    }
    if (!tv && !m_strRadioText.IsEmpty()) {
        RECT r = measured(m_strRadioText, m_fontRadioText);
        const int rw = r.right - r.left, rh = r.bottom - r.top;
        // Centred across and 10 above the bottom: a text 200 wide in an area of 640 starts at 220
        // and ends at 420.
        r.left = area.left + (area.right - area.left - rw) / 2;
        r.right = r.left + rw;
        r.bottom = area.bottom - 10;
        r.top = r.bottom - rh;
        text(m_strRadioText, m_fontRadioText, r, DT_CENTER | DT_WORDBREAK, 0xFFFFFF, true);
    }
    ::BitBlt(dc, 0, 0, w, h, mem.m_hDC, 0, 0, SRCCOPY);
}

// Works out where the frame would go and moves nothing. The pointer's travel since m_ptDragStart
// is added to the frame's current place, then SnapEdge adjusts each axis: from left 100, a travel
// of 20 asks for 120. The flags tell the caller on which axes to reset the start point.
RECT CScreenWnd::DragRect(POINT pt, bool* moveAnchorX, bool* moveAnchorY) const {
    RECT frame{};
    if (m_pFrame) ::GetWindowRect(m_pFrame->m_hWnd, &frame);
    const int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    const int x = tdmb::SnapEdge(frame.left + pt.x - m_ptDragStart.x, fw, m_cxScreen, moveAnchorX);
    const int y = tdmb::SnapEdge(frame.top + pt.y - m_ptDragStart.y, fh, m_cyScreen, moveAnchorY);
    return RECT{x, y, x + fw, y + fh};
}

void CScreenWnd::OnLButtonDown(UINT flags, CPoint pt) {
    if (m_pFrame) {
        m_pFrame->HideVolumeWnd();
        m_pFrame->m_wndNip.ShowVolume(FALSE);
    }
    // With the capture, moves and the release arrive here even when the pointer leaves the window;
    // both handlers test for it.
    SetCapture();
    // Kept in screen coordinates, because the window itself moves during a drag and client
    // coordinates would shift along with it.
    POINT p{pt.x, pt.y};
    ::ClientToScreen(m_hWnd, &p);
    m_ptDragStart = p;
    m_cxScreen = ::GetSystemMetrics(SM_CXSCREEN);
    m_cyScreen = ::GetSystemMetrics(SM_CYSCREEN);
    if (m_cxScreen <= 0) m_cxScreen = 800;
    if (m_cyScreen <= 0) m_cyScreen = 480;
    CWnd::OnLButtonDown(flags, pt);
}

void CScreenWnd::OnMouseMove(UINT flags, CPoint pt) {
    if (::GetCapture() == m_hWnd && g_Doc.m_eScreenSize == tdmb::SS_PIP && m_pFrame) {
        POINT p{pt.x, pt.y};
        ::ClientToScreen(m_hWnd, &p);
        const int dx = p.x - m_ptDragStart.x, dy = p.y - m_ptDragStart.y;
        // The squared distance must reach 200, about 14 pixels, before a press becomes a drag: 10
        // across and 10 down gives 200 and starts it, 14 straight across gives 196 and is still a
        // tap.
        if (!m_bDragging && dx * dx + dy * dy >= 200) {
            m_bDragging = TRUE;
            g_Doc.m_Adv.m_bDragging = TRUE;
        }
        if (m_bDragging) {
            bool ax = false, ay = false;
            const RECT r = DragRect(p, &ax, &ay);
            // The frame has just taken up this travel, so the start point follows the pointer on
            // the flagged axes; otherwise the next move would add the same distance again.
            if (ax) m_ptDragStart.x = p.x;
            if (ay) m_ptDragStart.y = p.y;
            g_Doc.m_Config.m_nPipX = r.left;
            g_Doc.m_Config.m_nPipY = r.top;
            ::SetWindowPos(m_pFrame->m_hWnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
            const DWORD now = ::GetTickCount();
            // The window follows each move, but the overlay at most once in more than 30 ms. The
            // unsigned difference stays right when the tick count wraps, and the release sets the
            // final overlay position regardless of the time.
            if (now - m_dwLastOverlayMove > 30) {
                g_TDmb.SetVideoPos(r.left + 1, r.top + 1, 318, 238);
                m_dwLastOverlayMove = now;
            }
        }
    }
    CWnd::OnMouseMove(flags, pt);
}

void CScreenWnd::OnLButtonUp(UINT flags, CPoint pt) {
    if (::GetCapture() != m_hWnd) {
        CWnd::OnLButtonUp(flags, pt);
        return;
    }
    ::ReleaseCapture();
    if (m_bDragging) {
        m_bDragging = FALSE;
        g_Doc.m_Adv.m_bDragging = FALSE;
        POINT p{pt.x, pt.y};
        ::ClientToScreen(m_hWnd, &p);
        bool ax = false, ay = false;
        RECT r = DragRect(p, &ax, &ay);
        // The trip display keeps a strip free: at position 0 the top may not go above 40,
        // otherwise the bottom may not pass 440. The height is kept, so a frame 240 high with its
        // bottom at 460 moves to 200 to 440. Moves do not apply this limit, so the frame can jump
        // on release.
        if (CTDmbMainFrame::IsTripdialViewType2()) {
            const int h = r.bottom - r.top;
            if (CTDmbMainFrame::GetTripStaticPos() == 0) {
                if (r.top < 40) r.top = 40, r.bottom = 40 + h;
            } else if (r.bottom > 440) {
                r.bottom = 440, r.top = 440 - h;
            }
        }
        g_Doc.m_Config.m_nPipX = r.left;
        g_Doc.m_Config.m_nPipY = r.top;
        g_TDmb.SetVideoPos(r.left + 1, r.top + 1, 318, 238);
        if (m_pFrame)
            ::SetWindowPos(m_pFrame->m_hWnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        ::UpdateWindow(m_hWnd);
        TDmbLog("CScreenWnd::OnLButtonUp: rcCalc (l, t, r, b) = (%d, %d, %d, %d)", static_cast<int>(r.left),
                static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom));
    } else {
        const bool navi = ::FindWindowW(nullptr, kWndTarvo) != nullptr;
        if (g_Doc.m_eScreenSize == tdmb::SS_NORMAL && navi) {
            // Repaints without the colour key before the switch begins; the flag stays set through
            // ApplySize, so draws made in between avoid the key too.
            m_bSkipColorKey = TRUE;
            Redraw();
        }
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        const int mode = g_Doc.m_eScreenSize;
        // The left half steps one way and the right half the other: in a client 432 wide, x = 215
        // is left and x = 216 is right.
        const int next = pt.x < client.right / 2 ? tdmb::NextModeLeft(mode, navi) : tdmb::NextModeRight(mode, navi);
        if (m_pFrame) m_pFrame->ApplySize(next);
        else {
            g_Doc.m_eScreenSize = next;
            SetSize(next);
        }
        m_bSkipColorKey = FALSE;
    }
    SetFocus();
    if (m_pFrame) m_pFrame->RestartHideFocus();
    CWnd::OnLButtonUp(flags, pt);
}

// Draw asks GetFocus for the look of the frame, so gaining and losing the focus both need a
// repaint.
void CScreenWnd::OnSetFocus(CWnd* old) {
    CWnd::OnSetFocus(old);
    Redraw();
}

void CScreenWnd::OnKillFocus(CWnd* next) {
    CWnd::OnKillFocus(next);
    Redraw();
}
