// DirectDraw with one video port, as the device's \Windows\ddraw.dll offers it: the records, codes
// and interfaces the camera viewer calls. The library is loaded at run time (LoadLibraryW("ddraw.dll"),
// GetProcAddress("DirectDrawCreate")); callers go through the interface tables below, whose slot order
// is the contract (0 QueryInterface, 1 AddRef, 2 Release, then as numbered).
//
//   IDirectDraw            from DirectDrawCreate(NULL, &dd, NULL)
//     3 CreateSurface(desc, &surface, NULL)   primary (DDSCAPS_PRIMARYSURFACE) or overlay (DDSCAPS_OVERLAY,
//                                             16-bit RGB565 only)
//     4 GetCaps(&driverCaps, &helCaps)        DDCAPS, either may be NULL
//     5 SetCooperativeLevel(hwnd, flags)
//     QueryInterface(IID_IDDVideoPortContainer) gives the container
//   IDDVideoPortContainer
//     3 CreateVideoPort(flags, desc, &port, NULL)
//     4 EnumVideoPorts(flags, caps or NULL, context, callback)   one port: id 0
//     5 GetVideoPortConnectInfo(id, &count, records)   4 records; a smaller count gets DDERR_MOREDATA
//                                                      with as many as fit
//   IDirectDrawVideoPort
//     3 GetInputFormats(&count, formats, flags)    UYVY first
//     4 GetOutputFormats(input, &count, formats, flags)   RGB565
//     5 SetTargetSurface(surface, flags)
//     6 GetColorControls(&controls)
//     7 StartVideo(info)    runs the capture: the input's 720 x 480 picture, cropped by rCrop (field
//                           lines: 240 per field, the frame's lines counted twice as many), scaled to the
//                           prescale size, RGB565, into the target surface and so onto the overlay plane
//     8 StopVideo()
//   IDirectDrawSurface
//     3 UpdateOverlay(srcRect, dest surface, destRect, flags, fx)   DDOVER_SHOW places the overlay plane
//                           at destRect (screen coordinates), colour key 0xF81F; DDOVER_HIDE gives it back
//
// Releasing the port stops the capture; releasing the overlay surface gives the plane back.
#pragma once

#include <cstdint>

#include "platform/core/types.h"
#include "platform/imaging/com.h"

// ---- results ----
#define DD_OK ((HRESULT)0)
#define DDERR_GENERIC ((HRESULT)0x80004005L)
#define DDERR_INVALIDPARAMS ((HRESULT)0x80070057L)
#define DDERR_UNSUPPORTED ((HRESULT)0x80004001L)
#define DDERR_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define DDERR_NODIRECTDRAWHW ((HRESULT)0x887600FFL)
#define DDERR_NOOVERLAYHW ((HRESULT)0x88760104L)
#define DDERR_INVALIDPIXELFORMAT ((HRESULT)0x88760091L)
#define DDERR_CURRENTLYNOTAVAIL ((HRESULT)0x88760028L)
#define DDERR_MOREDATA ((HRESULT)0x887602B2L)

// ---- flags and values ----
#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_BACKBUFFERCOUNT 0x00000020u
#define DDSD_PIXELFORMAT 0x00001000u

#define DDSCAPS_OVERLAY 0x00000010u  // also in DDCAPS.ddsCaps: the hardware has overlays
#define DDSCAPS_PRIMARYSURFACE 0x00000040u
#define DDSCAPS_VIDEOMEMORY 0x00000100u
#define DDSCAPS_VIDEOPORT 0x00000400u

#define DDPF_FOURCC 0x00000004u
#define DDPF_RGB 0x00000040u

#define DDVPCREATE_VBIONLY 0x00000001u
#define DDVPCREATE_VIDEOONLY 0x00000002u
#define DDVPFORMAT_VIDEO 0x00000001u
#define DDVPTARGET_VIDEO 0x00000001u
#define DDVP_CROP 0x00000004u
#define DDVP_PRESCALE 0x00000040u

#define DDOVER_HIDE 0x00000020u
#define DDOVER_SHOW 0x00000400u

#define FOURCC_UYVY 0x59565955u  // 'U' 'Y' 'V' 'Y'
#define FOURCC_YUY2 0x32595559u
#define FOURCC_YV12 0x32315659u

