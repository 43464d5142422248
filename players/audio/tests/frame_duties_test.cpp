// Sonelle.exe's frame duties, as a program of a device with a window server: it keeps the unit awake
// (the power manager's activity event every 3 s) exactly while music plays, its animation thread
// steps the full view's picture only while music plays and the player is in front, and a Playcore
// that cannot be bound gives one of three message boxes and leaves a player that plays nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "players/audio/AudioPlayList.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kExe[] = u"\\ResidentFlash\\Sonelle\\Sonelle.exe";
constexpr UINT kPlayerCtrl = 2134;  // the player-control message; its codes below
constexpr WPARAM kStop = 0, kPlayPause = 2, kPlayIndex = 3, kPause = 4;
// The full view's picture, where the playing animation is drawn.
constexpr RECT kAnimation{17, 55, 426, 305};

std::string Host(const char16_t* device) {
    std::string host;
    wce::MapPath(device, wce::PathMust::ParentExist, &host);
    return host;
}

std::string Log() {
    std::ifstream in(wce::DeviceRoot() + "/.system/log/Sonelle.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text in the player's log after its first `from` bytes (the log goes on across starts).
bool LogHas(const std::string& text, std::size_t from) {
    return wmtest::WaitUntil([&] { return Log().find(text, from) != std::string::npos; }, 30000);
}

// A checksum of a region of the composed screen.
std::uint64_t RegionSum(const RECT& r) {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800u * 480u) return 0;
    std::uint64_t h = 1469598103934665603ull;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) h = (h ^ px[static_cast<std::size_t>(y) * 800 + x]) * 1099511628211ull;
    return h;
}

// The region shows a new picture again and again (three different ones in a row).
bool Changing(const RECT& r) {
    std::vector<std::uint64_t> seen{RegionSum(r)};
    return wmtest::WaitUntil(
        [&] {
            const std::uint64_t s = RegionSum(r);
            if (s != seen.back()) seen.push_back(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return seen.size() >= 3;
        },
        30000);
}

// The region keeps one picture for a second (four of the animation's 250-ms steps).
bool Still(const RECT& r) {
    std::uint64_t last = RegionSum(r);
    auto since = std::chrono::steady_clock::now();
    return wmtest::WaitUntil(
        [&] {
            const std::uint64_t s = RegionSum(r);
            const auto now = std::chrono::steady_clock::now();
            if (s != last) {
                last = s;
                since = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return now - since >= std::chrono::milliseconds(1000);
        },
        30000);
}

class FrameDuties : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        InstallSkin();
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\Sonelle", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\Music", nullptr);
        fs::copy_file(HU_SONELLE_EXE, Host(kExe), fs::copy_options::overwrite_existing);
        fs::copy_file(HU_SONELLE_REG, Host(u"\\ResidentFlash\\Sonelle\\Velatplayer.reg"),
                      fs::copy_options::overwrite_existing);
        std::ofstream(Host(u"\\ResidentFlash\\Music\\song.mp3")) << "x";
        CAudioPlayList list;
        list.SetFile(u"\\ResidentFlash\\Sonelle\\playlist");
        WIN32_FIND_DATA fd{};
        const std::u16string name = u"song.mp3";
        std::copy(name.begin(), name.end(), fd.cFileName);
        list.AddItem(u"\\ResidentFlash\\Music\\", &fd, FALSE);
        list.RebuildOrder();
        ASSERT_TRUE(list.Save());
        wmtest::RegisterRecorder(u"FrameDutiesWindow");
    }
    static void InstallSkin() {
        std::vector<skin::Entry> list;
        std::string err;
        ASSERT_TRUE(skin::LoadCatalogue(SKIN_CATALOGUE, &list, &err)) << err;
        for (const auto& e : list) {
            const std::string fold = skin::Fold(e.path);
            if (fold.rfind("\\residentflash\\common\\", 0) != 0 && fold.rfind("\\residentflash\\sonelle\\", 0) != 0)
                continue;
            const std::string host = skin::HostPath(wce::DeviceRoot(), e.path);
            fs::create_directories(fs::path(host).parent_path());
            ASSERT_TRUE(skin::WritePng(skin::Draw(e), host));
        }
    }
    // The library the player binds, beside it (none: nullptr).
    static void UsePlaycore(const char* file) {
        const std::string dll = Host(u"\\ResidentFlash\\Sonelle\\Playcore.dll");
        std::error_code ec;
        fs::remove(dll, ec);
        if (file) fs::copy_file(file, dll, fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        // A player a failed check left running is ended, so that the next test starts its own.
        for (PROCESS_INFORMATION& pi : started_) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(pi.hProcess, 1);
                WaitForSingleObject(pi.hProcess, 30000);
            }
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        started_.clear();
    }
    PROCESS_INFORMATION& Start() {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_.push_back({});
        EXPECT_TRUE(CreateProcessW(kExe, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &started_.back()));
        return started_.back();
    }
    std::vector<PROCESS_INFORMATION> started_;
    // The frame, once its full view exists.
    static HWND Frame() {
        HWND frame = wmtest::WaitWindow(u"Sonelle", 30000);
        auto hasView = [&] {
            for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                WCHAR title[16] = {};
                GetWindowTextW(c, title, 16);
                if (std::u16string(title) == u"MainView") return true;
            }
            return false;
        };
        return frame && wmtest::WaitUntil(hasView, 30000) ? frame : nullptr;
    }
    static void Close(HWND frame, const PROCESS_INFORMATION& pi) {
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    }
    static void Tap(int x, int y) {
        wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, x, y, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, x, y, 0);
    }
};

