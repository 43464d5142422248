// CTDmbMainFrame: the channel list, the channel order files, channel choice and switching, and the
// on-air thread that hands the newest channel request to the engine.
#include <cstring>

#include "common/ui/PopUpDlg.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"
#include "players/dmb/FreqTable.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoUtil.h"
#include "players/dmb/player/ChannelOrder.h"
#include "players/dmb/player/FrameRules.h"
#include "players/dmb/player/TDmbMainFrame.h"

namespace {
// A record's label, bounded by its field (a record from a file need not end it).
CString LabelOf(const CHANNELDATA& ch) {
    int n = 0;
    while (n < 36 && ch.label[n]) ++n;
    return CString(ch.label, n);
}
CString LabelOf(const TDMB_CHNLINFO& ch) {
    int n = 0;
    while (n < 34 && ch.label[n]) ++n;
    return CString(ch.label, n);
}
// Band 1 is the one behind the TV tab and band 2 the one behind the radio tab, as SetBandTabs
// shows.
int Other(int band) { return band == 1 ? 2 : 1; }
}  // namespace

// ---- the list ----

void CTDmbMainFrame::FillChannelList(int band) {
    // The rows are rebuilt in the engine's order, because PlaySelectedChannel, PlayChannelAt and
    // MoveChannel hand a list row to the engine as its channel index. After any change of the
    // engine's order the two have to be brought into step again.
    m_lstChannel.DeleteAllItems(FALSE);
    const int n = g_TDmb.GetChannelCount(band);
    for (int i = 0; i < n; ++i) {
        const CHANNELDATA* ch = g_TDmb.GetChannel(band, i);
        if (!ch) continue;
        const CString label = LabelOf(*ch);
        LCSUBITEM sub[2];
        sub[0].uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        sub[0].crNormal = 0xFFFFFF;
        sub[0].crSelected = 0xFFFFFF;
        // A COLORREF holds blue, green and red from high to low byte, so 0x0000FF is red: the
        // marked row stands out from the white ones.
        sub[0].crMarked = 0x0000FF;
        sub[1].uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;  // a label's '&' is a character
        sub[1].crNormal = 0xFFFFFF;
        sub[1].crSelected = 0xFFFFFF;
        sub[1].crMarked = 0x0000FF;
        sub[1].pszText = label;
        sub[1].bOwned = TRUE;
        m_lstChannel.AddItem(sub, 2, FALSE);
    }
    m_lstChannel.UpdateList(TRUE, TRUE);
    TDmbLog("[TDMB] CTDmbMainFrame::FillChannelList> band %d, %d channels", band, n);
}

// Sets the cursor row and the marked row, which the callers use for the channel on air. The band
// is not looked at, since the list holds one band at a time. A selected row outside the list, such
// as the -1 for a channel that was not found, leaves both as they were.
void CTDmbMainFrame::SelectChannelItem(int, int selected, int marked) {
    if (selected >= 0 && selected < m_lstChannel.GetCount()) {
        m_lstChannel.SetCurSel(selected, LCD_NONE, FALSE, FALSE);
        m_lstChannel.SetMarkItem(marked, FALSE);
    }
    m_lstChannel.UpdateList(TRUE, TRUE);
}

// Keeps the two tabs a pair, one checked and the other not, in the normal view and in m_wndNip if
// that window exists. Any band but 1 and 2 is ignored, so the tabs never both go out.
void CTDmbMainFrame::SetBandTabs(int band) {
    if (band != 1 && band != 2) return;
    if (CUBtn* tv = Button(IDC_TDMB_TV)) tv->SetCheck(band == 1);
    if (CUBtn* radio = Button(IDC_TDMB_RADIO)) radio->SetCheck(band == 2);
    if (m_wndNip.m_hWnd) {
        m_wndNip.Btn(CNipWnd::IDC_NIP_TV).SetCheck(band == 1);
        m_wndNip.Btn(CNipWnd::IDC_NIP_RADIO).SetCheck(band == 2);
    }
}

// ---- choosing ----

