// Program start, exit codes, termination, process snapshots, command lines and modules.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "tests/support/child.h"

namespace fs = std::filesystem;

namespace {

// Child started through CreateProcessW: reports its command line and module path in a file.
HU_CHILD(report) {
    wce::ProcessStartup();
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::ofstream out(wce::DeviceRoot() + "/report.txt");
    out << wce::ToUtf8(GetCommandLineW()) << "\n" << wce::ToUtf8(path) << "\n";
    return args.empty() ? 0 : std::stoi(args[0]);
}

// Child that waits for its named event, then exits 5.
HU_CHILD(wait_then_exit) {
    wce::ProcessStartup();
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, u"EVT_CHILD_GO");
    WaitForSingleObject(ev, 20000);
    return 5;
}

// Child that reports its session, its process group and (asked to) whether its standard input is at
// its end.
HU_CHILD(report_groups) {
    wce::ProcessStartup();
    char c;
    const bool inputAtEnd = !args.empty() && ::read(0, &c, 1) == 0;
    std::ofstream out(wce::DeviceRoot() + "/groups.txt");
    out << ::getsid(0) << " " << ::getpgid(0) << " " << ::getpid() << " " << inputAtEnd << "\n";
    return 0;
}

class ProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::create_directories(wce::DeviceRoot() + "/ResidentFlash/Test");
        fs::copy_file("/proc/self/exe", wce::DeviceRoot() + "/ResidentFlash/Test/Child.exe",
                      fs::copy_options::overwrite_existing);
        std::ofstream(wce::DeviceRoot() + "/ResidentFlash/Test/notes.exe") << "not a program";
    }
};

