// The overlay video path: one window's moving picture on the window server's overlay plane.
//
// The plane covers the window's screen rectangle (or, with the aspect kept, the part FitAspect gives)
// and shows through wherever the composed screen holds the colour key 0xF81F (0xF800F8); the window's
// owner paints the key, this path never paints the window. The plane follows moves of the window and
// of its parents (Track), and is released when the window hides or is destroyed, and by Release. The
// media kit's players use it; other video sources (broadcast, camera) can feed it the same way.
// All calls are thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/types.h"
#include "platform/media/aspect.h"
#include "platform/windowing/overlay.h"

namespace wce::media {

class OverlayVideo {
public:
    OverlayVideo() = default;
    ~OverlayVideo();
    OverlayVideo(const OverlayVideo&) = delete;
    OverlayVideo& operator=(const OverlayVideo&) = delete;

    void SetWindow(HWND hwnd);
    HWND Window() const;
    void SetForceAspect(bool on);
    // The picture's own size (0 x 0 while unknown), for the aspect fit.
    void SetContentSize(int width, int height);
    void ContentSize(int* width, int* height) const;

    // Reads the window's place and visibility and moves, shows or releases the plane to match. Call
    // it before the first frame and then often (the kit's players: every 50 ms).
    void Track();
    // Takes the plane (black until the first frame) where the window is, when it is shown: a
    // player about to show video calls it while the file prerolls, so that the first frame only
    // has to be handed over.
    void Prime();
    // Shows an RGB565 frame (top-down rows, strideBytes apart) where Track last found the window.
    // False when the window is hidden or gone or the server refused it; the frame is kept and shown
    // when the window is shown again. With `keep` (something that keeps the pixels valid while it
    // lives) the frame is kept by reference, otherwise it is copied.
    bool ShowFrame(const std::uint16_t* pixels, int width, int height, int strideBytes,
                   std::shared_ptr<const void> keep = nullptr);
    // Shows a frame that lies at the start of a shared frame buffer: handed to the server with one
    // one-way message, without a copy. `keep` keeps the buffer's pixels as they are while it lives:
    // it is held until the server reads the buffer no more. False as ShowFrame, and when the server
    // is several frames behind (the frame is skipped).
    bool ShowSharedFrame(const std::shared_ptr<wm::SharedFrameBuffer>& buffer, int width, int height,
                         int strideBytes, std::shared_ptr<const void> keep);
    // Shows the last frame again (after the owner repainted, say).
    void Expose();
    // Releases the plane and forgets the last frame.
    void Release();

    // The plane's rectangle on the screen while it is shown (width 0 otherwise).
    VideoRect Dest() const;
    // The largest frame worth making: the destination's size, at most 800 x 480.
    void MaxFrameSize(int* width, int* height) const;
    std::uint32_t Frames() const;

private:
    bool WantedDestLocked(VideoRect* dest);
    void ApplyLocked(bool visible, const VideoRect& dest);
    bool SendLastLocked();

    mutable std::mutex mu_;
    HWND hwnd_ = nullptr;
    bool force_ = false;
    int contentW_ = 0, contentH_ = 0;
    bool planeOn_ = false;
    VideoRect planeDest_;
    bool visible_ = false;   // as Track last found the window
    VideoRect wanted_;       // where the plane belongs while visible_
    // The last frame: its pixels, held by lastKeep_ or copied into lastCopy_.
    const std::uint16_t* last_ = nullptr;
    int lastW_ = 0, lastH_ = 0, lastStride_ = 0;
    std::shared_ptr<const void> lastKeep_;
    std::vector<std::uint16_t> lastCopy_;
    std::uint32_t frames_ = 0;
    // Shared frames handed over that the server may still read: their numbers and what keeps them.
    struct InFlight {
        std::uint64_t seq;
        std::shared_ptr<const void> keep;
    };
    std::deque<InFlight> inFlight_;
    void PruneLocked();
};

}  // namespace wce::media
