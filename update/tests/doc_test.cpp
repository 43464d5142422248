// The update document on a device root with a card (object store, folders, backups of the DRM and
// TPEG data, firmware search) and the options file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/pathmap.h"
#include "platform/core/sysinfo.h"
#include "update/app/UpdateDoc.h"
#include "update/app/UpdateOption.h"

namespace hu::update {
namespace {

namespace fs = std::filesystem;

// Runs the update document on real folders: the tests prepare and inspect files by host paths,
// while the document is given device paths such as "\SDMMC\s.bin" for the same places. The fixture
// empties the flash, the card and the temporary data folder before each test and mounts the card's
// folder as the volume SDMMC. The backup tests follow the order of an update: make the target
// folder, back up, empty the flash, restore. The options tests pass text or a card file to the
// parser, which fills a structure owned by the caller.
fs::path Root() { return fs::path(wce::DeviceRoot()); }
// The card's folder lies under the system directory, not under the device root, so device paths
// reach it only while SDMMC is mounted.
fs::path Card() { return fs::path(wce::SystemDir()) / "cards" / "sdmmc"; }
fs::path Flash() { return Root() / "ResidentFlash"; }

// Creates missing parent folders. The stream is a temporary that closes at the end of its
// statement, so the bytes are in the file before the caller goes on.
void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}
// A missing file reads as an empty string, so tests that care about presence check it separately.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Maps each relative path to the file's bytes, or to "/" for a folder. Comparing whole maps also
// catches entries that should not be there; a missing base gives an empty map.
std::map<std::string, std::string> Tree(const fs::path& base) {
    std::map<std::string, std::string> out;
    if (!fs::exists(base)) return out;
    for (auto& e : fs::recursive_directory_iterator(base))
        out[fs::relative(e.path(), base).string()] = e.is_directory() ? "/" : Read(e.path());
    return out;
}

class UpdateDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(Flash());
        fs::remove_all(Card());
        fs::remove_all(Root() / "TempDataFlash");
        fs::create_directories(Flash());
        fs::create_directories(Card());
        // Drops a mount that may be left from before, so that the mount below starts clean on the
        // newly made folder.
        wce::UnmountVolume(u"SDMMC");
        ASSERT_EQ(wce::MountVolume(u"SDMMC", Card().string()), ERROR_SUCCESS);
    }
    void TearDown() override { wce::UnmountVolume(u"SDMMC"); }
};

TEST_F(UpdateDocTest, ObjectStoreGrowsOnlyWhenSmallerAndKeepsTheFormerPages) {
    // Starts from a small store of 1000 pages so that the first resize has to grow it.
    ASSERT_EQ(SetSystemMemoryDivision(1000), static_cast<DWORD>(SYSDIV_CHANGED));
    CUpdateDoc doc;
    EXPECT_EQ(doc.ResizeObjectStore(0), 0u);  // 30,720,000 bytes / 4096 = 7500 pages
    DWORD store = 0, ram = 0, page = 0;
    ASSERT_TRUE(GetSystemMemoryDivision(&store, &ram, &page));
    EXPECT_EQ(store, 7500u);
    // The page count from before the growth is kept here; the next call, which changes nothing,
    // sets it to 0.
    EXPECT_EQ(doc.m_dwStorePages, 1000u);
    // 7,168,000 bytes / 4096 = 1750 pages, fewer than the 7500 already set, so the store is not
    // shrunk.
    EXPECT_EQ(doc.ResizeObjectStore(7168000), 0u);  // already large enough
    EXPECT_EQ(doc.m_dwStorePages, 0u);
    ASSERT_TRUE(GetSystemMemoryDivision(&store, &ram, &page));
    EXPECT_EQ(store, 7500u);
    // 0xFFFFF000 / 4096 = 1,048,575 pages.
    EXPECT_EQ(doc.ResizeObjectStore(0xFFFFF000u), DOC_E_OBJECT_STORE);  // beyond the memory
}

