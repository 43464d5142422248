// The home screen's drawing: the composition and background surfaces, icons with the focus pulse
// and the pressed frame, the sound and Wi-Fi indicators, the digital and analogue clock, the
// animation thread and the wait cursor.
#include <algorithm>

#include "common/ui/EImage.h"
#include "launcher/HomeScreen.h"
#include "launcher/LauncherFrame.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/process.h"
#include "platform/core/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/windowing/dcex.h"

namespace {

constexpr int kScreenW = 800, kScreenH = 480;
constexpr const WCHAR* kMainRes = u"\\ResidentFlash\\Launcher\\MainRes\\";
constexpr BLENDFUNCTION kOpaque{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

CString MainRes(const WCHAR* file) { return CString(kMainRes) + file; }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

bool ValidIcon(int icon) { return icon >= 0 && icon < kHomeIconCount; }

// Copies rectangles of the composition surface onto the window through a fresh window DC limited
// to them, so that only they are composed on the screen again. While the frame is hidden nothing is
// copied: its first paint copies the whole surface.
void Show(HWND hwnd, const CEDC& main, std::initializer_list<RECT> areas) {
    if (!hwnd || !main.IsValid() || !::IsWindowVisible(hwnd)) return;
    HRGN changed = nullptr;
    for (const RECT& r : areas) {
        if (r.right <= r.left || r.bottom <= r.top) continue;
        HRGN part = ::CreateRectRgn(r.left, r.top, r.right, r.bottom);
        if (!changed) {
            changed = part;
        } else if (part) {
            ::CombineRgn(changed, changed, part, RGN_OR);
            ::DeleteObject(part);
        }
    }
    if (!changed) return;
    HDC dc = ::GetDCEx(hwnd, changed, DCX_INTERSECTRGN);
    ::DeleteObject(changed);
    if (!dc) return;
    for (const RECT& r : areas) ::BitBlt(dc, r.left, r.top, Width(r), Height(r), main.m_hDC, r.left, r.top, SRCCOPY);
    ::ReleaseDC(hwnd, dc);
}

// One frame of a strip stacked vertically, blended by its alpha at (x, y).
void BlendFrame(CEDC& into, int x, int y, const CEDC& strip, int frames, int frame) {
    if (!into.IsValid() || !strip.IsValid() || frames <= 0 || frame < 0 || frame >= frames) return;
    const int w = strip.Width(), h = strip.Height() / frames;
    ::AlphaBlend(into.m_hDC, x, y, w, h, strip.m_hDC, 0, frame * h, w, h, kOpaque);
}

// Draws one needle image, turned, into the composition surface at (x, y).
void DrawNeedle(CEDC& into, const WCHAR* kind, int image, int angle, POINT at) {
    WCHAR name[64];
    swprintf(name, u"watch\\img_clock_needle_%s_%02d.png", kind, image);
    CEImage needle;
    if (!needle.Load(MainRes(name))) return;
    angle %= 360;
    if (angle != 0 && !needle.Rotate(static_cast<float>(angle), InterpolationHintDefault)) return;
    const int w = static_cast<int>(needle.m_ImageInfo.Width), h = static_cast<int>(needle.m_ImageInfo.Height);
    CEDC turned;
    if (!turned.CreateEDC(into.m_hDC, w, h, 32)) return;
    RECT all{0, 0, w, h};
    needle.Draw(turned.m_hDC, &all);
    ::AlphaBlend(into.m_hDC, at.x, at.y, w, h, turned.m_hDC, 0, 0, w, h, kOpaque);
}

class DrawLock {
public:
    explicit DrawLock(CRITICAL_SECTION* cs) : cs_(cs) { ::EnterCriticalSection(cs_); }
    ~DrawLock() { ::LeaveCriticalSection(cs_); }
    DrawLock(const DrawLock&) = delete;
    DrawLock& operator=(const DrawLock&) = delete;

private:
    CRITICAL_SECTION* cs_;
};

}  // namespace

HomeClockFace ComputeHomeClockFace(int hour, int minute) {
    hour = std::clamp(hour, 0, 23);
    minute = std::clamp(minute, 0, 59);
    int h = hour > 12 ? hour - 12 : hour;
    if (h == 0) h = 12;
    HomeClockFace f{};
    f.hourDigits[0] = h / 10;
    f.hourDigits[1] = h % 10;
    f.minuteDigits[0] = minute / 10;
    f.minuteDigits[1] = minute % 10;
    f.pm = hour >= 12;
    const int quarter = minute / 15;
    f.minuteImage = minute - 15 * quarter;
    f.minuteAngle = 90 * quarter;
    f.hourImage = (h % 3) * 5 + minute / 12;
    f.hourAngle = 90 * (h / 3);
    return f;
}

HomeNetIndicator ComputeNetIndicator(int execution, int state, int strength) {
    constexpr int kConnected = 5;
    if (execution == 1) {
        if (state != kConnected) return {HomeNetIndicator::None, 0};
        if (strength < 0 || strength > 5) {
            NKDbgPrintfW(u"DrawWiFiIndicator: Strength %d out of range\r\n", strength);
            return {HomeNetIndicator::None, 0};
        }
        return {HomeNetIndicator::WiFi, strength + 1};
    }
    if (execution == 2) return {HomeNetIndicator::Bluetooth, state == kConnected ? 1 : 0};
    return {HomeNetIndicator::None, 0};
}

// One step of the focus pulse on the focused icon (the caller holds the drawing lock).
static int DrawPulseStep(CLauncherFrame& f) {
    if (f.m_bPressed) return 0;
    const int sel = f.m_nIdxBtnSel;
    if (!ValidIcon(sel)) return 0;
    const RECT& rc = kHomeIconRects[sel];
    const bool large = HomeIconIsLarge(sel);
    CEDC& work = large ? f.m_edcFocusWorkA : f.m_edcFocusWorkB;
    CEDC& skin = large ? f.m_edcFocusA : f.m_edcFocusB;
    const int step = std::clamp(f.m_nAniStep, 0, 11);
    // A step of the strength the icon shows already (the top and the bottom of the pulse are two
    // steps each) draws nothing: the screen holds it.
    const int shown = sel * 256 + kFocusPulseAlpha[step];
    if (shown == f.m_nPulseShown) {
        f.m_nAniStep = (step + 1) % 12;
        f.m_bAniPause = f.m_nAniStep == kFocusPulsePauseStep;
        f.m_nIdxBtnOld = sel;
        return 1;
    }
    f.m_edcMain.BitBlt(rc.left, rc.top, Width(rc), Height(rc), &f.m_edcBg, rc.left, rc.top, SRCCOPY);
    if (work.IsValid()) {
        work.FillSolidRect(RGB(0, 0, 0));
        work.BitBlt(0, 0, work.Width(), work.Height(), &f.m_edcBg, rc.left, rc.top, SRCCOPY);
        if (skin.IsValid()) {
            const BLENDFUNCTION pulse{AC_SRC_OVER, 0, kFocusPulseAlpha[step], AC_SRC_ALPHA};
            ::AlphaBlend(work.m_hDC, 0, 0, skin.Width(), skin.Height(), skin.m_hDC, 0, 0, skin.Width(), skin.Height(),
                         pulse);
        }
    }
    f.m_nAniStep = (step + 1) % 12;
    if (work.IsValid()) f.m_edcMain.BitBlt(rc.left, rc.top, work.Width(), work.Height(), &work, 0, 0, SRCCOPY);
    f.m_bAniPause = f.m_nAniStep == kFocusPulsePauseStep;
    f.m_nIdxBtnOld = sel;
    Show(f.m_hWnd, f.m_edcMain, {rc});
    f.m_nPulseShown = shown;
    return 1;
}

BOOL CLauncherFrame::InitHomeScreen() {
    // The drawing lock and the launcher-active event first: input, OnClose and the animation
    // thread rely on them whatever the images do.
    ::InitializeCriticalSection(&m_csDraw);
    m_hLauncherActive = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_nIdxBtnSel = 0;
    m_nIdxBtnOld = -1;
    m_hWaitCursor = nullptr;
    m_hOldCursor = nullptr;
    m_hWndDC = ::GetDC(m_hWnd);

    m_edcBg.CreateEDC(m_hWndDC, kScreenW, kScreenH, 16);
    m_edcMain.CreateEDC(m_hWndDC, kScreenW, kScreenH, 16);
    LoadButtonImages();

    CEImage background;
    BOOL loaded = background.Load(MainRes(u"main_bg.png")) && m_edcBg.IsValid();
    if (loaded) {
        RECT all{0, 0, kScreenW, kScreenH};
        loaded = background.Draw(m_edcBg.m_hDC, &all);
    }
    background.Release();
    if (!loaded) NKDbgPrintfW(u"InitHomeScreen: main_bg.png not loaded; the home screen stays dark\r\n");
    m_edcMain.BitBlt(0, 0, kScreenW, kScreenH, &m_edcBg, 0, 0, SRCCOPY);
    // The background goes onto the screen here, before the indicators, the clock and the rest of
    // the start-up: the frame is shown now (its paint copies the composition surface), and what is
    // drawn from here on reaches the screen as it is drawn.
    if (m_hWnd && !::IsWindowVisible(m_hWnd)) {
        ::ShowWindow(m_hWnd, SW_SHOW);
        ::UpdateWindow(m_hWnd);
    } else {
        Show(m_hWnd, m_edcMain, {RECT{0, 0, kScreenW, kScreenH}});
    }
    SetWaitCursor(1);
    LoadIndicatorImages();
    m_nLastNetIndicator = -1;  // the surface holds the bare background again
    m_nPulseShown = -1;
    DrawSoundIndicator();
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    DrawClock(now.wHour, now.wMinute);

    BuildKeyMap();
    if (m_hLauncherActive) ::SetEvent(m_hLauncherActive);
    m_bAniRun = TRUE;
    m_pAniThread = AfxBeginThread(AnimationThreadProc, this, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    if (m_pAniThread) {
        m_pAniThread->m_bAutoDelete = FALSE;
        m_pAniThread->ResumeThread();
    } else {
        NKDbgPrintfW(u"InitHomeScreen: the animation thread did not start\r\n");
    }
    return loaded;
}

BOOL CLauncherFrame::LoadIndicatorImages() {
    BOOL all = TRUE;
    all &= m_edcSound.LoadFromFile(MainRes(u"indicator_sound.png"), 32);
    all &= m_edcWiFi.LoadFromFile(MainRes(u"indicator_wifi.png"), 32);
    all &= m_edcBluetooth.LoadFromFile(MainRes(u"indicator_bluetooth.png"), 32);
    all &= m_edcClockHour.LoadFromFile(MainRes(u"img_clock_num_hour.png"), 32);
    all &= m_edcClockMin.LoadFromFile(MainRes(u"img_clock_num_min.png"), 32);
    all &= m_edcAmPm.LoadFromFile(MainRes(u"img_clock_num_ampm.png"), 32);
    all &= m_edcClockCenter.LoadFromFile(MainRes(u"watch\\img_clock_center.png"), 32);
    return all;
}

BOOL CLauncherFrame::LoadButtonImages() {
    BOOL all = TRUE;
    all &= m_edcFocusA.LoadFromFile(MainRes(u"main_btn_base\\btn_focus_A.png"), 32);
    all &= m_edcFocusB.LoadFromFile(MainRes(u"main_btn_base\\btn_focus_B.png"), 32);
    all &= m_edcPressA.LoadFromFile(MainRes(u"main_btn_base\\btn_press_A.png"), 32);
    all &= m_edcPressB.LoadFromFile(MainRes(u"main_btn_base\\btn_press_B.png"), 32);
    // Scratch for one pulse step, of the focus skin's size (the icon's when the skin is missing).
    const RECT& large = kHomeIconRects[0];
    const RECT& small = kHomeIconRects[2];
    m_edcFocusWorkA.CreateEDC(m_hWndDC, m_edcFocusA.IsValid() ? m_edcFocusA.Width() : Width(large),
                              m_edcFocusA.IsValid() ? m_edcFocusA.Height() : Height(large), 32);
    m_edcFocusWorkB.CreateEDC(m_hWndDC, m_edcFocusB.IsValid() ? m_edcFocusB.Width() : Width(small),
                              m_edcFocusB.IsValid() ? m_edcFocusB.Height() : Height(small), 32);
    if (!m_prcBtn) m_prcBtn = new CERect[kHomeIconCount];
    for (int i = 0; i < kHomeIconCount; ++i) m_prcBtn[i].CopyRect(&kHomeIconRects[i]);
    m_nIconCount = kHomeIconCount;
    // Marked loaded also when a skin is missing: that frame is simply not drawn.
    m_bImagesLoaded = TRUE;
    return all;
}

void CLauncherFrame::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcMain.IsValid()) {
        DrawLock lock(&m_csDraw);
        ::BitBlt(dc, 0, 0, kScreenW, kScreenH, m_edcMain.m_hDC, 0, 0, SRCCOPY);
    } else {
        RECT all{0, 0, kScreenW, kScreenH};
        ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
    if (!m_bFirstPaintLogged) {
        m_bFirstPaintLogged = TRUE;
        NKDbgPrintfW(u"CLauncherFrame::OnPaint()\r\n");
    }
    ::EndPaint(m_hWnd, &ps);
}

void CLauncherFrame::UpdateBgMove(BOOL showNow) {
    if (!m_edcMain.IsValid()) return;
    DrawLock lock(&m_csDraw);
    RETAILMSG(LaunVerboseLog(), (u"UpdateBgMove() >>> m_nIdxBtnOld:%d, m_nIdxBtnSel:%d\r\n", m_nIdxBtnOld, m_nIdxBtnSel));
    m_nPulseShown = -1;  // the icons below are drawn anew
    const int sel = m_nIdxBtnSel, old = m_nIdxBtnOld;
    RECT none{0, 0, 0, 0};
    const RECT oldRc = ValidIcon(old) ? kHomeIconRects[old] : none;
    if (ValidIcon(old)) m_edcMain.BitBlt(oldRc.left, oldRc.top, Width(oldRc), Height(oldRc), &m_edcBg, oldRc.left, oldRc.top, SRCCOPY);
    if (!ValidIcon(sel)) return;
    const RECT& rc = kHomeIconRects[sel];
    m_edcMain.BitBlt(rc.left, rc.top, Width(rc), Height(rc), &m_edcBg, rc.left, rc.top, SRCCOPY);
    BlendFrame(m_edcMain, rc.left, rc.top, HomeIconIsLarge(sel) ? m_edcFocusA : m_edcFocusB, 1, 0);
    if (showNow) Show(m_hWnd, m_edcMain, {oldRc, rc});
}

int CLauncherFrame::DrawPressed() {
    if (!m_bPressed || !m_edcMain.IsValid()) return 0;
    DrawLock lock(&m_csDraw);
    m_nPulseShown = -1;
    const int sel = m_nIdxBtnSel, old = m_nIdxBtnOld;
    RECT none{0, 0, 0, 0};
    const RECT oldRc = ValidIcon(old) ? kHomeIconRects[old] : none;
    if (ValidIcon(old)) m_edcMain.BitBlt(oldRc.left, oldRc.top, Width(oldRc), Height(oldRc), &m_edcBg, oldRc.left, oldRc.top, SRCCOPY);
    if (!ValidIcon(sel)) return 0;
    const RECT& rc = kHomeIconRects[sel];
    m_edcMain.BitBlt(rc.left, rc.top, Width(rc), Height(rc), &m_edcBg, rc.left, rc.top, SRCCOPY);
    BlendFrame(m_edcMain, rc.left, rc.top, HomeIconIsLarge(sel) ? m_edcPressA : m_edcPressB, 1, 0);
    Show(m_hWnd, m_edcMain, {oldRc, rc});
    return 1;
}

int CLauncherFrame::DrawFocusFrame() {
    if (!m_edcMain.IsValid()) return 0;
    {
        DrawLock lock(&m_csDraw);
        if (!DrawPulseStep(*this)) return 0;
    }
    // The indicators after the drawing lock is left: they take the start-up lock first, as the
    // frame's mute switch does, so the two locks are never taken in the other order.
    DrawSoundIndicator();
    return 1;
}

void CLauncherFrame::DrawSoundIndicator() {
    if (!m_edcMain.IsValid()) return;
    ::EnterCriticalSection(&m_csStartup);
    const LauncherMainInfo mi = m_mi;
    ::LeaveCriticalSection(&m_csStartup);
    DrawLock lock(&m_csDraw);
    DrawWiFiIndicator();
    const int state = mi.nSound ? 1 : 0;
    if (state == m_nLastSoundState) return;
    const RECT& a = kHomeSoundArea;
    m_edcMain.BitBlt(a.left, a.top, Width(a), Height(a), &m_edcBg, a.left, a.top, SRCCOPY);
    BlendFrame(m_edcMain, a.left, a.top, m_edcSound, 2, state);
    Show(m_hWnd, m_edcMain, {a});
    m_nLastSoundState = state;
}

void CLauncherFrame::DrawWiFiIndicator() {
    if (!m_edcMain.IsValid()) return;
    const HomeNetIndicator ind = ComputeNetIndicator(m_cFuncMgr.GetWiFiExecution(), m_cFuncMgr.GetWiFiState(),
                                                     m_cFuncMgr.GetWiFiStrength());
    DrawLock lock(&m_csDraw);
    // Every pulse step reads the values (a Bluetooth network manager writes them without a
    // broadcast); the area is drawn again only when the indicator it shows changed.
    const int drawn = static_cast<int>(ind.strip) * 16 + ind.frame;
    if (drawn == m_nLastNetIndicator) return;
    const RECT& a = kHomeWiFiArea;
    m_edcMain.BitBlt(a.left, a.top, Width(a), Height(a), &m_edcBg, a.left, a.top, SRCCOPY);
    if (ind.strip == HomeNetIndicator::WiFi) BlendFrame(m_edcMain, a.left, a.top, m_edcWiFi, 7, ind.frame);
    if (ind.strip == HomeNetIndicator::Bluetooth) BlendFrame(m_edcMain, a.left, a.top, m_edcBluetooth, 2, ind.frame);
    Show(m_hWnd, m_edcMain, {a});
    m_nLastNetIndicator = drawn;
}

void CLauncherFrame::DrawClock(int hour, int minute) {
    m_nLastHour = hour;
    m_nLastMinute = minute;
    if (!m_edcMain.IsValid()) return;
    DrawLock lock(&m_csDraw);
    const RECT& a = kHomeClockArea;
    m_edcMain.BitBlt(a.left, a.top, Width(a), Height(a), &m_edcBg, a.left, a.top, SRCCOPY);
    const HomeClockFace f = ComputeHomeClockFace(hour, minute);
    // The needles go under the digits: the digits sit beside the dial's centre, where the hands
    // pass every hour, and must stay readable.
    DrawNeedle(m_edcMain, u"min", f.minuteImage, f.minuteAngle, kHomeMinuteNeedle);
    DrawNeedle(m_edcMain, u"hour", f.hourImage, f.hourAngle, kHomeHourNeedle);
    for (int i = 0; i < 2; ++i) {
        BlendFrame(m_edcMain, kHomeHourDigits[i].x, kHomeHourDigits[i].y, m_edcClockHour, 10, f.hourDigits[i]);
        BlendFrame(m_edcMain, kHomeMinuteDigits[i].x, kHomeMinuteDigits[i].y, m_edcClockMin, 10, f.minuteDigits[i]);
    }
    BlendFrame(m_edcMain, kHomeAmPm.x, kHomeAmPm.y, m_edcAmPm, 2, f.pm ? 1 : 0);
    BlendFrame(m_edcMain, kHomeClockCentre.x, kHomeClockCentre.y, m_edcClockCenter, 1, 0);
    Show(m_hWnd, m_edcMain, {a});
}

void CLauncherFrame::UpdateClock(BOOL force) {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    if (force || now.wHour != m_nLastHour || now.wMinute != m_nLastMinute) DrawClock(now.wHour, now.wMinute);
}

int CLauncherFrame::SetWaitCursor(int on) {
    if (on == 1) {
        if (!m_hWaitCursor) {
            if (!m_hSpinres) m_hSpinres = ::LoadLibraryW(laun::kSpinresModule);
            if (m_hSpinres) m_hWaitCursor = ::LoadAnimatedCursor(m_hSpinres, 101, 10, 50);
            // Without the cursor library the system's wait cursor stands in.
            if (!m_hWaitCursor) m_hWaitCursor = ::LoadCursorW(nullptr, IDC_WAIT);
        }
        m_hOldCursor = ::SetCursor(m_hWaitCursor);
        m_bWaitCursorShown = TRUE;
        return 1;
    }
    if (on == 0) {
        ::SetCursor(nullptr);
        m_bWaitCursorShown = FALSE;
        return 1;
    }
    return 0;
}

void CLauncherFrame::ReleaseObjects() {
    m_bAniRun = FALSE;
    if (m_pAniThread) {
        // The thread may be waiting for the launcher to come back in front: let it see the end.
        if (m_hLauncherActive) ::SetEvent(m_hLauncherActive);
        ::WaitForSingleObject(m_pAniThread->m_hThread, INFINITE);
        delete m_pAniThread;
        m_pAniThread = nullptr;
    }
    if (m_hLauncherActive) ::CloseHandle(m_hLauncherActive);
    m_hLauncherActive = nullptr;
    m_edcBg.DeleteEDC();
    for (CEDC* s : {&m_edcClockMin, &m_edcClockHour, &m_edcAmPm, &m_edcSound, &m_edcWiFi, &m_edcBluetooth,
                    &m_edcFocusA, &m_edcFocusB, &m_edcPressA, &m_edcPressB, &m_edcFocusWorkA, &m_edcFocusWorkB,
                    &m_edcClockCenter})
        s->DeleteEDC();
    m_edcMain.DeleteEDC();
    ::DeleteCriticalSection(&m_csDraw);
    ::DeleteCriticalSection(&m_csStartup);
    if (m_hWndDC) ::ReleaseDC(m_hWnd, m_hWndDC);
    m_hWndDC = nullptr;
    if (m_hSpinres) ::FreeLibrary(m_hSpinres);
    m_hSpinres = nullptr;
}

UINT CLauncherFrame::AnimationThreadProc(LPVOID param) {
    auto* frame = static_cast<CLauncherFrame*>(param);
    while (frame->m_bAniRun) {
        ::WaitForSingleObject(frame->m_hLauncherActive, INFINITE);
        if (!frame->m_bImagesLoaded) {
            frame->LoadButtonImages();
            continue;
        }
        if (!frame->m_bAniRun) break;
        if (frame->m_bPressed) {
            // The pressed frame is up: no pulse until the release.
            ::Sleep(kFocusPulseStepMs);
            continue;
        }
        const DWORD start = ::GetTickCount();
        frame->DrawFocusFrame();
        const DWORD took = ::GetTickCount() - start;
        if (took < static_cast<DWORD>(kFocusPulseStepMs)) ::Sleep(kFocusPulseStepMs - took);
        if (frame->m_bAniPause) ::Sleep(kFocusPulsePauseMs);
    }
    return 0;
}
