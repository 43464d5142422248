// CCamvistaFrm: creation, the skinned screen, the settings, the indicator and the backlight.
#include "players/camera/CamvistaFrm.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/EGDILib.h"
#include "common/ui/MicomAutoRun.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "players/camera/CamvistaDefs.h"
#include "players/camera/CamvistaLogic.h"
#include "players/camera/LineIn.h"
#include "players/common/SkinImage.h"

namespace {

// Builds an 800 by 480 camera screen, keeps its settings in the registry, and redraws its clock,
// sound mark and focus frame. OnCreate loads the settings first, then composes the skin in the
// off-screen image m_edcBg, makes the buttons and adds the child windows. DrawClock and
// DrawSoundIndicator change m_edcBg and invalidate their rectangle; OnPaint then copies the image
// to the window. Volume and mute are held here and also in the slider window, so the handlers pass
// changes on to both. OnTimer drives the clock, the fading of the key focus, the saving of the
// backlight level and the hand-over steps.
std::u16string Common(const char16_t* f) { return std::u16string(cam::kCommon) + f; }
std::u16string Images(const char16_t* f) { return std::u16string(cam::kImages) + f; }

// Gives nullptr for 5 and above, so the result must be tested before it goes to a %s; mode 3 gives
// DEINTERLACING_3_TAP_MEDIAN.
const char16_t* DeinterlaceName(DWORD mode) {
    static const char16_t* const kNames[] = {u"DEINTERLACING_NONE", u"DEINTERLACING_INTRA_FIELD_SPATIAL", u"DEINTERLACING_WEAVE",
                                             u"DEINTERLACING_3_TAP_MEDIAN", u"DEINTERLACING_VERTICAL_MEDIAN_RANKING"};
    return mode < 5 ? kNames[mode] : nullptr;
}
const char16_t* ColorName(DWORD c) { return c == 0 ? u"NTSC" : c == 1 ? u"PAL" : nullptr; }

// Reports values that have no name but changes nothing: an unknown mode stays in use as it was
// read.
void LogVportValues(DWORD deinterlace, DWORD color) {
    if (!DeinterlaceName(deinterlace)) NKDbgPrintfW(u"Unknown deinterlacing mode(%d)\r\n", static_cast<int>(deinterlace));
    if (!ColorName(color)) NKDbgPrintfW(u"Unknown color system(%d)\r\n", static_cast<int>(color));
}

}  // namespace

// When nonzero, OnCreate opens full screen and topmost and arms the backlight timer, and
// HandleKeyDown stops the volume keys from changing the level.
BYTE cam::g_bAutoRun = 0;
DWORD CCamvistaFrm::s_nHandoverTicks = 0;

IMPLEMENT_DYNCREATE(CCamvistaFrm, CFrameWnd)

