// The screen: composition of window surfaces, the video overlay plane, the cursor, display
// backends (headless, SDL2) and PNG output of a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace wce::display {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

// A COLORREF (0x00BBGGRR) as an RGB565 pixel, 8-bit channels truncated (as the drawing layer
// does): 0xFF00FF and 0xF800F8 both give 0xF81F.
constexpr std::uint16_t Rgb565FromColorRef(std::uint32_t c) {
    const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// One visible top-level window, as the compositor sees it.
struct Layer {
    std::uint32_t hwnd = 0;
    RECT screenRect{};                  // where the window is on the screen (may be partly off-screen)
    const std::uint16_t* pixels = nullptr;  // RGB565 surface, top-down rows, the size of screenRect
    int strideBytes = 0;                // bytes from one row to the next (>= width * 2)
    std::vector<RECT> region;           // window region in window coordinates; empty = whole window
};

// A frame of the overlay plane (RGB565, top-down rows); it is copied by SetOverlayFrame.
struct OverlayFrame {
    const std::uint16_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int strideBytes = 0;
};

// Composes the screen. Not thread-safe: the owner serialises calls.
class Compositor {
public:
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Recomposes the damaged screen area from `layers`, given bottom-to-top; areas no layer covers
    // are black. Pixels outside `damage` keep what the last composition left there. Layers with
    // no pixels, an empty rectangle or a stride below their width are skipped. Until some layer
    // shows, the screen is known to be black and nothing is written (nor reported changed).
    void Compose(const std::vector<Layer>& layers, const RECT& damage);

    // The overlay plane (video): inside `dest` (screen coordinates), wherever the composed pixel
    // equals `key`, the screen shows the overlay frame scaled into `dest` (black until a frame is
    // set). Disabled by default.
    void SetOverlay(bool enabled, const RECT& dest, std::uint16_t key);
    // Copies a frame for the overlay plane; a frame with no pixels or bad geometry clears it.
    void SetOverlayFrame(const OverlayFrame& frame);
    // Shows a frame without copying it: the caller keeps the pixels unchanged and alive until the
    // next SetOverlayFrame/SetOverlayFrameView. Bad geometry clears the frame.
    void SetOverlayFrameView(const OverlayFrame& frame);

    // The cursor: `argb` holds w * h pixels 0xAARRGGBB (straight alpha, top-down), copied here, or
    // is null for none. It is drawn on top with its hot spot at `pos` while `visible`.
    void SetCursor(const std::vector<std::uint32_t>* argb, int w, int h, POINT hotSpot, POINT pos,
                   bool visible);
    // Moves the cursor without changing its image.
    void MoveCursor(POINT pos);

    // From now on composes into `buffer` (kScreenPixels pixels, kept alive by the caller while
    // this compositor lives), which first gets the current composition. `zeroed` says the buffer
    // holds zeros already (fresh shared memory): while nothing was composed yet, it is left
    // untouched.
    void ComposeInto(std::uint16_t* buffer, bool zeroed = false);

    // The composed windows only (what GetDC(NULL) reads): kScreenWidth x kScreenHeight, tightly packed.
    const std::uint16_t* Composed() const;
    // What the screen shows (windows + overlay + cursor), brought up to date where something
    // changed: kScreenPixels pixels, valid until the next call on this compositor. With `changed`,
    // it gets the bounding rectangle of what changed on the screen since the last call that asked
    // (empty when nothing did).
    const std::uint16_t* Final(RECT* changed = nullptr);
    // Copies what the screen shows to kScreenPixels pixels at `out`.
    void FinalFrame(std::uint16_t* out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct InputEvent {
    enum Kind { TouchDown, TouchMove, TouchUp, KeyDown, KeyUp, Quit } kind = Quit;
    int x = 0, y = 0;        // screen coordinates (touch)
    std::uint32_t key = 0;   // the unit's virtual-key code (keys)
    bool repeat = false;     // a KeyDown the keyboard auto-repeated
};

// A place the screen is shown. Present and PollInput may be called from any thread.
class Display {
public:
    virtual ~Display() = default;
    // Shows a whole frame (kScreenPixels pixels); `damage` says which part changed since the last
    // frame presented (the backend may copy that part only).
    virtual void Present(const std::uint16_t* frame, const RECT& damage) = 0;
    // Takes the next input event, waiting up to timeoutMs (0 = don't wait, < 0 = forever);
    // false on time-out.
    virtual bool PollInput(InputEvent* ev, int timeoutMs) = 0;
    // A descriptor that is readable while input is pending (for poll loops); valid as long as the
    // display lives.
    virtual int InputFd() const = 0;
    // The last presented frame (kScreenPixels pixels; black before the first Present).
    virtual const std::uint16_t* LastFrame() const = 0;
    virtual const char* Name() const = 0;
};

// "headless" (no output) or "sdl" (an 800x480 desktop window, loaded from its plugin on demand).
// Returns nullptr and sets *error when the backend is unknown or unavailable (e.g. SDL without a
// desktop session, or its plugin missing).
std::unique_ptr<Display> CreateDisplay(const std::string& name, std::string* error = nullptr);

// Writes a w x h RGB565 frame (tightly packed) as an 8-bit RGB PNG, widening channels by bit
// replication. False (nothing left behind) when the file can't be written.
bool WritePng(const std::string& hostPath, const std::uint16_t* frame, int w, int h);

}  // namespace wce::display
