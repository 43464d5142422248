// CPopUpDlgPwr: the power pop-up's modes, its countdown and the power-off it leads to.
#include "launcher/PopUpDlgPwr.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/UiConfig.h"
#include "launcher/LauncherDefs.h"
#include "launcher/LauncherFrame.h"
#include "launcher/PowerOff.h"
#include "platform/core/debug.h"
#include "platform/core/wstr.h"

// Shows one power notice at a time, drawn on an off-screen surface that OnPaint copies to the
// window. SetMode stores the mode and loads its picture, then DrawPopUp builds the surface and
// starts the timer, so they must run in that order. In the two counting modes OnTimer redraws the
// seconds and acts at 0; in the others the first tick closes the notice. A tap can power off at
// once or cancel, depending on the mode. These paths end in ReleasePopUp, which frees the drawing
// and sets the mode back to PWR_MODE_NONE.
IMPLEMENT_DYNAMIC(CPopUpDlgPwr, CDialog)

BEGIN_MESSAGE_MAP(CPopUpDlgPwr, CDialog)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {
constexpr int kWidth = 576, kHeight = 352;
// At() takes these off to get surface coordinates: the power-key countdown at (276, 289, 523, 308)
// lands at (164, 225, 411, 244).
constexpr int kLeft = 112, kTop = 64;  // screen coordinates of the pop-up: texts are placed by them
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr const WCHAR* kResFolder = u"\\ResidentFlash\\Launcher\\Res\\";

// A screen rectangle in the pop-up's surface.
RECT At(int l, int t, int r, int b) { return RECT{l - kLeft, t - kTop, r - kLeft, b - kTop}; }

// Turns points into pixels: at 96 dpi, 25 points give 96 * 25 / 72 = 33. The caller owns the font
// and must delete it.
HFONT PointFont(int points) { return hu::ui::MakeFont(hu::ui::ScreenDpiY() * points / 72, FW_NORMAL); }

CString ResPath(const WCHAR* file) { return CString(kResFolder) + file; }

// The countdown line of modes 3 and 0: its place, colour and text.
struct Countdown {
    RECT rc;
    COLORREF colour;
    const WCHAR* format;
};
// DrawPopUp and DrawCountdown both take the line from here, so the redrawn number falls exactly
// where the first one was. DrawPopUp also calls it for the modes without a countdown and leaves
// the result unused.
Countdown CountdownOf(int mode, int variant) {
    if (mode == PWR_MODE_POWER_KEY)
        return {At(276, 289, 523, 308), RGB(255, 66, 0), u"%d\uCD08 \uD6C4 \uC804\uC6D0 \uAEBC\uC9D0."};  // "%d초 후 전원 꺼짐."
    if (variant == 1) return {At(175, 354, 631, 373), RGB(158, 158, 158), u"%d\uCD08 \uD6C4 \uC790\uB3D9 \uC804\uD658"};  // "%d초 후 자동 전환"
    return {At(175, 354, 631, 373), RGB(158, 158, 158), u"%d\uCD08 \uD6C4 \uC804\uC6D0 \uAEBC\uC9D0"};  // "%d초 후 전원 꺼짐"
}

// The launcher's frame, for the quick panel the power-saving notice refreshes.
CLauncherFrame* FrameOf(CWnd* parent) {
    // Tries the parent, then the application's main window, then a window found by its title. The
    // result is null when none of them is a CLauncherFrame, so callers must check it.
    if (auto* f = dynamic_cast<CLauncherFrame*>(parent)) return f;
    if (auto* f = dynamic_cast<CLauncherFrame*>(AfxGetMainWnd())) return f;
    return dynamic_cast<CLauncherFrame*>(CWnd::FromHandlePermanent(::FindWindowW(nullptr, hu::ipc::kWndLauncher)));
}
}  // namespace

CPopUpDlgPwr::CPopUpDlgPwr(CWnd* parent)
    : CDialog(IDD_POPUP_PWR, parent),
      m_hLargeFont(nullptr),
      m_hOldLargeFont(nullptr),
      m_hMediumFont(nullptr),
      m_hOldMediumFont(nullptr),
      m_hSmallFont(nullptr),
      m_hOldSmallFont(nullptr),
      m_rcPopUp{112, 64, 688, 416},
      m_uCountdownFormat(0),
      m_nTimerId(0),
      m_nMode(PWR_MODE_NONE),
      m_nDuration(0),
      m_nSecondsLeft(0),
      m_nVariant(0),
      m_pActions(nullptr) {}