TEST_F(UpdateDocTest, DeleteFolderRemovesGuardedTreesAndMakeDirBuildsEveryLevel) {
    CUpdateDoc doc;
    Write(Card() / "VxUPDateDRMBack/ResidentFlash/a/b.bin", "x");
    Write(Card() / "VxUPDateDRMBack/c.txt", "y");
    // The read-only mark would make a plain delete fail, so DeleteFolder has to deal with it to
    // remove the tree.
    SetFileAttributesW(u"\\SDMMC\\VxUPDateDRMBack\\c.txt", FILE_ATTRIBUTE_READONLY);
    doc.DeleteFolder(u"\\SDMMC\\VxUPDateDRMBack");
    EXPECT_FALSE(fs::exists(Card() / "VxUPDateDRMBack"));
    doc.DeleteFolder(u"");  // nothing
    // Both levels are missing at this point, so one call has to create the parent as well as the
    // folder itself.
    EXPECT_EQ(doc.MakeDir(u"\\SDMMC\\VxUPDateDRMBack\\ResidentFlash"), 0u);
    EXPECT_TRUE(fs::is_directory(Card() / "VxUPDateDRMBack/ResidentFlash"));
    EXPECT_TRUE(doc.IsExist(u"\\SDMMC\\VxUPDateDRMBack\\ResidentFlash"));
    EXPECT_FALSE(doc.IsExist(u"\\SDMMC\\Nothing"));
}

