// Registry values: every type round-trips byte for byte, size queries, short buffers, bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry/registry.h"

namespace {

// Copies the units as they lie in memory. The view's length decides what is included: a terminator
// or inner zero counts only when the view covers it.
std::string Bytes(std::u16string_view s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
}

// Gives each test an open key of its own. The key is deleted afterwards, so values written by one
// test are not there for the next.
class RegValues : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use key_
        // without checking it.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ValuesTest", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(key_);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\ValuesTest");
    }
    HKEY key_ = nullptr;
};

struct TypeCase {
    const char* what;
    const char16_t* name;
    DWORD type;
    // Holds the exact bytes to store and expect back. A std::string serves because it keeps its
    // length apart from any zero bytes inside.
    std::string data;
};

TEST_F(RegValues, EveryTypeRoundTripsWithSizeQueriesAndShortBuffers) {
    const DWORD dword = 0x12345678;
    // Lengths are given where zeros matter, as a view or string built from a bare literal stops at
    // the first one. The multi sz has 8 + 9 = 17 units, so 34 bytes; the SSID has 7 units and no
    // terminator, so 14.
    const TypeCase cases[] = {
        {"dword", u"Mute", REG_DWORD, std::string(reinterpret_cast<const char*>(&dword), 4)},
        {"sz with terminator", u"Path", REG_SZ, Bytes(std::u16string_view(u"\\SDMMC\0", 7))},
        {"sz without terminator", u"SSID", REG_SZ, Bytes(u"home-ap")},
        {"sz Korean", u"Label", REG_SZ, Bytes(std::u16string_view(u"굴림 채널\0", 6))},
        {"empty sz", u"Empty", REG_SZ, std::string()},
        {"multi sz", u"DNS", REG_MULTI_SZ, Bytes(std::u16string_view(u"1.1.1.1\0" u"8.8.8.8\0\0", 17))},
        {"binary with zero bytes", u"Blob", REG_BINARY, std::string("\x00\xff\x10\x00\x7f", 5)},
        {"expand sz", u"Where", REG_EXPAND_SZ, Bytes(std::u16string_view(u"%TEMP%\0", 7))},
        {"none, empty", u"Nothing", REG_NONE, std::string()},
        {"default value", u"", REG_SZ, Bytes(std::u16string_view(u"dflt\0", 5))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto size = static_cast<DWORD>(c.data.size());
        ASSERT_EQ(RegSetValueExW(key_, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()), size),
                  ERROR_SUCCESS);

        // Neither number fits any case, so an output the call left untouched cannot pass for a
        // right answer.
        DWORD type = 99, need = 12345;
        // With no buffer the call is a size query: it succeeds and reports the size, rather than
        // failing with ERROR_MORE_DATA.
        ASSERT_EQ(RegQueryValueExW(key_, c.name, nullptr, &type, nullptr, &need), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        // The size is the one stored: the unterminated string must stay at 14 bytes, with no
        // terminator added.
        EXPECT_EQ(need, size);

        // Eight spare bytes with a known pattern follow the data, so buf[size] exists even for the
        // empty values.
        std::string buf(size + 8, '\xAA');
        DWORD got = static_cast<DWORD>(buf.size());
        type = 99;
        ASSERT_EQ(RegQueryValueExW(key_, c.name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(got, size);
        EXPECT_EQ(buf.substr(0, size), c.data);
        EXPECT_EQ(buf[size], '\xAA') << "nothing is written past the data";

        // Empty data has no shorter buffer to try, and size - 1 would wrap round to the largest
        // DWORD.
        if (size > 0) {
            DWORD small = size - 1;
            EXPECT_EQ(RegQueryValueExW(key_, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &small),
                      ERROR_MORE_DATA);
            // Even the failed call reports the full size, so a caller can allocate that much and
            // try again.
            EXPECT_EQ(small, size);
        }
    }
}

TEST_F(RegValues, NullAndEmptyNameBothNameTheDefaultValue) {
    DWORD v = 7, out = 0, cb = sizeof out;
    // Written through a null name, read and deleted through an empty one, then looked for through
    // null again: each step works only if both reach the same value.
    ASSERT_EQ(RegSetValueExW(key_, nullptr, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueExW(key_, u"", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &cb), ERROR_SUCCESS);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(RegDeleteValueW(key_, u""), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key_, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegValues, OverwriteReplacesTypeAndSize) {
    // 15 letters and the terminator make 16 units, 32 bytes. After the overwrite the size must be
    // 4, with nothing left of the longer text.
    std::string sz = Bytes(std::u16string_view(u"long text value\0", 16));
    ASSERT_EQ(RegSetValueExW(key_, u"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(sz.data()), (DWORD)sz.size()),
              ERROR_SUCCESS);
    DWORD v = 3;
    ASSERT_EQ(RegSetValueExW(key_, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v), ERROR_SUCCESS);
    DWORD type = 0, out = 0, cb = sizeof out;
    ASSERT_EQ(RegQueryValueExW(key_, u"V", nullptr, &type, reinterpret_cast<BYTE*>(&out), &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(out, 3u);
}

TEST_F(RegValues, BadCallsFailAndKeepTheStoredValue) {
    DWORD v = 42;
    ASSERT_EQ(RegSetValueExW(key_, u"Keep", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v), ERROR_SUCCESS);
    WORD shortDword = 1;
    // A REG_DWORD has to be four bytes, so two are refused. The calls that follow try a null
    // pointer with a length, a name one unit over the limit, and a buffer whose size is not given.
    EXPECT_EQ(RegSetValueExW(key_, u"Keep", 0, REG_DWORD, reinterpret_cast<BYTE*>(&shortDword), 2),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(key_, u"Keep", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    std::u16string longName(WCE_REG_MAX_VALUE_NAME + 1, u'n');
    EXPECT_EQ(RegSetValueExW(key_, longName.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v),
              ERROR_INVALID_PARAMETER);
    DWORD out = 0;
    EXPECT_EQ(RegQueryValueExW(key_, u"Keep", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), nullptr),
              ERROR_INVALID_PARAMETER);
    DWORD cb = sizeof out;
    // Read after all the refused calls, so a partial write by any of them would show as something
    // other than 42.
    ASSERT_EQ(RegQueryValueExW(key_, u"Keep", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &cb), ERROR_SUCCESS);
    EXPECT_EQ(out, 42u);

    EXPECT_EQ(RegQueryValueExW(key_, u"Absent", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key_, u"Absent"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegValues, UnknownAndClosedHandlesAreRefused) {
    auto bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7ABCDEF));
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(bogus, u"X", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    HKEY h;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ValuesTest", 0, KEY_READ, &h), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    // No key is opened after the first close, so the old handle value cannot have been given out
    // again and must be refused.
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(h, u"X", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "closing a root is harmless";
}

TEST(RegHelpers, DwordAndStringHelpersWithDefaults) {
    const auto root = HKEY_CURRENT_USER;
    // Nothing in this test has made the key or value yet; the helper answers with the caller's
    // default instead of an error.
    EXPECT_EQ(wce::reg::GetDword(root, u"Software\\Helpers", u"Missing", 77), 77u);
    ASSERT_EQ(wce::reg::SetDword(root, u"Software\\Helpers", u"Level", 5), ERROR_SUCCESS);
    // Read back in another case, with a default of 0 that cannot be mistaken for the stored 5.
    EXPECT_EQ(wce::reg::GetDword(root, u"SOFTWARE\\helpers", u"level", 0), 5u);

    ASSERT_EQ(wce::reg::SetString(root, u"Software\\Helpers", u"Name", u"네비"), ERROR_SUCCESS);
    EXPECT_EQ(wce::reg::GetString(root, u"Software\\Helpers", u"Name"), u"네비");
    EXPECT_EQ(wce::reg::GetString(root, u"Software\\Helpers", u"Level", u"dflt"), u"dflt") << "a DWORD is no text";
    EXPECT_EQ(wce::reg::GetDword(root, u"Software\\Helpers", u"Name", 9), 9u) << "text is no DWORD";

    // Text written without its terminator reads back whole.
    HKEY h;
    ASSERT_EQ(RegOpenKeyExW(root, u"Software\\Helpers", 0, 0, &h), ERROR_SUCCESS);
    // Six bytes are the three units of "abc" without the terminator, so GetString has to go by the
    // stored size to find the end.
    ASSERT_EQ(RegSetValueExW(h, u"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"abc"), 6), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(wce::reg::GetString(root, u"Software\\Helpers", u"Bare"), u"abc");
}

TEST(RegHelpers, SeedDefaultsSetsTheCardFolderOnlyWhenMissing) {
    const auto key = u"System\\StorageManager\\Profiles\\SDMemory";
    ASSERT_EQ(wce::reg::SeedDefaults(), ERROR_SUCCESS);
    // Needs a store where Folder is absent or still at its default, since this test leaves
    // \Storage Card behind.
    EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, key, u"Folder"), u"\\SDMMC");
    ASSERT_EQ(wce::reg::SetString(HKEY_LOCAL_MACHINE, key, u"Folder", u"\\Storage Card"), ERROR_SUCCESS);
    ASSERT_EQ(wce::reg::SeedDefaults(), ERROR_SUCCESS);
    // The second seeding must keep the changed folder: seeding fills gaps and never resets a
    // setting.
    EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, key, u"Folder"), u"\\Storage Card");
}

TEST(RegHelpers, SeedDefaultsSetsThePlatformRevisionOnlyWhenMissing) {
    ASSERT_EQ(wce::reg::SeedDefaults(), ERROR_SUCCESS);
    EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Platform", u"Revision"), u"1024");
    ASSERT_EQ(wce::reg::SetString(HKEY_LOCAL_MACHINE, u"Platform", u"Revision", u"77"), ERROR_SUCCESS);
    ASSERT_EQ(wce::reg::SeedDefaults(), ERROR_SUCCESS);
    // 77 differs from the seeded 1024, so a seeding that overwrote the value would be noticed.
    EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Platform", u"Revision"), u"77");
}

}  // namespace