// ---- records (little-endian, fixed widths) ----
struct DDPIXELFORMAT {
    DWORD dwSize;  // 32
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDSURFACEDESC {
    DWORD dwSize;  // 108
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    DWORD dwSurface;  // the device's 32-bit surface address; 0 here (the surfaces are never locked)
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
static_assert(sizeof(DDSURFACEDESC) == 108);

// A connection the port can make: its kind (DDVPTYPE_*) and bus width.
struct DDVIDEOPORTCONNECT {
    DWORD dwSize;  // 28
    GUID guidTypeID;
    DWORD dwPortWidth;
    DWORD dwFlags;
};
static_assert(sizeof(DDVIDEOPORTCONNECT) == 28);

struct DDVIDEOPORTDESC {
    DWORD dwSize;  // 56
    DWORD dwFieldWidth;
    DWORD dwVBIWidth;
    DWORD dwFieldHeight;
    DWORD dwMicrosecondsPerField;
    DWORD dwMaxPixelsPerSecond;
    DWORD dwVideoPortID;
    DDVIDEOPORTCONNECT VideoPortType;
};
static_assert(sizeof(DDVIDEOPORTDESC) == 56);

// The port's run: crop and prescale. The input format is the caller's record (one of GetInputFormats').
struct DDVIDEOPORTINFO {
    DWORD dwSize;  // 56
    DWORD dwOriginX;
    DWORD dwOriginY;
    DWORD dwVPFlags;
    RECT rCrop;
    DWORD dwPrescaleWidth;
    DWORD dwPrescaleHeight;
    DDPIXELFORMAT* lpddpfInputFormat;
    DWORD dwVBIHeight;
    DWORD dwReserved;
};
static_assert(sizeof(DDVIDEOPORTINFO) == 56);

struct DDVIDEOPORTCAPS {
    DWORD dwSize;  // 72
    DWORD dwFlags;
    DWORD dwMaxWidth;
    DWORD dwMaxVBIWidth;
    DWORD dwMaxHeight;
    DWORD dwVideoPortID;
    DWORD dwCaps;
    DWORD dwFX;
    DWORD dwNumAutoFlipSurfaces;
    DWORD dwAlignVideoPortBoundary;
    DWORD dwAlignVideoPortPrescaleWidth;
    DWORD dwAlignVideoPortCropBoundary;
    DWORD dwAlignVideoPortCropWidth;
    DWORD dwPreshrinkXStep;
    DWORD dwPreshrinkYStep;
    DWORD dwNumVBIAutoFlipSurfaces;
    DWORD dwNumPreferredAutoflip;
    WORD wNumFilterTapsX;
    WORD wNumFilterTapsY;
};
static_assert(sizeof(DDVIDEOPORTCAPS) == 72);

struct DDCAPS {
    DWORD dwSize;  // 128
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwAlphaBltConstBitDepths;
    DWORD dwAlphaBltPixelBitDepths;
    DWORD dwAlphaBltSurfaceBitDepths;
    DWORD dwAlphaOverlayConstBitDepths;
    DWORD dwAlphaOverlayPixelBitDepths;
    DWORD dwAlphaOverlaySurfaceBitDepths;
    DWORD dwZBufferBitDepths;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwAlignBoundarySrc;
    DWORD dwAlignSizeSrc;
    DWORD dwAlignBoundaryDest;
    DWORD dwAlignSizeDest;
    DWORD dwAlignStrideAlign;
    DWORD dwMinOverlayStretch;
    DWORD dwMaxOverlayStretch;
    DWORD dwMinLiveVideoStretch;
    DWORD dwMaxLiveVideoStretch;
    DWORD dwMaxVideoPorts;
    DWORD dwCurrVideoPorts;
    DDSCAPS ddsCaps;
};
static_assert(sizeof(DDCAPS) == 128);

struct DDCOLORCONTROL {
    DWORD dwSize;  // 36
    DWORD dwFlags;
    LONG lBrightness;
    LONG lContrast;
    LONG lHue;
    LONG lSaturation;
    LONG lSharpness;
    LONG lGamma;
    LONG lColorEnable;
};
static_assert(sizeof(DDCOLORCONTROL) == 36);

// ---- identifiers ----
inline constexpr IID IID_IDDVideoPortContainer = {0x6C142760, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID DDVPTYPE_CCIR656 = {0xFCA326A0, 0xDA60, 0x11CF, {0x9B, 0x06, 0x00, 0xA0, 0xC9, 0x03, 0xA3, 0xB8}};
inline constexpr GUID DDVPTYPE_E_HREFH_VREFH = {0x54F39980, 0xDA60, 0x11CF, {0x9B, 0x06, 0x00, 0xA0, 0xC9, 0x03, 0xA3, 0xB8}};
inline constexpr GUID DDVPTYPE_E_HREFL_VREFL = {0xE09C77E0, 0xDA60, 0x11CF, {0x9B, 0x06, 0x00, 0xA0, 0xC9, 0x03, 0xA3, 0xB8}};
inline constexpr GUID DDVPTYPE_BROOKTREE = {0x1352A560, 0xDA61, 0x11CF, {0x9B, 0x06, 0x00, 0xA0, 0xC9, 0x03, 0xA3, 0xB8}};

// ---- interfaces (slot numbers in the comments) ----
struct IDirectDrawSurface;
struct IDirectDrawVideoPort;

using LPDDENUMVIDEOCALLBACK = HRESULT (*)(DDVIDEOPORTCAPS* caps, void* context);
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1

struct IDirectDraw : IUnknown {
    virtual HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) = 0;  // 3
    virtual HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* helCaps) = 0;                                    // 4
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) = 0;                                     // 5
};

