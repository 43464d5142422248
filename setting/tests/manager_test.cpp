// CSettingManager: the registry values with their defaults and write-backs, the remote's function
// table, the micro-controller's boot-mode replies, the GPS receiver's reset on a pseudo-terminal,
// and the folder services (backup numbers, a backup whose copy fails, the data partition emptied).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/devices/comm.h"
#include "platform/devices/ioctl.h"
#include "platform/registry/registry.h"
#include "setting/SettingDefs.h"
#include "setting/SettingManager.h"

namespace fs = std::filesystem;
using namespace setting;

namespace {

// Maps a path relative to the device root, written with forward slashes and no leading slash, to
// the host's file system. The manager gets the same place as a device path: Host("Bk2/Tarvo") is
// the folder it is handed as \Bk2\Tarvo. Results can thus be checked with std::filesystem instead
// of the calls the manager itself relies on.
std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }

// The parent folders are made first because an ofstream creates none. The stream is a temporary,
// so the file is flushed and closed when the statement ends, before any manager call opens it.
void Write(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << text;
}

bool KeyExists(HKEY root, const char16_t* key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, 0, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

// The result of GetRegDWORD is ignored: v starts as `missing`, so a value that could not be read
// comes back as that marker. 0xDEAD works as the marker because no case here stores it.
DWORD Reg(const char16_t* key, const char16_t* name, DWORD missing = 0xDEAD) {
    DWORD v = missing;
    GetRegDWORD(HKEY_LOCAL_MACHINE, key, name, &v);
    return v;
}

// Every read with write-back on a fresh registry: the default comes back and is stored; the key of
// the settings is made by the manager itself; a read with a plain default stores nothing.
TEST(SettingRegistry, DefaultsWriteBackAndKeys) {
    // Has to come before the manager is constructed, since constructing it is what creates the
    // key.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kKeySetting));
    CSettingManager mgr;
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kKeySetting));
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers and getters with
        // different parameters fit in one table.
        DWORD (*read)();
        const char16_t* key;
        const char16_t* name;
        DWORD value;
    } cases[] = {
        {"F1", [] { return CSettingManager::GetRemoconFKey(1); }, kKeyRemocon, u"F1", 195},
        {"F2", [] { return CSettingManager::GetRemoconFKey(2); }, kKeyRemocon, u"F2", 189},
        {"F3", [] { return CSettingManager::GetRemoconFKey(3); }, kKeyRemocon, u"F3", 134},
        {"F4", [] { return CSettingManager::GetRemoconFKey(4); }, kKeyRemocon, u"F4", 207},
        {"TimeSignal", [] { return CSettingManager::GetTimeSignalValue(u"TimeSignal"); }, kKeyTimeSignal, u"TimeSignal", 1},
        {"TarvoOnly", [] { return CSettingManager::GetTimeSignalValue(u"TarvoOnly"); }, kKeyTimeSignal, u"TarvoOnly", 1},
        {"State", [] { return CSettingManager::GetWiFiValue(u"State"); }, kKeyWiFi, u"State", 0},
        {"Level", [] { return CSettingManager::SND_GetVolumeSpeakerLevel(HKEY_LOCAL_MACHINE, kKeyVolume, u"Level"); },
         kKeyVolume, u"Level", 20},
        {"HeadsetLevel",
         [] { return CSettingManager::SND_GetVolumeHeadsetLevel(HKEY_LOCAL_MACHINE, kKeyVolume, u"HeadsetLevel"); },
         kKeyVolume, u"HeadsetLevel", 14},
    };
    // The order inside the loop matters. The value must be absent before the read, because the
    // read itself stores the default; the last check then looks in the registry directly rather
    // than asking the getter again.
    for (const Case& c : cases) {
        EXPECT_EQ(Reg(c.key, c.name), 0xDEADu) << c.what;
        EXPECT_EQ(c.read(), c.value) << c.what;
        EXPECT_EQ(Reg(c.key, c.name), c.value) << c.what << " was not written back";
    }
    // A stored value wins over the default.
    ASSERT_TRUE(SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyRemocon, u"F1", 187, TRUE));
    // The loop above left 195 in F1, so 187 can come only from the value just stored, not from the
    // default.
    EXPECT_EQ(CSettingManager::GetRemoconFKey(1), 187u);
    // Plain defaults: returned, not stored.
    EXPECT_EQ(CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeySetting, u"MinSpeed", 60), 60);
    EXPECT_EQ(Reg(kKeySetting, u"MinSpeed"), 0xDEADu);
    // Mute as the windows show it: missing and -1 are sound on.
    EXPECT_EQ(CSettingManager::ReadMuteFlag(), 0);
    // 0xFFFFFFFF is -1 once the DWORD is taken as signed; it must not count as muted although it
    // is not zero.
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyVantelric, u"Mute", 0xFFFFFFFFu, TRUE);
    EXPECT_EQ(CSettingManager::ReadMuteFlag(), 0);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyVantelric, u"Mute", 1, TRUE);
    EXPECT_EQ(CSettingManager::ReadMuteFlag(), 1);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyVantelric, u"Mute", 0, TRUE);
}