TEST_F(FrameDuties, TheUnitIsKeptAwakeEveryThreeSecondsWhileMusicPlays) {
    UsePlaycore(HU_FAKE_PLAYCORE);
    // The power manager's activity event (auto-reset), as the device makes it.
    HANDLE activity = CreateEventW(nullptr, FALSE, FALSE, u"PowerManager/ActivityTimer/SystemActivity");
    ASSERT_NE(activity, nullptr);
    const PROCESS_INFORMATION pi = Start();
    HWND frame = Frame();
    ASSERT_NE(frame, nullptr);

    const std::size_t logFrom = Log().size();
    const auto asked = std::chrono::steady_clock::now();
    PostMessageW(frame, kPlayerCtrl, kPlayIndex, 0);
    ASSERT_TRUE(LogHas("[FakePlaycore] Open \\ResidentFlash\\Music\\song.mp3", logFrom)) << Log();
    ASSERT_EQ(WaitForSingleObject(activity, 30000), static_cast<DWORD>(WAIT_OBJECT_0)) << "not kept awake";
    ASSERT_EQ(WaitForSingleObject(activity, 30000), static_cast<DWORD>(WAIT_OBJECT_0)) << "kept awake only once";
    // Every 3000 ms from the start of the music: the second time not before 6 s (later is the load).
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(5900));

    // Paused: no more activity for longer than the period.
    SendMessageW(frame, kPlayerCtrl, kPause, 0);
    ResetEvent(activity);
    EXPECT_EQ(WaitForSingleObject(activity, 4000), static_cast<DWORD>(WAIT_TIMEOUT)) << "kept awake while paused";
    // Playing again: again.
    SendMessageW(frame, kPlayerCtrl, kPlayPause, 0);
    EXPECT_EQ(WaitForSingleObject(activity, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    // Stopped: no more.
    SendMessageW(frame, kPlayerCtrl, kStop, 0);
    ResetEvent(activity);
    EXPECT_EQ(WaitForSingleObject(activity, 4000), static_cast<DWORD>(WAIT_TIMEOUT)) << "kept awake while stopped";

    Close(frame, pi);
    CloseHandle(activity);
}

TEST_F(FrameDuties, ThePictureMovesOnlyWhileMusicPlaysAndThePlayerIsInFront) {
    UsePlaycore(HU_FAKE_PLAYCORE);
    const PROCESS_INFORMATION pi = Start();
    HWND frame = Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(wmtest::WaitUntil([&] { return GetForegroundWindow() == frame; }, 30000));
    EXPECT_TRUE(Still(kAnimation)) << "moves before anything plays";

    const std::size_t logFrom = Log().size();
    PostMessageW(frame, kPlayerCtrl, kPlayIndex, 0);
    ASSERT_TRUE(LogHas("[FakePlaycore] Open \\ResidentFlash\\Music\\song.mp3", logFrom)) << Log();
    EXPECT_TRUE(Changing(kAnimation)) << "no animation while playing";

    SendMessageW(frame, kPlayerCtrl, kPause, 0);
    EXPECT_TRUE(Still(kAnimation)) << "the animation goes on while paused";
    SendMessageW(frame, kPlayerCtrl, kPlayPause, 0);
    EXPECT_TRUE(Changing(kAnimation)) << "no animation after the music plays again";

    // Another program in front (a small window away from the picture): the picture stops, and goes
    // on when the player is in front again.
    HWND other = wmtest::MakeWindow(u"FrameDutiesWindow", u"other", WS_POPUP | WS_VISIBLE, RECT{780, 460, 800, 480});
    SetForegroundWindow(other);
    ASSERT_TRUE(wmtest::PumpUntil([&] { return GetForegroundWindow() == other; }, 30000));
    EXPECT_TRUE(Still(kAnimation)) << "the animation goes on behind another program";
    SetForegroundWindow(frame);
    ASSERT_TRUE(wmtest::PumpUntil([&] { return GetForegroundWindow() == frame; }, 30000));
    EXPECT_TRUE(Changing(kAnimation)) << "no animation back in front";
    DestroyWindow(other);

    Close(frame, pi);
}

// The box the layer draws for a text, drawn in this process: what the player's box must look like.
std::vector<std::uint16_t> ReferenceBox(const std::u16string& text) {
    std::atomic<bool> closed{false};
    std::thread shows([&] {
        MessageBoxW(nullptr, text.c_str(), u"reference box", MB_OK);
        closed = true;
    });
    HWND box = wmtest::WaitWindow(u"reference box", 30000);
    std::vector<std::uint16_t> shot;
    // Drawn once it stops changing.
    const RECT area{200, 140, 600, 340};
    if (box) Still(area);
    wce::wm::ReadScreen(false, &shot);
    if (box) PostMessageW(box, WM_CLOSE, 0, 0);
    shows.join();
    return shot;
}

bool SameBox(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
    if (a.size() < 800u * 480u || b.size() < 800u * 480u) return false;
    for (int y = 140; y < 340; ++y)
        for (int x = 200; x < 600; ++x)
            if (a[static_cast<std::size_t>(y) * 800 + x] != b[static_cast<std::size_t>(y) * 800 + x]) return false;
    return true;
}

TEST_F(FrameDuties, APlaycoreThatCannotBeBoundGivesOneOfThreeMessageBoxes) {
    struct Case {
        const char* name;
        const char* library;  // nullptr: none installed
        std::u16string text;
    } cases[] = {
        {"no Playcore.dll", nullptr, u"DLL 로드 실패"},
        {"no CreateMediaPlayer in it", HU_NO_FACTORY_PLAYCORE, u"적절한 함수를 얻어오지 못했음"},
        {"CreateMediaPlayer makes no player", HU_NO_PLAYER_PLAYCORE, u"플레이어 객체 생성 실패!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint16_t> expected = ReferenceBox(c.text);
        UsePlaycore(c.library);
        const PROCESS_INFORMATION pi = Start();
        HWND box = nullptr;
        ASSERT_TRUE(wmtest::WaitUntil([&] { return (box = FindWindowW(u"#MessageBox", nullptr)) != nullptr; }, 30000));
        std::vector<std::uint16_t> shot;
        EXPECT_TRUE(wmtest::WaitUntil(
            [&] {
                wce::wm::ReadScreen(false, &shot);
                return SameBox(shot, expected);
            },
            30000))
            << "the box does not say the expected text";
        // OK, tapped until the box goes (a loaded machine may show it before it takes taps).
        for (int i = 0; i < 10 && IsWindow(box); ++i) {
            Tap(400, 302);
            wmtest::WaitUntil([&] { return !IsWindow(box); }, 3000);
        }
        ASSERT_FALSE(IsWindow(box));
        // The player goes on without a player object: one box only, and a play request plays nothing.
        HWND frame = Frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(FindWindowW(u"#MessageBox", nullptr), nullptr);
        SendMessageW(frame, kPlayerCtrl, kPlayIndex, 0);
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        Close(frame, pi);
    }
}

}  // namespace
