// The SDL2 display plugin: an 800x480 desktop window run by its own thread; the mouse's left
// button is touch and the keyboard gives the unit's keys through the key map. Built as its own
// shared object, the only one that links SDL2; the window server opens it for --display sdl.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/windowing/display/backends.h"
#include "platform/windowing/display/input_queue.h"
#include "platform/windowing/display/keymap.h"

namespace wce::display {
namespace {

// SDL video is process-wide: one SDL display at a time.
std::atomic<bool> g_sdlInUse{false};

// A variable that is set but empty counts as missing.
bool HaveDesktop() {
    auto set = [](const char* v) {
        const char* s = std::getenv(v);
        return s && *s;
    };
    // An explicit SDL video driver (e.g. "offscreen") needs no desktop session.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

// One thread, running Run, owns the window and handles its events and drawing; callers meet it
// only through shared state. Present copies pixels into last_ under mu_ and sets dirty_, and the
// thread later takes them from there to the window. Input goes the other way: Translate turns SDL
// events into InputEvents and pushes them to queue_, where PollInput picks them up. Start must
// succeed before the display is used.
class SdlDisplay final : public Display {
public:
    ~SdlDisplay() override {
        // Run sees the flag after its current pass, whose event wait is at most 10 ms. The join
        // comes before the in-use flag is released, so SDL_Quit has finished before another
        // display can claim SDL.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        g_sdlInUse = false;
    }

    // Starts the thread and waits until it has opened the window or failed.
    bool Start(std::string* error) {
        thread_ = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(mu_);
        // The predicate also covers a thread that reported before this wait began.
        startCv_.wait(lock, [this] { return started_; });
        if (!startError_.empty()) {
            lock.unlock();
            // After Fail the thread still has SDL to shut down; joining here means that is done
            // before the caller hears of the failure, and leaves nothing for the destructor to
            // join.
            thread_.join();
            *error = startError_;
            return false;
        }
        return true;
    }

    void Present(const std::uint16_t* frame, const RECT& damage) override {
        if (!frame) return;
        // Clipped to the screen: columns 100 to 900 become 100 to 800, so each row copies 700
        // pixels, or 1400 bytes.
        const int x0 = std::max<int>(damage.left, 0), x1 = std::min<int>(damage.right, kScreenWidth);
        const int y0 = std::max<int>(damage.top, 0), y1 = std::min<int>(damage.bottom, kScreenHeight);
        if (x0 >= x1 || y0 >= y1) return;
        std::lock_guard<std::mutex> lock(mu_);
        const std::size_t rowBytes = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint16_t);
        if (x1 - x0 == kScreenWidth) {  // whole rows: one block
            const std::size_t at = static_cast<std::size_t>(y0) * kScreenWidth;
            std::memcpy(last_.data() + at, frame + at, rowBytes * static_cast<std::size_t>(y1 - y0));
            dirty_ = true;
            return;
        }
        for (int y = y0; y < y1; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth + x0;
            std::memcpy(last_.data() + at, frame + at, rowBytes);
        }
        // Just a flag, not a queue: several frames presented between two passes of the display
        // thread are drawn once, with the newest pixels.
        dirty_ = true;
    }
    bool PollInput(InputEvent* ev, int timeoutMs) override { return ev && queue_.Pop(ev, timeoutMs); }
    int InputFd() const override { return queue_.Fd(); }
    const std::uint16_t* LastFrame() const override { return last_.data(); }
    const char* Name() const override { return "sdl"; }

private:
    // Must run on the display thread and before SDL_Quit, because SDL keeps its error text per
    // thread. Setting started_ releases Start, which tells failure from success by startError_
    // being non-empty.
    void Fail(const std::string& what) {
        std::lock_guard<std::mutex> lock(mu_);
        startError_ = what + ": " + SDL_GetError();
        started_ = true;
        startCv_.notify_all();
    }

    void Run() {
        // The software renderer: an 800x480 frame needs no GPU, and no GL driver gets loaded.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        // Keeps SDL from backing the window surface, which the software renderer draws to, with an
        // accelerated one.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (!(asked && *asked)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            Fail("SDL video");
            SDL_Quit();
            return;
        }
        // Without an explicit driver SDL may fall back to an invisible one; a desktop is wanted.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!(asked && *asked) && !(driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0))) {
            // Fail appends SDL_GetError, so the reason is stored there first.
            SDL_SetError("no desktop video driver (SDL chose %s)", driver ? driver : "none");
            Fail("SDL video");
            SDL_Quit();
            return;
        }
        SDL_Window* win = SDL_CreateWindow("Head unit", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                           kScreenWidth, kScreenHeight, 0);
        // Each step is tried only if the one before worked, so a null tex stands for a failure at
        // any stage, and the first null handle names it.
        SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        SDL_Texture* tex = ren ? SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                                   kScreenWidth, kScreenHeight)
                               : nullptr;
        if (!tex) {
            Fail(win ? (ren ? "SDL texture" : "SDL renderer") : "SDL window");
            if (ren) SDL_DestroyRenderer(ren);
            if (win) SDL_DestroyWindow(win);
            SDL_Quit();
            return;
        }
        SDL_RenderSetLogicalSize(ren, kScreenWidth, kScreenHeight);
        {
            std::lock_guard<std::mutex> lock(mu_);
            started_ = true;
            // Makes the first pass draw even if nothing was presented yet, so the window starts
            // black.
            dirty_ = true;
            startCv_.notify_all();
        }

