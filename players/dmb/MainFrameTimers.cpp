// CMainFrame: the six timers of the background window (signal watch, region watch, the two
// rescans, the reception diagnostics sampler and the advertisement rotation).
#include "platform/core/clock.h"
#include "players/dmb/AdminDb.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/PlayerFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"

// Turns timer ticks into reception state, screen updates and rescans. OnTimer picks the handler by
// id. The signal tick reads the engine, filters the reading into g_Doc.m_nSignalLevel and
// g_Doc.m_wLastBer, and passes the result to the decoder and the player frame. The diagnostics
// tick works from those two stored values instead of reading the engine again, so it depends on
// signal ticks having run. The region and missing-channel ticks set a scan reason and cause in
// g_Doc before they call StartChnlScan.
BOOL CMainFrame::EnginePlaying() { return g_TDmb.IsAirplayStarted(); }

void CMainFrame::ReadSignal(DWORD* ber, signed char* level) {
    DWORD reserved = 0;
    g_TDmb.GetSignalQuality(ber, &reserved, level);
}

void CMainFrame::LocalTime(SYSTEMTIME* now) { GetLocalTime(now); }

BOOL CMainFrame::ReadGps(GpsDataToMem* out) { return ReadGpsRecord(out); }

void CMainFrame::OnTimer(UINT_PTR id) {
    switch (id) {
        case 1: OnSignalTimer(); break;
        case 2: OnRegionTimer(); break;
        case 3:
        case 4: OnNoChannelTimer(static_cast<UINT>(id)); break;
        case 5: OnDiagTimer(); break;
        case 6: OnAdvertiseTimer(); break;
        default: break;
    }
    CFrameWnd::OnTimer(id);
}

