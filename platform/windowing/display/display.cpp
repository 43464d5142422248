// The headless display (keeps the last frame, shows nothing) and the choice of backend.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/windowing/display/backends.h"
#include "platform/windowing/display/input_queue.h"
#include "platform/windowing/display/screen_buffer.h"

namespace wce::display {
namespace {

// Keeps the last presented frame in memory and picks a backend by name. Present clips the damaged
// rectangle to the screen and copies just that part of the caller's full frame into last_, at the
// same offsets, so pixels outside it stay from earlier frames. CreateDisplay builds either this
// in-memory display or the SDL one from its plugin, and hands back null with a message on failure.
class HeadlessDisplay final : public Display {
public:
    void Present(const std::uint16_t* frame, const RECT& damage) override {
        if (!frame) return;
        // Damage may reach past the screen: left -10, right 100 becomes columns 0 to 99, and an
        // area wholly outside gives an empty range and copies nothing.
        const int x0 = std::max<int>(damage.left, 0), x1 = std::min<int>(damage.right, kScreenWidth);
        const int y0 = std::max<int>(damage.top, 0), y1 = std::min<int>(damage.bottom, kScreenHeight);
        if (x0 >= x1 || y0 >= y1) return;
        std::lock_guard<std::mutex> lock(mu_);
        const std::size_t rowBytes = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint16_t);
        if (x1 - x0 == kScreenWidth) {  // whole rows: one block
            const std::size_t at = static_cast<std::size_t>(y0) * kScreenWidth;
            std::memcpy(last_.get() + at, frame + at, rowBytes * static_cast<std::size_t>(y1 - y0));
            return;
        }
        for (int y = y0; y < y1; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth + x0;
            std::memcpy(last_.get() + at, frame + at, rowBytes);
        }
    }
    bool PollInput(InputEvent* ev, int timeoutMs) override { return ev && queue_.Pop(ev, timeoutMs); }
    int InputFd() const override { return queue_.Fd(); }
    const std::uint16_t* LastFrame() const override { return last_.get(); }
    const char* Name() const override { return "headless"; }

private:
    std::mutex mu_;
    // Zeroed pages from calloc: black, costing nothing until a frame is presented.
    ScreenBuffer last_ = NewScreenBuffer();
    InputQueue queue_;  // nothing feeds it: a headless device has no local input
};

}  // namespace

std::unique_ptr<Display> CreateHeadlessDisplay() { return std::make_unique<HeadlessDisplay>(); }

std::unique_ptr<Display> CreateDisplay(const std::string& name, std::string* error) {
    // LoadPluginDisplay writes its message without a null check, so it gets this local string; the
    // caller's optional error is filled only on failure.
    std::string err;
    std::unique_ptr<Display> d;
    if (name == "headless")
        d = CreateHeadlessDisplay();
    else if (name == "sdl")
        d = LoadPluginDisplay(kSdlPlugin, &err);
    else
        err = "unknown display \"" + name + "\" (use headless or sdl)";
    if (!d && error) *error = err;
    return d;
}

}  // namespace wce::display
