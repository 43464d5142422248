// CVolumeIconWnd: the one-second volume pop-up, its two shapes and its drawing.
#include "players/dmb/player/TDmbUtil.h"
#include "players/dmb/player/VolumeIconWnd.h"

#include "common/ui/DibHelpers.h"
#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "players/common/SkinImage.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/player/TDmbMainFrame.h"

namespace {
// Shows the volume level and the sound state in a small shaped child window that hides itself one
// second after being shown. OnCreate prepares both backgrounds, the two sound pictures and the
// font; SetMode then sizes the window and cuts it to the matching background. Draw puts
// background, picture and number together off screen and copies the result out. It reads the level
// from the document and the sound state from the main frame at paint time, so Show takes neither.
std::u16string Img(const char16_t* name) { return std::u16string(u"\\ResidentFlash\\Telvisto\\Images\\") + name; }
}  // namespace

IMPLEMENT_DYNAMIC(CVolumeIconWnd, CWnd)

BEGIN_MESSAGE_MAP(CVolumeIconWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CVolumeIconWnd::Create(CTDmbMainFrame* frame) {
    m_pFrame = frame;
    if (!CWnd::Create(nullptr, u"TDMB_VOLUMEICONWND", WS_CHILD | WS_CLIPSIBLINGS, RECT{0, 0, 152, 124}, frame,
                      IDW_TDMB_VOLUMEICON))
        return FALSE;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

// Gives a new region that the caller owns, or null when the background or the bitmap cannot be
// had. The bitmap is only a step on the way and is deleted here.
HRGN CVolumeIconWnd::MakeRegion(CEDC& back) {
    if (!back.IsValid()) return nullptr;
    HBITMAP bmp = CreateDIBFromPixels(back.Width(), back.Height(), 0x21006, back.GetBits(), TRUE);
    if (!bmp) return nullptr;
    HRGN rgn = CreateRegionFromBitmap(bmp, 0, 0);
    ::DeleteObject(bmp);
    return rgn;
}

int CVolumeIconWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    HDC dc = ::GetDC(m_hWnd);
    m_edcLarge.CreateEDC(dc, 152, 124, 16);
    m_edcSmall.CreateEDC(dc, 137, 78, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edcLarge.FillSolidRect(RGB(0, 0, 0));
    m_edcSmall.FillSolidRect(RGB(0, 0, 0));
    CEDC img;
    if (skinimg::Load(img, Img(u"Vol_Bg.png")))
        EGDILib::StretchBlt(m_edcLarge.m_hDC, 0, 0, 152, 124, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ, 7, TRUE);
    else
        m_edcLarge.FillSolidRect(0x00303030);
    if (skinimg::Load(img, Img(u"DMB_Vol_Bg.png")))
        EGDILib::StretchBlt(m_edcSmall.m_hDC, 0, 0, 137, 78, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ, 7, TRUE);
    else
        m_edcSmall.FillSolidRect(0x00303030);
    CEDC on, off;
    if (skinimg::Load(on, Img(u"Sound_On.png"))) {
        // Keeps just the top quarter of the picture: one 160 pixels high yields a surface 40 high.
        m_edcSoundOn.CreateEDC(on.m_hDC, on.Width(), on.Height() / 4, 32);
        ::BitBlt(m_edcSoundOn.m_hDC, 0, 0, on.Width(), on.Height() / 4, on.m_hDC, 0, 0, SRCCOPY);
    }
    if (skinimg::Load(off, Img(u"Sound_Off.png"))) {
        m_edcSoundOff.CreateEDC(off.m_hDC, off.Width(), off.Height() / 4, 32);
        ::BitBlt(m_edcSoundOff.m_hDC, 0, 0, off.Width(), off.Height() / 4, off.m_hDC, 0, 0, SRCCOPY);
    }
    m_font = CreatePointFont(hu::ui::kFaceName, 33, FW_NORMAL);
    // Comes last because the window region is cut from the backgrounds filled above.
    SetMode(0);
    return 0;
}

void CVolumeIconWnd::OnDestroy() {
    CWnd::OnDestroy();
    m_edcLarge.DeleteEDC();
    m_edcSmall.DeleteEDC();
    m_edcSoundOn.DeleteEDC();
    m_edcSoundOff.DeleteEDC();
    if (m_font) ::DeleteObject(m_font);
    m_font = nullptr;
}

void CVolumeIconWnd::SetMode(int mode) {
    m_nMode = mode;
    // Call this after Create: without a window only the number is stored, and OnCreate sets it
    // back to 0.
    if (!m_hWnd) return;
    ::SetWindowRgn(m_hWnd, nullptr, FALSE);
    const bool small = mode == 2;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, small ? 137 : 152, small ? 78 : 124, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // After a successful SetWindowRgn the system owns the region, so it is not deleted here. With
    // no region the window stays a plain rectangle.
    if (HRGN rgn = MakeRegion(small ? m_edcSmall : m_edcLarge)) ::SetWindowRgn(m_hWnd, rgn, TRUE);
}

void CVolumeIconWnd::Centre() {
    if (!m_hWnd || !m_pFrame || !m_pFrame->m_hWnd) return;
    RECT frame{}, me{};
    ::GetClientRect(m_pFrame->m_hWnd, &frame);
    ::GetWindowRect(m_hWnd, &me);
    // A client rectangle starts at 0, 0, so its right and bottom are the frame's width and height.
    // In an 800 x 480 frame the large shape lands at 324, 178.
    const int w = me.right - me.left, h = me.bottom - me.top;
    ::SetWindowPos(m_hWnd, nullptr, (frame.right - w) / 2, (frame.bottom - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CVolumeIconWnd::Show(int cmd) {
    if (!m_hWnd) return;
    if (cmd == SW_HIDE) {
        KillTimer(1);
        m_uTimer = 0;
    } else if (cmd == SW_SHOWNORMAL || cmd == SW_SHOW) {
        // Setting a timer with the same id replaces it, so another volume key gives a full second
        // again.
        m_uTimer = SetTimer(1, 1000);
    }
    ShowWindow(cmd);
}

void CVolumeIconWnd::OnTimer(UINT_PTR id) {
    if (id != 1) return;
    // A window timer repeats until it is killed, and one hide is enough.
    KillTimer(1);
    m_uTimer = 0;
    ShowWindow(SW_HIDE);
}

void CVolumeIconWnd::Draw(HDC dc) {
    const bool small = m_nMode == 2;
    CEDC& back = small ? m_edcSmall : m_edcLarge;
    if (!back.IsValid()) return;
    CEDC mem;
    // The scratch surface has the large size in both modes; in the small one the window clips the
    // surplus.
    if (!mem.CreateEDC(dc, 152, 124, 16)) return;
    mem.FillSolidRect(RGB(0, 0, 0));
    mem.BitBlt(0, 0, back.Width(), back.Height(), &back, 0, 0, SRCCOPY);
    skinimg::Blend(mem.m_hDC, small ? 17 : 24, small ? 18 : 41, CTDmbMainFrame::IsSoundOn() ? m_edcSoundOn : m_edcSoundOff);
    CString text;
    text.Format(u"%d", static_cast<int>(g_Doc.m_Config.m_nVolume));
    // DT_CENTER centres across only, so the top value fixes the height of the number. The large
    // shape centres it around x = 111 and starts it at y = 33.
    RECT r = small ? RECT{76, 10, 140, 200} : RECT{83, 33, 140, 200};
    HGDIOBJ old = m_font ? ::SelectObject(mem.m_hDC, m_font) : nullptr;
    ::SetBkMode(mem.m_hDC, TRANSPARENT);
    ::SetTextColor(mem.m_hDC, 0xFFFFFF);
    ::DrawTextW(mem.m_hDC, text, -1, &r, DT_CENTER);
    // The font has to leave the DC before OnDestroy can delete it.
    if (old) ::SelectObject(mem.m_hDC, old);
    ::BitBlt(dc, 0, 0, 152, 124, mem.m_hDC, 0, 0, SRCCOPY);
}

void CVolumeIconWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Draw(dc);
    ::EndPaint(m_hWnd, &ps);
}

// Draw copies a finished picture over the window, so erasing first would only flicker.
BOOL CVolumeIconWnd::OnEraseBkgnd(CDC*) { return TRUE; }