CPopUpDlgPwr::~CPopUpDlgPwr() { ReleasePopUp(); }

BOOL CPopUpDlgPwr::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(hu::ipc::kWndLauncherPopup);
    m_hLargeFont = m_hOldLargeFont = m_hMediumFont = m_hOldMediumFont = m_hSmallFont = m_hOldSmallFont = nullptr;
    m_rcPopUp = RECT{kLeft, kTop, kLeft + kWidth, kTop + kHeight};
    m_uCountdownFormat = DT_CENTER | DT_VCENTER;
    // On an 800 x 480 screen this gives (112, 64), the same as kLeft and kTop. On another size
    // only the window moves; the drawing stays right because its places are relative to the
    // pop-up.
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2, y = (::GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, kWidth, kHeight, SWP_HIDEWINDOW);
    return TRUE;
}

// Sees the tap before it is dispatched, and only when it is aimed at the pop-up itself rather than
// a child window. In modes other than the two below, a tap just brings the pop-up to the front.
BOOL CPopUpDlgPwr::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_LBUTTONUP || msg->hwnd != m_hWnd) return CDialog::PreTranslateMessage(msg);
    SetForegroundWindow();
    // The casts keep the sign: a release 5 pixels left of the window arrives as 0xFFFB and must
    // read as -5, not 65531.
    const POINT pt{static_cast<SHORT>(LOWORD(msg->lParam)), static_cast<SHORT>(HIWORD(msg->lParam))};
    RECT client;
    GetClientRect(&client);
    if (!::PtInRect(&client, pt)) return TRUE;  // a release outside is swallowed
    IPowerOffActions& actions = m_pActions ? *m_pActions : DevicePowerOffActions();
    if (m_nMode == PWR_MODE_AC_REMOVED) {
        // A tap while external power is gone: power off now.
        KillTimer(TIMER_POPUP_PWR);
        // Resets the mode before the sequence starts, so a second tap handled meanwhile matches
        // neither branch.
        ReleasePopUp();
        RunPowerOff(actions, PowerOffSequence::AcTap);
        ShowWindow(SW_HIDE);
    } else if (m_nMode == PWR_MODE_POWER_KEY) {
        // A tap cancels the power-key countdown.
        KillTimer(TIMER_POPUP_PWR);
        ShowWindow(SW_HIDE);
        ReleasePopUp();
        actions.Broadcast(WM_LAUN_POWEROFF_CANCEL);
    }
    return CDialog::PreTranslateMessage(msg);
}

void CPopUpDlgPwr::SetMode(int mode, int durationMs, int variant) {
    // ReleasePopUp clears the mode and the picture, so it has to run before the new values are
    // stored below.
    if (m_nMode != PWR_MODE_NONE) {
        if (m_hWnd) KillTimer(TIMER_POPUP_PWR);
        ReleasePopUp();
    }
    m_nVariant = variant;
    m_nMode = mode;
    m_nDuration = durationMs;
    switch (mode) {
    case PWR_MODE_AC_REMOVED:
        // Whole seconds only: 5500 ms counts from 5.
        m_nSecondsLeft = durationMs / 1000;
        // When the picture fails to load, m_edcIcon stays invalid and DrawPopUp shows the texts
        // without it.
        if (m_edcIcon.LoadFromFile(ResPath(variant == 1 ? u"Battery_touch_02.png" : u"Battery_touch_03.png"), 0))
            m_edcIcon.SetRect(0, 0, 428, 150);
        break;
    case PWR_MODE_AC_CONNECTED:
        if (m_edcIcon.LoadFromFile(ResPath(u"upgrd_icon.png"), 32)) m_edcIcon.SetRect(0, 0, 100, 100);
        break;
    case PWR_MODE_POWER_KEY:
        m_nSecondsLeft = durationMs / 1000;
        if (m_edcIcon.LoadFromFile(ResPath(u"upgrd_icon.png"), 32)) m_edcIcon.SetRect(0, 0, 100, 100);
        break;
    case PWR_MODE_SAVING:
        if (m_edcIcon.LoadFromFile(ResPath(u"Battery_Tipimg.png"), 0)) m_edcIcon.SetRect(0, 0, 428, 218);
        break;
    default:
        break;
    }
}