BEGIN_MESSAGE_MAP(CCamvistaFrm, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_ACTIVATE()
    ON_COMMAND(IDC_CAM_CLOSE, OnCloseButton)
    ON_COMMAND(IDC_CAM_AUTOSTART, OnAutoStartButton)
    ON_COMMAND(IDC_CAM_RATIO, OnScreenRatioButton)
    ON_COMMAND(IDC_CAM_VOLUME, OnVolumeButton)
    ON_COMMAND(IDC_CAM_FULLSCREEN, OnFullScreenCommand)
    ON_MESSAGE(WM_LAUN_REARCAM_SIGNAL, OnAVInSignal)
    ON_MESSAGE(WM_LAUN_REARCAM_OFF, OnRearCamOff)
    ON_MESSAGE(WM_CAM_STOP_VIDEO_REQ, OnStopVideoRequest)
    ON_MESSAGE(WM_TDMB_REARCAM_EXECUTE, OnNothing)
    ON_MESSAGE(WM_CAM_IGNORED_1394, OnNothing)
    ON_MESSAGE(WM_LAUN_MUTE_CHANGED, OnMuteChanged)
    ON_MESSAGE(WM_TARVO_START_MENT, OnTarvoStartMent)
    ON_MESSAGE(WM_TARVO_STOP_MENT, OnTarvoStopMent)
END_MESSAGE_MAP()

CCamvistaFrm::CCamvistaFrm() {
    // The events are named, so other processes can share them, and manual-reset, so a set event
    // stays set until someone resets it. If the name already exists, the call opens that event and
    // ignores the initial state given here.
    m_hAvinClosed = ::CreateEventW(nullptr, TRUE, FALSE, cam::kEventAvinClosed);
    m_hTdmbClosed = ::CreateEventW(nullptr, TRUE, FALSE, hu::ipc::kEventTdmbMbeClosed);
    // An event this call made has no player behind it: set, so that the hand-over does not wait for it.
    if (m_hTdmbClosed && GetLastError() != ERROR_ALREADY_EXISTS) ::SetEvent(m_hTdmbClosed);
    // GetLastError has to be read straight after its own create call, before another call
    // overwrites it; the two events are therefore made and tested one at a time.
    m_hVideoClosed = ::CreateEventW(nullptr, TRUE, FALSE, hu::ipc::kEventVideoMbeClosed);
    if (m_hVideoClosed && GetLastError() != ERROR_ALREADY_EXISTS) ::SetEvent(m_hVideoClosed);
}

// A handle whose creation failed is null and is skipped. Closing does not signal an event; it
// lives on as long as another process holds a handle to it.
CCamvistaFrm::~CCamvistaFrm() {
    for (HANDLE* h : {&m_hAvinClosed, &m_hTdmbClosed, &m_hVideoClosed})
        if (*h) {
            ::CloseHandle(*h);
            *h = nullptr;
        }
    if (m_hFont) ::DeleteObject(m_hFont);
}

// The window covers 800 by 480 from the origin. The fixed pixel positions used for the buttons,
// the indicator and the focus frame all count on this size.
BOOL CCamvistaFrm::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.x = 0;
    cs.y = 0;
    cs.cx = 800;
    cs.cy = 480;
    // The focus frame is drawn on the frame itself: it stays off the full-screen video window.
    cs.style |= WS_CLIPCHILDREN;
    return TRUE;
}

// The order matters. LoadSettings comes before CreateButtons, which takes its first pictures and
// texts from the settings; DrawBackground comes before both CreateButtons and InitIndicator, which
// use m_edcBg.
int CCamvistaFrm::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    SetWindowText(cam::kTitle);
    // The wait cursor comes from this library, so the library stays loaded until the old cursor is
    // back at the end. Without the library, creation goes on with the cursor unchanged.
    HMODULE spinres = ::LoadLibraryW(u"\\ResidentFlash\\Spinres.dll");
    HCURSOR oldCursor = nullptr;
    if (spinres) oldCursor = ::SetCursor(LoadAnimatedCursor(spinres, 101, 10, 50));
    // After a failed load, mode 3 and NTSC replace the loader's presets and are written out, so
    // that the next start can find both values.
    if (!LoadVideoPortSettings()) {
        m_dwDeinterlace = 3;
        m_dwColorSystem = 0;
        SaveVideoPortSettings();
    }
    m_nFocusIndex = 1;
    // The stored id guards against starting the 30 ms check a second time.
    if (!m_nStartTimer) m_nStartTimer = SetTimer(TIMER_START_CHECK, 30, nullptr);
    LoadSettings();
    DrawBackground();
    CreateButtons();
    InitIndicator();
    m_bHandedOver = FALSE;

    m_wndScreen.Create(nullptr, u"", WS_CHILD, RECT{0, 0, 0, 0}, this, IDW_CAM_SCREEN);
    if (cam::g_bAutoRun) {
        NKDbgPrintfW(u"CCamvistaFrm::OnCreate AutoRun FULL\r\n");
        // LoadSettings has cleared m_nFullScreen, so this override must come after it.
        m_wndScreen.m_nFullScreen = 1;
        m_wndScreen.SetFullScreen(1);
        m_wndScreen.SetOwnerWnd(m_hWnd);
    } else {
        m_wndScreen.SetFullScreen(m_wndScreen.m_nFullScreen);
    }

    m_wndVolume.SetFrame(this);
    // The slider takes the right 200 pixels and ends at y 416, where the bottom row begins. It is
    // put on top of its siblings next, so that the video window does not cover it.
    m_wndVolume.Create(nullptr, u"", WS_CHILD, RECT{600, 0, 800, 416}, this, IDW_CAM_SLIDER);
    ::SetWindowPos(m_wndVolume.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetLineIn(FALSE);
    m_wndVolume.SetVolume(m_nVolume, m_nMute);
    m_wndScreen.SetVolumeWnd(&m_wndVolume);

    ::PostMessageW(HWND_BROADCAST, WM_APP_REQ_MUTE, m_nMute == 1 ? 1 : 0, 0);

    m_wndPopUp.Create(nullptr, u"", WS_CHILD, RECT{0, 0, 0, 0}, this, IDW_CAM_POPUP);
    m_wndPopUp.SetVolume(m_nVolume, m_nMute);

    m_bSliderShown = FALSE;
    // Makes the first OnPaint draw the clock and the sound mark, instead of leaving the clock's
    // place empty until the first one-second tick.
    m_bRedrawIndicator = TRUE;
    RestartFocusTimer();
    SetTimer(TIMER_CLOCK, 1000, nullptr);

    if (spinres) {
        ::SetCursor(oldCursor);
        ::FreeLibrary(spinres);
    }
    if (cam::g_bAutoRun) {
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ::PostMessageW(HWND_BROADCAST, WM_SETTING_SCREEN_OPEN, 0, reinterpret_cast<LPARAM>(m_hWnd));
        // The backlight is changed 300 ms later from OnTimer, not during creation.
        SetTimer(TIMER_BACKLIGHT, 300, nullptr);
    }
    return 0;
}

