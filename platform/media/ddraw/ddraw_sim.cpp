// \Windows\ddraw.dll: DirectDraw with the capture input's one video port (see platform/media/ddraw.h).
// The port's picture comes from the capture pipeline and goes to the window server's overlay plane
// where its overlay surface was shown with UpdateOverlay.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/devices/capture_input.h"
#include "platform/core/handles.h"
#include "platform/media/ddraw.h"
#include "platform/media/ddraw/capture_pipeline.h"
#include "platform/media/log.h"
#include "platform/windowing/control.h"
#include "platform/windowing/overlay.h"

namespace {

using wce::media::Log;

// Implements the DirectDraw objects an application uses to show captured video: DirectDrawCreate
// gives a DirectDraw, which makes surfaces and, through QueryInterface, the container that creates
// the video port. StartVideo runs the capture pipeline, whose frames reach the target surface's
// Present on a streaming thread and go on to the overlay plane while UpdateOverlay has it shown.
// The target must be set before StartVideo. A process-wide hook, read under its own lock, makes
// chosen steps fail or changes what is reported, and a global count tracks live objects.
constexpr std::uint16_t kColorKey565 = 0xF81F;
// The height is in field lines: StartVideo doubles it, so 240 gives a 480-line picture.
constexpr DWORD kMaxFieldW = 720, kMaxFieldH = 240;

std::mutex g_hookMu;
DDrawSimHook g_hook{};
std::atomic<LONG> g_live{0};

// Returns a copy, so a caller that needs several fields should call once and keep the result; a
// new hook may be set between two calls.
DDrawSimHook Hook() {
    std::lock_guard lk(g_hookMu);
    return g_hook;
}
// The hook holds one step number, so a single step fails at a time. Most callers ask after
// checking their arguments, so bad arguments still get their own error.
bool Fails(DWORD step) { return Hook().failStep == step; }

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Reference counting shared by every object.
template <class Iface>
class Object : public Iface {
public:
    Object() { ++g_live; }
    virtual ~Object() { --g_live; }
    // Refuses all interfaces, and clears the output so the caller is not left with a stale
    // pointer. DirectDraw overrides this for the port container.
    HRESULT QueryInterface(REFIID, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because the object may be gone by the return.
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

private:
    // Starts at one: the creator owns the first reference, and the code that hands out a new
    // object does not call AddRef.
    std::atomic<ULONG> refs_{1};
};

// The leading 32 is the structure's size in bytes, which CreateSurface compares with sizeof. The
// masks give 5, 6 and 5 bits, 16 in all.
DDPIXELFORMAT Rgb565() { return {32, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0}; }
DDPIXELFORMAT FourCC(DWORD code) { return {32, DDPF_FOURCC, code, 16, 0, 0, 0, 0}; }

// A surface: the primary (nothing of its own) or the overlay, which shows the port's frames on the
// overlay plane while UpdateOverlay has it shown.
class Surface : public Object<IDirectDrawSurface> {
public:
    explicit Surface(bool overlay, DWORD width, DWORD height) : overlay_(overlay), width_(width), height_(height) {}
    // Releasing the last reference to a shown overlay also gives the plane back.
    ~Surface() override { Hide(); }

    bool IsOverlay() const { return overlay_; }

    HRESULT UpdateOverlay(RECT* srcRect, IDirectDrawSurface* dest, RECT* destRect, DWORD flags, void*) override {
        if (!overlay_ || !dest) return DDERR_INVALIDPARAMS;
        // Hide is tested before show, so it wins when both flags are set, and it needs no
        // destination rectangle.
        if (flags & DDOVER_HIDE) {
            Hide();
            return DD_OK;
        }
        if (!(flags & DDOVER_SHOW)) return DDERR_INVALIDPARAMS;
        if (!destRect || destRect->right <= destRect->left || destRect->bottom <= destRect->top) return DDERR_INVALIDPARAMS;
        // A null source rectangle is accepted. Otherwise only its size counts: on a surface 320
        // wide, a rectangle from 0 to 321 is refused.
        if (srcRect && (srcRect->right - srcRect->left > static_cast<LONG>(width_) ||
                        srcRect->bottom - srcRect->top > static_cast<LONG>(height_)))
            return DDERR_INVALIDPARAMS;
        if (Fails(DDSIM_FAIL_UPDATE)) return DDERR_GENERIC;
        std::lock_guard lk(mu_);
        // The state below changes only once the plane is taken, so a failed call leaves the
        // previous shown state and rectangle as they were.
        if (!wce::wm::SetOverlayPlane(true, *destRect, kColorKey565)) {
            Log("ddraw: the overlay plane cannot be taken (error %u)", static_cast<unsigned>(GetLastError()));
            return DDERR_CURRENTLYNOTAVAIL;
        }
        shown_ = true;
        dest_ = *destRect;
        Publish();
        return DD_OK;
    }

