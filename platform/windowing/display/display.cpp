// The display base, the headless backend (keeps the last frame, shows nothing) and backend choice.
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/windowing/display/backends.h"
#include "platform/windowing/display/input_queue.h"

namespace wce::display {

Display::~Display() = default;

namespace {

class HeadlessDisplay final : public Display {
public:
    void Present(const std::uint16_t* frame, const RECT&) override {
        if (!frame) return;
        std::lock_guard<std::mutex> lock(mu_);
        std::memcpy(last_.data(), frame, last_.size() * sizeof(std::uint16_t));
    }
    bool PollInput(InputEvent* ev, int timeoutMs) override { return ev && queue_.Pop(ev, timeoutMs); }
    int InputFd() const override { return queue_.Fd(); }
    const std::uint16_t* LastFrame() const override { return last_.data(); }
    const char* Name() const override { return "headless"; }

private:
    std::mutex mu_;
    std::vector<std::uint16_t> last_ = std::vector<std::uint16_t>(kScreenPixels, 0);
    InputQueue queue_;  // nothing feeds it: a headless device has no local input
};

}  // namespace

std::unique_ptr<Display> CreateHeadlessDisplay() { return std::make_unique<HeadlessDisplay>(); }

std::unique_ptr<Display> CreateDisplay(const std::string& name, std::string* error) {
    std::string err;
    std::unique_ptr<Display> d;
    if (name == "headless")
        d = CreateHeadlessDisplay();
    else if (name == "sdl")
        d = CreateSdlDisplay(&err);
    else
        err = "unknown display \"" + name + "\" (use headless or sdl)";
    if (!d && error) *error = err;
    return d;
}

}  // namespace wce::display
