// CUIndicator: loading the strip's images, composing the strip over the owner's background and the
// once-a-second clock.
#include "common/ui/UIndicator.h"

#include <algorithm>
#include <string>

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "platform/core/clock.h"

// Composes a small status strip off screen and copies it to the window. LoadImages sizes the
// canvas from m_info.rc, loads the image surfaces, reads the local time, draws and starts a
// one-second timer. A timer tick reads the time again and has DrawIndicator rebuild the canvas
// from the owner's background, the sound marks, the line, the AM/PM mark and the clock, in that
// order; painting just copies the finished canvas. The layout and the background DC are held by
// pointer and handle, so both must outlive their use here.
const INDICATORLAYOUT kIndicatorLayoutWifi = {
    u"\\ResidentFlash\\NETWISP\\Res", 0, 23, 59, 69, 26, {97, 113, 129, 137, 153}, {16, 16, 16, 16, 16}};
const INDICATORLAYOUT kIndicatorLayoutBox = {
    u"\\ResidentFlash\\Common", 0, 23, 59, 69, 26, {97, 113, 129, 137, 153}, {16, 16, 16, 16, 16}};
// Same widths as the Wi-Fi layout with each x moved right by 43, so the hour tens sit at 140
// instead of 97.
const INDICATORLAYOUT kIndicatorLayoutSetting = {
    u"\\ResidentFlash\\Common", 43, 66, 102, 112, 26, {140, 156, 172, 180, 196}, {16, 16, 16, 16, 16}};

namespace {
constexpr int kDigitFrames = 11;
// The colon follows digits 0 to 9 in the stacked image, so a digit is its own frame number.
constexpr int kColonFrame = 10;

// Blends part of a 32-bpp image with its per-pixel alpha; the source is clipped to the image.
void Blend(CEDC& dst, int x, int w, int h, CEDC& src, int sy) {
    if (!dst.IsValid() || !src.IsValid()) return;
    // AlphaBlend fails when the source rectangle leaves the bitmap. The limits come from
    // m_pEDC->rc, the whole image, because sy may point past the first frame.
    w = std::min(w, static_cast<int>(src.m_pEDC->rc.right));
    h = std::min(h, static_cast<int>(src.m_pEDC->rc.bottom) - sy);
    if (w <= 0 || h <= 0) return;
    ::AlphaBlend(dst.m_hDC, x, 0, w, h, src.m_hDC, 0, sy, w, h, kLibBlend);
}
}  // namespace

IMPLEMENT_DYNAMIC(CUIndicator, CWnd)

BEGIN_MESSAGE_MAP(CUIndicator, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CUIndicator::CUIndicator(const INDICATORLAYOUT* layout) : m_pLayout(layout ? layout : &kIndicatorLayoutSetting) {}

CUIndicator::~CUIndicator() {
    // The window goes while the members still exist, so messages sent during destruction find a
    // live object.
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CUIndicator::Create(DWORD style, const RECT* rect, CWnd* parent, UINT id, HDC background) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (background) m_hBackDC = background;
    // Must be set before CWnd::Create, because OnCreate runs inside that call and LoadImages takes
    // the canvas size from it.
    m_info.rc.CopyRect(rect);
    return CWnd::Create(nullptr, nullptr, style, *rect, parent, id);
}

void CUIndicator::SetMute(int mute) {
    m_bMute = mute;
    // LoadImages ends in DrawIndicator, which picks the image half that matches m_bMute.
    if (m_hWnd) LoadImages();  // before the window exists, its creation loads and draws
}

int CUIndicator::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    LoadImages();
    return 0;
}

// May run repeatedly: old surfaces are deleted first, and SetTimer with the same id replaces the
// running timer instead of adding one.
void CUIndicator::LoadImages() {
    HDC dc = ::GetDC(m_hWnd);
    const int bpp = dc ? ::GetDeviceCaps(dc, BITSPIXEL) : 16;
    if (m_edcCanvas.CreateEDC(dc, m_info.rc.Width(), m_info.rc.Height(), bpp)) m_edcCanvas.FillSolidRect(0);
    struct Image {
        const char16_t* name;
        CEDC* edc;
        int frames;
    } images[] = {
        {u"indi_time_number.png", &m_edcTime, kDigitFrames}, {u"indi_am_pm.png", &m_edcAmPm, 2},
        {u"indi_sound_icon.png", &m_edcSpeaker, 1},          {u"indi_sound_onoff.png", &m_edcOnOff, 1},
        {u"indi_divisionline.png", &m_edcLine, 1},
    };
    for (const Image& im : images) {
        im.edc->DeleteEDC();
        std::u16string path = std::u16string(m_pLayout->pszFolder) + u"\\\\" + im.name;
        CEImage image;
        // A missing image leaves its surface empty; DrawIndicator then skips that element and
        // still draws the others.
        if (!image.Load(path.c_str())) continue;
        const int w = static_cast<int>(image.m_ImageInfo.Width), h = static_cast<int>(image.m_ImageInfo.Height);
        // 32 bits per pixel keep the alpha channel that Blend needs.
        if (!im.edc->CreateEDC(dc, w, h, 32)) continue;
        im.edc->FillSolidRect(0);
        RECT all{0, 0, w, h};
        image.Draw(im.edc->m_hDC, &all);
        // Height() now stands for one frame: a time image 286 pixels high gives 286 / 11 = 26.
        im.edc->SetRect(0, 0, w, h / im.frames);
        image.Release();
    }
    if (dc) ::ReleaseDC(m_hWnd, dc);
    ::GetLocalTime(&m_info.st);
    DrawIndicator();
    if (m_hWnd) SetTimer(INDICATOR_CLOCK_TIMER, 1000);
}