// Works in three stages: filter the signal while the engine plays, tell the decoder, update the
// frame. The last two also run with the engine stopped and then use the level left from before.
void CMainFrame::OnSignalTimer() {
    if (EnginePlaying()) {
        DWORD ber = 0;
        // Starting at -1 makes a read that leaves the level untouched count as a bad one.
        signed char level = -1;
        ReadSignal(&ber, &level);
        // Clamped because a plain cast would wrap: 65536 would become 0, which OnDiagTimer takes
        // as no reading.
        g_Doc.m_wLastBer = static_cast<WORD>(ber > 0xFFFF ? 0xFFFF : ber);
        const bool good = level >= 0 && level <= 5;
        if (!good) ++g_Doc.m_nBadSignal;
        // The fifth bad reading without a good one between them declares the signal lost. Bad
        // readings one to four take the other branch and show level 0.
        if (!good && g_Doc.m_nBadSignal >= 5) {
            g_Doc.m_nSignalLevel = -1;
            TDmbLog("StopVideoDecode");
            m_bVolumeRestore = TRUE;
            m_bSignalLost = TRUE;
        } else {
            if (good) g_Doc.m_nBadSignal = 0;
            const signed char target = level < 0 || level > 5 ? 0 : level;
            const signed char shown = g_Doc.m_nSignalLevel < 0 ? 0 : g_Doc.m_nSignalLevel;
            // The level climbs one step per tick but falls at once: from 1, readings of 4 give 2,
            // 3, 4, and a reading of 2 then gives 2 straight away. A lost signal (-1) climbs from
            // 0.
            g_Doc.m_nSignalLevel = target > shown ? static_cast<signed char>(shown + 1) : target;
            // Acts once per loss, on the first good reading, since the flag is cleared before the
            // post.
            if (good && m_bSignalLost) {
                m_bSignalLost = FALSE;
                if (HWND owner = g_TDmb.OwnerWindow()) ::PostMessageW(owner, WM_TDMB_VIDEO_START, 0, 0);
            }
        }
    }
    if (g_Doc.m_bTpegEnabled) {
        // The signal goes to the registered decoder (not any window calling itself "Trafficor").
        if (HWND decoder = g_Doc.m_hTpegWnd; decoder && ::IsWindow(decoder)) {
            const int level = g_Doc.m_nSignalLevel;
            // Levels 1 to 5 become 20 to 100, so 3 is sent as 60; a lost signal or a stopped
            // hand-over is sent as 0.
            const WPARAM signal = g_Doc.m_bTpegRunning && level > 0 ? static_cast<WPARAM>(level * 20) : 0;
            ::PostMessageW(decoder, WM_TPEG_SIGNAL, signal, 0);
        }
    }
    if (PlayerFrameWindowExists()) {
        ITDmbPlayerFrame* frame = g_pTDmbMainFrame;
        if (g_Doc.m_nSignalLevel == -1) {
            // The colour key doubles as a latch: switching it off below keeps later ticks from
            // setting the texts and restarting the advertisement timer again.
            if (frame->IsDrawColorKey()) {
                TDMB_CHNLINFO info{};
                g_Doc.m_Config.GetChannel(g_Doc.m_Config.m_dwMode == 2 ? 2 : 1, &info);
                const CHANNELDATA* ch = g_TDmb.FindChannel(g_Doc.m_Config.m_dwMode == 2 ? DMB_SC_AUDIO : DMB_SC_VIDEO,
                                                           info.frequency, info.subChId);
                frame->SetScreenTexts(u"No Signal...", u"", ch ? ch->label : u"");
                frame->SetDrawColorKey(FALSE);
                if (g_Doc.m_Adv.HasPictures()) {
                    BeginTimer(TIMER_MW_ADVERTISE);
                    g_Doc.m_Adv.SetNextAdvImageInx();
                }
            }
        } else {
            frame->SetScreenTexts(u"", u"", nullptr);
            WCHAR title[32] = {};
            ::GetWindowTextW(::GetForegroundWindow(), title, 32);
            if (std::u16string_view(title) == kWndTelvisto) {
                g_Doc.m_bActivated = TRUE;
                g_Doc.m_bTpegStart = FALSE;
            }
            if (g_Doc.m_bActivated && g_Doc.m_Config.m_bSoundOnlyAirplay) {
                // The flag is set while the signal is lost and waits here, so the volume is
                // written once after a loss and not on each tick.
                if (m_bVolumeRestore) {
                    g_TDmb.SetAudioVolume(VolumeTableValue(g_Doc.m_Config.m_nVolume));
                    m_bVolumeRestore = FALSE;
                }
            } else if (g_Doc.m_bActivated) {
                EndTimer(TIMER_MW_ADVERTISE);
            } else {
                g_TDmb.StopVideoDecode();
                if (!g_Doc.m_Config.m_bSoundOnlyAirplay) EndTimer(TIMER_MW_ADVERTISE);
            }
        }
        frame->RedrawScreen();
        frame->SetAntennaLevel(g_Doc.m_nSignalLevel);
    }
    LogMemoryStatus();
}

void CMainFrame::OnRegionTimer() {
    if (!g_Doc.m_Config.m_bUseAutoScan) return;
    if (g_Doc.m_bNoTpegChnl) {
        TDmbLog("[TDMB] region watch: the player asks about the TPEG channel");
        return;
    }
    if (!g_TDmb.IsInit()) return;
    const int region = m_AdminDb.FindRegion(g_Doc.m_nPosX, g_Doc.m_nPosY);
    if (region == -1) return;
    const signed char before = g_Doc.m_nRegion;
    g_Doc.m_nRegion = static_cast<signed char>(region);
    // The first region found (before is -1) is just recorded; a scan needs a change from one known
    // region to another.
    if (before != -1 && before != g_Doc.m_nRegion && !g_TDmb.IsScanning()) {
        TDmbLog("Change Region(%s -> %s)", RegionName(before), RegionName(g_Doc.m_nRegion));
        g_Doc.m_nScanReason = 2;
        g_Doc.m_nScanCause = 1;
        StartChnlScan();
    }
}

