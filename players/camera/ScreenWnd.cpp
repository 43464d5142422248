// CScreenWnd: the video area, its views, and the video port's start, replay and stop through DirectDraw.
#include "players/camera/ScreenWnd.h"

#include <cstring>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/cstring.h"
#include "players/camera/CamvistaDefs.h"
#include "players/camera/CamvistaLogic.h"
#include "players/camera/LineIn.h"
#include "players/camera/VolumeWnd.h"
#include "players/common/SkinImage.h"

// Paints the video area from an off-screen picture and shows the camera's video through a
// DirectDraw overlay fed by a video port. OnCreate finds DirectDrawCreate, without which
// StartVideo gives up. StartVideo builds the chain from the DirectDraw object to the visible
// overlay and keeps it in this one process-wide structure. Replay reuses that chain for a new
// rectangle and falls back to StartVideo when a part is absent or a call fails. StopVideo and Fail
// take it down through ReleaseDirectDraw.
CamDirectDraw g_camDD;

namespace {

void DefaultMessageBox(HWND owner, LPCWSTR text) { ::MessageBoxW(owner, text, nullptr, MB_OK); }
// Error boxes go through this pointer so that they can be redirected; SetScreenMessageBox with
// null puts the default back.
ScreenMessageBoxFn g_messageBox = DefaultMessageBox;

template <class T>
void ReleaseOne(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// DDENUMRET_OK keeps the enumeration going, so with several ports the last one reported is the one
// StartVideo uses.
HRESULT EnumPortCallback(DDVIDEOPORTCAPS* caps, void* context) {
    auto* dd = static_cast<CamDirectDraw*>(context);
    std::memcpy(&dd->portCaps, caps, sizeof(DDVIDEOPORTCAPS));
    dd->maxWidth = caps->dwMaxWidth;
    dd->maxHeight = caps->dwMaxHeight;
    NKDbgPrintfW(u"[AVIN] Got video port %d: max width %d; max height %d; CAPS 0x%x; FX 0x%x\r\n",
                 static_cast<int>(caps->dwVideoPortID), static_cast<int>(caps->dwMaxWidth), static_cast<int>(caps->dwMaxHeight),
                 caps->dwCaps, caps->dwFX);
    return DDENUMRET_OK;
}

}  // namespace

void SetScreenMessageBox(ScreenMessageBoxFn fn) { g_messageBox = fn ? fn : DefaultMessageBox; }

BOOL IsInputSignal() {
    // An absent registry value leaves 1, which counts as a signal being there.
    DWORD v = 1;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"InputSignal", &v, 1);
    return v != 0;
}

IMPLEMENT_DYNAMIC(CScreenWnd, CWnd)

BEGIN_MESSAGE_MAP(CScreenWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONUP()
    ON_COMMAND(IDC_CAM_REARCLOSE, OnCloseButton)
END_MESSAGE_MAP()

CScreenWnd::~CScreenWnd() {
    // The overlay is hidden and the DirectDraw objects are released while the window they were set
    // up with still exists.
    ReleaseDirectDraw();
    if (m_hWnd) CWnd::DestroyWindow();
}

BOOL CScreenWnd::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style &= ~WS_BORDER;
    return CWnd::PreCreateWindow(cs);
}

int CScreenWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    m_bVideo = TRUE;
    m_nInterface = 1;
    m_bOverlay = TRUE;
    m_bVideoPlay = FALSE;
    m_pDirectDrawCreate = nullptr;
    CreateBackground();
    // The library handle is kept, so creating the window again does not load it a second time.
    if (!m_hDDraw) m_hDDraw = ::LoadLibraryW(u"ddraw.dll");
    if (!m_hDDraw) {
        NKDbgPrintfW(u"[AV-IN]Don't support DirectDraw!\r\n");
        m_bVideo = FALSE;
        // Returning 0 keeps the window: without DirectDraw it still paints its black picture, and
        // StartVideo returns FALSE.
        return 0;
    }
    m_pDirectDrawCreate = reinterpret_cast<LPDIRECTDRAWCREATE>(::GetProcAddress(m_hDDraw, "DirectDrawCreate"));
    if (!m_pDirectDrawCreate) {
        NKDbgPrintfW(u"[AV-IN]Could not Get DirectDrawCreate function!\r\n");
        m_bVideo = FALSE;
    }
    return 0;
}