        // The thread's own copy of the frame: mu_ is held just for the memcpy, so Present doesn't
        // wait for drawing, and an exposed window can be redrawn without a new frame.
        std::vector<std::uint16_t> shown(kScreenPixels);
        bool touching = false;
        std::map<SDL_Keycode, std::uint32_t> held;  // key-ups report what the key-down reported
        while (!stop_) {
            SDL_Event e;
            // Present doesn't wake this wait, so the 10 ms limit also bounds how long a new frame
            // or a stop request goes unnoticed while no events arrive.
            if (SDL_WaitEventTimeout(&e, 10)) {
                do Translate(e, &touching, &held);
                while (SDL_PollEvent(&e));
            }
            bool draw = false;
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (dirty_) {
                    std::memcpy(shown.data(), last_.data(), shown.size() * sizeof(std::uint16_t));
                    dirty_ = false;
                    draw = true;
                }
            }
            if (draw || exposed_) {
                exposed_ = false;
                // The pitch is in bytes: 800 pixels of 2 bytes make 1600.
                SDL_UpdateTexture(tex, nullptr, shown.data(), kScreenWidth * 2);
                SDL_RenderClear(ren);
                SDL_RenderCopy(ren, tex, nullptr, nullptr);
                SDL_RenderPresent(ren);
            }
        }
        SDL_DestroyTexture(tex);
        SDL_DestroyRenderer(ren);
        SDL_DestroyWindow(win);
        SDL_Quit();
    }

    // Pins a coordinate to 0 .. hi - 1: with hi 800, -5 gives 0 and 800 gives 799, so touches stay
    // on the screen.
    static int Clamp(int v, int hi) { return v < 0 ? 0 : (v >= hi ? hi - 1 : v); }

    // Queues at most one InputEvent per SDL event; those that mean nothing to the unit return
    // before the push. `touching` and `held` live in Run and carry the button and key state from
    // one call to the next.
    void Translate(const SDL_Event& e, bool* touching, std::map<SDL_Keycode, std::uint32_t>* held) {
        InputEvent ev;
        switch (e.type) {
            case SDL_QUIT:
                ev.kind = InputEvent::Quit;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed_ = true;
                return;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT) return;
                // Drops a press while already touching and a release while not, so TouchDown and
                // TouchUp strictly alternate.
                if ((e.type == SDL_MOUSEBUTTONDOWN) == *touching) return;
                *touching = e.type == SDL_MOUSEBUTTONDOWN;
                ev.kind = *touching ? InputEvent::TouchDown : InputEvent::TouchUp;
                ev.x = Clamp(e.button.x, kScreenWidth);
                ev.y = Clamp(e.button.y, kScreenHeight);
                break;
            case SDL_MOUSEMOTION:
                if (!*touching) return;
                ev.kind = InputEvent::TouchMove;
                ev.x = Clamp(e.motion.x, kScreenWidth);
                ev.y = Clamp(e.motion.y, kScreenHeight);
                break;
            case SDL_KEYDOWN: {
                // Left and right variants count alike. Shift and Ctrl together give 3, which no
                // key map entry has, so such a press is ignored unless the key is already held.
                const unsigned mods = ((e.key.keysym.mod & KMOD_SHIFT) ? kModShift : 0u) |
                                      ((e.key.keysym.mod & KMOD_CTRL) ? kModCtrl : 0u);
                auto it = held->find(e.key.keysym.sym);
                // A held key keeps its first code when modifiers change: Shift+F1 gives 0x9A, and
                // its repeats stay 0x9A after Shift is let go, where a fresh lookup would give
                // 0xC0.
                const std::uint32_t key = it != held->end() ? it->second : UnitKeyFor(e.key.keysym.sym, mods);
                if (!key) return;
                (*held)[e.key.keysym.sym] = key;
                ev.kind = InputEvent::KeyDown;
                ev.key = key;
                ev.repeat = e.key.repeat != 0;
                break;
            }
            case SDL_KEYUP: {
                auto it = held->find(e.key.keysym.sym);
                // The key-down was not mapped, so no KeyUp is sent without its KeyDown.
                if (it == held->end()) return;
                ev.kind = InputEvent::KeyUp;
                ev.key = it->second;
                held->erase(it);
                break;
            }
            default:
                return;
        }
        queue_.Push(ev);
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Guards last_ while it is written or copied out, dirty_, and the start result; queue_ has its
    // own lock.
    std::mutex mu_;
    std::condition_variable startCv_;
    bool started_ = false;
    std::string startError_;
    bool dirty_ = false;
    bool exposed_ = false;  // display thread only
    std::vector<std::uint16_t> last_ = std::vector<std::uint16_t>(kScreenPixels, 0);
    InputQueue queue_;
};

