// The viewer's pictures: the 16-bpp .bmp reader (its header rule and its pixels against ImageMagick's
// decoding of RGB565, RGB555 and plain 5-5-5 files, rows from either end), which files take it,
// pictures past the decoder's pixel limit, resize, turning, and the album's thumbnails against
// `convert -thumbnail` of the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "platform/core/devroot.h"
#include "platform/imaging/decode.h"
#include "players/picture/ImgViewFrame.h"
#include "players/picture/PhotinoLogic.h"

namespace fs = std::filesystem;

namespace {

// Runs a command through the shell and appends its standard output to out when one is given. True
// only when the pipe opened and the command ended with status 0, so a converter that is not
// installed also comes back as false.
bool Shell(const std::string& cmd, std::vector<std::uint8_t>* out = nullptr) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    std::uint8_t buf[65536];
    std::size_t n;
    // The output is read to its end even when the caller wants none of it: a child with a full
    // pipe would block, and one whose pipe closed early could be killed and report a failure.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        if (out) out->insert(out->end(), buf, buf + n);
    return pclose(p) == 0;
}

// The host path of a path under the device root (its folder is made).
std::string Host(const std::string& deviceRel) {
    // deviceRel must not begin with a slash, because joining an absolute path would drop the
    // device root.
    const fs::path p = fs::path(wce::DeviceRoot()) / deviceRel;
    fs::create_directories(p.parent_path());
    return p.string();
}

// ImageMagick's reading of a file as 8-bit RGB, top row first.
std::vector<std::uint8_t> Reference(const std::string& host, const std::string& extra = "") {
    std::vector<std::uint8_t> rgb;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
    // failure the caller gets the bytes that did arrive, and its own size check has to catch them.
    EXPECT_TRUE(Shell("convert '" + host + "' " + extra + " -depth 8 rgb:- 2>/dev/null", &rgb)) << host;
    return rgb;
}

// A loaded picture's pixels as 8-bit RGB, top row first.
std::vector<std::uint8_t> Pixels(CEImage& image) {
    std::vector<std::uint8_t> rgb;
    // The bitmap wins when the picture has one; the image is asked for its bitmap interface only
    // otherwise. An empty result means that no pixels could be reached, so callers check the size
    // before they index.
    IImage* img = image.m_pBitmap ? nullptr : image.m_pImage;
    IBitmapImage* bitmap = nullptr;
    if (image.m_pBitmap) {
        bitmap = image.m_pBitmap;
        // QueryInterface in the other branch hands over a reference of its own, so one is taken
        // here too and the single Release at the end balances both ways.
        bitmap->AddRef();
    } else if (!img || FAILED(img->QueryInterface(IID_IBitmapImage, reinterpret_cast<void**>(&bitmap)))) {
        return rgb;
    }
    SIZE size{};
    bitmap->GetSize(&size);
    BitmapData data{};
    RECT all{0, 0, size.cx, size.cy};
    if (SUCCEEDED(bitmap->LockBits(&all, ImageLockModeRead, PixelFormat24bppRGB, &data))) {
        for (int y = 0; y < size.cy; ++y) {
            // Rows are stepped by Stride and not by width times three, since rows may be padded.
            // The signed arithmetic also holds for a negative stride.
            const auto* row = static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride;
            for (int x = 0; x < size.cx; ++x) {
                // A 24-bpp pixel lies in memory as blue, green, red; reading offsets 2, 1, 0 gives
                // the RGB order that Reference returns.
                rgb.push_back(row[x * 3 + 2]);
                rgb.push_back(row[x * 3 + 1]);
                rgb.push_back(row[x * 3 + 0]);
            }
        }
        bitmap->UnlockBits(&data);
    }
    bitmap->Release();
    return rgb;
}

// Little-endian, as BMP fields are: 0x7C00 is stored as 00 7C. The vector must already reach past
// the last byte written, here and in Put32.
void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    v[at] = x & 0xFF;
    v[at + 1] = (x >> 8) & 0xFF;
}
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 0xFF;
}

