// CTelvistoDoc, the document g_Doc: the settings, the TPEG hand-over state, the background scan
// state, the position and region, the signal state and the advertisement object that the hidden
// window, the engine's users and the player frame share.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "players/dmb/DmbRecords.h"
#include "players/dmb/TelvistoConfig.h"
#include "players/dmb/player/TelvistoAdv.h"

class CTelvistoDoc {
public:
    virtual ~CTelvistoDoc() = default;

    CTelvistoConfig m_Config;
    signed char m_nSignalLevel = 0;  // displayed level, -1 no signal
    int m_eScreenSize = 0;
    CString m_strEnsemblePath;
    BOOL m_bScanAborted = FALSE;
    int m_nScanReason = 1;  // 1 player, 2 timer, 3 TPEG decoder
    int m_nScanCause = 1;   // 1 region change, 2 no TV channel, 3 no TPEG channel
    HWND m_hTpegWnd = nullptr;
    int m_nTpegCase = 0;
    BOOL m_bTpegEnabled = FALSE;
    BOOL m_bTpegRunning = FALSE;
    int m_nBadSignal = 0;
    TDMB_CHNLINFO TpegChannel{};
    int m_nPosX = -1, m_nPosY = -1;
    signed char m_nRegion = -1;
    BOOL m_bVideoStarted = FALSE, m_bAudioStarted = FALSE;
    BOOL m_bActivated = FALSE;
    BOOL m_bTpegStart = FALSE;
    BOOL m_bRunAfterTarvoTpeg = FALSE;
    BOOL m_bNoTpegChnl = FALSE;
    WORD m_wLastBer = 0;
    CTelvistoAdv m_Adv;
    BOOL m_bTDmbActivated = FALSE;
    // The program was started from the shell (no command-line word): the hidden window shows.
    BOOL m_bShownFromShell = FALSE;
};

extern CTelvistoDoc g_Doc;
