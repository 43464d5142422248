// Fuzz target: the picture viewer's 16-bpp .bmp reader (the header rule, SHLoadDIBitmap and the
// bitmap made from its rows) on arbitrary file bytes: refused or loaded whole, never a crash.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/imaging/decode.h"

namespace {
std::string g_root, g_file;

void RemoveRoot() {
    wce::kernel::DestroyAll();
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hu-fuzz-bmp16-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    setenv("DEVICE_ROOT", tmpl.c_str(), 1);
    g_root = tmpl;
    wce::DeviceRoot();
    std::atexit(RemoveRoot);
    g_file = wce::DeviceRoot() + "/a.bmp";
    wce::imaging::SetDecodeLimit(1024 * 1024);
    hu::ui::UiOptions().imageBmp16Reader = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    bool topDown = false;
    const PixelFormatID f = Bmp16PixelFormat(data, size, &topDown);
    if (f != PixelFormat16bppRGB555 && f != PixelFormat16bppRGB565) __builtin_trap();
    std::ofstream(g_file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    CEImage image;
    if (image.Load(u"\\a.bmp")) {
        // A loaded picture has its size and can be scaled down whole.
        if (image.m_ImageInfo.Width == 0 || image.m_ImageInfo.Height == 0) __builtin_trap();
        if (!image.Resize(8, 8, InterpolationHintDefault)) __builtin_trap();
        IImage* thumb = nullptr;
        if (image.GetThumbnail(4, 4, &thumb)) thumb->Release();
    }
    return 0;
}