TEST_F(UpdateDocTest, TpegBackupCopiesOrMovesOnlyThePresentFiles) {
    CUpdateDoc doc;
    doc.MakeDir(u"\\SDMMC\\VxUPDateDRMBack\\ResidentFlash");
    Write(Flash() / "tpytn.bin", "ytn");
    // FALSE copies and TRUE moves. Only one of the TPEG files exists here, and the absence of the
    // others is no error.
    EXPECT_EQ(doc.TPEGBackup(FALSE), 0u);
    EXPECT_EQ(Tree(Card() / "VxUPDateDRMBack"),
              (std::map<std::string, std::string>{{"ResidentFlash", "/"}, {"ResidentFlash/tpytn.bin", "ytn"}}));
    EXPECT_TRUE(fs::exists(Flash() / "tpytn.bin"));
    // A move does not replace an earlier copy: the system's error ends the backup.
    EXPECT_EQ(doc.TPEGBackup(TRUE), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(fs::exists(Flash() / "tpytn.bin"));
    // The move needs a target without the earlier copy, so the folder is removed and made again.
    doc.DeleteFolder(u"\\SDMMC\\VxUPDateDRMBack");
    doc.MakeDir(u"\\SDMMC\\VxUPDateDRMBack\\ResidentFlash");
    Write(Flash() / "Lantra.bin", "lantra");
    EXPECT_EQ(doc.TPEGBackup(TRUE), 0u);
    // tpytn.bin was still on the flash after the refused move, so this move takes it along with
    // Lantra.bin.
    EXPECT_FALSE(fs::exists(Flash() / "tpytn.bin"));
    EXPECT_EQ(Read(Card() / "VxUPDateDRMBack/ResidentFlash/Lantra.bin"), "lantra");
    // Without the target folder the copy fails with the system's error.
    doc.DeleteFolder(u"\\SDMMC\\VxUPDateDRMBack");
    Write(Flash() / "tpaskn.nt", "nt");
    // Only failure is required here, not a particular error code.
    EXPECT_NE(doc.TPEGBackup(FALSE), 0u);
}

TEST_F(UpdateDocTest, DrmBackupAndRestoreCarryTheRestoreFoldersAndNothingElse) {
    // The list names the folders to carry. Each is stored on the card under its full device path,
    // so \TempDataFlash\GPSDATA lands in VxUPDateDRMBack/TempDataFlash/GPSDATA.
    CUpdateDoc doc({u"\\ResidentFlash\\VxRestore", u"\\TempDataFlash\\GPSDATA"});
    Write(Flash() / "VxRestore/a.dat", "a");
    Write(Flash() / "VxRestore/sub/b.dat", "b");
    Write(Root() / "TempDataFlash/GPSDATA/g.log", "g");
    doc.MakeDir(u"\\SDMMC\\VxUPDateDRMBack\\ResidentFlash");
    Write(Flash() / "tpytn.bin", "ytn");
    // The TPEG copy goes into the same backup tree, which is why the restore below must bring back
    // tpytn.bin although it lies in neither listed folder.
    ASSERT_EQ(doc.TPEGBackup(FALSE), 0u);
    ASSERT_EQ(doc.DRMFileBackup(), 0u);
    EXPECT_EQ(Read(Card() / "VxUPDateDRMBack/ResidentFlash/VxRestore/sub/b.dat"), "b");
    EXPECT_EQ(Read(Card() / "VxUPDateDRMBack/TempDataFlash/GPSDATA/g.log"), "g");

    // The format empties the flash; a card's leftovers outside the carried set stay on the card.
    fs::remove_all(Flash());
    fs::create_directories(Flash());
    fs::remove_all(Root() / "TempDataFlash");
    Write(Card() / "VxUPDateDRMBack/ResidentFlash/Launcher/Launcher.exe", "planted");
    Write(Card() / "VxUPDateDRMBack/ResidentFlash/evil.bin", "planted");
    ASSERT_EQ(doc.DRMFileRestore(), 0u);
    // The comparison covers the whole flash, so either planted file would make it fail if the
    // restore copied everything it found.
    EXPECT_EQ(Tree(Flash()), (std::map<std::string, std::string>{{"VxRestore", "/"},
                                                                  {"VxRestore/a.dat", "a"},
                                                                  {"VxRestore/sub", "/"},
                                                                  {"VxRestore/sub/b.dat", "b"},
                                                                  {"tpytn.bin", "ytn"}}));
    EXPECT_EQ(Read(Root() / "TempDataFlash/GPSDATA/g.log"), "g");

    // N_BACKUP_GPSDATA leaves the GPS folder out of the backup.
    fs::remove_all(Card() / "VxUPDateDRMBack");
    CUpdateDoc skip({u"\\ResidentFlash\\VxRestore", u"\\TempDataFlash\\GPSDATA"}, true);
    // The backup tree was just removed and no MakeDir follows: unlike TPEGBackup, this call
    // creates its own target folders.
    ASSERT_EQ(skip.DRMFileBackup(), 0u);
    EXPECT_TRUE(fs::exists(Card() / "VxUPDateDRMBack/ResidentFlash/VxRestore/a.dat"));
    EXPECT_FALSE(fs::exists(Card() / "VxUPDateDRMBack/TempDataFlash"));
}

TEST_F(UpdateDocTest, FirmwarePathTakesTheFirstLongerFileWithThePrefix) {
    CUpdateDoc doc;
    std::u16string out;
    EXPECT_EQ(doc.GetFirmwarePath(u"\\ResidentFlash\\TouchSetting", &out), DOC_E_NO_FIRMWARE);
    // Three near misses: a folder with the prefix, a file whose name is the prefix and no longer,
    // and a longer name in other letter case. None may be taken.
    fs::create_directories(Flash() / "TouchSettingOld");
    Write(Flash() / "TouchSetting", "exact");
    Write(Flash() / "touchsetting_v9.bin", "case");
    EXPECT_EQ(doc.GetFirmwarePath(u"\\ResidentFlash\\TouchSetting", &out), DOC_E_NO_FIRMWARE);
    Write(Flash() / "TouchSetting_V12.bin", "fw");
    ASSERT_EQ(doc.GetFirmwarePath(u"\\ResidentFlash\\TouchSetting", &out), 0u);
    EXPECT_EQ(out, u"\\ResidentFlash\\TouchSetting_V12.bin");
    // A folder that does not exist gives the same code as a folder without a match.
    EXPECT_EQ(doc.GetFirmwarePath(u"\\Nowhere\\TouchSetting", &out), DOC_E_NO_FIRMWARE);
}

TEST_F(UpdateDocTest, SumsVersionDiskSizesAndTheMissingSetupLibrary) {
    CUpdateDoc doc;
    // Two little-endian 32-bit words, 1 and 2, which add up to 3. The length 8 is given because
    // the literal contains zero bytes that would otherwise end the string.
    Write(Card() / "s.bin", std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8));
    // Starts at a value no check expects, so a call that leaves it alone is noticed.
    std::uint32_t sum = 7;
    EXPECT_EQ(doc.MakeCRC(u"\\SDMMC\\s.bin", 0, &sum), 0u);
    EXPECT_EQ(sum, 3u);
    EXPECT_EQ(doc.MakeCRC(u"\\SDMMC\\s.bin", 100, &sum), 0u);  // shorter than the offset
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(doc.MakeCRC(u"\\SDMMC\\none.bin", 0, &sum), 1u);

    char ver[260] = {};
    // The version file is not there yet, which is reported as 1; once it exists, its text is
    // copied to the buffer.
    EXPECT_EQ(doc.GetSystemVer(ver), 1u);
    Write(Flash() / "VersionVx.txt", "HU 2.0.1");
    EXPECT_EQ(doc.GetSystemVer(ver), 0u);
    EXPECT_STREQ(ver, "HU 2.0.1");
    // A null buffer is accepted while the file exists.
    EXPECT_EQ(doc.GetSystemVer(nullptr), 0u);

    std::uint64_t free = 0, used = 0;
    EXPECT_TRUE(doc.GetDiskFreeSize(u"\\SDMMC", &free));
    EXPECT_GT(free, 0u);
    EXPECT_TRUE(doc.GetDiskUseSize(u"\\ResidentFlash", &used));
    EXPECT_FALSE(doc.GetDiskFreeSize(u"\\Nowhere", &free));
    EXPECT_EQ(doc.RunFactoryReset2Setting(0), 1u);  // no settings library on this root
    EXPECT_EQ(doc.KillProcess(), 0u);               // no GPS process: only traced
}