int CTDmbMainFrame::ChooseStartChannel(int band, CHANNELDATA** channelOut, CHANNELDATA** dataOut) {
    // Tries the band's saved channel first, then lets a data service pull the choice to its own
    // frequency, then falls back to whatever the lists hold. The result is the band of the chosen
    // channel, which may differ from the one asked for. Both out pointers can be null, and the
    // caller copies what they point to.
    const int other = Other(band);
    TDMB_CHNLINFO last{};
    g_Doc.m_Config.GetChannel(band, &last);
    BYTE mask = 0;
    CHANNELDATA* channel = nullptr;
    CHANNELDATA* data = nullptr;
    int result = band;
    // With automatic scanning on and a known region, the saved channel is looked up by its label
    // within that region. Otherwise its frequency and sub-channel must match, and mask stays 0.
    if (g_Doc.m_Config.m_bUseAutoScan == 1 && g_Doc.m_nRegion != -1) {
        mask = static_cast<BYTE>(RegionToScanMask(g_Doc.m_nRegion));
        channel = g_TDmb.FindChannelByRegion(band, mask, LabelOf(last));
    } else {
        channel = g_TDmb.FindChannel(band, last.frequency, last.subChId);
    }
    bool chosen = channel != nullptr;
    // Rule R: a channel on the data service's frequency.
    auto ruleR = [&](const CHANNELDATA* d) -> bool {
        // A channel already on this frequency is kept. Otherwise the same label on the frequency
        // is preferred, then any channel of this band there, then one of the other band, which
        // also changes the result. The frequencies have to agree because RunAirplay drops a data
        // service that is not on the channel's frequency.
        const DWORD f = d->frequency;
        if (channel && channel->frequency == f) return true;
        CHANNELDATA* c = channel ? g_TDmb.FindChannelByLabel(band, f, LabelOf(*channel)) : nullptr;
        if (!c) c = g_TDmb.FindChannelByFreq(band, f);
        if (c) {
            channel = c;
            result = band;
            return true;
        }
        if (CHANNELDATA* o = g_TDmb.FindChannelByFreq(other, f)) {
            channel = o;
            result = other;
            return true;
        }
        return false;
    };
    if (g_Doc.m_bTpegEnabled) {
        data = g_TDmb.FindTpegChannelInRegion(mask, g_Doc.m_nTpegCase);
        bool done = data && ruleR(data);
        // The second search, with mask 0, runs when the region gave no service or no channel goes
        // with it. If mask was 0 from the start, it would just repeat the first search.
        if (!done && mask != 0) {
            data = g_TDmb.FindTpegChannelInRegion(0, g_Doc.m_nTpegCase);
            done = data && ruleR(data);
        }
        if (!data) g_Doc.m_bTpegRunning = FALSE;
        if (done) chosen = true;
    }
    if ((!g_Doc.m_bTpegEnabled || !data) && !chosen) {
        // Last choices, in order: the saved label with mask 0, the first channel of this band, the
        // first channel of the other band. Only the last one changes the band returned.
        channel = g_TDmb.FindChannelByRegion(band, 0, LabelOf(last));
        if (!channel) channel = g_TDmb.GetChannel(band, 0);
        if (!channel && (channel = g_TDmb.GetChannel(other, 0))) result = other;
    }
    *channelOut = channel;
    *dataOut = data;
    return result;
}