struct IDDVideoPortContainer : IUnknown {
    virtual HRESULT CreateVideoPort(DWORD flags, DDVIDEOPORTDESC* desc, IDirectDrawVideoPort** port,
                                    IUnknown* outer) = 0;                                              // 3
    virtual HRESULT EnumVideoPorts(DWORD flags, DDVIDEOPORTCAPS* caps, void* context,
                                   LPDDENUMVIDEOCALLBACK callback) = 0;                               // 4
    virtual HRESULT GetVideoPortConnectInfo(DWORD portId, DWORD* count, DDVIDEOPORTCONNECT* connect) = 0;  // 5
};

struct IDirectDrawVideoPort : IUnknown {
    virtual HRESULT GetInputFormats(DWORD* count, DDPIXELFORMAT* formats, DWORD flags) = 0;   // 3
    virtual HRESULT GetOutputFormats(DDPIXELFORMAT* input, DWORD* count, DDPIXELFORMAT* formats,
                                     DWORD flags) = 0;                                          // 4
    virtual HRESULT SetTargetSurface(IDirectDrawSurface* surface, DWORD flags) = 0;           // 5
    virtual HRESULT GetColorControls(DDCOLORCONTROL* controls) = 0;                           // 6
    virtual HRESULT StartVideo(DDVIDEOPORTINFO* info) = 0;                                    // 7
    virtual HRESULT StopVideo() = 0;                                                          // 8
};

struct IDirectDrawSurface : IUnknown {
    virtual HRESULT UpdateOverlay(RECT* srcRect, IDirectDrawSurface* dest, RECT* destRect, DWORD flags,
                                  void* fx) = 0;  // 3
};

using LPDIRECTDRAWCREATE = HRESULT (*)(GUID* driver, IDirectDraw** dd, IUnknown* outer);
extern "C" HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** dd, IUnknown* outer);

// ---- the simulated port's test hook (exported as "DDrawSimSetHook") ----
// Steps a test can make fail (the call returns DDERR_GENERIC), and other answers it can change.
enum DDrawSimFail : DWORD {
    DDSIM_OK = 0,
    DDSIM_FAIL_CREATE,         // DirectDrawCreate
    DDSIM_FAIL_CONTAINER,      // QueryInterface for the container
    DDSIM_FAIL_PRIMARY,        // CreateSurface of the primary
    DDSIM_FAIL_CONNECT,        // GetVideoPortConnectInfo
    DDSIM_FAIL_CREATEPORT,     // CreateVideoPort
    DDSIM_FAIL_INPUTFORMATS,   // GetInputFormats
    DDSIM_FAIL_OUTPUTFORMATS,  // GetOutputFormats
    DDSIM_FAIL_CAPS,           // GetCaps
    DDSIM_FAIL_OVERLAY,        // CreateSurface of the overlay
    DDSIM_FAIL_TARGET,         // SetTargetSurface
    DDSIM_FAIL_COLOR,          // GetColorControls
    DDSIM_FAIL_START,          // the port's StartVideo
    DDSIM_FAIL_UPDATE,         // UpdateOverlay with DDOVER_SHOW
    DDSIM_FAIL_STOP,           // the port's StopVideo
};
struct DDrawSimHook {
    DWORD failStep;      // DDrawSimFail
    BOOL moreData;       // the connect query answers DDERR_MOREDATA (with its four records)
    BOOL noCcir656;      // no CCIR656 among the connections
    BOOL noUyvy;         // no UYVY among the input formats
    BOOL noRgb565;       // no RGB565 among the output formats
    BOOL noOverlayCaps;  // the caps lack the overlay bit
    DWORD alignSizeDest;  // DDCAPS.dwAlignSizeDest
    BOOL unpaced;        // the source runs as fast as it can (benchmarks)
};
using LPDDRAWSIMSETHOOK = void (*)(const DDrawSimHook* hook);  // NULL: the defaults
// Objects alive in the library (DirectDraw, container, surfaces, port), for tests of releases.
using LPDDRAWSIMLIVEOBJECTS = LONG (*)();