Display* CreateSdlDisplay(std::string* error) {
    if (!HaveDesktop()) {
        *error = "no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    bool expected = false;
    // Test and claim are one atomic step, so of two threads creating a display at once just one
    // gets through.
    if (!g_sdlInUse.compare_exchange_strong(expected, true)) {
        *error = "an SDL display is already open in this process";
        return nullptr;
    }
    auto d = std::make_unique<SdlDisplay>();
    if (!d->Start(error)) return nullptr;  // the destructor releases the in-use flag
    return d.release();
}

}  // namespace
}  // namespace wce::display

// The plugin's entry point (see backends.h).
extern "C" __attribute__((visibility("default"))) wce::display::Display* wce_display_plugin_create(
    int abi, char* error, std::size_t errorSize) {
    using namespace wce::display;
    // The loader casts the looked-up symbol to DisplayPluginEntry, which nothing checks at run
    // time; a changed signature stops the build here instead.
    static_assert(std::is_same_v<decltype(&wce_display_plugin_create), DisplayPluginEntry>);
    std::string why;
    Display* d = nullptr;
    // Checked before any display is created, so a loader with another interface number gets a
    // message and null.
    if (abi != kPluginAbi)
        why = "the SDL display plugin speaks interface " + std::to_string(kPluginAbi) + ", not " + std::to_string(abi);
    else
        d = CreateSdlDisplay(&why);
    if (!d && error && errorSize) {
        // Cut to fit with its terminator: a 512-byte buffer takes at most 511 characters.
        const std::size_t n = std::min(why.size(), errorSize - 1);
        std::memcpy(error, why.data(), n);
        error[n] = 0;
    }
    // Ownership passes to the caller as a raw pointer; LoadPluginDisplay wraps it in a unique_ptr.
    return d;
}