void CTDmbMainFrame::PrepareStartChannel() {
    g_TDmb.LoadEnsemble(g_Doc.m_strEnsemblePath);
    // With both bands empty there is nothing to play, so a scan starts instead. The return also
    // comes before ApplyChannelOrder, which deletes a saved order whose length differs from the
    // list's.
    if (g_TDmb.GetChannelCount(1) == 0 && g_TDmb.GetChannelCount(2) == 0) {
        g_Doc.m_nScanReason = 1;
        StartChnlScan(g_Doc.m_Config.m_byScanRegion, TRUE);
        m_pFocusCtrl = &m_wndScreen;
        if (m_wndScreen.m_hWnd) m_wndScreen.SetFocus();
        RestartHideFocus();
        return;
    }
    // The saved order is applied before anything is chosen or shown, since both the fallback to
    // index 0 and the list rows depend on it.
    ApplyChannelOrder(1);
    ApplyChannelOrder(2);
    int band = static_cast<int>(g_Doc.m_Config.m_dwMode);
    // At least one band has channels here, so a saved band that is empty gives way to the other
    // one.
    if (band == 1 && g_TDmb.GetChannelCount(1) == 0) band = 2;
    else if (band != 1 && g_TDmb.GetChannelCount(2) == 0) band = 1;
    CHANNELDATA* channel = nullptr;
    CHANNELDATA* data = nullptr;
    band = ChooseStartChannel(band, &channel, &data);
    // Has to be stored before StartAirplayThread, which reads the band from m_dwMode and saves the
    // channel under it.
    g_Doc.m_Config.m_dwMode = static_cast<DWORD>(band);
    FillChannelList(band);
    // Copies: the requests outlive any change of the engine's lists.
    CHANNELDATA c{}, d{};
    if (channel) c = *channel;
    if (data) d = *data;
    // Waits for an earlier thread to end, so the start request below goes to a new one.
    StopAirplayThread();
    StartAirplayThread(channel ? &c : nullptr, data ? &d : nullptr);
}

// ---- user actions ----

void CTDmbMainFrame::PlaySelectedChannel() {
    // Plays the channel under the list's cursor. If the engine has no channel for that row,
    // StartAirplayThread receives two nulls, logs it and leaves the present channel alone.
    HideVolumeWnd();
    m_pFocusCtrl = &m_lstChannel;
    RestartHideFocus();
    if (g_TDmb.IsScanning()) return;
    const int band = static_cast<int>(g_Doc.m_Config.m_dwMode);
    const CHANNELDATA* sel = g_TDmb.GetChannel(band, m_lstChannel.GetCurSel());
    CHANNELDATA channel{}, data{};
    if (sel) channel = *sel;
    bool haveData = false;
    if (g_Doc.m_bTpegEnabled && sel) {
        // A data service can go along only if it is on the new channel's frequency. If there is
        // none while one is running, the switch would end it, so the user is asked first. OK
        // clears the running flag and goes on; any other answer keeps the present channel.
        if (CHANNELDATA* d = g_TDmb.FindTpegChnl(channel.frequency, g_Doc.m_nTpegCase)) {
            data = *d;
            haveData = true;
            g_Doc.m_bTpegRunning = TRUE;
            if (g_pMainFrame) g_pMainFrame->CreatePostTpegDataThread();
        } else if (g_Doc.m_bTpegRunning) {
            if (AskPopUp(3) != IDOK) {
                // The cursor may have moved since the last switch, so the row to go back to is
                // found from the band's saved channel.
                TDMB_CHNLINFO last{};
                g_Doc.m_Config.GetChannel(band, &last);
                const int row = g_TDmb.FindChannelIndex(band, last.frequency, last.subChId);
                SelectChannelItem(band, row, row);
                return;
            }
            g_Doc.m_bTpegRunning = FALSE;
        }
    }
    StartAirplayThread(sel ? &channel : nullptr, haveData ? &data : nullptr);
}

// Makes the same choice as PlaySelectedChannel, but for a row given by the caller. If the user
// refuses to give up the data service, the cursor and the mark go to restoreRow.
void CTDmbMainFrame::PlayChannelAt(int band, int restoreRow, int row) {
    if (g_TDmb.IsScanning()) return;
    const CHANNELDATA* at = g_TDmb.GetChannel(band, row);
    CHANNELDATA channel{}, data{};
    if (at) channel = *at;
    bool haveData = false;
    if (g_Doc.m_bTpegEnabled && at) {
        if (CHANNELDATA* d = g_TDmb.FindTpegChnl(channel.frequency, g_Doc.m_nTpegCase)) {
            data = *d;
            haveData = true;
            g_Doc.m_bTpegRunning = TRUE;
            if (g_pMainFrame) g_pMainFrame->CreatePostTpegDataThread();
        } else if (g_Doc.m_bTpegRunning) {
            if (AskPopUp(3) != IDOK) {
                SelectChannelItem(band, restoreRow, restoreRow);
                return;
            }
            g_Doc.m_bTpegRunning = FALSE;
        }
    }
    StartAirplayThread(at ? &channel : nullptr, haveData ? &data : nullptr);
}

