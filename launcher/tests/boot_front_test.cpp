// `devicectl boot` with the launcher: started beside the window server and the device host, once the
// flash steps are done; the home background is on the screen before the rest of the
// frame's creation, the resident programs start once the home screen is shown (the first of them
// and the last), and what happens when something other than the home screen
// takes the screen at boot: a factory tool of the card (the launcher hands the unit to it and ends), and the launcher's
// automatic-recovery notice waiting for an answer (a stand-in traffic-data checker announces a
// renewal). The boot returns once the device has booted and
// says what is in front.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/tests/e2e_support.h"
#include "platform/devices/trust/tests/test_keys.h"
#include "platform/devices/trust/trust.h"

namespace {

namespace fs = std::filesystem;
using e2e::Devicectl;

class BootFront : public ::testing::Test {
protected:
    void TearDown() override { e2e::StopDevice(); }
};

TEST_F(BootFront, ResidentProgramsStartBehindTheShownHomeScreen) {
    e2e::Result r = Devicectl({"init"});
    ASSERT_EQ(r.rc, 0) << r.out;
    // Stand-ins for the first and the last program the launcher starts at boot; removed at the end
    // (shown in front, they would take the keys of later boots of this root), and so is the
    // launcher's log of this full start-up (its auto-run lines).
    struct Remove {
        ~Remove() {
            e2e::StopDevice();
            for (const char16_t* p : {u"\\ResidentFlash\\Orbitfetch.exe", u"\\ResidentFlash\\Feedwarden.exe"})
                fs::remove(e2e::HostPath(p));
            fs::remove(wce::SystemDir() + "/log/Launcher.log");
        }
    } remove;
    e2e::InstallProgram(u"\\ResidentFlash\\Orbitfetch.exe");
    e2e::InstallProgram(u"\\ResidentFlash\\Feedwarden.exe");
    r = Devicectl({"boot", "--trace"});
    ASSERT_EQ(r.rc, 0) << r.out;
    // The trace names the boot's steps in the order they ended: the host, the server and the
    // launcher come up side by side, the launcher once the flash steps are done.
    const std::size_t begins = r.out.find("boot trace: command begins"), host = r.out.find("boot trace: device host ready"),
                      server = r.out.find("boot trace: window server answers"),
                      mounted = r.out.find("boot trace: partitions mounted"),
                      launcher = r.out.find("boot trace: launcher started");
    ASSERT_NE(begins, std::string::npos) << r.out;
    ASSERT_NE(host, std::string::npos) << r.out;
    ASSERT_NE(server, std::string::npos) << r.out;
    ASSERT_NE(mounted, std::string::npos) << r.out;
    ASSERT_NE(launcher, std::string::npos) << r.out;
    EXPECT_LT(begins, std::min({host, server, launcher})) << r.out;
    EXPECT_LT(mounted, launcher) << r.out;
    // The home screen is painted first, as soon as its background is drawn: before the end of the
    // frame's creation (the black-box link, which no recorder answers here, is tried there). The
    // resident programs start after it, in their order.
    for (const char16_t* name : {u"Orbitfetch", u"Feedwarden"})
        ASSERT_TRUE(e2e::WaitFor([&] { return e2e::NoteOf(name).started; }, 60000)) << e2e::LauncherLog();
    const std::string log = e2e::LauncherLog();
    const std::size_t painted = log.find("CLauncherFrame::OnPaint()"), first = log.find("Orbitfetch.exe> started"),
                      last = log.find("Feedwarden.exe> started"), blackBox = log.find("MTK1: cannot be opened");
    ASSERT_NE(painted, std::string::npos) << log;
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(last, std::string::npos) << log;
    ASSERT_NE(blackBox, std::string::npos) << log;
    EXPECT_LT(painted, blackBox) << log;
    EXPECT_LT(blackBox, first) << log;
    EXPECT_LT(first, last) << log;
}

TEST_F(BootFront, AFactoryToolOfTheCardInFront) {
    e2e::Result r = Devicectl({"init"});
    ASSERT_EQ(r.rc, 0) << r.out;
    trusttest::KeyPair key = trusttest::MakeKey();
    std::string fp;
    ASSERT_EQ(wce::AddTrustedKey(key.pub, &fp), ERROR_SUCCESS);
    // The stand-in program as the factory's test tool on the card, signed for its path.
    const std::string tool = wce::SystemDir() + "/cards/sdmmc/Factest.exe";
    fs::copy_file(HU_TESTPROG, tool, fs::copy_options::overwrite_existing);
    ASSERT_EQ(wce::SignHostFile(key.priv, tool, u"\\SDMMC\\Factest.exe"), ERROR_SUCCESS);

    r = Devicectl({"boot"});
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("boot: \"Factest\" of \\SDMMC\\Factest.exe"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("is in front and takes input"), std::string::npos) << r.out;
    EXPECT_TRUE(e2e::WaitLog("Run \\SDMMC\\Factest.exe")) << e2e::LauncherLog();
    e2e::StopDevice();
    fs::remove(tool);
    fs::remove(tool + ".sig");
}

TEST_F(BootFront, TheRecoveryNoticeWaitingForAnAnswer) {
    e2e::Result r = Devicectl({"init"});
    ASSERT_EQ(r.rc, 0) << r.out;
    // The traffic-data checker runs before the launcher starts and has just renewed a damaged data
    // partition: asked at the launcher's start-up, it says so, and the launcher shows its
    // automatic-recovery notice; its auto-run waits for the answer.
    fs::remove(e2e::HostPath(u"\\ResidentFlash\\Launcher\\Launcher.exe"));
    e2e::InstallProgram(u"\\ResidentFlash\\DFCRC\\VxTpegBackup.exe");
    r = Devicectl({"boot"});
    ASSERT_NE(r.out.find("is not installed"), std::string::npos) << r.out;
    r = Devicectl({"run", "\\ResidentFlash\\DFCRC\\VxTpegBackup.exe"});
    ASSERT_EQ(r.rc, 0) << r.out;
    r = Devicectl({"wait", "VxTpegBackup", "--exists", "--timeout", "60"});
    ASSERT_EQ(r.rc, 0) << r.out;
    e2e::InstallLauncher();

    r = Devicectl({"boot"});
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("boot: \"Launcher_Popup\" of \\ResidentFlash\\Launcher\\Launcher.exe"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("start-up notice \"단말기 자동복구 안내\" waits for an answer"), std::string::npos) << r.out;
    EXPECT_EQ(e2e::CountInLog(" TIMER_AUTORUN "), 0) << "the notice was answered by itself";
}

}  // namespace