TEST_F(ProcessTest, StartFailuresGiveTheDevicesErrors) {
    struct Case {
        const char16_t* path;
        DWORD error;
    } cases[] = {
        {u"\\ResidentFlash\\Test\\Missing.exe", ERROR_FILE_NOT_FOUND},
        {u"\\ResidentFlash\\Nowhere\\Missing.exe", ERROR_PATH_NOT_FOUND},
        {u"\\ResidentFlash\\Test\\notes.exe", ERROR_BAD_EXE_FORMAT},
        {u"\\ResidentFlash\\..\\..\\bin\\sh", ERROR_ACCESS_DENIED},
    };
    for (auto& c : cases) {
        PROCESS_INFORMATION pi{};
        EXPECT_FALSE(CreateProcessW(c.path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
            << wce::ToUtf8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << wce::ToUtf8(c.path);
    }
}

TEST_F(ProcessTest, ChildSeesItsCommandLineAndDevicePathAndExitCode) {
    std::u16string cmd = u"--child report 7";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"\\RESIDENTFLASH\\test\\child.exe", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 7u);
    std::ifstream in(wce::DeviceRoot() + "/report.txt");
    std::string line, path;
    std::getline(in, line);
    std::getline(in, path);
    EXPECT_EQ(line, "--child report 7");
    EXPECT_EQ(path, "\\ResidentFlash\\Test\\Child.exe");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// A detached program leaves the terminal's job control (a group of its own, no input from it) but
// not its starter's session: where the kernel shares the processors between sessions, a session
// per program let a loaded machine leave the device's programs runnable for a minute unrun.
TEST_F(ProcessTest, ADetachedProgramLeadsAGroupOfItsOwnInItsStartersSession) {
    for (const DWORD flags : {0u, DETACHED_PROCESS}) {
        SCOPED_TRACE(flags);
        fs::remove(wce::DeviceRoot() + "/groups.txt");
        std::u16string cmd = flags == DETACHED_PROCESS ? u"--child report_groups input" : u"--child report_groups";
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(u"\\ResidentFlash\\Test\\Child.exe", cmd.data(), nullptr, nullptr, FALSE, flags,
                                   nullptr, nullptr, nullptr, &pi));
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        long sid = 0, pgid = 0, pid = 0;
        int inputAtEnd = 0;
        std::ifstream in(wce::DeviceRoot() + "/groups.txt");
        ASSERT_TRUE(in >> sid >> pgid >> pid >> inputAtEnd);
        EXPECT_EQ(sid, ::getsid(0));
        if (flags == DETACHED_PROCESS) {
            EXPECT_EQ(pgid, pid);
            EXPECT_EQ(inputAtEnd, 1);
        } else {
            EXPECT_EQ(pgid, ::getpgid(0));
        }
    }
}

TEST_F(ProcessTest, SnapshotListsRunningProgramAndTerminateEndsIt) {
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = u"Open";
    sei.lpFile = u"\\ResidentFlash\\Test\\Child.exe";
    sei.lpParameters = u"--child wait_then_exit";
    ASSERT_TRUE(ShellExecuteExW(&sei));
    ASSERT_NE(sei.hProcess, nullptr);
    DWORD pid = GetProcessId(sei.hProcess);

    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    bool found = false;
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
        if (pe.th32ProcessID == pid) {
            found = true;
            EXPECT_EQ(std::u16string(pe.szExeFile), u"Child.exe");
        }
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(found);
    CloseToolhelp32Snapshot(snap);

    HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(TerminateProcess(opened, 0));
    EXPECT_EQ(WaitForSingleObject(sei.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(sei.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(opened);
    CloseHandle(sei.hProcess);
}

TEST_F(ProcessTest, ShellExecuteRefusesOtherVerbsAndDocuments) {
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.lpVerb = u"print";
    sei.lpFile = u"\\ResidentFlash\\Test\\Child.exe";
    EXPECT_FALSE(ShellExecuteExW(&sei));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
    sei.lpVerb = nullptr;
    sei.lpFile = u"\\ResidentFlash\\Test\\report.txt";
    EXPECT_FALSE(ShellExecuteExW(&sei));
}

TEST_F(ProcessTest, LibrariesLoadFromDevicePaths) {
    fs::create_directories(wce::DeviceRoot() + "/Windows");
    fs::copy_file(HU_TEST_MODULE, wce::DeviceRoot() + "/Windows/Playcore.dll", fs::copy_options::overwrite_existing);
    HMODULE m = LoadLibraryW(u"Playcore.dll");  // found through the library search
    ASSERT_NE(m, nullptr);
    auto fn = reinterpret_cast<int (*)()>(GetProcAddressW(m, u"HuModuleAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(GetProcAddressW(m, u"NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    WCHAR path[MAX_PATH];
    EXPECT_GT(GetModuleFileNameW(m, path, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(path), u"\\Windows\\Playcore.dll");
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(LoadLibraryW(u"\\Windows\\Missing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    // Numbered entry points of the layer itself.
    wce::RegisterCoreOrdinal(487, reinterpret_cast<FARPROC>(&GetCommandLineW));
    HMODULE core = LoadLibraryW(u"coredll.dll");
    EXPECT_EQ(GetProcAddressW(core, reinterpret_cast<LPCWSTR>(487)), reinterpret_cast<FARPROC>(&GetCommandLineW));
    FreeLibrary(core);
}


// How a child ended, as the table tells those who watch it (the host restarts a resident program that
// was killed, not one that ended by itself): its own exit and TerminateProcess are ends, a signal from
// outside is a death, even once its parent has reaped it.
TEST_F(ProcessTest, TheTableTellsAKillFromAnEnd) {
    enum class How { Exit, Terminate, Kill };
    struct Case {
        How how;
        DWORD code;
        bool killed;
    } cases[] = {{How::Exit, 5, false}, {How::Terminate, 3, false}, {How::Kill, 128 + SIGKILL, true}};
    for (const auto& c : cases) {
        HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"EVT_CHILD_GO");
        std::u16string cmd = u"--child wait_then_exit";
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(u"\\ResidentFlash\\Test\\Child.exe", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, nullptr, &pi));
        const int pid = static_cast<int>(pi.dwProcessId);
        const std::uint64_t start = wce::kernel::ProcessStartTime(pid);
        if (c.how == How::Exit) SetEvent(go);
        if (c.how == How::Terminate) {
            EXPECT_TRUE(TerminateProcess(pi.hProcess, 3));
        }
        if (c.how == How::Kill) ::kill(pid, SIGKILL);
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
        // The parent's reaper marks it; the wait may have seen the death first.
        wce::kernel::ProcessEntry e;
        while (!(wce::kernel::FindProcess(pid, start, &e) && e.exited)) usleep(10000);
        EXPECT_EQ(e.exitCode, c.code) << static_cast<int>(c.how);
        EXPECT_EQ(e.killed, c.killed) << static_cast<int>(c.how);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        ResetEvent(go);
        CloseHandle(go);
    }
}

}  // namespace
