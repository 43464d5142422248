// The package and data-backup writer and reader on a device root with a card: round trips, the
// reader's refusals, and files replaced whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "update/app/UpdateDecoder.h"
#include "update/app/UpdateEncoder.h"
#include "update/app/UpdateFiles.h"

namespace hu::update {
namespace {

namespace fs = std::filesystem;

fs::path Root() { return fs::path(wce::DeviceRoot()); }
// SetUp mounts this host folder as the volume SDMMC. A file put here through the host's path is
// therefore \SDMMC\... for the code under test, just as Flash() is \ResidentFlash.
fs::path Card() { return fs::path(wce::SystemDir()) / "cards" / "sdmmc"; }
fs::path Flash() { return Root() / "ResidentFlash"; }

// Missing parent folders are made on the way, and an existing file is replaced. The stream is a
// temporary that closes at the end of its statement, so the bytes are in the file before the next
// step reads it.
void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}
// A missing file reads as an empty string, so tests that care about absence ask fs::exists
// instead.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file and folder below a host folder, relative path -> content ("/" for a folder).
std::map<std::string, std::string> Tree(const fs::path& base) {
    std::map<std::string, std::string> out;
    // A missing base gives the same empty map as an empty folder.
    if (!fs::exists(base)) return out;
    for (auto& e : fs::recursive_directory_iterator(base)) {
        std::string rel = fs::relative(e.path(), base).string();
        out[rel] = e.is_directory() ? "/" : Read(e.path());
    }
    return out;
}

// A package or backup built byte by byte, for the reader's refusals.
struct Builder {
    std::string bytes;
    // Appends the main header and osSize filler bytes for the OS part; the records are to follow.
    // The file count is only what the header claims, so a test can let it differ from the records
    // it really adds.
    void Main(const char* project, std::uint32_t files, std::uint32_t osSize = 0, const char* magic = "upmh") {
        UpdateMainHeader h = ProvisionalMainHeader();
        std::memcpy(h.szMagic, magic, 4);
        std::strncpy(h.sztProjectName, project, sizeof h.sztProjectName - 1);
        h.dwFileCount = files;
        h.dwOSSize = osSize;
        bytes.append(reinterpret_cast<const char*>(&h), sizeof h);
        bytes.append(osSize, '\xEE');
    }
    void Backup(std::uint32_t entries, const char* magic = "bdmh") {
        BackupMainHeader h = ProvisionalBackupHeader();
        std::memcpy(h.szMagic, magic, 4);
        h.dwEntryCount = entries;
        bytes.append(reinterpret_cast<const char*>(&h), sizeof h);
    }
    // Appends one record: header, filler up to headerSize, data. headerSize must not be below
    // kFileHeaderSize, because the filler length is an unsigned difference and would wrap to a
    // huge number.
    void Record(const char* magic, std::uint8_t type, const std::string& path, const std::string& data = "",
                std::uint32_t headerSize = kFileHeaderSize) {
        UpdateFileHeader h;
        // A folder carries 1 in its size field although no data follows it, so a reader must add
        // the size to its position for files only.
        MakeFileHeader(magic, type, type == kTypeFolder ? 1 : static_cast<std::uint32_t>(data.size()), path, &h);
        h.dwHeaderSize = headerSize;
        bytes.append(reinterpret_cast<const char*>(&h), sizeof h);
        bytes.append(headerSize - kFileHeaderSize, '\x77');
        bytes += data;
    }
};

class UpdateCodec : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(Flash());
        fs::remove_all(Root() / "DataFlash");
        fs::remove_all(Card());
        fs::create_directories(Flash());
        fs::create_directories(Root() / "DataFlash");
        fs::create_directories(Card());
        // An earlier test may have left the volume mounted, so it is released before the new
        // mount, whose result is checked.
        wce::UnmountVolume(u"SDMMC");
        ASSERT_EQ(wce::MountVolume(u"SDMMC", Card().string()), ERROR_SUCCESS);
        // The same name the package tests give to Builder::Main. A package passes the project
        // check only when the two agree.
        ctx.productVersion = u"HU800-NAVI";
        // The folders of this list are left out of a package; the data backup carries them.
        ctx.m_arrRestoreFolder = {u"\\ResidentFlash\\VxRestore"};
        ctx.micomSearch = FindMicomFirmware;
    }
    void TearDown() override { wce::UnmountVolume(u"SDMMC"); }

    // The encoder and the decoder of a test share this context. GoogleTest builds a new fixture
    // for each test, so changes made here do not reach the next one.
    UpdateContext ctx;
};

