// Text: fonts from LOGFONT, the face table, Korean rendering, extents, and DrawText layout agreeing with drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/gdi/font.h"

using namespace wce::gdi;

namespace {

// Checks fonts and text by measured sizes and by the ink they leave. Canvas is a memory DC with
// white text on black and a transparent background, so a non-zero pixel is ink; a test picks a
// font with Use, blacks the bitmap with Clear, draws, and reads the bounds with Ink. Fonts are
// requested by face name and resolved to font files installed under fixed paths, so the results
// depend on those files being present. Other tests look below the DC, at glyphs, at the process's
// open files and at text measured from two threads.
struct Canvas {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ oldBmp, oldFont = nullptr;
    HFONT font = nullptr;
    int w, h;
    Canvas(int w_, int h_) : w(w_), h(h_) {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateCompatibleBitmap(nullptr, w, h);
        oldBmp = SelectObject(dc, bmp);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0xFFFFFF);
    }
    ~Canvas() {
        // oldFont is set only once Use has run, so a canvas without a font has nothing to put
        // back. As with the bitmap, the font must leave the DC before it can be deleted.
        if (font) {
            SelectObject(dc, oldFont);
            DeleteObject(font);
        }
        SelectObject(dc, oldBmp);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    void Use(const char16_t* face, int height, int weight = FW_NORMAL, BYTE quality = ANTIALIASED_QUALITY) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfCharSet = HANGUL_CHARSET;
        lf.lfQuality = quality;
        // lf starts zeroed, which terminates the name, but the loop does not check the length: a
        // face name must leave room for the terminator in the 32 units of lfFaceName.
        for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
        HFONT f = CreateFontIndirectW(&lf);
        HGDIOBJ prev = SelectObject(dc, f);
        // The new font is already selected here, so the previous one is free to be deleted. On the
        // first call prev is the DC's original font, which is kept for the destructor.
        if (font) DeleteObject(font);
        else oldFont = prev;
        font = f;
    }
    void Clear() {
        RECT r{0, 0, w, h};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    // Bounding box of the non-black pixels (right/bottom exclusive); empty when none.
    RECT Ink(int* count = nullptr) const {
        // Starting with left and top at the far edges and right and bottom at 0 lets the first ink
        // pixel set all four: one at (3, 4) gives {3, 4, 4, 5}. With no ink, left stays greater
        // than right, which is the empty result.
        RECT r{w, h, 0, 0};
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (GetPixel(dc, x, y) != 0) {
                    ++n;
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        if (count) *count = n;
        return r;
    }
};

TEST(Fonts, FaceTableMapsTheSuiteFaces) {
    const std::string gothic = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
    const std::string bold = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";
    // The weights 400 and 500 must both give the regular file and 700 the bold one, so the switch
    // lies between 500 and 700.
    EXPECT_EQ(FaceFile(u"윤고딕 550", 400), gothic);
    EXPECT_EQ(FaceFile(u"윤고딕 550", 500), gothic);
    EXPECT_EQ(FaceFile(u"윤고딕 550", 700), bold);
    EXPECT_EQ(FaceFile(u"굴림", 400), gothic);
    EXPECT_EQ(FaceFile(u"MS Shell Dlg", 400), gothic);
    EXPECT_EQ(FaceFile(u"", 400), gothic);
}

TEST(Fonts, HeightsFollowLogfont) {
    // The canvas can be tiny because this test only measures and never draws.
    Canvas c(10, 10);
    TEXTMETRICW tm{};
    // 10 pt at 96 dpi: -(10 * 96 / 72) = -13 is the character height.
    c.Use(u"윤고딕 550", -13);
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    // The cell is taller than the characters by the internal leading, so that is subtracted to get
    // back the 13 that was asked for.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 13);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmCharSet, HANGUL_CHARSET);
    // A positive height is the cell height (size + 4 of the skin font).
    c.Use(u"윤고딕 550", 21);
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, 21);
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint32W(c.dc, u"가", 1, &sz));
    // The height of an extent is the cell height of the font, not the height of the ink.
    EXPECT_EQ(sz.cy, 21);
}

