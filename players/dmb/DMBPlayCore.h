// CDMBPlayCore, the play core: builds, runs, stops and clears the playback graph of one service
// (TV or radio), places the video, sets the sound filter's gain and the graph's volume, turns video
// decoding on and off, and fetches the dynamic label and slideshow for the engine. The tuner's
// reader threads push into it.
#pragma once

#include <memory>
#include <mutex>

#include "platform/core/types.h"
#include "platform/media/broadcast.h"

constexpr UINT WM_PLAY_EVENT = 5533;

class CDMBPlayCore {
public:
    CDMBPlayCore();
    virtual ~CDMBPlayCore();

    // "DMB OverlayWnd", a disabled child over the parent's client area, hidden.
    BOOL CreateOverlay(HWND parent);
    void DestroyOverlay();
    HWND OverlayWindow() const { return m_hOverlay; }

    // tuning text "type frequency subchannel"
    BOOL BuildGraph(HWND notify, HWND overlay, const WCHAR* tuning);
    BOOL Run();
    BOOL Stop();
    void ClearGraph();
    void ReConnect();
    void Restart();
    void SetWindow(HWND hwnd, BOOL attach);
    void UpdateVideoPosition();
    void SetVideoRect(int l, int t, int r, int b);
    BOOL ShowVideo(int arg);
    BOOL HideVideo(int arg);
    BOOL SetDecoding(BOOL enable);
    void SetAudioVolume(long volume);
    void SetVolume(int gain);
    void DeliverVideo(const BYTE* bytes, DWORD count);
    void DeliverAudio(const BYTE* bytes, DWORD count);
    BOOL GetDLS(WCHAR* buffer128);
    BOOL GetSLS(BYTE* buffer);
    int GetState() const { return m_nState; }
    int GetMode() const { return m_nMode; }
    std::shared_ptr<wce::media::BroadcastGraph> GetMediaEvent() const {
        std::lock_guard lk(m_mu);
        return m_pGraph;
    }
    void SetPlaying(BOOL on) { m_bPlaying = on; }
    BOOL IsVideoShown() const { return m_bVideoShown; }
    BOOL HasRenderer() const { return m_pGraph && m_nMode == 2; }
    RECT VideoRect() const { return m_rcVideo; }
    int Gain() const { return m_nGain; }

private:
    BOOL WaitState(int wanted);

    int m_nGain = 720;
    // The graph and the pushes of the reader threads: the pointer is replaced under m_mu.
    mutable std::mutex m_mu;
    std::shared_ptr<wce::media::BroadcastGraph> m_pGraph;
    int m_nState = 0;  // 0 none or changing, 1 stopped, 2 built or running
    BOOL m_bPlaying = FALSE;
    int m_nMode = 0;   // 1 DAB, 2 DMB
    BOOL m_bLive = FALSE;
    BOOL m_bVideoShown = FALSE;
    HWND m_hOverlay = nullptr;
    HWND m_hVideoOwner = nullptr;
    RECT m_rcVideo{0, 0, 0, 0};
};