// A 16-bpp BMP written here: plain rows (compression 0, read as 5-5-5) or bit fields, bottom-up or
// from the top; the pixel at (x, y) is a pattern of the coordinates.
std::vector<std::uint8_t> MakeBmp16(int w, int h, bool topDown, int compression, const std::uint32_t masks[3]) {
    // Rows are padded to a multiple of four bytes: 53 pixels take 106 bytes and are stored in 108.
    const int row = (w * 2 + 3) / 4 * 4;
    // The pixels follow the 14-byte file header, the 40-byte info header and, for bit fields,
    // three 4-byte masks: offset 54 or 66. A 53 x 29 bit-field file is then 66 + 108 * 29 = 3198
    // bytes.
    const std::size_t off = 14 + 40 + (compression == 3 ? 12 : 0);
    std::vector<std::uint8_t> f(off + static_cast<std::size_t>(row) * h, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, static_cast<std::uint32_t>(f.size()));
    Put32(f, 10, static_cast<std::uint32_t>(off));
    Put32(f, 14, 40);
    Put32(f, 18, static_cast<std::uint32_t>(w));
    // A negative height is how a BMP says that its rows start at the top; -29 is stored as E3 FF
    // FF FF.
    Put32(f, 22, static_cast<std::uint32_t>(topDown ? -h : h));
    Put16(f, 26, 1);
    Put16(f, 28, 16);
    Put32(f, 30, static_cast<std::uint32_t>(compression));
    // masks is read only for bit fields, so callers writing plain rows may pass null.
    if (compression == 3)
        for (int i = 0; i < 3; ++i) Put32(f, 54 + 4 * i, masks[i]);
    for (int y = 0; y < h; ++y) {
        // In a bottom-up file the picture's top row is stored last: with h = 29, y = 0 goes to
        // stored row 28.
        const int fileRow = topDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            // The top bit stays clear, so each value is a valid 5-5-5 pixel and can be read as
            // 5-6-5 as well. For x = 40, y = 10 the sum 40390 wraps to 7622.
            const std::uint32_t v = static_cast<std::uint32_t>((x * 977 + y * 131) & 0x7FFF);
            Put16(f, off + static_cast<std::size_t>(fileRow) * row + x * 2, v);
        }
    }
    return f;
}

// Replaces a file of that name; an empty vector leaves a file of zero bytes, which the bad-file
// test relies on.
void Write(const std::string& host, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The UI options are global, so the whole set is saved before each test and put back after it. A
// test may therefore switch the reader off without touching the next one.
class PhotinoImage : public ::testing::Test {
protected:
    void SetUp() override {
        saved = hu::ui::UiOptions();
        hu::ui::UiOptions().imageBmp16Reader = true;
    }
    void TearDown() override { hu::ui::UiOptions() = saved; }
    hu::ui::Options saved;
};

// ---- the header rule ----

TEST(Bmp16Header, PixelFormatFromTheHeader) {
    // The third set matches neither known layout and is expected to fall back to 5-6-5.
    const std::uint32_t m565[3] = {0xF800, 0x07E0, 0x001F}, m555[3] = {0x7C00, 0x03E0, 0x001F},
                        m444[3] = {0x0F00, 0x00F0, 0x000F};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> head;
        std::size_t cut;  // bytes given (0: the whole header)
        PixelFormatID format;
        bool topDown;
    } cases[] = {
        {"plain rows", MakeBmp16(4, 2, false, 0, nullptr), 0, PixelFormat16bppRGB555, false},
        {"bit fields 5-6-5", MakeBmp16(4, 2, false, 3, m565), 0, PixelFormat16bppRGB565, false},
        {"bit fields 5-5-5", MakeBmp16(4, 2, false, 3, m555), 0, PixelFormat16bppRGB555, false},
        {"other bit fields", MakeBmp16(4, 2, false, 3, m444), 0, PixelFormat16bppRGB565, false},
        {"rows from the top", MakeBmp16(4, 2, true, 3, m565), 0, PixelFormat16bppRGB565, true},
        {"masks cut off", MakeBmp16(4, 2, false, 3, m555), 60, PixelFormat16bppRGB565, false},
        {"header cut short", MakeBmp16(4, 2, false, 3, m565), 40, PixelFormat16bppRGB555, false},
        {"nothing", {}, 0, PixelFormat16bppRGB555, false},
    };
    for (const auto& c : cases) {
        // 66 bytes are both headers and the masks. A cut of 60 keeps the compression field but
        // loses part of the masks, and 5-6-5 is expected although the file says 5-5-5; a cut of 40
        // ends inside the info header and counts as plain rows.
        const std::size_t size = c.cut ? c.cut : std::min<std::size_t>(c.head.size(), 66);
        // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
        // fails, also for the null header.
        bool topDown = !c.topDown;
        EXPECT_EQ(Bmp16PixelFormat(c.head.empty() ? nullptr : c.head.data(), size, &topDown), c.format) << c.what;
        EXPECT_EQ(topDown, c.topDown) << c.what;
    }
}