TEST(Text, KoreanRendersWithinItsExtent) {
    Canvas c(300, 40);
    c.Use(u"윤고딕 550", -16);
    const char16_t* s = u"메모리가 부족합니다 ABC 123";
    const int len = static_cast<int>(std::char_traits<char16_t>::length(s));
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint32W(c.dc, s, len, &sz));
    // This bound and the pixel count below are floors, not exact values; they catch blank or
    // collapsed text.
    EXPECT_GT(sz.cx, 150);
    c.Clear();
    ASSERT_TRUE(ExtTextOutW(c.dc, 5, 5, 0, nullptr, s, static_cast<UINT>(len), nullptr));
    int n;
    RECT ink = c.Ink(&n);
    EXPECT_GT(n, 300);
    EXPECT_GE(ink.left, 5);
    // One pixel of slack on the right allows for an edge that reaches just past the last advance.
    EXPECT_LE(ink.right, 5 + sz.cx + 1);
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.bottom, 5 + sz.cy);
    // The ink must span at least 80 percent of the measured width, which fails when glyphs are
    // missing at the end or drawn on top of each other.
    EXPECT_GT(ink.right - ink.left, sz.cx * 8 / 10);
    // Opaque mode fills the text cell with the background colour.
    c.Clear();
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, 0x0000FF);
    ExtTextOutW(c.dc, 0, 0, 0, nullptr, u"가", 1, nullptr);
    GetTextExtentPoint32W(c.dc, u"가", 1, &sz);
    // The lowest left pixel of the cell tells whether the background was filled, not just the
    // glyph. Pure red passes through the 16-bit bitmap unchanged, so an exact comparison works.
    EXPECT_EQ(GetPixel(c.dc, 0, sz.cy - 1), 0x0000FFu);
}

TEST(Text, QualityChoosesAntialiasing) {
    for (BYTE q : {BYTE(NONANTIALIASED_QUALITY), BYTE(ANTIALIASED_QUALITY)}) {
        Canvas c(120, 30);
        c.Use(u"윤고딕 550", -18, FW_NORMAL, q);
        c.Clear();
        ExtTextOutW(c.dc, 2, 2, 0, nullptr, u"가나다", 3, nullptr);
        // Counts greys, which arise only where a glyph covers part of a pixel. Full white survives
        // the 16-bit bitmap as 0xFFFFFF, so fully covered pixels are not counted by mistake.
        int partial = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x) {
                COLORREF p = GetPixel(c.dc, x, y);
                if (p != 0 && p != 0xFFFFFF) ++partial;
            }
        if (q == NONANTIALIASED_QUALITY) EXPECT_EQ(partial, 0);
        else EXPECT_GT(partial, 20);
    }
}

TEST(Text, NoMissingGlyphBoxes) {
    LOGFONTW lf{};
    lf.lfHeight = -16;
    auto ff = FaceFor(lf);
    ASSERT_NE(ff, nullptr);
    // The test takes the font's lock itself before calling Get and holds it while it uses the
    // glyphs.
    std::lock_guard<std::mutex> g(ff->lock);
    // This reference is used after further calls to Get, so a glyph already handed out has to stay
    // where it is while others are loaded.
    const Glyph& notdef = ff->Get(0x10FFFD);  // a private-use code point no face has
    for (char32_t ch : {U'가', U'힣', U'A', U'z', U'0', U'9', U'%', U'※', U'℃', U'→', U'·', U'~'}) {
        const Glyph& g2 = ff->Get(ch);
        EXPECT_GT(g2.advance, 0) << static_cast<unsigned>(ch);
        // A character counts as present when its picture or its width differs from the one for the
        // unassigned code point.
        EXPECT_TRUE(g2.coverage != notdef.coverage || g2.width != notdef.width) << static_cast<unsigned>(ch);
    }
}

