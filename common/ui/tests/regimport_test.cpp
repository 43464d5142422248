// Tests of CRegFile: the registry import file's stamp rule, system-core rule, "#" paths and delete cut.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "common/ui/RegImport.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/registry/registry.h"

namespace {

// What Dword returns when there is no value to read, so a missing value is told apart from a
// stored 0. No test may use this number as real data.
constexpr DWORD kAbsent = 0xDEADBEEF;

// Binary mode keeps CR LF and ANSI bytes exactly as given. The temporary stream closes at the end
// of its statement, so the file is complete before anything opens it. The name is widened char by
// char and must be ASCII: "stamp.reg" comes back as the device path "\stamp.reg".
std::u16string WriteReg(const std::string& name, const std::string& bytes) {
    std::ofstream(wce::DeviceRoot() + "/" + name, std::ios::binary) << bytes;
    return u"\\" + std::u16string(name.begin(), name.end());
}

DWORD Dword(HKEY root, const char16_t* path, const char16_t* name) {
    return wce::reg::GetDword(root, path, name, kAbsent);
}

bool KeyExists(HKEY root, const char16_t* path) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

// The result is dropped on purpose: the key may not exist yet when a test first clears it.
void DeleteTree(const char16_t* path) { RegDeleteKeyW(HKEY_LOCAL_MACHINE, path); }

// The first value line carries the file's stamp, here 5; Val shows whether the rest of the file
// was applied.
const std::string kStampFile =
    "; filters\r\n"
    "[HKEY_LOCAL_MACHINE]\r\n"
    "HKLM, Software\\X, Stamp, 0x00010001, 0x5\r\n"
    "HKLM, Software\\X, Val, 0x00010001, 16\r\n";

TEST(RegImport, VersionStampDecidesWhetherTheFileApplies) {
    struct Case {
        const char* name;
        DWORD stored;  // kAbsent: no stamp stored
        BOOL result;
        DWORD stampAfter, valAfter;
    };
    // The file applies only if its stamp 5 is greater than the stored one. A stored 4 becomes 5
    // and Val 16 is written; a stored 5 or 9 gives FALSE, keeps the stored stamp and leaves Val
    // unwritten.
    const Case cases[] = {
        {"no stamp", kAbsent, TRUE, 5, 16},
        {"older stamp", 4, TRUE, 5, 16},
        {"same stamp", 5, FALSE, 5, kAbsent},
        {"newer stamp", 9, FALSE, 9, kAbsent},
    };
    auto path = WriteReg("stamp.reg", kStampFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the 16 written by an earlier case would still be there when the "same
        // stamp" case expects Val to be absent.
        DeleteTree(u"Software\\X");
        if (c.stored != kAbsent) wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Stamp", c.stored);
        CRegFile f;
        EXPECT_EQ(f.ImportFile(path.c_str(), TRUE), c.result);
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Stamp"), c.stampAfter);
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Val"), c.valAfter);
    }
}

// For a file headed as System Core, values already in the registry win over the file's. The stored
// stamp 3 is older than 5 and the import does run, yet Stamp stays 3 and Val 99; only New, which
// was missing, is added.
TEST(RegImport, SystemCoreKeepsExistingValues) {
    DeleteTree(u"Software\\X");
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Stamp", 3);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Val", 99);
    auto path = WriteReg("core.reg",
                         "; DirectShow System Core filters\r\n"
                         "HKLM, Software\\X, Stamp, 0x00010001, 0x5\r\n"
                         "HKLM, Software\\X, Val, 0x00010001, 16\r\n"
                         "HKLM, Software\\X, New, 0x00010001, 7\r\n");
    CRegFile f;
    EXPECT_TRUE(f.ImportFile(path.c_str(), TRUE));
    EXPECT_TRUE(f.IsSystemCore());
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Stamp"), 3u);
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Val"), 99u);
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"New"), 7u);
    // The flag lasts for one import only.
    auto plain = WriteReg("plain.reg", "HKLM, Software\\X, Val, 1, text\r\n");
    // The same object is used again to show that the flag is reset. Val, protected a moment ago,
    // is now overwritten, even with another type.
    EXPECT_TRUE(f.ImportFile(plain.c_str(), TRUE));
    EXPECT_FALSE(f.IsSystemCore());
    EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Software\\X", u"Val"), u"text");
}

