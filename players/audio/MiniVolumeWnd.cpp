// CMiniVolumeWnd: drawing, buttons, taps, keys and the hide timer of the mini view's volume bar.
#include "players/audio/MiniVolumeWnd.h"

#include <algorithm>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "platform/devices/power.h"
#include "players/audio/MainFrame.h"
#include "players/audio/SonelleDefs.h"

namespace {
constexpr UINT_PTR kHideTimer = 1;
constexpr UINT kHideMs = 5000;
constexpr COLORREF kFrameLine = RGB(173, 178, 189);
// Same 24 x 18 area at (16, 9) that DrawBackground saves in m_edcNumberBack; change the two
// together, or old digits will show around the new number.
constexpr RECT kNumber{16, 9, 40, 27};

std::u16string MiniRes(const char16_t* file) { return SonelleRes((std::u16string(u"MiniView\\") + file).c_str()); }

void FrameLines(HDC dc) {
    DrawLine(dc, 1, 2, 1, 81, LINE_SOLID, 1, kFrameLine, 0, 0);
    DrawLine(dc, 361, 2, 361, 81, LINE_SOLID, 1, kFrameLine, 0, 0);
    DrawLine(dc, 1, 2, 362, 2, LINE_SOLID, 1, kFrameLine, 0, 0);
    DrawLine(dc, 1, 81, 362, 81, LINE_SOLID, 2, kFrameLine, 0, 0);
}
}  // namespace

BEGIN_MESSAGE_MAP(CMiniVolumeWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_CONTROL_RANGE(BN_CLICKED, 900, 903, OnButtonClicked)
    ON_CONTROL_RANGE(BN_SETFOCUS, 900, 903, OnButtonSetFocus)
    ON_CONTROL_RANGE(BN_KILLFOCUS, 900, 903, OnButtonKillFocus)
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CMiniVolumeWnd::~CMiniVolumeWnd() {
    // Destroyed here, while the buttons and bitmaps still exist, because messages sent during
    // DestroyWindow can reach this class's handlers.
    if (m_hWnd) DestroyWindow();
}

BOOL CMiniVolumeWnd::Create(CWnd* parent, UINT id) {
    // Without WS_VISIBLE the bar starts hidden. SetVolume draws into m_edc all the same, so the
    // picture is current when the bar is shown.
    return CWnd::Create(nullptr, u"", WS_CHILD, RECT{0, 0, kMiniWidth, kMiniHeight}, parent, id);
}

int CMiniVolumeWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // The background must come first, since CreateButtons passes m_edc's DC to the buttons as
    // their backdrop.
    DrawBackground();
    CreateButtons();
    // id: {left, up, right, down}; up and down stay.
    m_nav = {{900, {901, 900, 902, 900}}, {901, {903, 901, 900, 901}}, {902, {900, 902, 903, 902}},
             {903, {902, 903, 901, 903}}};
    return 0;
}

void CMiniVolumeWnd::DrawBackground() {
    HDC screen = ::GetDC(m_hWnd);
    m_edc.CreateEDC(screen, kMiniWidth, kMiniHeight, 16);
    ::ReleaseDC(m_hWnd, screen);
    HDC dc = m_edc.m_hDC;
    m_edc.FillSolidRect(0x000000);
    FrameLines(dc);
    CEDC pic;
    if (LoadPicture(pic, MiniRes(u"MniAudio_Bottom_Bg.png"), 32)) StretchPicture(dc, 2, 32, 359, 49, pic, STRETCH_HORZ, 0);
    if (LoadPicture(pic, MiniRes(u"MiniAudio_DivisionLine.png"), 0))
        for (int x : {2, 53}) ::BitBlt(dc, x, 32, 4, 49, pic.m_hDC, 0, 0, SRCCOPY);
    if (LoadPicture(pic, MiniRes(u"MiniAudio_Vol_CheckLine.png"), 32))
        for (int x : {71, 139, 207, 275, 343}) DrawPicture(dc, x, 5, pic);
    LoadPicture(m_edcLevelBack, MiniRes(u"MiniAudio_Vol_Bg.png"), 32);
    LoadPicture(m_edcLevelFull, MiniRes(u"MiniAudio_Vol_FullBg.png"), 32);
    StretchPicture(dc, 71, 13, 273, 8, m_edcLevelBack, STRETCH_HORZ, 2);
    // Saved before any number is drawn, so that SetVolume can wipe the old digits by copying this
    // patch back.
    m_edcNumberBack.CreateEDC(dc, 24, 18, 16);
    m_edcNumberBack.BitBlt(0, 0, 24, 18, &m_edc, 16, 9, SRCCOPY);
}

void CMiniVolumeWnd::CreateButtons() {
    HDC bg = m_edc.m_hDC;
    CEDC* pressed = m_pFrame ? m_pFrame->GetSkinImage(1) : nullptr;
    CEDC* focus = m_pFrame ? m_pFrame->GetSkinImage(3) : nullptr;
    CUBtn& sound = Button(903);
    BTNTEXTITEM t{};
    t.pszText = u" ";
    t.uFormat = DT_CENTER;
    t.crText[0] = t.crText[3] = 0xFFFFFF;
    t.crText[2] = RGB(128, 128, 128);
    t.bOwned = TRUE;
    sound.AddBtnText(&t);
    MakeButton(sound, {903, {4, 34, 53, 79}, 6, {MiniRes(u"MiniAudio_SoundOn_Icon.png"), MiniRes(u"MiniAudio_SoundOff_Icon.png")},
                       {6, 5, 45, 40}, 1},
               this, bg, pressed, focus);
    // 44 x 37 matches the three button rectangles below, for example 255 - 211 by 76 - 39.
    const RECT image{0, 0, 44, 37};
    MakeButton(Button(901), {901, {211, 39, 255, 76}, 0, {MiniRes(u"MiniAudio_Vol_Minus_Btn.png")}, image}, this, bg);
    MakeButton(Button(900), {900, {261, 39, 305, 76}, 0, {MiniRes(u"MiniAudio_Vol_Plus_Btn.png")}, image}, this, bg);
    MakeButton(Button(902),
               {902, {310, 39, 354, 76}, 5, {MiniRes(u"MiniAudio_Vol_Nsound_Off_Btn.png"), MiniRes(u"MiniAudio_Vol_Nsound_On_Btn.png")},
                image},
               this, bg);
}

void CMiniVolumeWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The buffer covers the whole window, so OnEraseBkgnd can skip erasing and avoid flicker.
    // BeginPaint and EndPaint run even without a buffer, or WM_PAINT would keep coming.
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, kMiniWidth, kMiniHeight, m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CMiniVolumeWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CMiniVolumeWnd::ResetHideTimer() {
    // A hidden bar gets no timer, so a call made before ShowWindow starts no countdown.
    if (!m_hWnd || !IsWindowVisible()) return;
    KillTimer(kHideTimer);
    m_nTimer = SetTimer(kHideTimer, kHideMs);
}

// Each level is a twentieth of the 273-pixel bar, cut to whole pixels: level 7 gives 95.55, so 95,
// and level 20 the full 273.
int CMiniVolumeWnd::FilledWidth(int level) { return static_cast<int>(std::clamp(level, 0, 20) * 0.05 * 273); }