void CScreenWnd::CreateBackground() {
    HDC dc = ::GetDC(m_hWnd);
    // The picture has full-screen size, so the same bitmap serves the 772 x 319 view and the 800 x
    // 480 view.
    m_edcBg.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edcBg.FillSolidRect(RGB(0, 0, 0));
    // The close button exists in an auto-run alone, and the handle test keeps a second call from
    // creating it again.
    if (cam::g_bAutoRun && !m_btnClose.m_hWnd) {
        static std::vector<std::unique_ptr<CEDC>> images;  // the close button's picture, for the process
        const RECT rc{741, 7, 791, 57};
        skinimg::AddButtonImage(m_btnClose, images, u"\\ResidentFlash\\Common\\Top_Close_BT.png", RECT{0, 0, 50, 50});
        m_btnClose.Create(0, &rc, this, IDC_CAM_REARCLOSE, m_edcBg.m_hDC);
    }
}

void CScreenWnd::ReleaseBackground() { m_edcBg.DeleteEDC(); }

void CScreenWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBg.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBg.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// OnPaint copies over the whole area, so erasing first would just make it flicker.
BOOL CScreenWnd::OnEraseBkgnd(CDC*) { return TRUE; }

RECT CScreenWnd::GetVideoRect(int mode) {
    // Without a window the rectangle stays zero and the result is empty. The coordinates are
    // screen coordinates, as the overlay's target needs them.
    RECT rc{};
    if (m_hWnd) ::GetWindowRect(m_hWnd, &rc);
    return cam::VideoRectFor(mode, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

void CScreenWnd::SetFullScreen(int n) {
    // Values other than 0 and 1 are ignored before the state changes or a message goes out.
    if (n != 0 && n != 1) return;
    m_nFullScreen = n;
    if (!cam::g_bAutoRun) ::PostMessageW(HWND_BROADCAST, WM_TDMB_TBT, n == 1 ? 4 : 0, 0);
    else NKDbgPrintfW(u"SKIP WM_TDMB_TBT MSG\r\n");
    // The state and the broadcast come first, so they take effect even before the window exists.
    if (!m_hWnd) return;
    if (n == 1) ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 800, 480, SWP_SHOWWINDOW);
    else ::SetWindowPos(m_hWnd, HWND_BOTTOM, 14, 82, 772, 319, SWP_SHOWWINDOW);
}

void CScreenWnd::DrawColorKey() {
    if (!m_edcBg.IsValid()) return;
    if (m_bOverlay) {
        RECT r = GetVideoRect(m_nScreenMode);
        const int w = (r.right - r.left) & ~3, h = (r.bottom - r.top) & ~3;
        NKDbgPrintfW(u"DrawColorKey[%d][%d][%d][%d]\r\n", static_cast<int>(r.left), static_cast<int>(r.top), w, h);
        // The overlay works in screen coordinates but the picture in client ones. In the normal
        // view with mode 2, (14, 82) becomes (0, 0) and the key area is 772 x 316.
        POINT p{r.left, r.top};
        ::ScreenToClient(m_hWnd, &p);
        RECT client{p.x, p.y, p.x + w, p.y + h};
        // Black goes over the whole picture first, so the bars beside a 4:3 or 16:9 area hold
        // nothing from an earlier mode.
        m_edcBg.FillSolidRect(RGB(0, 0, 0));
        m_edcBg.FillSolidRect(&client, cam::kColorKey);
    } else {
        m_edcBg.FillSolidRect(RGB(0, 0, 0));
    }
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

BOOL CScreenWnd::DrawBG() {
    if (!m_edcBg.IsValid()) return FALSE;
    NKDbgPrintfW(u"DrawBG\r\n");
    m_edcBg.FillSolidRect(RGB(0, 0, 0));
    // UpdateWindow paints the black at once, before the caller goes on to resize the window or
    // stop the video; DrawColorKey leaves its painting to the next WM_PAINT.
    if (m_hWnd) {
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        ::UpdateWindow(m_hWnd);
    }
    return TRUE;
}

void CScreenWnd::OnLButtonUp(UINT flags, CPoint pt) {
    if (cam::g_bAutoRun) {
        NKDbgPrintfW(u"CScreenWnd::OnLButtonUp()  theApp.m_bAutoRun return\r\n");
        return;
    }
    ToggleFullScreen();
    CWnd::OnLButtonUp(flags, pt);
}

void CScreenWnd::ToggleFullScreen() {
    if (m_pVolumeWnd && m_pVolumeWnd->IsShown()) m_pVolumeWnd->HideWnd();
    DrawBG();
    // Without a signal the size stays as it was; the tap just hides the volume window and blanks
    // the picture.
    if (!IsInputSignal()) return;
    HWND main = ::GetParent(m_hWnd);
    const int next = m_nFullScreen ? 0 : 1;
    m_nFullScreen = next;
    SetFullScreen(next);
    // The rectangle has to be read after SetFullScreen has moved the window, or the video would be
    // fitted to the old size.
    const RECT r = GetVideoRect(m_nScreenMode);
    if (Replay(r.left, r.top, r.right, r.bottom)) {
        DrawColorKey();
        if (m_pVolumeWnd) m_pVolumeWnd->ApplyVolume(m_pVolumeWnd->m_nLevel);
    }
    if (main) ::PostMessageW(main, next ? WM_CAM_FOCUS_FULL : WM_CAM_FOCUS_VIDEO, 0, 0);
}

void CScreenWnd::OnCloseButton() {
    // The event is opened, not created, so nothing is signalled when no other program has made it.
    // The close request to the owner is posted either way.
    if (HANDLE after = ::OpenEventW(EVENT_ALL_ACCESS, FALSE, hu::ipc::kEventAfterRearCam)) {
        NKDbgPrintfW(u"Set hAfterRearEvent\r\n");
        ::SetEvent(after);
        ::CloseHandle(after);
    }
    if (m_hOwner) ::PostMessageW(m_hOwner, WM_CLOSE, 0, 0);
}

// ---- the video port ----

BOOL CScreenWnd::Fail(LPCWSTR box) {
    // The chain is released before the box appears, so a half-built overlay does not stay up while
    // the user reads it. A null text fails without a box.
    ReleaseDirectDraw();
    if (box) g_messageBox(m_hWnd, box);
    return FALSE;
}

BOOL CScreenWnd::StartVideo(int left, int top, int right, int bottom) {
    m_nX = left;
    m_nY = top;
    m_nWidth = right - left;
    m_nHeight = bottom - top;
    if (!m_pDirectDrawCreate) {
        NKDbgPrintfW(u"[AVIN] m_pDirectDrawCreate == NULL\r\n");
        return FALSE;
    }
    // An earlier chain is dropped first, because the code below writes new pointers into the same
    // structure.
    ReleaseDirectDraw();
    if (!m_bVideo) {
        NKDbgPrintfW(u"[AVIN] !m_bVideo\r\n");
        return FALSE;
    }
    CamDirectDraw& d = g_camDD;
    HRESULT hr = m_pDirectDrawCreate(nullptr, &d.dd, nullptr);
    if (FAILED(hr)) {
        NKDbgPrintfW(u"DirectDrawCreate FAILED(%#x)\r\n", static_cast<unsigned>(hr));
        return FALSE;
    }
    hr = d.dd->QueryInterface(IID_IDDVideoPortContainer, reinterpret_cast<void**>(&d.container));
    if (FAILED(hr)) {
        NKDbgPrintfW(u"[AVIN] QueryInterface(IID_IDDVideoPortContainer) FAILED(%#x)\r\n", static_cast<unsigned>(hr));
        return FALSE;
    }
    d.dd->SetCooperativeLevel(m_hWnd, 0);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = 0x440;
    hr = d.dd->CreateSurface(&desc, &d.primary, nullptr);
    if (FAILED(hr)) {
        NKDbgPrintfW(u"[AVIN] Create primary surface FAILED(%#x)\r\n", static_cast<unsigned>(hr));
        return Fail(nullptr);
    }
    // The callback fills portCaps, maxWidth and maxHeight, which the port's description below
    // depends on.
    hr = d.container->EnumVideoPorts(0, nullptr, &d, EnumPortCallback);
    if (FAILED(hr)) {
        NKDbgPrintfW(u"[AVIN] EnumVideoPorts FAILED(%#x)\r\n", static_cast<unsigned>(hr));
        return Fail(nullptr);
    }
    DDVIDEOPORTCONNECT connect[4]{};
    for (auto& c : connect) c.dwSize = sizeof c;
    DWORD count = 4;
    hr = d.container->GetVideoPortConnectInfo(d.portCaps.dwVideoPortID, &count, connect);
    // DDERR_MOREDATA means there are more entries than the four that fit. It is accepted, and the
    // loop's own limit of 4 keeps it inside the array.
    if (FAILED(hr) && hr != DDERR_MOREDATA) {
        NKDbgPrintfW(u"[AVIN] GetVideoPortConnectInfo FAILED(%#x)\r\n", static_cast<unsigned>(hr));
        return Fail(nullptr);
    }
    const DDVIDEOPORTCONNECT* chosen = nullptr;
    // The first CCIR656 connection wins; without one the start fails.
    for (DWORD i = 0; i < count && i < 4 && !chosen; ++i)
        if (std::memcmp(&connect[i].guidTypeID, &DDVPTYPE_CCIR656, sizeof(GUID)) == 0) chosen = &connect[i];
    if (!chosen) return Fail(u"Get connect Interface mode");
    DDVIDEOPORTDESC vp{};
    vp.dwSize = sizeof vp;
    vp.dwFieldWidth = d.maxWidth;
    vp.dwVBIWidth = 0;
    vp.dwFieldHeight = d.maxHeight;
    vp.dwMicrosecondsPerField = 16000;
    vp.dwMaxPixelsPerSecond = 3456000;
    vp.dwVideoPortID = d.portCaps.dwVideoPortID;
    vp.VideoPortType = *chosen;
    hr = d.container->CreateVideoPort(DDVPCREATE_VIDEOONLY, &vp, &d.port, nullptr);
    if (FAILED(hr)) return Fail(u"[AVIN] Create video port FAILED");
    count = 4;
    // DirectDraw expects dwSize to be filled in before it writes to a structure.
    for (auto& f : d.inputFormats) f.dwSize = sizeof f;
    hr = d.port->GetInputFormats(&count, d.inputFormats, DDVPFORMAT_VIDEO);
    if (FAILED(hr)) return Fail(u"[AVIN] Get input formats FAILED");
    const DDPIXELFORMAT* input = nullptr;
    for (DWORD i = 0; i < count && i < 4 && !input; ++i)
        if (d.inputFormats[i].dwFourCC == FOURCC_UYVY) input = &d.inputFormats[i];
    if (!input) return Fail(u"Could not Get appropriate input pixelformat");
    // Copied into the global structure because d.info keeps a pointer to it, which Replay uses
    // again after this method has returned.
    d.chosenInput = *input;
    DDPIXELFORMAT outputs[6]{};
    count = 6;
    hr = d.port->GetOutputFormats(&d.chosenInput, &count, outputs, DDVPFORMAT_VIDEO);
    if (FAILED(hr)) return Fail(u"[AVIN] Get input formats FAILED");
    // The port must be able to deliver 5-6-5 RGB, since the overlay surface below is created with
    // the same three masks.
    bool rgb565 = false;
    for (DWORD i = 0; i < count && i < 6 && !rgb565; ++i)
        rgb565 = (outputs[i].dwFlags & DDPF_RGB) && outputs[i].dwRBitMask == 0xF800 && outputs[i].dwGBitMask == 0x07E0 &&
                 outputs[i].dwBBitMask == 0x001F;
    if (!rgb565) return Fail(u"[AVIN] Could not Get appropriate Output pixelformat");
    d.caps = DDCAPS{};
    d.caps.dwSize = sizeof(DDCAPS);
    hr = d.dd->GetCaps(&d.caps, nullptr);
    if (FAILED(hr)) return Fail(u"[AVIN] GetCaps FAILED");
    if (!(d.caps.ddsCaps.dwCaps & DDSCAPS_OVERLAY)) return Fail(u"[AVIN] Overlays are not supported in hardware!");
    if (d.caps.dwAlignSizeDest != 0) {
        g_messageBox(m_hWnd, u"[AVIN] g_ddcaps.dwAlignSizeDest is not 0.");
        const int a = static_cast<int>(d.caps.dwAlignSizeDest);
        // Rounds the width up to the next multiple: with an alignment of 16, 772 becomes 787 / 16
        // * 16 = 784.
        m_nWidth = (m_nWidth + a - 1) / a * a;
    }
    DDSURFACEDESC ov{};
    ov.dwSize = sizeof ov;
    ov.dwFlags = 0x1027;
    // The surface takes the size of the window in the current view, not that of the fitted video
    // rectangle.
    ov.dwHeight = m_nFullScreen ? 480 : 319;
    ov.dwWidth = m_nFullScreen ? 800 : 772;
    ov.dwBackBufferCount = 2;
    ov.ddpfPixelFormat = DDPIXELFORMAT{32, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
    ov.ddsCaps.dwCaps = 0x514;
    hr = d.dd->CreateSurface(&ov, &d.overlay, nullptr);
    if (FAILED(hr)) return Fail(u"[AVIN] Create Overlay surface failed");
    // From here the port writes its fields into the overlay surface; this has to be set before the
    // port starts.
    hr = d.port->SetTargetSurface(d.overlay, DDVPTARGET_VIDEO);
    if (FAILED(hr)) return Fail(u"[AVIN] Set target surface FAILED");
    d.colorControl = DDCOLORCONTROL{};
    d.colorControl.dwSize = sizeof(DDCOLORCONTROL);
    hr = d.port->GetColorControls(&d.colorControl);
    if (FAILED(hr)) return Fail(u"[AVIN] Get color controls FAILED");
    d.info = DDVIDEOPORTINFO{};
    d.info.dwSize = sizeof(DDVIDEOPORTINFO);
    d.info.dwOriginX = 0;
    d.info.dwOriginY = 0;
    d.info.dwVPFlags = DDVP_CROP | DDVP_PRESCALE;
    // Cuts 8 pixels off both sides: a maximum width of 720 would leave columns 8 to 712 and 240
    // lines.
    d.info.rCrop = RECT{8, 0, static_cast<LONG>(d.maxWidth) - 8, 240};
    // The port scales the field to the size of the target rectangle. Source and destination of the
    // overlay are therefore equally large, and the overlay itself does not stretch.
    d.info.dwPrescaleWidth = static_cast<DWORD>(m_nWidth);
    d.info.dwPrescaleHeight = static_cast<DWORD>(m_nHeight);
    d.info.lpddpfInputFormat = &d.chosenInput;
    d.info.dwVBIHeight = 8;
    NKDbgPrintfW(u"[AVIN] StartVideo !!!\r\n");
    hr = d.port->StartVideo(&d.info);
    if (FAILED(hr)) {
        CString text;
        text.Format(u"[AVIN] Start video FAILED %x!", static_cast<unsigned>(hr));
        return Fail(text);
    }
    RECT src{0, 0, m_nWidth, m_nHeight};
    RECT dst{m_nX, m_nY, m_nX + m_nWidth, m_nY + m_nHeight};
    hr = d.overlay->UpdateOverlay(&src, d.primary, &dst, DDOVER_SHOW, nullptr);
    if (FAILED(hr)) return Fail(u"[AVIN] Update Overlay FAILED");
    // Set after the last step that can fail, so callers that test it see TRUE for a finished
    // start.
    m_bVideoPlay = TRUE;
    return TRUE;
}

BOOL CScreenWnd::Replay(int left, int top, int right, int bottom) {
    m_nX = left;
    m_nY = top;
    m_nWidth = right - left;
    m_nHeight = bottom - top;
    CamDirectDraw& d = g_camDD;
    // These three tests catch a chain that was not built or has been released; StartVideo then
    // builds a new one for the same rectangle.
    if (!m_pDirectDrawCreate) {
        NKDbgPrintfW(u"[AVIN] Replay Error m_pDirectDrawCreate == NULL\r\n");
        return StartVideo(left, top, right, bottom);
    }
    if (!d.dd) {
        NKDbgPrintfW(u"[AVIN] Replay Error g_pDD == NULL\r\n");
        return StartVideo(left, top, right, bottom);
    }
    if (!d.overlay || !d.port) {
        NKDbgPrintfW(u"[AVIN] Replay Error <g_pDDSOverlay == NULL>\r\n");
        return StartVideo(left, top, right, bottom);
    }
    // Just the origin and the scaled size are written; crop, flags and input format remain from
    // the last StartVideo.
    d.info.dwOriginX = 0;
    d.info.dwOriginY = 0;
    d.info.dwPrescaleWidth = static_cast<DWORD>(m_nWidth);
    d.info.dwPrescaleHeight = static_cast<DWORD>(m_nHeight);
    HRESULT hr = d.port->StartVideo(&d.info);
    // A chain that refuses the new values is not repaired: StartVideo releases it and starts from
    // the beginning.
    if (FAILED(hr)) {
        NKDbgPrintfW(u"[AVIN] ReStart video FAILED(%#x)\r\n", static_cast<unsigned>(hr));
        return StartVideo(left, top, right, bottom);
    }
    RECT src{0, 0, m_nWidth, m_nHeight};
    RECT dst{m_nX, m_nY, m_nX + m_nWidth, m_nY + m_nHeight};
    hr = d.overlay->UpdateOverlay(&src, d.primary, &dst, DDOVER_SHOW, nullptr);
    if (FAILED(hr)) {
        NKDbgPrintfW(u"[AVIN] Replay UpdateOverlay FAILED(%#x)\r\n", static_cast<unsigned>(hr));
        return StartVideo(left, top, right, bottom);
    }
    NKDbgPrintfW(u"Replay UpdateOverlay !!!\r\n");
    m_bVideoPlay = TRUE;
    return TRUE;
}

BOOL CScreenWnd::StopVideo() {
    DrawBG();
    NKDbgPrintfW(u"STOP Video !!!\r\n");
    // With no port there is nothing to stop, but the release and the line input's switch-off below
    // still run.
    if (g_camDD.port) {
        HRESULT hr = g_camDD.port->StopVideo();
        if (FAILED(hr)) {
            NKDbgPrintfW(u"[AVIN] Stop Video FAILED(%#x)\r\n", static_cast<unsigned>(hr));
            g_messageBox(m_hWnd, u"[AVIN] Stop Video FAILED");
            // A refused stop returns before the release, so the DirectDraw objects, the line input
            // and m_bVideoPlay stay as they were.
            return FALSE;
        }
    }
    ReleaseDirectDraw();
    SetLineIn(FALSE);
    m_bVideoPlay = FALSE;
    return TRUE;
}

void CScreenWnd::ReleaseDirectDraw() {
    CamDirectDraw& d = g_camDD;
    // The port goes first because it writes into the overlay. The calls accept a partly built
    // chain, as Fail leaves it at any step of StartVideo.
    ReleaseOne(d.port);
    ReleaseOne(d.container);
    if (d.overlay) {
        // Hiding needs both surfaces, so it comes before either is released.
        if (d.primary) d.overlay->UpdateOverlay(nullptr, d.primary, nullptr, DDOVER_HIDE, nullptr);
        ReleaseOne(d.overlay);
    }
    ReleaseOne(d.primary);
    // The DirectDraw object that created the surfaces is released last.
    ReleaseOne(d.dd);
    m_bVideoPlay = FALSE;
}