// ---- 16-bpp files against ImageMagick ----

TEST_F(PhotinoImage, Bmp16AgainstImageMagick) {
    const std::string src = Host("src.png");
    ASSERT_TRUE(Shell("convert -size 97x61 'gradient:#20c080-#f03060' -fill '#ffffff' -draw 'circle 40,30 40,10' -alpha off '" + src + "'"));
    const std::uint32_t m555[3] = {0x7C00, 0x03E0, 0x001F}, m565[3] = {0xF800, 0x07E0, 0x001F};
    struct Case {
        const char* what;
        std::string make;  // a convert command, or empty for a file written here
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"RGB565 from ImageMagick", "-define bmp:subtype=RGB565", {}},
        {"RGB555 bit fields from ImageMagick", "-define bmp:subtype=RGB555", {}},
        {"5-6-5 bit fields from the top, written here", "", MakeBmp16(53, 29, true, 3, m565)},
        {"plain 5-5-5 written here", "", MakeBmp16(53, 29, false, 0, nullptr)},
        {"5-5-5 bit fields written here", "", MakeBmp16(53, 29, false, 3, m555)},
        {"plain 5-5-5 from the top", "", MakeBmp16(53, 29, true, 0, nullptr)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rel = "pics/c" + std::to_string(n++) + ".bmp";
        // ImageMagick's own files are made from the common source picture; the others are the
        // bytes built above, which cover rows from the top and plain 5-5-5.
        if (!c.make.empty())
            ASSERT_TRUE(Shell("convert '" + src + "' -alpha off " + c.make + " '" + Host(rel) + "'"));
        else
            Write(Host(rel), c.bytes);
        CEImage image;
        ASSERT_TRUE(image.Load(CString((u"\\" + std::u16string(rel.begin(), rel.end())).c_str())));
        EXPECT_EQ(image.m_ImageInfo.RawDataFormat, ImageFormatMemoryBMP);  // the reader's, not the decoder's
        EXPECT_EQ(GetPixelFormatSize(image.m_ImageInfo.PixelFormat), 16u);
        const std::vector<std::uint8_t> ours = Pixels(image), ref = Reference(Host(rel));
        ASSERT_EQ(ours.size(), ref.size());
        // Two failed readings would both be empty and compare as equal, so emptiness is ruled out
        // separately.
        ASSERT_FALSE(ours.empty());
        int worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - ref[i]));
        // One step is allowed because 5 bits can be widened to 8 in more than one way: the value 3
        // becomes 24 by repeating its bits, but 25 by rounding 3 * 255 / 31.
        EXPECT_LE(worst, 1) << "largest difference from ImageMagick";
    }
}

