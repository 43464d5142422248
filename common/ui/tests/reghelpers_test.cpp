// Tests of ReadRegDWORDDef / ReadRegDWORD / WriteRegDWORD: defaults and error codes for a missing key
// or value, and the BOOL reader that leaves its out value alone on failure; the string pair's stored
// bytes, its 259-unit cut and what it leaves for missing keys, values and other types.
#include <gtest/gtest.h>

#include <string>

#include "common/ui/RegHelpers.h"

namespace {

TEST(RegHelpers, ReadGivesDefaultAndTheError) {
    DWORD v = 1;
    EXPECT_EQ(ReadRegDWORDDef(HKEY_LOCAL_MACHINE, u"Software\\T\\Missing", u"X", &v, 33), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(v, 33u);

    ASSERT_EQ(WriteRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\T\\Present", u"Other", 5), ERROR_SUCCESS);
    v = 1;
    EXPECT_NE(ReadRegDWORDDef(HKEY_LOCAL_MACHINE, u"Software\\T\\Present", u"X", &v, 44), ERROR_SUCCESS);
    EXPECT_EQ(v, 44u);

    EXPECT_EQ(ReadRegDWORDDef(HKEY_LOCAL_MACHINE, u"Software\\T\\Present", u"Other", &v, 44), ERROR_SUCCESS);
    EXPECT_EQ(v, 5u);
    // The other name callers use reads the same.
    EXPECT_EQ(ReadRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\T\\Present", u"Other", &v, 0), ERROR_SUCCESS);
    EXPECT_EQ(v, 5u);
}

TEST(RegHelpers, NonDwordValueGivesDefault) {
    HKEY k = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\T\\Str", 0, nullptr, 0, 0, nullptr, &k, &disp),
              ERROR_SUCCESS);
    const char16_t text[] = u"a";  // 4 bytes with its terminator, like a DWORD
    RegSetValueExW(k, u"S", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(k);
    DWORD v = 0;
    EXPECT_NE(ReadRegDWORDDef(HKEY_LOCAL_MACHINE, u"Software\\T\\Str", u"S", &v, 9), ERROR_SUCCESS);
    EXPECT_EQ(v, 9u);
}

TEST(RegHelpers, WriteThenOverwrite) {
    ASSERT_EQ(WriteRegDWORD(HKEY_CURRENT_USER, u"Software\\T\\New\\Deep", u"V", 7), ERROR_SUCCESS);
    ASSERT_EQ(WriteRegDWORD(HKEY_CURRENT_USER, u"Software\\T\\New\\Deep", u"V", 8), ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_EQ(ReadRegDWORDDef(HKEY_CURRENT_USER, u"Software\\T\\New\\Deep", u"V", &v, 0), ERROR_SUCCESS);
    EXPECT_EQ(v, 8u);
    EXPECT_EQ(ReadRegDWORDDef(HKEY_CURRENT_USER, u"Software\\T\\New\\Deep", u"V", nullptr, 0), ERROR_INVALID_PARAMETER);
}

// The BOOL form: TRUE with the first four bytes whatever the type, else FALSE and the out value as
// the caller set it.
TEST(RegHelpers, BoolReaderLeavesTheValueOnFailure) {
    ASSERT_EQ(WriteRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\T\\Bool", u"N", 12), ERROR_SUCCESS);
    HKEY k = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\T\\Bool", 0, nullptr, 0, 0, nullptr, &k, &disp),
              ERROR_SUCCESS);
    const char16_t two[] = u"a";  // 4 bytes: read as a number
    RegSetValueExW(k, u"S4", 0, REG_SZ, reinterpret_cast<const BYTE*>(two), sizeof two);
    const BYTE one = 7;           // 1 byte: too short for a number
    RegSetValueExW(k, u"B1", 0, REG_BINARY, &one, 1);
    RegCloseKey(k);
    struct Case {
        const char* what;
        const char16_t* key;
        const char16_t* name;
        BOOL ok;
        DWORD value;
    } cases[] = {
        {"a DWORD", u"Software\\T\\Bool", u"N", TRUE, 12},
        {"a four-byte string", u"Software\\T\\Bool", u"S4", TRUE, 0x61},
        {"a one-byte value", u"Software\\T\\Bool", u"B1", FALSE, 0xABCD},
        {"a missing value", u"Software\\T\\Bool", u"Nope", FALSE, 0xABCD},
        {"a missing key", u"Software\\T\\NoKey", u"N", FALSE, 0xABCD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD v = 0xABCD;
        EXPECT_EQ(ReadRegDWORD(HKEY_LOCAL_MACHINE, &v, c.key, c.name), c.ok);
        EXPECT_EQ(v, c.value);
    }
    EXPECT_FALSE(ReadRegDWORD(HKEY_LOCAL_MACHINE, static_cast<DWORD*>(nullptr), u"Software\\T\\Bool", u"N"));
}

// The shared routines: SetRegDWORD creates the key only when asked; GetRegDWORD opens for reading
// (a missing key stays missing) and leaves its out value alone on every failure; GetRegString
// terminates within the buffer and refuses values that are not strings.
TEST(RegHelpers, SharedSetAndGetRoutines) {
    EXPECT_FALSE(SetRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\T\\Shared", u"N", 1, FALSE));
    ASSERT_TRUE(SetRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\T\\Shared", u"N", 77, TRUE));
    EXPECT_TRUE(SetRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\T\\Shared", u"N", 78, FALSE));
    DWORD v = 5;
    EXPECT_TRUE(GetRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\T\\Shared", u"N", &v));
    EXPECT_EQ(v, 78u);

    struct Case {
        const char16_t* key;
        const char16_t* name;
    } misses[] = {{u"Software\\T\\SharedMissing", u"N"}, {u"Software\\T\\Shared", u"Missing"},
                  {u"Software\\T\\Shared", u"Text"}};
    const char16_t text[] = u"abc";
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\T\\Shared", 0, 0, &k), ERROR_SUCCESS);
    RegSetValueExW(k, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(k);
    for (const Case& c : misses) {
        v = 5;
        EXPECT_FALSE(GetRegDWORD(HKEY_LOCAL_MACHINE, c.key, c.name, &v)) << static_cast<int>(c.name[0]);
        EXPECT_EQ(v, 5u);
    }
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\T\\SharedMissing", 0, 0, &k), ERROR_SUCCESS)
        << "reading created the key";

    WCHAR small[3] = {u'x', u'x', u'x'};
    EXPECT_FALSE(GetRegString(HKEY_LOCAL_MACHINE, u"Software\\T\\Shared", u"Text", small, sizeof small));
    EXPECT_EQ(small[0], 0) << "a value larger than the buffer";
    WCHAR big[16] = {u'x'};
    EXPECT_TRUE(GetRegString(HKEY_LOCAL_MACHINE, u"Software\\T\\Shared", u"Text", big, sizeof big));
    EXPECT_EQ(std::u16string(big), u"abc");
    EXPECT_FALSE(GetRegString(HKEY_LOCAL_MACHINE, u"Software\\T\\Shared", u"N", big, sizeof big));
    EXPECT_EQ(big[0], 0) << "not a string";
}

TEST(RegHelpers, StringsAreStoredWithoutTerminatorAndReadBackCut) {
    const char16_t* key = u"Software\\T\\Strings";
    ASSERT_EQ(WriteRegString(HKEY_LOCAL_MACHINE, key, u"Folder", u"\\SDMMC\\\uC0AC\uC9C4\\"), ERROR_SUCCESS);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &k), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(k, u"Folder", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 10u * 2);  // ten units, no terminator
    RegCloseKey(k);

    std::u16string long300(300, u'a');
    for (int i = 0; i < 300; ++i) long300[i] = static_cast<char16_t>(u'A' + i % 26);
    ASSERT_EQ(WriteRegString(HKEY_LOCAL_MACHINE, key, u"Long", long300.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(WriteRegDWORD(HKEY_LOCAL_MACHINE, key, u"Number", 0x00410041), ERROR_SUCCESS);

    struct Case {
        const char16_t* subKey;
        const char16_t* name;
        DWORD bufferUnits;
        LONG rc;
        std::u16string want;
    } cases[] = {
        {key, u"Folder", 260, ERROR_SUCCESS, u"\\SDMMC\\\uC0AC\uC9C4\\"},
        {key, u"Long", 260, ERROR_SUCCESS, long300.substr(0, 259)},
        {key, u"Long", 8, ERROR_SUCCESS, long300.substr(0, 7)},  // never past the caller's buffer
        {key, u"Missing", 260, ERROR_SUCCESS, u""},
        {key, u"Number", 260, ERROR_SUCCESS, u""},  // not a string
        {u"Software\\T\\NoSuchKey", u"Folder", 260, ERROR_FILE_NOT_FOUND, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        std::u16string buf(300, u'#');
        EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, c.subKey, c.name, buf.data(), c.bufferUnits * 2), c.rc);
        EXPECT_EQ(std::u16string(buf.c_str()), c.want);
        EXPECT_EQ(buf[c.bufferUnits], u'#');  // nothing written past the buffer
    }
}

}  // namespace
