// The cache of decoded skin pictures: a second load maps the kept pixels, a changed picture is
// decoded again, a damaged entry is ignored and made again, and only the system's flash is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/imaging/decode_cache.h"
#include "platform/imaging/image.h"

namespace fs = std::filesystem;
using wce::imaging::Image;

namespace {

fs::path Suite(const char* name) { return fs::path(PNGSUITE_DIR) / name; }

fs::path Install(const fs::path& from, const std::string& deviceRel) {
    fs::path to = fs::path(wce::DeviceRoot()) / deviceRel;
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
}

std::string HostOf(const char16_t* devicePath) {
    std::string host;
    EXPECT_EQ(wce::MapPath(devicePath, wce::PathMust::Exist, &host), ERROR_SUCCESS);
    return host;
}

// One load through the factory: its size, its pixels and whether they are the cache's mapped ones.
struct Loaded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<std::uint32_t> px;
    bool fromCache = false;
};

Loaded Load(const char16_t* devicePath) {
    Loaded l;
    IImagingFactory* f = nullptr;
    if (CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         reinterpret_cast<void**>(&f)) != S_OK)
        return l;
    IImage* img = nullptr;
    if (f->CreateImageFromFile(devicePath, &img) == S_OK && img) {
        const Image* own = dynamic_cast<Image*>(img);
        if (own) {
            l.ok = true;
            l.width = own->width;
            l.height = own->height;
            l.px.assign(own->px.data(), own->px.data() + own->px.size());
            l.fromCache = own->px.Shared();
        }
        img->Release();
    }
    f->Release();
    return l;
}

}  // namespace

TEST(DecodeCache, SecondLoadMapsTheKeptPixels) {
    Install(Suite("basn6a08.png"), "ResidentFlash/Skin/keep.png");
    const Loaded first = Load(u"\\ResidentFlash\\Skin\\keep.png");
    ASSERT_TRUE(first.ok);
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(fs::exists(wce::imaging::CacheFileFor(HostOf(u"\\ResidentFlash\\Skin\\keep.png"))));

    const Loaded second = Load(u"\\residentflash\\skin\\KEEP.png");
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.width, first.width);
    EXPECT_EQ(second.height, first.height);
    EXPECT_EQ(second.px, first.px);
}

TEST(DecodeCache, ChangedPictureIsDecodedAgain) {
    const fs::path host = Install(Suite("basn6a08.png"), "ResidentFlash/Skin/changed.png");
    ASSERT_TRUE(Load(u"\\ResidentFlash\\Skin\\changed.png").ok);
    ASSERT_TRUE(Load(u"\\ResidentFlash\\Skin\\changed.png").fromCache);

    // Another picture in the same place (another size and content).
    fs::remove(host);
    Install(Suite("basn2c08.png"), "ResidentFlash/Skin/changed.png");
    Install(Suite("basn2c08.png"), "ResidentFlash/Skin/reference.png");
    const Loaded reference = Load(u"\\ResidentFlash\\Skin\\reference.png");
    const Loaded changed = Load(u"\\ResidentFlash\\Skin\\changed.png");
    ASSERT_TRUE(changed.ok);
    EXPECT_FALSE(changed.fromCache);
    EXPECT_EQ(changed.px, reference.px);
    // The entry now holds the new picture.
    const Loaded again = Load(u"\\ResidentFlash\\Skin\\changed.png");
    EXPECT_TRUE(again.fromCache);
    EXPECT_EQ(again.px, reference.px);
}