void CPopUpDlgPwr::DrawPopUp() {
    // A repeated call would otherwise leak the fonts of the one before.
    for (HFONT* f : {&m_hLargeFont, &m_hMediumFont, &m_hSmallFont}) {
        if (*f) ::DeleteObject(*f);
        *f = nullptr;
    }
    HDC screen = ::GetDC(nullptr);
    m_edcBack.CreateEDC(screen, kWidth, kHeight);
    m_edcClean.CreateEDC(screen, kWidth, kHeight);
    ::ReleaseDC(nullptr, screen);
    // Without a surface nothing is drawn and no timer starts.
    if (!m_edcBack.IsValid()) return;
    m_edcBack.FillSolidRect(RGB(255, 65, 0));
    RECT inner{4, 4, kWidth - 4, kHeight - 4};
    m_edcBack.FillSolidRect(&inner, RGB(41, 48, 57));
    // Copied before any text is drawn, so that DrawCountdown can wipe the old number with it.
    m_edcClean.BitBlt(0, 0, kWidth, kHeight, &m_edcBack, 0, 0, SRCCOPY);
    HDC dc = m_edcBack.m_hDC;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kWhite);

    struct Text {
        HFONT* font;
        HFONT* saved;
        COLORREF colour;
        RECT rc;
        UINT format;
        const WCHAR* text;
    };
    // A line whose font could not be made is skipped. The former font is selected back each time,
    // because GDI cannot properly delete a font that is still selected into a DC.
    auto draw = [&](const Text& t) {
        if (!*t.font) return;
        *t.saved = static_cast<HFONT>(::SelectObject(dc, *t.font));
        ::SetTextColor(dc, t.colour);
        RECT rc = t.rc;
        // The skin's face is larger than the places were measured for: the text is not cut at them.
        ::DrawTextW(dc, t.text, -1, &rc, t.format | DT_NOCLIP);
        ::SelectObject(dc, *t.saved);
    };
    WCHAR countdown[64] = {};
    const Countdown cd = CountdownOf(m_nMode, m_nVariant);
    switch (m_nMode) {
    case PWR_MODE_AC_REMOVED:
        m_hLargeFont = PointFont(25);
        m_hMediumFont = PointFont(22);
        m_hSmallFont = PointFont(19);
        swprintf(countdown, cd.format, m_nSecondsLeft);
        draw({&m_hLargeFont, &m_hOldLargeFont, kWhite, At(175, 105, 631, 167), DT_CENTER | DT_WORDBREAK,
              m_nVariant == 1
                  ? u"\uC678\uBD80 \uC804\uC6D0\uC774 \uCC28\uB2E8\uB418\uC5C8\uC2B5\uB2C8\uB2E4.\r\n\uC7A0\uC2DC \uD6C4 "
                    u"\uC808\uC804 \uBAA8\uB4DC\uB85C \uC790\uB3D9 \uC804\uD658\uD569\uB2C8\uB2E4."
                  : u"\uC678\uBD80 \uC804\uC6D0\uC774 \uCC28\uB2E8\uB418\uC5C8\uC2B5\uB2C8\uB2E4.\r\n\uC7A0\uC2DC \uD6C4 "
                    u"\uC2DC\uC2A4\uD15C\uC774 \uC885\uB8CC\uB429\uB2C8\uB2E4."});
        draw({&m_hSmallFont, &m_hOldSmallFont, cd.colour, cd.rc, m_uCountdownFormat, countdown});
        break;
    case PWR_MODE_AC_CONNECTED:
        m_hLargeFont = PointFont(25);
        m_hMediumFont = PointFont(22);
        draw({&m_hLargeFont, &m_hOldLargeFont, kWhite, At(274, 199, 603, 224), DT_CENTER | DT_VCENTER,
              u"\uC678\uBD80 \uC804\uC6D0\uC774 \uC5F0\uACB0\uB418\uC5C8\uC2B5\uB2C8\uB2E4."});
        draw({&m_hMediumFont, &m_hOldMediumFont, RGB(153, 153, 153), At(274, 233, 603, 255), DT_CENTER | DT_VCENTER,
              u"\uAE30\uBCF8 \uC124\uC815 \uAC12\uC73C\uB85C \uC790\uB3D9 \uBCC0\uACBD\uB429\uB2C8\uB2E4."});
        break;
    case PWR_MODE_POWER_KEY:
        m_hLargeFont = PointFont(25);
        m_hMediumFont = PointFont(22);
        m_hSmallFont = PointFont(19);
        swprintf(countdown, cd.format, m_nSecondsLeft);
        draw({&m_hLargeFont, &m_hOldLargeFont, kWhite, At(284, 164, 592, 189), DT_VCENTER,
              u"\uC7A0\uC2DC \uD6C4 \uC804\uC6D0\uC744 \uC885\uB8CC\uD569\uB2C8\uB2E4."});
        draw({&m_hMediumFont, &m_hOldMediumFont, RGB(178, 178, 178), At(284, 199, 614, 221), DT_VCENTER,
              u"\uD654\uBA74\uC744 \uD130\uCE58\uD558\uBA74 \uC885\uB8CC\uAC00 \uCDE8\uC18C\uB429\uB2C8\uB2E4."});
        draw({&m_hSmallFont, &m_hOldSmallFont, cd.colour, cd.rc, m_uCountdownFormat, countdown});
        break;
    case PWR_MODE_SAVING:
        m_hLargeFont = PointFont(25);
        m_hMediumFont = PointFont(20);
        // The same size as the medium font but a handle of its own, since ReleasePopUp deletes
        // each member separately.
        m_hSmallFont = PointFont(20);
        draw({&m_hLargeFont, &m_hOldLargeFont, kWhite, At(175, 105, 631, 133), DT_CENTER,
              u"\uC808\uC804 \uBAA8\uB4DC\uB85C \uC804\uD658\uD569\uB2C8\uB2E4."});
        draw({&m_hMediumFont, &m_hOldMediumFont, RGB(255, 65, 0), At(178, 149, 224, 169), DT_CENTER | DT_VCENTER,
              u"[\uAD8C\uC7A5]"});
        draw({&m_hSmallFont, &m_hOldSmallFont, RGB(156, 155, 155), At(231, 149, 631, 199), DT_WORDBREAK,
              u"\uC808\uC804\uBAA8\uB4DC \uC0C1\uD0DC\uB97C \uC624\uB798 \uC9C0\uC18D\uD558\uAE30 \uC704\uD574 "
              u"\uC18C\uB9AC\uCD9C\uB825 \uBC0F\r\nLCD\uBC1D\uAE30 \uC870\uC791\uC744 \uAD8C\uC7A5\uD558\uC9C0 "
              u"\uC54A\uC2B5\uB2C8\uB2E4."});
        break;
    default:
        break;
    }

    // The mode's picture over the texts: copied (0, 4) or blended by its alpha (2, 3).
    if (m_edcIcon.IsValid()) {
        const int w = m_edcIcon.Width(), h = m_edcIcon.Height();
        if (m_nMode == PWR_MODE_AC_REMOVED) {
            // Lands at (76, 118); 150 pixels high, it ends at 268, above the countdown line that
            // starts at 354 - 64 = 290. Redrawing the seconds therefore leaves the picture alone.
            m_edcBack.BitBlt(188 - kLeft, 182 - kTop, w, h, &m_edcIcon, 0, 0, SRCCOPY);
        } else if (m_nMode == PWR_MODE_SAVING) {
            m_edcBack.BitBlt(188 - kLeft, 218 - kTop, w, h, &m_edcIcon, 0, 0, SRCCOPY);
        } else if (m_nMode == PWR_MODE_AC_CONNECTED || m_nMode == PWR_MODE_POWER_KEY) {
            const int x = m_nMode == PWR_MODE_AC_CONNECTED ? 171 : 181, y = m_nMode == PWR_MODE_AC_CONNECTED ? 177 : 137;
            // The 255 adds no fading of its own; the transparency comes from the picture's own
            // alpha channel.
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            ::AlphaBlend(dc, x - kLeft, y - kTop, w, h, m_edcIcon.m_hDC, 0, 0, w, h, blend);
        }
    }

    // A duration of 0 starts no timer, so the notice stays until a tap or another call ends it.
    // Counting modes tick every second, while the others get one tick after the whole duration.
    if (m_nDuration != 0 && m_hWnd) {
        if (m_nTimerId) KillTimer(m_nTimerId);
        const bool counting = m_nMode == PWR_MODE_POWER_KEY || m_nMode == PWR_MODE_AC_REMOVED;
        m_nTimerId = SetTimer(TIMER_POPUP_PWR, counting ? 1000u : static_cast<UINT>(m_nDuration));
    }
}

