// The flash store's staging slot: what every process sees while it is open, and its switch cut off
// (as by a power loss) after each of its steps, then finished or undone by the boot: the old system
// or the new one, whole, never a mix.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/pathmap.h"
#include "platform/devices/flash_slot.h"
#include "platform/devices/flash_store.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& p, const std::string& text) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Every file below a folder with its text, relative names.
std::string Tree(const std::string& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->is_regular_file())
            lines.push_back(fs::relative(it->path(), folder).string() + "=" + Read(it->path().string()));
    std::sort(lines.begin(), lines.end());
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
}

std::string Host(const char16_t* path) {
    std::string host;
    return wce::MapPath(path, wce::PathMust::ParentExist, &host) == ERROR_SUCCESS ? host : std::string();
}

std::string Root(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }

class FlashSlot : public ::testing::Test {
protected:
    void SetUp() override {
        wce::dev::FinishFlashSwitchAtBoot();
        fs::remove_all(wce::dev::FlashDir());
        for (const char* v : {"ResidentFlash", "DataFlash"}) {
            fs::remove_all(Root(v));
            fs::create_directories(Root(v));
        }
        Put(Root("ResidentFlash/VersionVx.txt"), "old");
        Put(Root("ResidentFlash/Launcher/Launcher.exe"), "old launcher");
        Put(Root("ResidentFlash/VxRestore/keep.dat"), "user data");
        Put(Root("DataFlash/agps.bin"), "old data");
        std::vector<BYTE> boot(2048, 0x11);
        ASSERT_EQ(wce::dev::WriteBootSectors(2561, 1, boot.data()), 0u);
        oldSystem = Snapshot();
    }
    void TearDown() override { wce::dev::FinishFlashSwitchAtBoot(); }

    // The system as the boot finds it: both volumes, boot sector 2561 and the partition table.
    static std::string Snapshot() {
        std::vector<BYTE> boot(2048);
        wce::dev::ReadBootSectors(2561, 1, boot.data());
        return Tree(Root("ResidentFlash")) + "|" + Tree(Root("DataFlash")) + "|" + std::to_string(boot[0]) + "|" +
               wce::dev::FlashPartitionsText();
    }

    // Writes the new system into the open slot through device paths and the storage calls.
    static void StageNewSystem() {
        ASSERT_EQ(wce::dev::OpenFlashSlot(), 0u);
        for (auto* p : {u"\\ResidentFlash\\VersionVx.txt", u"\\DataFlash\\agps.bin"}) {
            std::string host = Host(p);
            ASSERT_NE(host.find("/.system/flash/slot/"), std::string::npos) << host;
        }
        Put(Host(u"\\ResidentFlash\\VersionVx.txt"), "new");
        Put(wce::dev::FlashSlotDir() + "/ResidentFlash/Launcher/Launcher.exe", "new launcher");
        Put(wce::dev::FlashSlotDir() + "/ResidentFlash/VxRestore/keep.dat", "user data");
        std::vector<BYTE> boot(2048, 0x22);
        ASSERT_EQ(wce::dev::WriteBootSectors(2561, 1, boot.data()), 0u);
        auto parts = wce::dev::ReadFlashPartitions();
        parts[1].sectors = 7000;
        ASSERT_EQ(wce::dev::WriteFlashPartitions(parts), 0u);
    }

    std::string oldSystem;
};

