// VxUpdate.dll on the simulated flash store: the system lock, the OS backup, the OS image check and
// write, the version record, the partitions' format and the firmware version check.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/clock.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/devices/device_block.h"
#include "platform/devices/flash_slot.h"
#include "platform/devices/flash_store.h"
#include "update/lib/BootAreaImage.h"
#include "update/lib/UpdateRecords.h"
#include "update/lib/VxUpdate.h"
#include "platform/devices/micom_loader.h"

namespace hu::update {
namespace {

namespace fs = std::filesystem;

// Host side of the card. SetUp mounts this folder as the volume SDMMC, so a file written here is
// the one the library opens as "\SDMMC\...", and the library's output can be read back without
// going through device paths.
fs::path Card() { return fs::path(wce::SystemDir()) / "cards" / "sdmmc"; }

// Reads raw boot sectors, bypassing the library under test. A read error is recorded as a failure,
// but the buffer is still returned, because a fatal assertion cannot be used in a function that
// returns a value.
std::vector<std::uint8_t> Sectors(std::uint32_t start, std::uint32_t count) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(count) * kSectorBytes);
    EXPECT_EQ(wce::dev::ReadBootSectors(start, count, v.data()), 0u);
    return v;
}

// A file that cannot be opened gives an empty vector, so a missing file shows up in the caller's
// comparison and not here.
std::vector<std::uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Opening truncates, so a shorter package leaves no tail of a longer one before it. The temporary
// stream is closed at the end of the statement, before the library opens the file.
void WriteFileBytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The library loaded as the update program loads it, its exports looked up by name.
struct Lib {
    Lib() {
        // Installed once: a library still mapped must not be overwritten in place.
        fs::create_directories(wce::DeviceRoot() + "/Windows");
        fs::copy_file(HU_FATUTIL, wce::DeviceRoot() + "/Windows/Fatutil.DLL", fs::copy_options::skip_existing);
        fs::copy_file(HU_VXUPDATE, wce::DeviceRoot() + "/VxUpdate.dll", fs::copy_options::skip_existing);
        // A constructor cannot use a fatal assertion, so a failed load just leaves the handle
        // null; SetUp tests it before any export is looked up.
        h = LoadLibraryW(u"\\VxUpdate.dll");
    }
    ~Lib() {
        if (h) FreeLibrary(h);
    }
    // F has to be the PFN type that belongs to the export: the cast is unchecked, and a wrong
    // pairing compiles and then calls with the wrong signature.
    template <class F>
    F Get(const char16_t* name) {
        return reinterpret_cast<F>(GetProcAddressW(h, name));
    }
    HMODULE h = nullptr;
};

// Runs each case on a freshly seeded boot area and a newly mounted card. The library is a member,
// so it is loaded before SetUp and freed after TearDown, once per case. The host folders of the
// two flash volumes are created when absent but not emptied, so files there can outlast a case.
class VxUpdateLib : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lib.h, nullptr);
        wce::dev::FinishFlashSwitchAtBoot();  // a slot an earlier case left open is dropped
        // The flash folder goes after the open slot has been settled and before Seed writes the
        // boot area again, so sectors changed by an earlier case do not carry over.
        fs::remove_all(wce::dev::FlashDir());
        fs::create_directories(Card());
        for (const char* v : {"ResidentFlash", "DataFlash"}) fs::create_directories(wce::DeviceRoot() + "/" + v);
        // The result is ignored: the volume may or may not be mounted at this point, and the mount
        // that follows is the one that has to succeed.
        wce::UnmountVolume(u"SDMMC");
        ASSERT_EQ(wce::MountVolume(u"SDMMC", Card().string()), ERROR_SUCCESS);
        // Both leftovers would change results: an old VxUpdate.dat would look like output of a
        // refused backup, and the mere presence of VxUpdate.ini makes UpdateOS write the boot logo
        // even with an unchanged loader version.
        fs::remove(Card() / "VxUpdate.dat");
        fs::remove(Card() / "VxUpdate.ini");
        Seed("1.0.24");
    }
    void TearDown() override { wce::UnmountVolume(u"SDMMC"); }

    // Writes the images of a boot area with this OS version text and loader version. Image sizes
    // must be whole sectors, since the division drops a remainder. A fatal failure here leaves
    // just this function, but as it happens within SetUp, the test body is then skipped.
    static void Seed(const std::string& version, std::uint32_t eboot = kSeedEbootVersion) {
        for (auto& image : MakeBootArea(version, eboot))
            ASSERT_EQ(wce::dev::WriteBootSectors(image.start, static_cast<DWORD>(image.data.size() / kSectorBytes),
                                                 image.data.data()),
                      0u);
    }

    // The OS backup of the current flash, as a package of OS part only.
    std::vector<std::uint8_t> Backup() {
        // 1073 is an argument BackupOS accepts; the layout test shows 1000 refused with
        // UPDATE_E_PARAM. A failure is not fatal here, so the caller may get an empty package
        // back.
        EXPECT_EQ(lib.Get<PFN_BackupOS>(u"BackupOS")(1073), 0u);
        return ReadAll(Card() / "VxUpdate.dat");
    }

    // A reference into the package's own bytes, so assigning to a field edits the package. The
    // index is not checked, and the reference is dead once the vector is resized or replaced.
    static OSPackageRecord& Rec(std::vector<std::uint8_t>& pkg, int i) {
        return *reinterpret_cast<OSPackageRecord*>(pkg.data() + kMainHeaderSize + i * sizeof(OSPackageRecord));
    }
    // PackagePos counts from the end of the main header, not from the start of the file. Image 0
    // has PackagePos sizeof(OSPackageInfo) and therefore begins at file offset kMainHeaderSize +
    // sizeof(OSPackageInfo).
    static std::uint8_t* Image(std::vector<std::uint8_t>& pkg, int i) {
        return pkg.data() + kMainHeaderSize + Rec(pkg, i).PackagePos;
    }

    Lib lib;
};

