// CCamvistaFrm: the buttons' commands, taps, the unit's keys and the private messages of its windows.
#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/debug.h"
#include "players/camera/CamvistaDefs.h"
#include "players/camera/CamvistaFrm.h"
#include "players/camera/CamvistaLogic.h"

// Turns button commands, taps and keys into changes of the view, the volume and the focus.
// PreTranslateMessage sees queued messages first, maps the unit's own key codes to standard ones
// and passes key presses to HandleKeyDown; what is not consumed goes on to the usual dispatch.
// m_nFocusIndex links the paths: commands and keys both set it, and it decides whether the video
// frame or a button shows the focus. The slider window reports back through private messages,
// which bring its level and mute into the frame.
void CCamvistaFrm::OnCloseButton() {
    m_nFocusIndex = 0;
    EraseVideoFocus();
    // Must come before the windows are destroyed, as the volume is saved through the slider. The
    // closing message is posted at the end, so this handler returns before the frame goes.
    SaveSettings();
    m_wndVolume.ReleaseImages();
    m_wndScreen.ReleaseBackground();
    ReleaseImages();
    m_wndVolume.DestroyWindow();
    m_wndScreen.DestroyWindow();
    EndView();
    ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void CCamvistaFrm::OnAutoStartButton() {
    EraseVideoFocus();
    m_nFocusIndex = 2;
    RestartFocusTimer();
    // The button's check mark is the source of the setting; SaveSettings then stores it and passes
    // it on.
    m_nAutoStart = m_btn[2].GetCheck() ? 1 : 0;
    SaveSettings();
}

void CCamvistaFrm::OnScreenRatioButton() {
    EraseVideoFocus();
    RestartFocusTimer();
    if (m_wndVolume.m_hWnd && m_wndVolume.IsShown()) {
        m_wndVolume.HideWnd();
        FocusButton(3);
    }
    m_nFocusIndex = 3;
    // The index of the picture now shown is the new mode: CreateButtons added 4:3, 16:9 and full
    // in the order 0, 1, 2.
    m_nScreenMode = cam::ClampScreen(static_cast<DWORD>(m_btn[3].GetImgIdx()));
    m_wndScreen.m_nScreenMode = m_nScreenMode;
    m_wndScreen.DrawBG();
    // Without an input signal just the background is redrawn; the colour key follows only a
    // successful Replay.
    if (IsInputSignalSet()) {
        const RECT r = m_wndScreen.GetVideoRect(m_nScreenMode);
        if (m_wndScreen.Replay(r.left, r.top, r.right, r.bottom)) m_wndScreen.DrawColorKey();
    }
    m_wndVolume.ApplyVolume(m_wndVolume.m_nLevel);
}

void CCamvistaFrm::OnVolumeButton() {
    EraseVideoFocus();
    RestartFocusTimer();
    m_nFocusIndex = 4;
    if (m_wndVolume.IsShown()) {
        m_wndVolume.HideWnd();
        FocusButton(4);
        return;
    }
    m_wndVolume.SetShow(TRUE);
    // Level and mute are handed over before the window is shown, so it does not appear with old
    // values.
    m_wndVolume.SetVolume(m_nVolume, m_nMute);
    m_wndVolume.ShowWindow(SW_SHOW);
}

void CCamvistaFrm::OnFullScreenCommand() {
    m_nFocusIndex = 1;
    m_wndScreen.ToggleFullScreen();
}

void CCamvistaFrm::OnLButtonDown(UINT flags, CPoint pt) {
    // These are the volume button's bounds, right and bottom excluded. A tap there must not hide
    // the slider, or OnVolumeButton would find it hidden and show it again.
    const bool onVolume = pt.x >= 674 && pt.x < 798 && pt.y >= 418 && pt.y < 478;
    if (!onVolume && m_wndVolume.m_hWnd && m_wndVolume.IsShown()) m_wndVolume.HideWnd();
    CFrameWnd::OnLButtonDown(flags, pt);
}

// TRUE means the key is used up. An open slider takes the keys first; otherwise they move along
// the row or change the volume.
BOOL CCamvistaFrm::HandleKeyDown(MSG* msg) {
    const UINT vk = static_cast<UINT>(msg->wParam);
    const bool arrow = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN;
    if (m_wndVolume.m_hWnd && m_wndVolume.IsShown()) {
        const int item = m_wndVolume.GetFocusIndex();
        if (vk == VK_LEFT || vk == VK_RIGHT) {
            m_wndVolume.HideWnd();
            // From a slider item, left goes back to the volume button, 4. With no item focused
            // (-1), it steps along the row and wraps: 4 to 3, 0 to 4. Right mirrors this, going
            // from 4 to 0.
            if (vk == VK_LEFT) m_nFocusIndex = item >= 0 ? 4 : (m_nFocusIndex - 1 < 0 ? 4 : m_nFocusIndex - 1);
            else m_nFocusIndex = item < 0 ? (m_nFocusIndex + 1 > 4 ? 0 : m_nFocusIndex + 1) : 4;
            RestartFocusTimer();
            FocusButton(m_nFocusIndex);
            return TRUE;
        }
        if (vk == VK_UP || vk == VK_DOWN) {
            const int step = vk == VK_UP ? -1 : 1;
            // A step past the end of the slider's items gives the focus to the volume button and
            // clears the item.
            if (cam::LeavesSlider(item, step)) {
                m_nFocusIndex = 4;
                m_wndVolume.SetFocusIndex(-1);
                FocusButton(4);
                RestartFocusTimer();
                return TRUE;
            }
            m_wndVolume.SetFocusIndex(cam::MoveSliderItem(item, step));
            m_wndVolume.MoveFocus(0);  // the timer restarted, the key focus on the item
            return TRUE;
        }
        if (vk == VK_VOLUME_DOWN || vk == VK_VOLUME_UP) {
            if (cam::g_bAutoRun) return TRUE;
            if (vk == VK_VOLUME_UP) m_wndVolume.VolumeUp();
            else m_wndVolume.VolumeDown();
            return TRUE;
        }
        return FALSE;
    }
    if (vk == VK_RETURN || arrow) {
        RestartFocusTimer();
        // When the focus has faded, the first key only brings it back in its old place; the next
        // one moves it or acts.
        if (m_nFocusIndex == 1 && !m_bFocusDrawn) {
            DrawVideoFocus();
            return TRUE;
        }
        if (m_nFocusIndex != 1 && !m_btn[m_nFocusIndex].IsFocus()) {
            FocusButton(m_nFocusIndex);
            return TRUE;
        }
        // In full screen the arrows do not move the focus. They fall through unconsumed, as does
        // Enter, which can then reach the focused button.
        if (arrow && !m_wndScreen.m_nFullScreen) {
            m_nFocusIndex = cam::MoveRowFocus(m_nFocusIndex, vk);
            if (m_nFocusIndex == 1) {
                ClearButtonFocus();
                DrawVideoFocus();
            } else {
                EraseVideoFocus();
                FocusButton(m_nFocusIndex);
            }
            return TRUE;
        }
        return FALSE;
    }
    if ((vk == VK_VOLUME_DOWN || vk == VK_VOLUME_UP) && !cam::g_bAutoRun) {
        // The level stops at the ends: up from 7 stays 7, down from 0 stays 0.
        m_nVolume = vk == VK_VOLUME_UP ? (m_nVolume < 7 ? m_nVolume + 1 : 7) : (m_nVolume > 0 ? m_nVolume - 1 : 0);
        // The slider's level is set too, because OnMuteChanged later copies it back into
        // m_nVolume.
        m_wndVolume.m_nLevel = m_nVolume;
        m_wndVolume.ApplyVolume(m_nVolume);
        UpdateVolumeButton(m_nMute);
        WriteRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"Volume", static_cast<DWORD>(m_nVolume));
        m_wndPopUp.SetVolume(m_nVolume, m_nMute);
        m_wndPopUp.ShowPopUp();
        m_wndPopUp.ShowWindow(SW_SHOW);
        return TRUE;
    }
    return FALSE;
}