TEST_F(FlashSlot, OpenSlotIsWhatEveryPathSeesUntilDropped) {
    EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::None);
    EXPECT_EQ(Host(u"\\ResidentFlash\\VersionVx.txt"), Root("ResidentFlash/VersionVx.txt"));
    StageNewSystem();
    EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::Staging);
    // The slot's boot area starts as a copy of the old one, the volumes empty; \DataFlash is empty.
    EXPECT_EQ(Tree(Host(u"\\DataFlash")), "");
    EXPECT_EQ(Read(Host(u"\\residentflash\\versionvx.txt")), "new");  // any case, as on the device
    // Another process sees the same.
    pid_t pid = fork();
    if (pid == 0) _exit(Read(Host(u"\\ResidentFlash\\VersionVx.txt")) == "new" ? 0 : 1);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    // The device path of a host path in the slot is the volume's.
    EXPECT_EQ(wce::DevicePathOf(wce::dev::FlashSlotDir() + "/ResidentFlash/VersionVx.txt"),
              u"\\ResidentFlash\\VersionVx.txt");
    EXPECT_EQ(Snapshot().substr(0, oldSystem.find('|')), oldSystem.substr(0, oldSystem.find('|')));
    // Dropped: the old system as it was, the paths at the root again.
    ASSERT_EQ(wce::dev::EndFlashTransaction(), 0u);
    EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::None);
    EXPECT_EQ(Snapshot(), oldSystem);
    EXPECT_EQ(Read(Host(u"\\ResidentFlash\\VersionVx.txt")), "old");
    EXPECT_FALSE(fs::exists(wce::dev::FlashSlotDir()));
}

// The switch is cut after each of its steps in a child process; the boot then finishes or undoes
// it. Before the journal is written the old system stays; after, the new one is there, whole.
TEST_F(FlashSlot, SwitchCutAfterEveryStepLeavesTheOldOrTheNewSystem) {
    StageNewSystem();
    const std::string newSystem = [] {
        std::string s = Tree(wce::dev::FlashSlotDir() + "/ResidentFlash") + "|" +
                        Tree(wce::dev::FlashSlotDir() + "/DataFlash") + "|";
        std::vector<BYTE> boot(2048);
        wce::dev::ReadBootSectors(2561, 1, boot.data());
        return s + std::to_string(boot[0]) + "|" + wce::dev::FlashPartitionsText();
    }();
    ASSERT_EQ(wce::dev::EndFlashTransaction(), 0u);
    int sawOld = 0, sawNew = 0;
    for (int cut = 1;; ++cut) {
        SCOPED_TRACE("cut after step " + std::to_string(cut));
        StageNewSystem();
        pid_t pid = fork();
        if (pid == 0) {
            wce::dev::SetFlashSwitchStopForTest(cut);
            _exit(wce::dev::CommitFlashSlot() == 0 ? 0 : 1);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st));
        const bool completed = WEXITSTATUS(st) == 0;
        ASSERT_TRUE(completed || WEXITSTATUS(st) == 9);
        const bool decided = wce::dev::FlashTransaction() == wce::dev::FlashTxn::Commit;
        wce::dev::FinishFlashSwitchAtBoot();
        EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::None);
        const std::string now = Snapshot();
        if (now == oldSystem) {
            ++sawOld;
            EXPECT_FALSE(decided);
        } else {
            ++sawNew;
            EXPECT_EQ(now, newSystem);
        }
        EXPECT_EQ(Read(Host(u"\\ResidentFlash\\VxRestore\\keep.dat")), "user data");
        EXPECT_FALSE(fs::exists(wce::dev::FlashDir() + "/old"));
        // Back to the old system for the next cut.
        if (now != oldSystem) SetUp();
        if (completed || cut > 30) break;
    }
    EXPECT_GE(sawOld, 1);
    EXPECT_GE(sawNew, 5);
}

// A second open keeps the slot and what was written into it; a slot that is being switched cannot
// be opened again.
TEST_F(FlashSlot, ReopenKeepsTheSlot) {
    StageNewSystem();
    ASSERT_EQ(wce::dev::OpenFlashSlot(), 0u);
    EXPECT_EQ(Read(Host(u"\\ResidentFlash\\VersionVx.txt")), "new");
    ASSERT_EQ(wce::dev::CommitFlashSlot(), 0u);
    EXPECT_EQ(Read(Root("ResidentFlash/VersionVx.txt")), "new");
    EXPECT_EQ(Read(Host(u"\\ResidentFlash\\VersionVx.txt")), "new");
    EXPECT_EQ(wce::dev::CommitFlashSlot(), 0u);  // nothing staged: nothing to do
}

}  // namespace