// ---- settings ----

BOOL CCamvistaFrm::LoadVideoPortSettings() {
    // These presets remain when the function returns FALSE, which happens if the key cannot be
    // opened or color_system is missing or not a DWORD.
    m_dwDeinterlace = 4;
    m_dwColorSystem = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, cam::kKeyVport, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        NKDbgPrintfW(u"Registry %s is missing, use default interlacing mode %s\r\n", cam::kKeyVport, DeinterlaceName(4));
        return FALSE;
    }
    DWORD v = 0, type = 0, size = sizeof v;
    // A missing deinterlacing_mode is no failure: it counts as 0 and loading goes on.
    DWORD deinterlace = 0;
    if (RegQueryValueExW(key, u"deinterlacing_mode", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS &&
        type == REG_DWORD)
        deinterlace = v;
    else
        NKDbgPrintfW(u"Fail to get registry %s value, use default interlacing mode %s\r\n", u"deinterlacing_mode",
                     DeinterlaceName(0));
    // The query writes the size it found back into this variable, so it is set again before the
    // second use.
    size = sizeof v;
    if (RegQueryValueExW(key, u"color_system", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
        NKDbgPrintfW(u"Fail to get registry %s value, use default colorsystem %s\r\n", u"color_system", u"NTSC");
        RegCloseKey(key);
        return FALSE;
    }
    RegCloseKey(key);
    // Both members change together, after both reads are done. A value outside the name tables is
    // kept and logged as "?".
    m_dwDeinterlace = deinterlace;
    m_dwColorSystem = v;
    LogVportValues(m_dwDeinterlace, m_dwColorSystem);
    NKDbgPrintfW(u"Use deinterlacing mode %s, color system %s\r\n",
                 DeinterlaceName(m_dwDeinterlace) ? DeinterlaceName(m_dwDeinterlace) : u"?",
                 ColorName(m_dwColorSystem) ? ColorName(m_dwColorSystem) : u"?");
    return TRUE;
}

// Creates the key if it is absent. The two values are written independently, so a failure with the
// first does not stop the second.
void CCamvistaFrm::SaveVideoPortSettings() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, cam::kKeyVport, 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        NKDbgPrintfW(u"Registry %s is missing and create fail!\r\n", cam::kKeyVport);
        return;
    }
    const struct {
        const char16_t* name;
        DWORD value;
    } values[] = {{u"deinterlacing_mode", m_dwDeinterlace}, {u"color_system", m_dwColorSystem}};
    for (const auto& v : values) {
        if (RegSetValueExW(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.value), 4) == ERROR_SUCCESS)
            NKDbgPrintfW(u"write registry %s succeed, value = %d\r\n", v.name, static_cast<int>(v.value));
        else
            NKDbgPrintfW(u"Fail to set registry %s\r\n", v.name);
    }
    RegCloseKey(key);
}

