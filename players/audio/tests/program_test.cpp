// Sonelle.exe as a program of a device with a window server and a stand-in Playcore: its start
// (settings written with their defaults, the start broadcast), the mini view and its moves, a second
// start, the close; the stand-in navigation window taking the mini view and giving it back;
// playback through the play list with keys; any values in other programs'
// messages; and a storage card taken out while a file from it plays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "players/audio/AudioPlayList.h"
#include "players/audio/SonelleDefs.h"
#include "tools/devicectl/tests/devicectl_run.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kExe[] = u"\\ResidentFlash\\Sonelle\\Sonelle.exe";

std::string Host(const char16_t* device) {
    std::string host;
    wce::MapPath(device, wce::PathMust::ParentExist, &host);
    return host;
}

std::string Log() {
    std::ifstream in(wce::DeviceRoot() + "/.system/log/Sonelle.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool LogHas(const std::string& text, int timeoutMs = 5000) {
    return wmtest::WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
}

DWORD Reg(const char16_t* name) {
    DWORD v = 0xDEAD;
    ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegSonelle, name, &v, 0xDEAD);
    return v;
}

class Program : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\Sonelle", nullptr);
        fs::copy_file(HU_SONELLE_EXE, Host(kExe), fs::copy_options::overwrite_existing);
        fs::copy_file(HU_FAKE_PLAYCORE, Host(u"\\ResidentFlash\\Sonelle\\Playcore.dll"), fs::copy_options::overwrite_existing);
        fs::copy_file(HU_SONELLE_REG, Host(u"\\ResidentFlash\\Sonelle\\Velatplayer.reg"), fs::copy_options::overwrite_existing);
        wmtest::RegisterRecorder(u"SonelleWatch");
    }
    void SetUp() override {
        watch = wmtest::MakeWindow(u"SonelleWatch", u"watch", WS_POPUP, RECT{0, 0, 1, 1});
        wmtest::ClearLog();
    }
    void TearDown() override { ::DestroyWindow(watch); }

    PROCESS_INFORMATION Start() {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(CreateProcessW(kExe, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        return pi;
    }
    static void End(PROCESS_INFORMATION& pi) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    // The frame, once its first view exists (the frame is made by then).
    HWND Frame() {
        HWND frame = wmtest::WaitWindow(u"Sonelle", 10000);
        auto hasView = [&] {
            for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                WCHAR title[16] = {};
                GetWindowTextW(c, title, 16);
                if (std::u16string(title) == u"MainView") return true;
            }
            return false;
        };
        if (!frame || !wmtest::WaitUntil(hasView, 10000))
            return nullptr;
        return frame;
    }
    static RECT Rect(HWND h) {
        RECT rc{};
        GetWindowRect(h, &rc);
        return rc;
    }
    int Seen(UINT msg, WPARAM wp, LPARAM lp) {
        int n = 0;
        for (const auto& s : wmtest::Log()) n += s.hwnd == watch && s.msg == msg && s.wp == wp && s.lp == lp;
        return n;
    }
    // Dismisses the notice pop-up ("확인").
    static bool DismissNotice() {
        if (!wmtest::WaitUntil([] { return FindWindowW(nullptr, u"SonellePopUp") != nullptr; }, 5000)) return false;
        // A loaded machine may show the notice before it takes taps: tap again while it stays.
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, 400, 361, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, 400, 361, 0);
            if (wmtest::WaitUntil([] { return FindWindowW(nullptr, u"SonellePopUp") == nullptr; }, 1500)) return true;
        }
        return false;
    }
    HWND watch = nullptr;
};

