// The card's updater relocating itself into the object store while an attacker swaps files: the
// card's program for another one right after the launcher's check, and the object store's program and
// library, which every program may write, again and again. What runs as the relocated updater and
// what it loads as its library is always the signed program and library, never the other ones.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/devices/trust/tests/test_keys.h"
#include "platform/devices/trust/trust.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"

namespace {

namespace fs = std::filesystem;

fs::path Root() { return fs::path(wce::DeviceRoot()); }
fs::path Card() { return fs::path(wce::SystemDir()) / "cards" / "sdmmc"; }
// Where the attacker keeps its files: out of the device's reach, on the same file system.
fs::path Stash() { return fs::path(wce::SystemDir()) / "stash"; }

// Replaces a file whole, as a program writing it or a card writer does: written beside, renamed over.
void Replace(const fs::path& target, const fs::path& from) {
    const fs::path temp = target.string() + ".swap";
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    fs::permissions(temp, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::rename(temp, target, ec);
}

// The updater's processes now running (the card's copy and the relocated one).
std::vector<wce::kernel::ProcessEntry> Updaters() {
    std::vector<wce::kernel::ProcessEntry> out;
    for (const auto& p : wce::kernel::ListProcesses())
        if (!p.exited && (p.exePath == u"\\SDMMC\\DeviceUpdate.exe" || p.exePath == u"\\VxUpdate.exe")) out.push_back(p);
    return out;
}

class Relocation : public wmtest::ServerSuite {
protected:
    void SetUp() override {
        key_ = trusttest::MakeKey();
        std::string fp;
        ASSERT_EQ(wce::AddTrustedKey(key_.pub, &fp), 0u);
        fs::create_directories(Card());
        wce::UnmountVolume(u"SDMMC");
        ASSERT_EQ(wce::MountVolume(u"SDMMC", Card().string()), ERROR_SUCCESS);
        fs::create_directories(Stash());
        // The signed program and library on the card, as `devicectl update pack` puts them there.
        fs::copy_file(HU_DEVICE_UPDATE, Card() / "DeviceUpdate.exe", fs::copy_options::overwrite_existing);
        fs::permissions(Card() / "DeviceUpdate.exe", fs::perms::owner_all, fs::perm_options::add);
        ASSERT_EQ(wce::SignHostFile(key_.priv, (Card() / "DeviceUpdate.exe").string(), u"\\SDMMC\\DeviceUpdate.exe"), 0u);
        fs::copy_file(HU_VXUPDATE, Card() / "VxUpdate.dll", fs::copy_options::overwrite_existing);
        ASSERT_EQ(wce::SignHostFile(key_.priv, (Card() / "VxUpdate.dll").string(), u"\\VxUpdate.dll"), 0u);
        fs::copy_file(Card() / "DeviceUpdate.exe", Stash() / "genuine.exe", fs::copy_options::overwrite_existing);
        fs::copy_file(HU_IMPOSTOR_PROGRAM, Stash() / "impostor.exe", fs::copy_options::overwrite_existing);
        fs::copy_file(HU_IMPOSTOR_LIBRARY, Stash() / "impostor.dll", fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        for (const auto& p : Updaters()) ::kill(p.pid, SIGKILL);
        wce::UnmountVolume(u"SDMMC");
    }
    trusttest::KeyPair key_;
};

TEST_F(Relocation, SwappedFilesNeverRunAsTheRelocatedUpdaterNorLoadAsItsLibrary) {
    const fs::path ranMarker = Root() / "impostor-ran", loadedMarker = Root() / "impostor-loaded";
    std::atomic<bool> stop{false};
    std::thread attacker([&] {
        for (int i = 0; !stop; ++i) {
            Replace(Card() / "DeviceUpdate.exe", Stash() / (i % 2 ? "genuine.exe" : "impostor.exe"));
            Replace(Root() / "VxUpdate.exe", Stash() / "impostor.exe");
            Replace(Root() / "VxUpdate.dll", Stash() / "impostor.dll");
        }
    });
    // Runs until a few relocations happened (the card's file is the signed one at both checks about
    // one run in four), at most a bounded number.
    int started = 0, refused = 0, relocated = 0, inPlace = 0;
    constexpr int kRelocations = 3, kMaxRuns = 80;
    for (int run = 0; run < kMaxRuns && relocated < kRelocations; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // As the launcher starts the card's updater: checked, and started from the checked bytes.
        if (!wce::StartTrustedCardProgram(u"\\SDMMC\\DeviceUpdate.exe", nullptr)) {
            ++refused;
            continue;
        }
        ++started;
        // It relocates and shows its frame (no package: the data-error window) from the object
        // store's copy, or, the card's file refused at the relocation, from where it started.
        HWND frame = nullptr;
        ASSERT_TRUE(wmtest::WaitUntil([&] {
            return (frame = ::FindWindowW(nullptr, u"VxUpdate")) != nullptr || fs::exists(ranMarker);
        }));
        if (frame) {
            bool fromStore = false;
            for (const auto& p : Updaters()) fromStore = fromStore || p.exePath == u"\\VxUpdate.exe";
            ++(fromStore ? relocated : inPlace);
        }
        for (const auto& p : Updaters()) ::kill(p.pid, SIGKILL);
        ASSERT_TRUE(wmtest::WaitUntil([] { return Updaters().empty() && !::FindWindowW(nullptr, u"VxUpdate"); }));
        if (fs::exists(ranMarker) || fs::exists(loadedMarker)) break;
    }
    stop = true;
    attacker.join();
    EXPECT_FALSE(fs::exists(ranMarker)) << "the swapped program ran as the relocated updater";
    EXPECT_FALSE(fs::exists(loadedMarker)) << "the swapped library was loaded";
    EXPECT_GT(relocated, 0) << started << " started, " << refused << " refused, " << inPlace << " ran in place";
}

}  // namespace
