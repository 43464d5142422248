// Setting.exe as a program of a device with a window server: its start with "network" and without,
// a second start, the close keys, who may ask for the factory reset and the initialisation, and the
// start of the card's update program only when the trust check accepts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/devices/trust/trust.h"
#include "platform/windowing/tests/support.h"
#include "setting/SettingDefs.h"

namespace fs = std::filesystem;
using namespace setting;

namespace {

constexpr char16_t kExe[] = u"\\ResidentFlash\\Setting\\Setting.exe";

std::string Host(const std::u16string& device) {
    std::string host;
    wce::MapPath(device, wce::PathMust::ParentExist, &host);
    return host;
}

// Copies a host file to a device path, its folders made.
void Install(const char* from, const std::u16string& to) {
    for (std::size_t at = to.find(u'\\', 1); at != std::u16string::npos; at = to.find(u'\\', at + 1))
        CreateDirectoryW(to.substr(0, at).c_str(), nullptr);
    const std::string host = Host(to);
    ASSERT_FALSE(host.empty()) << wce::ToUtf8(to);
    fs::copy_file(from, host, fs::copy_options::overwrite_existing);
}

std::string Log() {
    std::ifstream in(wce::DeviceRoot() + "/.system/log/Setting.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
int LogCount(const std::string& text) {
    const std::string log = Log();
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

DWORD Reg(const char16_t* key, const char16_t* name) {
    DWORD v = 0xDEAD;
    GetRegDWORD(HKEY_LOCAL_MACHINE, key, name, &v);
    return v;
}

DWORD Starts(const std::u16string& key) {
    DWORD v = 0;
    GetRegDWORD(HKEY_LOCAL_MACHINE, key.c_str(), u"Starts", &v);
    return v;
}

PROCESS_INFORMATION Start(const char16_t* exe, const char16_t* args = nullptr) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::u16string line = args ? args : u"";
    EXPECT_TRUE(CreateProcessW(exe, args ? line.data() : nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    return pi;
}
void End(PROCESS_INFORMATION& pi) {
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

void Key(UINT vk, bool down = true, bool up = true) {
    if (down) wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, vk);
    if (up) wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, vk);
}

// The main window of the program started as `pid` (the top-level "Setting" window of the frame's
// class; a window of an earlier copy may still be listed while it goes away), once it is in front.
HWND Frame(DWORD pid) {
    HWND frame = nullptr;
    wmtest::WaitUntil([&] {
        std::vector<wce::wm::WindowRecord> all;
        if (!wce::wm::ListWindows(&all)) return false;
        for (const auto& w : all)
            if (w.depth == 0 && w.pid == pid && w.title == u"Setting" && w.cls.rfind(u"Afx", 0) == 0)
                frame = reinterpret_cast<HWND>(static_cast<uintptr_t>(w.hwnd));
        return frame != nullptr;
    }, 10000);
    // Made and shown: the program's start is over once its window is in front.
    if (frame && !wmtest::WaitUntil([&] { return ::GetForegroundWindow() == frame; }, 10000)) return nullptr;
    return frame;
}

// A page in front of the main window.
HWND Page(HWND frame) {
    HWND page = nullptr;
    wmtest::WaitUntil([&] {
        page = ::GetForegroundWindow();
        WCHAR title[32] = {};
        if (page) ::GetWindowTextW(page, title, 32);
        return page && page != frame && std::u16string(title) == u"Setting";
    }, 10000);
    return page;
}

// Dismisses the pop-up in front with its first button.
bool DismissPopUp() {
    HWND popup = nullptr;
    if (!wmtest::WaitUntil([&] { return (popup = ::FindWindowW(nullptr, u"Setting_Popup")) && ::IsWindowVisible(popup); },
                           10000))
        return false;
    ::PostMessageW(popup, WM_COMMAND, MAKEWPARAM(5001, 0), 0);
    return wmtest::WaitUntil([&] { return !::IsWindow(popup); }, 10000);
}

class Program : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        card = wce::DeviceRoot() + "/.system/cards/t";
        fs::create_directories(card);
        ASSERT_EQ(wce::MountVolume(u"SDMMC", card), static_cast<DWORD>(ERROR_SUCCESS));
        // The device's own folders, registry seeds and the build's development key for the trust check.
        const std::string emptyImage = wce::DeviceRoot() + "/../" + fs::path(wce::DeviceRoot()).filename().string() + "-image";
        fs::create_directories(emptyImage);
        std::string out;
        ASSERT_EQ(wmtest::RunDevicectl({"init", "--image", emptyImage}, &out), 0) << out;
        fs::remove_all(emptyImage);
        Install(HU_SETTING_EXE, kExe);
        Install(HU_TESTPROG, u"\\ResidentFlash\\netwisp\\Netwisp.EXE");
        wmtest::RegisterRecorder(u"ProgramWatch");
    }
    void SetUp() override {
        watch = wmtest::MakeWindow(u"ProgramWatch", u"watch", WS_POPUP, RECT{0, 0, 1, 1});
        wmtest::ClearLog();
    }
    void TearDown() override {
        ::DestroyWindow(watch);
        if (HWND frame = ::FindWindowW(nullptr, u"Setting")) ::PostMessageW(frame, WM_CLOSE, 0, 0);
        wmtest::WaitUntil([] { return ::FindWindowW(nullptr, u"Setting") == nullptr; }, 10000);
    }
    int Seen(UINT msg, WPARAM wp, LPARAM lp) {
        wmtest::Pump(100);
        int n = 0;
        for (const auto& s : wmtest::Log()) n += s.hwnd == watch && s.msg == msg && s.wp == wp && s.lp == lp;
        return n;
    }
    static std::string card;
    HWND watch = nullptr;
};
std::string Program::card;

// "network" starts the Wi-Fi manager and ends without a window; a normal start shows the menu, a
// second one only brings it forward; command 1013 starts the Wi-Fi manager again; a close key's
// release closes only after its press was seen by the menu.
TEST_F(Program, NetworkStartSecondStartAndCloseKeys) {
    PROCESS_INFORMATION net = Start(kExe, u"network");
    EXPECT_EQ(WaitForSingleObject(net.hProcess, 15000), WAIT_OBJECT_0);
    End(net);
    EXPECT_EQ(::FindWindowW(nullptr, u"Setting"), nullptr);
    EXPECT_TRUE(wmtest::WaitUntil([] { return Starts(u"Software\\LauncherTest\\Netwisp") == 1; }));
    EXPECT_TRUE(wmtest::WaitUntil([] { return ::FindWindowW(nullptr, u"Netwisp") != nullptr; }));

    PROCESS_INFORMATION first = Start(kExe);
    HWND frame = Frame(first.dwProcessId);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return Seen(WM_APP_ACTIVATE, APP_SETTING, STATE_ACTIVE) >= 1; }, 10000));
    PROCESS_INFORMATION second = Start(kExe, u"other words");
    EXPECT_EQ(WaitForSingleObject(second.hProcess, 15000), WAIT_OBJECT_0);
    End(second);
    EXPECT_TRUE(wmtest::WaitUntil([&] { return ::GetForegroundWindow() == frame; }));
    EXPECT_EQ(Frame(first.dwProcessId), frame);

    ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(1013, 0), 0);
    EXPECT_TRUE(wmtest::WaitUntil([] { return Starts(u"Software\\LauncherTest\\Netwisp") == 2; }));
    // The second copy notes its start and then brings the first forward: it must be gone before the
    // menu is put in front, or the close key below goes to the Wi-Fi manager.
    if (HANDLE copy = ::OpenProcess(SYNCHRONIZE, FALSE, Reg(u"Software\\LauncherTest\\Netwisp", u"Pid"))) {
        EXPECT_EQ(WaitForSingleObject(copy, wmtest::kWaitLimitMs), WAIT_OBJECT_0);
        CloseHandle(copy);
    }
    if (HWND n = ::FindWindowW(nullptr, u"Netwisp")) {
        ::PostMessageW(n, WM_CLOSE, 0, 0);
        EXPECT_TRUE(wmtest::WaitUntil([&] { return !::IsWindow(n); }));
    }
    ASSERT_TRUE(wmtest::WaitUntil([&] {
        ::SetForegroundWindow(frame);
        return ::GetForegroundWindow() == frame;
    })) << "foreground " << ::GetForegroundWindow();

    // A release without its press (a page closed on the press) ends nothing.
    const int ignored = LogCount("released without its press");
    Key(209, false, true);
    EXPECT_TRUE(wmtest::WaitUntil([&] { return LogCount("released without its press") == ignored + 1; }));
    EXPECT_TRUE(::IsWindow(frame));
    Key(209);
    EXPECT_EQ(WaitForSingleObject(first.hProcess, 15000), WAIT_OBJECT_0);
    End(first);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return Seen(WM_APP_STATE, APP_SETTING, STATE_END) == 1; }));
}

// The factory reset runs only for the update program the trust check started: not for devicectl,
// not for another program, not for the updater's file without its window, not for a "VxUpdate"
// window of another file, not for the updater's file started as it is (signed or not: any program
// could have put it there), not for another program's bytes started under its name; only for the
// updater started from the bytes the trust check read.
TEST_F(Program, FactoryResetOnlyForTheUpdateProgram) {
    PROCESS_INFORMATION pi = Start(kExe);
    HWND frame = Frame(pi.dwProcessId);
    ASSERT_NE(frame, nullptr);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, u"Autorun", 3, TRUE);
    int refused = LogCount("factory reset refused");

    std::string out;
    EXPECT_EQ(wmtest::RunDevicectl({"post", "Setting", "1525", "0", "0"}, &out), 0) << out;
    EXPECT_TRUE(wmtest::WaitUntil([&] { return LogCount("factory reset refused") == refused + 1; }));
    ::PostMessageW(frame, WM_UPDATE_REQ_FACTORY_RESET, 0, 0);
    EXPECT_TRUE(wmtest::WaitUntil([&] { return LogCount("factory reset refused") == refused + 2; }));

    Install(HU_STUB_UPDATER, u"\\SDMMC\\DeviceUpdate.exe");
    Install(HU_STUB_UPDATER, u"\\SDMMC\\Other.exe");
    Install(HU_STUB_UPDATER, u"\\VxUpdate.exe");
    {
        std::ofstream(Host(u"\\VxUpdate.exe"), std::ios::app) << "changed";  // no longer the card's file
    }
    fs::remove(card + "/DeviceUpdate.exe.sig");
    struct Case {
        const char16_t* exe;
        const char16_t* args;
        const char16_t* window;
        bool signCard;
    } refusedCases[] = {{u"\\SDMMC\\DeviceUpdate.exe", u"-nowindow -post", u"StubUpdater", true},
                        {u"\\SDMMC\\Other.exe", u"-post", u"VxUpdate", true},
                        {u"\\VxUpdate.exe", u"-post", u"VxUpdate", true},
                        {u"\\SDMMC\\DeviceUpdate.exe", u"-post", u"VxUpdate", false},
                        {u"\\SDMMC\\DeviceUpdate.exe", u"-post", u"VxUpdate", true}};
    for (const Case& c : refusedCases) {
        fs::remove(card + "/DeviceUpdate.exe.sig");
        if (c.signCard) ASSERT_EQ(wmtest::RunDevicectl({"sign", card + "/DeviceUpdate.exe"}, &out), 0) << out;
        PROCESS_INFORMATION stub = Start(c.exe, c.args);
        EXPECT_TRUE(wmtest::WaitUntil([&] { return LogCount("factory reset refused") == refused + 3; }, 15000))
            << wce::ToUtf8(c.exe);
        ++refused;
        if (HWND w = ::FindWindowW(nullptr, c.window)) ::PostMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(stub.hProcess, 15000), WAIT_OBJECT_0);
        End(stub);
    }
    EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 3u);

    // Another program's bytes started from a sealed image under the card updater's name, while the
    // card holds the signed updater: known by that name, but not the program the signature is for.
    ASSERT_EQ(wmtest::RunDevicectl({"sign", card + "/DeviceUpdate.exe"}, &out), 0) << out;
    {
        std::ifstream in(HU_STUB_UPDATER, std::ios::binary);
        const std::string bytes = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) + "other";
        const int fd = ::memfd_create("impostor", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);
        const int image = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(image, 0);
        HANDLE impostor = nullptr;
        const DWORD started = wce::StartProgramImage(image, u"\\SDMMC\\DeviceUpdate.exe", u"-post", &impostor, nullptr);
        ::close(image);
        ASSERT_EQ(started, static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_TRUE(wmtest::WaitUntil([&] { return LogCount("factory reset refused") == refused + 3; }, 15000)) << Log();
        ++refused;
        if (HWND w = ::FindWindowW(nullptr, u"VxUpdate")) ::PostMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(impostor, 15000), WAIT_OBJECT_0);
        if (WaitForSingleObject(impostor, 0) != WAIT_OBJECT_0) TerminateProcess(impostor, 1);
        CloseHandle(impostor);
    }
    EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 3u);

    ASSERT_EQ(wmtest::RunDevicectl({"sign", "\\SDMMC\\DeviceUpdate.exe"}, &out), 0) << out;
    PROCESS_INFORMATION updater{};
    ASSERT_TRUE(wce::StartTrustedCardProgram(u"\\SDMMC\\DeviceUpdate.exe", u"-post", &updater.hProcess));
    EXPECT_TRUE(wmtest::WaitUntil([] { return Reg(kKeySetting, u"Autorun") == 0; }, 15000));
    EXPECT_TRUE(wmtest::WaitUntil([] { return Reg(kKeyRemocon, u"F1") == 195; }, 15000));
    if (HWND w = ::FindWindowW(nullptr, u"VxUpdate")) ::PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(updater.hProcess, 15000), WAIT_OBJECT_0);
    CloseHandle(updater.hProcess);
    ::PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0);
    End(pi);
}