    // A frame of the port (its streaming thread).
    void Present(const std::uint16_t* px, int w, int h, int stride) {
        // Hide takes the same lock, so no frame reaches the plane after Hide has returned, until
        // the overlay is shown again.
        std::lock_guard lk(mu_);
        if (!shown_) return;
        // Only frames the window server accepts are counted.
        if (wce::wm::SetOverlayFrame(px, w, h, stride)) ++frames_;
        // Publishes at counts 1, 9, 17 and so on: the first frame is reported at once, later ones
        // in steps of eight.
        if (frames_ % 8 == 1) Publish();
    }

    void ResetFrames() {
        std::lock_guard lk(mu_);
        frames_ = 0;
        Publish();
    }
    std::uint32_t Frames() {
        std::lock_guard lk(mu_);
        return frames_;
    }
    void SetPortRunning(bool on) {
        std::lock_guard lk(mu_);
        portRunning_ = on;
        Publish();
    }

private:
    // Does nothing when the overlay is not shown, so the destructor may call it for the primary
    // surface too.
    void Hide() {
        std::lock_guard lk(mu_);
        if (!shown_) return;
        wce::wm::SetOverlayPlane(false, dest_, kColorKey565);
        shown_ = false;
        Publish();
    }
    // The caller must hold mu_. The port is reported as active only while it runs and the overlay
    // is shown; a hidden overlay gives an empty rectangle.
    void Publish() {
        RECT r = shown_ ? dest_ : RECT{0, 0, 0, 0};
        wce::dev::PublishCapturePort(portRunning_ && shown_, r, frames_);
    }

    const bool overlay_;
    const DWORD width_, height_;
    // Guards the fields below, which the application's calls and the streaming thread share.
    std::mutex mu_;
    bool shown_ = false;
    bool portRunning_ = false;
    RECT dest_{};
    std::uint32_t frames_ = 0;
};

// Holds one reference to its target surface and owns the pipeline that feeds it.
class VideoPort : public Object<IDirectDrawVideoPort> {
public:
    explicit VideoPort(const DDVIDEOPORTDESC& desc) : desc_(desc) {}
    ~VideoPort() override {
        // The pipeline stops first because its callback reaches the surface through a plain
        // pointer that holds no reference.
        pipeline_.Stop();
        if (target_) {
            target_->SetPortRunning(false);
            target_->Release();
        }
    }

    HRESULT GetInputFormats(DWORD* count, DDPIXELFORMAT* formats, DWORD flags) override {
        if (!count || !(flags & DDVPFORMAT_VIDEO)) return DDERR_INVALIDPARAMS;
        if (Fails(DDSIM_FAIL_INPUTFORMATS)) return DDERR_GENERIC;
        // With noUyvy set, the list still has two entries but lacks the one input format that
        // StartVideo accepts.
        const DDPIXELFORMAT mine[2] = {FourCC(Hook().noUyvy ? FOURCC_YV12 : FOURCC_UYVY), FourCC(FOURCC_YUY2)};
        return Give(mine, 2, count, formats);
    }

    HRESULT GetOutputFormats(DDPIXELFORMAT* input, DWORD* count, DDPIXELFORMAT* formats, DWORD flags) override {
        if (!input || !count || !(flags & DDVPFORMAT_VIDEO)) return DDERR_INVALIDPARAMS;
        if (Fails(DDSIM_FAIL_OUTPUTFORMATS)) return DDERR_GENERIC;
        if (!(input->dwFlags & DDPF_FOURCC) || input->dwFourCC != FOURCC_UYVY) return DDERR_INVALIDPIXELFORMAT;
        DDPIXELFORMAT out = Rgb565();
        // The replacement has 5 bits for each colour, a layout that CreateSurface refuses for an
        // overlay.
        if (Hook().noRgb565) out = {32, DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0};
        return Give(&out, 1, count, formats);
    }