// Takes a backup of the seeded flash and compares it with the sectors themselves, then checks that
// a failing backup does not touch the package already on the card.
TEST_F(VxUpdateLib, BackupOSCopiesTheSixImagesInThePackageLayout) {
    EXPECT_EQ(lib.Get<PFN_BackupOS>(u"BackupOS")(1000), UPDATE_E_PARAM);
    EXPECT_FALSE(fs::exists(Card() / "VxUpdate.dat"));

    auto pkg = Backup();
    UpdateMainHeader h;
    ASSERT_EQ(ParseMainHeader(pkg.data(), pkg.size(), &h), RecordError::Ok);
    EXPECT_STREQ(h.sztProjectName, "Tarvo CORE 2013");
    EXPECT_EQ(pkg.size(), +h.dwTotalSize);
    EXPECT_EQ(+h.dwTotalSize, h.dwOSSize + kMainHeaderSize);
    const auto seeded = MakeBootArea("1.0.24");
    // Records in order, each image where its predecessor ends and equal to the flash's.
    std::uint32_t pos = sizeof(OSPackageInfo);
    for (int i = 0; i < 6; ++i) {
        OSPackageRecord& r = Rec(pkg, i);
        EXPECT_EQ(+r.PackageIndex, static_cast<std::uint32_t>(i));
        EXPECT_EQ(+r.PackagePos, pos) << i;
        // Compares the first character of the name, not the whole name.
        EXPECT_EQ(static_cast<char16_t>(r.PackageName[0]), kImageNames[i][0]);
        auto flash = Sectors(r.StartSector, r.SectorCount);
        // Has to be fatal and come before the comparison: std::equal gets no end for the package
        // side and would read past the buffer if the image did not fit.
        ASSERT_LE(Image(pkg, i) + flash.size(), pkg.data() + pkg.size());
        EXPECT_TRUE(std::equal(flash.begin(), flash.end(), Image(pkg, i))) << i;
        EXPECT_EQ(+r.CheckSum, WordSumOf(flash.data(), flash.size())) << i;
        pos += r.SectorCount * kSectorBytes;
    }
    EXPECT_EQ(+Rec(pkg, 0).StartSector, kTocSector);
    EXPECT_EQ(+Rec(pkg, 5).SectorCount, 64u);  // from the chain information
    // After the loop pos is the info block plus the six images, so equality means the OS part has
    // neither gaps nor a tail.
    EXPECT_EQ(+h.dwOSSize, pos);
    // The header's OS checksum is the folded sum of the last record, the kernel, and not a sum
    // over the whole OS part.
    EXPECT_EQ(+h.wOSCheckSum, +Fold16(Rec(pkg, 5).CheckSum));

    // Copy 0 damaged and not older than copy 1: its signature counts as 0 and the backup fails,
    // leaving the earlier backup as it was.
    auto toc = Sectors(kTocSector, 2);
    // Byte 100 lies in the first of the two sectors, so copy 1 stays intact.
    toc[100] ^= 1;
    ASSERT_EQ(wce::dev::WriteBootSectors(kTocSector, 2, toc.data()), 0u);
    EXPECT_EQ(lib.Get<PFN_BackupOS>(u"BackupOS")(1073), UPDATE_E_FAIL);
    EXPECT_EQ(ReadAll(Card() / "VxUpdate.dat"), pkg);
}

// First, spoiled packages must be refused by the check and by the write alike, with the flash
// unchanged. Then three writes succeed one after another on the same flash, and their order
// matters: the first relies on the seeded logo still being there, the second replaces it.
TEST_F(VxUpdateLib, CheckAndWriteTheOSPart) {
    auto check = lib.Get<PFN_CheckOSCRC>(u"CheckOSCRC");
    auto update = lib.Get<PFN_UpdateOS>(u"UpdateOS");
    auto pkg = Backup();
    const std::u16string path = u"\\SDMMC\\DeviceUpdate.dat";
    const fs::path host = Card() / "DeviceUpdate.dat";
    WriteFileBytes(host, pkg);
    EXPECT_EQ(check(path.c_str()), 0u);

    // A new package: another boot logo, loader version and kernel.
    auto renew = [&](std::vector<std::uint8_t> p, bool newLoader) {
        Image(p, 1)[10] ^= 0xFF;
        Rec(p, 1).CheckSum = WordSumOf(Image(p, 1), Rec(p, 1).SectorCount * kSectorBytes);
        Image(p, 5)[7] ^= 0xFF;
        // The header's wOSCheckSum follows this sum in a backup but is left alone here; the writes
        // below succeed without it being renewed.
        Rec(p, 5).CheckSum = WordSumOf(Image(p, 5), Rec(p, 5).SectorCount * kSectorBytes);
        if (newLoader) {
            // Both TOC copies get the version and are then sealed again. The record's sum is taken
            // last, because it covers the sealed bytes.
            for (int c = 0; c < 2; ++c) {
                Put32(Image(p, 0) + c * kSectorBytes + toc::kEbootVersion, 0x00020000);
                TocSeal(Image(p, 0) + c * kSectorBytes);
            }
            Rec(p, 0).CheckSum = WordSumOf(Image(p, 0), kTocBytes);
        }
        return p;
    };
    // One row per kind of damage. It is applied to an otherwise acceptable package, so the error
    // in want can be put down to that one change, and both calls must return it.
    struct Bad {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
        DWORD want;
    } bad[] = {
        {"boot logo changed", [](auto& p) { Image(p, 1)[3] ^= 1; }, UPDATE_E_CHECKSUM},
        {"records swapped", [](auto& p) {
             // Just the index numbers are exchanged; records, images and sums stay where they
             // were, so it is the numbering that gets refused.
             Rec(p, 1).PackageIndex = 2;
             Rec(p, 2).PackageIndex = 1;
         }, UPDATE_E_PARAM},
        {"cut short", [](auto& p) { p.resize(p.size() - 1); }, UPDATE_E_PARAM},
        {"OS only, longer than its size", [](auto& p) {
             // A backup's total is dwOSSize + kMainHeaderSize, so this declares a total smaller
             // than the real file by exactly the header.
             auto* h = reinterpret_cast<UpdateMainHeader*>(p.data());
             h->dwTotalSize = h->dwOSSize;
         }, UPDATE_E_PARAM},
        {"an image of more sectors than the file holds", [](auto& p) { Rec(p, 1).SectorCount = 0x7FFFFFFF; }, UPDATE_E_PARAM},
        {"TOC image altered", [](auto& p) { Image(p, 0)[0] ^= 1; }, UPDATE_E_CHECKSUM},
    };
    for (auto& c : bad) {
        const auto before = Sectors(0, wce::dev::kBootAreaSectors);
        // Built with a new loader version, which makes UpdateOS write the boot area too: a write
        // that was not stopped would show in the TOC, the logo or the kernel.
        auto p = renew(pkg, true);
        c.spoil(p);
        WriteFileBytes(host, p);
        EXPECT_EQ(check(path.c_str()), c.want) << c.name;
        int progress = 0;
        EXPECT_EQ(update(&progress, path.c_str()), c.want) << c.name;
        EXPECT_TRUE(Sectors(0, wce::dev::kBootAreaSectors) == before) << c.name << ": nothing written";
    }
    EXPECT_EQ(check(u"\\SDMMC\\missing.dat"), UPDATE_E_FILE);
    // The file on the card is still the last spoiled one, which gives UPDATE_E_CHECKSUM with a
    // valid pointer. UPDATE_E_PARAM therefore shows that the null progress pointer is refused
    // before that result is reached.
    EXPECT_EQ(update(nullptr, path.c_str()), UPDATE_E_PARAM);

    // Same loader version, no VxUpdate.ini: the boot logo stays, the kernel is written.
    WriteFileBytes(host, renew(pkg, false));
    // The same call on the same backup gives the same bytes as the file just written, so p serves
    // as the expected content.
    auto p = renew(pkg, false);
    int progress = 0;
    // Sectors 64 to 95 hold the boot logo, the package's image 1.
    const auto logoBefore = Sectors(64, 32);
    ASSERT_EQ(update(&progress, path.c_str()), 0u);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(Sectors(64, 32), logoBefore);
    auto nk = Sectors(Rec(p, 5).StartSector, Rec(p, 5).SectorCount);
    EXPECT_TRUE(std::equal(nk.begin(), nk.end(), Image(p, 5)));
    // With VxUpdate.ini the boot area is written as well.
    std::ofstream(Card() / "VxUpdate.ini") << "";
    // The file is empty, so its presence alone decides: the same package that left the logo in
    // place a moment ago now replaces it.
    ASSERT_EQ(update(&progress, path.c_str()), 0u);
    auto logo = Sectors(64, 32);
    EXPECT_TRUE(std::equal(logo.begin(), logo.end(), Image(p, 1)));
    // Removed so that the loader version is the sole reason for the boot area to be written next.
    fs::remove(Card() / "VxUpdate.ini");
    // A new loader version writes the boot area and the package's TOC.
    p = renew(pkg, true);
    WriteFileBytes(host, p);
    ASSERT_EQ(update(&progress, path.c_str()), 0u);
    // The vector returned by Sectors lives until the end of the full expression, so its pointer
    // may be used inside the call but must not be kept.
    EXPECT_EQ(Get32(Sectors(kTocSector, 1).data() + toc::kEbootVersion), 0x00020000u);
}

