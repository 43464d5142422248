// The conflict lists of "multilist.dat": the parser's rules on a table of texts, and the file read
// once when the function manager is built.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/LaunFunction.h"
#include "launcher/MultiList.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"

namespace {

using Lists = std::vector<std::vector<std::uint32_t>>;

// Runs the parser on a fresh array and copies each list's counted part into vectors, so a whole
// result can be compared with one ==. The text goes in with its length.
Lists Parse(const std::string& text, int* records = nullptr, int* ignored = nullptr) {
    ConflictList lists[kProgramEntries];
    // As a count, 0xABABABAB is far above kProgramEntries, so a list the parser left untouched
    // fails the bound check below.
    std::memset(lists, 0xAB, sizeof lists);  // every list is cleared first
    int n = ParseMultiList(text.data(), text.size(), lists, ignored);
    if (records) *records = n;
    Lists out(kProgramEntries);
    for (int i = 0; i < kProgramEntries; ++i) {
        EXPECT_LE(lists[i].count, static_cast<std::uint32_t>(kProgramEntries));
        out[i].assign(lists[i].index, lists[i].index + lists[i].count);
    }
    return out;
}

struct Case {
    const char* name;
    std::string text;
    int records;
    int ignored;
    // The lists that are not empty: program -> its conflicts.
    std::vector<std::pair<int, std::vector<std::uint32_t>>> lists;
};

TEST(MultiList, ParserTable) {
    // Records count even when their owner is refused, and the conflicts of such a record are
    // ignored with it: "22/6/E" adds one record and two ignored tokens. In the last case
    // 99999999999 and its conflict 1 make two, and 4294967302 is the third; cut to 32 bits it
    // would be 6, a valid program.
    const std::vector<Case> cases = {
        {"empty file", "", 0, 0, {}},
        {"one record", "6/9/E", 1, 0, {{6, {9}}}},
        {"two records, line break at the end", "6/9/2/E/9/6/E\r\n", 2, 0, {{6, {9, 2}}, {9, {6}}}},
        {"records of one program add up", "6/9/E/6/2/E", 2, 0, {{6, {9, 2}}}},
        {"a record of only its program", "5/E", 1, 0, {}},
        {"owner out of range: record ignored", "22/6/E/6/1/E", 2, 2, {{6, {1}}}},
        {"conflict out of range: ignored", "6/99/9/-1/E", 1, 2, {{6, {9}}}},
        {"not a number: ignored", "6/x/9/0x2/E", 1, 2, {{6, {9}}}},
        {"last record without E still counts its conflicts", "0/2/E/5/6", 1, 0, {{0, {2}}, {5, {6}}}},
        {"spaces around tokens", " 6 / 9 /E", 1, 0, {{6, {9}}}},
        {"empty tokens are skipped", "6//9/E//", 1, 0, {{6, {9}}}},
        {"lower-case e is no end", "6/e/9/E", 1, 1, {{6, {9}}}},
        {"E alone", "E/E", 0, 0, {}},
        {"huge numbers", "99999999999/1/E/1/4294967302/E", 2, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither value is a possible result, so an output the parser never wrote shows up.
        int records = -1, ignored = -1;
        Lists got = Parse(c.text, &records, &ignored);
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(ignored, c.ignored);
        // Programs a case doesn't name keep an empty list here, so a conflict stored under the
        // wrong owner fails too.
        Lists want(kProgramEntries);
        for (const auto& [owner, conflicts] : c.lists) want[owner] = conflicts;
        EXPECT_EQ(got, want);
    }
}

// The 30 conflicts run 0 to 21 and then 0 to 7 again: the first 22 fill the list in file order and
// the last 8 are counted as ignored. Program 3's own number is kept among them.
TEST(MultiList, AtMost22ConflictsPerProgram) {
    std::string text = "3";
    for (int i = 0; i < 30; ++i) text += "/" + std::to_string(i % kProgramEntries);
    text += "/E";
    int ignored = 0;
    Lists got = Parse(text, nullptr, &ignored);
    ASSERT_EQ(got[3].size(), 22u);
    EXPECT_EQ(ignored, 8);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(got[3][i], static_cast<std::uint32_t>(i % kProgramEntries));
}

TEST(MultiList, NullTextClearsTheLists) {
    ConflictList lists[kProgramEntries];
    std::memset(lists, 0xFF, sizeof lists);
    EXPECT_EQ(ParseMultiList(nullptr, 10, lists), 0);
    for (const ConflictList& l : lists) EXPECT_EQ(l.count, 0u);
    // Without lists to fill, even a valid record counts as nothing.
    EXPECT_EQ(ParseMultiList("6/9/E", 5, nullptr), 0);
}

// CREATE_ALWAYS empties an existing file, so a second call replaces the earlier lists. The
// function returns void because the ASSERT macros need it.
void WriteListFile(const std::string& text) {
    CreateDirectoryW(u"\\ResidentFlash", nullptr);
    CreateDirectoryW(u"\\ResidentFlash\\Launcher", nullptr);
    HANDLE h = CreateFileW(laun::kMultiListFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    CloseHandle(h);
}

TEST(MultiList, TheFunctionManagerReadsTheFileOnceAtConstruction) {
    // A file left by an earlier run would give the first manager conflicts.
    DeleteFileW(laun::kMultiListFile);
    {
        CLaunFunction fm;  // no file: no conflicts
        for (const ConflictList& l : fm.m_ConflictLists) EXPECT_EQ(l.count, 0u);
    }
    WriteListFile("6/9/E/9/6/E");
    CLaunFunction fm;
    ASSERT_EQ(fm.m_ConflictLists[6].count, 1u);
    EXPECT_EQ(fm.m_ConflictLists[6].index[0], 9u);
    ASSERT_EQ(fm.m_ConflictLists[9].count, 1u);
    // A later change of the file is not seen by this launcher run.
    WriteListFile("1/2/E");
    // Reading the file again would have put program 2 here.
    EXPECT_EQ(fm.m_ConflictLists[1].count, 0u);
    DeleteFileW(laun::kMultiListFile);
}

}  // namespace