    HRESULT SetTargetSurface(IDirectDrawSurface* surface, DWORD flags) override {
        // The cast relies on the surface having come from this module's CreateSurface.
        auto* s = static_cast<Surface*>(surface);
        if (!s || !s->IsOverlay() || !(flags & DDVPTARGET_VIDEO)) return DDERR_INVALIDPARAMS;
        if (Fails(DDSIM_FAIL_TARGET)) return DDERR_GENERIC;
        // Taking the new reference before dropping the old one keeps the surface alive when the
        // same one is set again.
        s->AddRef();
        if (target_) target_->Release();
        target_ = s;
        return DD_OK;
    }

    HRESULT GetColorControls(DDCOLORCONTROL* c) override {
        if (!c || c->dwSize != sizeof(DDCOLORCONTROL)) return DDERR_INVALIDPARAMS;
        if (Fails(DDSIM_FAIL_COLOR)) return DDERR_GENERIC;
        *c = DDCOLORCONTROL{sizeof(DDCOLORCONTROL), 0x7F, 750, 10000, 0, 10000, 5, 1, 1};
        return DD_OK;
    }

    HRESULT StartVideo(DDVIDEOPORTINFO* info) override {
        if (!info || info->dwSize != sizeof(DDVIDEOPORTINFO) || !info->lpddpfInputFormat) return DDERR_INVALIDPARAMS;
        if (info->lpddpfInputFormat->dwFourCC != FOURCC_UYVY) return DDERR_INVALIDPIXELFORMAT;
        if (!target_) return DDERR_INVALIDPARAMS;
        // Without prescaling the output is as wide as the field and twice its height: 720 x 240
        // gives 720 x 480.
        DWORD w = desc_.dwFieldWidth, h = desc_.dwFieldHeight * 2;
        if (info->dwVPFlags & DDVP_PRESCALE) {
            w = info->dwPrescaleWidth;
            h = info->dwPrescaleHeight;
        }
        // The limits match the largest overlay that CreateSurface makes.
        if (w == 0 || h == 0 || w > 800 || h > 480) return DDERR_INVALIDPARAMS;
        if (Fails(DDSIM_FAIL_START)) return DDERR_GENERIC;
        // The crop stays in field lines; the pipeline does the doubling.
        RECT crop{0, 0, static_cast<LONG>(desc_.dwFieldWidth), static_cast<LONG>(desc_.dwFieldHeight)};
        if (info->dwVPFlags & DDVP_CROP) crop = info->rCrop;
        Surface* target = target_;
        // The count is cleared before the pipeline starts, so the first frames of this run are not
        // lost from it.
        target->ResetFrames();
        // Start also succeeds when the source itself cannot play, so StartVideo then returns DD_OK
        // and no picture follows.
        if (!pipeline_.Start(crop, static_cast<int>(w), static_cast<int>(h), Hook().unpaced,
                             [target](const std::uint16_t* px, int fw, int fh, int stride) { target->Present(px, fw, fh, stride); })) {
            Log("ddraw: the capture input cannot start");
            return DDERR_GENERIC;
        }
        target->SetPortRunning(true);
        return DD_OK;
    }

    HRESULT StopVideo() override {
        // A simulated failure returns before anything is stopped, so the port goes on running.
        if (Fails(DDSIM_FAIL_STOP)) return DDERR_GENERIC;
        // Called with no surface lock held: stopping waits for the streaming thread, which may
        // itself be waiting for that lock in Present.
        pipeline_.Stop();
        if (target_) target_->SetPortRunning(false);
        return DD_OK;
    }

private:
    // Without an array the call only reports how many entries there are. With one, count is the
    // capacity on entry and the number written on return: two formats and a capacity of 1 give one
    // entry, count 1 and DDERR_MOREDATA.
    static HRESULT Give(const DDPIXELFORMAT* mine, DWORD n, DWORD* count, DDPIXELFORMAT* formats) {
        if (!formats) {
            *count = n;
            return DD_OK;
        }
        const DWORD k = std::min(*count, n);
        for (DWORD i = 0; i < k; ++i) formats[i] = mine[i];
        *count = k;
        return k < n ? DDERR_MOREDATA : DD_OK;
    }

