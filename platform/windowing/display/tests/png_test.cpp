// Tests of PNG output: exact channel widening, read back with libpng, and failures.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/windowing/display/display.h"

namespace wce::display {
namespace {

// Both tests write below this directory, DEVICE_ROOT when it is set and /tmp otherwise. It must
// exist and hold no entry named adir yet, since the failure test creates that with mkdir and
// asserts success.
std::string TempDir() {
    const char* root = std::getenv("DEVICE_ROOT");
    return root ? root : "/tmp";
}

// Reads in libpng's two steps: begin parses the header and fills the size, finish decodes the
// pixels. A failed begin leaves the outputs untouched.
bool ReadPng(const std::string& path, int* w, int* h, std::vector<std::uint8_t>* rgb) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // Must be set before PNG_IMAGE_SIZE, which depends on the format: 8 x 3 pixels at 3 bytes each
    // give 72 bytes.
    img.format = PNG_FORMAT_RGB;
    *w = static_cast<int>(img.width);
    *h = static_cast<int>(img.height);
    rgb->resize(PNG_IMAGE_SIZE(img));
    return png_image_finish_read(&img, nullptr, rgb->data(), 0, nullptr) != 0;
}

TEST(WritePng, RoundTripWidensByBitReplication) {
    // Widening repeats a channel's top bits in its low ones. 0x7BEF holds 15, 31, 15: red is 15 <<
    // 3 | 15 >> 2 = 123 and green 31 << 2 | 31 >> 4 = 125.
    struct { std::uint16_t px; std::uint8_t r, g, b; } cases[] = {
        {0x0000, 0, 0, 0},       {0xFFFF, 255, 255, 255}, {0xF81F, 255, 0, 255},
        {0x0841, 8, 8, 8},       {0x8410, 132, 130, 132}, {0x07E0, 0, 255, 0},
        {0x0020, 0, 4, 0},       {0x7BEF, 123, 125, 123},
    };
    // Each row holds all eight cases, shifted by one from the row above, so swapped or repeated
    // rows would show up.
    const int w = 8, h = 3;
    std::vector<std::uint16_t> frame(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) frame[y * w + x] = cases[(x + y) % 8].px;
    const std::string path = TempDir() + "/shot.png";
    ASSERT_TRUE(WritePng(path, frame.data(), w, h));
    int rw = 0, rh = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(ReadPng(path, &rw, &rh, &rgb));
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto& c = cases[(x + y) % 8];
            const std::uint8_t* p = &rgb[(y * w + x) * 3];
            EXPECT_EQ(p[0], c.r) << std::hex << c.px;
            EXPECT_EQ(p[1], c.g) << std::hex << c.px;
            EXPECT_EQ(p[2], c.b) << std::hex << c.px;
        }
}

TEST(WritePng, FullScreenAndFailures) {
    std::vector<std::uint16_t> frame(kScreenPixels, 0xF81F);
    const std::string dir = TempDir();
    ASSERT_TRUE(WritePng(dir + "/full.png", frame.data(), kScreenWidth, kScreenHeight));
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(ReadPng(dir + "/full.png", &w, &h, &rgb));
    EXPECT_EQ(w, kScreenWidth);
    EXPECT_EQ(h, kScreenHeight);

    struct stat st;
    EXPECT_FALSE(WritePng(dir + "/no/such/dir/x.png", frame.data(), 4, 4));
    // The missing parent directories must not be created on the way to failing.
    EXPECT_NE(stat((dir + "/no").c_str(), &st), 0);
    EXPECT_FALSE(WritePng(dir + "/bad.png", nullptr, 4, 4));
    EXPECT_FALSE(WritePng(dir + "/bad.png", frame.data(), 0, 4));
    EXPECT_FALSE(WritePng(dir + "/bad.png", frame.data(), 4, -1));
    // Rejected arguments must leave no file behind, not even an empty one.
    EXPECT_NE(stat((dir + "/bad.png").c_str(), &st), 0);
    // A path that is a directory fails and the directory stays.
    ASSERT_EQ(mkdir((dir + "/adir").c_str(), 0755), 0);
    EXPECT_FALSE(WritePng(dir + "/adir", frame.data(), 4, 4));
    ASSERT_EQ(stat((dir + "/adir").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace wce::display