// Goes the whole way round: a tree on the flash is packed, the package is walked byte by byte, and
// it is then installed on an emptied flash and compared with the snapshot.
TEST_F(UpdateCodec, PackageRoundTripKeepsTheTreeAndTheFormat) {
    Write(Flash() / "VersionVx.txt", "VX 3.1.4");
    // The literal is split because the hex escape would otherwise take the following E as another
    // digit. The leading bytes mark the file as an ELF program, which the permission check at the
    // end relies on, and the 15 bytes put an odd length into the checksum.
    Write(Flash() / "Setting" / "Setting.exe", std::string("\x7F" "ELF odd-length", 15));
    Write(Flash() / "B" / "empty.bin", "");
    Write(Flash() / "a" / "deep" / "x.dat", std::string(5000, 'z'));
    Write(Flash() / "Photo" / "Thumbs.db", "thumbs");
    Write(Flash() / "System" / "kept-out.txt", "no");
    Write(Flash() / "VxRestore" / "drm.key", "carried by the DRM backup");
    Write(Flash() / "MicomFirmware_v2.hex", ":00000001FF\n");
    const auto before = Tree(Flash());

    CUpdateEncoder enc(ctx);
    // StartMainHeader has to come first: it leaves the head on the card that BackUpStart needs to
    // begin.
    ASSERT_EQ(enc.StartMainHeader(), 0u);
    ASSERT_EQ(enc.BackUpStart(u"\\ResidentFlash"), 0u);
    // Neither the separate head nor the partly written package may remain after a successful run.
    EXPECT_FALSE(fs::exists(Card() / "VxUpdate.dat"));
    EXPECT_FALSE(fs::exists(Card() / "DeviceUpdate.dat.vxpart"));
    const std::string pkg = Read(Card() / "DeviceUpdate.dat");
    ASSERT_GE(pkg.size(), kMainHeaderSize);

    UpdateMainHeader h;
    ASSERT_EQ(ParseMainHeader(reinterpret_cast<const std::uint8_t*>(pkg.data()), pkg.size(), &h), RecordError::Ok);
    EXPECT_STREQ(h.sztProjectName, "HU800-NAVI");
    EXPECT_STREQ(h.sztVersion, "VX 3.1.4");
    // EXPECT_EQ takes its arguments by reference; the unary plus hands it a copy of the header
    // field's value.
    EXPECT_EQ(+h.dwOSSize, 0u);
    EXPECT_EQ(+h.dwTotalSize, 0u);  // kept from the provisional head
    EXPECT_EQ(+h.dwUpdateMask, UPMASK_MICOMUPDATE);
    EXPECT_STREQ(h.sztMicomFile, "MicomFirmware_v2.hex");
    EXPECT_EQ(+h.dwMicomSize, 12u);
    // The sum covers everything behind the main header, so record headers and file data are both
    // included.
    EXPECT_EQ(+h.wAppCheckSum, +Fold16(WordSumOf(pkg.data() + kMainHeaderSize, pkg.size() - kMainHeaderSize)));

    // Folders first, then files, each in code-unit order ("B" before "a"); System, VxRestore and
    // Thumbs.db left out.
    std::vector<std::string> order;
    std::size_t at = kMainHeaderSize;
    // Follows the layout as a reader does: each step moves on by the header size stored in the
    // record, plus the data size for a file.
    for (std::uint32_t k = 0; k < h.dwFileCount; ++k) {
        UpdateFileHeader f;
        ASSERT_EQ(ParseFileHeader(reinterpret_cast<const std::uint8_t*>(pkg.data()) + at, pkg.size() - at, "upfh", &f),
                  RecordError::Ok);
        order.push_back(std::string(f.byType == kTypeFolder ? "D " : "F ") + f.szPath);
        at += f.dwHeaderSize + (f.byType == kTypeFile ? f.dwDataSize : 0);
    }
    // Ending exactly at the package's size shows that the file count and the sizes together
    // account for every byte.
    EXPECT_EQ(at, pkg.size());
    // Capital letters have lower code units than small ones, so \Setting comes before \a. \Photo
    // is listed although its only file is left out.
    const std::vector<std::string> want = {
        "D \\B", "D \\Photo", "D \\Setting", "D \\a", "D \\a\\deep",
        "F \\B\\empty.bin", "F \\MicomFirmware_v2.hex", "F \\Setting\\Setting.exe", "F \\VersionVx.txt",
        "F \\a\\deep\\x.dat"};
    EXPECT_EQ(order, want);

    // Installed onto an empty flash, the package gives back the tree it was made from.
    fs::remove_all(Flash());
    fs::create_directories(Flash());
    ctx.m_nOSUpdateCompleteProgress = 50;
    CUpdateDecoder dec(ctx);
    ASSERT_EQ(dec.SetUpdateFile(), 0u);
    EXPECT_EQ(ctx.m_nProgress.load(), SIZE_APP_UPDATE_PROGRESS);
    auto after = Tree(Flash());
    auto expected = before;
    // For System and VxRestore the folder and its file are both removed from the expected tree.
    // Photo keeps its folder and loses only the file.
    for (auto k : {"System", "System/kept-out.txt", "VxRestore", "VxRestore/drm.key", "Photo/Thumbs.db"})
        expected.erase(k);
    EXPECT_EQ(after, expected);
    // A program of the package can start where it landed; data files stay plain.
    EXPECT_NE(fs::status(Flash() / "Setting" / "Setting.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(Flash() / "a" / "deep" / "x.dat").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// Each row builds a package, installs it and compares the result code and the whole flash tree.
// The tree shows what a refusal left behind, which the code alone does not tell.
TEST_F(UpdateCodec, ReaderRefusalsTable) {
    struct Case {
        const char* name;
        Builder pkg;
        // Goes into nVerCheck; when it is set, a package of another project is installed too.
        bool verCheck;
        DWORD want;
        int progress;  // -1: not checked
        std::map<std::string, std::string> flash;  // what \ResidentFlash holds afterwards
        std::map<std::string, std::string> seed = {};  // what it holds before ("/" a folder)
    };
    const std::map<std::string, std::string> oldFile = {{"old", "/"}, {"old/f", "before"}};
    std::vector<Case> cases;
    {
        // The second case is a copy with the same bytes, so the different outcome comes from the
        // flag alone.
        Case c{"another project", {}, false, DEC_E_PROJECT, -1, {}};
        c.pkg.Main("OTHER", 1);
        c.pkg.Record("upfh", kTypeFile, "\\f", "data");
        cases.push_back(c);
        Case d = c;
        d.name = "another project with N_VER_CHECK";
        d.verCheck = true;
        d.want = 0;
        d.flash = {{"f", "data"}};
        cases.push_back(d);
    }
    {
        Case c{"main header magic", {}, false, DEC_E_MAGIC, -1, {}};
        // A whole header that differs from a valid one only in its magic, here the one of a file
        // record.
        c.pkg.Main("HU800-NAVI", 0, 0, "upfh");
        cases.push_back(c);
        Case d{"main header cut short", {}, false, DEC_E_SHORT_HEADER, -1, {}};
        // These zero bytes have no valid magic either, so the expected code shows that the length
        // is checked before the magic.
        d.pkg.bytes = std::string(1072, '\0');
        cases.push_back(d);
    }
    {
        // Four records, the third fails: progress stands at half the span, earlier files stay.
        Case c{"folder exists", {}, false, DEC_E_CREATE_DIR, 50 + 300, {{"one", "1"}, {"d", "/"}, {"old", "/"}}, {{"old", "/"}}};
        // The bar starts at 50 and a complete install ends at 650. With two of four records done
        // it stands at 50 + 600 * 2 / 4 = 350. The folder "old" is there from the seed, so the
        // third record stops the walk and "never" is not written.
        c.pkg.Main("HU800-NAVI", 4);
        c.pkg.Record("upfh", kTypeFile, "\\one", "1");
        c.pkg.Record("upfh", kTypeFolder, "\\d");
        c.pkg.Record("upfh", kTypeFolder, "\\old");
        c.pkg.Record("upfh", kTypeFile, "\\never", "x");
        cases.push_back(c);
    }
    {
        Case c{"longer record header and an OS part skipped", {}, false, 0, 650, {{"f", "abc"}, {"g", "de"}}};
        // Two skips are needed to get both files: the 6000 OS bytes behind the main header, and
        // the filler between the longer first record header and its data. Landing inside either
        // one would make the walk read filler as a record.
        c.pkg.Main("HU800-NAVI", 2, 6000);
        c.pkg.Record("upfh", kTypeFile, "\\f", "abc", 280);
        c.pkg.Record("upfh", kTypeFile, "\\g", "de");
        cases.push_back(c);
    }
    {
        Case c{"path without NUL stops the walk", {}, false, DEC_E_RECORD, -1, {{"first", "1"}}};
        c.pkg.Main("HU800-NAVI", 3);
        c.pkg.Record("upfh", kTypeFile, "\\first", "1");
        // Remembers where the second record begins so that its path can be overwritten afterwards,
        // all 260 bytes of it, leaving no end mark. The first file stays installed and the third
        // is not reached.
        std::size_t at = c.pkg.bytes.size();
        c.pkg.Record("upfh", kTypeFile, "\\second", "2");
        std::memset(c.pkg.bytes.data() + at + 14, 'A', 260);
        c.pkg.Record("upfh", kTypeFile, "\\third", "3");
        cases.push_back(c);
    }
    {
        Case c{"record data cut short keeps the old file", {}, false, DEC_E_COPY, -1, oldFile, oldFile};
        c.pkg.Main("HU800-NAVI", 1);
        c.pkg.Record("upfh", kTypeFile, "\\old\\f", "new content");
        // Three of the eleven data bytes are missing. The old content has to survive, so the
        // target may be replaced only after the new data is complete.
        c.pkg.bytes.resize(c.pkg.bytes.size() - 3);
        cases.push_back(c);
        Case d{"record header cut short", {}, false, DEC_E_COPY, -1, oldFile, oldFile};
        d.pkg.Main("HU800-NAVI", 2);
        d.pkg.Record("upfh", kTypeFile, "\\old\\f", "before");
        // Only the magic of the second record is there. The first record is installed, but with
        // the content the file had before, so the expected tree is the same.
        d.pkg.bytes += "upfh";
        cases.push_back(d);
        Case e{"record size past the file end", {}, false, DEC_E_COPY, -1, oldFile, oldFile};
        e.pkg.Main("HU800-NAVI", 1);
        e.pkg.Record("upfh", kTypeFile, "\\old\\f", "x");
        UpdateFileHeader* fh = reinterpret_cast<UpdateFileHeader*>(e.pkg.bytes.data() + kMainHeaderSize);
        // Added to the record's position in 32 bits, this size would wrap round to a small number.
        // The row expects a refusal with the old file kept.
        fh->dwDataSize = 0xFFFFFFF0u;
        cases.push_back(e);
    }
    {
        Case c{"a path leaving the root", {}, false, DEC_E_CREATE_FILE, -1, {}};
        c.pkg.Main("HU800-NAVI", 1);
        // From \ResidentFlash two steps up lead out of the device root to the folder that holds
        // it. The check after each row looks for the file at that place.
        c.pkg.Record("upfh", kTypeFile, "\\..\\..\\escaped", "x");
        cases.push_back(c);
        Case d{"backup record magic in a package", {}, false, DEC_E_RECORD, -1, {}};
        d.pkg.Main("HU800-NAVI", 1);
        // The record is well formed but belongs to a data backup, so a package must refuse it.
        d.pkg.Record("bdfh", kTypeFile, "\\f", "x");
        cases.push_back(d);
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Flash());
        fs::create_directories(Flash());
        // The map is sorted, so the folder "old" is made before the file "old/f" in it.
        for (auto& [rel, content] : c.seed) {
            if (content == "/")
                fs::create_directories(Flash() / rel);
            else
                Write(Flash() / rel, content);
        }
        Write(Card() / "DeviceUpdate.dat", c.pkg.bytes);
        ctx.nVerCheck = c.verCheck;
        ctx.m_nOSUpdateCompleteProgress = 50;
        // The context is shared by all rows, so the progress of the previous row is cleared first.
        ctx.m_nProgress = 0;
        CUpdateDecoder dec(ctx);
        EXPECT_EQ(dec.SetUpdateFile(), c.want);
        if (c.progress >= 0) {
            EXPECT_EQ(ctx.m_nProgress.load(), c.progress);
        }
        EXPECT_EQ(Tree(Flash()), c.flash);
        EXPECT_FALSE(fs::exists(Root().parent_path() / "escaped"));
    }
    fs::remove(Card() / "DeviceUpdate.dat");
    CUpdateDecoder dec(ctx);
    // A missing package has its own code, and so has a null stream in each of the two header
    // checks.
    EXPECT_EQ(dec.SetUpdateFile(), DEC_E_OPEN);
    EXPECT_EQ(dec.MainHeaderCheck(nullptr), DEC_E_NO_STREAM_HEADER);
    EXPECT_EQ(dec.FileHeaderCheck(nullptr), DEC_E_NO_STREAM_WALK);
}

TEST_F(UpdateCodec, DataBackupRoundTripAndInterruptedBackups) {
    Write(Flash() / "VxRestore" / "Photo" / "Thumbs.db", "kept in a data backup");
    // The length is given because a string built from the literal alone would end at its first
    // byte, a NUL.
    Write(Flash() / "VxRestore" / "key.bin", std::string("\0\1\2", 3));
    fs::create_directories(Flash() / "VxRestore" / "empty");
    const auto before = Tree(Flash() / "VxRestore");

    CUpdateEncoder enc(ctx);
    // FALSE stands for BackupData.dat and \ResidentFlash\VxRestore. With TRUE the reader takes
    // BackupDataAGPS.dat and restores into \DataFlash, as the second restore below shows.
    ASSERT_EQ(enc.InitBackupDataMainHeader(FALSE), 0u);
    // Until the run completes, an earlier backup stays where it is.
    Write(Card() / "BackupData.dat", "earlier");
    EXPECT_EQ(Read(Card() / "BackupData.dat"), "earlier");
    ASSERT_EQ(enc.DataBackup(u"\\ResidentFlash\\VxRestore", FALSE), 0u);
    EXPECT_FALSE(fs::exists(Card() / "BackupData.dat.vxpart"));
    const std::string bk = Read(Card() / "BackupData.dat");
    BackupMainHeader h;
    ASSERT_EQ(ParseBackupHeader(reinterpret_cast<const std::uint8_t*>(bk.data()), bk.size(), &h), RecordError::Ok);
    // The folders are Photo and empty, the files Thumbs.db and key.bin. The folder being backed up
    // is not counted, and Thumbs.db is kept here while a package drops it.
    EXPECT_EQ(+h.dwEntryCount, 4u);  // two folders, two files
    // The sum starts at offset 24 and runs to the end of the file.
    EXPECT_EQ(+h.wCheckSum, +Fold16(WordSumOf(bk.data() + 24, bk.size() - 24)));

    fs::remove_all(Flash() / "VxRestore");
    fs::create_directories(Flash() / "VxRestore");
    CUpdateDecoder dec(ctx);
    ASSERT_EQ(dec.SetUpdateBackupDataFile(FALSE), 0u);
    EXPECT_EQ(Tree(Flash() / "VxRestore"), before);

    // The same backup restored into the data partition.
    fs::copy_file(Card() / "BackupData.dat", Card() / "BackupDataAGPS.dat");
    ASSERT_EQ(dec.SetUpdateBackupDataFile(TRUE), 0u);
    EXPECT_EQ(Tree(Root() / "DataFlash"), before);

    // A backup interrupted while written says "upmh": refused, nothing restored.
    Builder b;
    // Apart from its magic this backup is complete, with one good record, so the refusal can come
    // only from the head.
    b.Backup(1, "upmh");
    b.Record("bdfh", kTypeFile, "\\late", "x");
    Write(Card() / "BackupData.dat", b.bytes);
    fs::remove_all(Flash() / "VxRestore");
    fs::create_directories(Flash() / "VxRestore");
    EXPECT_EQ(dec.SetUpdateBackupDataFile(FALSE), DEC_E_MAGIC);
    EXPECT_TRUE(Tree(Flash() / "VxRestore").empty());
    fs::remove(Card() / "BackupData.dat");
    EXPECT_EQ(dec.SetUpdateBackupDataFile(FALSE), DEC_E_OPEN);
}

// The Wi-Fi profiles with their keys are in no file the writer puts on the card: not in a package
// (even when their folder is not among the carried ones), not in a data backup; the folder's other
// files are.
TEST_F(UpdateCodec, KeyFilesAreInNoFileOnTheCard) {
    const std::string key = "PSK secret-key-0042";
    Write(Flash() / "VxRestore" / "Netwisp" / "NETSETUP.CFG", key);  // the device's names ignore case
    Write(Flash() / "VxRestore" / "Netwisp" / "AdapterList.ini", "adapters");
    Write(Flash() / "VersionVx.txt", "VX 1");
    // With the list empty the package walk enters VxRestore as well. The profile file must then be
    // held back by a rule of its own and not by the folder's exclusion.
    ctx.m_arrRestoreFolder.clear();
    CUpdateEncoder enc(ctx);
    ASSERT_EQ(enc.StartMainHeader(), 0u);
    ASSERT_EQ(enc.BackUpStart(u"\\ResidentFlash"), 0u);
    ASSERT_EQ(enc.InitBackupDataMainHeader(FALSE), 0u);
    ASSERT_EQ(enc.DataBackup(u"\\ResidentFlash\\VxRestore", FALSE), 0u);
    for (const char* file : {"DeviceUpdate.dat", "BackupData.dat"}) {
        SCOPED_TRACE(file);
        const std::string bytes = Read(Card() / file);
        EXPECT_EQ(bytes.find(key), std::string::npos);
        // Finding the neighbouring file's text proves that the folder was walked, so the missing
        // key is not just the result of a skipped folder.
        EXPECT_NE(bytes.find("adapters"), std::string::npos);
    }
}

TEST_F(UpdateCodec, WriterFailuresLeaveTheOldPackage) {
    Write(Card() / "DeviceUpdate.dat", "the previous package");
    Write(Flash() / "f.txt", "x");
    // The two names and their separators make 302 characters, more than the 260 bytes of a
    // record's path field. Each name alone is short enough for the usual limit of a host file
    // system.
    Write(Flash() / std::string(150, 'n') / std::string(150, 'm'), "a path too long for a record");
    CUpdateEncoder enc(ctx);
    ASSERT_EQ(enc.StartMainHeader(), 0u);
    EXPECT_EQ(enc.BackUpStart(u"\\ResidentFlash"), ENC_E_SOURCE);
    // The failed run had the old package still in place, because the new one is written under
    // another name until it is complete.
    EXPECT_EQ(Read(Card() / "DeviceUpdate.dat"), "the previous package");
    // The file list is emptied after a failure too, so a later run does not inherit entries.
    EXPECT_TRUE(enc.m_setFiles.empty());

    // Without a head on the card the run cannot start.
    fs::remove(Card() / "VxUpdate.dat");
    // Removing a file that is not there is no error for fs::remove, so this works whether or not
    // the failed run left its part file.
    fs::remove(Card() / "DeviceUpdate.dat.vxpart");
    EXPECT_EQ(enc.BackUpStart(u"\\ResidentFlash"), 2u);
}

TEST_F(UpdateCodec, MakeCrcAndSystemVersion) {
    Write(Card() / "six.bin", std::string("\1\2\3\4\5\6", 6));
    // Starts at a value that is not the result, so the check shows that the sum is set and not
    // added to.
    std::uint32_t sum = 7;
    EXPECT_EQ(MakeCRC(u"\\SDMMC\\six.bin", 0, &sum), 0u);
    // The bytes are summed as little-endian 32-bit words. The first is 0x04030201. Only two bytes
    // are left for the second, and its upper half keeps the 3 and 4 of the first, giving
    // 0x04030605. Together they are 0x08060806; filling the last word with zeros would give
    // 0x04030806 instead.
    EXPECT_EQ(sum, 0x08060806u);
    EXPECT_EQ(MakeCRC(u"\\SDMMC\\six.bin", 100, &sum), 0u);  // past the end: 0
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(MakeCRC(u"\\SDMMC\\missing.bin", 0, &sum), 1u);
    char ver[260] = {};
    // No version file is on the flash yet, which gives 1. Once it exists the call returns 0, and
    // it does so for a null buffer as well.
    EXPECT_EQ(GetSystemVer(ver), 1u);
    Write(Flash() / "VersionVx.txt", "VX 1.0");
    EXPECT_EQ(GetSystemVer(ver), 0u);
    EXPECT_STREQ(ver, "VX 1.0");
    EXPECT_EQ(GetSystemVer(nullptr), 0u);
}

}  // namespace
}  // namespace hu::update