    DDVIDEOPORTDESC desc_;
    Surface* target_ = nullptr;
    wce::ddsim::CapturePipeline pipeline_;
};

class Container : public Object<IDDVideoPortContainer> {
public:
    HRESULT CreateVideoPort(DWORD flags, DDVIDEOPORTDESC* desc, IDirectDrawVideoPort** port, IUnknown*) override {
        if (!port) return DDERR_INVALIDPARAMS;
        *port = nullptr;
        if (!desc || desc->dwSize != sizeof(DDVIDEOPORTDESC) || !(flags & DDVPCREATE_VIDEOONLY)) return DDERR_INVALIDPARAMS;
        // Port 0 is the only one, and it takes only the CCIR656 connection. The port copies the
        // description, so the caller need not keep it.
        if (desc->dwVideoPortID != 0 || desc->dwFieldWidth == 0 || desc->dwFieldWidth > kMaxFieldW ||
            desc->dwFieldHeight == 0 || desc->dwFieldHeight > kMaxFieldH || !SameGuid(desc->VideoPortType.guidTypeID, DDVPTYPE_CCIR656))
            return DDERR_INVALIDPARAMS;
        if (Fails(DDSIM_FAIL_CREATEPORT)) return DDERR_GENERIC;
        *port = new VideoPort(*desc);
        return DD_OK;
    }

    HRESULT EnumVideoPorts(DWORD, DDVIDEOPORTCAPS* filter, void* context, LPDDENUMVIDEOCALLBACK callback) override {
        if (!callback) return DDERR_INVALIDPARAMS;
        DDVIDEOPORTCAPS caps{};
        caps.dwSize = sizeof caps;
        caps.dwFlags = 0x7;  // max width, max height, id
        caps.dwMaxWidth = kMaxFieldW;
        caps.dwMaxHeight = kMaxFieldH;
        caps.dwVideoPortID = 0;
        caps.dwCaps = 0x2;   // non-interlaced capture of each field
        caps.dwFX = 0x141;   // crop, prescale (shrink X and Y)
        caps.dwNumAutoFlipSurfaces = 2;
        // A filter that asks for another port is no error: the call succeeds without a callback. A
        // filter of a different size is ignored.
        if (filter && filter->dwSize == sizeof caps && filter->dwVideoPortID != 0) return DD_OK;
        // The callback's result is not needed, since there is no second port to go on to.
        callback(&caps, context);
        return DD_OK;
    }