TEST(RegImport, LinesAndValues) {
    struct Case {
        const char* name;
        std::string text;
        std::function<void()> check;
    };
    // The registry is not cleared between cases, so each uses value names of its own. A repeated
    // name could fail for the wrong reason: a DWORD on the first value line counts as the stamp,
    // and an equal or newer stored number makes the import return FALSE.
    const Case cases[] = {
        {"key line creates every component", "HKCU, Software\\A\\B\r\n",
         [] {
             EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\A\\B"));
             // Starts at 1 so that a query that failed could not pass for a key without values.
             DWORD values = 1;
             HKEY k = nullptr;
             ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\A\\B", 0, KEY_READ, &k), ERROR_SUCCESS);
             RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr);
             RegCloseKey(k);
             EXPECT_EQ(values, 0u);
         }},
        {"spaces before hex data", "HKLM, Software\\Y, H, 0x00010001,    0x10\r\n",
         [] { EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\Y", u"H"), 16u); }},
        {"decimal data", "HKLM, Software\\Y, D, 0x00010001, 16\r\n",
         [] { EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\Y", u"D"), 16u); }},
        {"upper-case X", "HKLM, Software\\Y, U, 0x00010001, 0X1f\r\n",
         [] { EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\Y", u"U"), 31u); }},
        {"quoted string", "HKLM, Software\\Y, Q, 0x00000000, \"Hello, world\" tail\r\n",
         [] { EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Software\\Y", u"Q"), u"Hello, world"); }},
        {"default value", "HKCR, CLSID\\{1}, , 0, \"Name\"\r\n",
         [] { EXPECT_EQ(wce::reg::GetString(HKEY_CLASSES_ROOT, u"CLSID\\{1}", u""), u"Name"); }},
        {"ANSI text", "HKLM, Software\\Y, K, 1, \xC7\xD1\xB1\xDB\r\n",
         [] { EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Software\\Y", u"K"), u"한글"); }},
        {"hash path", "HKLM, Software\\Y, F, 1, #codec.dll\r\n",
         [] {
             EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Software\\Y", u"F"),
                       u"\\ResidentFlash\\Movara\\Filters\\codec.dll");
         }},
        {"last line without CR LF", "HKLM, Software\\Y, A, 0x00010001, 1\r\nHKLM, Software\\Y, B, 0x00010001, 2",
         [] {
             // A line counts only once its CR LF is read, so the unfinished second line is dropped
             // while the first one stays applied.
             EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\Y", u"A"), 1u);
             EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\Y", u"B"), kAbsent);
         }},
        {"unknown root has no effect", "HKXX, Software\\Z, V, 0x00010001, 1\r\nHKLMX, Software\\Z\r\n",
         [] { EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Z")); }},
        {"bad lines are skipped, later ones apply",
         std::string("HKLM, Software\\Y, NoData, 0x00010001\r\n"
                     "HKLM, Software\\Y, NaN, 0x00010001, zz\r\n"
                     "no comma at all\r\n"
                     "HKLM, Software\\Y, Long, 1, ") +
             std::string(2000, 'a') +
             "\r\n"
             "HKLM, Software\\Y, After, 0x00010001, 3\r\n",
         [] {
             EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\Y", u"NoData"), kAbsent);
             EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\Y", u"NaN"), kAbsent);
             // The over-long line is dropped whole, not stored cut short, so the default "none"
             // comes back. After then proves that reading went on at the next line.
             EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Software\\Y", u"Long", u"none"), u"none");
             EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\Y", u"After"), 3u);
         }},
        {"a string first value line is no stamp",
         "HKLM, Software\\S, Name, 1, x\r\nHKLM, Software\\S, Stamp, 0x00010001, 1\r\n",
         [] { EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\S", u"Stamp"), 1u); }},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored 7 is newer than the file's 1. Were the Stamp line taken as the stamp, the
        // import would be refused and 7 kept; as the first value line is a string, no stamp is
        // compared and 1 replaces 7.
        if (std::string(c.name) == "a string first value line is no stamp")
            wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\S", u"Stamp", 7);
        auto path = WriteReg("case" + std::to_string(i++) + ".reg", c.text);
        CRegFile f;
        // Needed before the import, as "#codec.dll" expands to this folder plus
        // "\Filters\codec.dll".
        f.SetProgramFolder(u"\\ResidentFlash\\Movara");
        EXPECT_TRUE(f.ImportFile(path.c_str(), TRUE));
        c.check();
    }
}

// With the program folder at the root, a null path reads Velatplayer.reg from there. The folder
// already ends in a separator, so the join must not add a second one: "#a.dll" gives
// "\Filters\a.dll".
TEST(RegImport, HashPathWithTrailingSeparatorAndNullPath) {
    std::ofstream(wce::DeviceRoot() + "/Velatplayer.reg", std::ios::binary)
        << "HKLM, Software\\H, F, 1, #a.dll\r\n";
    CRegFile f;
    f.SetProgramFolder(u"\\");
    EXPECT_TRUE(f.ImportFile(nullptr, TRUE));
    EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Software\\H", u"F"), u"\\Filters\\a.dll");
}

// FALSE as the second argument deletes the keys a file names. The seven components A to G are cut
// to A\B\C\D\E, and that key goes with everything below it, Other included, though the file never
// mentions it; Sibling hangs from D and survives.
TEST(RegImport, DeleteModeCutsAfterFiveComponents) {
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"A\\B\\C\\D\\E\\F\\G", u"V", 1);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"A\\B\\C\\D\\E\\Other", u"V", 1);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"A\\B\\C\\D\\Sibling", u"V", 1);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Keep", u"V", 1);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Short\\Key", u"V", 1);
    auto path = WriteReg("del.reg",
                         "HKLM, A\\B\\C\\D\\E\\F\\G, V, 0x00010001, 1\r\n"
                         "HKLM, Software\r\n"
                         "HKLM, Software\\Short\r\n");
    CRegFile f;
    EXPECT_TRUE(f.ImportFile(path.c_str(), FALSE));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"A\\B\\C\\D\\E"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"A\\B\\C\\D\\Sibling"));
    // A top-level key is never deleted; a shorter path is deleted whole.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Keep"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Short"));
}

// A file that cannot be opened gives FALSE, the same answer as a stamp that is not newer, so a
// caller cannot tell the two apart by the result.
TEST(RegImport, MissingFileChangesNothing) {
    CRegFile f;
    EXPECT_FALSE(f.ImportFile(u"\\nothing\\here.reg", TRUE));
}

TEST(RegImport, ReadLineCases) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;  // then -1
    };
    // Only the pair CR LF ends a line; in "a\r\r\n" the first CR remains text. The 1100 characters
    // do not fit the 1024-byte buffer, so that line comes back empty but is read to its end, which
    // is why "ok" follows intact.
    const Case cases[] = {
        {"empty line yields 1", "\r\nab\r\n", {"", "ab"}},
        {"lone CR stays in the line", "a\rb\r\n", {"a\rb"}},
        {"CR CR LF", "a\r\r\n", {"a\r"}},
        {"no CR LF at the end", "ab", {}},
        {"LF alone does not end a line", "a\nb\r\n", {"a\nb"}},
        {"too long is returned empty", std::string(1100, 'x') + "\r\nok\r\n", {"", "ok"}},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = WriteReg("line" + std::to_string(i++) + ".txt", c.bytes);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        char buf[1024];
        for (const auto& want : c.lines) {
            int n = CRegFile::ReadLine(buf, sizeof buf, h);
            EXPECT_EQ(n, static_cast<int>(want.size()) + 1);
            EXPECT_EQ(std::string(buf), want);
        }
        EXPECT_EQ(CRegFile::ReadLine(buf, sizeof buf, h), -1);
        CloseHandle(h);
    }
}

}  // namespace
