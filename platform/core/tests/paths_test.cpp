// Device path mapping: case-insensitive lookup, the fences of the root, volumes mounted or not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace fs = std::filesystem;
using wce::MapPath;
using wce::PathMust;

namespace {

void Touch(const std::string& p) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p) << "x";
}

class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        root = wce::DeviceRoot();
        Touch(root + "/ResidentFlash/Common/x.png");
        Touch(root + "/ResidentFlash/Common/주행기록.dat");
        Touch(root + "/bare.txt");
        Touch(root + "/.system/secret");
        outside = fs::temp_directory_path() / ("hu-out-" + std::to_string(getpid()));
        fs::create_directories(outside);
        Touch(outside + "/loot.txt");
    }
    void TearDown() override {
        fs::remove_all(outside);
        wce::UnmountVolume(u"SDMMC");
    }
    std::string root, outside;
};

TEST_F(Paths, ResolvesWithoutRegardToCaseKeepingTheStoredSpelling) {
    struct Case {
        const char16_t* device;
        PathMust must;
        DWORD err;
        const char* host;  // relative to the root
    } cases[] = {
        {u"\\Residentflash\\COMMON\\x.PNG", PathMust::Exist, ERROR_SUCCESS, "/ResidentFlash/Common/x.png"},
        {u"\\\\ResidentFlash\\\\Common\\x.png", PathMust::Exist, ERROR_SUCCESS, "/ResidentFlash/Common/x.png"},
        {u"ResidentFlash/Common/X.png", PathMust::Exist, ERROR_SUCCESS, "/ResidentFlash/Common/x.png"},
        {u"\\ResidentFlash\\.\\Common\\x.png", PathMust::Exist, ERROR_SUCCESS, "/ResidentFlash/Common/x.png"},
        {u"bare.txt", PathMust::Exist, ERROR_SUCCESS, "/bare.txt"},
        {u"BARE.TXT", PathMust::Exist, ERROR_SUCCESS, "/bare.txt"},
        {u"\\ResidentFlash\\Common\\주행기록.dat", PathMust::Exist, ERROR_SUCCESS, "/ResidentFlash/Common/주행기록.dat"},
        {u"\\RESIDENTFLASH\\common\\New.Txt", PathMust::ParentExist, ERROR_SUCCESS, "/ResidentFlash/Common/New.Txt"},
        {u"\\", PathMust::Exist, ERROR_SUCCESS, ""},
        {u"\\ResidentFlash\\Common\\missing.png", PathMust::Exist, ERROR_FILE_NOT_FOUND, nullptr},
        {u"\\ResidentFlash\\Nope\\x.png", PathMust::ParentExist, ERROR_PATH_NOT_FOUND, nullptr},
        {u"\\ResidentFlash\\Common\\x.png\\y", PathMust::ParentExist, ERROR_PATH_NOT_FOUND, nullptr},
        {u"\\ResidentFlash\\..\\bare.txt", PathMust::Exist, ERROR_ACCESS_DENIED, nullptr},
        {u"\\..\\..\\etc\\passwd", PathMust::Exist, ERROR_ACCESS_DENIED, nullptr},
        {u"\\.system\\secret", PathMust::Exist, ERROR_ACCESS_DENIED, nullptr},
        {u"\\.SYSTEM", PathMust::ParentExist, ERROR_ACCESS_DENIED, nullptr},
        {u"\\a:b", PathMust::ParentExist, ERROR_INVALID_NAME, nullptr},
        {u"\\a*b", PathMust::ParentExist, ERROR_INVALID_NAME, nullptr},
    };
    for (const auto& c : cases) {
        std::string host;
        SCOPED_TRACE(wce::ToUtf8(c.device));
        EXPECT_EQ(MapPath(c.device, c.must, &host), c.err);
        if (c.host) {
            EXPECT_EQ(host, root + c.host);
        }
    }
}