// Both TOC copies must be valid for a version write. The text goes into copy 0, and a refused
// write leaves both sectors as they were.
TEST_F(VxUpdateLib, WriteVersionRecordsTheTextInCopyZero) {
    auto write = lib.Get<PFN_WriteVersion>(u"WriteVersion");
    ASSERT_EQ(write("2.0.0 (build 2000)"), 0u);
    auto t = Sectors(kTocSector, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(t.data() + toc::kOSVersion), "2.0.0 (build 2000)");
    EXPECT_EQ(Get32(t.data() + toc::kSequence), 2u);  // already above copy 1's
    EXPECT_TRUE(TocCopyValid(t.data()) && TocCopyValid(t.data() + kSectorBytes));
    EXPECT_EQ(write(nullptr), UPDATE_E_FAIL);
    // Both copies are valid here, so the refusal is due to the text: 254 characters are too many.
    // Where exactly the limit lies is not tested.
    EXPECT_EQ(write(std::string(254, 'v').c_str()), UPDATE_E_FAIL);
    t[kSectorBytes + 50] ^= 1;  // copy 1 damaged
    ASSERT_EQ(wce::dev::WriteBootSectors(kTocSector, 2, t.data()), 0u);
    EXPECT_EQ(write("3.0"), UPDATE_E_FAIL);
    // The comparison includes the deliberate damage, so copy 1 was not repaired, and copy 0 still
    // holds "2.0.0 (build 2000)".
    EXPECT_EQ(Sectors(kTocSector, 2), t);
}

// The folder a device path names now (the staging slot's while one is open).
std::string Host(const char16_t* path) {
    // Empty when the path cannot be mapped, for example because nothing exists there. Callers test
    // for that first where they go on to use the path as a folder.
    std::string host;
    return wce::MapPath(path, wce::PathMust::Exist, &host) == ERROR_SUCCESS ? host : std::string();
}