void CTDmbMainFrame::PrevChannel() {
    const int band = static_cast<int>(g_Doc.m_Config.m_dwMode);
    const int n = g_TDmb.GetChannelCount(band);
    if (n == 0) return;
    // The step starts from the marked row, not from the cursor, so browsing the list does not
    // change what comes before or after. A negative target means there is no row to go to.
    const int target = tdmb::PrevChannelRow(m_lstChannel.GetMarkItem(), n);
    if (target >= 0) PlayChannelAt(band, m_lstChannel.GetMarkItem(), target);
    RestartHideFocus();
}

void CTDmbMainFrame::NextChannel() {
    const int band = static_cast<int>(g_Doc.m_Config.m_dwMode);
    const int n = g_TDmb.GetChannelCount(band);
    if (n == 0) return;
    const int target = tdmb::NextChannelRow(m_lstChannel.GetMarkItem(), n);
    if (target >= 0) PlayChannelAt(band, m_lstChannel.GetMarkItem(), target);
    RestartHideFocus();
}

// Moves the selected channel in the list, in the engine and in the order file. The focus is set
// before the scan check, so the button takes it even while a scan keeps the channels from moving.
void CTDmbMainFrame::MoveChannel(UINT button) {
    HideVolumeWnd();
    if (CUBtn* b = Button(button)) {
        m_pFocusCtrl = b;
        if (b->m_hWnd) b->SetFocus();
    }
    RestartHideFocus();
    if (g_TDmb.IsScanning()) return;
    const int band = static_cast<int>(g_Doc.m_Config.m_dwMode);
    const int oldRow = m_lstChannel.GetCurSel();
    if (button == IDC_TDMB_MOVEUP) m_lstChannel.MoveItemUp();
    else m_lstChannel.MoveItemDown();
    // The cursor travels with the moved item, so reading it again gives the row that the engine's
    // move has to match.
    const int newRow = m_lstChannel.GetCurSel();
    // The engine moves first because SaveChannelOrder writes the engine's order, not the list's.
    g_TDmb.MoveChannel(band, oldRow, newRow);
    SaveChannelOrder(band);
    if (const CHANNELDATA* ch = g_TDmb.GetChannel(band, newRow)) {
        g_Doc.m_Config.SetChannel(band, ch->frequency, ch->subChId, LabelOf(*ch));
        g_Doc.m_Config.CreateConfig();
    }
}

