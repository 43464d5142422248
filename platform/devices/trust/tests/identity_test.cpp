// Who a running program is, as the device knows it, probed as a program that wants another's name
// would: a signed card program started from the bytes the trust check read is known by the path it
// was signed for, also when relocated into the object store; the same file started from the card, a
// copy of it in the object store, an unsigned image started as the card path, and the signed bytes in
// an unsealed image are all unchecked, and no check of a sender or a process takes them for the
// program whose path they use. Installed programs keep their path.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/identity.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/devices/trust/tests/test_keys.h"
#include "platform/devices/trust/trust.h"
#include "platform/windowing/system.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr UINT kProbe = WM_APP + 0x51;
constexpr char16_t kUpdater[] = u"\\SDMMC\\DeviceUpdate.exe";

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Posts the probe (wParam: args[0]) to the test's window as itself, notes the name it knows itself
// by, and waits to be ended.
HU_CHILD(probe) {
    WCHAR self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::ofstream(wce::DeviceRoot() + "/known-as-" + args.at(0)) << wce::ToUtf8(self);
    HWND test = FindWindowW(nullptr, u"IdentityProbe");
    if (!test || !PostMessageW(test, kProbe, std::stoul(args.at(0)), 0)) return 2;
    for (;;) ::pause();
}

struct Heard {
    DWORD pid = 0;
    std::u16string identity;
    bool runsUpdater = false;
};

class Identity : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        wmtest::RegisterRecorder(u"IdentityRec");
    }
    void SetUp() override {
        card_ = wce::DeviceRoot() + "/.system/cards/sdmmc";
        fs::create_directories(card_);
        if (wce::MountedVolumes().empty()) {
            ASSERT_EQ(wce::MountVolume(u"SDMMC", card_), ERROR_SUCCESS);
        }
        std::string fp;
        ASSERT_EQ(wce::AddTrustedKey(key_.pub, &fp), ERROR_SUCCESS);
        // The card's updater: this test program, signed for the updater's path.
        self_ = ReadFile("/proc/self/exe");
        ASSERT_FALSE(self_.empty());
        Put(card_ + "/DeviceUpdate.exe", self_);
        ASSERT_EQ(wce::SignHostFile(key_.priv, card_ + "/DeviceUpdate.exe", kUpdater), ERROR_SUCCESS);
        window_ = wmtest::MakeWindow(u"IdentityRec", u"IdentityProbe", WS_POPUP, RECT{0, 0, 1, 1});
        ASSERT_NE(window_, nullptr);
        wmtest::OnMessage(kProbe, [this](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
            heard_[static_cast<int>(wp)] = {wce::GetMessageSenderProcessId(), wce::GetMessageSenderImagePath(),
                                            wce::MessageSenderRunsProgram(kUpdater)};
            return 0;
        });
    }
    void TearDown() override {
        wmtest::ClearHandlers();
        DestroyWindow(window_);
    }
    static void Put(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path + ".new", std::ios::binary | std::ios::trunc) << bytes;
        fs::permissions(path + ".new", fs::perms::owner_all, fs::perm_options::add);
        fs::rename(path + ".new", path);
    }
    // Waits for the probe of case `n`; what the receiver heard then.
    bool Hear(int n, Heard* out) {
        if (!wmtest::PumpUntil([&] { return heard_.count(n) != 0; })) return false;
        *out = heard_[n];
        return true;
    }
    static std::string KnownAs(int n) { return ReadFile(wce::DeviceRoot() + "/known-as-" + std::to_string(n)); }

    std::string card_, self_;
    trusttest::KeyPair key_ = trusttest::MakeKey();
    HWND window_ = nullptr;
    std::map<int, Heard> heard_;
};