// The four files hold the same bytes, so the name alone decides. A second ".bmp" in the name also
// sends the file to the decoder, and RawDataFormat shows which way was taken.
TEST_F(PhotinoImage, OnlyLowerCaseBmpNamesTakeTheReader) {
    const std::uint32_t m565[3] = {0xF800, 0x07E0, 0x001F};
    const auto bytes = MakeBmp16(20, 10, false, 3, m565);
    struct Case {
        const char* name;
        bool reader;
    } cases[] = {{"a.bmp", true}, {"b.BMP", false}, {"c.Bmp", false}, {"d.bmp.bmp", false}};
    for (const auto& c : cases) {
        Write(Host(std::string("names/") + c.name), bytes);
        CEImage image;
        const std::string path = std::string("\\names\\") + c.name;
        ASSERT_TRUE(image.Load(CString(std::u16string(path.begin(), path.end()).c_str()))) << c.name;
        EXPECT_EQ(image.m_ImageInfo.RawDataFormat == ImageFormatMemoryBMP, c.reader) << c.name;
        EXPECT_EQ(image.m_ImageInfo.Width, 20u);
    }
    // Without the option every file goes to the decoder.
    hu::ui::UiOptions().imageBmp16Reader = false;
    CEImage image;
    ASSERT_TRUE(image.Load(u"\\names\\a.bmp"));
    EXPECT_EQ(image.m_ImageInfo.RawDataFormat, ImageFormatBMP);
}

TEST_F(PhotinoImage, BadFilesFailToLoad) {
    const std::uint32_t m565[3] = {0xF800, 0x07E0, 0x001F};
    auto whole = MakeBmp16(40, 30, false, 3, m565);
    // 66 bytes of header leave 134 bytes for pixels, one full row of 80 and part of the next,
    // where 2400 are needed.
    const std::vector<std::uint8_t> truncated(whole.begin(), whole.begin() + 200);
    std::vector<std::uint8_t> huge = whole;
    // 60000 x 60000 pixels of two bytes are 7,200,000,000 bytes, more than a 32-bit size can hold.
    Put32(huge, 18, 60000);  // a header far larger than its pixels
    Put32(huge, 22, 60000);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty.bmp", {}},         {"truncated.bmp", truncated}, {"huge.bmp", huge},
        {"text.jpg", {'h', 'i'}},  {"fake.png", {0x89, 'P', 'N', 'G', 0, 0}},
    };
    for (const auto& c : cases) {
        Write(Host(std::string("bad/") + c.name), c.bytes);
        CEImage image;
        const std::string path = std::string("\\bad\\") + c.name;
        EXPECT_FALSE(image.Load(CString(std::u16string(path.begin(), path.end()).c_str()))) << c.name;
        // A failed load must also leave the object without a picture, not just return false.
        EXPECT_FALSE(image.IsLoaded()) << c.name;
    }
    EXPECT_FALSE(CEImage().Load(u"\\bad\\missing.jpg"));
    // A picture past the decoder's pixel limit is a load failure like any other.
    ASSERT_TRUE(Shell("convert -size 1200x1000 xc:'#336699' '" + Host("bad/big.png") + "'"));
    // The limit counts pixels: the file's 1,200,000 are over 1,000,000. The check that follows is
    // an EXPECT, so the limit is raised again even when it fails.
    wce::imaging::SetDecodeLimit(1000 * 1000);
    EXPECT_FALSE(CEImage().Load(u"\\bad\\big.png"));
    wce::imaging::SetDecodeLimit(64ull * 1024 * 1024);
    // The same file loads under the larger limit, which shows that the limit and not the file
    // caused the refusal.
    EXPECT_TRUE(CEImage().Load(u"\\bad\\big.png"));
}

// ---- resize and turning ----

