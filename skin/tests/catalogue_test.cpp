// Skin catalogue: it covers every image the programs load, rejects bad rows, and every image it
// lists is drawn at its size and decodes through the imaging layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/imaging/decode.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"

namespace {

std::vector<skin::Entry> Catalogue() {
    std::vector<skin::Entry> list;
    std::string err;
    EXPECT_TRUE(skin::LoadCatalogue(SKIN_CATALOGUE, &list, &err)) << err;
    return list;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(SkinCatalogue, HoldsEveryImageTheProgramsLoad) {
    std::set<std::string> have;
    for (const auto& e : Catalogue()) have.insert(skin::Fold(e.path));
    std::ifstream names(SKIN_SPEC_NAMES);
    ASSERT_TRUE(names) << SKIN_SPEC_NAMES;
    std::string line;
    int checked = 0;
    while (std::getline(names, line)) {
        if (line.empty() || line[0] == '#') continue;
        ++checked;
        EXPECT_TRUE(have.count(skin::Fold(line))) << "missing from the catalogue: " << line;
    }
    EXPECT_GT(checked, 0);
}

TEST(SkinCatalogue, RejectsBadRows) {
    const std::string ok = "\\ResidentFlash\\Common\\A.png\t10\t40\tpng\tbutton\t4\t\n";
    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        {"same name in another case", ok + "\\residentflash\\COMMON\\a.PNG\t10\t10\tpng\ticon\t1\t\n"},
        {"format differs from the extension", "\\X\\a.png\t10\t10\tbmp\ticon\t1\t\n"},
        {"height not a whole number of frames", "\\X\\a.png\t10\t10\tpng\tbutton\t4\t\n"},
        {"path leaving the root", "\\X\\..\\a.png\t10\t10\tpng\ticon\t1\t\n"},
        {"relative path", "X\\a.png\t10\t10\tpng\ticon\t1\t\n"},
        {"zero width", "\\X\\a.png\t0\t10\tpng\ticon\t1\t\n"},
        {"unknown kind", "\\X\\a.png\t10\t10\tpng\twidget\t1\t\n"},
        {"missing column", "\\X\\a.png\t10\t10\tpng\ticon\n"},
        {"number with junk", "\\X\\a.png\t10px\t10\tpng\ticon\t1\t\n"},
    };
    for (const auto& c : cases) {
        std::vector<skin::Entry> out;
        std::string err;
        EXPECT_FALSE(skin::ParseCatalogue(c.text, &out, &err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
    }
    std::vector<skin::Entry> out;
    std::string err;
    ASSERT_TRUE(skin::ParseCatalogue("# comment\n" + ok, &out, &err)) << err;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].frames, 4);
    EXPECT_EQ(skin::HostPath("/r", out[0].path), "/r/ResidentFlash/Common/A.png");
}

// Every catalogued image, drawn and written as the build does, decodes at its catalogued size.
TEST(SkinImages, DecodeAtTheirCatalogueSize) {
    skin::SetFontFile(SKIN_FONT);
    const std::string root = wce::DeviceRoot();
    int n = 0;
    for (const auto& e : Catalogue()) {
        skin::Canvas c = skin::Draw(e);
        ASSERT_EQ(c.width(), e.width) << e.path;
        ASSERT_EQ(c.height(), e.height) << e.path;
        const std::string file = root + "/img" + std::to_string(n++) + "." + e.format;
        ASSERT_TRUE(e.format == "bmp" ? skin::WriteBmp(c, file) : skin::WritePng(c, file)) << e.path;
        auto bytes = ReadAll(file);
        wce::imaging::Decoded d;
        ASSERT_EQ(wce::imaging::DecodeImage(bytes.data(), bytes.size(), &d), 0u) << e.path;
        EXPECT_EQ(d.width, e.width) << e.path;
        EXPECT_EQ(d.height, e.height) << e.path;
        EXPECT_EQ(d.codec, e.format == "bmp" ? wce::imaging::Codec::Bmp : wce::imaging::Codec::Png) << e.path;
        // Nothing is left blank: some pixel is visible.
        bool visible = false;
        for (std::size_t i = 3; i < d.bgra.size() && !visible; i += 4) visible = d.bgra[i] != 0;
        EXPECT_TRUE(visible) << e.path << " is fully transparent";
    }
}

// The audio player's album panel: frame and lyrics background 288 x 214, the no-picture image and
// the glare 192 x 192, the animation five 409 x 250 frames; the glare lets the cover under it show
// (translucent at its brightest, fully transparent elsewhere).
TEST(SkinImages, AlbumPanelSizesAndTheTranslucentGlare) {
    struct Want {
        const char* path;
        int w, h, frames;
    } wants[] = {
        {"\\ResidentFlash\\Sonelle\\Res\\MainView\\album_frame.png", 288, 214, 1},
        {"\\ResidentFlash\\Sonelle\\Res\\MainView\\lyrics_bg.png", 288, 214, 1},
        {"\\ResidentFlash\\Sonelle\\Res\\MainView\\album_noimage.png", 192, 192, 1},
        {"\\ResidentFlash\\Sonelle\\Res\\MainView\\album_lighting.png", 192, 192, 1},
        {"\\ResidentFlash\\Sonelle\\Res\\MainView\\Audio_Ani.png", 409, 1250, 5},
    };
    const auto list = Catalogue();
    for (const auto& want : wants) {
        auto it = std::find_if(list.begin(), list.end(), [&](const skin::Entry& e) { return e.path == want.path; });
        ASSERT_NE(it, list.end()) << want.path;
        EXPECT_EQ(it->width, want.w) << want.path;
        EXPECT_EQ(it->height, want.h) << want.path;
        EXPECT_EQ(it->frames, want.frames) << want.path;
        if (std::string(want.path).find("album_lighting") == std::string::npos) continue;
        EXPECT_EQ(it->kind, "glare");
        skin::Canvas glare = skin::Draw(*it);
        int translucent = 0, clear = 0, opaque = 0;
        for (int y = 0; y < glare.height(); ++y)
            for (int x = 0; x < glare.width(); ++x) {
                int a = glare.At(x, y).a;
                translucent += a > 0 && a < 128;
                clear += a == 0;
                opaque += a >= 128;
            }
        EXPECT_GT(translucent, 1000);
        EXPECT_GT(clear, 192 * 192 / 2);
        EXPECT_EQ(opaque, 0);
    }
}

// The players' pictures drawn as the programs place them: a background (a name ending in "bg") of
// the players and of the common folder carries no glyph (a disc or a speaker drawn in a strip
// showed through the buttons and bars over it); the video player's progress pictures are a thin
// track and bar, its state icon small enough for its place (20, 386) above the bottom bar, the
// slider's knob tall enough for the level drawn 12 pixels under its top, the file browser's info
// mark clear of the line at x 170.
TEST(SkinImages, PlayerPicturesFitTheirPlaces) {
    const auto list = Catalogue();
    auto entry = [&](const std::string& path) -> const skin::Entry* {
        auto it = std::find_if(list.begin(), list.end(), [&](const skin::Entry& e) { return e.path == path; });
        return it == list.end() ? nullptr : &*it;
    };
    for (const auto& e : list) {
        const std::string fold = skin::Fold(e.path);
        const bool player = fold.rfind("\\residentflash\\movara\\", 0) == 0 ||
                            fold.rfind("\\residentflash\\sonelle\\", 0) == 0 ||
                            fold.rfind("\\residentflash\\common\\", 0) == 0;
        if (player && fold.size() > 6 && fold.compare(fold.size() - 6, 6, "bg.png") == 0) {
            EXPECT_NE(e.kind, "icon") << e.path << " is a background drawn as a glyph";
        }
    }
    struct Limit {
        const char* path;
        int maxW, maxH, minH;
    } limits[] = {
        {"\\ResidentFlash\\Movara\\Images\\Front_Play_Icon.png", 24, 30, 1},
        {"\\ResidentFlash\\Movara\\Images\\AudioVideo_Progress_Bg.png", 800, 12, 1},
        {"\\ResidentFlash\\Movara\\Images\\AudioVideo_Progress.png", 800, 12, 1},
        {"\\ResidentFlash\\Common\\Volume\\Slider_Volume_Btn.png", 60, 40, 34},
        {"\\ResidentFlash\\Movara\\Images\\FileBrowser\\filebro_info.png", 34, 34, 1},
        {"\\ResidentFlash\\Sonelle\\Res\\FileBrowser\\filebro_info.png", 34, 34, 1},
    };
    for (const Limit& l : limits) {
        const skin::Entry* e = entry(l.path);
        ASSERT_NE(e, nullptr) << l.path;
        EXPECT_LE(e->width, l.maxW) << l.path;
        EXPECT_LE(e->height / e->frames, l.maxH) << l.path;
        EXPECT_GE(e->height / e->frames, l.minH) << l.path;
    }
}

// A label in an image really gets drawn with the Korean font (not left empty for want of glyphs).
TEST(SkinImages, KoreanLabelIsDrawn) {
    skin::SetFontFile(SKIN_FONT);
    skin::Canvas c(120, 40);
    ASSERT_TRUE(c.Text("동영상", 0, 0, 120, 40, skin::Rgba{255, 255, 255, 255}));
    int lit = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) lit += c.At(x, y).a > 128;
    EXPECT_GT(lit, 60);
}

}  // namespace
