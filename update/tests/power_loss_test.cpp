// The update cut off: the updater is killed (SIGKILL) right after a few steps of a real update picked
// at random (the seed is printed; HU_POWER_LOSS_SEED repeats a run, HU_POWER_LOSS_CUTS sets how
// many), and the unit comes back by itself, as after a power cut (the device host restarts it when
// the update program that closed the launcher dies), and then: the launcher runs; VersionVx.txt
// and the boot table's OS version are both the old or both the new;
// \ResidentFlash is wholly the old tree or wholly the new one; the restore folder's data is as it
// was. One device serves every cut: after an old system the next run starts from the launcher's
// question of that boot; after a new one the old system is put back. A last run, not cut, installs.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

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
#include "platform/core/proc_text.h"
#include "platform/windowing/control.h"

namespace fs = std::filesystem;
using namespace update_e2e;

namespace {

// Steps of the update the cut may follow, in their order (a line of the updater's debug output).
const std::vector<std::string> kSteps = {
    "PostMessage WM_UPDATE_REQ_APP_CLOSE",  // lock taken, programs asked to close
    "[VxUpdate] + DataBackup",              // package checked, the data backup being written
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
bool WaitFor(const std::function<bool()>& pred, int seconds = 180, int paceMs = 50) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));  // the poll's pace, not a wait for time
    }
    return true;
}

// Whether a window with that title is shown, at any depth.
bool Shown(const std::string& title) {
    const std::u16string want(title.begin(), title.end());
    for (const auto& w : Windows())
        if (w.title == want && (w.style & WS_VISIBLE)) return true;
    return false;
}

bool LauncherRuns() {
    return WaitFor([] { return Shown("Launcher_Popup") || Shown("Launcher"); });
}

// Waits until the restart after `restarts` has booted the unit again and its launcher runs. The
// restart is counted as it begins, while the programs of the boot before may still run (the
// launcher an update asked to close among them) and before the boot finishes the flash store's
// switch; that boot starts a new window server, and its launcher only after the switch.
bool BootedAgain(unsigned restarts, int serverBefore) {
    return WaitFor([&] {
        const int server = wce::wm::ServerPid();
        return Restarts() > restarts && server > 0 && server != serverBefore;
    }) && LauncherRuns();
}

// The updater's debug log of this run, read straight from its file (the updater writes each line
// as it goes), so a step is seen within moments of its line.
fs::path UpdaterLog() { return fs::path(wce::SystemDir()) / "log" / "VxUpdate.log"; }

