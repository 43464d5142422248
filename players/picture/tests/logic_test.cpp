// The picture viewer's rules as tables: the start-up mode, fitting pictures to the screen, the
// listing of a folder, the album's cells, thumbnail places, moves, pages and swipes, the slide
// show's tables and mosaic, the options, and the folder browser's listing and information line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "players/picture/ImgViewFrame.h"
#include "players/picture/PhotinoLogic.h"

namespace fs = std::filesystem;
using namespace photino;

namespace {

std::string Str(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// RECT has no operator== of its own, so the four edges are compared here. A false result says
// nothing about the values, which is why the callers with tables stream the edges into the message
// themselves.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---- start-up ----

TEST(Photino, ModeOfTheCommandLine) {
    // The whole line has to match, with case and spaces counted: "slideshow", a leading or
    // trailing space and an extra "2" all fall back to Normal. Null and empty lines are Normal as
    // well, so a plain start needs no argument.
    struct Case {
        const char16_t* line;
        Mode mode;
    } cases[] = {
        {u"SlideShow", Mode::SlideShow}, {u"GPS_RUNNING", Mode::SlideShow}, {u"", Mode::Normal},
        {nullptr, Mode::Normal},         {u"slideshow", Mode::Normal},      {u"SLIDESHOW", Mode::Normal},
        {u"SlideShow ", Mode::Normal},   {u" SlideShow", Mode::Normal},     {u"GPS_RUNNING2", Mode::Normal},
        {u"Photino", Mode::Normal},
    };
    // The null row must not reach Str, because building a u16string from a null pointer is
    // undefined; the conditional prints "(null)" in its place.
    for (const auto& c : cases) EXPECT_EQ(ModeFromCommandLine(c.line), c.mode) << (c.line ? Str(c.line) : "(null)");
}

// ---- fitting ----

TEST(Photino, FitToScreen) {
    // The rectangle holds edges, not a width and height: {80, 0, 720, 480} is 640 pixels wide.
    // Mode 0 means the picture already fits 800 x 480, mode 1 is a landscape or square that was
    // shrunk, and mode 2 is a portrait measured as if turned on its side. Sizes are cut to whole
    // pixels: 801 x 480 gives 480 * 800 / 801 = 479.4, so 479 rows. For 1000 x 2000 the turned
    // size is 800 x 400, which leaves 80 rows over and puts the top at 40.
    struct Case {
        int w, h;
        int fitMode;
        RECT rc;
    } cases[] = {
        {800, 480, 0, {0, 0, 800, 480}},      // natural size
        {320, 240, 0, {0, 0, 320, 240}},      // small: natural, placed by the drawing
        {300, 400, 0, {0, 0, 300, 400}},      // a small portrait is never turned
        {801, 480, 1, {0, 0, 800, 479}},      // 800 x 479
        {1600, 1200, 1, {80, 0, 720, 480}},   // 4:3 -> 640 x 480 centred
        {1000, 1000, 1, {160, 0, 640, 480}},  // square counts as landscape
        {480, 800, 2, {0, 0, 800, 480}},      // portrait as turned: exactly the screen's ratio
        {1000, 2000, 2, {0, 40, 800, 440}},   // ratio 2: 800 x 400 as turned
        {2000, 500, 1, {0, 140, 800, 340}},   // very wide
    };
    for (const auto& c : cases) {
        const Fit f = FitToScreen(c.w, c.h);
        EXPECT_EQ(f.fitMode, c.fitMode) << c.w << "x" << c.h;
        EXPECT_TRUE(Same(f.rc, c.rc)) << c.w << "x" << c.h << ": " << f.rc.left << "," << f.rc.top << "-" << f.rc.right
                                      << "," << f.rc.bottom;
    }
}

// Unlike FitToScreen, this rule does not turn a portrait, and it centres small pictures too. For
// 320 x 240 the left edge is (800 - 320) / 2 = 240 and the top is 120. For 480 x 800 the height
// sets the scale, 480 / 800, so the width becomes 288 and the left edge (800 - 288) / 2 = 256.
TEST(Photino, PlaceOnScreen) {
    struct Case {
        int w, h;
        RECT rc;
    } cases[] = {
        {320, 240, {240, 120, 560, 360}},  // smaller: centred at its size
        {800, 480, {0, 0, 800, 480}},
        {480, 800, {256, 0, 544, 480}},    // an unturned portrait: 288 x 480 centred
        {800, 400, {0, 40, 800, 440}},
        {801, 480, {0, 0, 800, 479}},
    };
    for (const auto& c : cases) {
        const RECT r = PlaceOnScreen(c.w, c.h);
        EXPECT_TRUE(Same(r, c.rc)) << c.w << "x" << c.h << ": " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
    }
}

// ---- the picture list ----

TEST(Photino, PictureNamesAreTheirLastThreeLetters) {
    // No dot is asked for, so "ajpg" and even "jpg" count as pictures. A four-letter extension
    // fails because only its tail is looked at: "e.jpeg" is judged by "peg". Case is ignored, and
    // names shorter than three letters are refused.
    struct Case {
        const char16_t* name;
        bool picture;
    } cases[] = {
        {u"a.jpg", true},   {u"a.JPG", true},   {u"b.png", true},   {u"c.bmp", true},  {u"d.Bmp", true},
        {u"ajpg", true},    {u"jpg", true},     {u"e.jpeg", false}, {u"f.gif", false}, {u"g.jp", false},
        {u"pg", false},     {u"", false},       {u"h.jpg.txt", false},
        {u"\uC0AC\uC9C4.jpg", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPictureName(c.name), c.picture) << Str(c.name);
    EXPECT_EQ(LastThree(u"x.jpeg"), u"peg");
}

// Stands in for one result of a directory scan. The structure starts zeroed because
// u16string::copy adds no terminator; with at most MAX_PATH - 1 units copied, a zero is left
// behind the name. Size and time stay zero until a test sets them.
WIN32_FIND_DATA Entry(const char16_t* name, DWORD attributes) {
    WIN32_FIND_DATA fd{};
    fd.dwFileAttributes = attributes;
    std::u16string n(name);
    n.copy(fd.cFileName, std::min<std::size_t>(n.size(), MAX_PATH - 1));
    return fd;
}

// Attributes and names both decide. A plain directory and a temporary entry are refused, yet a
// directory that also has the system bit passes. "Recycled" is refused by name although its
// attributes are those of an ordinary file.
TEST(Photino, FileEntriesOfAScan) {
    struct Case {
        const char16_t* name;
        DWORD attributes;
        bool file;
    } cases[] = {
        {u"a.jpg", FILE_ATTRIBUTE_ARCHIVE, true},
        {u"sub.jpg", FILE_ATTRIBUTE_DIRECTORY, false},
        {u"store", FILE_ATTRIBUTE_TEMPORARY, false},
        {u"sys.jpg", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM, true},  // taken as a file, as the rule says
        {u"Recycled", FILE_ATTRIBUTE_ARCHIVE, false},
        {u".", FILE_ATTRIBUTE_DIRECTORY, false},
        {u"..", FILE_ATTRIBUTE_DIRECTORY, false},
        {u"hidden.png", FILE_ATTRIBUTE_HIDDEN, true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsFileEntry(Entry(c.name, c.attributes)), c.file) << Str(c.name);
}

// A folder of the test's root scanned by the frame (no window): the pictures in name order, the
// saved one selected, nothing replaced by an empty folder.
TEST(Photino, ScanPictureFolder) {
    const fs::path dir = fs::path(wce::DeviceRoot()) / "Data" / "Pics";
    // A directory with a picture's name: the ending alone would let it in, so the expected count
    // of four also proves that folders are left out.
    fs::create_directories(dir / "inner.jpg");
    // Four of these names qualify: A.PNG, b.jpg, c.bmp and ejpg. They are created out of order so
    // that the listing has to sort them, and each holds a single "x", so the scan cannot depend on
    // decoding a picture.
    for (const char* f : {"b.jpg", "A.PNG", "c.bmp", "d.jpeg", "notes.txt", "ejpg", "Recycled", "z.gif"})
        std::ofstream(dir / f) << "x";
    // This folder holds a text file, so it is empty of pictures but not of files.
    fs::create_directories(fs::path(wce::DeviceRoot()) / "Data" / "Empty");
    std::ofstream(fs::path(wce::DeviceRoot()) / "Data" / "Empty" / "x.txt") << "x";

    // No window is created, so no window teardown can free the frame and the test deletes it at
    // the end. The checks in between are EXPECTs, which carry on after a failure, so the delete is
    // still reached.
    auto* frame = new CImgViewFrame;
    frame->m_settings.folderName = u"\\Data\\Pics\\";
    frame->m_settings.fileName = u"c.bmp";
    // The path is passed without its closing backslash while the saved setting has one. The scan
    // must accept that form, and the setting must still end in a backslash afterwards.
    EXPECT_EQ(frame->ScanPictureFolder(u"\\Data\\Pics"), 4);
    std::vector<std::u16string> names;
    for (int i = 0; i < frame->m_pictures.GetCount(); ++i) names.push_back(frame->PictureName(i));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A.PNG", u"b.jpg", u"c.bmp", u"ejpg"}));
    // The index is zero-based in the sorted list, so c.bmp, third after A.PNG and b.jpg, is 2.
    EXPECT_EQ(frame->m_nSelected, 2);
    EXPECT_EQ(std::u16string(frame->m_settings.folderName), u"\\Data\\Pics\\");
    // A folder without pictures leaves the list as it was.
    EXPECT_EQ(frame->ScanPictureFolder(u"\\Data\\Empty\\"), 0);
    // A scan that finds nothing returns 0 but must not clear the list, so the return value and
    // GetCount can differ. A folder that does not exist also returns 0.
    EXPECT_EQ(frame->m_pictures.GetCount(), 4);
    EXPECT_EQ(frame->ScanPictureFolder(u"\\Data\\Missing\\"), 0);
    // A saved name that is not there selects the first picture.
    frame->m_settings.fileName = u"gone.jpg";
    EXPECT_EQ(frame->ScanPictureFolder(u"\\Data\\Pics\\"), 4);
    EXPECT_EQ(frame->m_nSelected, 0);
    delete frame;
}

// ---- the album ----

TEST(Photino, CellsAndTheirHits) {
    // The expected numbers follow a grid of four columns. Cells are 167 x 104, columns start 174
    // apart from x = 17, and rows start 116 apart from y = 66. Cell 5 is row 1, column 1, hence 17
    // + 174 = 191 and 66 + 116 = 182.
    EXPECT_TRUE(Same(CellRect(0), RECT{17, 66, 184, 170}));
    EXPECT_TRUE(Same(CellRect(3), RECT{539, 66, 706, 170}));
    EXPECT_TRUE(Same(CellRect(5), RECT{191, 182, 358, 286}));
    EXPECT_TRUE(Same(CellRect(11), RECT{539, 298, 706, 402}));
    // Right and bottom edges lie outside a cell: x = 183 still hits cell 0 and x = 184 does not.
    // The visible argument is the number of pictures on the page, so the same point hits cell 11
    // with twelve shown and gives -1 with eleven.
    struct Case {
        int x, y, visible, cell;
    } cases[] = {
        {17, 66, 12, 0},   {183, 169, 12, 0},  {184, 100, 12, -1},  // the gap between columns
        {200, 200, 12, 5}, {700, 400, 12, 11}, {700, 400, 11, -1},  // no picture in the last cell
        {100, 175, 12, -1},                                          // the gap between rows
        {100, 100, 0, -1}, {720, 100, 12, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(CellAt(c.x, c.y, c.visible), c.cell) << c.x << "," << c.y;
}

// A picture at least as wide in shape as the 167 x 104 cell takes the full width; the others take
// the full height. For 800 x 400 the height is 167 / 2, cut to 83, and the top is (104 - 83) / 2 =
// 10. The 16 x 10 picture is slightly narrower in shape than the cell, so its width is 104 * 1.6,
// cut to 166.
TEST(Photino, ThumbnailRectangles) {
    struct Case {
        int w, h;
        RECT rc;
    } cases[] = {
        {167, 104, {0, 0, 167, 104}},    // exactly the cell's ratio: full width
        {1600, 1200, {14, 0, 152, 104}},  // 4:3: 138 x 104 centred
        {1024, 768, {14, 0, 152, 104}},
        {800, 400, {0, 10, 167, 93}},     // 2:1: 167 x 83
        {480, 800, {52, 0, 114, 104}},    // portrait: 62 x 104
        {16, 10, {0, 0, 166, 104}},       // small ones are enlarged
        {1000, 1000, {31, 0, 135, 104}},
    };
    for (const auto& c : cases) {
        const RECT r = ThumbRect(c.w, c.h);
        EXPECT_TRUE(Same(r, c.rc)) << c.w << "x" << c.h << ": " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
    }
}

TEST(Photino, SlideTables) {
    const std::array<int, 20> slide = {0, 26, 53, 79, 105, 130, 155, 178, 200, 221, 241, 258, 275, 289, 302, 313, 321, 328, 333, 335};
    // Comparing std::array values checks each entry, so changing one step of either table fails
    // here. Both tables rise quickly and then flatten: the slide table's steps shrink from about
    // 26 to 2, the push table's from about 39 to 1.
    EXPECT_EQ(kSlideTable, slide);
    const std::array<int, 35> push = {0,   39,  79,  118, 158, 196, 235, 272, 309, 346, 381, 416,
                                      449, 481, 512, 542, 571, 598, 623, 647, 669, 690, 709, 726,
                                      741, 755, 766, 776, 784, 790, 794, 795, 797, 798, 799};
    EXPECT_EQ(kPushTable, push);
}

// One row of the table of moves. Albums are written as picture count, selected index and index of
// the first picture on the page, so {13, 12, 4} is thirteen pictures with the last one selected
// and the page starting at 4.
struct MoveCase {
    const char* what;
    // The move edits the album it is given and returns what the screen has to do about it.
    Move (*move)(Album&);
    Album before;
    Album after;
    Scroll scroll;
    // -1 keeps the focus in the grid; 0 or 1 hands it to one of the two buttons beside it.
    int focusButton;
    // False goes with an album left exactly as it was, even when the focus moves on to a button.
    bool changed;
};

TEST(Photino, AlbumMoves) {
    // Row moves shift the page by 4 and page moves by 12. RowDown on {13, 10, 0} aims at 14, is
    // held at the last picture, 12, and since the page shows 0 to 11 its start moves to 4.
    // PreviousPage from a start of 4 wraps to the last page at 12: selection 14 is visible there
    // and stays, while 6 is not and becomes 12. NextPage with 20 pictures from a start of 8 would
    // reach 20, which is past the end, so it wraps to 0.
    const MoveCase cases[] = {
        // left and right along a row; the grid's edges hand the focus to buttons 100 and 101
        {"left", MoveLeft, {12, 5, 0}, {12, 4, 0}, Scroll::None, -1, true},
        {"left, first column", MoveLeft, {12, 4, 0}, {12, 4, 0}, Scroll::None, 0, false},
        {"right", MoveRight, {12, 4, 0}, {12, 5, 0}, Scroll::None, -1, true},
        {"right, last column", MoveRight, {12, 3, 0}, {12, 3, 0}, Scroll::None, 1, false},
        {"right, last picture", MoveRight, {13, 12, 4}, {13, 12, 4}, Scroll::None, 1, false},
        // rows
        {"up", RowUp, {16, 6, 0}, {16, 2, 0}, Scroll::None, -1, true},
        {"up, first row", RowUp, {16, 2, 0}, {16, 2, 0}, Scroll::None, -1, false},
        {"up, above the page", RowUp, {16, 5, 4}, {16, 1, 0}, Scroll::RowBack, -1, true},
        {"down", RowDown, {16, 2, 0}, {16, 6, 0}, Scroll::None, -1, true},
        {"down, below the page", RowDown, {16, 9, 0}, {16, 13, 4}, Scroll::RowForward, -1, true},
        {"down, clamped to the last", RowDown, {13, 10, 0}, {13, 12, 4}, Scroll::RowForward, -1, true},
        {"down, on the last", RowDown, {13, 12, 4}, {13, 12, 4}, Scroll::None, -1, false},
        // one by one (keys 215 and 216)
        {"previous", PreviousItem, {16, 4, 4}, {16, 3, 0}, Scroll::RowBack, -1, true},
        {"previous, first", PreviousItem, {16, 0, 0}, {16, 0, 0}, Scroll::None, 0, false},
        {"next", NextItem, {16, 11, 0}, {16, 12, 4}, Scroll::RowForward, -1, true},
        {"next, last", NextItem, {16, 15, 4}, {16, 15, 4}, Scroll::None, 1, false},
        // pages: twelve pictures or fewer have one
        {"previous page of 12", PreviousPage, {12, 5, 0}, {12, 5, 0}, Scroll::None, -1, false},
        {"next page of 12", NextPage, {12, 5, 0}, {12, 5, 0}, Scroll::None, -1, false},
        {"previous page of 13, first page", PreviousPage, {13, 0, 0}, {13, 12, 12}, Scroll::PageBack, -1, true},
        {"next page of 13", NextPage, {13, 3, 0}, {13, 12, 12}, Scroll::PageForward, -1, true},
        {"next page of 13, last page", NextPage, {13, 12, 12}, {13, 0, 0}, Scroll::PageForward, -1, true},
        {"previous page of 16 after a row, selection kept", PreviousPage, {16, 14, 4}, {16, 14, 12}, Scroll::PageBack, -1, true},
        {"previous page of 16 after a row, selection moved", PreviousPage, {16, 6, 4}, {16, 12, 12}, Scroll::PageBack, -1, true},
        {"next page of 30", NextPage, {30, 17, 12}, {30, 24, 24}, Scroll::PageForward, -1, true},
        {"next page of 30 from the first", NextPage, {30, 2, 0}, {30, 12, 12}, Scroll::PageForward, -1, true},
        {"next page of 20 after two rows wraps", NextPage, {20, 14, 8}, {20, 0, 0}, Scroll::PageForward, -1, true},
    };
    for (const auto& c : cases) {
        // Moves work in place, so each case runs on a copy.
        Album a = c.before;
        const Move m = c.move(a);
        EXPECT_EQ(a.selected, c.after.selected) << c.what;
        EXPECT_EQ(a.firstOnPage, c.after.firstOnPage) << c.what;
        EXPECT_EQ(m.scroll, c.scroll) << c.what;
        EXPECT_EQ(m.focusButton, c.focusButton) << c.what;
        EXPECT_EQ(m.changed, c.changed) << c.what;
    }
}

TEST(Photino, SwipeNeedsMoreThan80Pixels) {
    // A distance of exactly 80 is not a swipe: 100 to 180 gives 0 and 100 to 181 gives -1.
    // Movement towards larger coordinates is -1 and towards smaller ones 1, as in 300 to 219.
    struct Case {
        int press, release, swipe;
    } cases[] = {{100, 180, 0}, {100, 181, -1}, {300, 220, 0}, {300, 219, 1}, {200, 200, 0}, {66, 401, -1}};
    for (const auto& c : cases) EXPECT_EQ(Swipe(c.press, c.release), c.swipe) << c.press << " -> " << c.release;
}

// ---- the slide show ----

TEST(Photino, SlideShowTimesAndSteps) {
    // Both functions are fed the same raw value to save a second table; the two columns do not
    // depend on each other. Unknown values, up to 0xFFFFFFFF, get the result of value 0. The limit
    // 35 equals the length of the push table, and 240 equals the number of 40-pixel tiles on an
    // 800 x 480 screen.
    struct Case {
        DWORD value;
        int periods, limit;
    } cases[] = {{0, 30, 0}, {1, 50, 255}, {2, 70, 35}, {3, 30, 240}, {4, 30, 0}, {0xFFFFFFFF, 30, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(SlidePeriods(c.value), c.periods) << c.value;
        EXPECT_EQ(StepLimit(c.value), c.limit) << c.value;
    }
    // Ten steps of 255 * n / 10, cut to whole numbers: 25.5 becomes 25 and 76.5 becomes 76. The
    // last is exactly 255, so the fade ends fully opaque.
    EXPECT_EQ(FadeAlphas(), (std::vector<int>{25, 51, 76, 102, 127, 153, 178, 204, 229, 255}));
}

TEST(Photino, MosaicOrderIsAPermutation) {
    int order[kTiles];
    MosaicOrder(1234, order);
    // A set drops duplicates. With kTiles different values, the smallest 0 and the largest kTiles
    // - 1, no tile can be missing or drawn twice.
    std::set<int> seen(order, order + kTiles);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kTiles));
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), kTiles - 1);
    // The same seed must give the same order again, so the shuffle can keep no state between
    // calls.
    int again[kTiles];
    MosaicOrder(1234, again);
    EXPECT_TRUE(std::equal(order, order + kTiles, again));
    // Tiles are numbered along rows of twenty. Tile 21 is row 1, column 1, and tile 239 is row 11,
    // column 19, which ends at the screen's lower right corner.
    EXPECT_TRUE(Same(TileRect(0), RECT{0, 0, 40, 40}));
    EXPECT_TRUE(Same(TileRect(21), RECT{40, 40, 80, 80}));
    EXPECT_TRUE(Same(TileRect(239), RECT{760, 440, 800, 480}));
}

TEST(Photino, MosaicSteps) {
    int order[kTiles];
    // The offset of 1000 tells a tile taken from the order array apart from a bare index: code
    // that returned the index itself would give 0 where 1000 is wanted.
    for (int i = 0; i < kTiles; ++i) order[i] = 1000 + i;  // tile t is order[t - 1000]
    auto ops = [&](int k) { return MosaicStep(order, k); };
    // Step 0: one tile at 192.
    ASSERT_EQ(ops(0).size(), 1u);
    // Step 0 is a case of its own. By the rule of the later steps a tile just added would have
    // alpha 0, but here it gets 192.
    EXPECT_EQ(ops(0)[0].tile, 1000);
    EXPECT_EQ(ops(0)[0].alpha, 192);
    // Step 3: the newest tile at 0, the older ones rising.
    const auto s3 = ops(3);
    ASSERT_EQ(s3.size(), 4u);
    // Newest tile first; the alpha is 255 * age / 10 cut to a whole number, so ages 0 to 3 give 0,
    // 25, 51 and 76.
    const int want3[4][2] = {{1003, 0}, {1002, 25}, {1001, 51}, {1000, 76}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s3[i].tile, want3[i][0]);
        EXPECT_EQ(s3[i].alpha, want3[i][1]);
    }
    // Step 10: ten blends, none copied (k - 10 is not above 0); step 11 copies tile 1 whole.
    EXPECT_EQ(ops(10).size(), 10u);
    const auto s11 = ops(11);
    // ASSERT and not EXPECT, because the lines below index into the vector and a short one would
    // be read past its end.
    ASSERT_EQ(s11.size(), 11u);
    // Entry 9 is the oldest tile still blending: 255 * 9 / 10 = 229.5, cut to 229. Behind it comes
    // the tile ten steps old, where alpha -1 stands for a plain copy.
    EXPECT_EQ(s11[9].alpha, 229);
    EXPECT_EQ(s11[10].tile, 1001);
    EXPECT_EQ(s11[10].alpha, -1);
    // Step 238 and the last.
    const auto s238 = ops(238);
    // The copied tile is the one added ten steps earlier: 238 - 10 = 228.
    EXPECT_EQ(s238.back().tile, 1228);
    EXPECT_EQ(s238.back().alpha, -1);
    ASSERT_EQ(ops(239).size(), 1u);
    EXPECT_EQ(ops(239)[0].tile, 1239);
    EXPECT_EQ(ops(239)[0].alpha, -1);
}

// ---- options ----

TEST(Photino, OptionRowsAndClamping) {
    // The highest valid index of each row, so the rows offer three, two, three and four choices.
    const DWORD lasts[4] = {2, 1, 2, 3};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(kOptionRows[row].last, lasts[row]);
        for (DWORD v = 0; v <= lasts[row]; ++v) EXPECT_EQ(ClampOption(row, v), v);
        // Values out of range go to the row's last choice and not back to 0. 0xFFFFFFFF catches a
        // comparison done on signed numbers, where it would read as -1 and pass as small.
        for (DWORD v : {lasts[row] + 1, 4u, 5u, 100u, 0xFFFFFFFFu}) EXPECT_EQ(ClampOption(row, v), lasts[row]) << row << " " << v;
        // Each row has five text slots, and those past its last choice hold one space. They are
        // neither null nor empty, so code may read all five.
        for (DWORD v = lasts[row] + 1; v < 5; ++v) EXPECT_EQ(std::u16string(kOptionRows[row].values[v]), u" ");
    }
    EXPECT_EQ(std::u16string(kOptionRows[3].valueName), u"Slide Show Effect");
    EXPECT_EQ(std::u16string(kOptionRows[0].values[2]), u"7\uCD08");
}

// ---- the folder browser ----

TEST(Photino, BrowserTypeCodesAndFilters) {
    // Code 22 covers both shortcuts and unknown endings, so the code alone cannot decide the
    // listing: "lnk" is dropped even by FILTER_ALL, while "peg" with the same code is kept by it.
    // Programs, codes 20 and 21, appear under FILTER_ALL alone.
    struct Case {
        const char16_t* ext;
        DWORD code;
        bool all, video, audio, picture, text;
    } cases[] = {
        {u"avi", 1, true, true, false, false, false},  {u"wmv", 2, true, true, false, false, false},
        {u"mpg", 3, true, true, false, false, false},  {u"asf", 4, true, true, false, false, false},
        {u"mp3", 9, true, false, true, false, false},  {u"wma", 10, true, false, true, false, false},
        {u"jpg", 13, true, false, false, true, false}, {u"png", 14, true, false, false, true, false},
        {u"bmp", 16, true, false, false, true, false}, {u"txt", 19, true, false, false, false, true},
        {u"exe", 20, true, false, false, false, false}, {u"com", 21, true, false, false, false, false},
        {u"lnk", 22, false, false, false, false, false}, {u"peg", 22, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeCode(c.ext), c.code) << Str(c.ext);
        EXPECT_EQ(KeptByFilter(FILTER_ALL, c.ext), c.all) << Str(c.ext);
        EXPECT_EQ(KeptByFilter(FILTER_VIDEO, c.ext), c.video) << Str(c.ext);
        EXPECT_EQ(KeptByFilter(FILTER_AUDIO, c.ext), c.audio) << Str(c.ext);
        EXPECT_EQ(KeptByFilter(FILTER_PICTURE, c.ext), c.picture) << Str(c.ext);
        EXPECT_EQ(KeptByFilter(FILTER_TEXT, c.ext), c.text) << Str(c.ext);
    }
}

TEST(Photino, BrowserFolderRules) {
    // The root lists only storage folders, matched by the start of the name in either case:
    // "sdmmc2" and "usb dis" pass, "USB" is too short. Directly inside the card a few whole names
    // are hidden, so one with a digit added is listed, and a hidden name shows again one level
    // deeper.
    struct Case {
        const char16_t* folder;
        const char16_t* name;
        bool listed;
    } cases[] = {
        {u"\\", u"SDMMC", true},          {u"\\", u"sdmmc2", true},        {u"\\", u"USB Disk", true},
        {u"\\", u"usb dis", true},        {u"\\", u"USB", false},          {u"\\", u"ResidentFlash", false},
        {u"\\", u"Windows", false},       {u"\\sdmmc\\", u"Tarvo", false}, {u"\\sdmmc\\", u"TARVODATA", false},
        {u"\\sdmmc\\", u"MapData", false}, {u"\\sdmmc\\", u"Picture", true}, {u"\\sdmmc\\", u"tarvo2", true},
        {u"\\sdmmc\\picture\\", u"tarvo", true},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderListed(c.folder, c.name), c.listed) << Str(c.folder) << Str(c.name);
    // The counterpart of IsFileEntry: a temporary entry counts as a folder here and is refused
    // there, and directory plus system is refused here and taken there.
    EXPECT_TRUE(IsFolderEntry(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(IsFolderEntry(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY));
    EXPECT_TRUE(IsFolderEntry(FILE_ATTRIBUTE_TEMPORARY));
    EXPECT_FALSE(IsFolderEntry(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_FALSE(IsFolderEntry(FILE_ATTRIBUTE_ARCHIVE));
}

TEST(Photino, BrowserInformationLine) {
    // A larger unit starts only above 1024 of the smaller one, so 1024 stays in bytes and 1025 is
    // the first to read 1.0 KB. The ull in the last row is needed because the product does not fit
    // a signed 32-bit int.
    struct Case {
        std::uint64_t size;
        const char16_t* text;
    } cases[] = {
        {0, u"0 Byte / "},
        {1024, u"1024 Byte / "},
        {1025, u"1.0 KB / "},
        {1048576, u"1024.0 KB / "},
        {1048577, u"1.0 MB / "},
        {1073741824, u"1024.0 MB / "},
        {1073741825ull * 3, u"3.0 GB / "},
    };
    for (const auto& c : cases) EXPECT_EQ(SizeText(c.size), c.text) << c.size;

    // The attribute field carries the type code of the table above in this test: 13 is jpg, and 22
    // below is an unknown type.
    WIN32_FIND_DATA fd = Entry(u"photo.Jpg", 13);
    fd.nFileSizeLow = 1024;
    // The third value is the day of the week, which SystemTimeToFileTime ignores; the day of the
    // month is the 9 after it.
    SYSTEMTIME local{2024, 5, 3, 9, 8, 7, 6, 0};
    // The file time must be stored as UTC, as a scan delivers it. Going from local time to UTC
    // here and back inside InfoLine makes the expected text the same in whatever time zone the
    // test runs.
    FILETIME lft{};
    ::SystemTimeToFileTime(&local, &lft);
    ::LocalFileTimeToFileTime(&lft, &fd.ftLastWriteTime);
    EXPECT_EQ(InfoLine(fd, false), u"1024 BYTE / JPG / \r\n2024/05/09 08:07:06");
    fd.nFileSizeLow = 1025;
    EXPECT_EQ(InfoLine(fd, false), u"1.0 KB / JPG / \r\n2024/05/09 08:07:06");
    // The size is split over two 32-bit halves. A high half of 1 adds 4294967296 bytes, so a line
    // that ignored it would still read 1.0 KB.
    fd.nFileSizeHigh = 1;  // 4 GiB and more
    EXPECT_EQ(InfoLine(fd, false).substr(0, 9), u"4.0 GB / ");
    // The time of this entry was not set, so only the text up to the carriage return is compared.
    // A name without a dot leaves the type empty but keeps both slashes.
    EXPECT_EQ(InfoLine(Entry(u"nodot", 22), false).substr(0, 13), u"0 BYTE /  / \r");
    WIN32_FIND_DATA folder = Entry(u"Sub", 0);
    folder.ftLastWriteTime = fd.ftLastWriteTime;
    // For a folder the Korean word for "folder" replaces the size and type.
    EXPECT_EQ(InfoLine(folder, true), u"\uD3F4\uB354\r\n2024/05/09 08:07:06");
}

TEST(Photino, BrowserPaths) {
    // The shown path uses the full-width backslash. The root part is itself the first separator,
    // so it must not be followed by a second one.
    EXPECT_EQ(DisplayPath({u"\\"}), u"\uFF3C");
    EXPECT_EQ(DisplayPath({u"\\", u"SDMMC", u"Photos"}), u"\uFF3CSDMMC\uFF3CPhotos");
    EXPECT_EQ(FolderPath({u"\\"}), u"\\");
    // The path for file calls uses the plain backslash and closes with one, while the root alone
    // stays a single backslash.
    EXPECT_EQ(FolderPath({u"\\", u"SDMMC", u"Photos"}), u"\\SDMMC\\Photos\\");
    // Each non-empty input yields the root as its first part, even "SDMMC\Photos\" with no leading
    // backslash. Empty pieces from doubled or closing separators are dropped, so the result can go
    // straight to FolderPath. An empty string gives no parts at all, not even the root.
    struct Case {
        const char16_t* folder;
        std::vector<std::u16string> parts;
    } cases[] = {
        {u"", {}},
        {u"\\SDMMC\\Photos\\", {u"\\", u"SDMMC", u"Photos"}},
        {u"\\SDMMC\\Photos", {u"\\", u"SDMMC", u"Photos"}},
        {u"SDMMC\\Photos\\", {u"\\", u"SDMMC", u"Photos"}},
        {u"\\SDMMC\\\\Photos\\", {u"\\", u"SDMMC", u"Photos"}},  // a doubled separator
        {u"\\", {u"\\"}},
        {u"\\\uC0AC\uC9C4\\", {u"\\", u"\uC0AC\uC9C4"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitStartPath(c.folder), c.parts) << Str(c.folder);
}

}  // namespace
