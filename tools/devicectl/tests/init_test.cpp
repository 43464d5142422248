// devicectl init: two device roots filled from the one build image, each booting on its own; a file
// a root changes becomes its own, and a refresh links the build's file again.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "tools/devicectl/tests/devicectl_run.h"

namespace fs = std::filesystem;
using dctest::Devicectl;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool SameFile(const fs::path& a, const fs::path& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string TempDir(const char* stem) {
    std::string d = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    return ::mkdtemp(d.data()) ? d : std::string();
}

// A device root of its own for a test: stopped and removed however the test ends, with the kernel
// region its processes made (named, as the layer names it, after the root's path).
struct OtherRoot {
    explicit OtherRoot(const char* stem) : path(TempDir(stem)) {}
    ~OtherRoot() {
        if (path.empty()) return;
        Devicectl("stop", path);
        std::error_code ec;
        fs::remove_all(path, ec);
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : path) {
            h ^= c;
            h *= 1099511628211ull;
        }
        for (const char* suffix : {"kernel", "k2"}) {
            char name[64];
            std::snprintf(name, sizeof name, "/hu.%016llx.%s", static_cast<unsigned long long>(h), suffix);
            ::shm_unlink(name);
        }
    }
    std::string path;
};

TEST(Init, TwoRootsFromOneBuildBootSideBySide) {
    const fs::path image = HU_IMAGE_DIR;
    const fs::path program = image / "ResidentFlash/HTTP.exe";
    ASSERT_TRUE(fs::exists(program)) << "the build installs its programs into " << image;
    OtherRoot a("hu-rootA"), b("hu-rootB");
    std::string roots[2] = {a.path, b.path};
    for (const auto& root : roots) {
        ASSERT_FALSE(root.empty());
        auto init = Devicectl("init", root);  // the image beside devicectl
        ASSERT_EQ(init.code, 0) << init.out;
        EXPECT_NE(init.out.find("linked"), std::string::npos) << init.out;
        EXPECT_TRUE(SameFile(program, fs::path(root) / "ResidentFlash/HTTP.exe"));
        EXPECT_TRUE(fs::exists(fs::path(root) / "ResidentFlash/YGO550.TTF"));
        EXPECT_TRUE(fs::is_directory(fs::path(root) / "ResidentFlash/Common"));
        EXPECT_TRUE(fs::is_directory(fs::path(root) / "DataFlash"));
    }
    for (const auto& root : roots) {
        auto boot = Devicectl("boot", root);
        EXPECT_EQ(boot.code, 0) << boot.out;
        EXPECT_NE(boot.out.find("window server started"), std::string::npos) << boot.out;
    }
    for (const auto& root : roots) {
        EXPECT_EQ(Devicectl("windows", root).code, 0) << "window server of " << root;
        EXPECT_NE(Devicectl("state", root).out.find("device host: running"), std::string::npos);
    }
    // Each root keeps its own device: a setting of one is not the other's.
    EXPECT_EQ(Devicectl("uid 11111111", roots[0]).code, 0);
    EXPECT_EQ(Devicectl("uid", roots[1]).out, "12345678\n");
    for (const auto& root : roots) {
        auto stop = Devicectl("stop", root);
        EXPECT_EQ(stop.code, 0) << stop.out;
        EXPECT_NE(stop.out.find("device host ended"), std::string::npos) << stop.out;
        EXPECT_NE(Devicectl("windows", root).code, 0);
    }
}

TEST(Init, AChangedFileBecomesTheRootsOwnAndRefreshRestoresIt) {
    std::string image = TempDir("hu-image");
    ASSERT_FALSE(image.empty());
    fs::create_directories(fs::path(image) / "ResidentFlash/Data");
    { std::ofstream(fs::path(image) / "ResidentFlash/Data/table.txt") << "from the build"; }
    ASSERT_EQ(Devicectl("init --image '" + image + "'").code, 0);
    const fs::path mine = fs::path(wce::DeviceRoot()) / "ResidentFlash/Data/table.txt";
    ASSERT_TRUE(SameFile(fs::path(image) / "ResidentFlash/Data/table.txt", mine));

    HANDLE h = CreateFileW(u"\\ResidentFlash\\Data\\table.txt", GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "changed", 7, &n, nullptr));
    CloseHandle(h);
    EXPECT_EQ(Read(mine), "changed");
    EXPECT_EQ(Read(fs::path(image) / "ResidentFlash/Data/table.txt"), "from the build");
    EXPECT_FALSE(SameFile(fs::path(image) / "ResidentFlash/Data/table.txt", mine));

    auto again = Devicectl("init --image '" + image + "'");
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_NE(again.out.find("1 linked"), std::string::npos) << again.out;
    EXPECT_EQ(Read(mine), "from the build");
    EXPECT_EQ(Devicectl("init --image '" + image + "/missing'").code, 1);
    EXPECT_EQ(Devicectl("init --image '" + wce::DeviceRoot() + "/ResidentFlash'").code, 1) << "no image inside the root";
    std::error_code ec;
    fs::remove_all(image, ec);
}

}  // namespace
