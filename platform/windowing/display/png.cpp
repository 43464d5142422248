// PNG output of an RGB565 frame (8-bit RGB, channels widened by bit replication).
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/windowing/display/display.h"

namespace wce::display {
namespace {
std::atomic<unsigned> seq{0};
}  // namespace

bool WritePng(const std::string& hostPath, const std::uint16_t* frame, int w, int h) {
    if (!frame || w <= 0 || h <= 0 || w > 16384 || h > 16384 || hostPath.empty()) return false;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    std::uint8_t* o = rgb.data();
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) {
        const std::uint16_t p = frame[i];
        const unsigned r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
        *o++ = static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2));
        *o++ = static_cast<std::uint8_t>((g6 << 2) | (g6 >> 4));
        *o++ = static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2));
    }
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_RGB;
    // Written beside the target and renamed over it, so a failure never leaves half a file.
    const std::string tmp = hostPath + ".tmp" + std::to_string(getpid()) + "." + std::to_string(seq++);
    bool ok = png_image_write_to_file(&img, tmp.c_str(), 0, rgb.data(), w * 3, nullptr) != 0;
    png_image_free(&img);
    if (ok) ok = std::rename(tmp.c_str(), hostPath.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

}  // namespace wce::display