void CCamvistaFrm::LoadSettings() {
    DWORD v = 0;
    if (ReadRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyVantelric, u"Mute", &v, 0) != ERROR_SUCCESS)
        NKDbgPrintfW(u"[AVIN] : Failed to open Registry for Mute !\r\n");
    // Any other stored number is ignored: a 5 leaves m_nMute as it was, which is 0 in a new frame.
    if (v == 0 || v == 1) m_nMute = static_cast<int>(v);
    if (ReadRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"Volume", &v, 7) != ERROR_SUCCESS)
        NKDbgPrintfW(u"[AVIN] : Failed to open Registry for Volume !\r\n");
    // The level also picks the volume button's text, and there are just eight of those, 0 to 7.
    m_nVolume = cam::ClampVolume(v);
    if (ReadRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"Screen", &v, 1) != ERROR_SUCCESS)
        NKDbgPrintfW(u"[AVIN] : Failed to open Registry for Screen !\r\n");
    m_nScreenMode = cam::ClampScreen(v);
    // The screen window has its own copy of the mode; whoever changes one must change the other,
    // as OnScreenRatioButton does.
    m_wndScreen.m_nScreenMode = m_nScreenMode;
    m_wndScreen.m_nFullScreen = 0;
    // A failed read turns auto-start on and writes that choice back, so registry and member agree
    // from the first run.
    if (ReadRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvistaAuto, u"AutoStart", &v, 1) != ERROR_SUCCESS) {
        NKDbgPrintfW(u"[AVIN] : Failed to open Registry for AutoStart !\r\n");
        WriteRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvistaAuto, u"AutoStart", 1);
        v = 1;
    }
    // Only 1 means on; a stored 2 becomes 0. The result is passed on at load as well as at save,
    // so that the setting there follows the registry.
    m_nAutoStart = v == 1 ? 1 : 0;
    SetAutoRunForMICOM(m_nAutoStart == 1, cam::kDevMicom);
}

// The volume is saved through the slider window, so this has to run before that window is
// destroyed.
void CCamvistaFrm::SaveSettings() {
    m_wndVolume.SaveVolume();
    if (WriteRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"Screen", static_cast<DWORD>(m_nScreenMode)) != 0)
        NKDbgPrintfW(u"[AVIN] : Failed to wirte Registry for Set Screen Ratio !\r\n");
    WriteRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvistaAuto, u"AutoStart", static_cast<DWORD>(m_nAutoStart));
    SetAutoRunForMICOM(m_nAutoStart == 1, cam::kDevMicom);
}

// ---- the screen ----

void CCamvistaFrm::DrawBackground() {
    HDC dc = ::GetDC(m_hWnd);
    // The window's DC is needed only while the matching 16-bit image is created, and is released
    // right after.
    m_edcBg.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    // The black fill is what shows wherever a skin picture cannot be loaded, since each failed
    // load just skips its own part.
    m_edcBg.FillSolidRect(RGB(0, 0, 0));
    CEDC img;
    if (skinimg::Load(img, Images(u"AVin_Top_leftBg.png")))
        EGDILib::StretchBlt(m_edcBg.m_hDC, 0, 0, 704, 31, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, 0, 0, FALSE);
    if (skinimg::Load(img, Common(u"Title_Avin.png"))) skinimg::Blend(m_edcBg.m_hDC, 0, 0, img);
    if (skinimg::Load(img, Common(u"indi_divisionline.png"))) skinimg::Blend(m_edcBg.m_hDC, 596, 0, img);
    if (skinimg::Load(img, Images(u"AVin_rightBg.png")))
        EGDILib::StretchBlt(m_edcBg.m_hDC, 704, 0, img.Width(), img.Height(), img.m_hDC, 0, 0, img.Width(), img.Height(),
                            SRCCOPY, 0, 0, FALSE);
    if (skinimg::Load(img, Common(u"Bottom_Normal_Bg.png")))
        EGDILib::StretchBlt(m_edcBg.m_hDC, 0, 416, 800, 64, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, 0, 0, FALSE);
    // The 4-pixel lines stand between the buttons: the one at 171 fills the gap from the
    // auto-start button's right edge, 171, to the ratio button's left edge, 175.
    if (skinimg::Load(img, Common(u"Bottom_DivisionLine.png"), 16))
        for (int x : {450, 672, 171}) m_edcBg.BitBlt(x, 418, 4, 60, &img, 0, 0, SRCCOPY);
}

