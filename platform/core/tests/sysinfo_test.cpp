// System information: memory status, the OEM text with truncation, and the stored memory division.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/sysinfo.h"
#include "tests/support/child.h"

namespace {

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// query reads it. Binary mode keeps the BOM and CR LF bytes exactly as given, and each call
// replaces the previous content.
void WriteOem(const std::string& text) {
    std::ofstream(wce::SystemDir() + "/oeminfo.txt", std::ios::binary) << text;
}

// Asks for the OEM text with a buffer size in bytes and returns what stands before the first NUL.
// The buffer has two spare units and is filled with '#', so a missing terminator shows up as '#'
// in the result. A refused call also returns an empty string; pass ok to tell it from an empty
// text.
std::u16string Oem(UINT bytes, BOOL* ok = nullptr) {
    std::u16string buf(bytes / 2 + 2, u'#');
    BOOL r = SystemParametersInfoW(SPI_GETOEMINFO, bytes, buf.data(), 0);
    if (ok) *ok = r;
    return r ? std::u16string(buf.c_str()) : std::u16string();
}

TEST(SysInfo, MemoryStatus) {
    MEMORYSTATUS ms{};
    GlobalMemoryStatus(&ms);
    // The structure starts zeroed, so the call itself must have filled in its length.
    EXPECT_EQ(ms.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_GT(ms.dwTotalPhys, 0u);
    EXPECT_GT(ms.dwAvailPhys, 0u);
    EXPECT_LE(ms.dwAvailPhys, ms.dwTotalPhys);
    EXPECT_LE(ms.dwMemoryLoad, 100u);
    EXPECT_EQ(ms.dwTotalVirtual, 0x80000000u);
    EXPECT_LE(ms.dwAvailVirtual, ms.dwTotalVirtual);
}

TEST(SysInfo, OemTextDefaultFileAndTruncation) {
    // Without the file the built-in text is returned, so a file left from before must go first.
    std::remove((wce::SystemDir() + "/oeminfo.txt").c_str());
    EXPECT_EQ(Oem(260), u"HU800-NAVI");

    WriteOem("\xEF\xBB\xBFNAVI 한글-7\r\nsecond line\n");  // BOM, CR LF and later lines are not part of it
    EXPECT_EQ(Oem(520), u"NAVI 한글-7");
    // The size is in bytes and includes the NUL: 10 bytes are 5 units, four characters and the
    // NUL, and 11 rounds down to the same. 18 bytes are 9 units and keep eight characters; 2 bytes
    // hold only the NUL, which still succeeds.
    struct Case {
        UINT bytes;
        std::u16string text;
    } cases[] = {{10, u"NAVI"}, {11, u"NAVI"}, {4, u"N"}, {2, u""}, {18, u"NAVI 한글-"}};
    for (const auto& c : cases) EXPECT_EQ(Oem(c.bytes), c.text) << c.bytes;

    BOOL ok = TRUE;
    SetLastError(0);
    // One byte cannot hold even the NUL, so this is an error rather than an empty text.
    Oem(1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    WCHAR buf[8];
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfoW(48, sizeof buf, buf, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof buf, nullptr, 0));
}

// Child: exits 0 when it sees the division the parent stored.
HU_CHILD(check_division) {
    DWORD store = 0, ram = 0, page = 0;
    GetSystemMemoryDivision(&store, &ram, &page);
    return (store == 10000 && ram == 22768 && page == 4096) ? 0 : 1;
}

TEST(SysInfo, MemoryDivisionPersists) {
    DWORD store = 0, ram = 0, page = 0;
    // Expects that no division has been stored yet: the defaults add up to 32768 pages, the total
    // that later splits keep (10000 + 22768).
    ASSERT_TRUE(GetSystemMemoryDivision(&store, &ram, &page));
    EXPECT_EQ(store, 8192u);
    EXPECT_EQ(ram, 24576u);
    EXPECT_EQ(page, 4096u);

    EXPECT_EQ(SetSystemMemoryDivision(10000), static_cast<DWORD>(SYSDIV_CHANGED));
    GetSystemMemoryDivision(&store, &ram, &page);
    EXPECT_EQ(store, 10000u);
    EXPECT_EQ(ram, 22768u);  // the total stays the same
    EXPECT_EQ(hu::StartChild("check_division").Wait(), 0);

    // Zero, one page more than the 32768 total, and the largest DWORD.
    for (DWORD bad : {0u, 32769u, 0xFFFFFFFFu}) {
        SetLastError(0);
        EXPECT_EQ(SetSystemMemoryDivision(bad), static_cast<DWORD>(SYSDIV_INVALIDPARAM)) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    GetSystemMemoryDivision(&store, &ram, &page);
    EXPECT_EQ(store, 10000u);  // refused changes keep the stored state

    // A damaged state file falls back to the defaults.
    std::ofstream(wce::SystemDir() + "/memdiv") << "garbage";
    // The file was changed behind the functions' back, so this passes only if the query reads it
    // again rather than a remembered value.
    GetSystemMemoryDivision(&store, &ram, &page);
    EXPECT_EQ(store, 8192u);
    EXPECT_FALSE(GetSystemMemoryDivision(nullptr, &ram, &page));
}

}  // namespace