TEST(SettingRegistry, FunctionKeyTable) {
    struct Case {
        // Code 0 has a row of its own, 12, labelled as not set. Codes outside the table, 999 and
        // -1, fall back to row 5, the screen-capture row that 189 also gives, so a row of 5 does
        // not prove that the code was known.
        int code, row;
    } cases[] = {{195, 0}, {131, 1}, {185, 3}, {189, 5}, {207, 8}, {191, 11}, {0, 12}, {999, 5}, {-1, 5}};
    for (const Case& c : cases) EXPECT_EQ(CSettingManager::GetFunctionKeyIndex(c.code), c.row) << c.code;
    EXPECT_EQ(std::u16string(CSettingManager::GetFunctionKeyName(12)), u"설정안함");
    EXPECT_EQ(std::u16string(CSettingManager::GetFunctionKeyName(5)), u"화면캡쳐");
    // The reverse lookup, from row to code: row 9 holds 134, which is also the default of F3.
    EXPECT_EQ(CSettingManager::GetFunctionKeyCode(9), 134);
}

// The micro-controller's boot-mode item: 0xFF automatic, 0x00 manual, anything else or no device -1.
TEST(SettingDevices, BootModeReplies) {
    // Stores the reply through the device itself, so that GetBootMode is tested apart from
    // SetBootMode. The first byte selects the item and the second is its value. The lambda must
    // return void for the ASSERT macros, and a failed one leaves just the lambda, not the test.
    auto setItem = [](BYTE value) {
        HANDLE h = CreateFileW(kDevMicom, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        BYTE in[2] = {PIC_ITEM_BOOT_MODE, value};
        DWORD got = 0;
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_PIC_EEPROM_WRITE, in, 2, nullptr, 0, &got, nullptr));
        CloseHandle(h);
    };
    struct Case {
        // The reply is not a boolean: 0x01 is as unknown as 0x7F, and 0xFF means mode 0 while 0x00
        // means mode 1.
        BYTE reply;
        int mode;
    } cases[] = {{0xFF, 0}, {0x00, 1}, {0x7F, -1}, {0x01, -1}};
    for (const Case& c : cases) {
        setItem(c.reply);
        EXPECT_EQ(CSettingManager::GetBootMode(kDevMicom), c.mode) << static_cast<int>(c.reply);
    }
    // SetBootMode returns 1 for success, whichever mode is set; it is not the mode. Reading each
    // mode back shows that both directions use the same encoding.
    EXPECT_EQ(CSettingManager::SetBootMode(0, kDevMicom), 1);
    EXPECT_EQ(CSettingManager::GetBootMode(kDevMicom), 0);
    EXPECT_EQ(CSettingManager::SetBootMode(1, kDevMicom), 1);
    EXPECT_EQ(CSettingManager::GetBootMode(kDevMicom), 1);
    EXPECT_EQ(CSettingManager::GetBootMode(u"PIC9:"), -1);
    WCHAR text[32] = {};
    EXPECT_TRUE(CSettingManager::GetMicomVersion(text, 32));
    EXPECT_EQ(std::u16string(text), u"123");
    EXPECT_TRUE(CSettingManager::GetDeviceNumber(text, 32));
    EXPECT_EQ(std::u16string(text), u"12345678");
}

