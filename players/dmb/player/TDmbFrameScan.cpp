// CTDmbMainFrame: channel scans, their progress and end, and the player's questions (pop-up kinds).
#include <cstdio>

#include "players/dmb/player/TDmbPopUp.h"
#include "common/ui/UiConfig.h"
#include "platform/core/utf.h"
#include "players/dmb/AdminDb.h"
#include "players/dmb/FreqTable.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"
#include "players/dmb/player/FrameRules.h"
#include "players/dmb/player/PlayerDialogs.h"
#include "players/dmb/player/TDmbUtil.h"
#include "players/dmb/player/TDmbMainFrame.h"

namespace {
// One row of the table below; a null text marks a kind that has no wording of its own.
struct PopUpKind {
    const char16_t* text;
    int type;
    int width, height;  // 0: the pop-up's default
};
// The index is the kind number that callers pass, so rows must keep their places. Kinds 1, 5 and 6
// are empty and SetPopUpKind refuses them; kind 10 has no text here but is built from kind 9.
const PopUpKind kKinds[11] = {
    {u"\uC804\uCCB4 \uCC44\uB110 \uAC80\uC0C9\uC5D0\uB294 \uC2DC\uAC04\uC774 \uB9CE\uC774 \uD544\uC694\uD558\uBA70,\r\n"
     u"\uC774\uC804 \uCC44\uB110 \uC815\uBCF4\uB294 \uC9C0\uC6CC\uC9D1\uB2C8\uB2E4.\r\n\uAC80\uC0C9\uD558\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?",
     POPUP_OKCANCEL, 0, 0},
    {nullptr, 0, 0, 0},
    {u"\uCC44\uB110 \uAC80\uC0C9\uC911\uC785\uB2C8\uB2E4.", POPUP_CANCEL, 516, 234},
    {u"\uCC44\uB110\uC744 \uBCC0\uACBD\uD558\uBA74 TPEG \uC11C\uBE44\uC2A4\uB97C \uC774\uC6A9\uD560 \uC218 \uC5C6\uC2B5\uB2C8\uB2E4.\r\n"
     u"\uCC44\uB110\uC744 \uBCC0\uACBD\uD558\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?\r\n\r\n"
     u"Tip: DMB \uC2DC\uCCAD \uC911\uC5D0 TPEG \uCC44\uB110\uB85C \uBCC0\uACBD\uD558\uC2DC\uBA74\r\n"
     u"\uB2E4\uC2DC TPEG \uC11C\uBE44\uC2A4\uB97C \uC774\uC6A9\uD560 \uC218 \uC788\uC2B5\uB2C8\uB2E4.",
     POPUP_OKCANCEL, 540, 300},
    {u"DMB \uCC44\uB110\uAD8C\uC5ED\uC774 \uBCC0\uACBD\uB418\uC5B4\r\n\uC790\uB3D9\uCC44\uB110\uAC80\uC0C9 \uC911\uC785\uB2C8\uB2E4.\r\n\r\n"
     u"\uC7A0\uC2DC\uB9CC \uAE30\uB2E4\uB824 \uC8FC\uC138\uC694.",
     POPUP_CANCEL, 516, 234},
    {nullptr, 0, 0, 0},
    {nullptr, 0, 0, 0},
    {u"\uCC44\uB110\uC774 \uAC80\uC0C9\uB418\uC9C0 \uC54A\uC544\r\n\uB2E4\uC2DC \uCC44\uB110 \uAC80\uC0C9\uD569\uB2C8\uB2E4.", POPUP_CANCEL, 516, 234},
    {u"TPEG \uCC44\uB110\uC774 \uAC80\uC0C9\uB418\uC9C0 \uC54A\uC544\r\n\uB2E4\uC2DC \uCC44\uB110 \uAC80\uC0C9\uD569\uB2C8\uB2E4.", POPUP_CANCEL, 516, 234},
    {u"TPEG \uCC44\uB110\uC774 \uAC80\uC0C9\uB418\uC9C0 \uC54A\uC558\uC2B5\uB2C8\uB2E4.\r\n\uB2E4\uC2DC \uAC80\uC0C9\uD558\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?",
     POPUP_OKCANCEL, 516, 234},
    {nullptr, POPUP_OKCANCEL, 516, 234},  // kind 10: "%s %s" with the region's name and kind 9's text
};

// Copies at most LF_FACESIZE - 1 characters and writes no terminator, so the LOGFONT must come in
// zeroed, as the one in SetPopUpKind does.
void FaceInto(LOGFONT& lf) {
    for (int i = 0; hu::ui::kFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = hu::ui::kFaceName[i];
}
}  // namespace

BOOL CTDmbMainFrame::SetPopUpKind(CTDmbPopUpDlg* popUp, int kind, const WCHAR* extra) {
    if (!popUp || kind < 0 || kind > 10) return FALSE;
    // Runs before the text is looked up, so the volume window is hidden even for a kind that is
    // then refused.
    if (TDmbFrame()) TDmbFrame()->HideVolumeWnd();
    const PopUpKind& k = kKinds[kind];
    CString text;
    if (kind == 10) text.Format(u"%s %s", extra ? extra : u"", kKinds[9].text);
    else if (k.text) text = k.text;
    else return FALSE;
    TDMB_POPUPINFO info{};
    info.nType = k.type;
    // Kind 0 has no size of its own: width, height and layout mode stay 0 from the zeroed
    // structure.
    if (k.width > 0) {
        info.nWidth = k.width;
        info.nHeight = k.height;
        info.nLayoutMode = 1;
    }
    info.nConfirmRight = 1;
    info.nCentredText = 0;
    info.lfMessage.lfHeight = PointFontHeight(17, hu::ui::ScreenDpiY());
    info.lfMessage.lfWeight = FW_NORMAL;
    info.lfMessage.lfCharSet = HANGUL_CHARSET;
    FaceInto(info.lfMessage);
    info.lfButton.lfHeight = 0;
    info.lfButton.lfCharSet = HANGUL_CHARSET;
    info.lfButton.lfQuality = ANTIALIASED_QUALITY;
    FaceInto(info.lfButton);
    info.dwTimeout = 0;
    popUp->SetPopUpInfo(text, &info);
    return TRUE;
}

int CTDmbMainFrame::AskPopUp(int kind, const WCHAR* extra) {
    CTDmbPopUpDlg popUp(this);
    // A kind without text counts as cancelled, so a caller that acts only on IDOK does nothing.
    if (!SetPopUpKind(&popUp, kind, extra)) return IDCANCEL;
    return TDmbDialogs().popUp(&popUp, kind);
}

void CTDmbMainFrame::ScanCommand() {
    HideVolumeWnd();
    m_pFocusCtrl = Button(IDC_TDMB_SCAN);
    int answer = IDOK;
    {
        // The inner block destroys the question before the scan starts and shows its own pop-up.
        // Only IDCANCEL stops the command; any other result goes on.
        CTDmbPopUpDlg question(nullptr);
        SetPopUpKind(&question, 0);
        answer = TDmbDialogs().popUp(&question, 0);
    }
    if (answer == IDCANCEL) return;
    m_wndScreen.m_bDrawColorKey = FALSE;
    m_wndScreen.Redraw();
    StopAirplayThread();
    // Reason 1 makes StartChnlScan show the plain scanning pop-up, kind 2. Both values must be set
    // before the call, which reads them.
    g_Doc.m_nScanReason = 1;
    g_Doc.m_nScanCause = 0;
    // With automatic scan on, the mask is 0; otherwise it is the region stored in the
    // configuration.
    StartChnlScan(g_Doc.m_Config.m_bUseAutoScan != 0 ? 0 : g_Doc.m_Config.m_byScanRegion, TRUE);
    // Reached after the scan pop-up has closed, if one was shown, so the focus returns to the scan
    // button at that point.
    if (CUBtn* b = Button(IDC_TDMB_SCAN)) {
        m_pFocusCtrl = b;
        if (b->m_hWnd && ::IsWindow(m_hWnd)) b->SetFocus();
    }
    RestartHideFocus();
}

void CTDmbMainFrame::StartChnlScan(BYTE mask, BOOL showPopUp) {
    // A second request during a scan is dropped without a message, yet the caller has by then
    // already overwritten the scan reason and cause.
    if (g_TDmb.IsScanning()) return;
    TDmbLog("[TDMB] CTDmbMainFrame::StartChnlScan> (Cause = %s, Region = %s).", tdmb::ScanCauseText(g_Doc.m_nScanCause),
            tdmb::RegionText(mask).c_str());
    // Stops each main-frame timer from TIMER_SIGNAL to TIMER_DIAG_BER. The loop relies on these
    // slots being numbered in a row, so a slot added between them is stopped too.
    if (g_pMainFrame)
        for (int slot = CMainFrame::TIMER_SIGNAL; slot <= CMainFrame::TIMER_DIAG_BER; ++slot) g_pMainFrame->EndTimer(slot);
    g_Doc.m_nSignalLevel = 0;
    SetAntennaLevel(0);
    g_TDmb.HideVideo();
    m_wndScreen.m_strStatus.Empty();
    m_wndScreen.m_strScan.Empty();
    m_wndScreen.m_strRadioText.Empty();
    m_wndScreen.m_strNoSignal.Empty();
    m_wndScreen.m_edcSlide.DeleteEDC();
    m_wndScreen.m_bDrawColorKey = FALSE;
    m_wndScreen.Redraw();
    // Cleared before the scan starts, because OnWmTDmbChannelScanComplete reads it to tell a
    // finished scan from a cancelled one.
    g_Doc.m_bScanAborted = FALSE;
    // The scan is started before the pop-up is shown and goes on while the pop-up waits for an
    // answer.
    g_TDmb.StartChannelScan(mask);
    if (!showPopUp || !m_pPopUp) return;
    int kind = -1;
    if (g_Doc.m_nScanReason == 1) kind = 2;
    else if (g_Doc.m_nScanReason == 2) kind = g_Doc.m_nScanCause == 1 ? 4 : g_Doc.m_nScanCause == 2 ? 7 : g_Doc.m_nScanCause == 3 ? 8 : -1;
    if (kind < 0) return;
    // The frame's pop-up is reused: a fresh object for every showing.
    delete m_pPopUp;
    m_pPopUp = new CTDmbPopUpDlg(this);
    SetPopUpKind(m_pPopUp, kind);
    // While it is shown the hidden window closes it with IDOK when the scan ends (PopUpWindow()).
    const int result = TDmbDialogs().popUp(m_pPopUp, kind);
    if (result == IDCANCEL) {
        // Set before StopChannelScan(), so that the completion message finds it and goes back to
        // the earlier channel instead of choosing a new one.
        g_Doc.m_bScanAborted = TRUE;
        if (g_TDmb.IsScanning()) g_TDmb.StopChannelScan();
        if (CUBtn* b = Button(IDC_TDMB_SCAN); b && b->m_hWnd) b->SetFocus();
        RestartHideFocus();
    }
}

LRESULT CTDmbMainFrame::OnWmTDmbScanningChannel(WPARAM wp, LPARAM lp) {
    // Each count is one signed byte: 0x00030005 means 5 TV and 3 radio channels. A byte above 127
    // turns negative, so 200 would show as -56.
    const int tv = static_cast<signed char>(wp & 0xFF), radio = static_cast<signed char>((wp >> 16) & 0xFF);
    const int percent = static_cast<signed char>(lp & 0xFF);
    m_wndScreen.m_strScan.Format(u"Scanning: %d%% (TV : %d, Radio : %d)", percent, tv, radio);
    m_wndScreen.Redraw();
    TDmbLog("[TDMB] CTDmbMainFrame::OnWmTDmbScanningChannel> %d%% (TV : %d, Radio : %d)", percent, tv, radio);
    return 0;
}

LRESULT CTDmbMainFrame::OnWmTDmbChannelScanComplete(WPARAM wp, LPARAM lp) {
    TDmbLog("[TDMB] CTDmbMainFrame::OnWmTDmbChannelScanComplete %d, %d", static_cast<int>(wp), static_cast<int>(lp));
    if (!FromOwnProcess("9028")) return 0;
    m_wndScreen.m_strScan.Empty();
    m_wndScreen.Redraw();
    // Kept because the region check further down passes it to FindTpegChannelInRegion.
    g_Doc.m_nTpegCase = static_cast<int>(wp);
    WCHAR title[64] = {};
    if (HWND fg = ::GetForegroundWindow()) ::GetWindowTextW(fg, title, 64);
    const CString t(title);
    // Remembers that a camera was in front when the scan ended; OnMsgToLauncher then plays the
    // channel again once the camera is done.
    m_bCamAtStart = t == u"Backview" || t == u"Camvista";
    // Loaded before either branch looks up a channel, so the lookups below work on this list.
    g_TDmb.LoadEnsemble(g_Doc.m_strEnsemblePath);
    int band = static_cast<int>(g_Doc.m_Config.m_dwMode);
    if (!g_Doc.m_bScanAborted) {
        CHANNELDATA* channel = nullptr;
        CHANNELDATA* data = nullptr;
        // The band may come back changed, so it is stored as the new mode before the tabs and the
        // list are filled. Either channel pointer may still be null afterwards.
        band = ChooseStartChannel(band, &channel, &data);
        g_Doc.m_Config.m_dwMode = static_cast<DWORD>(band);
        // After a full scan the saved orders of both bands are dropped; the cancelled branch
        // applies them again instead.
        DeleteChannelOrder(1);
        DeleteChannelOrder(2);
        SetBandTabs(band);
        FillChannelList(band);
        // The records are copied to locals for playing, while the pointer data is kept as well,
        // because it is compared with the region's channel below.
        CHANNELDATA c{}, d{};
        if (channel) c = *channel;
        if (data) d = *data;
        if (channel) {
            // At most 36 characters are copied, so the 37th stays zero and ends the string.
            WCHAR label[37] = {};
            for (int i = 0; i < 36 && c.label[i]; ++i) label[i] = c.label[i];
            g_Doc.m_Config.SetChannel(band, c.frequency, c.subChId, label);
            const int row = g_TDmb.FindChannelIndex(band, c.frequency, c.subChId);
            SelectChannelItem(band, row, row);
            StartAirplayThread(&c, data ? &d : nullptr);
        }
        if (g_Doc.m_Config.m_bUseAutoScan == 1 && g_pMainFrame) {
            g_pMainFrame->BeginTimer(CMainFrame::TIMER_REGION_CHANGE);
            // The timer for another scan runs only while bands 1 and 2 are both empty; one channel
            // in either is enough to stop it.
            if (g_TDmb.GetChannelCount(1) == 0 && g_TDmb.GetChannelCount(2) == 0)
                g_pMainFrame->BeginTimer(CMainFrame::TIMER_NO_TDMB_SCAN);
            else
                g_pMainFrame->EndTimer(CMainFrame::TIMER_NO_TDMB_SCAN);
        }
        if (g_Doc.m_bTpegEnabled) {
            // m_bNoTpegChnl stays set through the question and the new scan's call. Messages are
            // still handled while a pop-up is open, so a scan that completes meanwhile re-enters
            // this handler, sees the flag and does not ask again.
            auto askRescan = [this](int kind, const WCHAR* extra) {
                g_Doc.m_bNoTpegChnl = TRUE;
                if (AskPopUp(kind, extra) == IDOK) {
                    g_Doc.m_nScanReason = 1;
                    g_Doc.m_nScanCause = 3;
                    StartChnlScan(g_Doc.m_Config.m_bUseAutoScan != 0 ? 0 : g_Doc.m_Config.m_byScanRegion,
                                  ::GetForegroundWindow() == m_hWnd);
                }
                g_Doc.m_bNoTpegChnl = FALSE;
            };
            // Without a TPEG channel the user is offered a new scan, unless a pop-up window is
            // already open or the question is being asked.
            if (!data) {
                if (!::FindWindowW(nullptr, u"TDMB_PopUp") && !g_Doc.m_bNoTpegChnl) askRescan(9, nullptr);
            } else {
                g_Doc.m_bTpegRunning = TRUE;
                if (g_pMainFrame) g_pMainFrame->CreatePostTpegDataThread();
                if (g_Doc.m_Config.m_bUseAutoScan == 1 && g_Doc.m_nRegion != -1) {
                    const CHANNELDATA* inRegion =
                        g_TDmb.FindTpegChannelInRegion(static_cast<BYTE>(RegionToScanMask(g_Doc.m_nRegion)), g_Doc.m_nTpegCase);
                    // Compares pointers, so it also holds when the current region has no TPEG
                    // channel and the lookup gives null. The question is then kind 10, which puts
                    // the region's name before the text.
                    if (inRegion != data && !::FindWindowW(nullptr, u"TDMB_PopUp") && !g_Doc.m_bNoTpegChnl) {
                        const CString name(RegionKoreanName(g_Doc.m_nRegion));
                        askRescan(10, name);
                    }
                }
            }
        }
    } else {
        ApplyChannelOrder(1);
        ApplyChannelOrder(2);
        TDMB_CHNLINFO last{};
        g_Doc.m_Config.GetChannel(band, &last);
        CHANNELDATA* channel = g_TDmb.FindChannel(band, last.frequency, last.subChId);
        // If the last channel is no longer in the list, the band's first one is taken. If that is
        // missing too, StartAirplayThread gets null.
        if (!channel) channel = g_TDmb.GetChannel(band, 0);
        CHANNELDATA c{}, d{};
        bool haveData = false;
        if (channel) c = *channel;
        if (g_Doc.m_bTpegEnabled && channel) {
            // The TPEG channel is passed along only if it is on the same frequency as the channel
            // to be played; otherwise the thread gets none.
            if (CHANNELDATA* dd = g_TDmb.FindChannel(3, g_Doc.TpegChannel.frequency, g_Doc.TpegChannel.subChId);
                dd && dd->frequency == c.frequency) {
                d = *dd;
                haveData = true;
            }
        }
        FillChannelList(band);
        StartAirplayThread(channel ? &c : nullptr, haveData ? &d : nullptr);
    }
    return 0;
}

// The pop-up object outlives its window, so a non-null m_pPopUp alone does not mean that a pop-up
// is showing.
HWND CTDmbMainFrame::PopUpWindow() const { return m_pPopUp && m_pPopUp->m_hWnd ? m_pPopUp->m_hWnd : nullptr; }