void CCamvistaFrm::CreateButtons() {
    // Turns 16 points into pixels with integer division: at 96 dpi, 16 * 96 / 72 gives 21, so the
    // height passed is -21.
    m_hFont = hu::ui::MakeFont(-(16 * hu::ui::ScreenDpiY() / 72), 700, 2);
    auto pressed = std::make_unique<CEDC>();
    auto focus = std::make_unique<CEDC>();
    skinimg::Load(*pressed, Common(u"Bottom_Press_BG.png"), 16);
    skinimg::Load(*focus, Common(u"Bottom_Focus.png"), 32);
    // The position in this table is the index into m_btn and also the value of m_nFocusIndex: 0
    // close, 1 video area, 2 auto-start, 3 ratio, 4 volume. Reordering it would break the key
    // handling.
    struct Def {
        UINT id;
        RECT rc;
        int style;
    } defs[5] = {
        {IDC_CAM_CLOSE, {741, 7, 791, 57}, 0},
        {IDC_CAM_VIDEOAREA, {560, 418, 640, 478}, 5},
        {IDC_CAM_AUTOSTART, {2, 418, 171, 478}, 1},
        {IDC_CAM_RATIO, {175, 418, 450, 478}, 5},
        {IDC_CAM_VOLUME, {674, 418, 798, 478}, 6},
    };
    // Close.
    skinimg::AddButtonImage(m_btn[0], m_images, Common(u"Top_Close_BT.png"), RECT{0, 0, 50, 50});
    // The video area's hidden button.
    skinimg::AddButtonImage(m_btn[1], m_images, Common(u"Bottom_Dual01_Icon.png"), RECT{0, 0, 80, 60});
    skinimg::AddButtonImage(m_btn[1], m_images, Common(u"Bottom_Dual02_Icon.png"), RECT{0, 0, 80, 60});
    // Auto-start check box.
    skinimg::AddButtonImage(m_btn[2], m_images, Common(u"Checkbox.png"), RECT{4, 5, 54, 55});
    BTNTEXTITEM text{};
    text.pszText = u"\uD6C4\uBC29\uCE74\uBA54\uB77C";
    text.rc = RECT{51, 20, 156, 42};
    text.uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    text.crText[0] = text.crText[1] = text.crText[3] = RGB(255, 255, 255);
    text.crText[2] = RGB(128, 128, 128);
    text.bOwned = 1;
    m_btn[2].AddBtnText(&text);
    // Ratio.
    for (const char16_t* f : {u"AVin_Screen_43_Btn.png", u"AVin_Screen_169_Btn.png", u"AVin_Screen_Full_Btn.png"})
        skinimg::AddButtonImage(m_btn[3], m_images, Images(f), RECT{24, 1, 253, 59});
    // Volume: the sound images and the eight level texts. (The pictures' frames are 58 pixels high:
    // their boxes keep the places' centres at that height, so that each frame is found whole.)
    skinimg::AddButtonImage(m_btn[4], m_images, Common(u"Bottom_SoundOn_Icon.png"), RECT{29, 1, 68, 59});
    // The order of the two pictures matters: index 0 is sound on and index 1 sound off, which is
    // how the mute state selects them.
    skinimg::AddButtonImage(m_btn[4], m_images, Common(u"Bottom_SoundOff_Icon.png"), RECT{29, 1, 68, 59});
    // The texts are added in level order, so the level serves directly as the text index: level 7
    // shows the eighth text, "7".
    static const char16_t* const kDigits[] = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7"};
    for (const char16_t* d : kDigits) {
        BTNTEXTITEM t{};
        t.pszText = d;
        t.rc = RECT{71, 20, 99, 40};
        t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = t.crText[1] = t.crText[3] = RGB(255, 255, 255);
        t.crText[2] = RGB(128, 128, 128);
        t.bOwned = 1;
        m_btn[4].AddBtnText(&t);
    }
    m_btn[3].SetImgIdx(m_nScreenMode);
    m_btn[4].SetImgIdx(m_nMute == 1 ? 1 : 0);
    m_btn[4].SetTextIdx(m_nVolume);
    for (int i = 0; i < 5; ++i) {
        // The close button is left out: the pressed and focus backgrounds are the pictures of the
        // bottom row.
        if (i > 0) {
            m_btn[i].SetBtnEDC(UBE_PRESSED, pressed.get(), 2, 2, 8);
            m_btn[i].SetBtnEDC(UBE_FOCUS, focus.get(), 4, 2, 8);
        }
        if (m_hFont) m_btn[i].SetBtnFont(m_hFont);
        m_btn[i].Create(defs[i].style, &defs[i].rc, this, defs[i].id, m_edcBg.m_hDC);
        // A button that redraws itself stays under the full-screen video window, as on the device,
        // where sibling windows always clip each other.
        if (m_btn[i].m_hWnd)
            ::SetWindowLongW(m_btn[i].m_hWnd, GWL_STYLE, ::GetWindowLongW(m_btn[i].m_hWnd, GWL_STYLE) | WS_CLIPSIBLINGS);
    }
    // The buttons were given plain pointers to these two images. Moving the owners into m_images
    // keeps the objects at the same address; otherwise they would be freed on return while the
    // buttons still point to them.
    m_images.push_back(std::move(pressed));
    m_images.push_back(std::move(focus));
    m_btn[2].SetCheck(m_nAutoStart == 1 ? 1 : 0);
    m_btn[1].SelectImg(1, FALSE);
    // The video area shows its focus as a frame drawn by DrawVideoFocus, so its button stays
    // hidden and holds index 1 in the row.
    m_btn[1].ShowWindow(SW_HIDE);
}

