// devicectl init: two device roots filled from the one build image, each booting on its own; a file
// a root changes becomes its own, and a refresh links the build's file again.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/kernel_region.h"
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

// The host name of a root's kernel region of a layout version, as the layer names it after the
// root's path.
std::string RegionName(const std::string& root, const char* suffix) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : root) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "/hu.%016llx.%s", static_cast<unsigned long long>(h), suffix);
    return name;
}

// The processes that map a shared memory object (its /dev/shm name), each with its command line.
std::string MappedBy(const std::string& name) {
    std::string out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (Read(e.path() / "maps").find(name) == std::string::npos) continue;
        std::string cmd = Read(e.path() / "cmdline");
        for (char& c : cmd)
            if (c == '\0') c = ' ';
        out += "\n  mapped by " + pid + ": " + cmd;
        // Its parent, its state and when it started (clock ticks since boot): who left it, and when.
        std::istringstream status(Read(e.path() / "status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0 || line.rfind("State:", 0) == 0) out += " [" + line + "]";
        const std::string stat = Read(e.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close != std::string::npos) {
            std::istringstream fields(stat.substr(close + 2));
            std::string field;
            for (int i = 3; i <= 22 && fields >> field; ++i)
                if (i == 22) out += " [started " + field + "]";
        }
    }
    return out;
}

// The last lines of a log of the root (`<root>/.system/log/NAME.log`).
std::string LogTail(const std::string& root, const char* name, std::size_t count = 25) {
    std::istringstream in(Read(fs::path(root) / ".system/log" / (std::string(name) + ".log")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string out = "\n--- " + std::string(name) + ".log ---";
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) out += "\n" + lines[i];
    return out;
}

// A device root of its own for a test: stopped and removed however the test ends, with the kernel
// region its processes made.
struct OtherRoot {
    explicit OtherRoot(const char* stem) : path(TempDir(stem)) {}
    ~OtherRoot() {
        if (path.empty()) return;
        Devicectl("stop", path);
        std::error_code ec;
        fs::remove_all(path, ec);
        for (const char* suffix : {"kernel", "k2", "k3", "k4", "k5", "k6"}) ::shm_unlink(RegionName(path, suffix).c_str());
    }
    std::string path;
};

TEST(Init, TwoRootsFromOneBuildBootSideBySide) {
    const fs::path image = HU_IMAGE_DIR;
    const fs::path program = image / "ResidentFlash/HTTP.exe";
    ASSERT_TRUE(fs::exists(program)) << "the build installs its programs into " << image;
    OtherRoot a("hu-rootA"), b("hu-rootB");
    std::string roots[2] = {a.path, b.path};
    std::error_code ec;
    for (const auto& root : roots) {
        ASSERT_FALSE(root.empty());
        auto init = Devicectl("init", root);  // the image beside devicectl
        ASSERT_EQ(init.code, 0) << init.out;
        EXPECT_NE(init.out.find("linked"), std::string::npos) << init.out;
        EXPECT_TRUE(SameFile(program, fs::path(root) / "ResidentFlash/HTTP.exe"));
        EXPECT_TRUE(fs::exists(fs::path(root) / "ResidentFlash/YGO550.TTF"));
        EXPECT_TRUE(fs::is_directory(fs::path(root) / "ResidentFlash/Common"));
        EXPECT_TRUE(fs::is_directory(fs::path(root) / "DataFlash"));
        // The first media start of a new root does not scan every plugin: the build's registry is there.
        EXPECT_GT(fs::file_size(fs::path(root) / ".system/gstreamer/registry.bin", ec), 0u) << init.out;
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
        const std::string region = "/dev/shm" + RegionName(root, ("k" + std::to_string(wce::kernel::kRegionVersion)).c_str());
        EXPECT_TRUE(fs::exists(region));
        auto stop = Devicectl("stop", root);
        EXPECT_EQ(stop.code, 0) << stop.out;
        EXPECT_NE(stop.out.find("device host ended"), std::string::npos) << stop.out;
        // No program of the root is left: its shared state leaves the host with it.
        EXPECT_FALSE(fs::exists(region)) << "the stopped root's kernel region stays in the host's shared memory"
                                         << MappedBy(region) << "\n" << stop.out << LogTail(root, "devicectl")
                                         << LogTail(root, "Launcher");
        EXPECT_NE(Devicectl("windows", root).code, 0);
    }
}

// A window server that cannot be started (here its log cannot be opened) fails the boot with the
// reason; with nothing in the server's log to add, the boot still ends by itself.
TEST(Init, ABootWhoseServerCannotStartSaysWhy) {
    OtherRoot root("hu-rootC");
    ASSERT_FALSE(root.path.empty());
    ASSERT_EQ(Devicectl("init", root.path).code, 0);
    const fs::path log = fs::path(root.path) / ".system/winserver.log";
    std::error_code ec;
    fs::remove(log, ec);
    ASSERT_TRUE(fs::create_directories(log / "in-the-way"));
    auto boot = Devicectl("boot --no-wait", root.path);
    EXPECT_EQ(boot.code, 1) << boot.out;
    EXPECT_NE(boot.out.find("cannot start winserver"), std::string::npos) << boot.out;
    EXPECT_EQ(boot.out.find("terminate"), std::string::npos) << boot.out;
    // Nothing of the failed boot goes on: the device host it started beside ended with it.
    const std::string state = Devicectl("state", root.path).out;
    EXPECT_EQ(state.find("device host: running"), std::string::npos) << state;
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

namespace {

// init seeds the flash store's boot area once (a later init keeps what an update wrote) and mounts
// both partitions; `flash` reports them.
TEST(Init, SeedsTheBootAreaOnceAndMountsTheDataPartition) {
    OtherRoot root("hu-flash");
    ASSERT_FALSE(root.path.empty());
    fs::create_directories(root.path + "/ResidentFlash");
    std::ofstream(root.path + "/ResidentFlash/VersionVx.txt") << "1.0.24 (build 1024)\r\n";
    auto init = Devicectl("init --image /nonexistent-image", root.path);
    ASSERT_NE(init.code, 0);  // a missing image given by name is refused: nothing is seeded
    init = Devicectl("init", root.path);
    ASSERT_EQ(init.code, 0) << init.out;
    EXPECT_NE(init.out.find("boot area seeded (OS version \"1.0.24 (build 1024)\")"), std::string::npos) << init.out;
    auto flash = Devicectl("flash", root.path);
    ASSERT_EQ(flash.code, 0) << flash.out;
    for (const char* line : {"txn none\n", "toc0 valid=1 seq=2 eboot=0x00010203 os=1.0.24 (build 1024)\n",
                             "toc1 valid=1 seq=1 ", "part Part02 type=0x12 fs=FATFS volume=ResidentFlash sectors=254976 mounted=1\n",
                             "part Part03 type=0x0E fs=exfat.dll volume=DataFlash sectors=7168 mounted=1\n"})
        EXPECT_NE(flash.out.find(line), std::string::npos) << line << "\n" << flash.out;

    // A second init keeps the boot area; one whose TOC copies are both damaged is seeded again.
    init = Devicectl("init", root.path);
    EXPECT_EQ(init.out.find("boot area seeded"), std::string::npos) << init.out;
    {
        std::fstream img(root.path + "/.system/flash/boot.img", std::ios::in | std::ios::out | std::ios::binary);
        for (long off : {2561L * 2048 + 5, 2562L * 2048 + 5}) {
            img.seekp(off);
            img.put('\x5A');
        }
    }
    EXPECT_NE(Devicectl("flash", root.path).out.find("toc0 valid=0"), std::string::npos);
    init = Devicectl("init", root.path);
    EXPECT_NE(init.out.find("boot area seeded"), std::string::npos) << init.out;
}

}  // namespace
