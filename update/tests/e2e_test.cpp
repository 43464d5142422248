// The update program on one booted device, scenario after scenario:
// - a signed package with the OS part and micro-controller firmware, the boot loader answering on
//   COM3: the launcher's question at boot, yes, the card's program relocates into the object store
//   and shows both versions; the start button runs the update (progress, done with its countdown)
//   and the unit restarts with the new files, the new version in the boot area, the firmware's
//   version from the micro-controller, the restore folder's data kept and the card cleaned;
// - a package left on the card by a complete update: not offered again;
// - a package altered after signing: the data-error screen, nothing installed;
// - an update started from the settings program's firmware page;
// - a card with too little room for the data backup: the data-error screen, nothing installed;
// - the system mode: the package's checksums shown, and the unit backed up into a package.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/ipc/names.h"
#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "update/lib/UpdateRecords.h"
#include "update/tests/e2e_support.h"

namespace fs = std::filesystem;
using namespace update_e2e;

namespace {

std::string Shot(const std::string& name) {
    const std::string path = wce::DeviceRoot() + "/" + name + ".png";
    Dc({"screenshot", path});
    if (const char* dir = std::getenv("UPDATE_SHOTS")) {
        std::error_code ec;
        fs::copy_file(path, std::string(dir) + "/update-" + name + ".png", fs::copy_options::overwrite_existing, ec);
    }
    return path;
}

// Pixels of a rectangle whose colour is within 40 of (r, g, b) in each channel.
int ColourCount(const std::string& png, int x, int y, int w, int h, int r, int g, int b) {
    const std::string fx = "abs(r*255-" + std::to_string(r) + ")<40 && abs(g*255-" + std::to_string(g) +
                           ")<40 && abs(b*255-" + std::to_string(b) + ")<40 ? 1 : 0";
    const Out o = Shell("convert " + Quote(png) + " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                        std::to_string(x) + "+" + std::to_string(y) + " +repage -fx " + Quote(fx) +
                        " -format '%[fx:round(mean*w*h)]' info:");
    return std::atoi(o.text.c_str());
}

void Tap(int x, int y) { Dc({"tap", std::to_string(x), std::to_string(y)}); }

// The launcher's boot question about the card's update: yes.
constexpr int kYesX = 400 + 131, kYesY = 330 + 31;
// The start window's start button; the error windows' exit button.
constexpr int kStartX = 571, kStartY = 421;

// The OS version of the boot area's first TOC copy.
std::string TocOs() {
    std::smatch m;
    const std::string s = Dc({"flash"}).text;
    return std::regex_search(s, m, std::regex(R"(toc0 valid=1 [^\n]* os=([^\n]*))")) ? m[1].str() : "";
}

// The micro-controller's firmware version as "PIC1:" reports it.
std::string MicomVersion() {
    std::smatch m;
    const std::string s = Dc({"state"}).text;
    return std::regex_search(s, m, std::regex(R"(firmware (\d+\.\d+\.\d+))")) ? m[1].str() : "";
}

// Firmware in Intel HEX, ending with its end record: more than 1000 bytes, so that the progress bar
// gets its micro-controller share.
std::string Firmware() {
    std::string hex;
    for (int i = 0; i < 48; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, ":10%04X00%032X\r\n", i * 16, i * 7919);
        hex += line;
    }
    return hex + ":00000001FF\r\n";
}

// A new system: what the launcher needs to boot again (a whole system would only make the test
// slower), the version text and one more program file.
fs::path NewSystem(const std::string& version, const std::string& newFile) {
    const fs::path src = fs::path(wce::SystemDir()) / "pack-src";
    fs::remove_all(src);
    fs::create_directories(src);
    for (const char* part : {"Launcher", "Common", "Update", "Setting", "Spinres.dll", "YGO550.TTF"})
        if (fs::exists(Flash() / part)) fs::copy(Flash() / part, src / part, fs::copy_options::recursive);
    std::ofstream(src / "VersionVx.txt", std::ios::binary) << version;
    fs::create_directories(src / "NewApp");
    std::ofstream(src / "NewApp" / newFile, std::ios::binary) << "new program " << version;
    return src;
}

