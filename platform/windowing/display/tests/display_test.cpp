// Tests of the display backends: headless, loading display plugins, SDL's clean refusal without
// a desktop, SDL input translation through SDL's offscreen driver (the SDL plugin loaded), and
// the key map.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <poll.h>

#include <cstdlib>

#include "platform/windowing/display/backends.h"
#include "platform/windowing/display/display.h"
#include "platform/windowing/display/keymap.h"

namespace wce::display {
namespace {

TEST(Headless, KeepsTheLastFrameAndHasNoInput) {
    std::string err;
    auto d = CreateDisplay("headless", &err);
    ASSERT_TRUE(d) << err;
    EXPECT_STREQ(d->Name(), "headless");
    // Before anything is presented the frame can already be read and starts out black.
    EXPECT_EQ(d->LastFrame()[0], 0);
    std::vector<std::uint16_t> frame(kScreenPixels, 0x1234);
    // A different last pixel shows that the whole frame was kept, not just its start.
    frame[kScreenPixels - 1] = 0xF81F;
    d->Present(frame.data(), RECT{0, 0, kScreenWidth, kScreenHeight});
    EXPECT_EQ(d->LastFrame()[0], 0x1234);
    EXPECT_EQ(d->LastFrame()[kScreenPixels - 1], 0xF81F);
    InputEvent ev;
    // Both a zero and a short wait must come back without an event.
    EXPECT_FALSE(d->PollInput(&ev, 0));
    EXPECT_FALSE(d->PollInput(&ev, 20));
    // The descriptor has to be valid so callers can wait on it, yet never become readable, as
    // there is no input.
    pollfd p{d->InputFd(), POLLIN, 0};
    EXPECT_GE(p.fd, 0);
    EXPECT_EQ(poll(&p, 1, 0), 0);
}

TEST(CreateDisplay, UnknownNameFails) {
    std::string err;
    EXPECT_FALSE(CreateDisplay("vga", &err));
    EXPECT_NE(err.find("vga"), std::string::npos);
    // A null error pointer must be accepted when creation fails.
    EXPECT_FALSE(CreateDisplay("", nullptr));
}

TEST(DisplayPlugin, MissingOrForeignPluginsAreRefused) {
    struct { const char* file; const char* says; } cases[] = {
        {"libwce_display_nosuch.so", "not found"},
        {"libwce_core.so", "is not a display plugin"},  // a library of ours, without the entry point
    };
    for (const auto& k : cases) {
        std::string err;
        EXPECT_FALSE(LoadPluginDisplay(k.file, &err)) << k.file;
        // The message must tell a missing file from a library that is there but is no plugin.
        EXPECT_NE(err.find(k.says), std::string::npos) << k.file << ": " << err;
    }
}

TEST(SdlDisplay, WithoutADesktopFailsCleanly) {
    // Clears what a developer's own desktop may have set, or the display could open and the test
    // fail. The environment belongs to the whole process, so the change outlasts this test.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::string err;
    EXPECT_FALSE(CreateDisplay("sdl", &err));
    EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
    // An X server address that leads nowhere fails the same way, through SDL.
    setenv("DISPLAY", ":9876", 1);
    // Emptied so that the first failure's message cannot satisfy the second check.
    err.clear();
    EXPECT_FALSE(CreateDisplay("sdl", &err));
    EXPECT_FALSE(err.empty());
    unsetenv("DISPLAY");
}

// SDL's offscreen driver runs the whole backend without a desktop.
class SdlOffscreen : public ::testing::Test {
protected:
    // The driver must be chosen before the display is created. If it is not available the test
    // body is skipped, but TearDown still runs, with `d_` null.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string err;
        d_ = CreateDisplay("sdl", &err);
        if (!d_) GTEST_SKIP() << "no offscreen SDL driver: " << err;
    }
    void TearDown() override {
        // The display goes first, while its driver setting still holds; as only one may exist at a
        // time, leaving it would make the next test's creation fail.
        d_.reset();
        unsetenv("SDL_VIDEODRIVER");
    }
    // A missing event is recorded as a failure and a default event returned, because ASSERT cannot
    // be used in a function that returns a value.
    InputEvent Next() {
        InputEvent ev;
        EXPECT_TRUE(d_->PollInput(&ev, 2000));
        return ev;
    }
    // SDL_PushEvent returns 1 only if the event was queued; 0 means it was filtered out.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event Key(Uint32 type, SDL_Keycode sym, Uint16 mod, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        return e;
    }
    static SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        // SDL_Event is a union, so the coordinates must go into the member that matches the type.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = button;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }
    std::unique_ptr<Display> d_;
};