TEST_F(Paths, LinksMayNotLeaveTheRootOrReachTheSystemFolder) {
    ASSERT_EQ(symlink(outside.c_str(), (root + "/out").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/loot.txt").c_str(), (root + "/loot.txt").c_str()), 0);
    ASSERT_EQ(symlink((root + "/.system").c_str(), (root + "/sys").c_str()), 0);
    ASSERT_EQ(symlink((root + "/nowhere").c_str(), (root + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink((root + "/ResidentFlash/Common").c_str(), (root + "/inside").c_str()), 0);
    std::string host;
    EXPECT_EQ(MapPath(u"\\out\\loot.txt", PathMust::Exist, &host), ERROR_ACCESS_DENIED);
    EXPECT_EQ(MapPath(u"\\OUT\\new.txt", PathMust::ParentExist, &host), ERROR_ACCESS_DENIED);
    EXPECT_EQ(MapPath(u"\\loot.txt", PathMust::Exist, &host), ERROR_ACCESS_DENIED);
    EXPECT_EQ(MapPath(u"\\sys\\secret", PathMust::Exist, &host), ERROR_ACCESS_DENIED);
    EXPECT_EQ(MapPath(u"\\dangling", PathMust::ParentExist, &host), ERROR_ACCESS_DENIED);
    ASSERT_EQ(MapPath(u"\\inside\\X.PNG", PathMust::Exist, &host), ERROR_SUCCESS);
    EXPECT_EQ(host, root + "/ResidentFlash/Common/x.png");
    for (auto n : {"out", "loot.txt", "sys", "dangling", "inside"}) fs::remove(root + "/" + n);
}

TEST_F(Paths, VolumeExistsOnlyWhileMountedAndKeepsItsOwnFence) {
    std::string card = outside + "/card";
    Touch(card + "/Music/a.mp3");
    std::string host;
    EXPECT_EQ(MapPath(u"\\SDMMC\\Music\\a.mp3", PathMust::Exist, &host), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(MapPath(u"\\SDMMC", PathMust::Exist, &host), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(wce::MountVolume(u"sdmmc", card), ERROR_SUCCESS);
    wce::MappedPath m;
    ASSERT_EQ(wce::MapPathEx(u"\\sdmmc\\MUSIC\\A.mp3", PathMust::Exist, &m), ERROR_SUCCESS);
    EXPECT_EQ(m.host, fs::canonical(card).string() + "/Music/a.mp3");
    EXPECT_EQ(wce::DevicePathOf(m.host), u"\\SDMMC\\Music\\a.mp3");
    ASSERT_EQ(wce::MapPathEx(u"\\SDMMC", PathMust::Exist, &m), ERROR_SUCCESS);
    EXPECT_TRUE(m.isVolumeRoot);
    // A link inside the card may not reach the rest of the host, not even the device root.
    ASSERT_EQ(symlink(root.c_str(), (card + "/root").c_str()), 0);
    EXPECT_EQ(MapPath(u"\\SDMMC\\root\\bare.txt", PathMust::Exist, &host), ERROR_ACCESS_DENIED);

    ASSERT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_SUCCESS);
    EXPECT_EQ(MapPath(u"\\SDMMC\\Music\\a.mp3", PathMust::Exist, &host), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(wce::MountedVolumes().empty());
}

TEST_F(Paths, MountRefusesBadNamesMissingFoldersAndFoldersHoldingTheRoot) {
    EXPECT_EQ(wce::MountVolume(u"Windows", outside), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(wce::MountVolume(u"SDMMC", outside + "/none"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(wce::MountVolume(u"SDMMC", root), ERROR_ACCESS_DENIED);
    EXPECT_EQ(wce::MountVolume(u"SDMMC", fs::path(root).parent_path().string()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Paths, DevicePathOfHostPaths) {
    EXPECT_EQ(wce::DevicePathOf(root + "/ResidentFlash/Common/x.png"), u"\\ResidentFlash\\Common\\x.png");
    EXPECT_EQ(wce::DevicePathOf(root), u"\\");
    EXPECT_EQ(wce::DevicePathOf(root + "/.system/secret"), u"");
    EXPECT_EQ(wce::DevicePathOf("/etc/passwd"), u"");
}

}  // namespace
