// Tests of CEFindFolder and CEFileList: walking a folder, extension rules and the sorted combined list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/ui/FileEnum.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"

namespace fs = std::filesystem;

namespace {

// Gives the host path of a file that the code under test reaches from the device root:
// Host("Walk/one.avi") is \Walk\one.avi there.
std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }

// The stream is a temporary, closed at the end of the statement, so the full size is on disk
// before a search reads it. The folder must already exist, since opening a stream creates no
// folders.
void MakeFile(const std::string& rel, std::size_t size) { std::ofstream(Host(rel)) << std::string(size, 'x'); }

WIN32_FIND_DATA Entry(const char16_t* name, DWORD attrs, DWORD size = 0, unsigned long long writeSeconds = 0) {
    // Zeroing the structure also supplies the terminator of cFileName, because the copy loop below
    // stops before the name's own null. Names must therefore be shorter than the array.
    WIN32_FIND_DATA fd{};
    fd.dwFileAttributes = attrs;
    fd.nFileSizeLow = size;
    // FILETIME counts units of 100 ns, so a second is 10,000,000 of them. The low half wraps after
    // about 429 seconds. Entries at 1 and 500 seconds thus differ in the high half too, and a date
    // comparison must use both halves.
    unsigned long long t = (13000000000ull + writeSeconds) * 10000000ull;
    fd.ftLastWriteTime = {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
    for (std::size_t i = 0; name[i]; ++i) fd.cFileName[i] = name[i];
    return fd;
}

// Reads the combined list by index, so it shows the result of the latest Sort and is empty before
// the first one.
std::vector<std::u16string> Combined(const CEFileList& l) {
    std::vector<std::u16string> out;
    for (int i = 0; i < l.GetCount(); ++i) out.emplace_back(l.GetAt(i)->cFileName);
    return out;
}

// Built from reverse iterators in parentheses-free form, which still selects the range
// constructor, as the iterators are no strings.
std::vector<std::u16string> Reversed(std::vector<std::u16string> v) { return {v.rbegin(), v.rend()}; }

TEST(FindFolder, WalksEveryEntryOnce) {
    fs::create_directories(Host("Walk/sub"));
    MakeFile("Walk/one.avi", 1);
    MakeFile("Walk/two.mp4", 1);
    CEFindFolder ff;
    ASSERT_TRUE(ff.FindFile(u"\\Walk\\*.*"));
    EXPECT_TRUE(ff.GetFileName().IsEmpty()) << "no current entry before the first FindNextFile";
    // Sets are used because the order in which a folder lists its entries is not fixed.
    std::set<std::u16string> names, paths;
    int folders = 0;
    BOOL more;
    // FindNextFile makes an entry current and returns FALSE when that entry is the last. The body
    // therefore has to run before the result is tested; a plain while loop would lose the final
    // entry.
    do {
        more = ff.FindNextFile();
        names.insert(ff.GetFileName().Str());
        paths.insert(ff.GetFilePath().Str());
        if (ff.MatchesMask(FILE_ATTRIBUTE_DIRECTORY)) ++folders;
    } while (more);
    EXPECT_EQ(names, (std::set<std::u16string>{u"sub", u"one.avi", u"two.mp4"}));
    EXPECT_TRUE(paths.count(u"\\Walk\\one.avi"));
    EXPECT_EQ(folders, 1);
    ff.Close();
    // Closing drops the current entry as well as the search, so the getters return empty values
    // afterwards.
    EXPECT_FALSE(ff.FindNextFile());
    EXPECT_TRUE(ff.GetFileName().IsEmpty());
}

TEST(FindFolder, OneEntryAndFailures) {
    fs::create_directories(Host("Single"));
    fs::create_directories(Host("Empty"));
    MakeFile("Single/only.avi", 3);
    CEFindFolder ff;
    ASSERT_TRUE(ff.FindFile(u"\\Single\\*.*"));
    // With a single file the first call already returns FALSE, yet the entry is valid and can be
    // read. FALSE here means that no more entries follow.
    EXPECT_FALSE(ff.FindNextFile());
    EXPECT_EQ(ff.GetFileName().Str(), u"only.avi");
    WIN32_FIND_DATA fd{};
    EXPECT_TRUE(ff.GetFindData(&fd));
    EXPECT_EQ(fd.nFileSizeLow, 3u);
    EXPECT_FALSE(ff.GetFindData(nullptr));

    // An empty folder fails in the same way as a missing one, so a successful FindFile means there
    // is at least one entry to fetch.
    EXPECT_FALSE(ff.FindFile(u"\\Empty\\*.*"));
    EXPECT_FALSE(ff.FindFile(u"\\Missing\\*.*"));
    // The object held the results of the search in Single before; the failed searches must leave
    // no handle behind.
    EXPECT_EQ(ff.m_hFile, nullptr);
    // Even a mask with all bits set matches nothing when there is no current entry.
    EXPECT_FALSE(ff.MatchesMask(0xFFFFFFFF));
    EXPECT_FALSE(ff.FindNextFile());
}

TEST(FindFolder, ExtensionRules) {
    struct Case {
        const char* file;
        FileExtRule rule;
        const char16_t* ext;
    };
    // AfterLastDot takes what follows the final dot, which is nothing for "trail." or a name
    // without a dot. LastThree ignores dots and takes the last three characters, so "readmp3"
    // gives "mp3" and "a.jpeg" gives "peg"; a name shorter than three gives an empty string. Case
    // is kept.
    const Case cases[] = {
        {"movie.part1.avi", FileExtRule::AfterLastDot, u"avi"}, {"README", FileExtRule::AfterLastDot, u""},
        {"trail.", FileExtRule::AfterLastDot, u""},             {"song.Mp3", FileExtRule::AfterLastDot, u"Mp3"},
        {"movie.part1.avi", FileExtRule::LastThree, u"avi"},    {"readmp3", FileExtRule::LastThree, u"mp3"},
        {"ab", FileExtRule::LastThree, u""},                    {"a.jpeg", FileExtRule::LastThree, u"peg"},
    };
    fs::create_directories(Host("Ext"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Emptying the folder leaves the case's file as the only entry, so a single FindNextFile
        // is certain to reach it.
        fs::remove_all(Host("Ext"));
        fs::create_directories(Host("Ext"));
        MakeFile(std::string("Ext/") + c.file, 0);
        CEFindFolder ff;
        ff.SetExtRule(c.rule);
        ASSERT_TRUE(ff.FindFile(u"\\Ext\\*.*"));
        ff.FindNextFile();
        EXPECT_EQ(ff.GetFileExt().Str(), std::u16string(c.ext));
    }
    // The process-wide default applies to objects without a rule of their own.
    CEFindFolder::SetDefaultExtRule(FileExtRule::LastThree);
    // This object gets no SetExtRule call. The folder still holds "a.jpeg" from the last case,
    // which the two rules cut differently.
    CEFindFolder ff;
    ASSERT_TRUE(ff.FindFile(u"\\Ext\\*.*"));
    ff.FindNextFile();
    EXPECT_EQ(ff.GetFileExt().Str(), u"peg");
    // Puts the process-wide default back for the tests that follow. The extension is worked out
    // when asked for, so the same current entry now gives "jpeg" without a new search.
    CEFindFolder::SetDefaultExtRule(FileExtRule::AfterLastDot);
    EXPECT_EQ(ff.GetFileExt().Str(), u"jpeg");
}

TEST(FindFolder, FindLastChar) {
    const WCHAR* s = u"a\\b\\c";
    // The backslashes are at indexes 1 and 3, and the later one must be found.
    EXPECT_EQ(FindLastChar(s, u'\\'), s + 3);
    EXPECT_EQ(FindLastChar(s, u'x'), nullptr);
    EXPECT_EQ(FindLastChar(u"", u'a'), nullptr);
    EXPECT_EQ(FindLastChar(nullptr, u'a'), nullptr);
}

TEST(FileList, SortOrders) {
    struct Case {
        const char* name;
        std::vector<WIN32_FIND_DATA> folders, files;
        int key;
        // The expected order for an ascending sort, with folders ahead of files. The descending
        // order is the exact reverse of the whole list, so files then come first.
        std::vector<std::u16string> ascending;
    };
    const DWORD D = FILE_ATTRIBUTE_DIRECTORY;
    // Key 0 sorts by name without regard to case, 1 by size and 2 by date; an unknown key keeps
    // the order of insertion. The size 3000000000 is above the signed 32-bit limit of 2147483647,
    // so a signed comparison would see a negative number and put "big" first.
    const Case cases[] = {
        {"name, mixed case",
         {Entry(u"b", D), Entry(u"A", D)},
         {Entry(u"c.avi", 0), Entry(u"B.avi", 0)},
         0,
         {u"A", u"b", u"B.avi", u"c.avi"}},
        {"only files",
         {},
         {Entry(u"z.avi", 0), Entry(u"a.avi", 0), Entry(u"M.avi", 0)},
         0,
         {u"a.avi", u"M.avi", u"z.avi"}},
        {"only folders", {Entry(u"Y", D), Entry(u"x", D)}, {}, 0, {u"x", u"Y"}},
        {"size",
         {Entry(u"dir", D)},
         {Entry(u"big", 0, 3000000000u), Entry(u"small", 0, 10), Entry(u"mid", 0, 500)},
         1,
         {u"dir", u"small", u"mid", u"big"}},
        {"date",
         {},
         {Entry(u"new", 0, 0, 500), Entry(u"old", 0, 0, 1), Entry(u"mid", 0, 0, 100)},
         2,
         {u"old", u"mid", u"new"}},
        {"unknown key keeps the order", {}, {Entry(u"b", 0), Entry(u"a", 0)}, 7, {u"b", u"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CEFileList l;
        for (const auto& f : c.folders) l.AddItem(CEFileList::ITEM_FOLDER, &f);
        for (const auto& f : c.files) l.AddItem(CEFileList::ITEM_FILE, &f);
        l.Sort(c.key, 0, TRUE);
        EXPECT_EQ(Combined(l), c.ascending);
        // Sorting again rebuilds the combined list instead of adding to it; otherwise the
        // comparison would see twice the entries.
        l.Sort(c.key, 0, FALSE);
        EXPECT_EQ(Combined(l), Reversed(c.ascending));
    }
}

TEST(FileList, AddFindAndRemove) {
    CEFileList l;
    WIN32_FIND_DATA f = Entry(u"a.avi", 0), d = Entry(u"Dir", FILE_ATTRIBUTE_DIRECTORY);
    // AddItem returns the index within the list of that kind, so the first folder gets 0 although
    // two files are already stored. Equal names are accepted.
    EXPECT_EQ(l.AddItem(CEFileList::ITEM_FILE, &f), 0);
    EXPECT_EQ(l.AddItem(CEFileList::ITEM_FILE, &f), 1);
    EXPECT_EQ(l.AddItem(CEFileList::ITEM_FOLDER, &d), 0);
    EXPECT_EQ(l.AddItem(CEFileList::ITEM_FILE, nullptr), -1);
    // A kind that is neither file nor folder returns 0 but stores nothing, as the counts below
    // show.
    EXPECT_EQ(l.AddItem(3, &f), 0);
    EXPECT_EQ(l.GetFileCount(), 2);
    EXPECT_EQ(l.GetFolderCount(), 1);
    EXPECT_EQ(l.GetCount(), 0) << "the combined list is built by Sort";
    f.cFileName[0] = u'z';  // the list holds its own copies
    l.Sort(0, 0, TRUE);
    EXPECT_EQ(Combined(l), (std::vector<std::u16string>{u"Dir", u"a.avi", u"a.avi"}));
    // The folder is at index 0, and the first of the two equal files is returned.
    EXPECT_EQ(l.FindItem(u"a.avi"), 1);
    EXPECT_EQ(l.FindItem(u"A.AVI"), 0) << "exact, case-sensitive";
    // A name that is not found gives 0, not -1; a matching prefix such as "a.av" does not count as
    // found.
    EXPECT_EQ(l.FindItem(u"missing"), 0);
    EXPECT_EQ(l.FindItem(u"a.av"), 0);
    // Clears the combined list together with the two source lists, without needing another Sort.
    l.RemoveAll();
    EXPECT_EQ(l.GetCount() + l.GetFileCount() + l.GetFolderCount(), 0);
    l.Sort(0, 0, TRUE);
    EXPECT_EQ(l.GetCount(), 0);
}

}  // namespace
