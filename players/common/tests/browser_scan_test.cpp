// The browser's scan rules for both players: kinds by extension, hidden and admitted folders, a scan
// of a card made in the test, the information line and the counters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/pathmap.h"
#include "players/common/BrowserScan.h"

namespace fs = std::filesystem;

namespace {

// Pins down the scan rules from the smallest helper to a whole folder scan. The first tests feed
// fixed tables to the fb functions for extensions, folder names, paths, information lines and
// counters, and one measures real fonts. The last two share a card directory that the fixture
// builds and mounts once, then compare complete listings, so they cover filtering, sorting and
// kinds together. Whether the file system can store the system attribute is found out during
// set-up and changes the expected listings.
TEST(BrowserScan, KindsByExtension) {
    struct Case {
        int filter;
        FileExtRule rule;
        const char16_t* name;
        // The kind expected from ClassifyFile; -1 means the filter does not take the file. The
        // filter value 7 gets -1 even for a.avi.
        int kind;
    } cases[] = {
        // Video: the text after the last dot, compared in lower case.
        {FB_FILTER_VIDEO, FileExtRule::AfterLastDot, u"clip.MKV", FB_KIND_VIDEO},
        {FB_FILTER_VIDEO, FileExtRule::AfterLastDot, u"a.b.mp4", FB_KIND_VIDEO},
        {FB_FILTER_VIDEO, FileExtRule::AfterLastDot, u"x.mpg", FB_KIND_VIDEO},
        {FB_FILTER_VIDEO, FileExtRule::AfterLastDot, u"clip.wmv", -1},
        {FB_FILTER_VIDEO, FileExtRule::AfterLastDot, u"movie.smi", -1},
        {FB_FILTER_VIDEO, FileExtRule::AfterLastDot, u"xavi", -1},
        {FB_FILTER_VIDEO, FileExtRule::AfterLastDot, u"README", -1},
        // Audio: the last three characters, dot or not.
        {FB_FILTER_AUDIO, FileExtRule::LastThree, u"song.MP3", FB_KIND_AUDIO},
        {FB_FILTER_AUDIO, FileExtRule::LastThree, u"notes.mp3x", -1},
        {FB_FILTER_AUDIO, FileExtRule::LastThree, u"xmp3", FB_KIND_AUDIO},
        {FB_FILTER_AUDIO, FileExtRule::LastThree, u"mp", -1},
        {FB_FILTER_AUDIO, FileExtRule::LastThree, u"clip.avi", -1},
        // Everything: the kind table, links never.
        {FB_FILTER_ALL, FileExtRule::AfterLastDot, u"a.wmv", FB_KIND_VIDEO},
        {FB_FILTER_ALL, FileExtRule::AfterLastDot, u"a.ogg", FB_KIND_AUDIO},
        {FB_FILTER_ALL, FileExtRule::AfterLastDot, u"a.gif", FB_KIND_PICTURE},
        {FB_FILTER_ALL, FileExtRule::AfterLastDot, u"a.txt", FB_KIND_TEXT},
        {FB_FILTER_ALL, FileExtRule::AfterLastDot, u"a.com", FB_KIND_PROGRAM},
        {FB_FILTER_ALL, FileExtRule::AfterLastDot, u"a.lnk", -1},
        {FB_FILTER_ALL, FileExtRule::AfterLastDot, u"a.doc", FB_KIND_OTHER},
        {FB_FILTER_PICTURE, FileExtRule::AfterLastDot, u"a.png", FB_KIND_PICTURE},
        {FB_FILTER_TEXT, FileExtRule::AfterLastDot, u"a.txt", FB_KIND_TEXT},
        {7, FileExtRule::AfterLastDot, u"a.avi", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).c_str());
        std::u16string ext = fb::FileExt(c.name, c.rule);
        // Lower-casing is done here, before ClassifyFile: "MKV" becomes "mkv" by adding 32 to each
        // ASCII capital. Under LastThree, "notes.mp3x" yields "p3x" and so matches nothing.
        for (auto& ch : ext) ch = (ch >= u'A' && ch <= u'Z') ? ch + 32 : ch;
        EXPECT_EQ(fb::ClassifyFile(c.filter, ext), c.kind);
    }
}