void CMiniVolumeWnd::SetVolume(int level) {
    m_nLevel = std::clamp(level, 0, 20);
    if (m_edc.IsValid()) {
        HDC dc = m_edc.m_hDC;
        // The empty bar goes down at full width first. Otherwise a drop from 15 to 5 would leave
        // the old fill standing from x 139 (71 + 68) on.
        StretchPicture(dc, 71, 13, 273, 8, m_edcLevelBack, STRETCH_HORZ, 2);
        m_edc.BitBlt(16, 9, 24, 18, &m_edcNumberBack, 0, 0, SRCCOPY);
        if (m_nLevel > 0) StretchPicture(dc, 71, 13, FilledWidth(m_nLevel), 8, m_edcLevelFull, STRETCH_HORZ, 2);
        HGDIOBJ old = nullptr;
        if (HFONT f = m_pFrame ? m_pFrame->GetFont(3) : nullptr) old = ::SelectObject(dc, f);
        ::SetTextColor(dc, 0xFFFFFF);
        ::SetBkMode(dc, TRANSPARENT);
        RECT rc = kNumber;
        const std::u16string text = NumberText(m_nLevel);
        ::DrawTextW(dc, text.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The font belongs to the frame, so it must not stay selected in this DC.
        if (old) ::SelectObject(dc, old);
        RECT bar{71, 13, 344, 21};
        InvalidateRect(&bar, FALSE);
        InvalidateRect(&kNumber, FALSE);
    }
    ResetHideTimer();
}

void CMiniVolumeWnd::SetMute(BOOL mute) {
    // The two buttons list their pictures in opposite order: index 0 is the "Off" picture for 902
    // but the "On" picture for 903.
    Button(902).SetImgIdx(mute ? 0 : 1);
    Button(903).SetImgIdx(mute ? 1 : 0);
    Button(902).UpdateBtn(TRUE);
    Button(903).UpdateBtn(TRUE);
}

void CMiniVolumeWnd::HideVolume() {
    KillTimer(kHideTimer);
    m_nTimer = 0;
    ShowWindow(SW_HIDE);
    // Posted, not sent, so the main window handles it after this call has returned and the bar is
    // already hidden.
    if (HWND main = hu::ui::MainWindow()) ::PostMessageW(main, WM_VOLWND_HIDDEN, 0, 0);
}

void CMiniVolumeWnd::OnTimer(UINT_PTR id) {
    if (id != kHideTimer) return;
    KillTimer(kHideTimer);
    HideVolume();
}

void CMiniVolumeWnd::OnButtonClicked(UINT id) {
    // The volume and mute buttons only post commands. The drawn level changes when SetVolume is
    // called, not here.
    switch (id) {
    case 903: HideVolume(); break;
    case 901: PostPlayerCtrlMsg(CMD_VOLUME_DOWN, 0); break;
    case 900: PostPlayerCtrlMsg(CMD_VOLUME_UP, 0); break;
    case 902: {
        PostPlayerCtrlMsg(CMD_TOGGLE_MUTE, 0);
        SYSTEM_POWER_STATUS_EX2 power{};
        // power starts zeroed, so if the call fails ACLineStatus stays 0 and takes the same branch
        // as running off mains.
        GetSystemPowerStatusEx2(&power, sizeof power, TRUE);
        if (power.ACLineStatus != 1) Button(902).SelectImg(0, TRUE);
        break;
    }
    default: break;
    }
}

void CMiniVolumeWnd::OnButtonSetFocus(UINT id) {
    m_nFocusedId = id;
    ResetHideTimer();
}

// m_nFocusedId is kept on purpose when focus is lost: RestoreFocus needs the last focused button.
void CMiniVolumeWnd::OnButtonKillFocus(UINT) {}

int CMiniVolumeWnd::LevelAt(int x, int y) {
    if (x < 71 || x >= 344 || y < 0 || y >= 32) return -1;
    // The factor is 1/13 rounded up, so a level starts exactly on its pixel: x 84 gives
    // 1.00000004, level 1. x 71-83 gives 0, and x 331-343 gives 20.
    return std::clamp(static_cast<int>((x - 71) * 0.07692308), 0, 20);
}

void CMiniVolumeWnd::OnLButtonUp(UINT flags, CPoint pt) {
    const int level = LevelAt(pt.x, pt.y);
    // Level 0 is a valid choice, so only the -1 for a miss is filtered out.
    if (level >= 0) PostPlayerCtrlMsg(CMD_SET_VOLUME, level);
    CWnd::OnLButtonUp(flags, pt);
}

void CMiniVolumeWnd::RestoreFocus() {
    // Button() indexes m_btn without a check, so the range test also covers 0, the value before
    // any button had focus.
    if (m_nFocusedId >= 900 && m_nFocusedId <= 903) Button(m_nFocusedId).SetBtnFocus(TRUE);
}

void CMiniVolumeWnd::FocusSoundButton() { Button(903).SetBtnFocus(TRUE); }

BOOL CMiniVolumeWnd::MoveFocus(UINT vk) {
    if (!m_nFocusedId || !m_nav.count(m_nFocusedId)) return FALSE;
    // To the right the focus circles 903, 901, 900, 902 and back to 903, the order on screen.
    // m_nFocusedId is not set here but in OnButtonSetFocus, which also restarts the hide timer.
    const UINT target = NavTarget(m_nav, m_nFocusedId, vk);
    if (target < 900 || target > 903) return FALSE;
    Button(target).SetBtnFocus(TRUE);
    return TRUE;
}
