// Spinres.dll: the frames of the wait cursor, computed once when first asked for.
#include "platform/afx/spinres/spinres.h"

#include <array>
#include <cmath>
#include <mutex>

#include "platform/core/handles.h"

namespace {
using Frame = std::array<std::uint32_t, SPINRES_SIZE * SPINRES_SIZE>;

std::array<Frame, SPINRES_FRAMES> Build() {
    std::array<Frame, SPINRES_FRAMES> frames{};
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kDots = 8;
    // The centre 15.5 lies between the two middle pixels. The dots reach 11 + 3.2 = 14.2 from it,
    // so none is cut by the edge.
    const double c = (SPINRES_SIZE - 1) / 2.0, ring = 11.0, dot = 3.2;
    for (int f = 0; f < SPINRES_FRAMES; ++f) {
        // Each frame turns the head 36 degrees, clockwise because y grows downwards; after ten
        // frames the cycle closes.
        double head = f * 2 * kPi / SPINRES_FRAMES;
        for (int y = 0; y < SPINRES_SIZE; ++y)
            for (int x = 0; x < SPINRES_SIZE; ++x) {
                std::uint32_t px = 0;
                for (int d = 0; d < kDots; ++d) {
                    double a = head - d * 2 * kPi / kDots;
                    double dx = x - (c + ring * std::cos(a)), dy = y - (c + ring * std::sin(a));
                    if (dx * dx + dy * dy > dot * dot) continue;
                    // The head is white, the tail fades through the unit's blue.
                    auto level = static_cast<std::uint32_t>(255 - d * 26);
                    // Opacity falls by 26 per dot, from 255 at the head to 73 at the last; colour
                    // is not multiplied by it. The last dot is 0x492090FF.
                    px = (level << 24) | ((d ? 0x20u : 0xFFu) << 16) | ((d ? 0x90u : 0xFFu) << 8) | 0xFFu;
                    break;
                }
                frames[f][static_cast<std::size_t>(y * SPINRES_SIZE + x)] = px;
            }
    }
    return frames;
}
}  // namespace

extern "C" const std::uint32_t* SpinresCursorFrame(DWORD resourceId, int frame, int* width, int* height) {
    if (resourceId != SPINRES_WAIT_CURSOR || frame < 0 || frame >= SPINRES_FRAMES) {
        SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    static std::once_flag once;
    static std::array<Frame, SPINRES_FRAMES> frames;
    // Concurrent first callers wait here until the frames are complete. They live in static
    // storage, so the returned pointer stays valid and must not be freed.
    std::call_once(once, [] { frames = Build(); });
    if (width) *width = SPINRES_SIZE;
    if (height) *height = SPINRES_SIZE;
    return frames[static_cast<std::size_t>(frame)].data();
}