void CUIndicator::DrawIndicator() {
    if (!m_edcCanvas.IsValid()) return;
    const SYSTEMTIME st = m_info.st;
    const int hour = st.wHour, minute = st.wMinute;
    const int w = m_edcCanvas.Width(), h = m_edcCanvas.Height();
    // The background is read at the strip's place in the owner, which makes the strip look
    // transparent.
    if (m_hBackDC)
        m_edcCanvas.BitBlt(0, 0, w, h, m_hBackDC, m_info.rc.left, m_info.rc.top, SRCCOPY);
    else
        m_edcCanvas.FillSolidRect(0);  // nothing to show through: start each frame from black

    const INDICATORLAYOUT& L = *m_pLayout;
    for (auto [edc, x] : {std::pair{&m_edcSpeaker, L.xSpeaker}, std::pair{&m_edcOnOff, L.xSoundOnOff}}) {
        if (!edc->IsValid()) continue;
        // Both sound images hold two states, one above the other: the upper half for sound on, the
        // lower for muted.
        const int half = edc->m_pEDC->rc.bottom / 2;
        Blend(m_edcCanvas, x, edc->m_pEDC->rc.right, half, *edc, m_bMute ? half : 0);
    }
    if (m_edcLine.IsValid()) Blend(m_edcCanvas, L.xDivision, m_edcLine.Width(), m_edcLine.Height(), m_edcLine, 0);
    if (m_edcAmPm.IsValid()) {
        const int fh = m_edcAmPm.Height();
        Blend(m_edcCanvas, L.xAmPm, L.cxAmPm, fh, m_edcAmPm, hour >= 12 ? fh : 0);
    }
    if (m_edcTime.IsValid()) {
        // 0 becomes 12, 12 stays and 15 becomes 3.
        int h12 = hour > 12 ? hour - 12 : hour;
        if (h12 == 0) h12 = 12;
        // At 15:07 the frames are 0, 3, 10, 0, 7, shown as 03:07 with the leading zero.
        const int frames[5] = {h12 / 10, h12 % 10, kColonFrame, minute / 10, minute % 10};
        const int fh = m_edcTime.Height();
        for (int i = 0; i < 5; ++i) Blend(m_edcCanvas, L.xClock[i], L.cxClock[i], fh, m_edcTime, frames[i] * fh);
    }

    if (!m_hWnd) return;
    if (HDC dc = ::GetDC(m_hWnd)) {
        ::BitBlt(dc, 0, 0, w, h, m_edcCanvas.m_hDC, 0, 0, SRCCOPY);
        ::ReleaseDC(m_hWnd, dc);
    }
}

void CUIndicator::ReleaseIndicator() {
    // LoadImages starts the clock again if the strip is reused.
    if (m_hWnd) KillTimer(INDICATOR_CLOCK_TIMER);
    ReleaseImages();
}

void CUIndicator::ReleaseImages() {
    for (CEDC* edc : {&m_edcTime, &m_edcAmPm, &m_edcCanvas, &m_edcSpeaker, &m_edcOnOff, &m_edcLine})
        if (edc->m_pEDC) edc->DeleteEDC();
}

void CUIndicator::OnPaint() {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a canvas; otherwise the region stays invalid and
    // WM_PAINT keeps coming.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcCanvas.IsValid())
        ::BitBlt(dc, 0, 0, m_edcCanvas.Width(), m_edcCanvas.Height(), m_edcCanvas.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

void CUIndicator::OnTimer(UINT_PTR id) {
    if (id == INDICATOR_CLOCK_TIMER) {
        ::GetLocalTime(&m_info.st);
        DrawIndicator();
    }
    CWnd::OnTimer(id);
}

// Claims the background as erased, which avoids a flash before the canvas is copied.
BOOL CUIndicator::OnEraseBkgnd(CDC*) { return TRUE; }
