// The shared drawing resources: the image table, the font selector, the skin font, the brushes,
// the text helpers, and the program's global objects in their construction order.
#pragma once

#include <map>
#include <string>

#include "platform/core/types.h"
#include "platform/gdi/gdi.h"
#include "vehiclelog/app/PngImage.h"
#include "vehiclelog/data/refstring.h"
#include "vehiclelog/data/settings.h"
#include "vehiclelog/data/stores.h"
#include "vehiclelog/data/texttable.h"

inline constexpr int kImageCount = 356;
inline constexpr const char16_t* kResFolder = u"\\ResidentFlash\\OdolinePlus\\RES\\";
inline constexpr const char16_t* kSkinFace = u"윤고딕 550";
// The edit boxes' font size (g_hDefaultFont), and the room the edit window keeps beside its text.
inline constexpr int kEditFontSize = 17;
inline constexpr int kEditTextMargin = 4;

class CImageTable {
public:
    CImageTable() = default;
    virtual ~CImageTable() = default;
    CImageTable(const CImageTable&) = delete;
    CImageTable& operator=(const CImageTable&) = delete;

    // Names the 356 files in index order; each is decoded when its picture is first drawn or
    // measured (one the program never shows takes no memory), and one that does not load leaves
    // its holder empty.
    int Load(const char16_t* folder = kResFolder);
    void Release();
    // Drops picture n's decoded data (decoded again when next drawn): for pictures drawn once.
    void Unload(int n);
    // What the pictures keep: their renderings at drawn sizes, and how many are decoded.
    std::size_t RenderingBytes() const;
    int DecodedCount() const;
    const CPngImage& Get(int n) const;
    // Image n at (x, y), scaled to width x height (-1: its own size); nothing for n out of range.
    void Draw(int n, HDC hdc, int x, int y, int width = -1, int height = -1) const;
    void DrawPart(int n, HDC hdc, const RECT& dst, const RECT& src) const;
    // The file name of image n below the resource folder ("02\\today.png"), empty out of range.
    static std::u16string FileName(int n);

private:
    CPngImage m_images[kImageCount];
};

// A font of cell height size + 4 in the skin face.
HFONT CreateSkinFont(const char16_t* face, int size, int weight);

// Selects the skin font of a size into a DC and puts the previous font back. The fonts are kept
// once made (one per size, deleted at exit): making a font loads its face, which a paint of many
// labels cannot afford for each one.
class CFontSelector {
public:
    CFontSelector() = default;
    virtual ~CFontSelector();
    CFontSelector(const CFontSelector&) = delete;
    CFontSelector& operator=(const CFontSelector&) = delete;

    void Select(HDC hdc, int size);
    void Restore(HDC hdc);
    // Deletes the kept fonts (at exit).
    void Clear();

private:
    HFONT m_hFont = nullptr;  // the font selected now, none after Restore
    HGDIOBJ m_hOld = nullptr;
    std::map<int, HFONT> m_fonts;
};

// Global objects, constructed in this order before the main function (the stores come from
// vehiclelog/data).
extern CTextTable g_TextTable;
extern CImageTable g_ImageTable;
extern CFontSelector g_FontSelector;
extern CSettingData g_SettingData;
extern CMileData g_MileData;
extern CIData g_IData;
extern CCDataList g_CDataList;
extern CFDataList g_FDataList;
extern CRDataList g_RDataList;
extern CMDataList g_MDataList;
extern UINT g_uInputPanelMsg;
extern HBRUSH g_hWhiteBrush;
extern HBRUSH g_hGrayBrush;
extern HFONT g_hDefaultFont;
extern HINSTANCE g_hInstance;
extern SYSTEMTIME g_stLocalTime;
// Set once the minute timers have been aligned to the full minute (program-wide).
extern bool g_bClockAligned;

void ReleaseGdiGlobals();
// Today as yyyymmdd from g_stLocalTime.
std::uint32_t TodayDate();
// The current mileage as the pages read it: a negative (unset) mileage is 0.
std::uint32_t CurrentMileage();

// ---- text helpers (all single-line, vertically centred) ----
inline const CRefString& Text(int n) { return g_TextTable.GetText(n); }
// Text n in (x, y, x + w, y + h) with the DC's font and colour.
void DrawTextCentered(int n, HDC hdc, int x, int y, int w, int h);
void DrawTextLeft(int n, HDC hdc, int x, int y, int w, int h);
void DrawTextRight(int n, HDC hdc, int x, int y, int w, int h);
// A string in a rectangle with DrawText's format; the font size and colour are selected around it
// when size is above 0. A single line (without an ellipsis) that is wider than the rectangle at that
// size is drawn at the largest smaller size at which it fits (FittingSize), so it is never cut.
void DrawStr(HDC hdc, const std::u16string& s, const RECT& rc, UINT format, int size = 0, COLORREF colour = 0);
// The skin font size at which s fits in width pixels on one line: size when it fits there, else the
// largest smaller one, down to kMinFittingSize (where a longer text is cut).
inline constexpr int kMinFittingSize = 10;
int FittingSize(HDC hdc, const std::u16string& s, int width, int size);
// Text n with a font size and colour, left-aligned or centred.
void DrawTextAt(HDC hdc, int n, const RECT& rc, UINT format, int size, COLORREF colour);
// "%d" of v with thousands separators (4 to 12 characters get them).
std::u16string Grouped(long long v);
// "%d년 %02d월 %02d일" of a date yyyymmdd.
std::u16string LongDate(std::uint32_t date);
// "%4d.%02d.%02d" of a date yyyymmdd.
std::u16string DottedDate(std::uint32_t date);
// The name of a maintenance item code: text 90 + c (0-12), 89 + c (13-17), 107 (99); an unknown
// code gives text 107 as well (the table has no name for it).
int ItemTextNumber(int code);
// The item name as the record pages draw it: without its last three characters, except code 99.
std::u16string ShortItemName(int code);
inline RECT Rc(int l, int t, int r, int b) { return RECT{l, t, r, b}; }
inline RECT RcWH(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }
