// Device path mapping: case-insensitive lookup, the fences of the root, volumes mounted or not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace fs = std::filesystem;
using wce::MapPath;
using wce::PathMust;

namespace {

// Checks how device paths become host paths, both by calling the mapping directly and by opening
// files, and how mounted volumes change the answer. The Paths fixture builds a small tree under
// the device root and a second folder outside it, which serves as a target that links must not
// reach and as a home for card folders. Links and the FIFO planted directly in the root are
// removed by the test that made them, as the fixture's cleanup covers only the outside folder and
// the SDMMC volume.
void Touch(const std::string& p) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p) << "x";
}

// A component may hold 255 bytes in UTF-8, whatever its count of UTF-16 units: 85 Hangul syllables
// (three bytes each) are a name, 86 are too long; 255 ASCII letters are a name, 256 are not.
TEST(DevicePaths, AComponentsLimitCountsItsUtf8Bytes) {
    struct Case {
        std::u16string name;
        DWORD want;
    };
    const Case cases[] = {
        {std::u16string(85, u'\uAC00'), ERROR_SUCCESS},
        {std::u16string(86, u'\uAC00'), ERROR_FILENAME_EXCED_RANGE},
        {std::u16string(255, u'a'), ERROR_SUCCESS},
        {std::u16string(256, u'a'), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        wce::DevicePathForm form;
        EXPECT_EQ(wce::NormalizeDevicePath(u"\\" + c.name, &form), c.want);  // the path itself under MAX_PATH
        // The form is examined only on success, where the name must come out as one unchanged
        // component.
        if (c.want == ERROR_SUCCESS) {
            ASSERT_EQ(form.comps.size(), 1u);
            EXPECT_EQ(form.comps[0], c.name);
        }
    }
}

// Setup rewrites its files before each test, so every case starts with the same names, each file
// holding the single byte "x" that the read checks expect.
class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        root = wce::DeviceRoot();
        Touch(root + "/ResidentFlash/Common/x.png");
        Touch(root + "/ResidentFlash/Common/주행기록.dat");
        Touch(root + "/bare.txt");
        Touch(root + "/.system/secret");
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        outside = fs::temp_directory_path() / ("hu-out-" + std::to_string(getpid()));
        fs::create_directories(outside);
        Touch(outside + "/loot.txt");
    }
    void TearDown() override {
        // The standard remove_all deletes symbolic links without following them, so links from
        // here to the device root go away and the root's contents stay.
        fs::remove_all(outside);
        // The result is ignored because many tests end with the volume already unmounted or never
        // mount it.
        wce::UnmountVolume(u"SDMMC");
    }
    std::string root, outside;
};

TEST_F(Paths, ResolvesWithoutRegardToCaseKeepingTheStoredSpelling) {
    // PathMust::Exist needs the whole path, ParentExist only the folder above the last name.
    // Components found on disk take their stored spelling and a new name keeps the caller's:
    // "\RESIDENTFLASH\common\New.Txt" maps to "/ResidentFlash/Common/New.Txt". A missing last name
    // is a file error; a missing folder, or a file used as one, is a path error. Any ".." is
    // refused, even where it would stay inside the root. A null host means that only the error is
    // compared.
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
        // Folder form: a trailing separator or "\." names a folder, never a file.
        {u"\\ResidentFlash\\Common\\", PathMust::Exist, ERROR_SUCCESS, "/ResidentFlash/Common"},
        {u"\\ResidentFlash\\Common\\.", PathMust::Exist, ERROR_SUCCESS, "/ResidentFlash/Common"},
        {u"\\ResidentFlash\\Common\\x.png\\", PathMust::Exist, ERROR_INVALID_NAME, nullptr},
        {u"\\ResidentFlash\\Common\\x.png/.", PathMust::ParentExist, ERROR_INVALID_NAME, nullptr},
        // The device's file system drops trailing dots and spaces; a name of nothing else is none.
        {u"\\ResidentFlash\\Common\\x.png. .", PathMust::Exist, ERROR_SUCCESS, "/ResidentFlash/Common/x.png"},
        {u"\\ResidentFlash\\Common\\New. ", PathMust::ParentExist, ERROR_SUCCESS, "/ResidentFlash/Common/New"},
        {u"\\ResidentFlash\\. .\\x.png", PathMust::Exist, ERROR_INVALID_NAME, nullptr},
        {u"\\.system.\\secret", PathMust::Exist, ERROR_ACCESS_DENIED, nullptr},
        // A lone surrogate has no host spelling of its own.
        {u"\\ResidentFlash\\Common\\a\xD800", PathMust::ParentExist, ERROR_INVALID_NAME, nullptr},
        {u"\\ResidentFlash\\Common\\\xDC00", PathMust::ParentExist, ERROR_INVALID_NAME, nullptr},
        {u"\\ResidentFlash\\Common\\\xD83D\xDE00", PathMust::ParentExist, ERROR_SUCCESS,
         "/ResidentFlash/Common/\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case keeps an earlier result from satisfying the comparison.
        std::string host;
        SCOPED_TRACE(wce::ToUtf8(c.device));
        EXPECT_EQ(MapPath(c.device, c.must, &host), c.err);
        // For "\" the expected suffix is empty, so the result must be the root itself with no
        // trailing separator.
        if (c.host) {
            EXPECT_EQ(host, root + c.host);
        }
    }
}

TEST_F(Paths, LinksMayNotLeaveTheRootOrReachTheSystemFolder) {
    ASSERT_EQ(symlink(outside.c_str(), (root + "/out").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/loot.txt").c_str(), (root + "/loot.txt").c_str()), 0);
    ASSERT_EQ(symlink((root + "/.system").c_str(), (root + "/sys").c_str()), 0);
    // The target does not exist, but lies inside the root. The link is still refused, even when
    // only the parent has to exist.
    ASSERT_EQ(symlink((root + "/nowhere").c_str(), (root + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink((root + "/ResidentFlash/Common").c_str(), (root + "/inside").c_str()), 0);
    std::string host;
    EXPECT_EQ(MapPath(u"\\out\\loot.txt", PathMust::Exist, &host), ERROR_ACCESS_DENIED);
    // The new file does not exist yet, so the refusal has to come from the folder link in the
    // middle of the path, here also spelt in another case.
    EXPECT_EQ(MapPath(u"\\OUT\\new.txt", PathMust::ParentExist, &host), ERROR_ACCESS_DENIED);
    EXPECT_EQ(MapPath(u"\\loot.txt", PathMust::Exist, &host), ERROR_ACCESS_DENIED);
    EXPECT_EQ(MapPath(u"\\sys\\secret", PathMust::Exist, &host), ERROR_ACCESS_DENIED);
    EXPECT_EQ(MapPath(u"\\dangling", PathMust::ParentExist, &host), ERROR_ACCESS_DENIED);
    ASSERT_EQ(MapPath(u"\\inside\\X.PNG", PathMust::Exist, &host), ERROR_SUCCESS);
    // A link that stays inside the root is followed, and the result names the real location, not
    // the link.
    EXPECT_EQ(host, root + "/ResidentFlash/Common/x.png");
    // Removing a link deletes only the link, so the folders and files it points to remain for
    // later tests.
    for (auto n : {"out", "loot.txt", "sys", "dangling", "inside"}) fs::remove(root + "/" + n);
}

TEST_F(Paths, VolumeExistsOnlyWhileMountedAndKeepsItsOwnFence) {
    std::string card = outside + "/card";
    Touch(card + "/Music/a.mp3");
    std::string host;
    // While unmounted, the volume is just a missing name: in the middle of a path it gives a path
    // error, as the last component a file error.
    EXPECT_EQ(MapPath(u"\\SDMMC\\Music\\a.mp3", PathMust::Exist, &host), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(MapPath(u"\\SDMMC", PathMust::Exist, &host), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(wce::MountVolume(u"sdmmc", card), ERROR_SUCCESS);
    wce::MappedPath m;
    ASSERT_EQ(wce::MapPathEx(u"\\sdmmc\\MUSIC\\A.mp3", PathMust::Exist, &m), ERROR_SUCCESS);
    // The expected path is made canonical because the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(m.host, fs::canonical(card).string() + "/Music/a.mp3");
    // The way back gives the volume's own spelling, although it was mounted as "sdmmc".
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

// An open for reading takes a quicker way when the name is spelt as on disk and no link is on it;
// every path must get the answer of the full walk either way, the hostile ones above included.
TEST_F(Paths, ReadOpensGiveTheWalksAnswerWhicheverWayTheyTake) {
    const std::string card = outside + "/card";
    Touch(card + "/Music/a.mp3");
    // The look-alike has the same inner path as the card, so following the later swapped-in link
    // would find a file instead of failing.
    Touch(outside + "/elsewhere/Music/a.mp3");
    ASSERT_EQ(wce::MountVolume(u"SDMMC", card), ERROR_SUCCESS);
    ASSERT_EQ(symlink(outside.c_str(), (root + "/out").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/loot.txt").c_str(), (root + "/loot.txt").c_str()), 0);
    ASSERT_EQ(symlink((root + "/.system").c_str(), (root + "/sys").c_str()), 0);
    ASSERT_EQ(symlink((root + "/ResidentFlash/Common").c_str(), (root + "/inside").c_str()), 0);
    ASSERT_EQ(symlink(root.c_str(), (card + "/root").c_str()), 0);
    // A plain open of a FIFO for reading blocks until a writer comes, so this case also shows that
    // the open returns with an error instead of hanging.
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    // Exact spellings stand beside variants in other case, with trailing dots or through links, so
    // that both ways of opening are exercised. Folders, volume roots and the FIFO are not readable
    // files and give access denied.
    struct Case {
        const char16_t* device;
        DWORD err;  // ERROR_SUCCESS: it opens and reads "x"
    } cases[] = {
        {u"\\ResidentFlash\\Common\\x.png", ERROR_SUCCESS},
        {u"\\residentflash\\COMMON\\X.PNG", ERROR_SUCCESS},
        {u"\\ResidentFlash\\Common\\x.png. .", ERROR_SUCCESS},
        {u"\\inside\\x.png", ERROR_SUCCESS},
        {u"\\SDMMC\\Music\\a.mp3", ERROR_SUCCESS},
        {u"\\sdmmc\\music\\A.MP3", ERROR_SUCCESS},
        {u"\\ResidentFlash\\Common\\missing.png", ERROR_FILE_NOT_FOUND},
        {u"\\ResidentFlash\\Common", ERROR_ACCESS_DENIED},
        {u"\\ResidentFlash\\Common\\x.png\\", ERROR_INVALID_NAME},
        {u"\\.system\\secret", ERROR_ACCESS_DENIED},
        {u"\\sys\\secret", ERROR_ACCESS_DENIED},
        {u"\\out\\loot.txt", ERROR_ACCESS_DENIED},
        {u"\\loot.txt", ERROR_ACCESS_DENIED},
        {u"\\fifo", ERROR_ACCESS_DENIED},
        {u"\\SDMMC\\root\\bare.txt", ERROR_ACCESS_DENIED},
        {u"\\SDMMC", ERROR_ACCESS_DENIED},
    };
    // The body is a lambda returning void because ASSERT macros return from the enclosing
    // function. A failed case thus ends only its own check and the loop goes on.
    auto check = [](const Case& c) {
        SCOPED_TRACE(wce::ToUtf8(c.device));
        HANDLE h = CreateFileW(c.device, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (c.err != ERROR_SUCCESS) {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.err);
            return;
        }
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        char buf[8] = {};
        DWORD n = 0;
        EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(std::string(buf, n), "x");
        CloseHandle(h);
    };
    // This pass has to run before the swap below, so that the card's folder has already been used
    // when it is replaced.
    for (const auto& c : cases) check(c);
    // The card's folder swapped for a link (to a look-alike elsewhere) after it was used: its paths are
    // no longer found, as they are not after a swap before first use.
    fs::rename(card, outside + "/card.old");
    // The link takes the very path that is in the volume table, while the table itself stays
    // unchanged.
    ASSERT_EQ(symlink((outside + "/elsewhere").c_str(), card.c_str()), 0);
    check({u"\\SDMMC\\Music\\a.mp3", ERROR_PATH_NOT_FOUND});
    fs::remove(card);
    fs::rename(outside + "/card.old", card);
    // With the real folder back in place the path opens again without a new mount.
    check({u"\\SDMMC\\Music\\a.mp3", ERROR_SUCCESS});
    for (auto n : {"out", "loot.txt", "sys", "inside", "fifo"}) fs::remove(root + "/" + n);
}

// A process keeps its copy of the volume table while no mount or unmount happened anywhere: a card
// taken out, or put in with other contents, by another process is seen by this one's next open.
TEST_F(Paths, ReadOpensFollowCardsChangedByAnotherProcess) {
    // The two cards hold differently named files in the same folder, so the error code tells which
    // state an open saw: no card gives a path error, the wrong card a file error.
    const std::string first = outside + "/first", second = outside + "/second";
    Touch(first + "/Music/a.mp3");
    Touch(second + "/Music/b.mp3");
    ASSERT_EQ(wce::MountVolume(u"SDMMC", first), ERROR_SUCCESS);
    // Returns the error as a value, and closes a successful handle so that none stays open on a
    // card about to be taken out.
    auto opens = [](const char16_t* device) {
        HANDLE h = CreateFileW(device, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD err = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        return err;
    };
    // Runs the action in a forked child and reports whether it succeeded. The child leaves through
    // _exit, so the test framework's exit handlers and inherited output buffers do not run a
    // second time. Waiting for it means the change is complete before the parent's next open.
    auto inChild = [](const std::function<DWORD()>& act) {
        pid_t pid = fork();
        if (pid == 0) _exit(act() == ERROR_SUCCESS ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // This open makes the parent use the first card before the child changes anything, so the
    // following checks would notice a stale copy of the table.
    ASSERT_EQ(opens(u"\\SDMMC\\Music\\a.mp3"), ERROR_SUCCESS);
    ASSERT_TRUE(inChild([] { return wce::UnmountVolume(u"SDMMC"); }));
    EXPECT_EQ(opens(u"\\SDMMC\\Music\\a.mp3"), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(inChild([&] { return wce::MountVolume(u"SDMMC", second); }));
    // Music exists on the second card but a.mp3 does not, hence a file error where the previous
    // open gave a path error.
    EXPECT_EQ(opens(u"\\SDMMC\\Music\\a.mp3"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(opens(u"\\SDMMC\\Music\\b.mp3"), ERROR_SUCCESS);
    // An ancestor of the card's folder swapped for a link to a look-alike: not found, as the walk says.
    fs::rename(outside, outside + ".old");
    // The replacement tree repeats the path down to b.mp3, so only the changed ancestor can make
    // the next open fail.
    fs::create_directories(outside + ".other/second/Music");
    Touch(outside + ".other/second/Music/b.mp3");
    ASSERT_EQ(symlink((outside + ".other").c_str(), outside.c_str()), 0);
    EXPECT_EQ(opens(u"\\SDMMC\\Music\\b.mp3"), ERROR_PATH_NOT_FOUND);
    // The link has to go before the real folder is renamed back to its name; the cleanup after the
    // test then deletes the real folder.
    fs::remove(outside);
    fs::remove_all(outside + ".other");
    fs::rename(outside + ".old", outside);
    EXPECT_EQ(opens(u"\\SDMMC\\Music\\b.mp3"), ERROR_SUCCESS);
}

TEST_F(Paths, MountRefusesBadNamesMissingFoldersAndFoldersThatReachTheLayersState) {
    fs::create_directories(root + "/.system/cards/sd/Music");
    fs::create_directories(root + "/ResidentFlash/Music");
    ASSERT_EQ(symlink(root.c_str(), (outside + "/rootlink").c_str()), 0);
    // The refused mounts come first and the three accepted ones last, so exactly those three
    // remain for the checks below. Besides the root itself, folders that contain it are refused,
    // such as its parent and "/". So are links to it and spellings that lead back:
    // "cards/sd/../.." is the system folder again. A card's folder below "cards" is accepted, and
    // so is a folder inside another card.
    struct Case {
        const char* volume;
        std::string folder;
        DWORD err;
    } cases[] = {
        {"Windows", outside, ERROR_INVALID_PARAMETER},
        {"SDMMC", outside + "/none", ERROR_PATH_NOT_FOUND},
        {"SDMMC", outside + "/loot.txt", ERROR_PATH_NOT_FOUND},
        {"SDMMC", root, ERROR_ACCESS_DENIED},
        {"SDMMC", root + "/", ERROR_ACCESS_DENIED},
        {"SDMMC", outside + "/rootlink", ERROR_ACCESS_DENIED},
        {"SDMMC", fs::path(root).parent_path().string(), ERROR_ACCESS_DENIED},
        {"SDMMC", "/", ERROR_ACCESS_DENIED},
        {"SD2MMC", root + "/.system", ERROR_ACCESS_DENIED},
        {"SD2MMC", root + "/.system/cards", ERROR_ACCESS_DENIED},
        {"SD2MMC", root + "/.system/cards/sd/../..", ERROR_ACCESS_DENIED},
        {"USB Disk", root + "/ResidentFlash", ERROR_ACCESS_DENIED},
        {"USB Disk", root + "/ResidentFlash/Music", ERROR_ACCESS_DENIED},
        {"USB Disk", "/dev/shm", ERROR_ACCESS_DENIED},
        {"USB Disk", "/dev", ERROR_ACCESS_DENIED},
        {"SDMMC", root + "/.system/cards/sd", ERROR_SUCCESS},
        {"SD2MMC", root + "/.system/cards/sd/Music", ERROR_SUCCESS},
        {"USB Disk", outside, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.volume) + " " + c.folder);
        std::string why;
        EXPECT_EQ(wce::MountVolume(wce::FromUtf8(c.volume), c.folder, &why), c.err);
        // A reason is given exactly when access is denied; the other errors, and success, leave
        // the string empty.
        EXPECT_EQ(why.empty(), c.err != ERROR_ACCESS_DENIED) << why;
    }
    auto vols = wce::MountedVolumes();
    ASSERT_EQ(vols.size(), 3u);
    // The list keeps the order of mounting: SDMMC is first and USB Disk third, the latter with its
    // folder in canonical form.
    EXPECT_EQ(vols[0].hostFolder, root + "/.system/cards/sd");
    EXPECT_EQ(vols[2].hostFolder, fs::canonical(outside).string());
    // A card kept under the layer's folder is reachable as its volume, and nothing beyond it.
    std::string host;
    EXPECT_EQ(MapPath(u"\\SD2MMC", PathMust::Exist, &host), ERROR_SUCCESS);
    EXPECT_EQ(MapPath(u"\\SDMMC\\music", PathMust::Exist, &host), ERROR_SUCCESS);
    EXPECT_EQ(host, root + "/.system/cards/sd/Music");
    ASSERT_EQ(symlink((root + "/.system/volumes").c_str(), (root + "/.system/cards/sd/table").c_str()), 0);
    EXPECT_EQ(MapPath(u"\\SDMMC\\table", PathMust::Exist, &host), ERROR_ACCESS_DENIED);
    // All three are unmounted here because the fixture's cleanup knows only SDMMC, and a leftover
    // volume would show up in other tests' lists.
    for (auto v : {u"SDMMC", u"SD2MMC", u"USB Disk"}) EXPECT_EQ(wce::UnmountVolume(v), ERROR_SUCCESS);
    // A second unmount of the same name reports that it was not found.
    EXPECT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Paths, TableEditedOnDiskIsCheckedEntryByEntry) {
    std::string card = root + "/.system/cards/sd";
    fs::create_directories(card + "/Music");
    ASSERT_EQ(symlink(root.c_str(), (outside + "/rootlink").c_str()), 0);
    ASSERT_EQ(symlink(card.c_str(), (outside + "/cardlink").c_str()), 0);
    // These lines bypass the checks made at mounting, so reading the table has to refuse them
    // itself. A link is refused even when it leads to an acceptable card folder, as with cardlink.
    // A relative folder, an unknown volume name and a space in place of the tab are refused as
    // well.
    std::string refused[] = {
        "USB Disk\t" + root,
        "SD2MMC\t" + root + "/.system",
        "SD2MMC\t" + root + "/ResidentFlash",
        "USB Disk\t" + card + "/../../../ResidentFlash",
        "USB Disk\t" + outside + "/rootlink",
        "SD2MMC\t" + outside + "/cardlink",
        "USB Disk\t/dev/shm",
        "USB Disk\tcards/sd",
        "Windows\t" + outside,
        "SDMMC " + outside,
        "SDMMC\t" + outside,  // listed twice: the first line stands
    };
    // The valid line comes first, so that the last refused entry is the duplicate and not the one
    // that stands.
    std::string table = "SDMMC\t" + card + "\n";
    for (auto& line : refused) table += line + "\n";
    // The blank line must be skipped without a debug line, or the count below would be one too
    // high.
    table += "\n";
    // The temporary stream is closed at the end of this statement, so the whole table is on disk
    // before it is read.
    std::ofstream(wce::VolumesTablePath(), std::ios::binary | std::ios::trunc) << table;

    ::testing::internal::CaptureStderr();
    auto vols = wce::MountedVolumes();
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(vols[0].name, u"SDMMC");
    EXPECT_EQ(vols[0].hostFolder, card);
    // One debug line for each refused entry, naming it.
    std::istringstream lines(err);
    std::vector<std::string> said;
    // Other output on stderr is passed over; only lines that start with the tag are counted.
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("[VOLUMES]", 0) == 0) said.push_back(l);
    // The counts have to agree before the loop, which uses one index for both lists and so also
    // checks that the messages follow the order of the table.
    ASSERT_EQ(said.size(), std::size(refused)) << err;
    for (std::size_t i = 0; i < said.size(); ++i)
        EXPECT_NE(said[i].find(refused[i]), std::string::npos) << said[i];
    std::string host;
    EXPECT_EQ(MapPath(u"\\SDMMC\\Music", PathMust::Exist, &host), ERROR_SUCCESS);
    // The refused lines leave no trace in the mapping: these volumes are simply missing names.
    EXPECT_EQ(MapPath(u"\\SD2MMC\\volumes", PathMust::Exist, &host), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(MapPath(u"\\USB Disk\\bare.txt", PathMust::Exist, &host), ERROR_PATH_NOT_FOUND);
    // Deleting the table leaves no volumes behind for the next test.
    fs::remove(wce::VolumesTablePath());
}

TEST_F(Paths, DevicePathOfHostPaths) {
    // This is the reverse of the mapping. A host path in the system folder or outside the root has
    // no device name and gives an empty string instead of an error.
    EXPECT_EQ(wce::DevicePathOf(root + "/ResidentFlash/Common/x.png"), u"\\ResidentFlash\\Common\\x.png");
    EXPECT_EQ(wce::DevicePathOf(root), u"\\");
    EXPECT_EQ(wce::DevicePathOf(root + "/.system/secret"), u"");
    EXPECT_EQ(wce::DevicePathOf("/etc/passwd"), u"");
}

}  // namespace
