// Registry keys: case-insensitive names, path forms, recursive delete, enumeration, deleted handles.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"

namespace {

// Returns the open handle, which the caller must close. The check is an EXPECT because gtest's
// ASSERT macros need a function that returns void; after a failed create the test therefore runs
// on, with whatever the call left in h, null by default.
HKEY Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr) {
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h,
                              disposition),
              ERROR_SUCCESS);
    return h;
}

// Takes v by value so that its own copy has an address to pass as the data bytes. The error code
// is returned unchecked, since some tests want a failure here, such as ERROR_KEY_DELETED.
LONG SetDw(HKEY h, const char16_t* name, DWORD v) {
    return RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
}

// Asks for index 0, 1, 2 and so on until ERROR_NO_MORE_ITEMS, so the result keeps the registry's
// own order. Any other error is recorded as a test failure and also ends the loop, which would
// otherwise repeat without end on a lasting error.
std::vector<std::u16string> SubKeys(HKEY h) {
    std::vector<std::u16string> out;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // Set again on each pass because the call uses it both ways: room in characters going in,
        // length without the terminator coming out. Left alone, a short name would shrink the room
        // offered to the next one.
        DWORD cch = 256;
        LONG err = RegEnumKeyExW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (err == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(err, ERROR_SUCCESS);
        if (err != ERROR_SUCCESS) break;
        out.emplace_back(name, cch);
    }
    return out;
}

// Works as SubKeys does, for values. A value with the empty name comes out as an empty string in
// its place in the list.
std::vector<std::u16string> ValueNames(HKEY h) {
    std::vector<std::u16string> out;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD cch = 256;
        LONG err = RegEnumValueW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (err == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(err, ERROR_SUCCESS);
        if (err != ERROR_SUCCESS) break;
        out.emplace_back(name, cch);
    }
    return out;
}

