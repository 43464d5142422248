// The update cut off by a power loss: the updater is killed (SIGKILL) at steps of a real update picked
// at random (the seed is printed; HU_POWER_LOSS_SEED repeats a run), the unit is stopped and booted
// again, and then: the launcher runs; VersionVx.txt and the boot table's OS version are both the old
// or both the new; \ResidentFlash is wholly the old tree or wholly the new one; the restore folder's
// data is as it was. A last run, not cut, installs the new system.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "update/tests/e2e_support.h"

namespace fs = std::filesystem;
using namespace update_e2e;

namespace {

// Steps of the update the cut may follow, in their order (a line of the updater's debug output).
const std::vector<std::string> kSteps = {
    "PostMessage WM_UPDATE_REQ_APP_CLOSE",  // lock taken, programs asked to close
    "COSUpdate::Checkcrc",                  // package checked
    "IOCTL_SVD_SET_BIT_DATA",               // staging slot open, nothing formatted yet
    "COSUpdate::FormatPartition",           // the slot's partitions formatted
    "[VxUpdate] UpdateFileCopy [",          // writing the files
    "[VxUpdate] - SetUpdateFile",           // files written, data not yet restored
    "OS Version:",                          // the version write begins
    "TOC Write Sector",                     // the slot's table of contents holds the new version
    "IOCTL_SVD_COMMIT_SLOT",                // switched to the new system
    "COSUpdate::UpdateWriteVersion",        // the card is being cleaned next
    "// Update End",
};

// Every folder and file below \ResidentFlash with a hash of its bytes, the restore folder left out
// (the programs keep writing their data there; its own check follows).
std::string Tree(const fs::path& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), folder).string();
        if (rel.rfind("VxRestore", 0) == 0) continue;
        lines.push_back(it->is_directory() ? rel + "/" : rel + "=" + std::to_string(std::hash<std::string>{}(Read(it->path()))));
    }
    std::sort(lines.begin(), lines.end());
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
}

// The lines of tree `want` that `have` lacks.
std::string Missing(const std::string& want, const std::string& have) {
    std::string out;
    std::size_t at = 0;
    while (at < want.size()) {
        const std::size_t eol = want.find('\n', at);
        const std::string line = want.substr(at, eol - at + 1);
        if (("\n" + have).find("\n" + line) == std::string::npos) out += line;
        at = eol + 1;
    }
    return out;
}

std::string TocOs() {
    std::smatch m;
    const std::string s = Dc({"flash"}).text;
    return std::regex_search(s, m, std::regex(R"(toc0 .* os=(.*))")) ? std::string(m[1]) : "?";
}

fs::path Saved() { return fs::path(wce::SystemDir()) / "power-loss-old"; }

// The old system as it was before the first run: both volumes, the flash store's files, the card.
void SaveOrRestore(bool save) {
    const fs::path root = wce::DeviceRoot();
    const std::vector<std::pair<fs::path, std::string>> items = {
        {root / "ResidentFlash", "ResidentFlash"}, {root / "DataFlash", "DataFlash"},
        {fs::path(wce::SystemDir()) / "flash", "flash"}, {Card(), "card"}};
    for (auto& [live, name] : items) {
        const fs::path copy = Saved() / name;
        const fs::path& from = save ? live : copy;
        const fs::path& to = save ? copy : live;
        fs::remove_all(to);
        fs::create_directories(to.parent_path());
        fs::copy(from, to, fs::copy_options::recursive);
    }
}

// The running updater's process id, 0 when it runs no more, -1 when the list could not be read.
int UpdaterPid() {
    const Out o = Dc({"ps"});
    if (o.rc != 0 || o.text.find("PROGRAM") == std::string::npos) return -1;
    std::smatch m;
    return std::regex_search(o.text, m, std::regex(R"((\d+)\s+\d+\s+\\VxUpdate\.exe)")) ? std::stoi(m[1]) : 0;
}

// Waits for a condition read from the device (the test's own connection to the window server does
// not outlive a stop and boot, so windows are read through devicectl).
bool WaitFor(const std::function<bool()>& pred, int seconds = 180) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the poll's pace, not a wait for time
    }
    return true;
}

bool Shown(const std::string& title) {
    const std::string s = Dc({"windows"}).text;
    std::size_t at = 0;
    while ((at = s.find("\"" + title + "\"", at)) != std::string::npos) {
        const std::size_t eol = s.find('\n', at);
        if (s.substr(at, eol - at).find(" visible") != std::string::npos) return true;
        ++at;
    }
    return false;
}

bool LauncherRuns() {
    return WaitFor([] { return Shown("Launcher_Popup") || Shown("Launcher"); });
}

// Boots the old system and starts the update as a user does: yes to the launcher's question, then
// the start button.
// Returns how long the updater's log was before the start, so that only this run's lines are read.
std::size_t StartUpdate() {
    SaveOrRestore(false);
    // Each run's log starts empty (devicectl log shows only a log's tail, so offsets into it drift).
    std::error_code ec;
    fs::remove(fs::path(wce::SystemDir()) / "log" / "VxUpdate.log", ec);
    const Out boot = Dc({"boot", "--display", "headless"});
    EXPECT_EQ(boot.rc, 0) << boot.text;
    EXPECT_TRUE(WaitFor([] { return Shown("Launcher_Popup"); })) << Log("Launcher");
    Dc({"tap", std::to_string(400 + 131), std::to_string(330 + 31)});
    EXPECT_TRUE(WaitFor([] { return Shown("UpdateStartWnd"); })) << Log("VxUpdate");
    const std::size_t before = Log("VxUpdate").size();
    Dc({"tap", "571", "421"});
    return before;
}