// The update's end, whatever it is: the unit restarted, or an error window.
bool EndsInRestart(unsigned before) {
    return Until(
               [&] { return Restarts() > before || Visible(u"UpdateFailedWnd", 1) || Visible(u"UpdateDataErrWnd", 1); },
               600000) &&
           Restarts() > before;
}

// The centre of the shown window with that title (UTF-8); false when none.
bool CentreOf(const std::string& title, int* x, int* y) {
    const std::u16string want = wce::FromUtf8(title);
    for (const auto& w : Windows())
        if (w.title == want && (w.style & WS_VISIBLE)) {
            *x = (w.rect.left + w.rect.right) / 2;
            *y = (w.rect.top + w.rect.bottom) / 2;
            return true;
        }
    return false;
}

// Taps the shown window with that title (a dialog's button).
bool TapWindow(const std::string& title) {
    int x = 0, y = 0;
    if (!CentreOf(title, &x, &y)) return false;
    Tap(x, y);
    return true;
}

// "0x%04X%04X" of the OS part's and the file records' checksums of a package's head.
std::string CrcText(const std::string& pkg) {
    hu::update::UpdateMainHeader h;
    if (hu::update::ParseMainHeader(reinterpret_cast<const std::uint8_t*>(pkg.data()), pkg.size(), &h) !=
        hu::update::RecordError::Ok)
        return "";
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X%04X", static_cast<unsigned>(h.wOSCheckSum), static_cast<unsigned>(h.wAppCheckSum));
    return buf;
}

class UpdateE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(Dc({"init"}).rc, 0);
        const fs::path src = NewSystem("VX 9.0.0", "new.bin");
        const fs::path hex = fs::path(wce::SystemDir()) / "MicomFirmware0124.hex";
        std::ofstream(hex, std::ios::binary) << Firmware();
        const Out pack = Dc({"update", "pack", src.string(), Card().string(), "--version", "VX 9.0.0", "--micom",
                             hex.string()});
        ASSERT_EQ(pack.rc, 0) << pack.text;
        // The terminal gets the outcome; the library's record-by-record lines go to devicectl's log.
        EXPECT_EQ(std::count(pack.text.begin(), pack.text.end(), '\n'), 1) << pack.text;
        fs::remove_all(src);
        // Data the update must carry across the reformat.
        fs::create_directories(Flash() / "VxRestore");
        std::ofstream(Flash() / "VxRestore" / "keep.dat", std::ios::binary) << "user data";
        const Out boot = Dc({"boot", "--display", "headless"});
        ASSERT_EQ(boot.rc, 0) << boot.text;
    }
    static void TearDownTestSuite() { Dc({"stop"}); }
};

