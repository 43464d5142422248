// Folder enumeration: the 560-byte record, patterns, the root listing with volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace fs = std::filesystem;

namespace {

// Runs folder searches against real files made under the device root and compares the entries that
// come back. List drains one search into a map keyed by UTF-8 name, so the tests can compare sets
// of names and look up single records without depending on the order of enumeration. The pattern
// and record tests use separate folders, because the files made here are left in place and would
// otherwise turn up in another listing.
void Touch(const std::string& rel, const std::string& data = "x") {
    std::string p = wce::DeviceRoot() + rel;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p) << data;
}

// Every entry the search gives, by name, with its record.
std::map<std::string, WIN32_FIND_DATAW> List(const char16_t* pattern, DWORD* firstError = nullptr) {
    std::map<std::string, WIN32_FIND_DATAW> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern, &fd);
    // The error is read straight after the failed call, before another call can change it. A
    // search that opens stores 0.
    if (firstError) *firstError = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h == INVALID_HANDLE_VALUE) return out;
    // The first call has already filled the record, so it is stored before the next one is asked
    // for.
    do out[wce::ToUtf8(fd.cFileName)] = fd;
    while (FindNextFileW(h, &fd));
    // A false return counts as the end only with this code; any other failure would pass as a
    // short listing.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return out;
}

std::set<std::string> Names(const std::map<std::string, WIN32_FIND_DATAW>& m) {
    std::set<std::string> s;
    for (auto& [k, v] : m) s.insert(k);
    return s;
}

}  // namespace

TEST(Find, RecordLayoutAndContents) {
    Touch("/f1/Movie.AVI", std::string(1234, 'a'));
    fs::create_directories(wce::DeviceRoot() + "/f1/Sub");
    auto all = List(u"\\f1\\*.*");
    // The comparison is exact, so "." and ".." must not appear in the listing.
    ASSERT_EQ(Names(all), (std::set<std::string>{"Movie.AVI", "Sub"}));
    const auto& f = all["Movie.AVI"];
    EXPECT_EQ(f.nFileSizeLow, 1234u);
    EXPECT_EQ(f.nFileSizeHigh, 0u);
    EXPECT_EQ(f.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    // FILETIME counts 100 ns steps from 1601, so its high half is zero only for about the first
    // seven minutes of that year.
    EXPECT_GT(f.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_EQ(all["Sub"].dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // Byte-wise: the name starts at offset 40 and is NUL-terminated.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&f);
    EXPECT_EQ(bytes[40], 'M');
    // "Movie.AVI" is 9 UTF-16 units of 2 bytes, which puts the terminator at 40 + 18 = 58.
    EXPECT_EQ(bytes[40 + 2 * 9], 0);
    EXPECT_EQ(bytes[32], 1234 & 0xFF);  // nFileSizeLow
}

TEST(Find, PatternsIgnoreCase) {
    for (auto n : {"a.avi", "B.AVI", "c.mp4", "README", "x.y.z", "ab"}) Touch(std::string("/f2/") + n);
    // "*.*" must also match names without a dot, and "readme.*" matches plain README. "?.*" still
    // needs a one-character stem, so README and ab drop out.
    struct Case {
        const char16_t* pattern;
        std::set<std::string> names;
    } cases[] = {
        {u"\\f2\\*.*", {"a.avi", "B.AVI", "c.mp4", "README", "x.y.z", "ab"}},
        {u"\\f2\\*", {"a.avi", "B.AVI", "c.mp4", "README", "x.y.z", "ab"}},
        {u"\\f2\\*.avi", {"a.avi", "B.AVI"}},
        {u"\\F2\\*.AVI", {"a.avi", "B.AVI"}},
        {u"\\f2\\?.*", {"a.avi", "B.AVI", "c.mp4", "x.y.z"}},
        {u"\\f2\\readme", {"README"}},
        {u"\\f2\\readme.*", {"README"}},
        {u"\\f2\\*.z", {"x.y.z"}},
        {u"\\f2\\a?", {"ab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wce::ToUtf8(c.pattern));
        EXPECT_EQ(Names(List(c.pattern)), c.names);
    }
    DWORD err = 0;
    // An existing folder without a match, a missing folder and a path with ".." each have their
    // own error.
    EXPECT_TRUE(List(u"\\f2\\*.mkv", &err).empty());
    EXPECT_EQ(err, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(List(u"\\nofolder\\*.*", &err).empty());
    EXPECT_EQ(err, ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(List(u"\\..\\*.*", &err).empty());
    EXPECT_EQ(err, ERROR_ACCESS_DENIED);
}

TEST(Find, RootListsFoldersAndMountedVolumesButNotTheSystemFolder) {
    fs::create_directories(wce::DeviceRoot() + "/ResidentFlash");
    fs::create_directories(wce::DeviceRoot() + "/Recycled");
    std::string card = wce::DeviceRoot() + "/.system/cards/sdmmc";
    fs::create_directories(card);
    auto root = List(u"\\*.*");
    EXPECT_TRUE(root.count("ResidentFlash"));
    EXPECT_TRUE(root.count("Recycled"));
    EXPECT_FALSE(root.count(".system"));
    EXPECT_FALSE(root.count("SDMMC"));

    ASSERT_EQ(wce::MountVolume(u"SDMMC", card), ERROR_SUCCESS);
    root = List(u"\\*.*");
    ASSERT_TRUE(root.count("SDMMC"));
    // The temporary bit sets a mounted volume apart from a plain folder.
    EXPECT_EQ(root["SDMMC"].dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY));
    // Without a wildcard the search yields the volume itself as one entry, under its stored
    // spelling.
    EXPECT_EQ(Names(List(u"\\sdmmc")), std::set<std::string>{"SDMMC"});
    Touch("/.system/cards/sdmmc/song.mp3");
    EXPECT_EQ(Names(List(u"\\SDMMC\\*.mp3")), std::set<std::string>{"song.mp3"});

    ASSERT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_SUCCESS);
    EXPECT_FALSE(List(u"\\*.*").count("SDMMC"));
    DWORD err = 0;
    List(u"\\SDMMC\\*.*", &err);
    EXPECT_EQ(err, ERROR_PATH_NOT_FOUND);
}

TEST(Find, BadHandles) {
    WIN32_FIND_DATAW fd;
    EXPECT_FALSE(FindNextFileW(reinterpret_cast<HANDLE>(0x1234), &fd));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x1234)));
}