void CCamvistaFrm::InitIndicator() {
    skinimg::Load(m_edcDigits, Common(u"indi_time_number.png"));
    skinimg::Load(m_edcAmPm, Common(u"indi_am_pm.png"));
    skinimg::Load(m_edcSoundIcon, Common(u"indi_sound_icon.png"));
    skinimg::Load(m_edcSoundOnOff, Common(u"indi_sound_onoff.png"));
    HDC dc = ::GetDC(m_hWnd);
    m_edcClockBg.CreateEDC(dc, 100, 30, 16);
    m_edcSoundBg.CreateEDC(dc, 49, 30, 16);
    ::ReleaseDC(m_hWnd, dc);
    // Keeps clean copies of the two indicator areas. This must happen before the first DrawClock
    // or DrawSoundIndicator, or old digits would become part of the background. The positions and
    // sizes must match those used in these two methods.
    m_edcClockBg.BitBlt(0, 0, 100, 30, &m_edcBg, 606, 0, SRCCOPY);
    m_edcSoundBg.BitBlt(0, 0, 49, 30, &m_edcBg, 537, 0, SRCCOPY);
}

// Empties the pictures but keeps the CEDC objects, so the buttons' pointers still lead to existing
// objects. m_edcBg is not released here, and a late OnPaint can still copy it.
void CCamvistaFrm::ReleaseImages() {
    for (auto& img : m_images)
        if (img) img->DeleteEDC();
    for (CEDC* e : {&m_edcDigits, &m_edcAmPm, &m_edcSoundIcon, &m_edcSoundOnOff}) e->DeleteEDC();
}

void CCamvistaFrm::DrawClock() {
    GetLocalTime(&m_time);
    // Puts the clean background back first; the digits are blended, so without this they would
    // pile up on the previous time.
    m_edcBg.BitBlt(606, 0, 100, 30, &m_edcClockBg, 0, 0, SRCCOPY);
    const cam::ClockFace face = cam::ClockFor(m_time.wHour, m_time.wMinute);
    // The strip holds 11 frames one above the other: ten digits and, as frame 10, the colon. A
    // strip less than 11 pixels high gives 0 here and no digits are drawn.
    const int digitH = m_edcDigits.Height() / 11;
    if (m_edcAmPm.IsValid()) skinimg::Blend(m_edcBg.m_hDC, 606, 0, m_edcAmPm, face.pm ? 1 : 0, 2);
    if (m_edcDigits.IsValid() && digitH > 0) {
        const int xs[5] = {634, 650, 666, 674, 690};
        // Digits 0, 9, 0, 5 become frames 0, 9, 10, 0, 5 at x 634, 650, 666, 674 and 690. A digit
        // takes 16 pixels, the colon 8.
        const int frames[5] = {face.digits[0], face.digits[1], 10, face.digits[2], face.digits[3]};
        for (int i = 0; i < 5; ++i) skinimg::Blend(m_edcBg.m_hDC, xs[i], 0, m_edcDigits, frames[i], 11);
    }
    RECT rc{606, 0, 706, 30};
    ::InvalidateRect(m_hWnd, &rc, FALSE);
}