// A read-only private image of `bytes` named `name`, sealed against every change as the trust check
// makes it (or, with `seal` false, not: a program that can start one is asked to keep it unchanged).
int SealedImage(const std::string& name, const std::string& bytes, bool seal = true) {
    int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
    if (seal) ::fcntl(fd, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    int ro = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return ro;
}

TEST_F(Identity, OnlyTheCheckedBytesAreKnownAsTheSignedProgram) {
    const std::u16string signedForm = wce::FromUtf8(wce::SignedPathForm(kUpdater));
    const std::u16string unchecked(wce::kUncheckedMark);
    struct Case {
        const char* what;
        std::function<int(int n)> start;  // the started process's id, 0 when it did not start
        std::u16string identity;          // as the device knows it
        bool runsUpdater;
        std::string knownAs;  // what it knows itself by
    };
    std::vector<HANDLE> handles;
    std::vector<int> spawned;
    auto line = [](int n) { return u"--child probe " + wce::FromUtf8(std::to_string(n)); };
    auto track = [&](HANDLE h, DWORD pid) {
        handles.push_back(h);
        return static_cast<int>(pid);
    };
    Case cases[] = {
        {"the trust check's start", [&](int n) {
             HANDLE h = nullptr;
             DWORD pid = 0;
             return wce::StartTrustedCardProgram(kUpdater, line(n).c_str(), &h, &pid) ? track(h, pid) : 0;
         }, signedForm, true, "\\SDMMC\\DeviceUpdate.exe"},
        {"the checked bytes relocated into the object store", [&](int n) {
             wce::CheckedCardProgram checked = wce::CheckCardProgram(kUpdater);
             if (!checked || !wce::CopyCheckedCardProgram(checked, u"\\VxUpdate.exe")) return 0;
             HANDLE h = nullptr;
             DWORD pid = 0;
             return wce::StartCheckedCardProgram(checked, line(n).c_str(), &h, &pid, u"\\VxUpdate.exe") ? track(h, pid) : 0;
         }, signedForm, true, "\\VxUpdate.exe"},
        {"the signed file started from the card as it is", [&](int n) {
             std::u16string l = line(n);
             PROCESS_INFORMATION pi{};
             if (!CreateProcessW(kUpdater, l.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) return 0;
             CloseHandle(pi.hThread);
             return track(pi.hProcess, pi.dwProcessId);
         }, unchecked + u"\\SDMMC\\DeviceUpdate.exe", false, "\\SDMMC\\DeviceUpdate.exe"},
        {"a copy in the object store started from its file", [&](int n) {
             Put(wce::DeviceRoot() + "/VxUpdate.exe", self_);
             std::u16string l = line(n);
             PROCESS_INFORMATION pi{};
             if (!CreateProcessW(u"\\VxUpdate.exe", l.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
                 return 0;
             CloseHandle(pi.hThread);
             return track(pi.hProcess, pi.dwProcessId);
         }, unchecked + u"\\VxUpdate.exe", false, "\\VxUpdate.exe"},
        {"other bytes sealed under the signed name and started as the card's updater", [&](int n) {
             const int image = SealedImage(wce::SignedPathForm(kUpdater), self_ + "other bytes");
             HANDLE h = nullptr;
             DWORD pid = 0;
             const DWORD err = wce::StartProgramImage(image, kUpdater, line(n), &h, &pid);
             ::close(image);
             return err == ERROR_SUCCESS ? track(h, pid) : 0;
         }, unchecked + kUpdater, false, "\\SDMMC\\DeviceUpdate.exe"},
        {"the signed bytes in an image that is not sealed", [&](int n) {
             const int image = SealedImage(wce::SignedPathForm(kUpdater), self_, false);
             const std::string exec = "/proc/self/fd/" + std::to_string(image);
             std::string a0 = "\\SDMMC\\DeviceUpdate.exe", a1 = wce::ToUtf8(line(n));
             char* argv[] = {a0.data(), a1.data(), nullptr};
             pid_t pid = 0;
             const int rc = ::posix_spawn(&pid, exec.c_str(), nullptr, nullptr, argv, environ);
             ::close(image);
             if (rc != 0) return 0;
             spawned.push_back(pid);
             return static_cast<int>(pid);
         }, unchecked + u"\\SDMMC\\DeviceUpdate.exe", false, "\\SDMMC\\DeviceUpdate.exe"},
        {"an installed program", [&](int n) {
             Put(wce::DeviceRoot() + "/ResidentFlash/Probe/Probe.exe", self_);
             std::u16string l = line(n);
             PROCESS_INFORMATION pi{};
             if (!CreateProcessW(u"\\ResidentFlash\\Probe\\Probe.exe", l.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, nullptr, &pi))
                 return 0;
             CloseHandle(pi.hThread);
             return track(pi.hProcess, pi.dwProcessId);
         }, u"\\ResidentFlash\\Probe\\Probe.exe", false, "\\ResidentFlash\\Probe\\Probe.exe"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int pid = c.start(n);
        ASSERT_GT(pid, 0) << GetLastError();
        Heard heard;
        ASSERT_TRUE(Hear(n, &heard));
        EXPECT_EQ(static_cast<int>(heard.pid), pid);
        EXPECT_EQ(wce::ToUtf8(heard.identity), wce::ToUtf8(c.identity));
        EXPECT_EQ(heard.runsUpdater, c.runsUpdater);
        EXPECT_EQ(wce::ProcessRunsProgram(static_cast<DWORD>(pid), kUpdater), c.runsUpdater);
        EXPECT_EQ(wce::ToUtf8(wce::ProgramIdentityOf("/proc/" + std::to_string(pid) + "/exe")), wce::ToUtf8(c.identity));
        // Whatever it is known as, no program is taken for the object store's updater by that path.
        EXPECT_FALSE(wce::ProcessRunsProgram(static_cast<DWORD>(pid), u"\\VxUpdate.exe"));
        EXPECT_EQ(KnownAs(n), c.knownAs);
        ++n;
    }
    // The installed program is known by its path.
    EXPECT_TRUE(wce::ProcessRunsProgram(static_cast<DWORD>(heard_[n - 1].pid), u"\\residentflash\\PROBE\\probe.exe"));
    for (HANDLE h : handles) {
        TerminateProcess(h, 1);
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
    for (int pid : spawned) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

TEST_F(Identity, ASignedImageIsNoLongerThatProgramWhenTheDeviceStopsTrustingItsKey) {
    // The check is of the image against the trusted keys: a key taken away takes the name with it
    // for programs started afterwards.
    HANDLE h = nullptr;
    DWORD pid = 0;
    ASSERT_TRUE(wce::StartTrustedCardProgram(kUpdater, u"--child probe 0", &h, &pid));
    Heard heard;
    ASSERT_TRUE(Hear(0, &heard));
    EXPECT_TRUE(heard.runsUpdater);
    TerminateProcess(h, 1);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);

    wce::CheckedCardProgram checked = wce::CheckCardProgram(kUpdater);
    ASSERT_TRUE(checked);
    fs::remove_all(wce::TrustedKeysDir());
    ASSERT_TRUE(wce::StartCheckedCardProgram(checked, u"--child probe 1", &h, &pid));
    ASSERT_TRUE(Hear(1, &heard));
    EXPECT_FALSE(heard.runsUpdater);
    EXPECT_EQ(heard.identity.rfind(wce::kUncheckedMark, 0), 0u);
    TerminateProcess(h, 1);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
}

TEST(IdentityForm, InstalledPathsAndTheUncheckedMarkNeverMatchAnotherProgram) {
    struct Case {
        const char16_t* identity;
        const char16_t* program;
        bool same;
    } cases[] = {
        {u"\\ResidentFlash\\Launcher\\Launcher.exe", u"\\residentflash\\launcher\\LAUNCHER.EXE", true},
        {u"\\ResidentFlash\\Launcher\\Launcher.exe", u"ResidentFlash//Launcher\\Launcher.exe", true},
        {u"\\sdmmc\\deviceupdate.exe", u"\\SDMMC\\DeviceUpdate.exe", true},
        {u"unchecked:\\SDMMC\\DeviceUpdate.exe", u"\\SDMMC\\DeviceUpdate.exe", false},
        {u"unchecked:\\VxUpdate.exe", u"\\VxUpdate.exe", false},
        {u"unchecked:\\VxUpdate.exe", u"unchecked:\\VxUpdate.exe", false},
        {u"\\sdmmc\\deviceupdate.exe", u"\\SDMMC\\Tools\\DeviceUpdate.exe", false},
        {u"", u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wce::IdentityIsProgram(c.identity, c.program), c.same) << wce::ToUtf8(c.identity) << " / " << wce::ToUtf8(c.program);
    EXPECT_TRUE(wce::IsInstalledProgramPath(u"\\ResidentFlash\\Setting\\Setting.exe"));
    EXPECT_TRUE(wce::IsInstalledProgramPath(u"residentflash\\x.exe"));
    EXPECT_FALSE(wce::IsInstalledProgramPath(u"\\ResidentFlash"));
    EXPECT_FALSE(wce::IsInstalledProgramPath(u"\\SDMMC\\ResidentFlash\\x.exe"));
    EXPECT_FALSE(wce::IsInstalledProgramPath(u"\\DataFlash\\x.exe"));
    EXPECT_FALSE(wce::IsInstalledProgramPath(u"\\VxUpdate.exe"));
}

}  // namespace