// Whether process `pid` still runs (a process ended but not yet reaped runs no more).
bool Alive(int pid) {
    const std::string stat = wce::ReadProcText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Waits until the updater's log holds `step`, reading only what was added since the last look (woken
// by each change in the log folder, so the cut lands right after the step); false when the updater
// (`pid`) ended without writing it.
bool LogReaches(const std::string& step, int pid) {
    std::string seen;
    std::streamoff at = 0;
    bool found = false;
    const auto look = [&] {
        std::ifstream in(UpdaterLog(), std::ios::binary);
        if (!in) return false;
        in.seekg(at);
        std::string more(std::istreambuf_iterator<char>(in), {});
        at += static_cast<std::streamoff>(more.size());
        const std::size_t from = seen.size() > step.size() ? seen.size() - step.size() : 0;
        seen += more;
        return found = seen.find(step, from) != std::string::npos;
    };
    // The folder is watched, not the file: each run's log is made anew.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0) ::inotify_add_watch(watch, UpdaterLog().parent_path().c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (!look() && Alive(pid) && std::chrono::steady_clock::now() < end) {
        // The updater's end shows in no file: its liveness is looked at every 100 ms meanwhile.
        pollfd p{watch, POLLIN, 0};
        if (watch < 0 || ::poll(&p, 1, 100) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        char events[4096];
        while (watch >= 0 && ::read(watch, events, sizeof events) > 0) {
        }
    }
    if (watch >= 0) ::close(watch);
    return found || look();
}

// The old system booted from its saved copy, up to the launcher's question. The old system never
// installed the package: the record of the package installed last goes with it.
void BootOld() {
    Dc({"stop"});
    SaveOrRestore(false);
    Dc({"reg", "set", "HKLM\\Software\\Vantelric\\Update", "InstalledPackage", "binary", "00"});
    const Out boot = Dc({"boot", "--display", "headless"});
    ASSERT_EQ(boot.rc, 0) << boot.text;
    ASSERT_TRUE(WaitFor([] { return Shown("Launcher_Popup"); })) << Log("Launcher");
}

// From the launcher's question on the old system, the update started as a user does: yes, then the
// start button. Returns the updater's process id.
int StartUpdate() {
    // Each run's log starts empty: the updater, not yet started, creates it anew.
    std::error_code ec;
    fs::remove(UpdaterLog(), ec);
    Dc({"tap", std::to_string(400 + 131), std::to_string(330 + 31)});
    EXPECT_TRUE(WaitFor(StartWindowTakesTaps)) << Log("VxUpdate");
    int pid = -1;
    EXPECT_TRUE(WaitFor([&] { return (pid = UpdaterPid()) > 0; })) << Dc({"ps"}).text;
    Dc({"tap", "571", "421"});
    return pid;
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
        const Out pack = Dc({"update", "pack", src.string(), Card().string(), "--version", "VX 9.0.0", "--no-os"});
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
    // A few steps a run, a different few each run; HU_POWER_LOSS_CUTS=11 cuts after every step.
    std::size_t cuts = 4;
    if (const char* s = std::getenv("HU_POWER_LOSS_CUTS")) cuts = std::clamp<std::size_t>(std::strtoul(s, nullptr, 10), 1, kSteps.size());
    std::printf("power-loss seed %u (HU_POWER_LOSS_SEED=%u repeats it)\n", seed, seed);
    std::fflush(stdout);
    std::mt19937 rng(seed);
    std::vector<std::size_t> points(kSteps.size());
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = i;
    std::shuffle(points.begin(), points.end(), rng);
    points.resize(cuts);
    // In the steps' order: a cut that leaves the old system leaves the package on the card too, so the
    // next run starts from the launcher's question of that same boot, as after a real power loss.
    std::sort(points.begin(), points.end());
    BootOld();
    if (HasFailure()) return;
    int sawOld = 0, sawNew = 0;
    for (std::size_t p : points) {
        const std::string& step = kSteps[p];
        SCOPED_TRACE("killed after \"" + step + "\" (seed " + std::to_string(seed) + ")");
        const int pid = StartUpdate();
        if (HasFailure()) return;
        // The step reached, then at once the kill; an updater already gone (the restart) is a cut
        // after its end.
        ASSERT_TRUE(LogReaches(step, pid)) << "the updater ended without it:\n" << Read(UpdaterLog());
        const unsigned restarts = Restarts();
        const int server = wce::wm::ServerPid();
        const bool killed = ::kill(pid, SIGKILL) == 0;
        std::printf("cut after \"%s\"%s\n", step.c_str(), killed ? "" : " (the updater had ended)");
        std::fflush(stdout);
        // Nobody boots the unit again: it comes back by itself.
        ASSERT_TRUE(BootedAgain(restarts, server)) << Log("devicectl") << Log("Launcher");
        if (killed)
            EXPECT_NE(Log("devicectl").find("the update program (pid " + std::to_string(pid) + ") died"),
                      std::string::npos)
                << Log("devicectl");
        const std::string flash = Dc({"flash"}).text;
        EXPECT_EQ(flash.find("txn none"), 0u) << flash;
        const std::string version = Read(Flash() / "VersionVx.txt"), os = TocOs(), tree = Tree(Flash());
        bool again = false;
        if (version == oldVersion) {
            ++sawOld;
            EXPECT_EQ(os, oldOs);
            // Every old folder and file as it was (the running programs may have added their own
            // files since) and nothing of the new system.
            EXPECT_EQ(Missing(oldTree, tree), "");
            EXPECT_EQ(tree.find("NewApp/"), std::string::npos);
            // The package is still on the card: the launcher asks again.
            again = WaitFor([] { return Shown("Launcher_Popup"); });
            EXPECT_TRUE(again) << Log("Launcher");
        } else {
            ++sawNew;
            EXPECT_EQ(version, "VX 9.0.0");
            EXPECT_EQ(os, "VX 9.0.0");
            EXPECT_EQ(tree, newTree);
        }
        EXPECT_EQ(Read(Flash() / "VxRestore" / "keep.dat"), "user data");
        if (HasFailure()) return;
        if (!again) BootOld();
    }
    std::printf("after the cuts: %d old systems, %d new\n", sawOld, sawNew);
    std::fflush(stdout);

    // ---- a last run, not cut, installs; the unit restarts into the new system ----
    const unsigned restarts = Restarts();
    const int server = wce::wm::ServerPid();
    const int pid = StartUpdate();
    ASSERT_TRUE(LogReaches("UpdateResetDevice", pid)) << Read(UpdaterLog());
    // Every step a cut may follow is one this update passes, in its order.
    const std::string log = Read(UpdaterLog());
    std::size_t at = 0;
    for (const auto& step : kSteps) {
        at = log.find(step, at);
        EXPECT_NE(at, std::string::npos) << "no \"" << step << "\" in the order of the steps:\n" << log;
        if (at == std::string::npos) break;
    }
    ASSERT_TRUE(BootedAgain(restarts, server)) << Log("devicectl") << Log("Launcher");
    // The update's own restart, and no second one for the update program it ended.
    EXPECT_EQ(Log("devicectl").find("the update program (pid " + std::to_string(pid) + ")"), std::string::npos)
        << Log("devicectl");
    const std::string flash = Dc({"flash"}).text;
    EXPECT_EQ(flash.find("txn none"), 0u) << flash;
    EXPECT_EQ(Read(Flash() / "VersionVx.txt"), "VX 9.0.0");
    EXPECT_EQ(TocOs(), "VX 9.0.0");
    EXPECT_EQ(Tree(Flash()), newTree);
    EXPECT_EQ(Read(Flash() / "VxRestore" / "keep.dat"), "user data");
    EXPECT_FALSE(fs::exists(Card() / "DeviceUpdate.dat"));
}

}  // namespace
