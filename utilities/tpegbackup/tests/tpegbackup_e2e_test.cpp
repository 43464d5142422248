// VxTpegBackup on a booted device, started by the launcher: the sound durable data restored and
// watched, a forged fresh start ignored, changes held while the vehicle stands (the watch polled
// only while it moves) and copied once it moves; altered durable data -> the launcher's question -> yes -> the data partition formatted; a
// damaged FAT formatted at start and announced to the launcher (1426).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/ipc/gps_record.h"
#include "common/ipc/messages.h"
#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/sync.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "utilities/tpegbackup/TpegCrc.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Dc(const std::vector<std::string>& args) {
    std::string cmd = Quote(HU_DEVICECTL);
    for (const auto& a : args) cmd += " " + Quote(a);
    const std::string file = wce::SystemDir() + "/tpegbackup-out";
    std::system((cmd + " >" + Quote(file) + " 2>&1 </dev/null").c_str());
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// This test owns no window: waiting needs no pumping (and its link to the window server of the first
// boot ends with it).
bool WaitLong(const std::function<bool()>& pred) { return wmtest::WaitUntil(pred, 120000); }
bool HasWindow(const char* title) { return Dc({"windows"}).find(title) != std::string::npos; }
bool LogHas(const char* program, const char* text) { return wmtest::ProgramLog(program).find(text) != std::string::npos; }

std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }
void Write(const std::string& rel, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel) + ".tmp", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    fs::rename(Host(rel) + ".tmp", Host(rel));
}
std::vector<std::uint8_t> Read(const std::string& rel) {
    std::ifstream in(Host(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The shared GPS record with this speed, written as the launcher writes it; the block is kept open
// by this test, as the launcher keeps it (without a receiver the launcher has not made it).
void SetSpeed(float kmh) {
    static HANDLE map = nullptr;
    if (!map) map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(GpsDataToMem), GPSDATA_SHAREDMEM);
    ASSERT_NE(map, nullptr);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, GPSDATA_SHAREDMEM_MUTEX);
    WaitForSingleObject(mutex, INFINITE);
    auto* rec = static_cast<GpsDataToMem*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(GpsDataToMem)));
    if (rec) {
        rec->present = 1;
        rec->valid = 1;
        rec->speed = kmh;
        UnmapViewOfFile(rec);
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

// After a stop: the next boot's logs start empty.
void StopAndClearLogs() {
    Dc({"stop"});
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(wce::SystemDir() + "/log", ec)) fs::remove(e.path(), ec);
}

void Boot() {
    Dc({"boot", "--display", "headless"});
    ASSERT_TRUE(WaitLong([] { return HasWindow("VxTpegBackup"); }));
}

// The launcher asks its question half a second after starting the program, and asks only when the
// window is there by then: under load the program is started first, as the launcher starts it, and
// the launcher (whose own start then only brings it forward) comes up after it.
void BootWithTheProgramUp() {
    const std::string launcher = Host("ResidentFlash/Launcher/Launcher.exe");
    fs::rename(launcher, launcher + ".keep");
    Dc({"boot", "--display", "headless"});
    fs::rename(launcher + ".keep", launcher);
    Dc({"run", "\\ResidentFlash\\DFCRC\\VxTpegBackup.exe"});
    ASSERT_TRUE(WaitLong([] { return HasWindow("VxTpegBackup"); }));
    ASSERT_TRUE(WaitLong([] { return LogHas("VxTpegBackup", "started: state"); }));
    Dc({"boot", "--display", "headless"});
}

}  // namespace

