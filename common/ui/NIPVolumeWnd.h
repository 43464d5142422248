// The compact view's volume windows: CNIPVolumeWnd (vertical slider, 175 x 426) and CNIPVolumeWnd3
// (horizontal bar, 476 x 69), each with plus, minus and sound-off buttons.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

#define IDC_VOL_PLUS 900
#define IDC_VOL_MINUS 901
#define IDC_VOL_SOUND 902
#define VOL_NAV_HIDE 903
#define VOL_NAV_LEAVE 904
// Messages to the main window and to the parent.
#define WM_NIPVOL_HIDDEN 3024
#define WM_NIPVOL_SETLEVEL 3025
#define WM_NIPVOL_LEAVE 3027
#define WM_NIPVOL3_HIDDEN 2027
// Player commands.
#define PLAYER_CMD_SETVOLUME 10
#define PLAYER_CMD_VOLUP 12
#define PLAYER_CMD_VOLDOWN 13
#define PLAYER_CMD_MUTE 14

struct VolumeNav {
    UINT id, left, right, up, down;
};

// What the two windows share: buttons, hide timer, focus navigation.
class CNIPVolumeBase : public CWnd {
public:
    BOOL ResetHideTimer();
    BOOL MoveFocus(UINT vk);
    UINT m_nFocusId = 0;
    UINT_PTR m_nHideTimer = 0;
    CEDC m_edc;
    CUBtn m_btn[3];  // 900, 901, 902
    virtual void HideVolume() = 0;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnBtnClicked(UINT id);
    afx_msg void OnBtnSetFocus(UINT id);
    BOOL CreateWnd(CWnd* parent, int x, int y, int w, int h, UINT id);
    void MakeButton(int i, int style, RECT rc, const char16_t* img0, const char16_t* img1, int frames);
    void SelectSoundImage(BOOL muted);
    const VolumeNav* m_pNav = nullptr;
    int m_nNav = 0;
    CEDC m_edcPress, m_edcFocus;
    DECLARE_MESSAGE_MAP()
};

// Where the slider window puts its parts; a program's build may use a wider window.
struct SliderGeometry {
    int width = 175, height = 426;
    RECT panel{12, 8, 88, 418};   // the stretched slider background
    int scaleX = 18;              // scale lines and knob
    int barX = 41;                // centre bar
    int numberLeft = 47, numberRight = 75;
    RECT plus{96, 8, 166, 88}, minus{96, 95, 166, 175}, mute{96, 350, 166, 408};
    int bandLeft = 12, bandRight = 88;  // a touch with bandLeft < x < bandRight sets the level
};

class CNIPVolumeWnd : public CNIPVolumeBase {
public:
    BOOL Create(CWnd* parent, int x, int y, UINT id);
    virtual BOOL ShowVolume(int cmd) { return ShowWindow(cmd); }
    void SetVolume(int level);
    void SetMute(BOOL muted);
    void SetBtnFocus(int index);
    void HideVolume() override;
    // The slider level a touch at (x, y) selects, or -1 when the touch is outside the band.
    static int LevelAt(int x, int y) { return LevelAt(SliderGeometry{}, x, y); }
    static int LevelAt(const SliderGeometry& g, int x, int y);
    int m_nLevel = 0;
    // Set before Create.
    SliderGeometry m_geom;
    ~CNIPVolumeWnd() override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

private:
    void DrawVolume(COLORREF textColour);
    CEDC m_edcPatch, m_edcBar, m_edcKnob;
    HFONT m_hFont = nullptr;
};

class CNIPVolumeWnd3 : public CNIPVolumeBase {
public:
    BOOL Create(CWnd* parent, int x, int y, UINT id);
    void SetVolume(int level);
    void SetMute(BOOL muted);
    void SetDefaultFocus();
    void HideVolume() override;
    // The level a release at (x, y) sends, or -1 outside the bar.
    static int LevelAt(int x, int y);
    // Filled width of the bar for a level (clamped to 0-20).
    static int FilledWidth(int level);
    int m_nLevel = 0;
    ~CNIPVolumeWnd3() override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

private:
    CEDC m_edcEmpty, m_edcFull, m_edcPatch;
    HFONT m_hOwnFont = nullptr;
};