// Formatting works on a staging slot, and the live folders and partition table stay as they are
// until a version write commits it. The case formats three times within one slot, trying both
// sides of the size limit, and then ends the transaction without a commit.
TEST_F(VxUpdateLib, FormatFATEmptiesBothPartitionsAndRecreatesASmallOne) {
    auto format = lib.Get<PFN_FormatFAT>(u"FormatFAT");
    std::ofstream(wce::DeviceRoot() + "/ResidentFlash/app.exe") << "x";
    std::ofstream(wce::DeviceRoot() + "/DataFlash/agps.bin") << "y";
    const auto partsBefore = wce::dev::ReadFlashPartitions();
    ASSERT_EQ(format(), 0u);
    // Both volumes are empty as every program sees them: they are the staging slot's.
    EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::Staging);
    // Fatal because fs::is_empty throws on a path that does not exist, which an unmapped volume
    // would give.
    ASSERT_FALSE(Host(u"\\ResidentFlash").empty());
    EXPECT_TRUE(fs::is_empty(Host(u"\\ResidentFlash")));
    EXPECT_TRUE(fs::is_empty(Host(u"\\DataFlash")));
    EXPECT_EQ(Host(u"\\ResidentFlash"), wce::dev::FlashSlotDir() + "/ResidentFlash");
    {
        // The device block is shared, so it is read under the kernel lock; the braces release the
        // lock before the next device call.
        wce::kernel::Lock lock;
        EXPECT_EQ(wce::dev::Block()->svdBitData, 1u);
    }
    auto parts = wce::dev::ReadFlashPartitions();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].mounted && parts[1].mounted);

    // A data partition of 6912 sectors is re-created at 7168.
    parts[1].sectors = 6912;
    ASSERT_EQ(wce::dev::WriteFlashPartitions(parts), 0u);
    ASSERT_EQ(format(), 0u);
    parts = wce::dev::ReadFlashPartitions();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "Part02");
    EXPECT_EQ(parts[1].sectors, 7168u);
    EXPECT_EQ(parts[0].sectors, wce::dev::kPartitionSectors - 7168);
    // 6913 sectors are kept as they are.
    parts[1].sectors = 6913;
    ASSERT_EQ(wce::dev::WriteFlashPartitions(parts), 0u);
    ASSERT_EQ(format(), 0u);
    EXPECT_EQ(wce::dev::ReadFlashPartitions()[1].sectors, 6913u);

    // Never committed: the unlock drops the slot and the old system is there as it was.
    ASSERT_EQ(wce::dev::EndFlashTransaction(), 0u);
    EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::None);
    EXPECT_EQ(Host(u"\\ResidentFlash\\app.exe"), wce::DeviceRoot() + "/ResidentFlash/app.exe");
    EXPECT_TRUE(fs::exists(wce::DeviceRoot() + "/DataFlash/agps.bin"));
    // The sizes written above went into the slot's table, so dropping the slot brings back the
    // sizes read at the start.
    EXPECT_EQ(wce::dev::ReadFlashPartitions().size(), partsBefore.size());
    EXPECT_EQ(wce::dev::ReadFlashPartitions()[1].sectors, partsBefore[1].sectors);
}

// The version write switches to the staged system as a whole: files, partitions and boot area.
TEST_F(VxUpdateLib, WriteVersionSwitchesToTheStagedSystem) {
    auto format = lib.Get<PFN_FormatFAT>(u"FormatFAT");
    auto write = lib.Get<PFN_WriteVersion>(u"WriteVersion");
    std::ofstream(wce::DeviceRoot() + "/ResidentFlash/old.exe") << "old";
    ASSERT_EQ(format(), 0u);
    // Created through the device path, so it lands in the staged folder; the host path checked
    // next is the live one. CREATE_NEW would fail on an existing file.
    HANDLE f = CreateFileW(u"\\ResidentFlash\\new.exe", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    EXPECT_FALSE(fs::exists(wce::DeviceRoot() + "/ResidentFlash/new.exe"));  // not yet
    ASSERT_EQ(write("2.0.1"), 0u);
    EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::None);
    EXPECT_TRUE(fs::exists(wce::DeviceRoot() + "/ResidentFlash/new.exe"));
    EXPECT_FALSE(fs::exists(wce::DeviceRoot() + "/ResidentFlash/old.exe"));
    EXPECT_EQ(Host(u"\\ResidentFlash\\new.exe"), wce::DeviceRoot() + "/ResidentFlash/new.exe");
    const auto t = Sectors(kTocSector, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data()) + toc::kOSVersion), "2.0.1");
    EXPECT_FALSE(fs::exists(wce::dev::FlashSlotDir()));
}

