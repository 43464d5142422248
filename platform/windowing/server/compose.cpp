// The window server's screen: collecting damage, composing the visible top-level windows bottom
// to top into the shared memory programs read through GetDC(NULL), presenting what changed on the
// screen, and the cursor image.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/devroot.h"
#include "platform/windowing/server/state.h"
#include "platform/windowing/winuser.h"

namespace wce::wm::server {

bool Server::OpenScreenShm() {
    screenShmName_ = ScreenShmName();
    ::shm_unlink(screenShmName_.c_str());
    int fd = ::shm_open(screenShmName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t bytes = display::kScreenPixels * 2;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        ::close(fd);
        return false;
    }
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return false;
    screenShm_ = static_cast<std::uint16_t*>(p);
    compositor_.ComposeInto(screenShm_, true);  // programs read the composition where it is made
    return true;
}

void Server::Damage(const RECT& screen) {
    RECT r = Intersect(screen, RECT{0, 0, display::kScreenWidth, display::kScreenHeight});
    if (Empty(r)) return;
    damage_ = damaged_ ? Union(damage_, r) : r;
    damaged_ = true;
}

void Server::DamageWindow(const Window& w) {
    Window* top = TopOf(w.hwnd);
    if (top) Damage(top == &w ? w.rect : Intersect(w.rect, top->rect));
}

void Server::Flush() {
    if (damaged_) {
        damaged_ = false;
        std::vector<display::Layer> layers;
        for (auto it = top_.rbegin(); it != top_.rend(); ++it) {
            Window* w = Find(*it);
            if (!w || !(w->style & WS_VISIBLE) || !w->surface.pixels) continue;
            display::Layer l;
            l.hwnd = w->hwnd;
            // The surface may be smaller than a window larger than the screen: show what it holds.
            l.screenRect = w->rect;
            l.screenRect.right = std::min<LONG>(w->rect.right, w->rect.left + w->surface.width);
            l.screenRect.bottom = std::min<LONG>(w->rect.bottom, w->rect.top + w->surface.height);
            l.pixels = w->surface.pixels;
            l.strideBytes = w->surface.width * 2;
            if (w->hasRegion) {
                l.region = w->region;
                if (l.region.empty()) continue;  // an empty region shows nothing
            }
            layers.push_back(std::move(l));
        }
        compositor_.Compose(layers, damage_);  // into the screen's shared memory
    }
    // The overlay plane and the cursor change the shown frame without touching the windows.
    if (display_) {
        RECT changed;
        const std::uint16_t* frame = ShownFrame(&changed);
        if (!Empty(changed)) display_->Present(frame, changed);
    }
}

namespace {
// A 12 x 19 arrow and a 16 x 16 ring whose bright segment turns with the frame number.
std::vector<std::uint32_t> ArrowImage(int* w, int* h) {
    static const char* rows[] = {"X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ",
                                 "X....X      ", "X.....X     ", "X......X    ", "X.......X   ", "X........X  ",
                                 "X.........X ", "X......XXXXX", "X...X..X    ", "X..XX..X    ", "X.X  X..X   ",
                                 "XX   X..X   ", "X     X..X  ", "      X..X  ", "       XX   "};
    *w = 12;
    *h = 19;
    std::vector<std::uint32_t> px(12 * 19, 0);
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 12; ++x)
            px[y * 12 + x] = rows[y][x] == 'X' ? 0xFF000000u : rows[y][x] == '.' ? 0xFFFFFFFFu : 0;
    return px;
}

std::vector<std::uint32_t> WaitImage(std::uint32_t frame, std::uint32_t frames) {
    std::vector<std::uint32_t> px(16 * 16, 0);
    static const int pts[10][2] = {{8, 1}, {12, 3}, {14, 7}, {13, 11}, {10, 14}, {6, 14}, {3, 11}, {2, 7}, {4, 3}, {8, 1}};
    for (std::uint32_t i = 0; i < 9; ++i) {
        bool lit = frames && (i == frame % 9);
        std::uint32_t c = lit ? 0xFFFFFFFFu : 0xFF606060u;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int x = pts[i][0] + dx, y = pts[i][1] + dy;
                if (x >= 0 && x < 16 && y >= 0 && y < 16) px[y * 16 + x] = c;
            }
    }
    return px;
}
}  // namespace

void Server::UpdateCursor() {
    if (!cursor_) {
        compositor_.SetCursor(nullptr, 0, 0, POINT{0, 0}, cursorPos_, false);
    } else if (cursor_ == 32512) {
        int w, h;
        auto img = ArrowImage(&w, &h);
        compositor_.SetCursor(&img, w, h, POINT{0, 0}, cursorPos_, true);
    } else {
        std::uint32_t frame = 0;
        if (cursorFrames_ > 1 && cursorFrameMs_)
            frame = static_cast<std::uint32_t>((NowMs() - cursorStartMs_) / cursorFrameMs_) % cursorFrames_;
        POINT centre{display::kScreenWidth / 2, display::kScreenHeight / 2};
        std::size_t size = static_cast<std::size_t>(cursorImageW_) * cursorImageH_;
        if (size && cursorImages_.size() >= size * (frame + 1)) {
            std::vector<std::uint32_t> img(cursorImages_.begin() + static_cast<std::ptrdiff_t>(size * frame),
                                           cursorImages_.begin() + static_cast<std::ptrdiff_t>(size * (frame + 1)));
            compositor_.SetCursor(&img, static_cast<int>(cursorImageW_), static_cast<int>(cursorImageH_),
                                  POINT{static_cast<LONG>(cursorImageW_ / 2), static_cast<LONG>(cursorImageH_ / 2)},
                                  centre, true);
        } else {
            auto img = WaitImage(frame, cursorFrames_);
            compositor_.SetCursor(&img, 16, 16, POINT{8, 8}, centre, true);
        }
    }
    // The compositor redraws where the cursor was and is at the next Flush.
}

}  // namespace wce::wm::server