TEST(DecodeCache, DamagedEntryIsIgnoredAndMadeAgain) {
    Install(Suite("basn6a08.png"), "ResidentFlash/Skin/damaged.png");
    const Loaded good = Load(u"\\ResidentFlash\\Skin\\damaged.png");
    ASSERT_TRUE(good.ok);
    const std::string entry = wce::imaging::CacheFileFor(HostOf(u"\\ResidentFlash\\Skin\\damaged.png"));
    ASSERT_TRUE(fs::exists(entry));
    std::vector<char> sound;
    {
        std::ifstream in(entry, std::ios::binary);
        sound.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(sound.size(), 200u);

    const struct {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
    } cases[] = {
        {"empty", [](std::vector<char>& b) { b.clear(); }},
        {"header only", [](std::vector<char>& b) { b.resize(112); }},
        {"cut short", [](std::vector<char>& b) { b.resize(b.size() - 4); }},
        {"one byte more", [](std::vector<char>& b) { b.push_back(0); }},
        {"a pixel changed", [](std::vector<char>& b) { b[b.size() - 10] ^= 0x5A; }},
        {"another magic", [](std::vector<char>& b) { b[0] = 'X'; }},
        {"another source size", [](std::vector<char>& b) { b[16] ^= 1; }},
        {"a huge width", [](std::vector<char>& b) { b[56 + 3] = 0x7F; }},
        {"another path", [](std::vector<char>& b) { b[112] ^= 1; }},
        {"garbage", [](std::vector<char>& b) { std::fill(b.begin(), b.end(), '\xA7'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> bytes = sound;
        c.damage(bytes);
        {
            std::ofstream out(entry, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        const Loaded l = Load(u"\\ResidentFlash\\Skin\\damaged.png");
        ASSERT_TRUE(l.ok);
        EXPECT_FALSE(l.fromCache);
        EXPECT_EQ(l.px, good.px);
        // Made again whole: the next load maps it.
        const Loaded again = Load(u"\\ResidentFlash\\Skin\\damaged.png");
        EXPECT_TRUE(again.fromCache);
        EXPECT_EQ(again.px, good.px);
    }
}

TEST(DecodeCache, OnlyTheSystemFlashIsKept) {
    const struct {
        const char16_t* path;
        bool kept;
    } cases[] = {
        {u"\\ResidentFlash\\Launcher\\MainRes\\main_bg.png", true},
        {u"ResidentFlash/Common/Btn.png", true},
        {u"\\\\residentFLASH\\a.png", true},
        {u"\\ResidentFlash", false},
        {u"\\ResidentFlashX\\a.png", false},
        {u"\\SDMMC\\Picture\\a.png", false},
        {u"\\DataFlash\\a.png", false},
        {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(wce::imaging::CacheableDevicePath(c.path), c.kept);

    // A picture outside the system's flash is decoded each time and leaves no entry.
    Install(Suite("basn6a08.png"), "DataFlash/pic.png");
    const Loaded a = Load(u"\\DataFlash\\pic.png");
    const Loaded b = Load(u"\\DataFlash\\pic.png");
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_FALSE(b.fromCache);
    EXPECT_FALSE(fs::exists(wce::imaging::CacheFileFor(HostOf(u"\\DataFlash\\pic.png"))));
}

TEST(DecodeCache, WritingAViewCopiesIt) {
    Install(Suite("basn6a08.png"), "ResidentFlash/Skin/written.png");
    ASSERT_TRUE(Load(u"\\ResidentFlash\\Skin\\written.png").ok);
    IImagingFactory* f = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                               reinterpret_cast<void**>(&f)),
              S_OK);
    IImage* img = nullptr;
    ASSERT_EQ(f->CreateImageFromFile(u"\\ResidentFlash\\Skin\\written.png", &img), S_OK);
    auto* own = dynamic_cast<Image*>(img);
    ASSERT_TRUE(own && own->px.Shared());
    // Written through LockBits: this image changes, the kept entry does not.
    BitmapData data{};
    RECT one{0, 0, 1, 1};
    ASSERT_EQ(own->LockBits(&one, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    *static_cast<std::uint32_t*>(data.Scan0) = 0xFF123456u;
    ASSERT_EQ(own->UnlockBits(&data), S_OK);
    EXPECT_FALSE(own->px.Shared());
    EXPECT_EQ(own->px[0], 0xFF123456u);
    img->Release();
    f->Release();
    const Loaded again = Load(u"\\ResidentFlash\\Skin\\written.png");
    EXPECT_TRUE(again.fromCache);
    EXPECT_NE(again.px[0], 0xFF123456u);
}
