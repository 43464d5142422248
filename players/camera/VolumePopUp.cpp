// CVolumePopUp: the level pop-up's shape, drawing and two-second hide timer.
#include "players/camera/VolumePopUp.h"

#include "common/ui/DibHelpers.h"
#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/imaging/imaging.h"
#include "players/camera/CamvistaDefs.h"
#include "players/common/SkinImage.h"

namespace {
// Builds a small pop-up once, when its window is created, and afterwards only refreshes it.
// CreateControls prepares the background, an off-screen canvas, the window's outline and one
// button that carries both the sound mark and the digit. SetVolume merely stores the level and the
// mute state, so it has to come before ShowPopUp, which selects the matching picture and text and
// restarts the timer. OnPaint copies the canvas to the screen, and OnTimer hides the window.
constexpr UINT_PTR kHideTimer = 1;
constexpr UINT kHideMs = 2000;
std::u16string Vol(const char16_t* f) { return std::u16string(cam::kVolumeImages) + f; }
}  // namespace

IMPLEMENT_DYNAMIC(CVolumePopUp, CWnd)

BEGIN_MESSAGE_MAP(CVolumePopUp, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CVolumePopUp::~CVolumePopUp() {
    if (m_hFont) ::DeleteObject(m_hFont);
    if (m_hWnd) CWnd::DestroyWindow();
}

int CVolumePopUp::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 152, 124, SWP_HIDEWINDOW);
    // Centred in the parent: (324, 178) on the 800 x 480 frame.
    RECT parent{0, 0, 800, 480};
    // Without a parent the 800 x 480 default above stays in force.
    if (HWND p = ::GetParent(m_hWnd)) ::GetClientRect(p, &parent);
    ::SetWindowPos(m_hWnd, nullptr, (parent.right - 152) / 2, (parent.bottom - 124) / 2, 152, 124,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    CreateControls();
    return 0;
}

void CVolumePopUp::CreateControls() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcCanvas.CreateEDC(dc, 152, 124, 16);
    m_edcBg.CreateEDC(dc, 152, 124, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edcCanvas.FillSolidRect(RGB(0, 0, 0));
    m_edcBg.FillSolidRect(RGB(0, 0, 0));
    // The point size becomes pixels in whole-number arithmetic: at 96 dpi, 28 * 96 / 72 gives 37,
    // passed as -37.
    m_hFont = hu::ui::MakeFont(-(28 * hu::ui::ScreenDpiY() / 72), 700, 2);
    CEDC img;
    if (skinimg::Load(img, Vol(u"Vol_Bg.png")))
        EGDILib::StretchBlt(m_edcBg.m_hDC, 0, 0, 152, 124, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, 1, 7, FALSE);
    // The window's shape: every pixel of the background that is not black (a top-down copy of its bits).
    HBITMAP bits = CreateDIBFromPixels(152, 124, PixelFormat16bppRGB565, nullptr, TRUE);
    if (bits) {
        HDC mem = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(mem, bits);
        ::BitBlt(mem, 0, 0, 152, 124, m_edcBg.m_hDC, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        // After a successful SetWindowRgn the system owns the region, so it must not be deleted
        // here.
        if (HRGN rgn = CreateRegionFromBitmap(bits, RGB(0, 0, 0), RGB(0, 0, 0))) ::SetWindowRgn(m_hWnd, rgn, TRUE);
        ::DeleteObject(bits);
    }
    const RECT box{24, 41, 78, 84};
    // The order of these two calls fixes the image numbers: 0 is the sound-on picture, 1 the one
    // chosen when m_nMute is 1.
    skinimg::AddButtonImage(m_btn, m_images, Vol(u"Sound_On.png"), box);
    skinimg::AddButtonImage(m_btn, m_images, Vol(u"Sound_Off.png"), box);
    static const char16_t* const kDigits[] = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7"};
    // Added in rising order so that the text index equals the level: level 6 selects the digit 6.
    // Levels outside 0 to 7 have no text.
    for (const char16_t* d : kDigits) {
        BTNTEXTITEM t{};
        t.pszText = d;
        t.rc = RECT{90, 46, 130, 78};
        t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = t.crText[1] = t.crText[3] = RGB(255, 255, 255);
        t.crText[2] = RGB(128, 128, 128);
        t.bOwned = 1;
        m_btn.AddBtnText(&t);
    }
    if (m_hFont) m_btn.SetBtnFont(m_hFont);
    m_btn.SetImgIdx(m_nMute == 1 ? 1 : 0);
    m_btn.SetTextIdx(m_nLevel);
    const RECT rc{0, 0, 152, 124};
    m_btn.Create(6, &rc, this, IDC_POPUP_BTN, m_edcCanvas.m_hDC);
}

// Each call starts the two seconds afresh: calls at 0 s and 1.5 s lead to hiding at 3.5 s.
void CVolumePopUp::ShowPopUp() {
    if (!m_hWnd) return;
    if (m_nHideTimer) KillTimer(kHideTimer);
    m_nHideTimer = SetTimer(kHideTimer, kHideMs, nullptr);
    m_edcCanvas.BitBlt(0, 0, 152, 124, &m_edcBg, 0, 0, SRCCOPY);
    m_btn.SetImgIdx(m_nMute == 1 ? 1 : 0);
    m_btn.SetTextIdx(m_nLevel);
    m_btn.UpdateBtn(TRUE);
}

void CVolumePopUp::OnTimer(UINT_PTR id) {
    if (id != kHideTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed, so it is stopped at its first tick.
    KillTimer(kHideTimer);
    m_nHideTimer = 0;
    ShowWindow(SW_HIDE);
}

void CVolumePopUp::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcCanvas.IsValid()) ::BitBlt(dc, 0, 0, 152, 124, m_edcCanvas.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CVolumePopUp::OnEraseBkgnd(CDC*) { return TRUE; }
