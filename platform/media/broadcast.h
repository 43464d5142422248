// The broadcast play graph: what the T-DMB player's play core builds where the unit used the tuner
// vendor's parser, sound filter and video renderer. One graph per service, fed by pushes:
//   TV (mode 2):    pushed TS → tsdemux → h264parse → avdec_h264 → valve (EnableVideo) → RGB565 on
//                   the overlay plane in the destination rectangle while shown (key 0xF81F);
//                   AAC → aacparse → avdec_aac → gain → the device's mixer (AudioOut).
//   Radio (mode 1): pushed Layer II → frames found, their X-PAD read (dynamic label, MOT slideshow)
//                   → mpegaudioparse → mpg123audiodec → gain → the mixer.
// Sound = decoded PCM × sound-filter gain / 720 × 10^(volume / 2000) (volume in hundredths of a dB,
// -10000 silent). Events (codes below) queue in the graph and are announced by posting the notify
// message to the notify window with the instance value as lParam, as a filter graph does.
// The graph runs in a helper process of its own, started by Create and ended with the graph (see
// broadcast_host.h): the caller's process loads none of GStreamer, and keeps none of it after the
// graph closes. Should the helper end on its own, the graph queues kEcErrorAbort and its calls fail.
// Every call may come from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace wce::media {

constexpr long kEcComplete = 1;
constexpr long kEcErrorAbort = 3;
constexpr long kEcAudioChange = 0x10001000;
constexpr long kEcDynamicLabel = 0x10001003;
constexpr long kEcSlideShow = 0x10001004;
constexpr long kEcRestart = 0x10001008;
constexpr long kEcVideoStarted = 0x10001009;
constexpr long kEcAudioStarted = 0x1000100A;

// Graph states as GetState gives them.
constexpr int kGraphStopped = 0;
constexpr int kGraphPaused = 1;
constexpr int kGraphRunning = 2;

constexpr DWORD kSlsBufferBytes = 235520;  // {u32 0, u32 length, data from byte 8}
constexpr DWORD kSlsMaxBody = kSlsBufferBytes - 8;

// Makes this process's GStreamer know only the plugins the broadcast graph is built of (see
// LimitPlugins in runtime.h): the graph's helper process calls it before its graph.
void BroadcastPluginsOnly();

class BroadcastGraph {
public:
    // mode 2 TV, 1 radio; null (with a debug line) when the helper cannot start, or GStreamer or an
    // element is missing. Returns once the graph is built.
    static std::unique_ptr<BroadcastGraph> Create(int mode);
    virtual ~BroadcastGraph() = default;

    virtual int Mode() const = 0;
    // Parser.
    virtual HRESULT Deliver(const BYTE* bytes, DWORD count) = 0;
    virtual HRESULT EnableVideo(BOOL on) = 0;
    virtual HRESULT GetDLS(WCHAR* buffer128) = 0;            // 256 bytes, 0-terminated
    virtual HRESULT GetSLS(BYTE* buffer, DWORD size) = 0;     // kSlsBufferBytes
    // Sound filter and graph volume.
    virtual HRESULT SetVolumeFactor(int gain) = 0;
    virtual HRESULT PutVolume(long hundredthsDb) = 0;
    virtual long Volume() const = 0;
    // Renderer: the picture goes to the overlay plane only while shown.
    virtual HRESULT PrepareVideo() = 0;
    virtual HRESULT ShowVideo() = 0;
    virtual HRESULT HideVideo() = 0;
    virtual BOOL IsVideoShown() const = 0;
    // The picture's rectangle on the screen.
    virtual HRESULT SetDestination(const RECT& screen) = 0;
    // Control.
    virtual HRESULT Run() = 0;
    virtual HRESULT Stop() = 0;
    // Waits up to timeoutMs for a pending change; S_OK with the state.
    virtual HRESULT GetState(DWORD timeoutMs, int* state) = 0;
    // Events.
    virtual HRESULT SetNotifyWindow(HWND hwnd, UINT msg, LONG_PTR instance) = 0;
    virtual HRESULT GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, DWORD timeoutMs) = 0;  // E_ABORT when none
    virtual HRESULT FreeEventParams(long code, LONG_PTR p1, LONG_PTR p2) = 0;
    // Rebuilds the audio branch after a change of the audio format.
    virtual HRESULT ReconnectAudio() = 0;
    // What reached the screen and the mixer (tests, devicectl).
    virtual std::uint32_t FramesShown() const = 0;
    virtual void VideoSize(int* width, int* height) const = 0;
};

}  // namespace wce::media
