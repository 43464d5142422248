// The running launcher and the programs of a storage card that start by themselves, on one booted
// device: the card's updater swapped while the update question shows is not started and the
// auto-run goes on; the trip program on card arrival starts when it is signed for its path and is
// refused, with a line naming it, when it is not.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/ipc/names.h"
#include "launcher/tests/e2e_support.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/devices/trust/trust.h"
#include "platform/devices/trust/tests/test_keys.h"
#include "platform/windowing/tests/support.h"

namespace {

namespace fs = std::filesystem;
using e2e::Devicectl;

class CardPrograms : public ::testing::Test {
protected:
    void TearDown() override { e2e::StopDevice(); }

    // The card's folder on the host (the sample card `devicectl init` inserted).
    static std::string Card() { return wce::SystemDir() + "/cards/sdmmc"; }
    // The stand-in program at a path of the card, replaced whole; signed for its path or not.
    void Put(const std::string& relative, const std::u16string& devicePath, bool sign, const std::string& extra = {}) {
        const std::string host = Card() + "/" + relative;
        fs::create_directories(fs::path(host).parent_path());
        {
            std::ofstream f(host + ".new", std::ios::binary | std::ios::trunc);
            f << e2e::ReadHost(HU_TESTPROG) << extra;
        }
        fs::permissions(host + ".new", fs::perms::owner_all, fs::perm_options::add);
        fs::rename(host + ".new", host);
        if (sign) {
            ASSERT_EQ(wce::SignHostFile(key_.priv, host, devicePath), ERROR_SUCCESS);
        } else {
            fs::remove(host + ".sig");
        }
    }
    // Taps until the pop-up is gone (a loaded machine may show it before it takes taps).
    static bool TapAway(HWND popup, int x, int y) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (Devicectl({"tap", std::to_string(x), std::to_string(y)}).rc != 0) return false;
            if (e2e::WaitFor([&] { return !IsWindow(popup) || !IsWindowVisible(popup); }, 3000)) return true;
        }
        return false;
    }
    void CardOutAndIn() {
        ASSERT_EQ(Devicectl({"card", "out"}).rc, 0);
        const int arrivals = e2e::CountInLog("[LAUNCHER] card arrival (DSK2:)");
        ASSERT_EQ(Devicectl({"card", "in"}).rc, 0);
        ASSERT_TRUE(e2e::WaitFor([&] { return e2e::CountInLog("[LAUNCHER] card arrival (DSK2:)") > arrivals; }, 30000));
    }

    trusttest::KeyPair key_ = trusttest::MakeKey();
};

TEST_F(CardPrograms, OnlyCheckedProgramsOfTheCardStartByThemselves) {
    e2e::Result r = Devicectl({"init"});
    ASSERT_EQ(r.rc, 0) << r.out;
    std::string fp;
    ASSERT_EQ(wce::AddTrustedKey(key_.pub, &fp), ERROR_SUCCESS);
    e2e::InstallLauncher();
    Put("DeviceUpdate.exe", u"\\SDMMC\\DeviceUpdate.exe", true);

    // ---- boot: the update on the card is offered; while the question shows, the card's updater
    // is replaced by a program nobody signed; "yes" starts nothing and the auto-run goes on ----
    r = Devicectl({"boot"});
    ASSERT_EQ(r.rc, 0) << r.out;
    HWND popup = nullptr;
    ASSERT_TRUE(e2e::WaitFor(
        [&] { return (popup = FindWindowW(nullptr, hu::ipc::kWndLauncherPopup)) && IsWindowVisible(popup); }, 60000))
        << e2e::LauncherLog();
    Put("DeviceUpdate.exe", u"\\SDMMC\\DeviceUpdate.exe", false, "another build");
    ASSERT_TRUE(TapAway(popup, 400 + 131, 330 + 31));  // 확인
    EXPECT_TRUE(e2e::WaitLog("[TRUST] SDMMC\\DeviceUpdate.exe may not run", 30000)) << e2e::LauncherLog();
    EXPECT_TRUE(e2e::WaitLog("SDMMC\\DeviceUpdate.exe> not started: the auto-run goes on", 30000));
    EXPECT_TRUE(e2e::WaitLog("--TIMER_AUTORUN_SD END", 30000));
    EXPECT_FALSE(e2e::Running(u"DeviceUpdate.exe"));
    EXPECT_FALSE(e2e::NoteOf(u"DeviceUpdate").started);
    fs::remove(Card() + "/DeviceUpdate.exe");

    // ---- the trip program, signed for its path: it starts when the card arrives ----
    Put("Infocask/TRIP/TRIP.exe", u"\\SDMMC\\Infocask\\TRIP\\TRIP.exe", true);
    CardOutAndIn();
    ASSERT_TRUE(e2e::WaitFor([] { return e2e::NoteOf(u"TRIP").started; }, 30000)) << e2e::LauncherLog();
    HWND trip = wmtest::WaitWindow(u"TRIP", 30000);
    ASSERT_NE(trip, nullptr);
    PostMessageW(trip, WM_CLOSE, 0, 0);
    ASSERT_TRUE(e2e::WaitFor([] { return !e2e::Running(u"TRIP.exe"); }, 30000));

    // ---- the same program moved to the trip program's place from another path, with its signature:
    // refused, and the launcher's log names it ----
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\LauncherTest");
    Put("Infocask/TRIP/TRIP.exe", u"\\SDMMC\\Infocask\\CARDBOX\\CARDBOX.exe", true);
    const int refusals = e2e::CountInLog("[TRUST] SDMMC\\Infocask\\TRIP\\TRIP.exe may not run");
    CardOutAndIn();
    EXPECT_TRUE(e2e::WaitFor(
        [&] { return e2e::CountInLog("[TRUST] SDMMC\\Infocask\\TRIP\\TRIP.exe may not run") > refusals; }, 30000))
        << e2e::LauncherLog();
    EXPECT_FALSE(e2e::Running(u"TRIP.exe"));
    EXPECT_FALSE(e2e::NoteOf(u"TRIP").started);
}

}  // namespace
