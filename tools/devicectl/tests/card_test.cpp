// `devicectl card in|out` against this test's device root: which folders may be a card, and what
// the refusal says; a card reporting a free space of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int rc;
    std::string out;  // stdout and stderr together
};

// Wraps a word in single quotes so the shell takes it literally. A quote inside closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the devicectl that sits beside this test's own executable, so the working directory and
// PATH don't matter. An rc of -1 means that it could not be started through popen or did not exit
// normally.
Result Card(const std::vector<std::string>& args) {
    std::string cmd = Quote((fs::read_symlink("/proc/self/exe").parent_path() / "devicectl").string()) + " card";
    for (auto& a : args) cmd.append(" ").append(Quote(a));
    cmd += " 2>&1";
    Result r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    // pclose returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(DevicectlCard, OnlyFoldersOutsideTheRootOrUnderItsCardsFolderGoIn) {
    const std::string root = wce::DeviceRoot();
    const std::string cards = wce::SystemDir() + "/cards";
    // Both folders must exist, so that their cases are decided by where they lie and not by "no
    // such folder".
    fs::create_directories(cards + "/sd");
    fs::create_directories(root + "/ResidentFlash");
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string says;
    } cases[] = {
        {{"in", root}, 1, "it is the device root"},
        {{"in", fs::path(root).parent_path().string()}, 1, "it holds the device root"},
        {{"in", wce::SystemDir(), "--volume", "SD2MMC"}, 1, "it lies inside the device root; only folders under " + cards + "/ may be cards"},
        {{"in", cards}, 1, "it lies inside the device root"},
        {{"in", root + "/ResidentFlash", "--volume", "USB Disk"}, 1, "it lies inside the device root"},
        {{"in", "/dev/shm"}, 1, "it holds the host's shared memory"},
        {{"in", root + "/missing"}, 1, "no such folder"},
        {{"in", cards + "/sd", "--volume", "Windows"}, 2, "unknown volume"},
        {{"in", cards + "/sd", "--free", "-5"}, 2, "usage"},
        {{"in", cards + "/sd", "--free", "12MB"}, 2, "usage"},
        {{"in", cards + "/sd", "--free", "10485760"}, 0, "card in: SDMMC -> " + cards + "/sd (10485760 bytes free)"},
        {{"in", cards + "/sd"}, 0, "card in: SDMMC -> " + cards + "/sd"},
    };
    // The order matters: the last two cases both insert cards/sd, first with 10485760 bytes free,
    // then without a figure, and the checks after the loop read the state the last one leaves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        Result r = Card(c.args);
        EXPECT_EQ(r.rc, c.rc) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // Exit code 1 is a refused folder, which the message must name; bad arguments give 2 and
        // other wording.
        if (c.rc == 1) {
            EXPECT_NE(r.out.find("devicectl: cannot insert " + c.args[1]), std::string::npos) << r.out;
        }
    }
    auto vols = wce::MountedVolumes();
    // Stops the test here unless there is exactly one volume, since vols[0] is read next.
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(vols[0].name, u"SDMMC");
    EXPECT_EQ(vols[0].hostFolder, cards + "/sd");
    EXPECT_EQ(vols[0].freeBytes, wce::kNoFreeFigure);  // inserted again without a figure
    Result out = Card({"out"});
    EXPECT_EQ(out.rc, 0) << out.out;
    EXPECT_TRUE(wce::MountedVolumes().empty());
}

}  // namespace