TEST(BrowserScan, HiddenAndAdmittedFolders) {
    const FileBrowserConfig video = VideoBrowserConfig(), audio = AudioBrowserConfig();
    struct Case {
        const FileBrowserConfig* cfg;
        // At the root only card-like names pass; directly inside a card the reserved names are
        // hidden. With both flags false the folder lies deeper, and TARVO or GPS is admitted like
        // any other.
        bool atRoot, inCard;
        const char16_t* name;
        bool kept;
    } cases[] = {
        {&video, true, false, u"SDMMC", true},     {&video, true, false, u"sdmmc2", true},
        {&video, true, false, u"USB Disk", true},  {&video, true, false, u"usb dis", true},
        {&video, true, false, u"USB Di", false},   {&video, true, false, u"SD2MMC", false},
        {&video, true, false, u"Storage", false},  {&video, true, false, u"ResidentFlash", false},
        {&video, false, true, u"TARVO", false},    {&video, false, true, u"TarvoData", false},
        {&video, false, true, u"MapData", false},  {&video, false, true, u"GPS", true},
        {&video, false, false, u"TARVO", true},    {&audio, true, false, u"SD2MMC", true},
        {&audio, true, false, u"Storage", false},  {&audio, false, true, u"gps", false},
        {&audio, false, true, u"Tarvo", false},    {&audio, false, false, u"GPS", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).c_str());
        EXPECT_EQ(fb::AdmitFolder(*c.cfg, c.atRoot, c.inCard, c.name), c.kept);
    }
}

// The stack's first entry is the root backslash. The path joins the names with backslashes and
// ends in one, while the title uses the full-width U+FF3C and has none at the end.
TEST(BrowserScan, PathAndTitleOfAStack) {
    std::vector<CString> stack{CString(u"\\")};
    EXPECT_EQ(fb::CurrentPath(stack), CString(u"\\"));
    EXPECT_EQ(fb::Title(stack), CString(u"\uFF3C"));
    stack.push_back(CString(u"SDMMC"));
    stack.push_back(CString(u"Movies"));
    EXPECT_EQ(fb::CurrentPath(stack), CString(u"\\SDMMC\\Movies\\"));
    EXPECT_EQ(fb::Title(stack), CString(u"\uFF3CSDMMC\uFF3CMovies"));
}

WIN32_FIND_DATA Entry(const char16_t* name, unsigned long long size, WORD year, WORD month, WORD day, WORD hour) {
    WIN32_FIND_DATA fd{};
    // Stopping at MAX_PATH - 1 leaves the last element of the zeroed array as the terminator.
    for (int i = 0; name[i] && i < MAX_PATH - 1; ++i) fd.cFileName[i] = name[i];
    // The size is split into two 32-bit halves: 5ull << 30 is 0x140000000, so high is 1 and low is
    // 0x40000000.
    fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    fd.nFileSizeLow = static_cast<DWORD>(size);
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    FILETIME local{};
    SystemTimeToFileTime(&st, &local);
    // The find data carries UTC, so the local hour is converted here and the expected 12:00:00 is
    // local time.
    LocalFileTimeToFileTime(&local, &fd.ftLastWriteTime);
    return fd;
}

// A unit changes only above its boundary: 1024 bytes stay BYTE and 1025 become 1.0 KB, just as
// exactly 1 GB still reads 1024.0 MB. 1572864 is 1.5 x 1048576, hence 1.5 MB.
TEST(BrowserScan, InformationLine) {
    struct Case {
        const char16_t* name;
        unsigned long long size;
        bool folder;
        const char16_t* line;
    } cases[] = {
        {u"clip.avi", 1572864, false, u"1.5 MB / AVI / \r\n2010/05/01 12:00:00"},
        {u"big.mkv", 1073741824ull, false, u"1024.0 MB / MKV / \r\n2010/05/01 12:00:00"},
        {u"big.mkv", 1073741825ull, false, u"1.0 GB / MKV / \r\n2010/05/01 12:00:00"},
        {u"huge.mp4", 5ull << 30, false, u"5.0 GB / MP4 / \r\n2010/05/01 12:00:00"},
        {u"a.mpg", 1025, false, u"1.0 KB / MPG / \r\n2010/05/01 12:00:00"},
        {u"a.mpg", 1024, false, u"1024 BYTE / MPG / \r\n2010/05/01 12:00:00"},
        {u"NODOT", 10, false, u"10 BYTE / NODOT / \r\n2010/05/01 12:00:00"},
        // A folder is named as such, in the screen's language.
        {u"Movies", 0, true, u"\uD3F4\uB354\r\n2010/05/01 12:00:00"},
    };
    for (const auto& c : cases) {
        WIN32_FIND_DATA fd = Entry(c.name, c.size, 2010, 5, 1, 12);
        EXPECT_EQ(fb::InfoLine(fd, c.folder), CString(c.line));
    }
}