BOOL CCamvistaFrm::PreTranslateMessage(MSG* msg) {
    // The message is rewritten in place, so everything after this, the base class included, sees
    // the standard key.
    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) {
        if (msg->wParam == VK_UNIT_CLOSE2) msg->wParam = VK_UNIT_CLOSE;
        else if (msg->wParam == VK_UNIT_LEFT) msg->wParam = VK_LEFT;
        else if (msg->wParam == VK_UNIT_RIGHT) msg->wParam = VK_RIGHT;
    }
    switch (msg->message) {
        case WM_KEYDOWN:
            if (HandleKeyDown(msg)) return TRUE;
            break;
        case WM_KEYUP:
            // Closing waits for the key's release, so holding the key down does not repeat it.
            if (msg->wParam == VK_UNIT_CLOSE) {
                OnCloseButton();
                return TRUE;
            }
            break;
        case WM_LAUN_AVIN_NOTIFY:
            if (msg->wParam == 1 && msg->lParam == 3) m_wndScreen.DrawBG();
            else if (msg->wParam == 1 && msg->lParam == 4) m_wndScreen.DrawColorKey();
            break;
        case WM_APP_STATE:
            if (msg->wParam == 16 && msg->lParam == 2) InitDevice(0);
            break;
        // These private messages are handled here and not in the message map, so they must be
        // posted: a sent message does not pass through PreTranslateMessage.
        case WM_CAM_SLIDER_HIDDEN:
            OnSliderHidden(msg->wParam, msg->lParam);
            return TRUE;
        case WM_CAM_FOCUS_VIDEO:
            OnFocusVideo();
            return TRUE;
        case WM_CAM_FOCUS_FULL:
            OnFocusFull();
            return TRUE;
        default:
            break;
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

void CCamvistaFrm::OnSliderHidden(WPARAM level, LPARAM mute) {
    // Stored first, since UpdateVolumeButton reads m_nVolume for the text.
    m_nVolume = cam::ClampVolume(static_cast<DWORD>(level));
    FocusButton(m_nFocusIndex);
    if (mute == 1) {
        m_nMute = 1;
        UpdateVolumeButton(1);
        m_wndVolume.ApplyVolume(m_nVolume);
    } else {
        m_nMute = 0;
        UpdateVolumeButton(0);
    }
}

void CCamvistaFrm::OnFocusVideo() {
    // Clears the buttons before the frame is drawn, so that two places never show the focus
    // together.
    ClearButtonFocus();
    m_nFocusIndex = 1;
    DrawVideoFocus();
    RestartFocusTimer();
}

void CCamvistaFrm::OnFocusFull() {
    ClearButtonFocus();
    m_nFocusIndex = 1;
    // Uses the same index 1 as OnFocusVideo, but gives the key focus to the video area's button
    // and draws no frame.
    FocusButton(1);
}