TEST_F(Program, StartMiniViewSecondStartAndClose) {
    PROCESS_INFORMATION first = Start();
    HWND frame = Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return Seen(WM_APP_STATE, APP_SONELLE, STATE_START) == 1; }));
    // A fresh device: the four settings are written with their defaults.
    EXPECT_EQ(Reg(kRegVolume), 16u);
    EXPECT_EQ(Reg(kRegShuffle), 0u);
    EXPECT_EQ(Reg(kRegRepeatMode), 0u);
    EXPECT_EQ(Reg(kRegSeekTime), 5000u);
    EXPECT_EQ(Reg(kRegPipX), 800u - 363u);
    EXPECT_EQ(Rect(frame).right, 800);

    // The mini view: 363 x 83 at the remembered place; moves are kept inside the screen.
    PostMessageW(frame, WM_PLAYER_CTRL, CMD_CHANGE_VIEW, VIEW_MINI);
    EXPECT_TRUE(wmtest::WaitUntil([&] { return Rect(frame).left == 437 && Rect(frame).bottom == 83; }));
    EXPECT_EQ(Reg(kRegCurrentMode), 1u);
    PostMessageW(frame, WM_PLAYER_CTRL, CMD_MOVE_MINI, (static_cast<LPARAM>(1000) << 16) | (-500 & 0xFFFF));
    EXPECT_TRUE(wmtest::WaitUntil([&] { return Rect(frame).left == 0 && Rect(frame).top == 480 - 83; }));

    // A second start brings the full view back and ends.
    PROCESS_INFORMATION second = Start();
    EXPECT_EQ(WaitForSingleObject(second.hProcess, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(wmtest::WaitUntil([&] { return Rect(frame).right - Rect(frame).left == 800; }));
    EXPECT_EQ(FindWindowW(nullptr, u"Sonelle"), frame);

    // Key 209 closes the player: settings and position written, the end broadcast twice.
    wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, 209);
    wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, 209);
    EXPECT_EQ(WaitForSingleObject(first.hProcess, 15000), WAIT_OBJECT_0);
    EXPECT_EQ(Reg(kRegPipX), 0u);
    EXPECT_EQ(Reg(kRegPipY), 480u - 83u);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return Seen(WM_APP_STATE, APP_SONELLE, STATE_END) == 2; }))
        << Seen(WM_APP_STATE, APP_SONELLE, STATE_END) << " " << Seen(WM_APP_STATE, APP_SONELLE, STATE_START);
    End(first);
    End(second);
}

// With a stand-in navigation window "TARVO": the navigation command raises it and the player
// answers itself 1737 with the mini view in front; the navigation's end (1726) gives the full view
// back; 1737 with no request pending changes nothing; WM_FOREGROUND raises the mini view above the
// map and leaves the full view alone.
TEST_F(Program, NavigationWindowTakesTheMiniViewAndGivesItBack) {
    PROCESS_INFORMATION pi = Start();
    HWND frame = Frame();
    ASSERT_NE(frame, nullptr);
    HWND tarvo = wmtest::MakeWindow(u"SonelleWatch", u"TARVO", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
    ASSERT_NE(tarvo, nullptr);
    auto width = [&] { return Rect(frame).right - Rect(frame).left; };
    auto front = [](HWND h) { return [h] { return GetForegroundWindow() == h; }; };
    EXPECT_TRUE(wmtest::PumpUntil([&] { return width() == 800; }));

    PostMessageW(frame, WM_PLAYER_CTRL, CMD_SHOW_NAVI, 0);
    EXPECT_TRUE(wmtest::PumpUntil(front(tarvo), 3000));
    EXPECT_TRUE(wmtest::PumpUntil([&] { return width() == 363 && GetForegroundWindow() == frame; }, 5000));

    PostMessageW(frame, WM_TARVO_EXIT, 0, 0);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return width() == 800; }));
    PostMessageW(frame, WM_START_TARVO_FOR_MUSIC_PIP, 0, 0);  // nobody asked for the navigation
    wmtest::Pump(500);
    EXPECT_EQ(width(), 800);

    // The full view: WM_FOREGROUND leaves the navigation window in front.
    SetForegroundWindow(tarvo);
    ASSERT_TRUE(wmtest::PumpUntil(front(tarvo)));
    PostMessageW(frame, WM_FOREGROUND, 0, 0);
    wmtest::Pump(500);
    EXPECT_EQ(GetForegroundWindow(), tarvo);
    // The mini view: the map is raised, then the player above it.
    PostMessageW(frame, WM_PLAYER_CTRL, CMD_CHANGE_VIEW, VIEW_MINI);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return width() == 363; }));
    SetForegroundWindow(tarvo);
    ASSERT_TRUE(wmtest::PumpUntil(front(tarvo)));
    PostMessageW(frame, WM_FOREGROUND, 0, 0);
    EXPECT_TRUE(wmtest::PumpUntil(front(frame)));

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0);
    ::DestroyWindow(tarvo);
    End(pi);
}

