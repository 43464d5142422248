// The frame's notices: a message text in the launcher's pop-up, the mute notice and the entry to
// the power pop-up.
#include "launcher/LauncherFrame.h"

#include <cstring>

#include "common/ui/PopUpDlg.h"
#include "launcher/PopUpDlgPwr.h"
#include "platform/core/debug.h"

POPUPINFO LauncherNoticeRecord(int code) {
    POPUPINFO info{};
    info.dwReserved0 = 1;   // the answer-order word; the launcher's build keeps the library's order
    info.nType = POPUP_OK;  // one answer button, the default size (a width of 0)
    info.nTextPlacement = 0;
    switch (code) {
    case MSG_BATTERY_SHUTDOWN:
    case MSG_POWER_LOW:
    case MSG_KEYLOCK_ON:
    case MSG_KEYLOCK_OFF:
    case MSG_MUTE_ON:
    case MSG_MUTE_OFF:
    case MSG_KEYLOCK_HINT:
        info.nWidth = 516;
        info.nHeight = 234;
        info.nType = -1;            // no button: it closes itself
        info.nTextPlacement = 1;    // centred
        info.dwTimeout = code == MSG_KEYLOCK_HINT ? 3000 : 1000;
        break;
    case MSG_NO_KARAOKE:
    case MSG_NO_AUDIO:
    case MSG_NO_VIDEO:
        info.dwTimeout = 3000;
        break;
    case MSG_UPDATE_FOUND:
        info.nType = POPUP_OKCANCEL;
        break;
    default:
        break;
    }
    return info;
}

BOOL NoticeAnswerWhenCovered(int code) { return LauncherNoticeRecord(code).nType == POPUP_OKCANCEL ? FALSE : TRUE; }

void FormatConflictText(const WCHAR* startedTopic, const WCHAR* runningWith, WCHAR* out, int size) {
    if (!out || size <= 0) return;
    static const WCHAR kTail[] = u" \uD568\uAED8 \uC2E4\uD589\uD560 \uC218 \uC5C6\uC2B5\uB2C8\uB2E4.";  // " 함께 실행할 수 없습니다."
    int n = 0;
    auto put = [&](const WCHAR* s) {
        for (int i = 0; s && s[i] && n < size - 1; ++i) out[n++] = s[i];
    };
    put(startedTopic);
    put(u" ");
    put(runningWith);
    put(kTail);
    out[n] = 0;
}

BOOL CLauncherFrame::ShowNotice(int code) {
    const POPUPINFO info = LauncherNoticeRecord(code);
    if (m_bRearCamTopmost && m_cFuncMgr.CheckProgStatus(PROG_CAMVISTA) == 1) {
        // The rear camera covers the screen: notices are dropped. A question that cannot be put
        // counts as "no", so nothing the user did not agree to starts behind the camera.
        NKDbgPrintfW(u"ShowNotice(%d) skipped: rear camera on top\r\n", code);
        return NoticeAnswerWhenCovered(code);
    }
    WCHAR text[kMessageTextLength] = {};
    if (code == MSG_CONFLICT_PAIR) {
        const int started = m_cFuncMgr.m_nRefusedRequested, running = m_cFuncMgr.m_nRefusedRunning;
        auto valid = [](int row) { return row >= 0 && row < kProgramEntries; };
        if (!valid(started) || !valid(running))
            NKDbgPrintfW(u"ShowNotice(191): no refused pair (%d, %d)\r\n", started, running);
        FormatConflictText(valid(started) ? m_cFuncMgr.m_szProgNameTopic[started] : nullptr,
                           valid(running) ? m_cFuncMgr.m_szProgNameWith[running] : nullptr, text, kMessageTextLength);
    } else if (code >= 0 && code < kMessageTextCount) {
        std::memcpy(text, m_szMsgText[code], sizeof(text));
        text[kMessageTextLength - 1] = 0;
    } else {
        NKDbgPrintfW(u"ShowNotice(%d): no such message\r\n", code);
        return FALSE;
    }
    // The log names the notice by its first line.
    WCHAR first[kMessageTextLength] = {};
    for (int i = 0; i < kMessageTextLength - 1 && text[i] && text[i] != u'\r' && text[i] != u'\n'; ++i) first[i] = text[i];
    NKDbgPrintfW(u"[LAUNCHER] notice %d shown: %s\r\n", code, first);
    // A notice put up for another program (its request to start the navigation program, say)
    // must not leave the home screen in front of it when it closes: the dialog gives the
    // activation to its owner, the frame, and the program behind would go on unseen (a video
    // playing aloud behind the home screen). The program in front before the notice gets the
    // foreground back.
    HWND before = ::GetForegroundWindow();
    DWORD beforePid = 0;
    if (before) ::GetWindowThreadProcessId(before, &beforePid);
    CPopUpDlg dlg(this);
    dlg.SetPopUpInfo(text, &info);
    const BOOL ok = dlg.DoModal() == IDOK ? TRUE : FALSE;
    NKDbgPrintfW(u"[LAUNCHER] notice %d closed (%s)\r\n", code, ok ? u"OK" : u"cancel");
    if (before && beforePid && beforePid != ::GetCurrentProcessId() && ::IsWindow(before) &&
        ::IsWindowVisible(before) && ::GetForegroundWindow() == m_hWnd) {
        ::SetForegroundWindow(before);
    }
    return ok;
}