TEST_F(UpdateE2E, PackageWithOsAndFirmwareFromTheLauncherInstallsAndRestarts) {
    // The package: the OS part as the boot area holds it, the firmware named in the head.
    {
        const std::string pkg = Read(Card() / "DeviceUpdate.dat");
        hu::update::UpdateMainHeader h;
        ASSERT_EQ(hu::update::ParseMainHeader(reinterpret_cast<const std::uint8_t*>(pkg.data()), pkg.size(), &h),
                  hu::update::RecordError::Ok);
        EXPECT_GT(+h.dwOSSize, sizeof(hu::update::OSPackageInfo));
        EXPECT_EQ(+h.dwTotalSize, h.dwOSSize + hu::update::kMainHeaderSize);
        EXPECT_EQ(+h.dwUpdateMask, hu::update::UPMASK_MICOMUPDATE);
        EXPECT_STREQ(h.sztMicomFile, "MicomFirmware0124.hex");
        EXPECT_EQ(+h.dwMicomSize, Firmware().size());
        EXPECT_FALSE(fs::exists(Card() / "VxUpdate.ini"));
        EXPECT_TRUE(fs::exists(Card() / "DeviceUpdate.dat.sig"));
    }
    const std::string osBefore = TocOs();
    ASSERT_FALSE(osBefore.empty()) << Dc({"flash"}).text;
    ASSERT_EQ(MicomVersion(), "1.2.3");
    const std::string saved = wce::SystemDir() + "/micom-received.hex";
    DcBackground loader({"micom", "loader", "--version", "1", "2", "4", "--save", saved},
                        wce::SystemDir() + "/micom-loader.out");
    ASSERT_TRUE(loader.Started());
    ASSERT_TRUE(Until([] { return fs::exists(wce::SystemDir() + "/comm/COM3"); }));

    // ---- the launcher's question at boot; yes ----
    ASSERT_TRUE(Until([] { return Visible(hu::ipc::kWndLauncherPopup); })) << Log("Launcher");
    Tap(kYesX, kYesY);
    ASSERT_TRUE(Until([] { return Visible(u"VxUpdate"); })) << Log("Launcher") << Log("VxUpdate");
    ASSERT_TRUE(Until(StartWindowTakesTaps)) << Log("VxUpdate");
    // The program runs from the object store, with its library and their signatures beside it.
    EXPECT_TRUE(fs::exists(fs::path(wce::DeviceRoot()) / "VxUpdate.exe"));
    EXPECT_TRUE(fs::exists(fs::path(wce::DeviceRoot()) / "VxUpdate.dll.sig"));

    // ---- the start screen: background, picture, both versions in orange, the two buttons ----
    // (Shown is not yet drawn: the screen is read again until the texts and the focus are on it.)
    std::string png;
    EXPECT_TRUE(Until([&] {
        png = Shot("start");
        return ColourCount(png, 456, 191, 110, 50, 255, 150, 0) > 20 && ColourCount(png, 566, 191, 138, 20, 255, 150, 0) > 20 &&
               ColourCount(png, 400, 389, 342, 4, 240, 110, 40) > 200;
    })) << "the start screen drawn";
    EXPECT_GT(ColourCount(png, 456, 191, 110, 50, 255, 150, 0), 20) << "the version texts";
    // The installed version "1.0.24 (build 1024)" whole: its build number right of where a 110-pixel
    // box would cut it.
    EXPECT_GT(ColourCount(png, 566, 191, 138, 20, 255, 150, 0), 20) << "the installed version's build number";
    // The focus on the start button (its focused face's outline), none on cancel.
    EXPECT_GT(ColourCount(png, 400, 389, 342, 4, 240, 110, 40), 200) << "the start button's focus outline";
    EXPECT_LT(ColourCount(png, 58, 389, 342, 4, 240, 110, 40), 20) << "no focus outline on cancel";
    const unsigned before = Restarts();
    Tap(kStartX, kStartY);
    ASSERT_TRUE(Until([] { return Visible(u"UpdateContinueWnd", 1); })) << Log("VxUpdate");
    EXPECT_TRUE(Until([&] {
        png = Shot("progress");
        return ColourCount(png, 62, 68, 679, 233, 255, 255, 255) > 200;
    })) << "the in-progress notice";

    // ---- the done screen counts down from 5 s in orange-red, then the unit restarts ----
    ASSERT_TRUE(Until([&] { return Visible(u"UpdateDoneWnd", 1) || Restarts() > before; }, 600000))
        << Log("VxUpdate");
    // The countdown, unless the unit restarted before it could be read.
    int countdown = 0;
    EXPECT_TRUE(Until([&] {
        png = Shot("done");
        countdown = ColourCount(png, 349, 351, 102, 26, 255, 65, 0);
        return countdown > 20 || Restarts() > before;
    })) << "the countdown: " << countdown;
    // The countdown's reset starts the new firmware ('g'), which restarts the unit.
    ASSERT_TRUE(EndsInRestart(before)) << Log("VxUpdate");
    ASSERT_TRUE(Until([&] { return !loader.Running(); })) << Read(wce::SystemDir() + "/micom-loader.out");
    EXPECT_EQ(loader.ExitCode(), 0) << Read(wce::SystemDir() + "/micom-loader.out");

    EXPECT_EQ(Read(Flash() / "VersionVx.txt"), "VX 9.0.0");
    EXPECT_EQ(Read(Flash() / "NewApp" / "new.bin"), "new program VX 9.0.0");
    EXPECT_EQ(TocOs(), "VX 9.0.0") << "was " << osBefore;
    EXPECT_EQ(MicomVersion(), "1.2.4");
    EXPECT_EQ(Read(saved), Firmware());
    EXPECT_EQ(Read(Flash() / "MicomFirmware0124.hex"), Firmware());
    EXPECT_EQ(Read(Flash() / "VxRestore" / "keep.dat"), "user data");
    EXPECT_EQ(Dc({"flash"}).text.find("txn none"), 0u);
    for (const char* gone : {"DeviceUpdate.dat", "DeviceUpdate.exe", "DeviceUpdate.dat.sig", "VxUpdate.dll",
                             "BackupData.dat", "VxUPDateDRMBack", "Update.sys"})
        EXPECT_FALSE(fs::exists(Card() / gone)) << gone << " " << Read(Card() / gone);
    const std::string log = Log("VxUpdate");
    EXPECT_NE(log.find("// Update End"), std::string::npos);
    EXPECT_NE(log.find("COSUpdate::UpdateResetDevice"), std::string::npos);
}

