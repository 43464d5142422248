// The picture viewer's rules: mode, fitting, album geometry and moves, slide-show tables, option
// tables and the folder browser's listing and information line.
#include "players/picture/PhotinoLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/clock.h"
#include "platform/core/files.h"

namespace photino {

namespace {

// Holds the viewer's decisions as functions that compute and return, without drawing or touching
// files. Picture sizes go in and rectangles come out. The album moves change the Album passed in
// and return a Move that tells the caller whether to redraw, scroll or hand the focus to a button.
// The slide show's offset tables are filled once at start-up, while fade and mosaic steps are
// worked out per call. Apart from the C random sequence that MosaicOrder reseeds, no state is kept
// between calls. The folder browser's path functions share one form, a list of parts whose element
// 0 is the root.
std::u16string Lower(std::u16string s) {
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

std::u16string Widen(const char* s) {
    std::u16string out;
    // Going through unsigned char keeps bytes above 127 from being sign-extended into wrong UTF-16
    // units.
    for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

// A null first string matches nothing. The loop stops at the first difference or at the end of a,
// so the final test holds only when both strings end together.
bool Same(const char16_t* a, const char16_t* b) {
    if (!a) return false;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

RECT Rect(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

// Step 3 of the fit: the ratio r against the screen's.
RECT FitByRatio(double r) {
    if (r >= static_cast<double>(kScreenW) / kScreenH) {
        const int height = static_cast<int>(kScreenW / r);
        return Rect(0, static_cast<int>((kScreenH - height) * 0.5), kScreenW, height);
    }
    const int width = static_cast<int>(r * kScreenH);
    return Rect(static_cast<int>((kScreenW - width) * 0.5), 0, width, kScreenH);
}

}  // namespace

Mode ModeFromCommandLine(const char16_t* line) {
    if (Same(line, u"SlideShow") || Same(line, u"GPS_RUNNING")) return Mode::SlideShow;
    return Mode::Normal;
}

Fit FitToScreen(int w, int h) {
    Fit f;
    // An unknown size keeps the defaults: mode 0 and an empty rectangle.
    if (w <= 0 || h <= 0) return f;
    if (w <= kScreenW && h <= kScreenH) {
        f.rc = RECT{0, 0, w, h};
        return f;
    }
    double r;
    if (w >= h) {
        r = static_cast<double>(w) / h;
        f.fitMode = 1;
    } else {
        // The ratio is inverted because the rectangle is for the picture after its quarter turn. A
        // 1200 x 1600 picture gives 4/3 and so 80..720 across the full height, where PlaceOnScreen
        // keeps it upright and only 360 wide.
        r = static_cast<double>(h) / w;
        f.fitMode = 2;
    }
    f.rc = FitByRatio(r);
    return f;
}

RECT PlaceOnScreen(int w, int h) {
    if (w <= 0 || h <= 0) return RECT{};
    if (w <= kScreenW && h <= kScreenH)
        return Rect(static_cast<int>((kScreenW - w) * 0.5), static_cast<int>((kScreenH - h) * 0.5), w, h);
    return FitByRatio(static_cast<double>(w) / h);
}

std::u16string LastThree(const char16_t* name) {
    std::u16string n = name ? std::u16string(name) : std::u16string();
    // No dot is looked for, only the last three characters: "a.JPG" gives "jpg", but "a.jpeg"
    // gives "peg" and is not a picture name.
    if (n.size() < 3) return {};
    return Lower(n.substr(n.size() - 3));
}

bool IsPictureName(const char16_t* name) {
    const std::u16string ext = LastThree(name);
    return ext == u"bmp" || ext == u"jpg" || ext == u"png";
}

bool IsFileEntry(const WIN32_FIND_DATA& fd) {
    if (Same(fd.cFileName, u".") || Same(fd.cFileName, u"..")) return false;
    const DWORD a = fd.dwFileAttributes;
    // This is the exact opposite of IsFolderEntry, so the two must change together or an entry
    // could count as both or as neither.
    if ((a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY)) && !(a & FILE_ATTRIBUTE_SYSTEM)) return false;
    return !Same(fd.cFileName, u"Recycled");
}

// ---- the album ----

RECT CellRect(int cell) {
    // Cells are numbered row by row. Cell 6 is column 2, row 1, so its corner is at 17 + 348 = 365
    // and 66 + 116 = 182.
    const int col = cell % kColumns, row = cell / kColumns;
    return Rect(17 + 174 * col, 66 + 116 * row, kCellW, kCellH);
}

int CellAt(int x, int y, int visible) {
    for (int i = 0; i < std::min(visible, kPerPage); ++i) {
        const RECT r = CellRect(i);
        // Right and bottom edges are exclusive. The gaps of 7 pixels between columns and 12
        // between rows belong to no cell, so a tap there gives -1.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
    }
    return -1;
}

RECT ThumbRect(int w, int h) {
    // With no known size the whole cell is used, which also avoids dividing by zero.
    if (w <= 0 || h <= 0) return RECT{0, 0, kCellW, kCellH};
    const double r = static_cast<double>(w) / h;
    if (r >= static_cast<double>(kCellW) / kCellH) {
        const int height = static_cast<int>(kCellW / r);
        return Rect(0, static_cast<int>((kCellH - height) * 0.5), kCellW, height);
    }
    // A 4:3 picture is narrower than the cell's ratio of about 1.606, so it gets 138 x 104 with
    // its left at 14. Small pictures are enlarged by the same rule.
    const int width = static_cast<int>(r * kCellH);
    return Rect(static_cast<int>((kCellW - width) * 0.5), 0, width, kCellH);
}

const std::array<int, 20> kSlideTable = [] {
    std::array<int, 20> t{};
    // A quarter sine wave: large steps first, then ever smaller ones, from 0 at k = 0 through 241
    // at k = 10 to 335 at k = 19.
    for (int k = 0; k < 20; ++k) t[k] = std::min(335, static_cast<int>(336 * std::sin(0.08 * k)));
    return t;
}();

namespace {
bool FirstColumn(const Album& a) { return (a.selected - a.firstOnPage) % kColumns == 0; }
// After a step back: a selection above the page scrolls it back by a row.
Scroll BackIfLeft(Album& a) {
    if (a.selected >= a.firstOnPage) return Scroll::None;
    // One row is enough because the callers step back by at most kColumns pictures.
    a.firstOnPage -= kColumns;
    return Scroll::RowBack;
}
// After a step on: a selection below the page scrolls it on by a row.
Scroll OnIfLeft(Album& a) {
    if (a.selected < a.firstOnPage + kPerPage) return Scroll::None;
    a.firstOnPage += kColumns;
    return Scroll::RowForward;
}
// Leaves changed false, so handing the focus to a button does not ask for a redraw.
Move FocusTo(int button) {
    Move m;
    m.focusButton = button;
    return m;
}
// The page rule: a selection outside the first half of the new page goes to its first picture.
void KeepOnPage(Album& a) {
    if (a.selected < a.firstOnPage || a.selected >= a.firstOnPage + 6) a.selected = a.firstOnPage;
}
}  // namespace

Move MoveLeft(Album& a) {
    // The left edge of the grid passes the focus on instead of wrapping into the row above;
    // PreviousItem is the move that crosses rows.
    if (FirstColumn(a)) return FocusTo(0);
    --a.selected;
    return Move{true, BackIfLeft(a), -1};
}

Move MoveRight(Album& a) {
    // The last picture counts as a right edge even when its row is not full.
    if ((a.selected - a.firstOnPage) % kColumns == kColumns - 1 || a.selected == a.count - 1) return FocusTo(1);
    ++a.selected;
    return Move{true, OnIfLeft(a), -1};
}

Move RowUp(Album& a) {
    if (a.selected - kColumns < 0) return Move{};
    a.selected -= kColumns;
    return Move{true, BackIfLeft(a), -1};
}

Move RowDown(Album& a) {
    if (a.selected + 1 >= a.count) return Move{};
    // With no picture directly below, the last one is taken. With 14 pictures, 11 goes to 13, and
    // a page starting at 0 then scrolls on to start at 4.
    a.selected = std::min(a.selected + kColumns, a.count - 1);
    return Move{true, OnIfLeft(a), -1};
}

Move PreviousItem(Album& a) {
    if (a.selected <= 0) return FocusTo(0);
    --a.selected;
    return Move{true, BackIfLeft(a), -1};
}

Move NextItem(Album& a) {
    // Also covers an empty album, where selected is -1 and count 0.
    if (a.selected + 1 >= a.count) return FocusTo(1);
    ++a.selected;
    return Move{true, OnIfLeft(a), -1};
}

Move PreviousPage(Album& a) {
    if (a.count < kPerPage + 1) return Move{};
    a.firstOnPage -= kPerPage;
    // Going back past the start wraps to the last page. Using count - 1 avoids an empty page on
    // exact multiples: 24 pictures give 12, and 30 give 24.
    if (a.firstOnPage < 0) a.firstOnPage = (a.count - 1) / kPerPage * kPerPage;
    KeepOnPage(a);
    return Move{true, Scroll::PageBack, -1};
}

Move NextPage(Album& a) {
    if (a.count < kPerPage + 1) return Move{};
    a.firstOnPage += kPerPage;
    if (a.firstOnPage >= a.count) {
        a.firstOnPage = 0;
        // Picture 0 lies in the first half of the page, so KeepOnPage leaves it alone.
        a.selected = 0;
    }
    KeepOnPage(a);
    return Move{true, Scroll::PageForward, -1};
}

int Swipe(int pressY, int releaseY) {
    if (pressY + 80 < releaseY) return -1;
    if (releaseY + 80 < pressY) return 1;
    return 0;
}

// ---- the slide show ----

int SlidePeriods(DWORD t) {
    switch (t) {
    case 1: return 50;
    case 2: return 70;
    default: return 30;
    }
}

int StepLimit(DWORD effect) {
    switch (effect) {
    case 1: return 255;
    case 2: return 35;
    case 3: return kTiles;
    default: return 0;
    }
}

const std::array<int, 35> kPushTable = [] {
    std::array<int, 35> t{};
    // The sine part slows down towards 795 at i = 31; the three fixed entries after it carry the
    // push on to 799, the screen's last column.
    for (int i = 0; i < 32; ++i) t[i] = std::min(796, static_cast<int>(796 * std::sin(0.05 * i)));
    t[32] = 797;
    t[33] = 798;
    t[34] = 799;
    return t;
}();

std::vector<int> FadeAlphas() {
    std::vector<int> out;
    double v = 0;
    // The sum stays in a double so that the halves are not lost: 25, 51, 76, 102 and so on,
    // reaching exactly 255 at the tenth entry, which ends the loop.
    for (int i = 0; i < 255;) {
        v += 25.5;
        i = static_cast<int>(v);
        out.push_back(i);
    }
    return out;
}

// Tiles run row by row, 20 to a row: tile 45 is at x = 200, y = 80.
RECT TileRect(int tile) { return Rect((tile % 20) * 40, (tile / 20) * 40, 40, 40); }

void MosaicOrder(unsigned seed, int order[kTiles]) {
    for (int i = 0; i < kTiles; ++i) order[i] = i;
    std::srand(seed);
    // Swapping keeps each tile in the order exactly once, whatever the seed.
    for (int i = 0; i < kTiles; ++i) std::swap(order[i], order[std::rand() % kTiles]);
}

std::vector<TileOp> MosaicStep(const int order[kTiles], int k) {
    std::vector<TileOp> ops;
    if (k <= 0) {
        ops.push_back({order[0], 0xC0});
    } else if (k >= kTiles - 1) {
        ops.push_back({order[kTiles - 1], -1});
    } else {
        // The ten newest tiles are blended together, each stronger the earlier it came up. At k =
        // 20, order[20] has alpha 0 and order[11] has 229, while order[10] is copied whole. The k
        // - i test stops early steps from reading before the array.
        for (int i = 0; i < 10 && k - i >= 0; ++i) ops.push_back({order[k - i], static_cast<int>(25.5 * i)});
        if (k - 10 > 0) ops.push_back({order[k - 10], -1});
    }
    return ops;
}

// ---- settings ----

const OptionRow kOptionRows[4] = {
    {u"슬라이드쇼", {u"3초", u"5초", u"7초", u" ", u" "}, 2, u"Slide Show Time"},
    {u"이미지비율", {u"원본비율유지", u"화면 채우기", u" ", u" ", u" "}, 1, u"Display Ratio"},
    {u"세로 이미지 회전", {u"원본 유지", u"90도 회전", u"270도 회전", u" ", u" "}, 2, u"Image Rotate"},
    {u"슬라이드쇼 효과", {u"효과 없음", u"투명 전환", u"밀어내기", u"모자이크", u" "}, 3, u"Slide Show Effect"},
};

DWORD ClampOption(int row, DWORD value) {
    if (row < 0 || row > 3) return 0;
    // Unsigned comparison also catches huge values: 9 in row 0 becomes 2. This keeps lookups off
    // the blank slots of values.
    return std::min(value, kOptionRows[row].last);
}

// ---- the folder browser ----

DWORD TypeCode(const std::u16string& ext) {
    static const struct {
        const char16_t* ext;
        DWORD code;
    } kCodes[] = {{u"avi", 1}, {u"wmv", 2}, {u"mpg", 3},  {u"asf", 4},  {u"ts", 8},   {u"mp3", 9}, {u"wma", 10},
                  {u"jpg", 13}, {u"png", 14}, {u"bmp", 16}, {u"txt", 19}, {u"exe", 20}, {u"com", 21}};
    for (const auto& c : kCodes)
        if (ext == c.ext) return c.code;
    return 22;
}

bool KeptByFilter(int mode, const std::u16string& e) {
    switch (mode) {
    case FILTER_ALL: return e != u"lnk";
    case FILTER_VIDEO: return e == u"avi" || e == u"wmv" || e == u"asf" || e == u"ts" || e == u"mpg";
    case FILTER_AUDIO: return e == u"mp3" || e == u"wma";
    case FILTER_PICTURE: return e == u"jpg" || e == u"png" || e == u"bmp";
    case FILTER_TEXT: return e == u"txt";
    default: return false;
    }
}

bool IsFolderEntry(DWORD a) {
    return (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY)) && !(a & FILE_ATTRIBUTE_SYSTEM);
}

bool FolderListed(const std::u16string& folderLower, const char16_t* name) {
    const std::u16string n = Lower(name ? name : u"");
    // rfind with position 0 tests only the beginning of the name.
    if (folderLower == u"\\") return n.rfind(u"sdmmc", 0) == 0 || n.rfind(u"usb dis", 0) == 0;
    // Only this exact path, with its closing separator, hides folders; the same names deeper down
    // are listed.
    if (folderLower == u"\\sdmmc\\") return n != u"tarvo" && n != u"tarvodata" && n != u"mapdata";
    return true;
}

std::u16string SizeText(std::uint64_t size) {
    char buf[64];
    // The limits are strict: 1024 bytes shows as "1024 Byte / ", and exactly 1048576 bytes as
    // "1024.0 KB / ".
    if (size > 1073741824ull)
        std::snprintf(buf, sizeof buf, "%.1f GB / ", static_cast<double>(size) / 1073741824.0);
    else if (size > 1048576ull)
        std::snprintf(buf, sizeof buf, "%.1f MB / ", static_cast<double>(size) / 1048576.0);
    else if (size < 1025)
        std::snprintf(buf, sizeof buf, "%d Byte / ", static_cast<int>(size));
    else
        std::snprintf(buf, sizeof buf, "%.1f KB / ", static_cast<double>(size) / 1024.0);
    return Widen(buf);
}

std::u16string InfoLine(const WIN32_FIND_DATA& fd, bool folder) {
    std::u16string text;
    if (folder) {
        text = u"\uD3F4\uB354";  // "폴더"
    } else {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        const std::uint64_t size = static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32 | fd.nFileSizeLow;
        text = SizeText(size);
        const std::u16string name(fd.cFileName);
        const std::size_t dot = name.rfind(u'.');
        if (dot != std::u16string::npos) text += name.substr(dot + 1);
        text += u" / ";
    }
    // The time must be made local first, because FileTimeToSystemTime applies no time zone.
    FILETIME local{};
    SYSTEMTIME st{};
    ::FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local);
    ::FileTimeToSystemTime(&local, &st);
    char buf[64];
    std::snprintf(buf, sizeof buf, "\r\n%02d/%02d/%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    text += Widen(buf);
    // Runs last so that unit, extension and size change together: "1.5 KB / jpg / " becomes "1.5
    // KB / JPG / ". Korean letters are untouched.
    for (auto& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

std::u16string DisplayPath(const std::vector<std::u16string>& parts) {
    std::u16string out = u"\uFF3C";
    // Starts at 1 because the root is already written; {"\", "SDMMC", "a"} shows two separators,
    // none at the end.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (i > 1) out += u"\uFF3C";
        out += parts[i];
    }
    return out;
}

std::u16string FolderPath(const std::vector<std::u16string>& parts) {
    std::u16string out = u"\\";
    for (std::size_t i = 1; i < parts.size(); ++i) out += parts[i] + u"\\";
    return out;
}

std::vector<std::u16string> SplitStartPath(const std::u16string& folder) {
    std::vector<std::u16string> parts;
    if (folder.empty()) return parts;
    std::u16string f = folder;
    if (f[0] == u'\\') f.erase(0, 1);
    // The closing separator makes the loop below push the last part too. "\SDMMC\Photo" gives "\",
    // "SDMMC", "Photo", and "\" alone gives just the root.
    if (f.empty() || f.back() != u'\\') f += u'\\';
    parts.push_back(u"\\");
    std::size_t start = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != u'\\') continue;
        if (i > start) parts.push_back(f.substr(start, i - start));  // empty parts of doubled separators are dropped
        start = i + 1;
    }
    return parts;
}

}  // namespace photino