// The selection is zero-based and shown from one, with -1 shown as 000. Three digits are a minimum
// width, so 10000 is printed whole.
TEST(BrowserScan, Counters) {
    EXPECT_EQ(fb::Counter(-1, 0), CString(u"000/000"));
    EXPECT_EQ(fb::Counter(0, 12), CString(u"001/012"));
    EXPECT_EQ(fb::Counter(-1, 5), CString(u"000/005"));
    EXPECT_EQ(fb::Counter(0, 10000), CString(u"001/10000"));
}

// The counter's box (74 px) takes "001/012" in the frame's font as it is; a count of thousands is
// drawn in a smaller font of the same face that fits it whole, never cut to "01/10000".
TEST(BrowserScan, CounterFontFitsTheBox) {
    constexpr int kBox = 74;
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    LOGFONTW lf{};
    // A positive height asks GDI for the cell height, not the character height.
    lf.lfHeight = 21;
    std::u16string face = u"윤고딕 550";
    // copy writes no terminator; the zeroed LOGFONTW supplies it after the seven characters.
    face.copy(lf.lfFaceName, face.size());
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    // Puts the previous font back after measuring, because a font still selected into a DC cannot
    // be deleted.
    auto width = [&](HFONT f, const CString& text) {
        HGDIOBJ old = SelectObject(dc, f);
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32W(dc, text, text.GetLength(), &size));
        SelectObject(dc, old);
        return size.cx;
    };
    // A null result means the given font already fits and no new one was made.
    EXPECT_EQ(fb::FontToFit(dc, font, fb::Counter(0, 12), kBox), nullptr);
    for (int count : {10000, 99999}) {
        // Selecting the last row makes both halves long: "10000/10000" has 11 characters against 7
        // in "001/012".
        CString text = fb::Counter(count - 1, count);
        ASSERT_GT(width(font, text), kBox) << "the case needs a text wider than the box";
        HFONT fitted = fb::FontToFit(dc, font, text, kBox);
        ASSERT_NE(fitted, nullptr);
        EXPECT_LE(width(fitted, text), kBox);
        // In integers 74 * 3 / 4 is 55, so the fitted width must lie between 56 and 74 pixels.
        EXPECT_GT(width(fitted, text), kBox * 3 / 4) << "no smaller than it must be";
        LOGFONTW got{};
        ASSERT_EQ(GetObjectW(fitted, sizeof got, &got), static_cast<int>(sizeof got));
        EXPECT_EQ(std::u16string(got.lfFaceName), face);
        // A font returned by FontToFit is a new object that the caller has to delete.
        DeleteObject(fitted);
    }
    DeleteObject(font);
    DeleteDC(dc);
}