// The receiver's reset on "COM7:" standing for a pseudo-terminal: 9600 8N1 and exactly the two
// sentences; without a port it fails.
TEST(SettingDevices, GpsResetOnAPseudoTerminal) {
    // Must run before COM7 is mapped to the pseudo-terminal below, while the port still has
    // nothing behind it.
    EXPECT_FALSE(CSettingManager::GPSReset());
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_EQ(wce::SetComHostDevice(7, name), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(CSettingManager::GPSReset());
    termios t{};
    // The test's own slave descriptor shows the line settings GPSReset made, as both refer to the
    // same terminal. Keeping it open also keeps the terminal alive for the read from the master.
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    // Without this the loop below would block once the sentences are drained; now read returns -1
    // on an empty buffer and the loop ends.
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    // The exact comparison also covers output processing: a terminal turning \n into \r\n would
    // deliver \r\r\n here.
    EXPECT_EQ(got, "$PPLMR,7\r\n$PPLMG,3\r\n");
    wce::SetComHostDevice(7, "");
    close(slave);
    close(master);
}

TEST(SettingFolders, BackupNumbers) {
    EXPECT_EQ(CSettingManager::GetMaxBackupNumber(u"\\ResidentFlash\\Bk\\Data_Backup_*"), 0);
    // Suffixes are compared as numbers: 12 beats 3, though it sorts lower as text. The suffix x is
    // no number, and Other_40 does not match the pattern, so its 40 must not count.
    for (const char* name : {"Data_Backup_3", "Data_Backup_12", "Data_Backup_x", "Other_40"})
        fs::create_directories(Host(std::string("ResidentFlash/Bk/") + name));
    EXPECT_EQ(CSettingManager::GetMaxBackupNumber(u"\\ResidentFlash\\Bk\\Data_Backup_*"), 12);
    Write("ResidentFlash/Bk/Data/a.txt", "a");
    // The %s takes the highest existing number plus one, here 12 + 1 = 13. With TRUE the source is
    // copied and then removed.
    EXPECT_EQ(CSettingManager::BackupFolder(TRUE, u"\\ResidentFlash\\Bk\\Data", u"\\ResidentFlash\\Bk\\Data_Backup_%s"), 1);
    EXPECT_TRUE(fs::exists(Host("ResidentFlash/Bk/Data_Backup_13/a.txt")));
    EXPECT_FALSE(fs::exists(Host("ResidentFlash/Bk/Data")));
    EXPECT_EQ(CSettingManager::BackupFolder(TRUE, u"\\ResidentFlash\\Bk\\Data", u"\\ResidentFlash\\Bk\\Data_Backup_%s"), 0)
        << "no source";
}

// A tree copied and moved; without copy deleted; a copy that fails keeps the source and removes
// the partial backup.
TEST(SettingFolders, BackupMovesDeletesOrKeeps) {
    Write("Bk2/Tarvo/route.bin", std::string(5000, 'r'));
    Write("Bk2/Tarvo/sub/deep/fav.dat", "fav");
    Write("Bk2/Tarvo/locked.bin", "held open");
    fs::create_directories(Host("Bk2/Tarvo/empty"));
    {
        // A file another program holds without sharing cannot be copied.
        HANDLE held = CreateFileW(u"\\Bk2\\Tarvo\\locked.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // CopyFolder reports the failed copy as 2, but BackupFolder returns 1 on the next line,
        // the same as after a complete backup. Its result cannot tell the two apart, so the checks
        // below look at the files.
        EXPECT_EQ(CSettingManager::CopyFolder(u"\\Bk2\\Tarvo", u"\\Bk2\\Probe"), 2);
        EXPECT_EQ(CSettingManager::BackupFolder(TRUE, u"\\Bk2\\Tarvo", u"\\Bk2\\Tarvo_Backup_%s"), 1);
        // Released before the second attempt, which needs to read locked.bin.
        CloseHandle(held);
    }
    EXPECT_TRUE(fs::exists(Host("Bk2/Tarvo/route.bin")));
    EXPECT_TRUE(fs::exists(Host("Bk2/Tarvo/sub/deep/fav.dat")));
    EXPECT_FALSE(fs::exists(Host("Bk2/Tarvo_Backup_1"))) << "the partial backup stayed";

    // The number is 1 again because the failed attempt left no folder behind to count.
    EXPECT_EQ(CSettingManager::BackupFolder(TRUE, u"\\Bk2\\Tarvo", u"\\Bk2\\Tarvo_Backup_%s"), 1);
    EXPECT_FALSE(fs::exists(Host("Bk2/Tarvo")));
    EXPECT_EQ(fs::file_size(Host("Bk2/Tarvo_Backup_1/route.bin")), 5000u);
    EXPECT_TRUE(fs::exists(Host("Bk2/Tarvo_Backup_1/sub/deep/fav.dat")));
    EXPECT_TRUE(fs::is_directory(Host("Bk2/Tarvo_Backup_1/empty")));

    Write("Bk2/Tarvo/again.bin", "x");
    // FALSE deletes the source without a copy. Tarvo_Backup_1 exists by now, so a backup made by
    // mistake would be number 2, the name checked below.
    EXPECT_EQ(CSettingManager::BackupFolder(FALSE, u"\\Bk2\\Tarvo", u"\\Bk2\\Tarvo_Backup_%s"), 1);
    EXPECT_FALSE(fs::exists(Host("Bk2/Tarvo")));
    EXPECT_FALSE(fs::exists(Host("Bk2/Tarvo_Backup_2")));
    EXPECT_EQ(CSettingManager::CopyFolder(u"", u"\\Bk2\\None"), -1);
}

// Read-only and system files go too; the data partition's root is emptied and stays.
TEST(SettingFolders, DeleteFolderEmptiesTheDataPartition) {
    Write("DataFlash/agpsdndate.bin", "1234");
    Write("DataFlash/Tpeg/data.bin", "t");
    // The read-only file sits one level down, so the deletion has to deal with the attribute while
    // recursing, not just at the top.
    SetFileAttributesW(u"\\DataFlash\\Tpeg\\data.bin", FILE_ATTRIBUTE_READONLY);
    CSettingManager::DeleteFolder(u"\\DataFlash");
    EXPECT_TRUE(fs::is_directory(Host("DataFlash")));
    EXPECT_TRUE(fs::is_empty(Host("DataFlash")));
    Write("Gone/a/b.txt", "b");
    // An ordinary folder is removed itself, unlike \DataFlash above, and a trailing backslash in
    // the path is accepted.
    CSettingManager::DeleteFolder(u"\\Gone\\");
    EXPECT_FALSE(fs::exists(Host("Gone")));
    CSettingManager::DeleteFolder(u"");
    // No expectation follows: the call passes if it returns normally for a folder that does not
    // exist.
    CSettingManager::DeleteFolder(u"\\NoSuchFolder");
}

}  // namespace
