// Snapgrab: the file name rule, the BMP it writes, the card checks and their notices; then on a
// booted device the launcher's capture key (F2) saving the screen beside devicectl's screenshot of
// it, the card notice on a locked card and with no card.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"
#include "utilities/snapgrab/CapMsg.h"
#include "utilities/snapgrab/SnapgrabWnd.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Shell(const std::string& cmd, int* rc = nullptr) {
    const std::string file = wce::SystemDir() + "/snapgrab-out";
    const int st = std::system((cmd + " >" + Quote(file) + " 2>&1 </dev/null").c_str());
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string Dc(const std::vector<std::string>& args, int* rc = nullptr) {
    std::string cmd = Quote(HU_DEVICECTL);
    for (const auto& a : args) cmd += " " + Quote(a);
    return Shell(cmd, rc);
}

class CardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        card_ = fs::path(wce::DeviceRoot()).parent_path() / (fs::path(wce::DeviceRoot()).filename().string() + "-card");
        fs::remove_all(card_);
        fs::create_directories(card_);
        ASSERT_EQ(wce::MountVolume(u"SDMMC", fs::canonical(card_).string()), 0u);
        wce::reg::SetString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", u"\\SDMMC");
    }
    void TearDown() override {
        CCapMsg::SetFreeSpaceQuery(nullptr);
        wce::UnmountVolume(u"SDMMC");
        fs::remove_all(card_);
    }
    fs::path card_;
};

// Saves a capture into \Out while the host lets this process write files of at most `args[0]`
// bytes, as a card that fills up midway: the exit code is what SaveFile answered.
HU_CHILD(save_on_full_card) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = std::stoul(args.at(0));
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 3;
    std::vector<std::uint16_t> px(800 * 480, 0x1234);
    return CCapMsg::SaveFile(u"\\Full\\full.bmp", CCapMsg::MakeInfo(800, 480), px.data()) ? 1 : 0;
}

// A program that asks Snapgrab for a capture as the launcher does.
HU_CHILD(capture_forger) {
    HWND snap = FindWindowW(nullptr, snapgrab::kTitle);
    if (!snap) return 2;
    PostMessageW(snap, 13824, 0, 0);
    return 0;
}

}  // namespace

TEST(Snapgrab, FileNameAndBitmapLayout) {
    CCapMsg cap;
    cap.Init();  // no model matches: the storage root from the registry
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 5;
    st.wHour = 9;
    st.wMinute = 7;
    st.wSecond = 3;
    EXPECT_EQ(cap.FileName(st), cap.Root() + u"\\Capture\\20240305-090703.bmp");
    EXPECT_EQ(cap.m_n3DIdx, 0);
    const CAPBITMAPINFO info = CCapMsg::MakeInfo(800, 480);
    EXPECT_EQ(info.bmiHeader.biSizeImage, 768000u);
    std::vector<std::uint16_t> px(800 * 480);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint16_t>(i * 7);
    fs::create_directories(wce::DeviceRoot() + "/Out");
    ASSERT_TRUE(CCapMsg::SaveFile(u"\\Out\\a.bmp", info, px.data()));
    std::ifstream f(wce::DeviceRoot() + "/Out/a.bmp", std::ios::binary);
    std::vector<unsigned char> b(std::istreambuf_iterator<char>(f), {});
    ASSERT_EQ(b.size(), 768066u);
    auto u32 = [&](std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<unsigned>(b[at + 3]) << 24; };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(u32(2), 768066u);
    EXPECT_EQ(u32(10), 66u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(30), 3u);  // BI_BITFIELDS
    EXPECT_EQ(u32(54), 0xF800u);
    EXPECT_EQ(u32(58), 0x07E0u);
    EXPECT_EQ(u32(62), 0x001Fu);
    EXPECT_EQ(std::memcmp(b.data() + 66, px.data(), 768000), 0);
    // ImageMagick reads it as an 800 x 480 picture.
    EXPECT_EQ(Shell("identify -format '%w %h' " + Quote(wce::DeviceRoot() + "/Out/a.bmp")), "800 480");
    // A size of 0 writes nothing; a folder that is not there fails.
    CAPBITMAPINFO empty = info;
    empty.bmiHeader.biSizeImage = 0;
    EXPECT_FALSE(CCapMsg::SaveFile(u"\\Out\\b.bmp", empty, px.data()));
    EXPECT_FALSE(fs::exists(wce::DeviceRoot() + "/Out/b.bmp"));
    EXPECT_FALSE(CCapMsg::SaveFile(u"\\NoSuchFolder\\c.bmp", info, px.data()));
    // A capture of the same second replaces the earlier one; no temporary file stays.
    std::fill(px.begin(), px.end(), 0x5555);
    ASSERT_TRUE(CCapMsg::SaveFile(u"\\Out\\a.bmp", info, px.data()));
    std::ifstream again(wce::DeviceRoot() + "/Out/a.bmp", std::ios::binary);
    std::vector<unsigned char> c(std::istreambuf_iterator<char>(again), {});
    ASSERT_EQ(c.size(), 768066u);
    EXPECT_EQ(std::memcmp(c.data() + 66, px.data(), 768000), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(wce::DeviceRoot() + "/Out"), fs::directory_iterator()), 1);
}

