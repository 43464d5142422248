// Version resources: strings written at build time read back through the version calls; corrupt
// or truncated files refused without harm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/core/version.h"

namespace fs = std::filesystem;

// This test program carries its own version record, as every program built with hu_version_info.
HU_VERSION_RECORD(u"ProductVersion", u"1.2.3.4", u"Comments", u"20120807", u"CompanyName", u"차량 \"Co\"", u"Empty",
                  u"");

namespace {

// On Linux /proc/self/exe opens the running binary, so these bytes carry the record that
// HU_VERSION_RECORD put into this program.
std::vector<char> SelfImage() {
    std::ifstream f("/proc/self/exe", std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

// The parent folders come first because an ofstream does not create them. The stream is a
// temporary, so the file is flushed and closed before the function returns.
void Install(const std::string& rel, const std::vector<char>& bytes) {
    fs::create_directories(fs::path(wce::DeviceRoot() + rel).parent_path());
    std::ofstream(wce::DeviceRoot() + rel, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::u16string Query(const std::vector<unsigned char>& block, const char16_t* sub) {
    void* p = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(block.data(), sub, &p, &len)) return u"<none>";
    EXPECT_GT(len, 0u);
    auto* s = static_cast<const char16_t*>(p);
    EXPECT_EQ(s[len - 1], u'\0');
    return std::u16string(s, len - 1);
}

std::vector<unsigned char> Block(const char16_t* path) {
    // Starts non-zero so that the check below proves the call wrote a zero.
    DWORD handle = 7;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    EXPECT_EQ(handle, 0u);
    if (!size) return {};
    std::vector<unsigned char> block(size);
    // One byte too few must be refused before the exact size is tried.
    EXPECT_FALSE(GetFileVersionInfoW(path, 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
    return block;
}

}  // namespace

TEST(Version, StringsAndTranslationReadBack) {
    Install("/ResidentFlash/Launcher/Launcher.exe", SelfImage());
    // The case differs from the installed path on purpose: the lookup has to ignore it.
    auto block = Block(u"\\ResidentFlash\\launcher\\LAUNCHER.EXE");
    ASSERT_FALSE(block.empty());
    void* p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &p, &len));
    EXPECT_EQ(len, 4u);
    DWORD tr;
    // Copied out because p need not be aligned for a DWORD. The low word 0x0409 and the high word
    // 0x04B0 together form the "040904b0" of the string paths below.
    std::memcpy(&tr, p, 4);
    EXPECT_EQ(tr & 0xFFFF, 0x0409u);
    EXPECT_EQ(tr >> 16, 0x04B0u);

    // Key and table names match in any case, and the well-formed table name 041204b0 reaches the
    // same strings although the record names 0409. A table name cut to "0409", an unknown key and
    // the bare root all fail.
    struct Case {
        const char16_t* sub;
        std::u16string value;
    } cases[] = {
        {u"\\StringFileInfo\\040904b0\\Comments", u"20120807"},
        {u"\\StringFileInfo\\040904B0\\productversion", u"1.2.3.4"},
        {u"\\StringFileInfo\\041204b0\\ProductVersion", u"1.2.3.4"},
        {u"\\StringFileInfo\\040904b0\\CompanyName", u"차량 \"Co\""},
        {u"\\StringFileInfo\\040904b0\\Empty", u""},
        {u"\\StringFileInfo\\040904b0\\Missing", u"<none>"},
        {u"\\StringFileInfo\\0409\\Comments", u"<none>"},
        {u"\\", u"<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wce::ToUtf8(c.sub));
        EXPECT_EQ(Query(block, c.sub), c.value);
    }
}

TEST(Version, FilesWithoutOrWithBrokenRecordsAreRefused) {
    DWORD h;
    Install("/v/text.exe", std::vector<char>{'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(GetFileVersionInfoSizeW(u"\\v\\text.exe", &h), 0u);
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"\\v\\none.exe", &h), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    std::vector<char> self = SelfImage();
    // A file cut anywhere is either refused or still yields a valid record.
    for (std::size_t cut : {std::size_t(0), std::size_t(40), std::size_t(64), self.size() / 2, self.size() - 1}) {
        // Cuts at 0 and 40 end inside the 64-byte ELF64 header, and a cut at 64 leaves only that
        // header. Either error code counts as a refusal.
        std::vector<char> part(self.begin(), self.begin() + static_cast<std::ptrdiff_t>(cut));
        std::vector<unsigned char> rec;
        DWORD err = wce::version::ExtractRecordFromElf(part.data(), part.size(), &rec);
        EXPECT_TRUE(err == ERROR_BAD_FORMAT || err == ERROR_RESOURCE_TYPE_NOT_FOUND) << cut;
    }
    // Random corruption never crashes the reader; what it accepts is always a valid record.
    std::mt19937 rng(1);
    for (int i = 0; i < 300; ++i) {
        std::vector<char> bad = self;
        // The damage lands in the first 4096 bytes, where the ELF header lies; the second modulo
        // keeps the index inside a smaller file.
        for (int k = 0; k < 8; ++k) bad[rng() % 4096 % bad.size()] = static_cast<char>(rng());
        std::vector<unsigned char> rec;
        if (wce::version::ExtractRecordFromElf(bad.data(), bad.size(), &rec) == ERROR_SUCCESS) {
            EXPECT_EQ(wce::version::ValidateRecord(rec.data(), rec.size()), rec.size());
        }
    }
    // Section headers pointing past the end of the file.
    std::vector<char> far = self;
    // Bytes 40 to 47 of an ELF64 header hold the section table offset. It becomes
    // 0x7F7F7F7F7F7F7F7F, which is positive even as a signed number, so a sign check alone would
    // not catch it.
    for (int i = 0; i < 8; ++i) far[40 + i] = static_cast<char>(0x7F);
    std::vector<unsigned char> rec;
    EXPECT_EQ(wce::version::ExtractRecordFromElf(far.data(), far.size(), &rec), ERROR_BAD_FORMAT);
    // A record whose sizes lie.
    auto good = wce::version::BuildRecord(u"K", u"V");
    std::vector<unsigned char> lie(good.begin(), good.end());
    // ValidateRecord returns the record's size when it is sound and 0 when it is not. The
    // unchanged copy must pass first, so that the next failure can only come from the altered
    // byte.
    EXPECT_EQ(wce::version::ValidateRecord(lie.data(), lie.size()), lie.size());
    lie[12] = 200;  // key length beyond the record
    EXPECT_EQ(wce::version::ValidateRecord(lie.data(), lie.size()), 0u);
    EXPECT_EQ(wce::version::ValidateRecord(lie.data(), 11), 0u);
}