TEST_F(PhotinoImage, ResizeKeepsTheRecordAndRotateTurnsFromTheImage) {
    // A portrait with a red mark in its top-left corner.
    ASSERT_TRUE(Shell("convert -size 480x800 xc:'#204080' -fill red -draw 'rectangle 0,0 59,59' '" + Host("turn/p.png") + "'"));
    CEImage image;
    ASSERT_TRUE(image.Load(u"\\turn\\p.png"));
    ASSERT_TRUE(image.Resize(240, 400, InterpolationHintDefault));
    EXPECT_EQ(image.m_ImageInfo.Width, 480u);  // the record is not refreshed
    // The image itself is asked for its size, since the record still holds the loaded one.
    ImageInfo now{};
    image.m_pImage->GetImageInfo(&now);
    EXPECT_EQ(now.Width, 240u);
    EXPECT_EQ(now.Height, 400u);
    for (float angle : {90.0f, 270.0f}) {
        for (int twice = 0; twice < 2; ++twice) {  // turning again starts from the image: the same result
            ASSERT_TRUE(image.Rotate(angle, InterpolationHintDefault));
            // Rotate, unlike Resize, does refresh the record: 240 x 400 has become 400 x 240.
            EXPECT_EQ(image.m_ImageInfo.Width, 400u);
            EXPECT_EQ(image.m_ImageInfo.Height, 240u);
            const std::vector<std::uint8_t> px = Pixels(image);
            ASSERT_EQ(px.size(), 400u * 240u * 3u);
            // Clockwise by 90 the top-left corner goes to the top right; by 270 to the bottom left.
            const int x = angle == 90.0f ? 390 : 10, y = angle == 90.0f ? 10 : 230;
            const std::size_t at = (static_cast<std::size_t>(y) * 400 + x) * 3;
            // The mark is pure red and the ground is 0x204080, so high red with low blue is found
            // only on the mark.
            EXPECT_GT(px[at], 200) << angle;
            EXPECT_LT(px[at + 2], 60) << angle;
        }
    }
    // The thumbnail comes back as a reference that the caller must release.
    IImage* thumb = nullptr;
    ASSERT_TRUE(image.GetThumbnail(62, 104, &thumb));
    ImageInfo info{};
    thumb->GetImageInfo(&info);
    EXPECT_EQ(info.Width, 62u);
    EXPECT_EQ(info.Height, 104u);
    thumb->Release();
    // Once the picture is released, both calls must report failure.
    image.Release();
    EXPECT_FALSE(image.Resize(10, 10, InterpolationHintDefault));
    EXPECT_FALSE(image.GetThumbnail(10, 10, &thumb));
}

// ---- thumbnails against ImageMagick ----