// Open descriptors of this process on a font file of that name.
int OpenFiles(const char* name) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        // An entry whose link cannot be read is skipped through the error code, where the other
        // overload would throw.
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(e.path(), ec);
        if (!ec && target.filename() == name) ++n;
    }
    return n;
}

// A font opens its fallback faces only when it is asked for a character its own face lacks. In a
// fresh process (no other font of the run keeps a fallback open).
TEST(Fonts, FallbackFacesOpenWhenACharacterNeedsThem) {
    // The child runs this test alone in a newly started program, so the face list and the open
    // files begin empty.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the failing step: 3 for no font, 1 for a fallback opened too early or a
    // missing basic glyph, 2 for a fallback that did not open or lacks the glyph. The face count
    // goes from 1 to 3, not 2, because the search opens the middle fallback on its way to the last
    // one.
    EXPECT_EXIT(
        {
            LOGFONTW lf{};
            lf.lfHeight = -16;
            auto ff = FaceFor(lf);
            if (!ff) std::_Exit(3);
            std::lock_guard<std::mutex> g(ff->lock);
            const int gothic = ff->Get(U'가').advance + ff->Get(U'A').advance;
            if (gothic <= 0 || ff->faces.size() != 1 || OpenFiles("NanumBarunGothic.ttf") != 0 ||
                OpenFiles("DejaVuSans.ttf") != 0)
                std::_Exit(1);
            const Glyph& alef = ff->Get(U'\u05D0');  // only the last fallback has it
            if (alef.advance <= 0 || alef.coverage.empty() || ff->faces.size() != 3 || OpenFiles("DejaVuSans.ttf") != 1)
                std::_Exit(2);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Text, ExtentsAreSumsOfAdvances) {
    Canvas c(10, 10);
    c.Use(u"굴림", -14);
    SIZE one, two;
    GetTextExtentPoint32W(c.dc, u"한", 1, &one);
    GetTextExtentPoint32W(c.dc, u"한한", 2, &two);
    // Two equal characters measure exactly double, so no kerning or rounding comes in between
    // them. The limits below are built on this.
    EXPECT_EQ(two.cx, 2 * one.cx);
    // A character fits while the text up to its end is no wider than the limit: at exactly two
    // widths, two fit.
    struct Fit {
        int maxExtent;
        int fit;
    } fits[] = {{0, 0}, {one.cx - 1, 0}, {one.cx, 1}, {2 * one.cx - 1, 1}, {2 * one.cx, 2},
                {2 * one.cx + 1, 2}, {4 * one.cx, 4}};
    // The limits sit one pixel below, on and above a whole number of characters, where an
    // off-by-one comparison would show.
    for (const auto& f : fits) {
        SCOPED_TRACE(f.maxExtent);
        // Starts at -1 so that a call which never writes the count cannot pass for a fit of 0.
        int fit = -1;
        int dx[4];
        SIZE all;
        ASSERT_TRUE(GetTextExtentExPointW(c.dc, u"한한한한", 4, f.maxExtent, &fit, dx, &all));
        EXPECT_EQ(fit, f.fit);
        EXPECT_EQ(dx[0], one.cx);
        // dx holds running totals, not single widths. It and the total size cover the whole string
        // even when the limit lets nothing fit.
        EXPECT_EQ(dx[3], 4 * one.cx);
        EXPECT_EQ(all.cx, 4 * one.cx);
    }
}

TEST(DrawText, CalcRectAgreesWithDrawing) {
    Canvas c(200, 200);
    c.Use(u"윤고딕 550", -16);
    TEXTMETRICW tm;
    GetTextMetricsW(c.dc, &tm);
    const char16_t* s = u"SD카드가 없거나 쓰기 방지가 되어 있어 캡쳐 이미지를 저장할 수 없습니다.";
    struct Case {
        UINT flags;
        int width;
    } cases[] = {{DT_WORDBREAK, 120}, {DT_WORDBREAK | DT_EDITCONTROL, 90}, {0x2051 /* center|wordbreak|edit */, 150}};
    for (const auto& k : cases) {
        // The rectangle starts with no height, so the bottom edge has to come from the call.
        RECT calc{10, 10, 10 + k.width, 10};
        int h = DrawTextW(c.dc, s, -1, &calc, k.flags | DT_CALCRECT);
        EXPECT_EQ(h, calc.bottom - calc.top);
        // The height must be a whole number of text lines.
        EXPECT_EQ(h % tm.tmHeight, 0);
        EXPECT_GE(h / tm.tmHeight, 2) << "the text wraps";
        // The width may shrink to the longest line but must not grow past the limit.
        EXPECT_LE(calc.right - calc.left, k.width);
        c.Clear();
        // Tall enough that nothing is cut off at the bottom, so drawing has to return the same
        // height as measuring did.
        RECT draw{10, 10, 10 + k.width, 200};
        EXPECT_EQ(DrawTextW(c.dc, s, -1, &draw, k.flags), h);
        RECT ink = c.Ink();
        EXPECT_GE(ink.top, calc.top);
        EXPECT_LE(ink.bottom, calc.bottom);
        EXPECT_GE(ink.left, 10);
        EXPECT_LE(ink.right, 10 + k.width);
        // Every line band holds ink.
        for (int line = 0; line < h / tm.tmHeight; ++line) {
            // Looks for one lit pixel in each line's strip and stops at the first. This catches a
            // layout that counts a line without drawing it, which the total height alone would not
            // show.
            bool any = false;
            for (int y = calc.top + line * tm.tmHeight; y < calc.top + (line + 1) * tm.tmHeight && !any; ++y)
                for (int x = 0; x < 200 && !any; ++x) any = GetPixel(c.dc, x, y) != 0;
            EXPECT_TRUE(any) << "line " << line << " flags " << std::hex << k.flags;
        }
    }
}

TEST(DrawText, SingleLineAlignmentAndBreaks) {
    Canvas c(200, 60);
    c.Use(u"윤고딕 550", -14);
    SIZE sz;
    GetTextExtentPoint32W(c.dc, u"확인", 2, &sz);
    // A zero width does no harm here: a single line is not wrapped, and the call widens the
    // rectangle to the text.
    RECT calc{0, 0, 0, 0};
    DrawTextW(c.dc, u"확인", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc.right, sz.cx);
    EXPECT_EQ(calc.bottom, sz.cy);
    // Centred both ways: the ink sits around the rectangle's centre.
    c.Clear();
    RECT r{0, 0, 200, 60};
    DrawTextW(c.dc, u"확인", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT ink = c.Ink();
    // The cell is centred, not the ink, and the space around the glyphs shifts the ink a little,
    // hence the tolerances of 3 and 4 pixels.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 4);
    // Right alignment ends at the right edge.
    c.Clear();
    DrawTextW(c.dc, u"확인", -1, &r, DT_RIGHT | DT_SINGLELINE);
    EXPECT_GE(c.Ink().right, 200 - 3);
    // Line breaks make lines, except with DT_SINGLELINE.
    RECT m{0, 0, 200, 0};
    // The carriage return and line feed together count as one break, so the text has three lines
    // and not four.
    EXPECT_EQ(DrawTextW(c.dc, u"a\r\nb\nc", -1, &m, DT_CALCRECT), 3 * sz.cy);
    // The call before wrote its result into m, so the rectangle is set up again.
    m = RECT{0, 0, 200, 0};
    EXPECT_EQ(DrawTextW(c.dc, u"a\r\nb\nc", -1, &m, DT_CALCRECT | DT_SINGLELINE), sz.cy);
    // "&&" shows one ampersand; DT_NOPREFIX shows both.
    RECT p1{0, 0, 200, 0}, p2{0, 0, 200, 0};
    DrawTextW(c.dc, u"A&&B", -1, &p1, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(c.dc, u"A&&B", -1, &p2, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_LT(p1.right, p2.right);
    // End ellipsis keeps the line inside the rectangle.
    RECT e{0, 0, 60, 0};
    DrawTextW(c.dc, u"아주 긴 파일 이름입니다.jpg", -1, &e, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(e.right, 60);
    // The lower bound makes sure that some text is left and the line was not simply emptied to
    // fit.
    EXPECT_GT(e.right, 20);
}

TEST(DrawText, EditControlDropsPartialLastLine) {
    Canvas c(100, 100);
    c.Use(u"윤고딕 550", -16);
    TEXTMETRICW tm;
    GetTextMetricsW(c.dc, &tm);
    // One and a half lines high: with a cell of 20 pixels that is 30, so the second line would
    // show only its upper half.
    RECT r{0, 0, 100, tm.tmHeight + tm.tmHeight / 2};
    c.Clear();
    DrawTextW(c.dc, u"첫째 줄\n둘째 줄", -1, &r, DT_EDITCONTROL);
    EXPECT_LE(c.Ink().bottom, tm.tmHeight);
    // Ink from the first drawing would otherwise count in the second measurement.
    c.Clear();
    DrawTextW(c.dc, u"첫째 줄\n둘째 줄", -1, &r, 0);
    EXPECT_GT(c.Ink().bottom, tm.tmHeight) << "without it the second line shows, clipped";
}

TEST(Fonts, AddAndRemoveFontResource) {
    namespace fs = std::filesystem;
    // The leading backslash of a device path stands for the device root, so files placed here are
    // found under \ResidentFlash below.
    fs::path dir = fs::path(wce::DeviceRoot()) / "ResidentFlash";
    fs::create_directories(dir);
    // The copy's file name has nothing to do with the font in it. The checks below find it by the
    // family names stored inside, in English and in Korean. Overwriting lets the test run again on
    // the same directory.
    fs::copy_file("/usr/share/fonts/truetype/nanum/NanumMyeongjo.ttf", dir / "YGO550.TTF",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(AddFontResourceW(u"\\ResidentFlash\\YGO550.TTF"), 1);
    EXPECT_EQ(FaceFile(u"NanumMyeongjo", 400), (dir / "YGO550.TTF").string());
    EXPECT_EQ(FaceFile(u"나눔명조", 400), (dir / "YGO550.TTF").string());
    EXPECT_TRUE(RemoveFontResourceW(u"\\ResidentFlash\\YGO550.TTF"));
    // Once its file is removed, the name falls back to the default face, and a second removal has
    // nothing left to remove.
    EXPECT_EQ(FaceFile(u"NanumMyeongjo", 400), "/usr/share/fonts/truetype/nanum/NanumGothic.ttf");
    EXPECT_FALSE(RemoveFontResourceW(u"\\ResidentFlash\\YGO550.TTF"));
    EXPECT_EQ(AddFontResourceW(u"\\ResidentFlash\\missing.ttf"), 0);
    // A file that is not a font is refused.
    { std::FILE* f = std::fopen((dir / "bad.ttf").c_str(), "wb"); std::fputs("not a font", f); std::fclose(f); }
    // The file exists this time, so the refusal must come from its content.
    EXPECT_EQ(AddFontResourceW(u"\\ResidentFlash\\bad.ttf"), 0);
}

}  // namespace

// Every size is drawn from the process's one face of its font file: the sizes keep their own
// metrics whichever was used last, also when two threads draw at once, and the file is mapped once
// while they live.
TEST(Fonts, SizesShareOneFaceAndKeepTheirOwnMetrics) {
    const int heights[] = {-11, -13, -16, -22, -32, -48};
    std::vector<SIZE> alone;
    for (int h : heights) {
        // The canvas dies at the end of each pass, so each reference size is measured with no
        // other font of this test alive.
        Canvas c(10, 10);
        c.Use(u"윤고딕 550", h);
        SIZE sz{};
        ASSERT_TRUE(GetTextExtentPoint32W(c.dc, u"가나 Ag", 5, &sz));
        alone.push_back(sz);
    }
    for (std::size_t i = 1; i < alone.size(); ++i) EXPECT_GT(alone[i].cx, alone[i - 1].cx);

    // Runs in two threads at once. Each makes its own canvases and writes to its own list of
    // failures, while heights and alone are only read, so what the threads share is the font code
    // under test.
    auto measure = [&](std::size_t first, std::vector<int>* wrong) {
        std::vector<std::unique_ptr<Canvas>> canvases;
        for (std::size_t i = 0; i < std::size(heights); ++i) {
            canvases.push_back(std::make_unique<Canvas>(10, 10));
            canvases.back()->Use(u"윤고딕 550", heights[i]);
        }
        for (int round = 0; round < 50; ++round)
            for (std::size_t k = 0; k < canvases.size(); ++k) {
                // The order of sizes shifts by one each round, and the two threads start three
                // places apart: with first 3, round 1 and k 2 the index is 6 % 6 = 0. A size is
                // therefore measured right after a different one.
                const std::size_t i = (first + k + static_cast<std::size_t>(round)) % canvases.size();
                // A glyph no size has measured yet loads it at this size.
                const char16_t text[] = {static_cast<char16_t>(u'가' + round * 7 + static_cast<int>(i)), u'A', 0};
                SIZE sz{}, ref{};
                GetTextExtentPoint32W(canvases[i]->dc, u"가나 Ag", 5, &sz);
                if (sz.cx != alone[i].cx || sz.cy != alone[i].cy) wrong->push_back(heights[i]);
                GetTextExtentPoint32W(canvases[i]->dc, text, 2, &ref);
                // Only the height is compared, since no reference width was measured for this
                // text.
                if (ref.cy != alone[i].cy) wrong->push_back(heights[i]);
            }
    };
    std::vector<int> wrongA, wrongB;
    std::thread a(measure, 0, &wrongA), b(measure, 3, &wrongB);
    // Both threads must end before their lists are read.
    a.join();
    b.join();
    // The message is evaluated only when the check fails, so wrongA[0] is not read from an empty
    // list.
    EXPECT_TRUE(wrongA.empty()) << wrongA.size() << " wrong measures, first at height " << wrongA[0];
    EXPECT_TRUE(wrongB.empty()) << wrongB.size() << " wrong measures, first at height " << wrongB[0];

    // Fonts of every size alive and drawn: their file is open once, and read, not mapped (a program
    // holds none of its pages).
    std::vector<std::unique_ptr<Canvas>> alive;
    for (int h : heights) {
        // These canvases stay alive until the end of the test, so the counts below are taken while
        // the fonts are in use.
        alive.push_back(std::make_unique<Canvas>(10, 10));
        alive.back()->Use(u"윤고딕 550", h);
        SIZE sz{};
        GetTextExtentPoint32W(alive.back()->dc, u"가", 1, &sz);
    }
    int mappings = 0;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    ASSERT_NE(maps, nullptr);
    char line[1024];
    // A mapped file appears in this list with its full path, and the leading slash ties the match
    // to the start of the file name.
    while (std::fgets(line, sizeof line, maps))
        if (std::strstr(line, "/NanumGothic.ttf")) ++mappings;
    std::fclose(maps);
    EXPECT_EQ(mappings, 0);
    int opened = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(e.path(), ec);
        if (!ec && target.filename() == "NanumGothic.ttf") ++opened;
    }
    // Six sizes are alive, but the file must have exactly one descriptor: none would mean it was
    // closed, more that sizes opened it separately.
    EXPECT_EQ(opened, 1);
}