void CTDmbMainFrame::SwitchBand(UINT tab) {
    if (g_TDmb.IsScanning()) return;
    HideVolumeWnd();
    CUBtn* pressed = Button(tab);
    const int band = tab == IDC_TDMB_TV ? 1 : 2;
    const int current = static_cast<int>(g_Doc.m_Config.m_dwMode);
    if (band == current) {
        m_pFocusCtrl = pressed;
        SetBandTabs(band);
        return;
    }
    // A band without channels cannot be entered while the present one has some: focus and tab go
    // back. If both are empty, the switch is made but nothing is played. The tabs are then set
    // from m_dwMode, which holds the band that won.
    if (g_TDmb.GetChannelCount(band) == 0) {
        if (g_TDmb.GetChannelCount(current) > 0) {
            if (CUBtn* cur = Button(current == 1 ? IDC_TDMB_TV : IDC_TDMB_RADIO)) {
                m_pFocusCtrl = cur;
                if (cur->m_hWnd) cur->SetFocus();
            }
        } else {
            g_Doc.m_Config.m_dwMode = static_cast<DWORD>(band);
            m_pFocusCtrl = pressed;
        }
        SetBandTabs(static_cast<int>(g_Doc.m_Config.m_dwMode));
        return;
    }
    m_pFocusCtrl = pressed;
    TDMB_CHNLINFO last{};
    g_Doc.m_Config.GetChannel(band, &last);
    // Comes back to the channel last saved for the band, or to its first one if that is gone.
    CHANNELDATA* channel = g_TDmb.FindChannel(band, last.frequency, last.subChId);
    if (!channel) channel = g_TDmb.GetChannel(band, 0);
    CHANNELDATA* data = nullptr;
    if (g_Doc.m_bTpegEnabled && channel) {
        data = g_TDmb.FindTpegChnl(channel->frequency, g_Doc.m_nTpegCase);
        CHANNELDATA* candidate = nullptr;
        // A service on the channel's own frequency leaves the choice as it is. Otherwise the
        // service that g_pMainFrame finds draws the choice to its frequency, with the same label
        // preferred and any channel of the band there as second choice.
        if (data) {
            candidate = channel;
        } else if (g_pMainFrame) {
            data = g_pMainFrame->FindTpegChannel();
            if (data) {
                candidate = g_TDmb.FindChannelByLabel(band, data->frequency, LabelOf(*channel));
                if (!candidate) candidate = g_TDmb.FindChannelByFreq(band, data->frequency);
            }
        }
        if (candidate) {
            channel = candidate;
            g_Doc.m_bTpegRunning = TRUE;
            if (g_pMainFrame) g_pMainFrame->CreatePostTpegDataThread();
        } else if (g_Doc.m_bTpegRunning) {
            // Up to here m_dwMode and the list still belong to the old band, so a refusal only has
            // to put back the focus and the tabs.
            if (AskPopUp(3) != IDOK) {
                if (CUBtn* cur = Button(current == 1 ? IDC_TDMB_TV : IDC_TDMB_RADIO)) {
                    m_pFocusCtrl = cur;
                    if (cur->m_hWnd) cur->SetFocus();
                }
                SetBandTabs(current);
                if (g_pMainFrame) g_pMainFrame->CreatePostTpegDataThread();
                return;
            }
            g_Doc.m_bTpegRunning = FALSE;
        }
    }
    CHANNELDATA c{}, d{};
    if (channel) c = *channel;
    if (data) d = *data;
    // The new band is stored after the last way out and before the request, because
    // StartAirplayThread saves the channel under m_dwMode.
    g_Doc.m_Config.m_dwMode = static_cast<DWORD>(band);
    SetBandTabs(band);
    FillChannelList(band);
    StartAirplayThread(channel ? &c : nullptr, data ? &d : nullptr);
}

// ---- order files ----

void CTDmbMainFrame::SaveChannelOrder(int band) {
    // Copies the records in the engine's present order. A failed write is just logged, and the
    // order in memory stays in use.
    std::vector<CHANNELDATA> records;
    const int n = g_TDmb.GetChannelCount(band);
    for (int i = 0; i < n; ++i)
        if (const CHANNELDATA* ch = g_TDmb.GetChannel(band, i)) records.push_back(*ch);
    if (!tdmb::WriteChannelOrder(band, records)) TDmbLog("[TDMB] the channel order of band %d was not written", band);
}

void CTDmbMainFrame::DeleteChannelOrder(int band) { tdmb::DeleteChannelOrderFile(band); }

void CTDmbMainFrame::ApplyChannelOrder(int band) {
    std::vector<CHANNELDATA> records;
    if (!tdmb::ReadChannelOrder(band, &records)) return;
    // A different count means the file was written for another channel list. It is deleted, and
    // the engine's own order stands.
    if (static_cast<int>(records.size()) != g_TDmb.GetChannelCount(band)) {
        DeleteChannelOrder(band);
        return;
    }
    // Puts the right channel at each position from the top. With A B C in the engine and B C A in
    // the file, B goes from 1 to 0, giving B A C, then C goes from 2 to 1, giving B C A. A record
    // that is not found is skipped.
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const int j = g_TDmb.FindChannelIndex(band, records[i].frequency, records[i].subChId);
        if (j >= 0 && j != i) g_TDmb.MoveChannel(band, j, i);
    }
}

// ---- the on-air thread ----