// The initialisation's run button counts only when pressed in the program itself.
TEST_F(Program, InitialisationNotRunFromOutside) {
    PROCESS_INFORMATION pi = Start(kExe);
    HWND frame = Frame(pi.dwProcessId);
    ASSERT_NE(frame, nullptr);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, u"Autorun", 2, TRUE);
    ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(1020, 0), 0);
    HWND page = Page(frame);
    ASSERT_NE(page, nullptr);
    ::PostMessageW(page, WM_COMMAND, MAKEWPARAM(1082, 0), 0);
    ::PostMessageW(page, WM_COMMAND, MAKEWPARAM(1083, 0), 0);
    EXPECT_TRUE(wmtest::WaitUntil([] { return LogCount("initialisation asked by process") == 1; }))
        << Log();
    EXPECT_EQ(::FindWindowW(nullptr, u"Setting_Popup"), nullptr);
    EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 2u);
    Key(209);
    EXPECT_TRUE(wmtest::WaitUntil([&] { return ::GetForegroundWindow() == frame; }));
    ::PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0);
    End(pi);
}

// The card's update program: unsigned, the menu says the file is missing and nothing starts;
// signed, the upgrade page starts it and closes once it announces itself.
TEST_F(Program, UpgradeStartsOnlyASignedUpdater) {
    fs::remove(card + "/DeviceUpdate.exe.sig");
    Install(HU_STUB_UPDATER, u"\\SDMMC\\DeviceUpdate.exe");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\SettingTest");
    PROCESS_INFORMATION pi = Start(kExe);
    HWND frame = Frame(pi.dwProcessId);
    ASSERT_NE(frame, nullptr);
    ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(1021, 0), 0);
    EXPECT_TRUE(DismissPopUp()) << "no notice for an unsigned updater; the program's log:\n" << Log();
    EXPECT_EQ(Starts(u"Software\\SettingTest\\DeviceUpdate"), 0u);

    std::string out;
    ASSERT_EQ(wmtest::RunDevicectl({"sign", card + "/DeviceUpdate.exe"}, &out), 0) << out;
    ::SetForegroundWindow(frame);
    ASSERT_TRUE(wmtest::WaitUntil([&] { return ::GetForegroundWindow() == frame; }));
    ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(1021, 0), 0);
    HWND page = Page(frame);
    ASSERT_NE(page, nullptr);
    ::PostMessageW(page, WM_COMMAND, MAKEWPARAM(1112, 0), 0);
    EXPECT_TRUE(wmtest::WaitUntil([] { return Starts(u"Software\\SettingTest\\DeviceUpdate") == 1; }, 15000));
    EXPECT_TRUE(wmtest::WaitUntil([&] { return !::IsWindow(page); }, 15000)) << "the page stayed after 1322";
    if (HWND w = ::FindWindowW(nullptr, u"VxUpdate")) ::PostMessageW(w, WM_CLOSE, 0, 0);
    wmtest::WaitUntil([] { return ::FindWindowW(nullptr, u"VxUpdate") == nullptr; }, 10000);

    // The remote-control page: refused while the navigation program runs, opened otherwise.
    HWND tarvo = wmtest::MakeWindow(u"ProgramWatch", u"Tarvo", WS_POPUP, RECT{0, 0, 1, 1});
    ::SetForegroundWindow(frame);
    ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(1014, 0), 0);
    EXPECT_TRUE(DismissPopUp());
    ::DestroyWindow(tarvo);
    ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(1014, 0), 0);
    HWND remote = Page(frame);
    EXPECT_NE(remote, nullptr);
    Key(209);
    EXPECT_TRUE(wmtest::WaitUntil([&] { return ::GetForegroundWindow() == frame; }));
    ::PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0);
    End(pi);
}

}  // namespace
