// Skin catalogue: it covers every image the programs load, rejects bad rows, and every image it
// lists is drawn at its size and decodes through the imaging layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
#include "skin/glyphs.h"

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
// any program carries no glyph (a disc or a speaker drawn in a strip showed through the buttons and
// bars over it); the video player's progress pictures are a thin
// track and bar, its state icon small enough for its place (20, 386) above the bottom bar, the
// slider's knob tall enough for the level drawn 12 pixels under its top, the file browser's info
// mark clear of the line at x 170.
TEST(SkinImages, PlayerPicturesFitTheirPlaces) {
    const auto list = Catalogue();
    auto entry = [&](const std::string& path) -> const skin::Entry* {
        auto it = std::find_if(list.begin(), list.end(), [&](const skin::Entry& e) { return e.path == path; });
        return it == list.end() ? nullptr : &*it;
    };
    // (Any program's: the camera's and the T-DMB player's volume backgrounds were a loudspeaker.)
    for (const auto& e : list) {
        const std::string fold = skin::Fold(e.path);
        if (fold.size() > 6 && fold.compare(fold.size() - 6, 6, "bg.png") == 0) {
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

// The pop-ups' answer-button face is stretched across each 63-pixel button keeping its height (a
// horizontal stretch refuses a picture of another height, and the buttons stood without a face).
TEST(SkinImages, PopUpButtonFaceIsAsHighAsTheButtons) {
    const auto list = Catalogue();
    for (const char* path : {"\\ResidentFlash\\Common\\Popup_Btn_Bg.png", "\\ResidentFlash\\Boxwarden\\Res\\Popup_Btn_Bg.png"}) {
        auto it = std::find_if(list.begin(), list.end(), [&](const skin::Entry& e) { return e.path == path; });
        ASSERT_NE(it, list.end()) << path;
        EXPECT_EQ(it->height, 63) << path;
    }
}

// The status strips draw the clock's colon at x and the minutes' tens 8 pixels later, over the
// colon cell's right half: the colon must stand in its cell's first 8 columns (centred, it sat
// against the next digit: "03 :06").
TEST(SkinImages, StatusClockColonStandsInTheColumnsLeftToIt) {
    skin::SetFontFile(SKIN_FONT);
    const auto list = Catalogue();
    for (const char* path : {"\\ResidentFlash\\Common\\indi_time_number.png", "\\ResidentFlash\\NETWISP\\Res\\indi_time_number.png",
                             "\\ResidentFlash\\OdolinePlus\\RES\\00\\indi_time_number.png"}) {
        auto it = std::find_if(list.begin(), list.end(), [&](const skin::Entry& e) { return e.path == path; });
        ASSERT_NE(it, list.end()) << path;
        const skin::Canvas c = skin::Draw(*it);
        const int fh = c.height() / it->frames;
        int left = 0, right = 0;
        for (int y = 10 * fh; y < 11 * fh; ++y)
            for (int x = 0; x < c.width(); ++x)
                if (c.At(x, y).a > 64) (x < 8 ? left : right)++;
        EXPECT_GT(left, 4) << path << ": no colon";
        EXPECT_EQ(right, 0) << path << ": the colon reaches under the next digit";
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

// Pictures that stand for different things must not be one placeholder: within a folder, two
// catalogued pictures drawn alike are allowed only when both are plain surfaces under the same
// label (backgrounds, frames, fills), or when they are listed here as the same thing shown in two
// places. (The vehicle log's six button icons, the number pad's hide and backspace keys, the
// fourteen antenna levels, the search animation's frames and the updater's empty and full bars
// were each one picture.)
TEST(SkinImages, PicturesOfDifferentMeaningInOneFolderDiffer) {
    skin::SetFontFile(SKIN_FONT);
    static const std::set<std::string> surfaces = {"background", "frame", "fill", "focus", "pressed", "disabled",
                                                   "line", "strip", "field", "glare", "knob"};
    // Same thing, two places: the pop-up's radio button is the list's; hour and minute digits; the
    // 4:3 view's sound buttons are the compact view's.
    static const std::set<std::pair<std::string, std::string>> same = {
        {"\\residentflash\\common\\popup_radiobtn.png", "\\residentflash\\common\\radiobtn.png"},
        {"\\residentflash\\launcher\\mainres\\img_clock_num_hour.png", "\\residentflash\\launcher\\mainres\\img_clock_num_min.png"},
        {"\\residentflash\\telvisto\\images\\43_dmb_vol_soundoff_btn.png", "\\residentflash\\telvisto\\images\\nip_soundoff_btn.png"},
        {"\\residentflash\\telvisto\\images\\43_dmb_vol_soundon_btn.png", "\\residentflash\\telvisto\\images\\nip_soundon_btn.png"},
    };
    const auto list = Catalogue();
    // Folder and drawing -> the entries drawn so.
    std::map<std::pair<std::string, std::vector<std::uint8_t>>, std::vector<const skin::Entry*>> drawn;
    for (const auto& e : list) {
        const skin::Canvas c = skin::Draw(e);
        std::vector<std::uint8_t> key = c.pixels();
        for (int v : {c.width(), c.height()}) key.push_back(static_cast<std::uint8_t>(v)), key.push_back(static_cast<std::uint8_t>(v >> 8));
        const std::string folder = skin::Fold(e.path.substr(0, e.path.rfind('\\')));
        drawn[{folder, std::move(key)}].push_back(&e);
    }
    for (const auto& [key, entries] : drawn)
        for (std::size_t i = 0; i < entries.size(); ++i)
            for (std::size_t j = i + 1; j < entries.size(); ++j) {
                const skin::Entry& a = *entries[i];
                const skin::Entry& b = *entries[j];
                if (surfaces.count(a.kind) && surfaces.count(b.kind) && a.label == b.label) continue;
                std::string fa = skin::Fold(a.path), fb = skin::Fold(b.path);
                if (fb < fa) std::swap(fa, fb);
                if (same.count({fa, fb})) continue;
                ADD_FAILURE() << a.path << " and " << b.path << " are drawn alike";
            }
}

// What a level picture says is its level: the lit part grows with the level (the antenna in both
// styles, the title bar's signal strips, whose full signal is the top cell), a full bar is filled
// and an empty one is not, and each arrow points its way (its broad end away from its direction).
TEST(SkinImages, LevelsAndDirectionsAreDrawnAsSuch) {
    skin::SetFontFile(SKIN_FONT);
    const auto list = Catalogue();
    auto draw = [&](const std::string& path) {
        auto it = std::find_if(list.begin(), list.end(), [&](const skin::Entry& e) { return e.path == path; });
        EXPECT_NE(it, list.end()) << path;
        return it == list.end() ? skin::Canvas(1, 1) : skin::Draw(*it);
    };
    // Light opaque pixels in rows [y0, y1) (the lit ink); orange ones (the accent).
    auto count = [](const skin::Canvas& c, int y0, int y1, bool accent) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < c.width(); ++x) {
                const skin::Rgba p = c.At(x, y);
                if (p.a < 128) continue;
                n += accent ? (p.r > 0xE0 && p.g > 0x40 && p.g < 0x90 && p.b < 0x40) : (p.r > 0xC0 && p.g > 0xC0 && p.b > 0xC0);
            }
        return n;
    };
    const std::string tel = "\\ResidentFlash\\Telvisto\\Images\\";
    for (const std::string style : {"DMB_Antenna", "NIP_DMB_Antenna"}) {
        int last = -1;
        for (int level = 0; level <= 5; ++level) {
            const skin::Canvas c = draw(tel + style + std::to_string(level) + ".png");
            const int lit = count(c, 0, c.height(), false);
            EXPECT_GT(lit, last) << style << level << " is not more lit than the level below";
            last = lit;
        }
        const skin::Canvas none = draw(tel + style + "_no.png");
        const skin::Canvas zero = draw(tel + style + "0.png");
        EXPECT_NE(none.pixels(), zero.pixels()) << style << ": no signal looks like level 0";
    }
    for (const std::string folder : {"Common", "NETWISP\\Res"}) {
        for (const std::string kind : {"new", "normal"}) {
            const skin::Canvas c = draw("\\ResidentFlash\\" + folder + "\\indi_wifisignal_" + kind + ".png");
            for (int bars = 1; bars <= 5; ++bars) {
                const int cell = 150 - 30 * bars, below = cell + 30;  // the cell of one bar less
                EXPECT_GT(count(c, cell, cell + 30, false), count(c, below, below + 30, false))
                    << folder << " indi_wifisignal_" << kind << ": " << bars << " bars";
            }
        }
    }
    const skin::Canvas full = draw("\\ResidentFlash\\Update\\res\\142.bmp");
    const skin::Canvas empty = draw("\\ResidentFlash\\Update\\res\\132.bmp");
    EXPECT_GT(count(full, 0, full.height(), true), full.width() * full.height() / 2) << "the full bar is not filled";
    EXPECT_EQ(count(empty, 0, empty.height(), true), 0) << "the empty bar shows a fill";
    struct Arrow {
        const char* path;
        bool left;
    } arrows[] = {{"\\ResidentFlash\\Setting\\Res\\volume_popup_btn_l.png", true},
                  {"\\ResidentFlash\\Setting\\Res\\volume_popup_btn_r.png", false}};
    for (const Arrow& a : arrows) {
        const skin::Canvas c = draw(a.path);
        long sum = 0, n = 0;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x)
                if (c.At(x, y).a >= 128) sum += x, ++n;
        ASSERT_GT(n, 0) << a.path;
        const double centre = double(sum) / n, middle = (c.width() - 1) / 2.0;
        if (a.left) EXPECT_GT(centre, middle) << a.path << " does not point left";
        else EXPECT_LT(centre, middle) << a.path << " does not point right";
    }
}

// A picture named in the catalogue ("@name") is one the generator knows; a misspelt name would
// silently leave the picture empty.
TEST(SkinCatalogue, NamedPicturesAreKnown) {
    for (const auto& e : Catalogue()) {
        const skin::GlyphLabel g = skin::ParseGlyphLabel(e.label);
        if (g.named) EXPECT_TRUE(skin::IsGlyphName(g.name)) << e.path << ": unknown picture '" << g.name << "'";
    }
    EXPECT_FALSE(skin::IsGlyphName("bars:6/5"));
    EXPECT_FALSE(skin::IsGlyphName("nonesuch"));
    EXPECT_TRUE(skin::IsGlyphName("bars:0/5"));
}

}  // namespace