TEST(TpegBackupDevice, RestoreWatchFormat) {
    struct StopAtEnd {
        ~StopAtEnd() { Dc({"stop"}); }
    } stopAtEnd;
    Dc({"init"});
    // Sound durable data: a Backup file and a status file with their sums, the last copy complete.
    const std::vector<std::uint8_t> a = {1, 2, 3, 4, 5, 6}, status = {9, 8, 7};
    Write("DataFlash/VxSDI_OPS/Backup/a.dat", a);
    Write("DataFlash/VxSDI_OPS/VxStatus.bin", status);
    Write("DataFlash/tpegcrc.dat", {0x06, 0x08, 0x06, 0x08});  // 04030201 + 04030605
    Write("DataFlash/statuscrc.dat", {9, 8, 7, 0});
    Write("ResidentFlash/DFCRC/Config.dat", {2, 2, 0});
    BootWithTheProgramUp();
    ASSERT_TRUE(WaitLong([] { return LogHas("VxTpegBackup", "watching the Backup folder"); })) << wmtest::ProgramLog("VxTpegBackup");
    EXPECT_TRUE(LogHas("VxTpegBackup", "check: backup 2, status 2"));
    EXPECT_EQ(Read("VxSDI_OPS/Backup/a.dat"), a);
    EXPECT_EQ(Read("VxSDI_OPS/VxStatus.bin"), status);

    // A fresh start ordered by another program is ignored: nothing is formatted.
    HWND backup = ::FindWindowW(nullptr, u"VxTpegBackup");
    ::PostMessageW(backup, WM_TPEGBACKUP_DO_BACKUP, 0, 0);
    ASSERT_TRUE(WaitLong([] { return LogHas("VxTpegBackup", "WM_TPEGBACKUP_DO_BACKUP from"); }));
    EXPECT_EQ(Read("DataFlash/VxSDI_OPS/Backup/a.dat"), a);

    // Standing: the change waits; moving: it is copied and its sum written.
    SetSpeed(0.0f);
    const std::vector<std::uint8_t> b = {0x10, 0x20, 0x30, 0x40, 0x50};
    Write("VxSDI_OPS/Backup/b.dat", b);
    ASSERT_TRUE(WaitLong([] { return LogHas("VxTpegBackup", "change waits for the vehicle to move"); }))
        << wmtest::ProgramLog("VxTpegBackup");
    EXPECT_FALSE(fs::exists(Host("DataFlash/VxSDI_OPS/Backup/b.dat")));
    // Standing, the watch is not polled (the one-second tick noted the change).
    EXPECT_FALSE(LogHas("VxTpegBackup", "the Backup folder is polled")) << wmtest::ProgramLog("VxTpegBackup");
    ASSERT_TRUE(WaitLong([&] {
        SetSpeed(20.0f);  // again and again: the launcher may write the record meanwhile
        return Read("ResidentFlash/DFCRC/Config.dat") == std::vector<std::uint8_t>{2, 2, 0} &&
               LogHas("VxTpegBackup", "backup copied");
    })) << wmtest::ProgramLog("VxTpegBackup");
    EXPECT_EQ(Read("DataFlash/VxSDI_OPS/Backup/b.dat"), b);
    EXPECT_TRUE(LogHas("VxTpegBackup", "moving: the Backup folder is polled"));
    // Standing again: the poll stops.
    ASSERT_TRUE(WaitLong([] {
        SetSpeed(0.0f);
        return LogHas("VxTpegBackup", "standing: the Backup folder's poll stops");
    })) << wmtest::ProgramLog("VxTpegBackup");
    const std::uint32_t sumAB = 0x04030201u + 0x04030605u + 0x40302010u + 0x40302050u;
    EXPECT_EQ(Read("DataFlash/tpegcrc.dat"), (std::vector<std::uint8_t>{static_cast<std::uint8_t>(sumAB),
                                                                         static_cast<std::uint8_t>(sumAB >> 8),
                                                                         static_cast<std::uint8_t>(sumAB >> 16),
                                                                         static_cast<std::uint8_t>(sumAB >> 24)}));
    StopAndClearLogs();

    // The durable copy altered by hand after a complete copy: damaged; the user agrees; formatted.
    Write("DataFlash/VxSDI_OPS/Backup/a.dat", {1, 2, 3, 4, 5, 7});
    fs::remove_all(Host("VxSDI_OPS"));  // the object store does not survive the power cut
    BootWithTheProgramUp();
    ASSERT_TRUE(WaitLong([] { return LogHas("VxTpegBackup", "the durable data is damaged"); })) << wmtest::ProgramLog("VxTpegBackup");
    EXPECT_TRUE(fs::exists(Host("DataFlash/VxSDI_OPS/Backup/a.dat")));  // nothing restored, nothing lost yet
    EXPECT_FALSE(fs::exists(Host("VxSDI_OPS/Backup/a.dat")));
    // The launcher's question: its first button agrees.
    ASSERT_TRUE(WaitLong([] {
        if (LogHas("VxTpegBackup", "fresh start: data partition formatted")) return true;
        Dc({"tap", "269", "424"});
        return false;
    })) << wmtest::ProgramLog("VxTpegBackup");
    EXPECT_FALSE(fs::exists(Host("DataFlash/VxSDI_OPS/Backup/a.dat")));
    EXPECT_EQ(Read("ResidentFlash/DFCRC/Config.dat"), (std::vector<std::uint8_t>{0, 0, 0}));
    ASSERT_TRUE(WaitLong([] { return LogHas("VxTpegBackup", "watching the Backup folder"); }));
    StopAndClearLogs();

    // A damaged FAT on the data partition: formatted at start, announced to the launcher.
    Write("DataFlash/VxSDI_OPS/Backup/c.dat", {1});
    Dc({"flash", "fat", "Part03", "damaged"});
    Boot();
    ASSERT_TRUE(WaitLong([] { return LogHas("Launcher", "### MSG_TPEGBACKUP_DO_FORMAT_COMPLETE"); }))
        << wmtest::ProgramLog("VxTpegBackup");
    EXPECT_FALSE(fs::exists(Host("DataFlash/VxSDI_OPS/Backup/c.dat")));
    EXPECT_EQ(Dc({"flash"}).find("fat=damaged"), std::string::npos);
    Dc({"stop"});
}