void CPopUpDlgPwr::StopTimer() {
    if (m_nTimerId && m_hWnd) KillTimer(TIMER_POPUP_PWR);
}

// Does not stop the timer, and clearing m_nTimerId turns a later StopTimer into a no-op. Callers
// that keep the window therefore kill the timer first. Calling it twice is harmless, as the fonts
// are nulled once deleted.
void CPopUpDlgPwr::ReleasePopUp() {
    for (HFONT* f : {&m_hLargeFont, &m_hMediumFont, &m_hSmallFont}) {
        if (*f) ::DeleteObject(*f);
        *f = nullptr;
    }
    m_hOldLargeFont = m_hOldMediumFont = m_hOldSmallFont = nullptr;
    m_edcIcon.DeleteEDC();
    m_edcBack.DeleteEDC();
    m_edcClean.DeleteEDC();
    m_nMode = PWR_MODE_NONE;
    m_nTimerId = 0;
}

void CPopUpDlgPwr::ClosePopUp() {
    ReleasePopUp();
    // Destroying the window also ends any timer still running on it.
    if (m_hWnd) DestroyWindow();
}

void CPopUpDlgPwr::DrawCountdown(int seconds) {
    if (m_nMode != PWR_MODE_POWER_KEY && m_nMode != PWR_MODE_AC_REMOVED) return;
    if (!m_edcBack.IsValid() || !m_edcClean.IsValid()) return;
    HDC dc = m_edcBack.m_hDC;
    HGDIOBJ old = m_hSmallFont ? ::SelectObject(dc, m_hSmallFont) : nullptr;
    const Countdown cd = CountdownOf(m_nMode, m_nVariant);
    ::SetTextColor(dc, cd.colour);
    ::SetBkMode(dc, TRANSPARENT);
    RECT rc = cd.rc;
    // The text is drawn with a transparent background, so the old number must be covered first or
    // the digits would pile up.
    m_edcBack.BitBlt(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, &m_edcClean, rc.left, rc.top, SRCCOPY);
    WCHAR text[64] = {};
    swprintf(text, cd.format, seconds);
    ::DrawTextW(dc, text, -1, &rc, m_uCountdownFormat | DT_NOCLIP);
    if (old) ::SelectObject(dc, old);
    // Only the countdown's rectangle is marked, and BeginPaint clips the full-size copy in OnPaint
    // to it.
    if (m_hWnd) InvalidateRect(&cd.rc, TRUE);
}