// Creates the key and value under one spelling, then reaches them under others, for reading, for
// writing and for listing.
TEST(RegKeys, NamesIgnoreCaseAndKeepTheFirstSpelling) {
    HKEY a = Create(HKEY_LOCAL_MACHINE, u"Software\\Vantelric");
    ASSERT_EQ(SetDw(a, u"Mute", 1), ERROR_SUCCESS);

    const char16_t* spellings[] = {u"SoftWare\\Vantelric", u"SOFTWARE\\VANTELRIC", u"software\\vantelric"};
    for (auto s : spellings) {
        HKEY b;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, s, 0, KEY_READ, &b), ERROR_SUCCESS);
        DWORD v = 0, cb = sizeof v;
        EXPECT_EQ(RegQueryValueExW(b, u"MUTE", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
        EXPECT_EQ(v, 1u);
        RegCloseKey(b);
    }
    // Writing under another spelling updates the same key and value and keeps the first names.
    DWORD disp = 0;
    HKEY c = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\vantelric", &disp);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    // Written through c but listed through a: a list of exactly one name shows that "mute" updated
    // "Mute" instead of adding a second value beside it.
    ASSERT_EQ(SetDw(c, u"mute", 0), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(a), std::vector<std::u16string>{u"Mute"});
    HKEY sw;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software", 0, 0, &sw), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(sw), std::vector<std::u16string>{u"Vantelric"});
    RegCloseKey(sw);

    // Letters beyond ASCII fold too; Korean names compare exactly.
    HKEY d = Create(a, u"Ärger\\ДОМ");
    HKEY e;
    // The path has the case of its letters swapped against the one d was created with, in both the
    // Latin and the Cyrillic part.
    EXPECT_EQ(RegOpenKeyExW(a, u"äRGER\\дом", 0, 0, &e), ERROR_SUCCESS);
    RegCloseKey(e);
    ASSERT_EQ(SetDw(d, u"윤고딕 550", 1), ERROR_SUCCESS);
    DWORD cb = 0;
    // The name differs from the stored one just by the missing space, so it must not match. With
    // no data buffer the call merely tells whether the value exists and how large it is.
    EXPECT_EQ(RegQueryValueExW(d, u"윤고딕550", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(d, u"윤고딕 550", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
    for (HKEY h : {a, c, d}) RegCloseKey(h);
    // Removes the whole tree, so that later tests and runs do not start with these keys in place.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software");
}

// Needs SOFTWARE\Tripdial to be absent from HKEY_CURRENT_USER at the start, or the first create
// would report an existing key. The path has a trailing backslash, which must not become part of
// the name.
TEST(RegKeys, PathFormsAndDisposition) {
    DWORD disp = 0;
    HKEY a = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Tripdial\\", &disp);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    RegCloseKey(a);
    const char16_t* forms[] = {u"\\SOFTWARE\\Tripdial", u"SOFTWARE\\\\Tripdial\\\\", u"Software\\Tripdial"};
    // A create succeeds whether or not the key was there, so the disposition is what shows that a
    // leading, doubled or trailing backslash still leads to the same key.
    for (auto f : forms) {
        HKEY h = Create(HKEY_CURRENT_USER, f, &disp);
        EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
        RegCloseKey(h);
    }
    // The same path under another root is another key.
    HKEY h;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tripdial", 0, 0, &h), ERROR_FILE_NOT_FOUND);
    // NULL or "" opens the key itself; a name longer than 255 characters is refused.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, 0, &h), ERROR_SUCCESS);
    RegCloseKey(h);
    // 256 characters, one more than the longest name accepted.
    std::u16string longName(256, u'k');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, longName.c_str(), 0, nullptr, 0, 0, nullptr, &h, nullptr),
              ERROR_INVALID_PARAMETER);
    // The path is fine here; the call is refused because there is nowhere to put the handle.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"X", 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    RegDeleteKeyW(HKEY_CURRENT_USER, u"SOFTWARE");
}

TEST(RegKeys, HandlesAreSmallDistinctNumbers) {
    HKEY a = Create(HKEY_LOCAL_MACHINE, u"Drivers\\Display\\VPORT");
    HKEY b = Create(HKEY_LOCAL_MACHINE, u"Drivers\\Display\\VPORT");
    // Compared as pointer-sized integers, so that bits above the low 32 would show up in the range
    // check too.
    auto va = reinterpret_cast<ULONG_PTR>(a), vb = reinterpret_cast<ULONG_PTR>(b);
    EXPECT_NE(va, vb);
    for (auto v : {va, vb}) {
        EXPECT_NE(v, 0u);
        EXPECT_LT(v, 0x80000000u) << "below the predefined keys and within 32 bits";
    }
    // Both handles see the same key.
    ASSERT_EQ(SetDw(a, u"color_system", 1), ERROR_SUCCESS);
    DWORD v = 0, cb = sizeof v;
    EXPECT_EQ(RegQueryValueExW(b, u"color_system", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    RegCloseKey(a);
    RegCloseKey(b);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Drivers");
}

TEST(RegKeys, DeleteKeyIsRecursiveAndSparesSiblings) {
    HKEY tele = Create(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto");
    // Opened relative to tele and three levels below it, with the levels between made by the same
    // call. The open handle lets the test see later what became of a key deep in the deleted tree.
    HKEY dmb = Create(tele, u"DMBChnlInfo\\Deep\\Deeper");
    ASSERT_EQ(SetDw(tele, u"Volume", 5), ERROR_SUCCESS);
    ASSERT_EQ(SetDw(dmb, u"Freq", 1), ERROR_SUCCESS);
    HKEY keep = Create(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting");
    ASSERT_EQ(SetDw(keep, u"Autorun", 1), ERROR_SUCCESS);

    // Spelled differently from the create, so the delete has to find its key without regard to
    // case as well.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"software\\VANTELRIC\\telvisto"), ERROR_SUCCESS);
    HKEY h;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto", 0, 0, &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto\\DMBChnlInfo", 0, 0, &h),
              ERROR_FILE_NOT_FOUND);
    DWORD cb = 0;
    // A path that no longer leads anywhere gives ERROR_FILE_NOT_FOUND, as above; a handle opened
    // before the delete gives ERROR_KEY_DELETED instead.
    EXPECT_EQ(RegQueryValueExW(dmb, u"Freq", nullptr, nullptr, nullptr, &cb), ERROR_KEY_DELETED)
        << "keys below the deleted one are gone too";
    // A re-created key starts empty: nothing of the deleted tree comes back.
    HKEY again = Create(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto");
    // Started at 9 so that the zeros expected below must have been written by the call.
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(again, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);

    DWORD v = 0;
    cb = sizeof v;
    EXPECT_EQ(RegQueryValueExW(keep, u"Autorun", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\BTCM"), ERROR_FILE_NOT_FOUND);
    // An empty path names the handle's own key, which is refused for a root but works for an
    // ordinary key; a null path is an invalid parameter.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED) << "a root cannot be deleted";
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, nullptr), ERROR_INVALID_PARAMETER);
    // Handles to deleted keys still have to be closed: tele and dmb are among them.
    for (HKEY k : {tele, dmb, keep, again}) RegCloseKey(k);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software");
}

TEST(RegKeys, HandleToDeletedKeyReportsKeyDeleted) {
    HKEY wifi = Create(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi");
    HKEY child = Create(wifi, u"Profiles");
    ASSERT_EQ(SetDw(wifi, u"State", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi"), ERROR_SUCCESS);
    // Re-creating the same name makes a new key; the old handles still see the deleted one.
    HKEY fresh = Create(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi");

    // Runs the same calls on the deleted key and on its child, which went with it. The child never
    // had a "State" value and neither key had a "Sub", so ERROR_KEY_DELETED must win over
    // ERROR_FILE_NOT_FOUND.
    for (HKEY h : {wifi, child}) {
        DWORD cb = 0, n = 0;
        WCHAR name[32];
        DWORD cch = 32;
        HKEY sub;
        EXPECT_EQ(RegQueryValueExW(h, u"State", nullptr, nullptr, nullptr, &cb), ERROR_KEY_DELETED);
        EXPECT_EQ(SetDw(h, u"State", 2), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteValueW(h, u"State"), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumValueW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumKeyExW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(RegCreateKeyExW(h, u"Sub", 0, nullptr, 0, 0, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(RegOpenKeyExW(h, u"Sub", 0, 0, &sub), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteKeyW(h, u""), ERROR_KEY_DELETED);
        // Closing succeeds although the key is gone, because the handle itself stays valid until
        // then.
        EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    }
    DWORD cb = 0;
    // Neither the old value 1 nor the refused write of 2 may show up in the new key of the same
    // name.
    EXPECT_EQ(RegQueryValueExW(fresh, u"State", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetDw(fresh, u"State", 3), ERROR_SUCCESS);
    // A key can delete itself through its own handle.
    EXPECT_EQ(RegDeleteKeyW(fresh, u""), ERROR_SUCCESS);
    EXPECT_EQ(SetDw(fresh, u"State", 4), ERROR_KEY_DELETED);
    RegCloseKey(fresh);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software");
}

TEST(RegKeys, EnumerationInCreationOrderToNoMoreItems) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Enum");
    // Closing the handles at once does not remove the keys. The names are chosen so that creation
    // order differs from sorted order, which would put "alpha" first.
    for (auto n : {u"Zeta", u"alpha", u"Mid"}) RegCloseKey(Create(k, n));
    EXPECT_EQ(SubKeys(k), (std::vector<std::u16string>{u"Zeta", u"alpha", u"Mid"}));
    std::u16string text = u"0123456789";
    // 22 bytes are ten digits and a terminator, at two bytes a character.
    ASSERT_EQ(RegSetValueExW(k, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), 22), ERROR_SUCCESS);
    ASSERT_EQ(SetDw(k, u"B", 2), ERROR_SUCCESS);
    ASSERT_EQ(SetDw(k, u"", 3), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(k), (std::vector<std::u16string>{u"Text", u"B", u""}));

    // Type and data come with the name; short buffers give ERROR_MORE_DATA.
    WCHAR name[8];
    DWORD cch = 8, type = 0, data = 0, cb = sizeof data;
    ASSERT_EQ(RegEnumValueW(k, 1, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(&data), &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, cch), u"B");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, 2u);
    BYTE small[4];
    cch = 8;
    cb = sizeof small;
    // The data needs 22 bytes and has room for 4; cb comes back with the size needed, so a caller
    // can retry with a large enough buffer.
    EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, small, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 22u);
    cch = 4;  // "Text" needs 5 with its terminator
    EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = 4;  // "Zeta" likewise
    EXPECT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // Four letters and the terminator just fit; the length returned leaves the terminator out.
    cch = 5;
    EXPECT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(cch, 4u);
    cch = 8;
    // Three sub-keys and three values take indexes 0 to 2, so 3 is the first past the end.
    EXPECT_EQ(RegEnumKeyExW(k, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValueW(k, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // Name lengths are in characters without the terminator, data length in bytes. The empty value
    // name counts as a value, making three, and the two DWORDs of 4 bytes stay below the 22 of
    // "Text".
    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(maxSub, 5u);  // "alpha"
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 4u);  // "Text"
    EXPECT_EQ(maxData, 22u);
    RegCloseKey(k);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software");
}

// The settings reset's way of emptying a key: delete the first sub-key as often as there are
// sub-keys, and walk the values by index deleting all but one.
TEST(RegKeys, ClearingAKeyByIndexSparesOneValue) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"SoftWare\\Vantelric");
    for (auto n : {u"Setting", u"WiFi", u"Movara"}) RegCloseKey(Create(k, n));
    for (auto n : {u"Mute", u"BuildDATE", u"EarJack", u"ValidTime"}) ASSERT_EQ(SetDw(k, n, 1), ERROR_SUCCESS);

    DWORD subKeys = 0, values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // The count is taken beforehand while the index stays 0, since a delete moves the rest down.
    // With i as the index, the second pass would delete "Movara" and the third find nothing,
    // leaving "WiFi".
    for (DWORD i = 0; i < subKeys; ++i) {
        WCHAR name[262];
        DWORD cch = 262;
        ASSERT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteKeyW(k, name), ERROR_SUCCESS);
    }
    // Moves on just past the value that is kept. "Mute" goes at index 0, "BuildDATE" is then at 0
    // and moves the index to 1, "EarJack" and "ValidTime" are deleted there in turn, and the next
    // call at 1 finds nothing and ends the loop.
    DWORD index = 0;
    for (;;) {
        WCHAR name[80];
        DWORD cch = 80;
        if (RegEnumValueW(k, index, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // This comparison is exact, unlike the registry's own; it matches because enumeration
        // gives back the spelling the value was created with.
        if (std::u16string(name) == u"BuildDATE")
            ++index;
        else
            ASSERT_EQ(RegDeleteValueW(k, name), ERROR_SUCCESS);
    }
    EXPECT_TRUE(SubKeys(k).empty());
    EXPECT_EQ(ValueNames(k), std::vector<std::u16string>{u"BuildDATE"});
    RegCloseKey(k);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SoftWare");
}

// Six threads create or open the same key together, each with its own handle, and add values side
// by side. A write lost to another thread would leave the count short.
TEST(RegKeys, ThreadsWriteAtOnceWithoutLoss) {
    constexpr int kThreads = 6, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Threads");
            for (int i = 0; i < kEach; ++i) {
                // Thread and round make the name unique, from t0_0 to t5_49, so no write replaces
                // another.
                std::string n = std::string("t").append(std::to_string(t)).append("_").append(std::to_string(i));
                std::u16string name(n.begin(), n.end());
                EXPECT_EQ(SetDw(k, name.c_str(), static_cast<DWORD>(t * 1000 + i)), ERROR_SUCCESS);
            }
            RegCloseKey(k);
        });
    }
    // All writers must have finished before the values are counted.
    for (auto& th : threads) th.join();
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Threads");
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // 6 threads times 50 values make 300.
    EXPECT_EQ(values, static_cast<DWORD>(kThreads * kEach));
    RegCloseKey(k);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software");
}

}  // namespace
