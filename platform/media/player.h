// The kit's player object: one playbin per opened file, its bus thread, the states and events the
// programs see, the overlay video path and the sound output.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/audio_out.h"
#include "platform/media/csrmedia.h"
#include "platform/media/overlay_video.h"

namespace wce::media {

// Figures of a player beyond its interfaces (devicectl, tests, benchmarks).
struct PlayerStats {
    std::uint32_t frames = 0;       // frames shown on the overlay since Open
    std::int64_t firstFrameMs = -1;  // from Open to the first frame shown
    std::int64_t settledMs = -1;     // from Open to the first settled state
    std::int64_t lastFrameMs = -1;   // stream time of the last frame shown
    VideoRect overlay;               // the plane's rectangle while shown
    bool videoDecoding = false;      // the file's video is decoded (a window was shown at Open)
};
// The figures of a player made by this kit (false for anything else).
bool GetPlayerStats(ICSRPlayer* player, PlayerStats* out);

class Player final : public ICSRPlayer, public ICSREvents, public ICSRVideo, public ICSRAudio {
public:
    Player();

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Open(LPCWSTR path) override;
    LONG GetState() override;
    HRESULT Play() override;
    HRESULT Pause() override;
    LONG GetDuration() override;
    LONG GetPosition() override;
    HRESULT Seek(LONG ms, LONG s) override;

    HRESULT SetNotify(HWND hwnd, UINT message, LPARAM reserved) override;

    HRESULT SetWindow(HWND hwnd) override;
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT SetForceAspectRatio(BOOL on) override;
    HRESULT GetVideoSize(LONG* width, LONG* height) override;
    HRESULT Expose() override;

    HRESULT SetVolume(DWORD word) override;

    PlayerStats Stats();

private:
    struct Pending {
        std::uint32_t type, value;
        bool badFile;
    };

    ~Player();
    void Teardown();
    void BusLoop();
    void HandleLocked(GstMessage* m);
    void TickLocked(std::int64_t now);
    void SettleLocked(LONG state);
    void FailLocked(HRESULT why);
    void PostLocked(std::uint32_t type, std::uint32_t value, bool badFile = false);
    void FlushPosts();
    void SeekLocked(LONG ms);
    void UpdateDurationLocked(std::int64_t now, bool atEnd);
    LONG QueryPositionLocked();
    void BoundFrameSize();
    void Publish();

    static GstFlowReturn OnVideoSample(GstElement* sink, gpointer self);
    static GstFlowReturn OnVideoPreroll(GstElement* sink, gpointer self);
    static GstFlowReturn OnAudioSample(GstElement* sink, gpointer self);
    static void OnAudioEos(GstElement* sink, gpointer self);
    static GstPadProbeReturn OnVideoCaps(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn OnVideoAllocation(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn OnAudioFlush(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void ShowSample(GstSample* sample);

    std::atomic<ULONG> refs_{1};
    std::mutex mu_;
    // Notification target.
    HWND notifyHwnd_ = nullptr;
    UINT notifyMsg_ = 0;
    std::vector<Pending> posts_;  // made under mu_, posted after it is released
    // The opened file.
    std::u16string devicePath_;
    std::string hostPath_;
    std::int64_t openSize_ = 0;
    GstElement* pipeline_ = nullptr;
    GstElement* videoCaps_ = nullptr;  // capsfilter bounding the frame size
    int boundW_ = 0, boundH_ = 0;
    bool hasVideoBranch_ = false;
    std::thread bus_;
    std::atomic<bool> stop_{false};
    // State as the programs see it.
    LONG settled_ = CSR_STATE_IDLE;
    LONG target_ = CSR_STATE_PAUSED;
    bool failed_ = false;
    bool prerolled_ = false;
    bool seeking_ = false;
    LONG seekTarget_ = 0;
    LONG pendingSeek_ = -1;
    bool atEnd_ = false;
    LONG lastPos_ = -1;
    std::int64_t durationMs_ = -1;      // reported: max(the stream's, the furthest position)
    std::int64_t postedDuration_ = -1;  // last duration event
    std::int64_t durationPostedAt_ = 0;
    std::int64_t openedAt_ = 0, settledAt_ = -1, lastFileCheck_ = 0, lastPublish_ = 0, lastDurationCheck_ = 0;
    std::int64_t prerollLimitMs_ = 8000;
    // Figures read by other threads.
    std::atomic<std::uint32_t> frames_{0};
    std::atomic<std::int64_t> firstFrameAt_{-1};
    std::atomic<std::int64_t> lastFrameMs_{-1};
    std::atomic<bool> videoFlushing_{false};
    int published_ = -1;
    OverlayVideo video_;
    AudioOut audio_;
};

}  // namespace wce::media