TEST_F(SdlOffscreen, OneAtATimeAndPresents) {
    std::string err;
    // The fixture's display is still open, so a second one must be refused.
    EXPECT_FALSE(CreateDisplay("sdl", &err));
    EXPECT_NE(err.find("already"), std::string::npos);
    std::vector<std::uint16_t> frame(kScreenPixels, 0x07E0);
    d_->Present(frame.data(), RECT{0, 0, kScreenWidth, kScreenHeight});
    EXPECT_EQ(d_->LastFrame()[100], 0x07E0);
}

TEST_F(SdlOffscreen, MouseIsTouchAndKeysAreTheUnitKeys) {
    Push(Mouse(SDL_MOUSEMOTION, 5, 5));                      // no button: ignored
    Push(Mouse(SDL_MOUSEBUTTONDOWN, 30, 40, SDL_BUTTON_RIGHT));  // ignored
    Push(Mouse(SDL_MOUSEBUTTONDOWN, 30, 40));
    Push(Mouse(SDL_MOUSEMOTION, 900, -3));                    // clamped to the screen
    Push(Mouse(SDL_MOUSEBUTTONUP, 31, 41));
    Push(Key(SDL_KEYDOWN, SDLK_q, KMOD_NONE));                // unmapped: ignored
    Push(Key(SDL_KEYDOWN, SDLK_F1, KMOD_LSHIFT));             // remote F1
    Push(Key(SDL_KEYDOWN, SDLK_F1, KMOD_NONE, true));         // shift let go: still the same key
    // F1 without shift maps to 0xC0, so the release has to reuse the 0x9A sent on the press, or
    // that key would seem to stay down.
    Push(Key(SDL_KEYUP, SDLK_F1, KMOD_NONE));
    Push(Key(SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE));
    Push(Key(SDL_KEYUP, SDLK_RETURN, KMOD_NONE));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);

    // Twelve events go in and nine come out: the motion without a button, the right button and Q
    // are dropped. The move to (900, -3) arrives as (799, 0).
    struct { InputEvent::Kind kind; int x, y; std::uint32_t key; bool repeat; } want[] = {
        {InputEvent::TouchDown, 30, 40, 0, false}, {InputEvent::TouchMove, 799, 0, 0, false},
        {InputEvent::TouchUp, 31, 41, 0, false},   {InputEvent::KeyDown, 0, 0, 0x9A, false},
        {InputEvent::KeyDown, 0, 0, 0x9A, true},   {InputEvent::KeyUp, 0, 0, 0x9A, false},
        {InputEvent::KeyDown, 0, 0, 13, false},    {InputEvent::KeyUp, 0, 0, 13, false},
        {InputEvent::Quit, 0, 0, 0, false},
    };
    for (const auto& w : want) {
        const InputEvent ev = Next();
        EXPECT_EQ(ev.kind, w.kind);
        // Relies on the touch kinds coming first in the enum. Quit takes the other branch and must
        // carry key 0 and no repeat.
        if (w.kind <= InputEvent::TouchUp) {
            EXPECT_EQ(ev.x, w.x);
            EXPECT_EQ(ev.y, w.y);
        } else {
            EXPECT_EQ(ev.key, w.key);
            EXPECT_EQ(ev.repeat, w.repeat);
        }
    }
    InputEvent ev;
    // Nothing may be left over, which would mean an ignored event had still been passed on.
    EXPECT_FALSE(d_->PollInput(&ev, 50));
}

TEST(KeyMap, UnitKeys) {
    // Modifiers select a different code for the same key: F4 gives 131 alone and 0x9D with shift.
    // Zero means the key is not mapped, and shift with F9 gives zero rather than falling back to
    // the plain 209.
    struct { SDL_Keycode sym; unsigned mods; std::uint32_t key; } cases[] = {
        {SDLK_RETURN, kModNone, 13},  {SDLK_ESCAPE, kModNone, 27},  {SDLK_BACKSPACE, kModNone, 8},
        {SDLK_LEFT, kModNone, 37},    {SDLK_UP, kModNone, 38},      {SDLK_RIGHT, kModNone, 39},
        {SDLK_DOWN, kModNone, 40},    {SDLK_KP_PLUS, kModNone, 175}, {SDLK_MINUS, kModNone, 174},
        {SDLK_F1, kModNone, 0xC0},    {SDLK_F4, kModNone, 131},     {SDLK_F8, kModNone, 194},
        {SDLK_F9, kModNone, 209},     {SDLK_F10, kModNone, 214},    {SDLK_LEFTBRACKET, kModNone, 215},
        {SDLK_RIGHTBRACKET, kModNone, 216}, {SDLK_PAGEUP, kModNone, 198}, {SDLK_DELETE, kModNone, 204},
        {SDLK_F4, kModShift, 0x9D},   {SDLK_F1, kModCtrl, 0x8C},    {SDLK_a, kModNone, 0},
        {SDLK_F9, kModShift, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(UnitKeyFor(c.sym, c.mods), c.key) << c.sym << "/" << c.mods;
}

}  // namespace
}  // namespace wce::display