class PowerLoss : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(Dc({"init"}).rc, 0);
        const fs::path src = fs::path(wce::SystemDir()) / "pack-src";
        fs::remove_all(src);
        fs::create_directories(src);
        for (const char* part : {"Launcher", "Common", "Update", "Spinres.dll", "YGO550.TTF"})
            if (fs::exists(Flash() / part)) fs::copy(Flash() / part, src / part, fs::copy_options::recursive);
        std::ofstream(src / "VersionVx.txt", std::ios::binary) << "VX 9.0.0";
        fs::create_directories(src / "NewApp");
        std::ofstream(src / "NewApp" / "new.bin", std::ios::binary) << "new program";
        const Out pack = Dc({"update", "pack", src.string(), "--version", "VX 9.0.0", "--no-os"});
        ASSERT_EQ(pack.rc, 0) << pack.text;
        fs::create_directories(Flash() / "VxRestore");
        std::ofstream(Flash() / "VxRestore" / "keep.dat", std::ios::binary) << "user data";
        newTree = Tree(src);
        fs::remove_all(src);
        oldTree = Tree(Flash());
        oldVersion = Read(Flash() / "VersionVx.txt");
        oldOs = TocOs();
        SaveOrRestore(true);
    }
    static void TearDownTestSuite() {
        Dc({"stop"});
        fs::remove_all(Saved());
    }
    static std::string oldTree, newTree, oldVersion, oldOs;
};
std::string PowerLoss::oldTree, PowerLoss::newTree, PowerLoss::oldVersion, PowerLoss::oldOs;

TEST_F(PowerLoss, KilledAtRandomStepsLeavesTheOldOrTheNewSystem) {
    unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (const char* s = std::getenv("HU_POWER_LOSS_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    std::printf("power-loss seed %u (HU_POWER_LOSS_SEED=%u repeats it)\n", seed, seed);
    std::fflush(stdout);
    std::mt19937 rng(seed);
    std::vector<std::size_t> points(kSteps.size());
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = i;
    std::shuffle(points.begin(), points.end(), rng);
    points.resize(6);
    int sawOld = 0, sawNew = 0;
    for (std::size_t p : points) {
        const std::string& step = kSteps[p];
        SCOPED_TRACE("killed after \"" + step + "\" (seed " + std::to_string(seed) + ")");
        const std::size_t from = StartUpdate();
        if (HasFailure()) return;
        // The step reached, then the kill; an updater already gone (the restart) is a cut after its end.
        ASSERT_TRUE(WaitFor([&] { return Log("VxUpdate").find(step, from) != std::string::npos; }, 900)) << Log("VxUpdate");
        int pid = -1;
        ASSERT_TRUE(WaitFor([&] { return (pid = UpdaterPid()) >= 0; }));
        if (pid > 0) ::kill(pid, SIGKILL);
        std::printf("cut after \"%s\"%s\n", step.c_str(), pid ? "" : " (the updater had ended)");
        std::fflush(stdout);
        ASSERT_EQ(Dc({"stop"}).rc, 0);
        const Out boot = Dc({"boot", "--display", "headless"});
        ASSERT_EQ(boot.rc, 0) << boot.text;
        EXPECT_TRUE(LauncherRuns()) << Log("Launcher");
        EXPECT_EQ(Dc({"flash"}).text.find("txn none"), 0u);
        const std::string version = Read(Flash() / "VersionVx.txt"), os = TocOs(), tree = Tree(Flash());
        if (version == oldVersion) {
            ++sawOld;
            EXPECT_EQ(os, oldOs);
            // Every old folder and file as it was (the running programs may have added their own
            // files since) and nothing of the new system.
            EXPECT_EQ(Missing(oldTree, tree), "");
            EXPECT_EQ(tree.find("NewApp/"), std::string::npos);
        } else {
            ++sawNew;
            EXPECT_EQ(version, "VX 9.0.0");
            EXPECT_EQ(os, "VX 9.0.0");
            EXPECT_EQ(tree, newTree);
        }
        EXPECT_EQ(Read(Flash() / "VxRestore" / "keep.dat"), "user data");
        ASSERT_EQ(Dc({"stop"}).rc, 0);
    }
    std::printf("after the cuts: %d old systems, %d new\n", sawOld, sawNew);

    // ---- a last run, not cut, installs ----
    const std::size_t from = StartUpdate();
    ASSERT_TRUE(WaitFor([&] { return Log("VxUpdate").find("UpdateResetDevice", from) != std::string::npos; }, 900))
        << Log("VxUpdate");
    ASSERT_TRUE(WaitFor([] { return UpdaterPid() == 0; })) << Log("VxUpdate");
    ASSERT_EQ(Dc({"stop"}).rc, 0);
    ASSERT_EQ(Dc({"boot", "--display", "headless"}).rc, 0);
    EXPECT_TRUE(LauncherRuns());
    EXPECT_EQ(Read(Flash() / "VersionVx.txt"), "VX 9.0.0");
    EXPECT_EQ(TocOs(), "VX 9.0.0");
    EXPECT_EQ(Tree(Flash()), newTree);
    EXPECT_FALSE(fs::exists(Card() / "DeviceUpdate.dat"));
}

}  // namespace