void CCamvistaFrm::DrawSoundIndicator() {
    m_edcBg.BitBlt(537, 0, 49, 30, &m_edcSoundBg, 0, 0, SRCCOPY);
    // Both strips have two frames, the second for mute; the on/off mark is drawn 23 pixels right
    // of the icon, within the same 49-pixel area.
    if (m_edcSoundIcon.IsValid()) skinimg::Blend(m_edcBg.m_hDC, 537, 0, m_edcSoundIcon, m_nMute == 1 ? 1 : 0, 2);
    if (m_edcSoundOnOff.IsValid()) skinimg::Blend(m_edcBg.m_hDC, 560, 0, m_edcSoundOnOff, m_nMute == 1 ? 1 : 0, 2);
    RECT rc{537, 0, 586, 30};
    ::InvalidateRect(m_hWnd, &rc, FALSE);
}

void CCamvistaFrm::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // Drawn before the copy below, so this paint already shows it. The draw methods invalidate
    // after BeginPaint has validated the window, which brings one more WM_PAINT; clearing the flag
    // keeps that from repeating without end.
    if (m_bRedrawIndicator) {
        DrawClock();
        DrawSoundIndicator();
        m_bRedrawIndicator = FALSE;
    }
    if (m_edcBg.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBg.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
    // The copy above wipes out the focus frame, which is not part of m_edcBg, so it is drawn again
    // afterwards. Once the focus timer has run out, the frame stays away.
    if (m_nFocusIndex == 1 && m_nFocusTimer) DrawVideoFocus();
}

// Claims the background as erased, since OnPaint covers the whole client area; erasing first would
// flicker.
BOOL CCamvistaFrm::OnEraseBkgnd(CDC*) { return TRUE; }

// Draws straight onto the window with a hollow brush, so the picture inside the frame is
// untouched. The old pen goes back into the DC before the new one is deleted, because a selected
// pen cannot be deleted.
void CCamvistaFrm::DrawVideoFocus() {
    HDC dc = ::GetDC(m_hWnd);
    HPEN pen = ::CreatePen(PS_SOLID, 3, cam::kFocusColor);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, 12, 80, 788, 403);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    ::ReleaseDC(m_hWnd, dc);
    m_bFocusDrawn = TRUE;
}

// Draws the same rectangle with the same pen width in black, the colour DrawBackground fills with.
// If one rectangle is changed, the other must follow, or traces remain.
void CCamvistaFrm::EraseVideoFocus() {
    if (!m_bFocusDrawn) return;
    HDC dc = ::GetDC(m_hWnd);
    HPEN pen = ::CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, 12, 80, 788, 403);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    ::ReleaseDC(m_hWnd, dc);
    m_bFocusDrawn = FALSE;
}

// Mute comes as an argument but the level is read from m_nVolume, so callers update that member
// first.
void CCamvistaFrm::UpdateVolumeButton(int mute) {
    m_btn[4].SetImgIdx(mute == 1 ? 1 : 0);
    m_btn[4].SetTextIdx(m_nVolume);
    m_btn[4].UpdateBtn(TRUE);
}

// ---- the backlight (rear-camera mode) ----

void CCamvistaFrm::LcdUseBrightness(DWORD level) {
    // The level is written and flushed before the event is set, so that a listener woken by it
    // reads the new value.
    WriteRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyBacklight, u"ACBacklightLevel", level);
    RegFlushKey(HKEY_LOCAL_MACHINE);
    // Creating by name opens the event if a listener has already made it. If nobody has, it
    // disappears again when the handle is closed.
    if (HANDLE ev = ::CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventBackLightLevelChange)) {
        ::SetEvent(ev);
        ::CloseHandle(ev);
    }
}

// ---- timers 2, 5 and 6 (3 and 4: CamvistaFrmSignal.cpp) ----

void CCamvistaFrm::OnTimer(UINT_PTR id) {
    switch (id) {
        case TIMER_CLOCK:
            DrawClock();
            return;
        case TIMER_FOCUS:
            // A window timer repeats, so it is stopped to act once; the zeroed id tells OnPaint
            // and RestartFocusTimer that it no longer runs.
            KillTimer(TIMER_FOCUS);
            m_nFocusTimer = 0;
            if (m_nFocusIndex == 1) EraseVideoFocus();
            else ClearButtonFocus();
            return;
        case TIMER_BACKLIGHT: {
            KillTimer(TIMER_BACKLIGHT);
            DWORD level = 10;
            ReadRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyBacklight, u"ACBacklightLevel", &level, 10);
            // The old level has to be kept before LcdUseBrightness, which overwrites the same
            // registry value. If the read fails, 10 is the fallback.
            m_dwSavedBacklight = level;
            m_bBacklightSaved = TRUE;
            LcdUseBrightness(10);
            return;
        }
        case TIMER_START_CHECK:
            StartCheckTick();
            return;
        case TIMER_HANDOVER:
            HandOverTick();
            return;
        default:
            CFrameWnd::OnTimer(id);
    }
}

// Gives the focus a full ten seconds again: a key pressed at second 9 keeps it visible until
// second 19.
void CCamvistaFrm::RestartFocusTimer() {
    if (m_nFocusTimer) KillTimer(TIMER_FOCUS);
    m_nFocusTimer = SetTimer(TIMER_FOCUS, 10000, nullptr);
}

// An index outside 0 to 4, or a button without a window, is ignored.
void CCamvistaFrm::FocusButton(int index) {
    if (index >= 0 && index < 5 && m_btn[index].m_hWnd) m_btn[index].SetFocus();
}

void CCamvistaFrm::ClearButtonFocus() {
    for (CUBtn& b : m_btn)
        if (b.m_hWnd && b.IsFocus()) b.SetBtnFocus(FALSE);
    // Takes the key focus back to the frame, unless it is there already.
    if (::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
}

// ---- the launcher's mute and the navigation program's announcements ----

LRESULT CCamvistaFrm::OnMuteChanged(WPARAM wParam, LPARAM) {
    if (wParam == 0 || wParam == 1) {
        // Takes the slider's current level first, because SetVolume below hands m_nVolume back to
        // the slider and would otherwise undo a change made there.
        m_nVolume = m_wndVolume.m_nLevel;
        m_nMute = static_cast<int>(wParam);
        UpdateVolumeButton(m_nMute);
        m_wndVolume.SetVolume(m_nVolume, m_nMute);
    }
    DrawSoundIndicator();
    return 0;
}

LRESULT CCamvistaFrm::OnTarvoStartMent(WPARAM, LPARAM) {
    if (m_nMute) return 0;
    DWORD multi = 0;
    if (ReadRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeySetting, u"MultiVolume", &multi, 1) != ERROR_SUCCESS) {
        // A missing setting is created as 1 and counts as on only if that write succeeds.
        multi = WriteRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeySetting, u"MultiVolume", 1) == 0 ? 1 : 0;
    }
    if (multi == 0) return 0;
    DWORD v = static_cast<DWORD>(m_nVolume);
    ReadRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"Volume", &v, static_cast<DWORD>(m_nVolume));
    m_nVolume = cam::ClampVolume(v);
    // Lowers the sound for the announcement but leaves m_nVolume alone: with 7 the line-in goes to
    // 5, with 4 nothing changes. OnTarvoStopMent relies on the untouched member to restore the
    // level.
    if (m_nVolume > 5) SetLineInVolume(5);
    return 0;
}

LRESULT CCamvistaFrm::OnTarvoStopMent(WPARAM, LPARAM) {
    if (!m_nMute) SetLineInVolume(m_nVolume);
    return 0;
}
