// The overlay video path (see overlay_video.h).
#include "platform/media/overlay_video.h"

#include <algorithm>
#include <cstring>

#include "platform/media/csrmedia.h"
#include "platform/media/log.h"
#include "platform/windowing/control.h"
#include "platform/windowing/overlay.h"
#include "platform/windowing/winuser.h"

namespace wce::media {

// Keeps one window's video on the overlay plane, with the plane's state and the last frame behind
// one mutex. Track, Prime and Expose ask where the window is and store the answer in visible_ and
// wanted_. The frame calls only reuse that answer, so a frame that comes before the window was
// found is kept but not shown. ApplyLocked alone takes, moves or drops the plane, and methods
// ending in Locked expect the caller to hold mu_.
OverlayVideo::~OverlayVideo() { Release(); }

void OverlayVideo::SetWindow(HWND hwnd) {
    std::lock_guard lk(mu_);
    hwnd_ = hwnd;
}

HWND OverlayVideo::Window() const {
    std::lock_guard lk(mu_);
    return hwnd_;
}

void OverlayVideo::SetForceAspect(bool on) {
    std::lock_guard lk(mu_);
    force_ = on;
}

void OverlayVideo::SetContentSize(int width, int height) {
    std::lock_guard lk(mu_);
    contentW_ = std::max(width, 0);
    contentH_ = std::max(height, 0);
}

void OverlayVideo::ContentSize(int* width, int* height) const {
    std::lock_guard lk(mu_);
    *width = contentW_;
    *height = contentH_;
}

// The rectangle the plane should cover now; false when the window is hidden, gone or empty.
bool OverlayVideo::WantedDestLocked(VideoRect* dest) {
    if (!hwnd_ || !IsWindow(hwnd_) || !IsWindowVisible(hwnd_)) return false;
    RECT rc;
    if (!GetWindowRect(hwnd_, &rc) || rc.right <= rc.left || rc.bottom <= rc.top) return false;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    VideoRect d{0, 0, w, h};
    if (force_) d = FitAspect(contentW_, contentH_, w, h);
    // The fit is relative to the window, the plane to the screen: an offset of (0, 30) in a window
    // at (100, 50) becomes (100, 80).
    d.x += rc.left;
    d.y += rc.top;
    if (d.width <= 0 || d.height <= 0) return false;
    *dest = d;
    return true;
}

bool OverlayVideo::SendLastLocked() {
    if (!last_) return false;
    return wm::SetOverlayFrame(last_, lastW_, lastH_, lastStride_);
}

void OverlayVideo::ApplyLocked(bool visible, const VideoRect& dest) {
    if (!visible) {
        if (planeOn_) {
            RECT r{planeDest_.x, planeDest_.y, planeDest_.x + planeDest_.width, planeDest_.y + planeDest_.height};
            wm::SetOverlayPlane(false, r, CSR_COLORKEY_565);
            planeOn_ = false;
            planeDest_ = VideoRect{};
        }
        return;
    }
    // An unchanged place costs no server call, which matters because this runs for every frame.
    if (planeOn_ && planeDest_ == dest) return;
    RECT r{dest.x, dest.y, dest.x + dest.width, dest.y + dest.height};
    // On failure planeOn_ and planeDest_ keep their old values, so the next call with this place
    // tries again.
    if (!wm::SetOverlayPlane(true, r, CSR_COLORKEY_565)) {
        Log("the overlay plane cannot be set");
        return;
    }
    bool wasOn = planeOn_;
    planeOn_ = true;
    planeDest_ = dest;
    if (!wasOn) SendLastLocked();  // a plane taken anew starts black
}

void OverlayVideo::Track() {
    std::lock_guard lk(mu_);
    visible_ = WantedDestLocked(&wanted_);
    // After Prime the plane can be on without a frame, and it must still follow the window.
    if (!last_ && !planeOn_) return;  // nothing to show yet
    ApplyLocked(visible_, wanted_);
}

void OverlayVideo::Prime() {
    std::lock_guard lk(mu_);
    visible_ = WantedDestLocked(&wanted_);
    ApplyLocked(visible_, wanted_);
}

bool OverlayVideo::ShowFrame(const std::uint16_t* pixels, int width, int height, int strideBytes,
                             std::shared_ptr<const void> keep) {
    // Pixels are 16 bits wide, so a row of 320 needs at least 640 bytes and the stride must be
    // even.
    if (!pixels || width <= 0 || height <= 0 || strideBytes < width * 2 || strideBytes % 2) return false;
    std::lock_guard lk(mu_);
    if (keep) {
        lastKeep_ = std::move(keep);
        lastCopy_.clear();
        last_ = pixels;
        lastStride_ = strideBytes;
    } else {
        lastKeep_.reset();
        // The copy drops row padding: 100 pixels at a stride of 208 bytes are stored at 200.
        lastCopy_.resize(static_cast<std::size_t>(width) * height);
        const auto* src = reinterpret_cast<const std::uint8_t*>(pixels);
        for (int y = 0; y < height; ++y)
            std::memcpy(lastCopy_.data() + static_cast<std::size_t>(y) * width,
                        src + static_cast<std::size_t>(y) * strideBytes, static_cast<std::size_t>(width) * 2);
        last_ = lastCopy_.data();
        lastStride_ = width * 2;
    }
    lastW_ = width;
    lastH_ = height;
    ApplyLocked(visible_, wanted_);  // the place Track last read: no window calls per frame
    // The frame is already stored, so it appears once the plane is taken again.
    if (!planeOn_) return false;
    if (!wm::SetOverlayFrame(last_, width, height, lastStride_)) return false;
    ++frames_;
    return true;
}

void OverlayVideo::PruneLocked() {
    // Frames numbered below this are done with: at 5, frames 3 and 4 go and 5 stays held.
    const std::uint64_t released = wm::SharedFramesReleased();
    while (!inFlight_.empty() && inFlight_.front().seq < released) inFlight_.pop_front();
}

bool OverlayVideo::ShowSharedFrame(const std::shared_ptr<wm::SharedFrameBuffer>& buffer, int width, int height,
                                   int strideBytes, std::shared_ptr<const void> keep) {
    // More frames on their way than this means the server is behind: later ones wait their turn.
    constexpr std::size_t kMaxInFlight = 6;
    // The whole picture must lie inside the buffer: 480 rows of 1600 bytes need 768000.
    if (!buffer || !keep || width <= 0 || height <= 0 || strideBytes < width * 2 || strideBytes % 2 ||
        static_cast<std::size_t>(strideBytes) * static_cast<std::size_t>(height) > buffer->Size())
        return false;
    std::lock_guard lk(mu_);
    // Copied, not moved, because the in-flight entry below needs its own hold on the pixels, even
    // after a newer frame replaces this one.
    lastKeep_ = keep;
    lastCopy_.clear();
    last_ = reinterpret_cast<const std::uint16_t*>(buffer->Data());
    lastStride_ = strideBytes;
    lastW_ = width;
    lastH_ = height;
    ApplyLocked(visible_, wanted_);  // the place Track last read: no window calls per frame
    if (!planeOn_) return false;
    PruneLocked();
    // The skipped frame remains the last one, so Expose can still show it.
    if (inFlight_.size() >= kMaxInFlight) return false;
    const std::uint64_t seq = wm::ShowSharedFrame(*buffer, width, height, strideBytes);
    if (!seq) return false;
    inFlight_.push_back(InFlight{seq, std::move(keep)});
    ++frames_;
    return true;
}

void OverlayVideo::Expose() {
    std::lock_guard lk(mu_);
    visible_ = WantedDestLocked(&wanted_);
    if (!last_) return;
    ApplyLocked(visible_, wanted_);
    if (planeOn_) SendLastLocked();
}

void OverlayVideo::Release() {
    std::lock_guard lk(mu_);
    // The plane goes off before the pixels are let go. Window, aspect setting and content size
    // stay, but new frames show only after Track, Prime or Expose has found the window again.
    ApplyLocked(false, VideoRect{});
    inFlight_.clear();  // the plane is off: the server shows none of them
    visible_ = false;
    last_ = nullptr;
    lastKeep_.reset();
    lastCopy_.clear();
    lastW_ = lastH_ = lastStride_ = 0;
}

VideoRect OverlayVideo::Dest() const {
    std::lock_guard lk(mu_);
    return planeOn_ ? planeDest_ : VideoRect{};
}

void OverlayVideo::MaxFrameSize(int* width, int* height) const {
    // A destination of 1024 x 300 gives 800 x 300; without a visible window the answer is the full
    // 800 x 480.
    std::lock_guard lk(mu_);
    *width = visible_ ? std::clamp(wanted_.width, 1, 800) : 800;
    *height = visible_ ? std::clamp(wanted_.height, 1, 480) : 480;
}

std::uint32_t OverlayVideo::Frames() const {
    std::lock_guard lk(mu_);
    return frames_;
}

}  // namespace wce::media
