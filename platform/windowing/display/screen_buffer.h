// A screen-sized RGB565 pixel buffer from calloc: black, and its pages cost no memory until written.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace wce::display {

struct FreePixels {
    void operator()(std::uint16_t* p) const { std::free(p); }
};
using ScreenBuffer = std::unique_ptr<std::uint16_t[], FreePixels>;

// kScreenPixels zeroed pixels; throws std::bad_alloc when there is no memory.
ScreenBuffer NewScreenBuffer();

}  // namespace wce::display