    HRESULT GetVideoPortConnectInfo(DWORD portId, DWORD* count, DDVIDEOPORTCONNECT* connect) override {
        if (portId != 0 || !count) return DDERR_INVALIDPARAMS;
        if (Fails(DDSIM_FAIL_CONNECT)) return DDERR_GENERIC;
        const DDrawSimHook hook = Hook();
        // With noCcir656 the third entry turns into a second BROOKTREE, so the count stays at
        // four.
        const GUID kinds[4] = {DDVPTYPE_E_HREFH_VREFH, DDVPTYPE_E_HREFL_VREFL,
                               hook.noCcir656 ? DDVPTYPE_BROOKTREE : DDVPTYPE_CCIR656, DDVPTYPE_BROOKTREE};
        if (!connect) {
            *count = 4;
            return DD_OK;
        }
        const DWORD k = std::min<DWORD>(*count, 4);
        for (DWORD i = 0; i < k; ++i) connect[i] = DDVIDEOPORTCONNECT{sizeof(DDVIDEOPORTCONNECT), kinds[i], 8, 0};
        *count = k;
        // The moreData hook reports DDERR_MOREDATA even when all four entries fitted; the size
        // query above is not affected.
        return k < 4 || hook.moreData ? DDERR_MOREDATA : DD_OK;
    }
};

class DirectDraw : public Object<IDirectDraw> {
public:
    // Each successful query makes a new container with its own reference count, which the caller
    // releases apart from the DirectDraw object.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (std::memcmp(&iid, &IID_IDDVideoPortContainer, sizeof(IID)) != 0) return E_NOINTERFACE;
        if (Fails(DDSIM_FAIL_CONTAINER)) return DDERR_GENERIC;
        *out = static_cast<IDDVideoPortContainer*>(new Container);
        return DD_OK;
    }

    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown*) override {
        if (!surface) return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        if (!desc || desc->dwSize != sizeof(DDSURFACEDESC) || !(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
        const DWORD caps = desc->ddsCaps.dwCaps;
        // Primary is tested first, so it wins over the overlay flag, and the size and format
        // fields are not looked at.
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            if (Fails(DDSIM_FAIL_PRIMARY)) return DDERR_GENERIC;
            *surface = new Surface(false, 800, 480);
            return DD_OK;
        }
        if (!(caps & DDSCAPS_OVERLAY)) return DDERR_INVALIDPARAMS;
        if (Hook().noOverlayCaps) return DDERR_NOOVERLAYHW;
        const DWORD need = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
        const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
        // The flags must say that all three fields are filled in before their values count. Size
        // and format errors share one return code, and only RGB565 passes.
        if ((desc->dwFlags & need) != need || desc->dwWidth == 0 || desc->dwWidth > 800 || desc->dwHeight == 0 ||
            desc->dwHeight > 480 || pf.dwSize != sizeof(DDPIXELFORMAT) || !(pf.dwFlags & DDPF_RGB) || pf.dwRGBBitCount != 16 ||
            pf.dwRBitMask != 0xF800 || pf.dwGBitMask != 0x07E0 || pf.dwBBitMask != 0x001F)
            return DDERR_INVALIDPIXELFORMAT;
        if (Fails(DDSIM_FAIL_OVERLAY)) return DDERR_GENERIC;
        *surface = new Surface(true, desc->dwWidth, desc->dwHeight);
        return DD_OK;
    }

    HRESULT GetCaps(DDCAPS* driver, DDCAPS* hel) override {
        if (!driver && !hel) return DDERR_INVALIDPARAMS;
        // Both sizes are checked before either structure is written, so a refused call changes
        // neither.
        if ((driver && driver->dwSize != sizeof(DDCAPS)) || (hel && hel->dwSize != sizeof(DDCAPS))) return DDERR_INVALIDPARAMS;
        if (Fails(DDSIM_FAIL_CAPS)) return DDERR_GENERIC;
        const DDrawSimHook hook = Hook();
        DDCAPS c{};
        c.dwSize = sizeof c;
        c.dwCaps = 0x00000002 | 0x00000020;  // overlay hardware, video port
        c.dwCKeyCaps = 0x00000001;           // destination colour key on overlays
        c.dwMaxVisibleOverlays = 1;
        c.dwAlignSizeDest = hook.alignSizeDest;
        c.dwMinOverlayStretch = 1;
        c.dwMaxOverlayStretch = 20000;
        c.dwMaxVideoPorts = 1;
        c.ddsCaps.dwCaps = hook.noOverlayCaps ? 0u : DDSCAPS_OVERLAY;
        if (driver) *driver = c;
        if (hel) {
            *hel = c;
            // The emulation layer gets the same values as the driver, except that it offers no
            // surface capabilities.
            hel->ddsCaps.dwCaps = 0;
        }
        return DD_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DD_OK; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** dd, IUnknown* outer) {
    if (!dd) return DDERR_INVALIDPARAMS;
    *dd = nullptr;
    // Only the default driver is offered, without aggregation; the output has already been cleared
    // by then.
    if (driver || outer) return DDERR_INVALIDPARAMS;
    if (Fails(DDSIM_FAIL_CREATE)) return DDERR_NODIRECTDRAWHW;
    *dd = new DirectDraw;
    return DD_OK;
}

extern "C" __attribute__((visibility("default"))) void DDrawSimSetHook(const DDrawSimHook* hook) {
    std::lock_guard lk(g_hookMu);
    // The hook is copied, so the caller may discard its own; null brings back the defaults.
    g_hook = hook ? *hook : DDrawSimHook{};
}

// Counts the objects of all classes here, so it returns to zero once each reference has been
// released.
extern "C" __attribute__((visibility("default"))) LONG DDrawSimLiveObjects() { return g_live.load(); }