TEST_F(VxUpdateLib, LockAndFirmwareVersionCheck) {
    auto lock = lib.Get<PFN_UpdateLockSystem>(u"UpdateLockSystem");
    auto isUpdate = lib.Get<PFN_IsUpdateModule>(u"IsUpdateModule");
    auto moduleUpdate = lib.Get<PFN_ModuleUpdate>(u"ModuleUpdate");
    {
        // Sets the bit beforehand, so that an unlock which clears it can be told from one which
        // leaves it.
        wce::kernel::Lock l;
        wce::dev::Block()->svdBitData = 1;
    }
    // Without the remote-control event the unlock byte goes out but the bit data stays.
    EXPECT_EQ(lock(0), UPDATE_E_DEVICE);
    {
        wce::kernel::Lock l;
        EXPECT_EQ(wce::dev::Block()->svdBitData, 1u);
        EXPECT_EQ(wce::dev::Block()->svdLocked, 0u);
    }
    // Manual-reset and initially set: waiting with a zero timeout reads its state without changing
    // it, so each change seen below comes from the lock call.
    HANDLE remocon = CreateEventW(nullptr, TRUE, TRUE, u"EVENT_NAME_REMOCON_ENABLE");
    ASSERT_EQ(lock(1), 0u);
    EXPECT_EQ(WaitForSingleObject(remocon, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(lock(2), 0u);  // the lock byte 1, but the event set
    EXPECT_EQ(WaitForSingleObject(remocon, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    {
        wce::kernel::Lock l;
        EXPECT_EQ(wce::dev::Block()->svdLocked, 1u);
    }
    ASSERT_EQ(lock(0), 0u);
    {
        wce::kernel::Lock l;
        EXPECT_EQ(wce::dev::Block()->svdBitData, 0u);
        // Registers 2, 4 and 6 hold the running firmware version, here 1.2.3, which is compared as
        // 123 with the number in a file name.
        wce::dev::Block()->picRegs[2] = 1;
        wce::dev::Block()->picRegs[4] = 2;
        wce::dev::Block()->picRegs[6] = 3;
    }
    CloseHandle(remocon);

    // With 123 running, 0124 is newer and 0123 is equal, hence not an update. The 0999 rows would
    // be newer by number, but fail on the module 0x1000 or on a name without the Micom prefix. The
    // test creates none of these files.
    struct Case {
        const char16_t* file;
        unsigned module;
        BOOL want;
    } cases[] = {
        {u"\\ResidentFlash\\MicomFirmware0124.hex", 0x100, TRUE},
        {u"\\ResidentFlash\\MicomFirmware0123.hex", 0x100, FALSE},
        {u"\\ResidentFlash\\MicomFirmware0A5.hex", 0x100, FALSE},  // 50
        {u"\\ResidentFlash\\MicomFirmware0999.hex", 0x1000, FALSE},
        {u"\\ResidentFlash\\Firmware0999.hex", 0x100, FALSE},
        {nullptr, 0x100, FALSE},
    };
    for (auto& c : cases) EXPECT_EQ(isUpdate(c.module, c.file), c.want) << (c.file ? "file" : "null");

    int progress = 0;
    EXPECT_EQ(moduleUpdate(&progress, 0x1000, u"\\ResidentFlash\\MicomFirmware0124.hex"), UPDATE_E_PARAM);
    {
        wce::kernel::Lock l;
        EXPECT_EQ(wce::dev::Block()->svdPortMode, 1u);  // switched back even so
    }
    EXPECT_EQ(moduleUpdate(&progress, 0x100, u"\\ResidentFlash\\missing.hex"), UPDATE_E_FILE);
}

// Plays the micro-controller's boot loader as a peer in three stages: failures at different steps,
// a full download with a known size, and one that ends at the end record. A new peer is made for
// each run, after the previous one has gone out of scope.
TEST_F(VxUpdateLib, FirmwareDownloadThroughTheBootLoader) {
    auto moduleUpdate = lib.Get<PFN_ModuleUpdate>(u"ModuleUpdate");
    auto reset = lib.Get<PFN_ResetDevice>(u"ResetDevice");
    std::string hex;
    // The numbers 1000 to 1039 make each line different, so a lost or swapped line shows in what
    // the peer received. There is no end record, which is why the peer is told the file size.
    for (int i = 0; i < 40; ++i) hex += ":10000000" + std::to_string(1000 + i) + "eugE\r\n";
    std::ofstream(wce::DeviceRoot() + "/ResidentFlash/MicomFirmware0124.hex", std::ios::binary) << hex;
    const char16_t* file = u"\\ResidentFlash\\MicomFirmware0124.hex";
    // Manual-reset, so once a download has set it, it stays set until ResetEvent. It must still be
    // unset after each failed download.
    HANDLE loaded = CreateEventW(nullptr, TRUE, FALSE, u"EVENT_NAME_MICOM_UPDATE");

    using Fault = wce::dev::MicomBootLoader::Fault;
    auto options = [&](Fault fault) {
        wce::dev::MicomBootLoader::Options o;
        o.fault = fault;
        o.fileSize = hex.size();
        return o;
    };
    for (auto [fault, want] : {std::pair{Fault::Prompt, UPDATE_E_WRITE}, std::pair{Fault::Erase, UPDATE_E_WRITE},
                               std::pair{Fault::Download, UPDATE_E_WRITE}}) {
        wce::dev::MicomBootLoader peer(options(fault));
        ASSERT_TRUE(peer.ok());
        int progress = 0;
        EXPECT_EQ(moduleUpdate(&progress, 0x100, file), want) << static_cast<int>(fault);
        EXPECT_EQ(WaitForSingleObject(loaded, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    {
        wce::dev::MicomBootLoader peer(options(Fault::None));
        ASSERT_TRUE(peer.ok());
        int progress = 0;
        ASSERT_EQ(moduleUpdate(&progress, 0x100, file), 0u);
        EXPECT_GT(progress, 0);
        EXPECT_EQ(peer.Received(), hex);
        EXPECT_EQ(WaitForSingleObject(loaded, 0), static_cast<DWORD>(WAIT_OBJECT_0));
        {
            wce::kernel::Lock l;
            EXPECT_EQ(wce::dev::Block()->svdPortMode, 1u);
        }
        // New firmware waits in the boot loader: the reset starts it with 'g'.
        ASSERT_EQ(reset(), 0u);
        // Waits up to 20 seconds (2000 times 10 ms), since the peer may see the 'g' some time
        // after the reset call has returned.
        for (int i = 0; i < 2000 && !peer.GotGo(); ++i) Sleep(10);
        EXPECT_TRUE(peer.GotGo());
    }
    {
        // Without a known size the loader takes the file up to its end record; one that then says no
        // "Ok" still took it. 'g' starts the new firmware, whose version PIC1: then reports.
        ResetEvent(loaded);
        const std::string whole = hex + ":00000001FF\r\n";
        std::ofstream(wce::DeviceRoot() + "/ResidentFlash/MicomFirmware0124.hex", std::ios::binary) << whole;
        wce::dev::MicomBootLoader::Options o;
        o.fault = Fault::Ok;
        o.setVersion = true;
        o.version[0] = 1;
        o.version[1] = 2;
        o.version[2] = 4;
        wce::dev::MicomBootLoader peer(o);
        ASSERT_TRUE(peer.ok());
        auto isUpdate = lib.Get<PFN_IsUpdateModule>(u"IsUpdateModule");
        EXPECT_TRUE(isUpdate(0x100, file));
        int progress = 0;
        ASSERT_EQ(moduleUpdate(&progress, 0x100, file), 0u);
        EXPECT_TRUE(peer.Downloaded());
        EXPECT_EQ(peer.Received(), whole);
        ASSERT_EQ(reset(), 0u);
        for (int i = 0; i < 2000 && !peer.GotGo(); ++i) Sleep(10);
        // Fatal because the new version takes effect with the 'g'; without it the version check
        // that follows would say nothing.
        ASSERT_TRUE(peer.GotGo());
        // The same file was an update before the download; now 124 is compared with 124, and an
        // equal version is not offered.
        EXPECT_FALSE(isUpdate(0x100, file));  // 124 runs now
    }
    CloseHandle(loaded);
}

}  // namespace
}  // namespace hu::update
