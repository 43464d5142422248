// CVolIndicatorWnd: drawing, shape and hide timer of the volume indicator.
#include "players/audio/VolIndicatorWnd.h"

#include <algorithm>
#include <string>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "players/audio/ViewParts.h"

namespace {
// Composes the indicator off screen and copies it to the window on paint. OnCreate builds the
// background in m_edc and cuts from it one patch for the number and two for the speaker.
// SetVolumeLevel and SetMute each copy a patch back, mark just that area for repaint and restart
// the hide timer. They do not show the window, and their areas do not overlap, so they can be
// called in either order.
constexpr UINT_PTR kHideTimer = 1;
constexpr RECT kNumber{86, 46, 132, 78};
constexpr int kSpeakerX = 24, kSpeakerY = 41, kSpeakerW = 54, kSpeakerH = 43;
constexpr int kCorner = 7;
}  // namespace

BEGIN_MESSAGE_MAP(CVolIndicatorWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CVolIndicatorWnd::~CVolIndicatorWnd() {
    // The window goes while the surfaces it paints from still exist. Of the two fonts, only
    // m_hOwnFont is deleted here.
    if (m_hWnd) DestroyWindow();
    if (m_hOwnFont) ::DeleteObject(m_hOwnFont);
}

BOOL CVolIndicatorWnd::Create(CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, u"", WS_CHILD, RECT{0, 0, 0, 0}, parent, id);
}

int CVolIndicatorWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    m_edc.CreateEDC(nullptr, kWidth, kHeight, 0);
    // The corner test below takes black as outside the shape, so this fill must come before the
    // picture.
    m_edc.FillSolidRect(0x000000);
    ::SetTextColor(m_edc.m_hDC, 0xFFFFFF);
    ::SetBkMode(m_edc.m_hDC, TRANSPARENT);
    CEDC back;
    if (LoadPicture(back, CommonRes(u"Volume\\Vol_Bg.png"), 32))
        EGDILib::StretchBlt(m_edc.m_hDC, 0, 0, kWidth, kHeight, back.m_hDC, 0, 0, back.Width(), back.Height(), SRCCOPY,
                            STRETCH_NINE, kCorner, FALSE);
    const char16_t* speakers[2] = {u"Volume\\Sound_On.png", u"Volume\\Sound_Off.png"};
    CEDC* targets[2] = {&m_edcSoundOn, &m_edcSoundOff};
    for (int i = 0; i < 2; ++i) {
        targets[i]->CreateEDC(m_edc.m_hDC, kSpeakerW, kSpeakerH);
        // The patch starts as background for the icon to blend over; if the icon fails to load,
        // the bare background remains.
        targets[i]->BitBlt(0, 0, kSpeakerW, kSpeakerH, &m_edc, kSpeakerX, kSpeakerY, SRCCOPY);
        CEDC icon;
        if (LoadPicture(icon, CommonRes(speakers[i]), 32))
            ::AlphaBlend(targets[i]->m_hDC, 0, 0, std::min(icon.Width(), kSpeakerW), std::min(icon.Height(), kSpeakerH),
                         icon.m_hDC, 0, 0, std::min(icon.Width(), kSpeakerW), std::min(icon.Height(), kSpeakerH),
                         kLibBlend);
    }
    m_edcNumberBack.CreateEDC(m_edc.m_hDC, kNumber.right - kNumber.left, kNumber.bottom - kNumber.top);
    m_edcNumberBack.BitBlt(0, 0, m_edcNumberBack.Width(), m_edcNumberBack.Height(), &m_edc, kNumber.left, kNumber.top,
                           SRCCOPY);
    // The shape: the rectangle without its 7-pixel corners, plus each corner's non-black pixels.
    HRGN region = ::CreateRectRgn(0, kCorner, kWidth, kHeight - kCorner);
    // Two crossing bands, (0, 7) to (152, 117) and (7, 0) to (145, 124), leave out just the four 7
    // x 7 corners.
    HRGN band = ::CreateRectRgn(kCorner, 0, kWidth - kCorner, kHeight);
    ::CombineRgn(region, region, band, RGN_OR);
    ::DeleteObject(band);
    const POINT corners[4] = {{0, 0}, {kWidth - kCorner, 0}, {0, kHeight - kCorner}, {kWidth - kCorner, kHeight - kCorner}};
    for (const POINT& c : corners)
        for (int y = c.y; y < c.y + kCorner; ++y)
            for (int x = c.x; x < c.x + kCorner; ++x)
                if (::GetPixel(m_edc.m_hDC, x, y) & 0xFFFFFF) {
                    HRGN dot = ::CreateRectRgn(x, y, x + 1, y + 1);
                    ::CombineRgn(region, region, dot, RGN_OR);
                    ::DeleteObject(dot);
                }
    // The window system owns the region after this call, so it is not deleted here.
    SetWindowRgn(region, FALSE);
    // The window was created with an empty rectangle; it needs its size before CenterWindow can
    // place it.
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER);
    CenterWindow();
    return 0;
}

void CVolIndicatorWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, kWidth, kHeight, m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CVolIndicatorWnd::OnEraseBkgnd(CDC*) { return TRUE; }

int CVolIndicatorWnd::SetVolumeLevel(int level) {
    m_nLevel = std::clamp(level, 0, 20);
    if (m_edc.IsValid()) {
        // The text is drawn transparent, so the old digits must be wiped first or a 9 would show
        // through a 10.
        m_edc.BitBlt(kNumber.left, kNumber.top, m_edcNumberBack.Width(), m_edcNumberBack.Height(), &m_edcNumberBack, 0,
                     0, SRCCOPY);
        HFONT font = m_hFont;
        if (!font) {
            // Made on first need and kept for later calls; at 96 dpi the height is -(96 * 28 / 72)
            // = -37.
            if (!m_hOwnFont) m_hOwnFont = hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * 28 / 72), FW_BOLD, 2);
            font = m_hOwnFont;
        }
        HGDIOBJ old = ::SelectObject(m_edc.m_hDC, font);
        std::u16string text = NumberText(m_nLevel);
        RECT rc = kNumber;
        ::SetTextColor(m_edc.m_hDC, 0xFFFFFF);
        ::SetBkMode(m_edc.m_hDC, TRANSPARENT);
        ::DrawTextW(m_edc.m_hDC, text.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(m_edc.m_hDC, old);
        InvalidateRect(&kNumber, FALSE);
    }
    ResetHideTimer();
    return 1;
}

int CVolIndicatorWnd::SetMute(BOOL muted) {
    m_bMuted = muted;
    if (m_edc.IsValid()) {
        // Both patches carry their own background, so a plain copy fully replaces the other icon.
        m_edc.BitBlt(kSpeakerX, kSpeakerY, kSpeakerW, kSpeakerH, muted ? &m_edcSoundOff : &m_edcSoundOn, 0, 0, SRCCOPY);
        RECT rc{kSpeakerX, kSpeakerY, kSpeakerX + kSpeakerW, kSpeakerY + kSpeakerH};
        InvalidateRect(&rc, FALSE);
    }
    ResetHideTimer();
    return 1;
}

void CVolIndicatorWnd::ResetHideTimer() {
    if (!m_hWnd) return;
    // Each change starts the full wait again: changes at 0 and 1500 ms hide the window at about
    // 3500 ms.
    KillTimer(kHideTimer);
    m_nTimer = SetTimer(kHideTimer, kHideMs);
}

void CVolIndicatorWnd::OnTimer(UINT_PTR id) {
    if (id != kHideTimer) return;
    // A window timer repeats until killed; this makes it fire once.
    KillTimer(kHideTimer);
    m_nTimer = 0;
    ShowWindow(SW_HIDE);
}