void CTDmbMainFrame::StartAirplayThread(const CHANNELDATA* channel, const CHANNELDATA* data) {
    // Saves the choice, resets the screen for it and queues it, and creates a thread only if none
    // is active. One of the two pointers may be null. The caller must already have set m_dwMode to
    // the channel's band.
    if (!channel && !data) {
        TDmbLog("[TDMB] CTDmbMainFrame::StartAirplayThread> Error!!!");
        return;
    }
    if (g_pMainFrame) {
        g_pMainFrame->EndTimer(CMainFrame::TIMER_MW_ADVERTISE);
        g_pMainFrame->BeginTimer(CMainFrame::TIMER_MW_ADVERTISE);
    }
    g_Doc.m_Adv.SetNextAdvImageInx();
    const int band = static_cast<int>(g_Doc.m_Config.m_dwMode);
    if (channel) g_Doc.m_Config.SetChannel(band, channel->frequency, channel->subChId, LabelOf(*channel));
    if (data) {
        std::memset(&g_Doc.TpegChannel, 0, sizeof g_Doc.TpegChannel);
        g_Doc.TpegChannel.frequency = data->frequency;
        g_Doc.TpegChannel.subChId = data->subChId;
        const CString label = LabelOf(*data);
        // Copies at most 33 characters over the zeroed record, so a shorter label is followed by
        // zeros.
        for (int i = 0; i < 33 && i < label.GetLength(); ++i) g_Doc.TpegChannel.label[i] = label[i];
    }
    g_Doc.m_Config.CreateConfig();
    // Without a channel, or with one that is not in this band, the row is negative and
    // SelectChannelItem leaves the list's rows alone.
    const int row = channel ? g_TDmb.FindChannelIndex(band, channel->frequency, channel->subChId) : -1;
    g_Doc.m_nSignalLevel = 0;
    SetAntennaLevel(0);
    SetBandTabs(band);
    SelectChannelItem(band, row, row);
    UpdateVolumeUi(g_Doc.m_Config.m_nVolume, IsSoundOn());
    m_wndScreen.m_strStatus = channel ? LabelOf(*channel) : CString();
    m_wndScreen.m_strNoSignal.Empty();
    m_wndScreen.m_strRadioText.Empty();
    m_wndScreen.m_edcSlide.DeleteEDC();
    m_wndScreen.m_bDrawColorKey = FALSE;
    m_wndScreen.Redraw();
    // The old picture goes at once, on the calling thread. The on-air thread would be later, as it
    // pauses 100 ms in each switch and may still be busy with an earlier one.
    g_TDmb.HideVideo();
    g_TDmb.SetAudioVolume(-10000);
    // Zeroed, because a frequency of 0 is how RunAirplay tells that the channel or the data
    // service is missing.
    AIRPLAYPARAM param{};
    if (channel) param.channel = *channel;
    if (data) param.data = *data;
    std::lock_guard lk(m_csAirplay);
    m_arrStartAirplayParam.push_back(param);
    // The thread's end is decided under the same lock: a request queued here is either taken by the
    // running thread or starts a new one.
    if (m_bAirplayThreadActive) {
        TDmbLog("m_pStartAirplayThread != NULL");
        return;
    }
    if (m_pStartAirplayThread) {
        ::CloseHandle(m_pStartAirplayThread);  // a thread that has finished its work
        m_pStartAirplayThread = nullptr;
    }
    // Reached only when a new thread is needed. With one already active these timers were begun
    // along with it, and StopAirplayThread ends them.
    if (g_pMainFrame) {
        g_pMainFrame->BeginTimer(CMainFrame::TIMER_SIGNAL);
        g_pMainFrame->BeginTimer(CMainFrame::TIMER_DIAG_BER);
    }
    // StopAirplayThread leaves this flag set. If it were not cleared first, the new thread would
    // end before taking a request.
    m_bStopAirplay = FALSE;
    // The new thread needs m_csAirplay before it can look at the queue, and the lock is held to
    // the end of this method. So it cannot clear m_bAirplayThreadActive before the flag is set
    // below. If the creation fails, the flag stays FALSE and the next call tries again.
    m_pStartAirplayThread = ::CreateThread(nullptr, 0, &StartAirplayThreadProc, this, 0, nullptr);
    if (!m_pStartAirplayThread)
        TDmbLog("[TDMB] CTDmbMainFrame::StartAirplayThread> Failed CreateThread(Error No: %u)",
                static_cast<unsigned>(::GetLastError()));
    else
        m_bAirplayThreadActive = TRUE;
}

DWORD WINAPI CTDmbMainFrame::StartAirplayThreadProc(LPVOID self) {
    static_cast<CTDmbMainFrame*>(self)->RunAirplay();
    return 0;
}