TEST_F(PhotinoImage, ThumbnailsAgainstConvert) {
    struct Pic {
        const char* name;
        const char* make;
    } pics[] = {
        {"a.jpg", "-size 1600x1200 'gradient:#ff8a3d-#1b2a4a' -fill '#30c0f0' -draw 'circle 800,600 800,200' -quality 92"},
        {"b.png", "-size 1024x768 'radial-gradient:#f0e040-#202060'"},
        {"c.bmp", "-size 800x600 'gradient:#2a3038-#c0d0e0' -fill '#e04040' -draw 'rectangle 200,150 600,450' -type TrueColor BMP3:"},
        {"d.jpg", "-size 480x800 'gradient:#3d8aff-#1b2a4a' -fill '#ffd040' -draw 'rectangle 190,200 290,760'"},
        {"e.png", "-size 120x60 'gradient:#ffffff-#000000'"},  // smaller than a cell: enlarged
    };
    // No window is created for this frame; the test drives its folder scan, arrays and thumbnail
    // loader directly and deletes it at the end.
    auto* frame = new CImgViewFrame;
    frame->m_settings.folderName = u"\\thumbs\\";
    for (const auto& p : pics) {
        const std::string host = Host(std::string("thumbs/") + p.name);
        fs::create_directories(fs::path(host).parent_path());
        std::string make = p.make;
        // "BMP3:" is a format prefix that must touch the file name, so no space may come between
        // them; the other commands need one.
        const bool prefixed = make.size() > 5 && make.compare(make.size() - 5, 5, "BMP3:") == 0;
        ASSERT_TRUE(Shell("convert " + make + (prefixed ? "" : " ") + "'" + host + "'")) << p.name;
    }
    frame->m_settings.fileName = u"a.jpg";
    ASSERT_EQ(frame->ScanPictureFolder(u"\\thumbs\\"), 5);
    // The arrays are rebuilt after each scan so that the statuses, sizes and thumbnails match the
    // new list before anything is loaded by index.
    frame->RebuildArrays(TRUE);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(frame->LoadThumbnail(i, FALSE), 1);
        EXPECT_EQ(frame->ThumbStatus(i), 1);
        // The recorded size is the source picture's; ThumbRect turns it into the rectangle the
        // picture fills inside its cell, and the reference is made at just that size.
        const SIZE dim = frame->m_dimensions[i];
        const RECT rc = photino::ThumbRect(dim.cx, dim.cy);
        const int w = rc.right - rc.left, h = rc.bottom - rc.top;
        std::vector<std::uint8_t> ref;
        std::string name;
        for (const char16_t* c = frame->PictureName(i); *c; ++c) name += static_cast<char>(*c);
        // The "!" makes convert use exactly this width and height; without it the aspect ratio
        // could change a side by a pixel and the buffers would not match.
        ASSERT_TRUE(Shell("convert '" + Host("thumbs/" + name) + "' -thumbnail " + std::to_string(w) + "x" + std::to_string(h) +
                        "! -depth 8 rgb:- 2>/dev/null", &ref));
        ASSERT_EQ(ref.size(), static_cast<std::size_t>(w) * h * 3);
        auto* thumb = static_cast<CEDC*>(frame->m_settings.thumbnails.GetDataAt(i));
        ASSERT_TRUE(thumb && thumb->IsValid());
        // The loop below reads two bytes per pixel as 5-6-5, which holds only for a 16-bpp
        // surface.
        ASSERT_EQ(thumb->BitsPixel(), 16);
        double sum = 0;
        const BITMAP& bm = thumb->m_pEDC->m_bm;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The surface's rows are stored bottom-up, so the picture's row y, lying rc.top +
                // y below the cell's top, is counted back from bmHeight - 1.
                const auto* row = static_cast<const std::uint8_t*>(thumb->GetBits()) + (bm.bmHeight - 1 - (rc.top + y)) * bm.bmWidthBytes;
                std::uint16_t v;
                std::memcpy(&v, row + (rc.left + x) * 2, 2);
                // The shifts leave the low bits at zero: white reads as 248, 252, 248. This alone
                // costs up to 7 levels in red and blue and 3 in green, which the limit of 8 on the
                // mean leaves room for.
                const int r = (v >> 11) << 3, g = ((v >> 5) & 0x3F) << 2, b = (v & 0x1F) << 3;
                const std::uint8_t* q = &ref[(static_cast<std::size_t>(y) * w + x) * 3];
                sum += std::abs(r - q[0]) + std::abs(g - q[1]) + std::abs(b - q[2]);
            }
        const double mean = sum / (w * h * 3.0);
        EXPECT_LT(mean, 8.0) << name << ": mean error per channel";
        // Outside the picture's rectangle the cell keeps its fill.
        if (rc.left > 0) {
            // Column 0 of the row 50 below the top lies left of the picture whenever rc.left is
            // above zero.
            const auto* row = static_cast<const std::uint8_t*>(thumb->GetBits()) + (bm.bmHeight - 1 - 50) * bm.bmWidthBytes;
            std::uint16_t v;
            std::memcpy(&v, row, 2);
            // 0x2C is 44, which gives 5 in five bits and 11 in six: 5 << 11 | 11 << 5 | 5 =
            // 0x2965.
            EXPECT_EQ(v, 0x2965) << "0x2C2C2C in 5-6-5";
        }
    }
    // The first pass leaves pictures of more than 5,039,999 pixels for the second.
    ASSERT_TRUE(Shell("convert -size 2600x1940 xc:'#808080' '" + Host("thumbs/f.jpg") + "'"));
    ASSERT_EQ(frame->ScanPictureFolder(u"\\thumbs\\"), 6);
    frame->RebuildArrays(TRUE);
    // 2600 x 1940 is 5,044,000 pixels, just over the limit. The first pass returns 0 and leaves
    // the status at 0, yet already records the size; the call with FALSE then loads the picture.
    EXPECT_EQ(frame->LoadThumbnail(5, TRUE), 0);
    EXPECT_EQ(frame->ThumbStatus(5), 0);
    EXPECT_EQ(frame->m_dimensions[5].cx, 2600);
    EXPECT_EQ(frame->LoadThumbnail(5, FALSE), 1);
    delete frame;
}

}  // namespace