TEST(UpdateOptionTest, LinesTable) {
    struct Case {
        const char* text;
        UpdateOption want;
    };
    // A line is a name, "]" and a number; "=" or a name in other letter case sets nothing. Blanks
    // around both parts are skipped, and the number ends at the first other character, so "1]2"
    // gives 1. A repeated name takes its last value, here 12 after -3, and too large a number
    // stops at 0x7FFFFFFF.
    const Case cases[] = {
        {"SYS_MODE]1\n", {.SYS_MODE = 1}},
        {"SYS_MODE=1\n", {}},
        {"sys_mode]1\n", {}},
        {"  N_DEL_DAT \t]  1 \r\n", {.N_DEL_DAT = 1}},
        {"N_OS_UPDATE]abc\n", {}},
        {"]1\n", {}},
        {"N_VER_CHECK]-3x\nN_VER_CHECK]12\n", {.N_VER_CHECK = 12}},
        {"ONLY_OS_BACKUP]+7", {.ONLY_OS_BACKUP = 7}},  // no final line feed
        {"DEL_YTN_TPEG]99999999999\n", {.DEL_YTN_TPEG = 0x7FFFFFFF}},
        {"UNKNOWN]1\nN_BACKUP_GPSDATA]1]2\n", {.N_BACKUP_GPSDATA = 1}},
    };
    for (const Case& c : cases) {
        UpdateOption o{};
        ParseUpdateIni(c.text, &o);
        // Compares the whole structure, so a line that also changed some other option would fail.
        EXPECT_EQ(std::memcmp(&o, &c.want, sizeof o), 0) << c.text;
    }
    // A line longer than the 255 bytes fgets takes is read in pieces; its tail counts as a line.
    UpdateOption o{};
    // The 255 spaces fill the first piece and set nothing; the second piece, "N_DEL_DAT]1", is
    // then parsed as a line of its own.
    ParseUpdateIni(std::string(255, ' ') + "N_DEL_DAT]1\n", &o);
    EXPECT_EQ(o.N_DEL_DAT, 1);
}

TEST_F(UpdateDocTest, OptionsFileFromTheCardAndItsAbsence) {
    UpdateOption o{};
    // A value that neither a reset nor the file below would produce, so it shows whether reading
    // leaves this option alone.
    o.SYS_MODE = 5;
    ReadUpdateIni(&o);  // no file: untouched
    EXPECT_EQ(o.SYS_MODE, 5);
    Write(Card() / "VxUpdate.ini", "N_OS_UPDATE]1\r\nDEL_KBS_TPEG] 2\r\n");
    ReadUpdateIni(&o);
    EXPECT_EQ(o.N_OS_UPDATE, 1);
    EXPECT_EQ(o.DEL_KBS_TPEG, 2);
    // The file does not name SYS_MODE, so it keeps its value: reading changes only the options
    // listed. A caller wanting defaults must set them first.
    EXPECT_EQ(o.SYS_MODE, 5);
}

}  // namespace
}  // namespace hu::update