// Body of the on-air thread: takes requests until the queue is empty or a stop is asked for.
void CTDmbMainFrame::RunAirplay() {
    TDmbLog("[TDMB] CTDmbMainFrame::StartAirplayThreadProc +++");
    g_Doc.m_bVideoStarted = FALSE;
    g_Doc.m_bAudioStarted = FALSE;
    for (;;) {
        AIRPLAYPARAM req{};
        {
            std::lock_guard lk(m_csAirplay);
            if (m_bStopAirplay || m_arrStartAirplayParam.empty()) {
                // Ends under the lock that StartAirplayThread queues under: no request is left behind.
                m_bAirplayThreadActive = FALSE;
                break;
            }
            // Only the newest request counts. If three came in during a slow switch, the third is
            // taken and the other two are dropped.
            req = m_arrStartAirplayParam.back();
            m_arrStartAirplayParam.clear();
        }
        // Turns the zero frequencies back into null pointers. A data service on another frequency
        // than the channel's is left out, and without a channel there is no data service either.
        const CHANNELDATA* channel = req.channel.frequency != 0 ? &req.channel : nullptr;
        const CHANNELDATA* data =
            req.data.frequency != 0 && channel && req.data.frequency == channel->frequency ? &req.data : nullptr;
        TDmbLog("[CTDmbMainFrame::StartAirplayThreadProc] [%s]",
                channel ? wce::ToUtf8(static_cast<LPCWSTR>(LabelOf(*channel))).c_str() : "");
        // The old reception is stopped before the band changes and the new one starts. The lock is
        // free during all this, so the UI can queue a further request, which the next round picks
        // up.
        g_TDmb.StopAirplay();
        ::Sleep(100);
        g_TDmb.SetBand(static_cast<int>(g_Doc.m_Config.m_dwMode));
        g_TDmb.StartAirplay(channel, data);
        g_Doc.m_Config.CreateConfig();
        CTelvistoConfig::FlushConfig();
    }
    TDmbLog("[TDMB] CTDmbMainFrame::StartAirplayThreadProc ---");
}

// Tells whether a thread is still taking requests. The handle can stay open after that, until the
// next start or stop closes it.
BOOL CTDmbMainFrame::AirplayThreadRunning() const { return m_bAirplayThreadActive; }

size_t CTDmbMainFrame::PendingAirplayRequests() {
    std::lock_guard lk(m_csAirplay);
    return m_arrStartAirplayParam.size();
}

// Ends the thread and then the reception. RunAirplay looks at the stop flag only between requests,
// so the wait lasts as long as the switch under way. Requests still queued are not played now, and
// a later one is put behind them and taken in their place.
void CTDmbMainFrame::StopAirplayThread() {
    g_TDmb.SetAudioVolume(-10000);
    m_bStopAirplay = TRUE;
    g_Doc.m_bVideoStarted = FALSE;
    g_Doc.m_bAudioStarted = FALSE;
    TDmbLog("CTDmbMainFrame::StopAirplayThread> dwTick = %u", static_cast<unsigned>(::GetTickCount()));
    // Only this (UI) thread closes the handle, so it stays valid while waited for.
    if (m_pStartAirplayThread) {
        ::WaitForSingleObject(m_pStartAirplayThread, INFINITE);
        // Taken only after the wait. The thread needs this lock to end, so waiting while holding
        // it would block both for ever.
        std::lock_guard lk(m_csAirplay);
        ::CloseHandle(m_pStartAirplayThread);
        m_pStartAirplayThread = nullptr;
        m_bAirplayThreadActive = FALSE;
    }
    if (g_pMainFrame) {
        g_pMainFrame->EndTimer(CMainFrame::TIMER_SIGNAL);
        g_pMainFrame->EndTimer(CMainFrame::TIMER_DIAG_BER);
        g_pMainFrame->EndTimer(CMainFrame::TIMER_MW_ADVERTISE);
    }
    // Comes after the thread has ended, otherwise a switch still under way could start the
    // reception again.
    g_TDmb.StopAirplay();
    m_wndScreen.m_bDrawColorKey = FALSE;
    m_wndScreen.Redraw();
}
