// The device's shared state against programs that use it up or leave it behind, and files that are
// not what they seem: a file the root shares with the build's image and other roots is copied before
// any write; a FIFO on the card makes nothing wait; file shares of programs that ended are freed;
// one program cannot take every kernel object; a stopped root leaves no region behind and a new root
// at the same place never takes over the old one's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/kernel.h"
#include "platform/core/kernel_region.h"
#include "platform/core/process.h"
#include "platform/core/stdio_dev.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "tests/support/as_program.h"
#include "tests/support/child.h"

namespace fs = std::filesystem;

namespace {

std::string Host(const std::string& rel) { return wce::DeviceRoot() + rel; }

std::string ReadHost(const std::string& host) {
    std::ifstream f(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteHost(const std::string& host, const std::string& data) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << data;
}

bool WaitFor(const std::function<bool()>& pred, int ms = 120000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The child's exit status, or -1 when it did not end in time (it is killed then).
int WaitChild(hu::ChildProcess& c, int ms = 120000) {
    int status = -1;
    std::thread t([&] { status = c.Wait(); });
    if (!WaitFor([&] { return status != -1; }, ms)) {
        c.Kill();
        t.join();
        return -1;
    }
    t.join();
    return status;
}

bool Exists(const std::string& host) { return ::access(host.c_str(), F_OK) == 0; }

}  // namespace

// ---- a file shared with the build's image ----

TEST(SharedImage, EveryWritingPathGivesTheRootItsOwnCopy) {
    // As `devicectl init` leaves it: one inode in the image, in this root and in a second root.
    const std::string image = Host("/.system/image/Shared.exe"), other = Host("/.system/other/Shared.exe");
    const std::string mine = Host("/ResidentFlash/Shared.exe");
    struct Row {
        const char* how;
        std::function<bool()> write;
        std::string expect;  // this root's file afterwards
    } rows[] = {
        {"CreateFileW for writing", [] {
             HANDLE h = CreateFileW(u"\\ResidentFlash\\Shared.exe", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             DWORD n = 0;
             bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, "X", 1, &n, nullptr);
             CloseHandle(h);
             return ok;
         }, "Xriginal"},
        {"CreateFileW truncating", [] {
             HANDLE h = CreateFileW(u"\\ResidentFlash\\Shared.exe", GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
             CloseHandle(h);
             return h != INVALID_HANDLE_VALUE;
         }, ""},
        {"_wfopen r+b", [] {
             FILE* f = _wfopen(u"\\ResidentFlash\\Shared.exe", u"r+b");
             if (!f) return false;
             std::fputc('X', f);
             return std::fclose(f) == 0;
         }, "Xriginal"},
        {"_wfopen wb", [] {
             FILE* f = _wfopen(u"\\ResidentFlash\\Shared.exe", u"wb");
             if (!f) return false;
             std::fputs("new", f);
             return std::fclose(f) == 0;
         }, "new"},
        {"_wfopen ab", [] {
             FILE* f = _wfopen(u"\\ResidentFlash\\Shared.exe", u"ab");
             if (!f) return false;
             std::fputs("+", f);
             return std::fclose(f) == 0;
         }, "original+"},
        {"_wfopen w+", [] {
             FILE* f = _wfopen(u"\\ResidentFlash\\Shared.exe", u"w+");
             return f && std::fclose(f) == 0;
         }, ""},
        {"SetFileAttributesW", [] { return SetFileAttributesW(u"\\ResidentFlash\\Shared.exe", FILE_ATTRIBUTE_READONLY) != 0; },
         "original"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.how);
        for (const std::string& p : {image, other, mine}) {
            if (Exists(p)) ::chmod(p.c_str(), 0644);
            fs::remove(p);
        }
        WriteHost(image, "original");
        fs::create_directories(fs::path(other).parent_path());
        fs::create_directories(fs::path(mine).parent_path());
        ASSERT_EQ(::link(image.c_str(), other.c_str()), 0);
        ASSERT_EQ(::link(image.c_str(), mine.c_str()), 0);
        ASSERT_TRUE(r.write());
        EXPECT_EQ(ReadHost(mine), r.expect);
        EXPECT_EQ(ReadHost(image), "original");
        EXPECT_EQ(ReadHost(other), "original");
        struct stat st {};
        ASSERT_EQ(::stat(image.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0222, 0222u & 0644u) << "the image's file lost its write permission";
        EXPECT_EQ(st.st_nlink, 2u) << "this root still shares the image's file";
    }
    // The sharing rules hold on the shared file: held without write sharing, it is not written.
    for (const std::string& p : {image, other, mine}) {
        if (Exists(p)) ::chmod(p.c_str(), 0644);
        fs::remove(p);
    }
    WriteHost(image, "original");
    ASSERT_EQ(::link(image.c_str(), mine.c_str()), 0);
    HANDLE held = CreateFileW(u"\\ResidentFlash\\Shared.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(_wfopen(u"\\ResidentFlash\\Shared.exe", u"r+b"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    EXPECT_EQ(ReadHost(image), "original");
}

// A child's report to the test, whole or not at all: written beside its place and renamed there, so
// the test never reads it half written.
void Report(const std::string& path, const std::string& text) {
    std::ofstream(path + ".part") << text;
    std::filesystem::rename(path + ".part", path);
}

// ---- a FIFO where a file should be ----

// Opens the FIFO every way a program opens a card file; exit 0 when each is refused at once.
HU_CHILD(open_fifo) {
    const char16_t* path = u"\\Card\\TRIP\\TRIP.exe";
    if (CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr) != INVALID_HANDLE_VALUE) return 10;
    if (GetLastError() != ERROR_ACCESS_DENIED) return 11;
    if (CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr) != INVALID_HANDLE_VALUE) return 12;
    if (_wfopen(path, u"rb") || _wfopen(path, u"ab")) return 13;
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return 14;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 15;
    return 0;
}

TEST(CardFiles, AFifoIsNoFileAndNothingWaitsOnIt) {
    fs::create_directories(Host("/Card/TRIP"));
    ASSERT_EQ(::mkfifo(Host("/Card/TRIP/TRIP.exe").c_str(), 0644), 0);
    // In a child: a call that waits on the FIFO would wait for ever.
    auto c = hu::StartChild("open_fifo");
    EXPECT_EQ(WaitChild(c), 0);
    fs::remove(Host("/Card/TRIP/TRIP.exe"));
}

// ---- file shares ----

// Opens files until it may open no more (the device's table, or its program's share of it) and
// writes how many it opened to <root>/hoard/<tag>. Then as args[0] says: "end" (normally, its files
// still open), "kill" (by SIGKILL), "try" (ends), or "hold" (keeps them until killed; with a third
// word "copy" it first starts a copy of itself under another card name, which tries the same and
// reports as "copy").
HU_CHILD(hoard_files) {
    const std::string how = args.at(0), tag = args.size() > 1 ? args[1] : "full";
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    fs::create_directories(wce::DeviceRoot() + "/hoard");
    std::vector<HANDLE> held;
    auto hoard = [&held] {
        for (;;) {
            std::u16string name = u"\\hoard\\f" + wce::FromUtf8(std::to_string(held.size() % 64)) + u".dat";
            HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_TOO_MANY_OPEN_FILES;
            held.push_back(h);
        }
    };
    if (!hoard()) return 10;
    Report(wce::DeviceRoot() + "/hoard/" + tag, std::to_string(held.size()));
    if (how == "kill") ::raise(SIGKILL);
    if (how != "hold") return 0;
    if (args.size() > 2 && args[2] == "copy") {
        // A copy of this program under another name, started by it (with the room to copy made and
        // taken again).
        for (int i = 0; i < 4; ++i) {
            CloseHandle(held.back());
            held.pop_back();
        }
        if (!CopyFileW(wce::SelfDevicePath().c_str(), u"\\SDMMC\\Hoard\\Copy.exe", FALSE)) return 11;
        if (!hoard()) return 13;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        WCHAR line[] = u"--child hoard_files try copy";
        if (!CreateProcessW(u"\\SDMMC\\Hoard\\Copy.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 12;
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    Report(wce::DeviceRoot() + "/hoard/holding", "1");
    for (;;) ::pause();
}

int Count(const std::string& host) { return Exists(host) ? std::atoi(ReadHost(host).c_str()) : -1; }

TEST(SharedTables, FileSharesOfAnEndedProgramAreFreed) {
    WriteHost(Host("/hoard/mine.dat"), "x");
    for (const char* how : {"end", "kill"}) {
        SCOPED_TRACE(how);
        fs::remove(Host("/hoard/full"));
        auto c = hu::StartChild("hoard_files", {how});
        EXPECT_EQ(WaitChild(c), std::string(how) == "kill" ? 128 + SIGKILL : 0);
        ASSERT_TRUE(Exists(Host("/hoard/full")));
        // Its entries go with it: this program opens a file of its own.
        HANDLE h = CreateFileW(u"\\hoard\\mine.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        EXPECT_LE(wce::kernel::FileSharesInUse(), 2);
        std::printf("file-share entries in use after a program holding %s ended: %d\n",
                    ReadHost(Host("/hoard/full")).c_str(), wce::kernel::FileSharesInUse());
        CloseHandle(h);
    }
}

TEST(SharedTables, AProgramAndTheCopiesItStartsHoldOneQuarterOfTheFileShares) {
    fs::create_directories(Host("/.system/cards/hoard-card"));
    ASSERT_EQ(wce::MountVolume(u"SDMMC", Host("/.system/cards/hoard-card")), 0u);
    fs::remove_all(Host("/hoard"));
    // A program from the card takes every file it may, then starts a copy of itself under another
    // name, which takes what it may in turn.
    PROCESS_INFORMATION hoarder = hu::StartAsProgram(u"\\SDMMC\\Hoard\\Hoard.exe", "--child hoard_files hold full copy");
    ASSERT_NE(hoarder.hProcess, nullptr);
    const bool holding = WaitFor([&] { return Exists(Host("/hoard/holding")) || WaitForSingleObject(hoarder.hProcess, 0) == WAIT_OBJECT_0; });
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(hoarder.hProcess, &code);
    EXPECT_TRUE(holding && code == STILL_ACTIVE) << "the hoarder ended with " << code;
    const int first = Count(Host("/hoard/full")), copy = Count(Host("/hoard/copy"));
    EXPECT_GE(first, wce::kernel::kShareQuotaPerProgram - 8);
    EXPECT_LE(first, wce::kernel::kShareQuotaPerProgram);
    EXPECT_EQ(copy, 0) << "the copy had a share of its own";
    EXPECT_NE(ReadHost(wce::SystemDir() + "/log/Hoard.log").find("ERROR_TOO_MANY_OPEN_FILES"), std::string::npos);
    // The rest of the table is still there for the other programs: this one opens many files.
    std::vector<HANDLE> mine;
    for (int i = 0; i < 300; ++i) {
        WriteHost(Host("/hoard/m" + std::to_string(i)), "x");
        HANDLE h = CreateFileW((u"\\hoard\\m" + wce::FromUtf8(std::to_string(i))).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) break;
        mine.push_back(h);
    }
    EXPECT_EQ(mine.size(), 300u) << GetLastError();
    for (HANDLE h : mine) CloseHandle(h);
    TerminateProcess(hoarder.hProcess, 1);
    hu::WaitProgram(hoarder);
    wce::UnmountVolume(u"SDMMC");
}

// ---- kernel objects ----

// Makes events until it may make no more; writes how many and whether that ended with
// ERROR_NOT_ENOUGH_QUOTA to <root>/hoarded-<tag> ("N quota" or "N other"), then holds them until
// killed.
HU_CHILD(hoard_events) {
    int made = 0;
    while (CreateEventW(nullptr, FALSE, FALSE, nullptr)) ++made;
    const bool quota = GetLastError() == ERROR_NOT_ENOUGH_QUOTA;
    // Opening what exists still works.
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"HoardWitness");
    if (!h) return 13;
    Report(wce::DeviceRoot() + "/hoarded-" + args.at(0), std::to_string(made) + (quota ? " quota" : " other"));
    for (;;) ::pause();
}

TEST(SharedTables, TheProcessesOfOneProgramHoldOneQuarterOfTheKernelObjectsTogether) {
    HANDLE witness = CreateEventW(nullptr, TRUE, FALSE, u"HoardWitness");
    ASSERT_NE(witness, nullptr);
    struct Hoarder {
        const char16_t* program;
        const char* tag;
        bool share;  // a whole share (else: nothing, its program's share is taken)
    } hoarders[] = {
        {u"\\ResidentFlash\\Hoard\\A.exe", "a1", true},
        {u"\\ResidentFlash\\Hoard\\A.exe", "a2", false},  // a second process of the same program
        {u"\\ResidentFlash\\Hoard\\B.exe", "b", true},
        {u"\\ResidentFlash\\Hoard\\C.exe", "c", true},
    };
    std::vector<PROCESS_INFORMATION> running;
    for (const Hoarder& h : hoarders) {
        SCOPED_TRACE(h.tag);
        const std::string report = Host(std::string("/hoarded-") + h.tag);
        fs::remove(report);
        running.push_back(hu::StartAsProgram(h.program, std::string("--child hoard_events ") + h.tag));
        ASSERT_NE(running.back().hProcess, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Exists(report) || WaitForSingleObject(running.back().hProcess, 0) == WAIT_OBJECT_0; }));
        ASSERT_TRUE(Exists(report)) << "the hoarder ended";
        int made = -1;
        char why[16] = {};
        ASSERT_EQ(std::sscanf(ReadHost(report).c_str(), "%d %15s", &made, why), 2);
        EXPECT_STREQ(why, "quota");
        if (h.share) {
            EXPECT_LE(made, wce::kernel::kSlotQuotaPerProgram);
            EXPECT_GE(made, wce::kernel::kSlotQuotaPerProgram - 16);
        } else {
            EXPECT_LE(made, 4) << "another process of the program had a share of its own";
        }
    }
    EXPECT_NE(ReadHost(wce::SystemDir() + "/log/A.log").find("ERROR_NOT_ENOUGH_QUOTA"), std::string::npos);
    // Three programs took what they may; the rest of the table is still there for the others.
    HANDLE mine = CreateEventW(nullptr, FALSE, FALSE, u"StillMine");
    EXPECT_NE(mine, nullptr) << GetLastError();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    EXPECT_NE(mutex, nullptr) << GetLastError();
    for (auto& pi : running) {
        TerminateProcess(pi.hProcess, 1);
        hu::WaitProgram(pi);
    }
    CloseHandle(mine);
    CloseHandle(mutex);
    CloseHandle(witness);
}

// ---- the region of a root that went away ----

// In the root args[0]: "mark" sets the device clock's offset (kept in the region); "read" exits 0
// when the offset is the fresh region's 0; "remove" exits 0 when the region was removed (no other
// process maps it) and 1 when it was kept; "hold" keeps the region mapped until killed.
HU_CHILD(region) {
    const std::string& what = args.at(0);
    if (what == "mark") {
        wce::kernel::SetClockOffset100ns(123456789);
        return wce::kernel::ClockOffset100ns() == 123456789 ? 0 : 10;
    }
    if (what == "read") return wce::kernel::ClockOffset100ns() == 0 ? 0 : 11;
    if (what == "remove") {
        wce::kernel::ClockOffset100ns();
        const std::string shm = "/dev/shm" + wce::kernel::RegionShmName();
        bool removed = wce::kernel::RemoveRegionIfUnused();
        if (removed != !Exists(shm)) return 12;
        return removed ? 0 : 1;
    }
    if (what == "hold") {
        wce::kernel::ClockOffset100ns();
        Report(wce::DeviceRoot() + "/holding", "1");
        for (;;) ::pause();
    }
    return 13;
}

TEST(Region, AStoppedRootLeavesNoRegionAndANewRootNeverTakesAnOldOne) {
    // A root of its own, at a place of its own.
    const std::string place = (fs::temp_directory_path() / ("hu-region-" + std::to_string(::getpid()))).string();
    const std::string mine = wce::DeviceRoot();
    auto inRoot = [&](const std::vector<std::string>& args) {
        ::setenv("DEVICE_ROOT", place.c_str(), 1);
        auto c = hu::StartChild("region", args);
        ::setenv("DEVICE_ROOT", mine.c_str(), 1);
        return WaitChild(c);
    };
    fs::create_directories(place);
    // A root removed without being stopped leaves its region; a new root there starts afresh.
    EXPECT_EQ(inRoot({"mark"}), 0);
    fs::remove_all(place);
    fs::create_directories(place);
    EXPECT_EQ(inRoot({"read"}), 0) << "the new root took over the removed root's region";
    EXPECT_EQ(inRoot({"mark"}), 0);
    // Stopped while a process still maps it, the region stays; once none does, it goes.
    fs::remove(place + "/holding");
    ::setenv("DEVICE_ROOT", place.c_str(), 1);
    auto holder = hu::StartChild("region", {"hold"});
    ::setenv("DEVICE_ROOT", mine.c_str(), 1);
    ASSERT_TRUE(WaitFor([&] { return Exists(place + "/holding"); }));
    EXPECT_EQ(inRoot({"remove"}), 1);
    holder.Kill();
    holder.Wait();
    EXPECT_EQ(inRoot({"remove"}), 0);
    EXPECT_EQ(inRoot({"read"}), 0);
    EXPECT_EQ(inRoot({"remove"}), 0);
    fs::remove_all(place);
}