TEST(Snapgrab, ACaptureCutShortByAFullCardLeavesNoFile) {
    fs::create_directories(wce::DeviceRoot() + "/Full");
    // Room for the headers and a part of the picture, as a card that fills up during the write.
    hu::ChildProcess child = hu::StartChild("save_on_full_card", {"300000"});
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_FALSE(fs::exists(wce::DeviceRoot() + "/Full/full.bmp"));
    EXPECT_FALSE(fs::exists(wce::DeviceRoot() + "/Full/full.bmp.tmp"));
    // With room for the whole file the same child saves it.
    child = hu::StartChild("save_on_full_card", {"1000000"});
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_EQ(fs::file_size(wce::DeviceRoot() + "/Full/full.bmp"), 768066u);
}

TEST(Snapgrab, OnlyTheLauncherMayAskForACapture) {
    EXPECT_FALSE(snapgrab::CaptureRequestAccepted(0));
    EXPECT_FALSE(snapgrab::CaptureRequestAccepted(GetCurrentProcessId()));
}

TEST_F(CardFixture, CardChecksAndNotices) {
    CCapMsg cap;
    cap.Init();
    EXPECT_EQ(cap.CheckSdCard(), CAP_SAVED);
    EXPECT_TRUE(fs::is_directory(card_ / "Capture"));
    CCapMsg::SetFreeSpaceQuery([](const std::u16string&) { return 9ull * 1024 * 1024; });
    EXPECT_EQ(cap.CheckSdCard(), CAP_NO_SPACE);
    EXPECT_EQ(cap.Capture(), CAP_NO_SPACE);
    EXPECT_TRUE(fs::is_empty(card_ / "Capture"));
    CCapMsg::SetFreeSpaceQuery([](const std::u16string&) { return 10ull * 1024 * 1024; });
    EXPECT_EQ(cap.CheckSdCard(), CAP_SAVED);
    // "Capture" taken by a file: the folder cannot be made.
    fs::remove_all(card_ / "Capture");
    std::ofstream(card_ / "Capture") << "x";
    EXPECT_EQ(cap.CheckSdCard(), CAP_NO_FOLDER);
    wce::UnmountVolume(u"SDMMC");
    EXPECT_EQ(cap.CheckSdCard(), CAP_NO_ROOT);
    // The notices: 3 s for the space, 2.5 s for the rest (a failed write among them).
    EXPECT_EQ(snapgrab::NoticeMs(CAP_NO_SPACE), 3000u);
    for (int r : {CAP_NO_ROOT, CAP_NO_FOLDER, CAP_NOSAVE}) {
        EXPECT_EQ(snapgrab::NoticeMs(r), 2500u);
        EXPECT_STREQ(reinterpret_cast<const char*>(snapgrab::NoticeText(r)), reinterpret_cast<const char*>(snapgrab::kTextNoCard));
    }
}

namespace {
class SnapgrabDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int rc = -1;
        std::string out = Dc({"init"}, &rc);
        ASSERT_EQ(rc, 0) << out;
        card_ = wce::SystemDir() + "/cards/snap";
        fs::create_directories(card_);
        Dc({"card", "out"});
        out = Dc({"card", "in", card_}, &rc);
        ASSERT_EQ(rc, 0) << out;
        // The remote control of type 0, whose F2 is the capture key by default.
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vantelric\\Remocon", u"Type", 0);
        out = Dc({"boot", "--display", "headless"}, &rc);
        ASSERT_EQ(rc, 0) << out;
    }
    static void TearDownTestSuite() { Dc({"stop"}); }
    static std::string card_;
};
std::string SnapgrabDevice::card_;

std::vector<fs::path> Captures(const std::string& card) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(card + "/Capture", ec))
        if (e.path().extension() == ".bmp") out.push_back(e.path());
    return out;
}