// A package left on the card by a complete update (here kept by N_DEL_DAT; a card taken out during
// the update leaves it the same way, see the sequence test): the unit restarts into the new system,
// and the launcher's next boot does not offer the package again.
TEST_F(UpdateE2E, APackageLeftOnTheCardByACompleteUpdateIsNotOfferedAgain) {
    ASSERT_EQ(Dc({"stop"}).rc, 0);
    const fs::path src = NewSystem("VX 9.1.0", "kept.bin");
    ASSERT_EQ(Dc({"update", "pack", src.string(), Card().string(), "--version", "VX 9.1.0"}).rc, 0);
    fs::remove_all(src);
    std::ofstream(Card() / "VxUpdate.ini", std::ios::binary) << "N_DEL_DAT]1\r\n";
    ASSERT_EQ(Dc({"boot", "--display", "headless"}).rc, 0);
    ASSERT_TRUE(Until([] { return Visible(hu::ipc::kWndLauncherPopup); })) << Log("Launcher");
    Tap(kYesX, kYesY);
    ASSERT_TRUE(Until(StartWindowTakesTaps)) << Log("VxUpdate");
    const unsigned before = Restarts();
    Tap(kStartX, kStartY);
    ASSERT_TRUE(EndsInRestart(before)) << Log("VxUpdate");
    EXPECT_EQ(Read(Flash() / "VersionVx.txt"), "VX 9.1.0");
    EXPECT_EQ(TocOs(), "VX 9.1.0");
    ASSERT_TRUE(fs::exists(Card() / "DeviceUpdate.dat"));
    ASSERT_TRUE(fs::exists(Card() / "DeviceUpdate.exe"));

    // The restarted unit's launcher: no question about the package installed.
    ASSERT_TRUE(Until([] { return Log("Launcher").find("installed already: not offered") != std::string::npos; }))
        << Log("Launcher");
    EXPECT_FALSE(Visible(hu::ipc::kWndLauncherPopup));
    std::error_code ec;
    fs::remove(Card() / "VxUpdate.ini", ec);
}

TEST_F(UpdateE2E, AlteredPackageShowsTheDataErrorAndInstallsNothing) {
    ASSERT_EQ(Dc({"stop"}).rc, 0);
    const fs::path src = NewSystem("VX 9.9.9", "altered.bin");
    ASSERT_EQ(Dc({"update", "pack", src.string(), Card().string(), "--version", "VX 9.9.9", "--no-os"}).rc, 0);
    fs::remove_all(src);
    EXPECT_EQ(Read(Card() / "VxUpdate.ini"), "N_OS_UPDATE]1\r\n");
    std::ofstream(Card() / "DeviceUpdate.dat", std::ios::binary | std::ios::app) << "x";  // after signing
    const std::string versionBefore = Read(Flash() / "VersionVx.txt");
    const Out boot = Dc({"boot", "--display", "headless"});
    ASSERT_EQ(boot.rc, 0) << boot.text << Dc({"log", "devicectl"}).text;
    ASSERT_TRUE(Until([] { return Visible(hu::ipc::kWndLauncherPopup); }))
        << Log("Launcher") << Dc({"windows"}).text << Dc({"ps"}).text << Log("devicectl") << Shot("altered-question");
    Tap(kYesX, kYesY);
    ASSERT_TRUE(Until([] { return Visible(u"UpdateDataErrWnd", 1); })) << Log("VxUpdate");
    EXPECT_NE(Log("VxUpdate").find("not signed by a trusted key"), std::string::npos);
    Shot("data-error");
    Tap(400, kStartY);  // its one button ends the program
    ASSERT_TRUE(Until([] { return !Visible(u"VxUpdate"); })) << Log("VxUpdate");
    EXPECT_EQ(Read(Flash() / "VersionVx.txt"), versionBefore);
    EXPECT_FALSE(fs::exists(Flash() / "NewApp" / "altered.bin"));
    EXPECT_TRUE(fs::exists(Card() / "DeviceUpdate.dat"));
    // The launcher ran on throughout (none of its starts died).
    EXPECT_EQ(Log("devicectl").find("died"), std::string::npos) << Log("devicectl");
}