TEST_F(Program, PlaysTheListTakesAnyValuesAndLosesTheCardItems) {
    // Registry values out of range are used as read; the music on a card and one file on a USB disk.
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegVolume, 25);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegRepeatMode, 9);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegShuffle, 0);
    const fs::path card = fs::path(wce::DeviceRoot()) / ".system" / "cards" / "music";
    fs::create_directories(card / "Music");
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) std::ofstream(card / "Music" / name) << "x";
    const fs::path usb = fs::path(wce::DeviceRoot()) / ".system" / "cards" / "usb";
    fs::create_directories(usb);
    std::ofstream(usb / "keep.mp3") << "x";
    const auto in = dctest::Devicectl("card in '" + card.string() + "'");
    ASSERT_EQ(in.code, 0) << in.out;
    const auto inUsb = dctest::Devicectl("card in '" + usb.string() + "' --volume 'USB Disk'");
    ASSERT_EQ(inUsb.code, 0) << inUsb.out;
    {
        CAudioPlayList list;
        list.SetFile(u"\\ResidentFlash\\Sonelle\\playlist");
        for (const char16_t* name : {u"a.mp3", u"b.mp3", u"c.mp3"}) {
            WIN32_FIND_DATA fd{};
            std::u16string n = name;
            std::copy(n.begin(), n.end(), fd.cFileName);
            list.AddItem(u"\\SDMMC\\Music\\", &fd, FALSE);
        }
        WIN32_FIND_DATA fd{};
        std::u16string keep = u"keep.mp3";
        std::copy(keep.begin(), keep.end(), fd.cFileName);
        list.AddItem(u"\\USB Disk\\", &fd, TRUE);
        ASSERT_TRUE(list.Save());
    }
    PROCESS_INFORMATION pi = Start();
    HWND frame = Frame();
    ASSERT_NE(frame, nullptr);
    PostMessageW(frame, WM_PLAYER_CTRL, CMD_PLAY_INDEX, 0);
    EXPECT_TRUE(LogHas("[FakePlaycore] Open \\SDMMC\\Music\\a.mp3"));
    EXPECT_TRUE(LogHas("[FakePlaycore] SetVolume 25"));
    // The next key: b plays, and the file names it.
    wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, 203);
    wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, 203);
    EXPECT_TRUE(LogHas("[FakePlaycore] Open \\SDMMC\\Music\\b.mp3"));
    EXPECT_TRUE(wmtest::WaitUntil([] {
        CAudioPlayList l;
        l.SetFile(u"\\ResidentFlash\\Sonelle\\playlist");
        return l.Load() && l.GetSavedIndex() == 1 && l.GetCurrentIndex(FALSE) == 1;
    }));

    // Other programs' values: none ends the player or loses the list.
    const struct {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
    } odd[] = {
        {WM_PLAYER_CTRL, CMD_ITEM_UP, -5},       {WM_PLAYER_CTRL, CMD_ITEM_DOWN, 12345},
        {WM_PLAYER_CTRL, CMD_SELECT_INDEX, -77}, {WM_PLAYER_CTRL, CMD_CHANGE_VIEW, 99},
        {WM_PLAYER_CTRL, CMD_SET_VOLUME, 999},   {WM_PLAYER_CTRL, CMD_SEEK, -5},
        {WM_PLAYER_CTRL, 77, 1},                 {WM_BROWSER_NOTIFY, 0, 9999},
        {WM_BROWSER_NOTIFY, 1, -3},              {WM_BROWSER_NOTIFY, 9, 9},
        {WM_VOLWND_SETLEVEL, 9999, 0},           {WM_LAUN_MUTE_CHANGED, 5, 0},
        {WM_TARVO_START_MENT, 0, -1},            {WM_TARVO_STOP_MENT, 0, 0},
        {WM_AUDIO_SILENCE_ON, 0, 0},             {WM_AUDIO_SILENCE_OFF, 0, 0},
    };
    for (const auto& m : odd) PostMessageW(frame, m.msg, m.wp, m.lp);
    // An index from another program outside the list: the notice, nothing played.
    PostMessageW(frame, WM_PLAYER_CTRL, CMD_PLAY_INDEX, 99999);
    EXPECT_TRUE(DismissNotice());
    EXPECT_EQ(Reg(kRegVolume), 25u);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // The card goes while b plays: the notice, playback stopped, the card's items gone.
    ASSERT_EQ(dctest::Devicectl("card out").code, 0);
    EXPECT_TRUE(DismissNotice());
    EXPECT_TRUE(LogHas("[FakePlaycore] Close"));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0);
    CAudioPlayList after;
    after.SetFile(u"\\ResidentFlash\\Sonelle\\playlist");
    ASSERT_TRUE(after.Load());
    ASSERT_EQ(after.GetCount(), 1);
    EXPECT_EQ(after.GetItem(FALSE, 0)->m_strPath, u"\\USB Disk\\keep.mp3");
    End(pi);
}

}  // namespace