bool SnapgrabShown(RECT* rc) {
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    for (const auto& w : all)
        if (w.depth == 0 && w.title == snapgrab::kTitle) {
            *rc = w.rect;
            return (w.style & WS_VISIBLE) != 0;
        }
    return false;
}
}  // namespace

TEST_F(SnapgrabDevice, CaptureKeySavesTheScreen) {
    ASSERT_TRUE(wmtest::PumpUntil([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }, 30000));
    ASSERT_TRUE(wmtest::PumpUntil([] { return ::FindWindowW(nullptr, snapgrab::kTitle) != nullptr; }, 30000));
    // F2 of the remote control is the capture key by default.
    Dc({"key", "155"});
    ASSERT_TRUE(wmtest::PumpUntil([] { return Captures(card_).size() == 1; }, 30000)) << wmtest::ProgramLog("Snapgrab");
    const fs::path bmp = Captures(card_)[0];
    ASSERT_TRUE(wmtest::PumpUntil([&] { return fs::file_size(bmp) == 768066u; }, 30000));
    // Another program's request (the launcher's message number, posted to Snapgrab): refused.
    hu::ChildProcess forger = hu::StartChild("capture_forger");
    const std::string refused = "capture request from process " + std::to_string(forger.pid) + " ";
    ASSERT_EQ(forger.Wait(), 0);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return wmtest::ProgramLog("Snapgrab").find(refused) != std::string::npos; }))
        << wmtest::ProgramLog("Snapgrab");
    EXPECT_EQ(Captures(card_).size(), 1u);
    const std::string shot = wce::DeviceRoot() + "/snap-shot.png";
    Dc({"screenshot", shot});
    if (const char* dir = std::getenv("SNAPGRAB_SHOTS")) {
        std::error_code ec;
        fs::copy_file(bmp, std::string(dir) + "/snapgrab-capture.bmp", fs::copy_options::overwrite_existing, ec);
        fs::copy_file(shot, std::string(dir) + "/snapgrab-shot.png", fs::copy_options::overwrite_existing, ec);
    }
    // Beside the screenshot, in the row of icons (the focus frame above pulses and the clock may turn
    // between the two): the pixels that differ by more than a 5-6-5 step are few.
    const std::string diff = Shell("compare -metric AE -fuzz 6% " + Quote(bmp.string()) + "[800x100+0+320] " + Quote(shot) +
                                   "[800x100+0+320] null: 2>&1");
    EXPECT_LT(std::atof(diff.c_str()), 800 * 100 * 0.01) << diff;
    // The whole picture is the screen's, not a blank or shifted one.
    const std::string whole = Shell("compare -metric AE -fuzz 6% " + Quote(bmp.string()) + " " + Quote(shot) + " null: 2>&1");
    EXPECT_LT(std::atof(whole.c_str()), 800 * 480 * 0.1) << whole;
    EXPECT_EQ(Shell("identify -format '%w %h' " + Quote(bmp.string())), "800 480");
    RECT rc{};
    // A locked card: the save fails, the card notice shows for its time and the shutter stays
    // silent (the log's result is the failed save's; only a result of 1 plays it); no file is left.
    ASSERT_EQ(Dc({"card", "in", card_, "--read-only"}).find("(read-only)") != std::string::npos, true);
    Dc({"key", "155"});
    ASSERT_TRUE(wmtest::PumpUntil([&] { return SnapgrabShown(&rc); }, 30000)) << wmtest::ProgramLog("Snapgrab");
    EXPECT_NE(wmtest::ProgramLog("Snapgrab").find("capture: 0"), std::string::npos) << wmtest::ProgramLog("Snapgrab");
    EXPECT_TRUE(wmtest::PumpUntil([&] { return !SnapgrabShown(&rc); }, 30000));
    EXPECT_EQ(Captures(card_).size(), 1u);
    // Without the card: the card notice, centred, hidden again after its time.
    Dc({"card", "out"});
    Dc({"key", "155"});
    ASSERT_TRUE(wmtest::PumpUntil([&] { return SnapgrabShown(&rc); }, 30000)) << wmtest::ProgramLog("Snapgrab");
    if (const char* dir = std::getenv("SNAPGRAB_SHOTS")) Dc({"screenshot", std::string(dir) + "/snapgrab-notice.png"});
    EXPECT_EQ(rc.left, 225);
    EXPECT_EQ(rc.top, 165);
    EXPECT_EQ(rc.right - rc.left, 350);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return !SnapgrabShown(&rc); }, 30000));
    EXPECT_EQ(Captures(card_).size(), 1u);
}