void CLauncherFrame::ShowMuteNotice(int code) {
    if (code != MSG_MUTE_ON && code != MSG_MUTE_OFF) return;
    if (!m_cMuteWnd.m_hWnd) return;
    if (m_cMuteWnd.IsWindowVisible()) {
        // Shown already: the new text at once, and its second starts again.
        m_cMuteWnd.SetMessage(code, 1000, m_szMsgText[code]);
        m_cMuteWnd.ShowMessage();
    } else if (m_cMuteWnd.IsCreated()) {
        m_cMuteWnd.SetMessage(code, 1000, m_szMsgText[code]);
        m_cMuteWnd.ShowMessage();
        m_cMuteWnd.ShowWindow(SW_SHOW);
        m_cMuteWnd.SetForegroundWindow();
    }
}

int CLauncherFrame::ShowBattModePopup(int mode) {
    if (mode == 1) {
        m_cFuncMgr.PlayLauncherSound(1);
        return 1;
    }
    CPopUpDlgPwr* pop = m_pPopUpDlgPwr;
    if (!pop || !pop->m_hWnd) {
        NKDbgPrintfW(u"ShowBattModePopup(%d): no power pop-up\r\n", mode);
        return 0;
    }
    const BOOL visible = pop->IsWindowVisible();
    auto show = [&] {
        pop->DrawPopUp();
        if (mode == PWR_MODE_SAVING) pop->Invalidate(TRUE);
        pop->ShowWindow(SW_SHOW);
        pop->SetForegroundWindow();
    };
    switch (mode) {
    case PWR_MODE_POWER_KEY:
        // A countdown that runs (power key or external power) is left alone.
        if (pop->m_nMode == PWR_MODE_POWER_KEY || pop->m_nMode == PWR_MODE_AC_REMOVED) return 0;
        if (visible) pop->ShowWindow(SW_HIDE);
        pop->SetMode(PWR_MODE_POWER_KEY, 5000, 0);
        show();
        m_cFuncMgr.DisconnectBlackBox();
        return 1;
    case PWR_MODE_AC_REMOVED:
        if (visible && pop->m_nMode == PWR_MODE_POWER_KEY) {
            // Shown when the power-key countdown is cancelled.
            m_bBattPopupPending = TRUE;
            return 0;
        }
        if (visible) {
            pop->StopTimer();
            pop->ShowWindow(SW_HIDE);
        }
        pop->SetMode(PWR_MODE_AC_REMOVED, m_cFuncMgr.GetAutoBatteryMode() == 1 ? 5000 : 3000, 0);
        show();
        return 1;
    case PWR_MODE_AC_CONNECTED:
        m_bBattPopupPending = FALSE;
        if (visible && pop->m_nMode == PWR_MODE_POWER_KEY) return 0;
        if (visible) {
            pop->StopTimer();
            pop->ShowWindow(SW_HIDE);
        }
        pop->SetMode(PWR_MODE_AC_CONNECTED, 3000, 0);
        show();
        return 1;
    case PWR_MODE_SAVING:
        if (visible) {
            pop->StopTimer();
            pop->ShowWindow(SW_HIDE);
        }
        pop->SetMode(PWR_MODE_SAVING, 3000, 1);
        show();
        return 1;
    default:
        return 1;
    }
}