namespace hu::update {
namespace {

// Driven by formats_check.py: reads the package and data backup that an independent writer made,
// and writes ours from the same tree for its reader (skipped when run alone).
// The device's product text as the system gives it, one row per OEM text in the root.
TEST_F(UpdateCodec, ProductTextIsTheSystemsWholeOemText) {
    struct Row {
        const char* name;
        bool file;
        std::string text;  // the root's OEM text file
        std::u16string want;
    };
    // 520 bytes hold 260 UTF-16 units, one of them the closing NUL, so 259 characters just fit and
    // 400 are cut to 259. The line end is not part of the text, and an empty line gives the fixed
    // fallback.
    const Row rows[] = {
        {"no text in the root: the system's own", false, "", u"HU800-NAVI"},
        {"another model", true, "HU820-NAVI PRO\r\n", u"HU820-NAVI PRO"},
        {"259 characters", true, std::string(259, 'Z'), std::u16string(259, u'Z')},
        {"longer than the 520-byte buffer: cut to fit", true, std::string(400, 'Y'), std::u16string(259, u'Y')},
        {"an empty text", true, "\n", u"Vx_VER 1.X.X"},
    };
    const fs::path oem = fs::path(wce::SystemDir()) / "oeminfo.txt";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removed for every row, so the row without a file does not see the text of an earlier
        // one.
        fs::remove(oem);
        if (row.file) Write(oem, row.text);
        EXPECT_EQ(GetProductVersion(), row.want);
    }
    // The file lies outside the folders SetUp empties, so leaving it would change the product text
    // for later tests.
    fs::remove(oem);
}

TEST_F(UpdateCodec, IndependentWriterAndReader) {
    const char* dir = std::getenv("UPDATE_PY_DIR");
    if (!dir) GTEST_SKIP() << "run by formats_check.py";
    const fs::path d(dir);
    const auto copyOpts = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    // The device's product text as the system gives it: the writer stores it, the reader wants it.
    if (const char* oem = std::getenv("UPDATE_PY_OEM")) Write(fs::path(wce::SystemDir()) / "oeminfo.txt", oem);
    // Replaces the fixture's fixed name, so that the writer and the project check both use the
    // text of the root.
    ctx.productVersion = GetProductVersion();

    fs::copy(d / "tree", Flash(), copyOpts);
    CUpdateEncoder enc(ctx);
    ASSERT_EQ(enc.StartMainHeader(), 0u);
    ASSERT_EQ(enc.BackUpStart(u"\\ResidentFlash"), 0u);
    // Copied out for the other reader before the card's files are replaced by those of the other
    // writer.
    fs::copy_file(Card() / "DeviceUpdate.dat", d / "cpp_package.dat", fs::copy_options::overwrite_existing);
    fs::create_directories(Flash() / "VxRestore");
    fs::copy(d / "tree", Flash() / "VxRestore", copyOpts);
    ASSERT_EQ(enc.InitBackupDataMainHeader(FALSE), 0u);
    ASSERT_EQ(enc.DataBackup(u"\\ResidentFlash\\VxRestore", FALSE), 0u);
    fs::copy_file(Card() / "BackupData.dat", d / "cpp_backup.dat", fs::copy_options::overwrite_existing);

    fs::remove_all(Flash());
    // The flash is emptied but for the folder the data backup is restored into.
    fs::create_directories(Flash() / "VxRestore");
    fs::copy_file(d / "py_package.dat", Card() / "DeviceUpdate.dat", fs::copy_options::overwrite_existing);
    fs::copy_file(d / "py_backup.dat", Card() / "BackupData.dat", fs::copy_options::overwrite_existing);
    CUpdateDecoder dec(ctx);
    // A package of another product is refused before anything is written.
    if (fs::exists(d / "py_package_other.dat")) {
        fs::copy_file(d / "py_package_other.dat", Card() / "DeviceUpdate.dat", fs::copy_options::overwrite_existing);
        EXPECT_EQ(dec.SetUpdateFile(), DEC_E_PROJECT);
        // Only the empty VxRestore made above may be there, so the refusal came before the first
        // record was written.
        EXPECT_EQ(Tree(Flash()), (std::map<std::string, std::string>{{"VxRestore", "/"}}));
        fs::copy_file(d / "py_package.dat", Card() / "DeviceUpdate.dat", fs::copy_options::overwrite_existing);
    }
    ASSERT_EQ(dec.SetUpdateBackupDataFile(FALSE), 0u);
    fs::copy(Flash() / "VxRestore", d / "installed_backup", copyOpts);
    // The restored backup has been copied out by now. It is removed so that installed_package
    // holds only what the package itself brings.
    fs::remove_all(Flash() / "VxRestore");
    ASSERT_EQ(dec.SetUpdateFile(), 0u);
    fs::copy(Flash(), d / "installed_package", copyOpts);
}

}  // namespace
}  // namespace hu::update