// A card made here: the root, the card's top and a folder below it, scanned with each player's rules.
class BrowserCard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        card = wce::SystemDir() + "/cards/scan";
        for (const char* d : {"TARVO", "TarvoData", "MapData", "GPS", "Movies", "Movies/TARVO", "b", "A"})
            fs::create_directories(card + "/" + d);
        for (const char* f : {"c.avi", "B.avi", "clip.MKV", "clip.wmv", "song.MP3", "xmp3", "Recycled",
                              "Movies/inside.mp4"})
            std::ofstream(card + "/" + f) << "x";
        fs::create_directories(card + "/folder.avi");
        ASSERT_EQ(wce::MountVolume(u"SDMMC", card), 0u);
        // Gives the root a folder that must be rejected; the root scan expects SDMMC alone.
        fs::create_directories(wce::DeviceRoot() + "/Storage");
        // The attribute is read back because setting it may not take effect on the file system
        // beneath; the tests choose their expected names by the result.
        systemAttr = SetFileAttributesW(u"\\SDMMC\\folder.avi", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM) &&
                     (GetFileAttributesW(u"\\SDMMC\\folder.avi") & FILE_ATTRIBUTE_SYSTEM);
    }
    // Only the volume is unmounted; the directories stay on disk, and create_directories accepts
    // them on the next run.
    static void TearDownTestSuite() { wce::UnmountVolume(u"SDMMC"); }
    static std::vector<std::u16string> Scan(const FileBrowserConfig& cfg, const char16_t* path) {
        CEFileList list;
        int n = fb::ScanFolder(cfg, CString(path), &list);
        std::vector<std::u16string> names;
        // Names are copied out because the list and its entries end with this function.
        for (int i = 0; i < n; ++i) names.push_back(list.GetAt(i)->cFileName);
        return names;
    }
    static std::string card;
    static bool systemAttr;
};
std::string BrowserCard::card;
bool BrowserCard::systemAttr = false;

using Names = std::vector<std::u16string>;

// Folders come before files, each group sorted without regard to case, so b stands before GPS and
// B.avi before c.avi. The reserved folders at the card's top and clip.wmv are absent.
TEST_F(BrowserCard, VideoScan) {
    const FileBrowserConfig cfg = VideoBrowserConfig();
    EXPECT_EQ(Scan(cfg, u"\\"), (Names{u"SDMMC"}));
    Names top = Scan(cfg, u"\\SDMMC");
    Names expected{u"A", u"b", u"GPS", u"Movies", u"B.avi", u"c.avi", u"clip.MKV"};
    if (systemAttr) {
        // A folder with the system attribute is a file, here a video by its name.
        expected = {u"A", u"b", u"GPS", u"Movies", u"B.avi", u"c.avi", u"clip.MKV", u"folder.avi"};
    } else {
        // Without the attribute folder.avi is an ordinary folder and sorts between b and GPS.
        expected = {u"A", u"b", u"folder.avi", u"GPS", u"Movies", u"B.avi", u"c.avi", u"clip.MKV"};
    }
    EXPECT_EQ(top, expected);
    // TARVO is hidden only at the card's top, so the one inside Movies is listed. The trailing
    // backslash is accepted here, and its absence in the scan above.
    EXPECT_EQ(Scan(cfg, u"\\SDMMC\\Movies\\"), (Names{u"TARVO", u"inside.mp4"}));
    EXPECT_TRUE(Scan(cfg, u"\\SDMMC\\Nowhere").empty());
}

TEST_F(BrowserCard, AudioScanAndKinds) {
    const FileBrowserConfig cfg = AudioBrowserConfig();
    CEFileList list;
    // The lower-case path still reaches the volume mounted as SDMMC.
    ASSERT_GT(fb::ScanFolder(cfg, CString(u"\\sdmmc\\"), &list), 0);
    Names names;
    for (int i = 0; i < list.GetCount(); ++i) {
        names.push_back(list.GetAt(i)->cFileName);
        // Folders fill the front of the list, so an index below GetFolderCount must carry the
        // folder kind and the rest the audio kind.
        const bool folder = i < list.GetFolderCount();
        EXPECT_EQ(list.GetAt(i)->dwFileAttributes, folder ? FB_KIND_FOLDER : FB_KIND_AUDIO);
    }
    // With the system attribute folder.avi counts as a file, and its avi extension fails the audio
    // filter, so it vanishes. GPS is missing either way, as the audio rules hide it at the card's
    // top.
    Names expected = systemAttr ? Names{u"A", u"b", u"Movies", u"song.MP3", u"xmp3"}
                                : Names{u"A", u"b", u"folder.avi", u"Movies", u"song.MP3", u"xmp3"};
    EXPECT_EQ(names, expected);
}

}  // namespace