void CPopUpDlgPwr::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // With no surface nothing is copied, but BeginPaint and EndPaint must still run, or Windows
    // would keep sending WM_PAINT.
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, kWidth, kHeight, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

void CPopUpDlgPwr::OnTimer(UINT_PTR id) {
    IPowerOffActions& actions = m_pActions ? *m_pActions : DevicePowerOffActions();
    switch (m_nMode) {
    case PWR_MODE_POWER_KEY:
    case PWR_MODE_AC_REMOVED: {
        const int mode = m_nMode;
        // With 3000 ms, DrawPopUp shows 3 and the ticks show 2, 1 and 0; the action follows on the
        // third tick.
        m_nSecondsLeft -= 1;
        DrawCountdown(m_nSecondsLeft);
        if (m_nSecondsLeft > 0) break;
        // Stopped before the action, so that no further tick can start it again.
        KillTimer(id);
        UpdateWindow();  // the 0 shows before the device goes down
        if (mode == PWR_MODE_POWER_KEY) {
            RunPowerOff(actions, PowerOffSequence::PowerKey);
        } else if (m_nVariant == 1) {
            // The automatic switch: the launcher answers with the power-saving notice.
            actions.Broadcast(WM_LAUN_SYSTEM_OFF);
        } else {
            RunPowerOff(actions, PowerOffSequence::AcCountdown);
        }
        ShowWindow(SW_HIDE);
        ReleasePopUp();
        break;
    }
    case PWR_MODE_SAVING: {
        KillTimer(id);
        ShowWindow(SW_HIDE);
        ReleasePopUp();
        CLauncherFrame* frame = FrameOf(m_pParentWnd);
        // The quick panel is refreshed only while it exists and is visible; the frame itself may
        // be null.
        if (frame && frame->m_cMultiWnd.m_hWnd && frame->m_cMultiWnd.IsCreated() &&
            frame->m_cMultiWnd.IsWindowVisible())
            frame->m_cMultiWnd.UpdateMuteButton();
        break;
    }
    // The connected notice ends here by simply closing, and so does a late tick that arrives after
    // the mode was cleared.
    default:
        KillTimer(id);
        ShowWindow(SW_HIDE);
        ReleasePopUp();
        break;
    }
    CDialog::OnTimer(id);
}

// Destroys the window directly instead of passing WM_CLOSE to the dialog's cancel handling. Fonts
// and surfaces stay until ReleasePopUp or the destructor frees them.
void CPopUpDlgPwr::OnClose() {
    DestroyWindow();
}

// Reports the background as erased: OnPaint covers the whole client area, and erasing first would
// make each countdown step flicker.
BOOL CPopUpDlgPwr::OnEraseBkgnd(CDC*) { return TRUE; }
