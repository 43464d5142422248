// CVolumeIconWnd: composing the pop-up, its time-out and its shaped corners.
#include "players/video/VolumeIconWnd.h"

#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/cstring.h"
#include "players/common/PlayerSettings.h"
#include "players/common/SkinImage.h"
#include "players/video/MovaraDefs.h"
#include "players/video/PlayLogic.h"

namespace {
constexpr UINT_PTR kHideTimer = 1;
// The pop-up hides 3 seconds after the latest Refresh.
constexpr UINT kHideMs = 3000;
constexpr int kW = 152, kH = 124;
std::u16string Img(const char16_t* f) { return std::u16string(kImageFolder) + f; }
}  // namespace

BEGIN_MESSAGE_MAP(CVolumeIconWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CVolumeIconWnd::~CVolumeIconWnd() { Release(); }

BOOL CVolumeIconWnd::Create(CWnd* parent) {
    // Created without WS_VISIBLE and placed hidden; Refresh doesn't show it either, so showing it
    // is up to the caller. Across an 800-pixel screen it is centred: (800 - 152) / 2 = 324.
    if (!CWnd::Create(nullptr, u"", WS_CHILD | WS_CLIPCHILDREN, RECT{0, 0, kW, kH}, parent, IDW_VOLUMEPOPUP))
        return FALSE;
    ::SetWindowPos(m_hWnd, nullptr, 324, 188, kW, kH, SWP_NOZORDER | SWP_HIDEWINDOW | SWP_NOACTIVATE);
    return TRUE;
}

int CVolumeIconWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    HDC dc = ::GetDC(m_hWnd);
    m_edc.CreateEDC(dc, kW, kH, 16);
    m_edcBg.CreateEDC(dc, kW, kH, 16);
    ::ReleaseDC(m_hWnd, dc);
    // The background is stretched once into m_edcBg, so each Refresh needs only a plain copy.
    CEDC bg;
    if (skinimg::Load(bg, Img(u"Vol_Bg.png")))
        EGDILib::StretchBlt(m_edcBg.m_hDC, 0, 0, kW, kH, bg.m_hDC, 0, 0, bg.Width(), bg.Height(), SRCCOPY, STRETCH_HORZ,
                            7, TRUE);
    skinimg::Load(m_edcOn, Img(u"Sound_On.png"));
    skinimg::Load(m_edcOff, Img(u"Sound_Off.png"));
    // At 96 dpi this is 96 * 29 / 72 = 38 pixels, the fraction dropped.
    m_hFont = hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * 29 / 72), FW_BOLD, 2);
    Refresh();
    SetTimer(kHideTimer, kHideMs);
    return 0;
}

// There are two fallbacks: 10 when the key is missing, and 16 when the key exists but ReadRegDWORD
// leaves level untouched. The result is clamped in the second case and for stored numbers.
int CVolumeIconWnd::ReadLevel() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegMovara, 0, 0, &key) != ERROR_SUCCESS || !key) return 10;
    RegCloseKey(key);
    DWORD level = 16;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, &level, kRegMovara, u"Volume");
    return movara::ClampVolume(static_cast<int>(level));
}

// Reads mute and level from the stored settings, so a caller must store a change before calling
// this. The two shown fields are updated even when there is no surface to draw on.
void CVolumeIconWnd::Refresh() {
    DWORD mute = 0;
    ReadMuteSetting(&mute);
    m_bShownMute = mute == 1;
    m_nShownLevel = ReadLevel();
    if (!m_edc.IsValid()) return;
    m_edc.FillSolidRect(0xFFFFFF);
    m_edc.BitBlt(0, 0, kW, kH, &m_edcBg, 0, 0, SRCCOPY);
    skinimg::BlendScaled(m_edc.m_hDC, 24, 41, 54, 43, m_bShownMute ? m_edcOff : m_edcOn, 0, 4);
    CString text;
    text.Format(u"%d", m_nShownLevel);
    HGDIOBJ old = m_hFont ? ::SelectObject(m_edc.m_hDC, m_hFont) : nullptr;
    ::SetBkMode(m_edc.m_hDC, TRANSPARENT);
    ::SetTextColor(m_edc.m_hDC, 0xFFFFFF);
    RECT rc{83, 45, 127, 81};
    ::DrawTextW(m_edc.m_hDC, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) ::SelectObject(m_edc.m_hDC, old);
    if (!m_hWnd) return;
    // Starts the 3 seconds anew: a change 2 seconds after the last one keeps the pop-up until
    // second 5.
    KillTimer(kHideTimer);
    SetTimer(kHideTimer, kHideMs);
    // Black corner pixels of the picture become holes in the window.
    HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
    // Only the four 7 x 7 corners are examined pixel by pixel, which keeps the work small.
    for (POINT c : {POINT{0, 0}, POINT{kW - 7, 0}, POINT{0, kH - 7}, POINT{kW - 7, kH - 7}})
        CreateRegionFromDC(rgn, c.x, c.y, 7, m_edc.m_hDC, 0x000000);
    // Two overlapping rectangles add everything but the corners: one leaves out the top and bottom
    // 7 rows, the other the left and right 7 columns.
    for (RECT r : {RECT{0, 7, kW, kH - 7}, RECT{7, 0, kW - 7, kH}}) {
        HRGN part = ::CreateRectRgnIndirect(&r);
        ::CombineRgn(rgn, rgn, part, RGN_OR);
        ::DeleteObject(part);
    }
    // Once set, the region belongs to the system, so it must not be deleted or used again here.
    SetWindowRgn(rgn, TRUE);
    Invalidate(FALSE);
}

void CVolumeIconWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, kW, kH, m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CVolumeIconWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CVolumeIconWnd::OnTimer(UINT_PTR id) {
    if (id == kHideTimer) {
        // A window timer repeats until it is killed. The window is only hidden, so its surfaces
        // stay ready for the next Refresh.
        KillTimer(kHideTimer);
        ShowWindow(SW_HIDE);
        return;
    }
    CWnd::OnTimer(id);
}

// Runs from OnClose and again from the destructor; the font is set to null so that it is deleted
// once.
void CVolumeIconWnd::Release() {
    m_edc.DeleteEDC();
    m_edcBg.DeleteEDC();
    m_edcOn.DeleteEDC();
    m_edcOff.DeleteEDC();
    if (m_hFont) ::DeleteObject(m_hFont);
    m_hFont = nullptr;
}

void CVolumeIconWnd::OnClose() {
    // A paint that still arrives after this is covered by the IsValid test in OnPaint.
    Release();
    CWnd::OnClose();
}
