// The picture viewer's rules as plain functions: the mode of a command line, fitting a picture to the
// screen, the album's cells, thumbnail rectangles and moves, the slide show's tables, the option
// tables, and the folder browser's listing and information rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/find.h"
#include "platform/core/types.h"

namespace photino {

// ---- start-up ----
enum class Mode { Normal, SlideShow };
// "SlideShow" and "GPS_RUNNING" exactly (case counts) choose the slide show; anything else is normal.
Mode ModeFromCommandLine(const char16_t* line);

// ---- fitting (full view and slide show) ----
inline constexpr int kScreenW = 800, kScreenH = 480;
struct Fit {
    int fitMode = 0;  // 0 natural size, 1 scaled, 2 scaled as turned by 90 degrees
    RECT rc{};        // where the picture goes (left, top, right, bottom)
};
// FitToScreen's rule on a picture's width and height.
Fit FitToScreen(int w, int h);
// The centred place of a w x h picture on the screen: larger ones scaled by the ratio w / h, smaller
// ones at their size.
RECT PlaceOnScreen(int w, int h);

// A name the viewer lists: its last three characters, lower-cased, are bmp, jpg or png.
bool IsPictureName(const char16_t* name);
// A find record the picture scan takes as a file (not ".", "..", a folder, a mounted store unless it
// carries the system attribute, nor "Recycled"), whatever its extension.
bool IsFileEntry(const WIN32_FIND_DATA& fd);
// The last three characters of a name, lower-cased (empty for shorter names).
std::u16string LastThree(const char16_t* name);

// ---- the album ----
inline constexpr int kCellW = 167, kCellH = 104;
inline constexpr int kColumns = 4, kPerPage = 12;
// Pictures of more than this many pixels wait for the thumbnail loader's second pass.
inline constexpr std::uint64_t kLargePixels = 5039999;
RECT CellRect(int cell);
// The visible cell (of `visible`, at most 12) under a point; -1 for none.
int CellAt(int x, int y, int visible);
// Where a w x h picture's thumbnail goes in its 167 x 104 cell.
RECT ThumbRect(int w, int h);
// The page slide's offsets (20 entries; the slide uses 0-18, the row scroll 10-18).
extern const std::array<int, 20> kSlideTable;

struct Album {
    int count = 0;
    int selected = -1;
    int firstOnPage = 0;
};
enum class Scroll { None, RowBack, RowForward, PageBack, PageForward };
struct Move {
    bool changed = false;  // selection or page moved: the page is drawn again
    Scroll scroll = Scroll::None;
    int focusButton = -1;  // the focus goes to this button (0-9) instead
};
Move MoveLeft(Album& a);
Move MoveRight(Album& a);
Move RowUp(Album& a);
Move RowDown(Album& a);
Move PreviousItem(Album& a);
Move NextItem(Album& a);
Move PreviousPage(Album& a);
Move NextPage(Album& a);
// A release after a press in the album: -1 previous page (more than 80 px below), 1 next page (more
// than 80 px above), 0 a tap.
int Swipe(int pressY, int releaseY);

// ---- the slide show ----
// Periods of 100 ms a picture stays: 0 -> 30, 1 -> 50, 2 -> 70, any other value -> 30.
int SlidePeriods(DWORD slideShowTime);
// The transition's step limit: fade 255 (an alpha), push 35, mosaic 240, none 0.
int StepLimit(DWORD effect);
extern const std::array<int, 35> kPushTable;
// The fade's constant alphas: v += 25.5 from 0 until it reaches 255.
std::vector<int> FadeAlphas();
inline constexpr int kTiles = 240;  // 20 x 12 tiles of 40 x 40
RECT TileRect(int tile);
// The mosaic order: 0..239 shuffled by swapping entry i with rand() % 240 after srand(seed).
void MosaicOrder(unsigned seed, int order[kTiles]);
struct TileOp {
    int tile;
    int alpha;  // 0-255 blended with this constant alpha; -1 copied whole
};
// What mosaic step k (0-239) does, in order.
std::vector<TileOp> MosaicStep(const int order[kTiles], int k);

// ---- settings ----
struct OptionRow {
    const char16_t* label;
    const char16_t* values[5];  // slots after the last value hold " "
    DWORD last;
    const char16_t* valueName;  // its registry value
};
extern const OptionRow kOptionRows[4];
// A stored option brought into its row's range (the registry is outside input).
DWORD ClampOption(int row, DWORD value);

// ---- the folder browser ----
enum FilterMode : int { FILTER_ALL = 0, FILTER_VIDEO = 1, FILTER_AUDIO = 2, FILTER_PICTURE = 3, FILTER_TEXT = 4 };
inline constexpr DWORD kTypeFolder = 0;
// The type code of a file by its (lower-case, three-letter) extension: avi 1, wmv 2, mpg 3, asf 4,
// ts 8, mp3 9, wma 10, jpg 13, png 14, bmp 16, txt 19, exe 20, com 21, any other 22.
DWORD TypeCode(const std::u16string& ext);
// Whether a file of that extension is listed in the filter mode.
bool KeptByFilter(int filterMode, const std::u16string& ext);
// Whether a folder entry is listed in the folder being scanned (its path lower-cased, "\" at the
// root): at the root only names beginning with "sdmmc" or "usb dis"; in "\sdmmc\" not the
// navigation data folders.
bool FolderListed(const std::u16string& folderLower, const char16_t* name);
// An entry the browser takes as a folder: a directory or a mounted store without the system attribute.
bool IsFolderEntry(DWORD attributes);
// The size part of the information line: "%.1f GB / ", "%.1f MB / ", "%d Byte / " or "%.1f KB / ".
std::u16string SizeText(std::uint64_t size);
// The whole information line of an entry (upper-cased): size, extension and time, or the folder's.
std::u16string InfoLine(const WIN32_FIND_DATA& fd, bool folder);
// The path as shown ("＼" at the root, else "＼" + each part, no trailing separator) and as a device
// folder ("\" + each part + "\").
std::u16string DisplayPath(const std::vector<std::u16string>& parts);
std::u16string FolderPath(const std::vector<std::u16string>& parts);
// SetStartPath's split of a folder into parts (element 0 is "\").
std::vector<std::u16string> SplitStartPath(const std::u16string& folder);

}  // namespace photino
