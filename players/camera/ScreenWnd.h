// CScreenWnd: the video area of Camvista's frame. It paints the colour key where the picture shows and
// black elsewhere, runs the capture input's video port through DirectDraw (ddraw.dll, loaded at run
// time) onto the overlay, switches between the normal and the full-screen view and, in rear-camera
// mode, carries its own close button.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"
#include "platform/media/ddraw.h"

class CVolumeWnd;

// The message box the window shows on a failed video start (modal on the window thread); tests put
// their own in its place.
using ScreenMessageBoxFn = void (*)(HWND owner, LPCWSTR text);
void SetScreenMessageBox(ScreenMessageBoxFn fn);

// The registry's InputSignal as the video window and the volume windows read it (default 1).
BOOL IsInputSignal();

class CScreenWnd : public CWnd {
    DECLARE_DYNAMIC(CScreenWnd)
public:
    CScreenWnd() = default;
    ~CScreenWnd() override;

    BOOL StartVideo(int left, int top, int right, int bottom);
    BOOL Replay(int left, int top, int right, int bottom);
    BOOL StopVideo();
    void ReleaseDirectDraw();
    RECT GetVideoRect(int mode);
    void SetFullScreen(int n);
    void ToggleFullScreen();
    void DrawColorKey();
    BOOL DrawBG();
    void CreateBackground();
    void ReleaseBackground();
    void SetOwnerWnd(HWND owner) { m_hOwner = owner; }
    void SetVolumeWnd(CVolumeWnd* wnd) { m_pVolumeWnd = wnd; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    CEDC m_edcBg;
    CUBtn m_btnClose;
    CVolumeWnd* m_pVolumeWnd = nullptr;
    HMODULE m_hDDraw = nullptr;
    LPDIRECTDRAWCREATE m_pDirectDrawCreate = nullptr;
    int m_nX = 0, m_nY = 0, m_nWidth = 0, m_nHeight = 0;
    BOOL m_bVideo = FALSE;
    int m_nInterface = 1;
    BOOL m_bOverlay = TRUE;
    int m_nFullScreen = 0;
    int m_nScreenMode = 1;
    BOOL m_bVideoPlay = FALSE;
    HWND m_hOwner = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnCloseButton();
    DECLARE_MESSAGE_MAP()

private:
    BOOL Fail(LPCWSTR box);
};

// The program-wide DirectDraw objects of the video port (one set per process).
struct CamDirectDraw {
    IDirectDraw* dd = nullptr;
    IDDVideoPortContainer* container = nullptr;
    IDirectDrawSurface* primary = nullptr;
    IDirectDrawSurface* overlay = nullptr;
    IDirectDrawVideoPort* port = nullptr;
    DDVIDEOPORTCAPS portCaps{};
    DWORD maxWidth = 0, maxHeight = 0;
    DDCAPS caps{};
    DDPIXELFORMAT inputFormats[4]{};
    DDCOLORCONTROL colorControl{};
    DDVIDEOPORTINFO info{};
    DDPIXELFORMAT chosenInput{};
};
extern CamDirectDraw g_camDD;