void CMainFrame::OnNoChannelTimer(UINT id) {
    // Both timers end before the scanning test, so one expiry leads to at most one scan, even when
    // both were running.
    EndTimer(TIMER_NO_TDMB_SCAN);
    EndTimer(TIMER_NO_TPEG_SCAN);
    if (g_TDmb.IsScanning()) return;
    g_Doc.m_nScanReason = 2;
    g_Doc.m_nScanCause = id == 3 ? 2 : 3;
    StartChnlScan();
}

void CMainFrame::OnDiagTimer() {
    // No sample is taken during a scan, with the signal lost, or with an error value of 0 or above
    // 20000.
    if (g_TDmb.IsScanning() || g_Doc.m_nSignalLevel == -1 || g_Doc.m_wLastBer == 0 || g_Doc.m_wLastBer > 20000) return;
    TDMB_CHNLINFO channel{};
    const int band = g_Doc.m_Config.m_dwMode == 2 ? 2 : 1;
    if (!g_Doc.m_bTpegEnabled) g_Doc.m_Config.GetChannel(band, &channel);
    else if (g_Doc.m_bTpegRunning) channel = g_Doc.TpegChannel;
    else if (g_TDmb.IsInitTDmb()) g_Doc.m_Config.GetChannel(band, &channel);
    GpsDataToMem gps{};
    if (!ReadGps(&gps) || gps.valid != 1) return;
    ++m_nDiagCount;
    SYSTEMTIME now{};
    LocalTime(&now);
    DIAG_BER_INFO cur{};
    m_DiagInfo.GetDiagBerInfo(&cur);
    const WORD key = CDiagnosticInfo::GetKeyByFreq(channel.frequency);
    const WORD ber = g_Doc.m_wLastBer;
    // Writes the record as it stands at the call, with the list's average in place of its single
    // reading. Whether it runs before or after SetDiagBerInfo therefore decides which time, place
    // and channel are stored.
    auto writeAverage = [this]() {
        DIAG_BER_INFO r{};
        m_DiagInfo.GetDiagBerInfo(&r);
        r.ber = m_DiagInfo.GetListBerAvgData();
        m_DiagInfo.WriteFileLastDiagBerInfo(r);
    };
    if (cur.key == 0) {
        m_DiagInfo.SetDiagBerInfo(now, key, gps.longitude, gps.latitude, ber);
        m_DiagInfo.AddListBerData(ber);
    } else if (cur.key != key) {
        // The old channel's average must go out before the list is emptied and the record
        // overwritten. Fewer than ten samples are dropped.
        if (m_DiagInfo.GetListTotalCount() >= 10) writeAverage();
        m_DiagInfo.RemoveAllList();
        m_DiagInfo.SetDiagBerInfo(now, key, gps.longitude, gps.latitude, ber);
        m_DiagInfo.AddListBerData(ber);
        m_nDiagCount = 0;
    } else {
        DIAG_BER_INFO sample{};
        sample.time = now;
        // This write comes before the new sample joins, so the average goes out under the previous
        // record's time.
        if (CDiagnosticInfo::CompareDate(sample, cur) == 1 && m_DiagInfo.GetListTotalCount() >= 10) writeAverage();
        m_DiagInfo.SetDiagBerInfo(now, key, gps.longitude, gps.latitude, ber);
        m_DiagInfo.AddListBerData(ber);
        // The tenth counted sample triggers a write: starting from an empty list and a zero count,
        // samples 1 to 9 only collect.
        if (m_nDiagCount > 9) {
            if (m_DiagInfo.GetListTotalCount() >= 10) writeAverage();
            m_nDiagCount = 0;
        }
    }
}

void CMainFrame::OnAdvertiseTimer() {
    if (PlayerFrameWindowExists() && g_Doc.m_Adv.HasPictures()) {
        g_Doc.m_Adv.SetNextAdvImageInx();
        g_pTDmbMainFrame->RedrawScreen();
    }
}
