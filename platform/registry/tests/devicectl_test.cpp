// `devicectl reg` against the registry of this test's device root: what it prints and refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

// What one run of the tool gave: its exit status and what it wrote to stdout. An rc of -1 means
// that the pipe could not be opened or the command did not exit normally.
struct Result {
    int rc;
    std::string out;
};

// Looks beside the running test binary, so the working directory and PATH play no part.
std::string Devicectl() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "devicectl").string();
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and reopens: a'b becomes 'a'\''b'. Backslashes in key paths and empty
    // arguments reach the tool unchanged.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Result RunCtl(const std::vector<std::string>& args) {
    std::string cmd = Quote(Devicectl());
    for (auto& a : args) cmd.append(" ").append(Quote(a));
    // Error text is dropped, so failures are judged by the exit status alone.
    cmd += " 2>/dev/null";
    Result r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class DevicectlReg : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!std::filesystem::exists(Devicectl())) GTEST_SKIP() << "devicectl is not built";
    }
};

TEST_F(DevicectlReg, SetThenGetEachTypeThroughTheRegistry) {
    struct Case {
        std::vector<std::string> set;
        std::string printed;
    } cases[] = {
        {{"dword", "0x1F"}, "31 (0x0000001f)\n"},
        {{"dword", "4294967295"}, "4294967295 (0xffffffff)\n"},
        {{"sz", "집 와이파이"}, "집 와이파이\n"},
        {{"multi_sz", "1.1.1.1", "8.8.8.8"}, "1.1.1.1\n8.8.8.8\n"},
        {{"binary", "00ff10"}, "00 ff 10\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.printed);
        // Each case overwrites the same value V, so all but the first also replace earlier data,
        // mostly of another type.
        std::vector<std::string> args = {"reg", "set", "HKLM\\Software\\Vantelric", "V"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        ASSERT_EQ(RunCtl(args).rc, 0);
        // Key and value are spelled in another case than in the set, so the lookup must ignore
        // case.
        Result got = RunCtl({"reg", "get", "hklm\\SOFTWARE\\vantelric", "v"});
        EXPECT_EQ(got.rc, 0);
        EXPECT_EQ(got.out, c.printed);
    }
    // What devicectl wrote is what a program reads.
    ASSERT_EQ(RunCtl({"reg", "set", "HKCU\\Software\\Vantelric", "ValidTime", "dword", "7"}).rc, 0);
    // The fallback is 0, so a 7 can only come from the store.
    EXPECT_EQ(wce::reg::GetDword(HKEY_CURRENT_USER, u"Software\\Vantelric", u"ValidTime", 0), 7u);
}

TEST_F(DevicectlReg, ListShowsSubKeysThenValues) {
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Listed\\Setting", u"Autorun", 1), ERROR_SUCCESS);
    ASSERT_EQ(wce::reg::SetString(HKEY_LOCAL_MACHINE, u"Software\\Listed", u"NandTarvoDataPath", u"\\Flash"),
              ERROR_SUCCESS);
    Result r = RunCtl({"reg", "list", "HKEY_LOCAL_MACHINE\\Software\\Listed"});
    EXPECT_EQ(r.rc, 0);
    // Autorun is missing here because list does not descend into Setting.
    EXPECT_EQ(r.out, "Setting\\\nNandTarvoDataPath = REG_SZ \"\\Flash\"\n");
    // Without a value name, get prints the key's values in the form list uses.
    r = RunCtl({"reg", "get", "HKLM\\Software\\Listed\\Setting"});
    EXPECT_EQ(r.out, "Autorun = REG_DWORD 1 (0x00000001)\n");
}

TEST_F(DevicectlReg, BadInputFailsAndWritesNothing) {
    // Among the numbers, 4294967296 is one more than a DWORD holds; among the binaries, "abc" has
    // an odd count of digits.
    const std::vector<std::vector<std::string>> bad = {
        {"reg", "get", "HKXX\\Software"},
        {"reg", "get", "HKLM\\Missing"},
        {"reg", "get", "HKLM\\Software", "Missing"},
        {"reg", "set", "HKLM\\Bad", "X", "dword", "12x"},
        {"reg", "set", "HKLM\\Bad", "X", "dword", "-1"},
        {"reg", "set", "HKLM\\Bad", "X", "dword", "4294967296"},
        {"reg", "set", "HKLM\\Bad", "X", "binary", "0g"},
        {"reg", "set", "HKLM\\Bad", "X", "binary", "abc"},
        {"reg", "set", "HKLM\\Bad", "X", "multi_sz", "a", ""},
        {"reg", "set", "HKLM\\Bad", "X", "qword", "1"},
    };
    // Makes the key exist, so that the third case fails on its value and not on its key.
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software", u"Present", 1);
    for (auto& args : bad) {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(RunCtl(args).rc, 1);
    }
    HKEY h;
    // Every refused set names this key, so its absence shows that input is checked before the key
    // is created.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Bad", 0, 0, &h), ERROR_FILE_NOT_FOUND);
    // An unknown subcommand exits with 2, apart from the 1 of a refused argument.
    EXPECT_EQ(RunCtl({"reg", "frob"}).rc, 2);
}

}  // namespace
