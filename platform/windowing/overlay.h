// The video overlay plane fed by the media layer: frames go to the window server through shared
// memory, shown wherever the composed screen shows the overlay's colour key.
#pragma once

#include <cstdint>

namespace wce::wm {

// Shows an RGB565 frame (top-down rows, `strideBytes` from one row to the next) on the overlay
// plane, scaled into the overlay's rectangle. Only the program that enabled the overlay
// (SetOverlayPlane) may feed it: FALSE with ERROR_ACCESS_DENIED otherwise, ERROR_INVALID_PARAMETER
// for bad geometry (at most 4096 x 4096). The frame is copied once, into a buffer the server shows
// in place; the server keeps showing it until the next frame.
bool SetOverlayFrame(const std::uint16_t* pixels, int width, int height, int strideBytes);

}  // namespace wce::wm