// Started from the settings program's firmware page: the menu's second page, "펌웨어업그레이드",
// the page's confirm button; then the update runs as from the launcher.
TEST_F(UpdateE2E, PackageFromTheSettingsFirmwarePageInstallsAndRestarts) {
    // The device as the last scenario left it (booted, the launcher at home), with a new package.
    if (!Visible(u"Launcher")) {
        ASSERT_EQ(Dc({"boot", "--display", "headless"}).rc, 0);
        if (Until([] { return Visible(hu::ipc::kWndLauncherPopup); }, 5000)) Tap(400 - 131, kYesY);  // no
    }
    const fs::path src = NewSystem("VX 9.5.0", "setting.bin");
    const fs::path hex = fs::path(wce::SystemDir()) / "MicomFirmware0125.hex";
    std::ofstream(hex, std::ios::binary) << Firmware();
    const Out pack = Dc({"update", "pack", src.string(), Card().string(), "--version", "VX 9.5.0", "--micom",
                         hex.string()});
    ASSERT_EQ(pack.rc, 0) << pack.text;
    fs::remove_all(src);
    const std::string saved = wce::SystemDir() + "/micom-received-2.hex";
    DcBackground loader({"micom", "loader", "--version", "1", "2", "5", "--save", saved},
                        wce::SystemDir() + "/micom-loader-2.out");
    ASSERT_TRUE(Until([] { return fs::exists(wce::SystemDir() + "/comm/COM3"); }));

    // Home icon 8: the settings program; its menu's next page (cell 5), then the firmware page (cell 3).
    ASSERT_TRUE(Until([] { return Log("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }));
    Tap(718, 371);
    ASSERT_EQ(Dc({"wait", "Setting", "--timeout", "120"}).rc, 0) << Log("Setting");
    ASSERT_TRUE(Until([] { return VisibleAt("525,276,735,433") && VisibleAt("65,276,275,433"); })) << Dc({"windows"}).text;
    Tap(630, 354);
    ASSERT_TRUE(Until([] { return !VisibleAt("525,276,735,433") && VisibleAt("65,276,275,433"); }))
        << "the menu's second page\n" << Dc({"windows"}).text;
    Tap(170, 354);
    ASSERT_TRUE(Until([] { return VisibleAt("400,389,743,453"); })) << "the firmware page\n" << Dc({"windows"}).text;
    EXPECT_TRUE(Until([] { return ColourCount(Shot("setting-firmware"), 400, 389, 343, 64, 240, 110, 40) > 200; }))
        << "the confirm button's focus frame";
    Tap(kStartX, kStartY);  // its confirm button

    ASSERT_TRUE(Until(StartWindowTakesTaps)) << Log("Setting") << Log("VxUpdate");
    // The page closed once the update program ran; the settings program itself closes when the
    // update starts.
    EXPECT_TRUE(Until([] { return !VisibleAt("400,389,743,453"); })) << Dc({"windows"}).text;
    const unsigned before = Restarts();
    Tap(kStartX, kStartY);
    EXPECT_TRUE(Until([&] { return !Visible(u"Setting") || Restarts() > before; })) << Dc({"windows"}).text;
    ASSERT_TRUE(Until([] { return Visible(u"UpdateContinueWnd", 1) || Visible(u"UpdateDoneWnd", 1); }))
        << Log("VxUpdate");
    ASSERT_TRUE(EndsInRestart(before)) << Log("VxUpdate");
    ASSERT_TRUE(Until([&] { return !loader.Running(); })) << Read(wce::SystemDir() + "/micom-loader-2.out");
    EXPECT_EQ(Read(Flash() / "VersionVx.txt"), "VX 9.5.0");
    EXPECT_EQ(Read(Flash() / "NewApp" / "setting.bin"), "new program VX 9.5.0");
    EXPECT_FALSE(fs::exists(Flash() / "NewApp" / "new.bin"));  // the partitions were formatted
    EXPECT_EQ(TocOs(), "VX 9.5.0");
    EXPECT_EQ(MicomVersion(), "1.2.5");
    EXPECT_EQ(Read(saved), Firmware());
    EXPECT_EQ(Read(Flash() / "VxRestore" / "keep.dat"), "user data");
    EXPECT_FALSE(fs::exists(Card() / "DeviceUpdate.dat"));
    EXPECT_FALSE(fs::exists(Card() / "Update.sys")) << Read(Card() / "Update.sys");
}

// A card that reports too little room (10 MB) for the backup of the restore folder: the update stops
// before the format with the data-error window, its code in "\SDMMC\Update.sys", nothing installed.
TEST_F(UpdateE2E, TooLittleRoomOnTheCardStopsTheUpdateBeforeTheFormat) {
    if (!Visible(u"Launcher")) ASSERT_EQ(Dc({"boot", "--display", "headless"}).rc, 0);
    const fs::path src = NewSystem("VX 9.6.0", "noroom.bin");
    ASSERT_EQ(Dc({"update", "pack", src.string(), Card().string(), "--version", "VX 9.6.0", "--no-os"}).rc, 0);
    fs::remove_all(src);
    const Out in = Dc({"card", "in", Card().string(), "--free", "10485760"});
    ASSERT_EQ(in.rc, 0) << in.text;
    const std::string installed = Read(Flash() / "VersionVx.txt");
    ASSERT_EQ(Dc({"run", "\\SDMMC\\DeviceUpdate.exe"}).rc, 0);
    ASSERT_TRUE(Until(StartWindowTakesTaps)) << Log("VxUpdate");
    Tap(kStartX, kStartY);
    ASSERT_TRUE(Until([] { return Visible(u"UpdateDataErrWnd", 1) || Visible(u"UpdateFailedWnd", 1); }, 600000))
        << Log("VxUpdate");
    EXPECT_TRUE(Visible(u"UpdateDataErrWnd", 1));
    Shot("no-room");
    EXPECT_NE(Log("VxUpdate").find("SD Space Check"), std::string::npos) << Log("VxUpdate");
    const std::string sys = Read(Card() / "Update.sys");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(sys.data()), sys.size() / 2),
              std::u16string(u"554696741"));  // 0x21100025
    EXPECT_EQ(Read(Flash() / "VersionVx.txt"), installed);
    EXPECT_FALSE(fs::exists(Flash() / "NewApp" / "noroom.bin"));
    EXPECT_EQ(Read(Flash() / "VxRestore" / "keep.dat"), "user data");
    // The exit button ends the program, which had closed the launcher: the unit comes back by itself
    // (once that launcher has ended, should it be still on its way out), and the launcher asks about
    // the package still on the card.
    const unsigned before = Restarts();
    Tap(400, kStartY);
    ASSERT_TRUE(Until([] { return !Visible(u"VxUpdate"); })) << Log("VxUpdate");
    ASSERT_TRUE(Until([&] { return Restarts() > before; })) << Log("devicectl");
    EXPECT_NE(Log("devicectl").find("and no launcher runs; the unit restarts"), std::string::npos) << Log("devicectl");
    ASSERT_TRUE(Until([] { return Visible(hu::ipc::kWndLauncherPopup); })) << Log("Launcher");
    Tap(400 - 131, kYesY);  // no
    ASSERT_TRUE(Until([] { return !Visible(hu::ipc::kWndLauncherPopup); }));
    const Out back = Dc({"card", "in", Card().string()});
    ASSERT_EQ(back.rc, 0) << back.text;
    std::error_code ec;
    fs::remove(Card() / "Update.sys", ec);
}

// The system mode (SYS_MODE in the options file): the service dialog over the start window shows the
// package's checksums, checks them, and backs the unit up into a package on the card: the OS part
// from the boot area and the files of "\ResidentFlash".
TEST_F(UpdateE2E, SystemModeShowsTheChecksumsAndBacksTheUnitUpIntoAPackage) {
    if (!Visible(u"Launcher")) {
        const Out boot = Dc({"boot", "--display", "headless"});
        ASSERT_EQ(boot.rc, 0) << boot.text;
    }
    const fs::path src = NewSystem("VX 9.7.0", "sysmode.bin");
    ASSERT_EQ(Dc({"update", "pack", src.string(), Card().string(), "--version", "VX 9.7.0"}).rc, 0);
    fs::remove_all(src);
    std::ofstream(Card() / "VxUpdate.ini", std::ios::binary) << "SYS_MODE]1\r\n";
    const std::string crc = CrcText(Read(Card() / "DeviceUpdate.dat"));
    ASSERT_FALSE(crc.empty());
    ASSERT_NE(crc.substr(0, 6), "0x0000") << "the OS part's checksum";
    const std::string installed = Read(Flash() / "VersionVx.txt");

    ASSERT_EQ(Dc({"run", "\\SDMMC\\DeviceUpdate.exe"}).rc, 0);
    ASSERT_TRUE(Until([] { return Visible(u"[ VxUpdate System ]", 1); })) << Log("VxUpdate") << Dc({"windows"}).text;
    // The head's checksums; the two of the check still zero.
    EXPECT_TRUE(Until([&] { return Visible(std::u16string(crc.begin(), crc.end()), 1); })) << crc << Dc({"windows"}).text;
    Shot("system-mode");
    ASSERT_TRUE(TapWindow("CRC Check"));
    // The header's and the computed file checksum agree with the head.
    EXPECT_TRUE(Until([&] {
        const std::u16string want(crc.begin(), crc.end());
        std::size_t n = 0;
        for (const auto& w : Windows()) n += w.title == want;
        return n == 3;
    })) << crc << Dc({"windows"}).text;

    // The backup: the unit's own package replaces the card's.
    ASSERT_TRUE(TapWindow("BackUp"));
    ASSERT_TRUE(Until([] { return Log("VxUpdate").find("// Backup End") != std::string::npos; }, 600000))
        << Log("VxUpdate");
    const std::string pkg = Read(Card() / "DeviceUpdate.dat");
    hu::update::UpdateMainHeader h;
    ASSERT_EQ(hu::update::ParseMainHeader(reinterpret_cast<const std::uint8_t*>(pkg.data()), pkg.size(), &h),
              hu::update::RecordError::Ok)
        << Log("VxUpdate");
    EXPECT_EQ(std::string(h.sztVersion), installed);
    EXPECT_GT(+h.dwOSSize, sizeof(hu::update::OSPackageInfo));
    EXPECT_EQ(+h.dwTotalSize, h.dwOSSize + hu::update::kMainHeaderSize);
    EXPECT_GT(+h.dwFileCount, 0u);
    EXPECT_NE(pkg.find("\\NewApp\\setting.bin"), std::string::npos) << "the installed system's file";
    EXPECT_EQ(pkg.find("sysmode.bin"), std::string::npos) << "the card's earlier package";
    EXPECT_FALSE(fs::exists(Card() / "VxUpdate.dat"));
    // The dialog shows the new package's checksums.
    const std::string backupCrc = CrcText(pkg);
    EXPECT_TRUE(Until([&] { return Visible(std::u16string(backupCrc.begin(), backupCrc.end()), 1); }))
        << backupCrc << Dc({"windows"}).text;
    Shot("system-mode-backup");
    // The exit button ends the program; nothing was installed. The backup had closed the launcher:
    // the unit comes back by itself.
    const unsigned before = Restarts();
    ASSERT_TRUE(TapWindow("종료"));
    ASSERT_TRUE(Until([] { return !Visible(u"VxUpdate"); })) << Log("VxUpdate");
    EXPECT_EQ(Read(Flash() / "VersionVx.txt"), installed);
    ASSERT_TRUE(Until([&] { return Restarts() > before; })) << Log("devicectl");
    EXPECT_TRUE(Until([] { return Visible(u"Launcher"); })) << Log("Launcher");
}

}  // namespace
