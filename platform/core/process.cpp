// Program start (detached, through a double fork), process handles, snapshots, modules and COM init.
#include "platform/core/process.h"

#include <dlfcn.h>
#include <spawn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/detach.h"
#include "platform/core/handles.h"
#include "platform/core/host_open.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"

// Starts and ends programs, hands out handles on processes and snapshots, and keeps this process's
// table of loaded modules. EnsureRegistered runs once per process and enters it in the shared
// process table, with an exit hook that records its code. A started program is watched by a
// detached thread, which passes the exit code to waiting handles through a shared ChildExit.
// Modules are counted references in g_modules, guarded by g_modLock, and their handles are made-up
// numbers rather than addresses.
extern char** environ;

namespace wce::kernel {
void AbandonMutexesOf(int pid, int tid);
}

namespace {

// Folds ASCII letters alone, by adding 32 (u'A' 65 becomes u'a' 97); other letters must match
// exactly.
bool IEquals(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Accepts both separators. A path that ends in one gives an empty name.
std::u16string BaseName(std::u16string_view path) {
    auto pos = path.find_last_of(u"\\/");
    return std::u16string(pos == std::u16string_view::npos ? path : path.substr(pos + 1));
}

// How a program this process started ended, as the thread that reaps it learnt it.
struct ChildExit {
    // Set last with release order, so whoever reads true with acquire order also sees the final
    // code.
    std::atomic<bool> done{false};
    std::atomic<DWORD> code{1};
};

// A process is identified by pid and start time together, because the host reuses pids. `child` is
// set for programs started here and null for handles from OpenProcess, which then depend on the
// shared table and a liveness check.
class ProcessObj : public wce::Waitable {
public:
    ProcessObj(int pid, std::uint64_t start, std::shared_ptr<ChildExit> child = nullptr)
        : pid(pid), start(start), child(std::move(child)) {}
    wce::ObjKind Kind() const override { return wce::ObjKind::Process; }
    // Acquiring changes nothing: an ended process stays ended, so one wait does not use up the
    // signal for another.
    bool TryAcquire(bool*) override { return Ended(nullptr); }
    DWORD PollIntervalMs() override { return 50; }  // a process killed from outside sends no wake-up

    // True when the process has ended; its exit code goes to *code when known.
    bool Ended(DWORD* code) {
        // The shared table is asked first, so a code recorded there by the process itself or by
        // TerminateProcess is preferred to what the reaper saw.
        wce::kernel::ProcessEntry e;
        if (wce::kernel::FindProcess(pid, start, &e) && e.exited) {
            if (code) *code = e.exitCode;
            return true;
        }
        // A program this process started has ended when its reaper says so, with the code it got
        // (a program that never told the device its code has ended before the reaper knows it).
        if (child) {
            // Until the reaper reports, the process counts as running. Falling through to the
            // liveness check here could answer with the placeholder code 1 before the real code is
            // known.
            if (!child->done.load(std::memory_order_acquire)) return false;
            if (code) *code = child->code.load(std::memory_order_relaxed);
            return true;
        }
        if (wce::kernel::ProcessAlive(pid, start)) return false;
        if (code) *code = 1;  // ended without telling its exit code (killed)
        return true;
    }

    int pid;
    std::uint64_t start;
    std::shared_ptr<ChildExit> child;
};

class SnapshotObj : public wce::KernelObject {
public:
    wce::ObjKind Kind() const override { return wce::ObjKind::Snapshot; }
    std::vector<wce::kernel::ProcessEntry> entries;
    std::size_t next = 0;
};

// Filled once by EnsureRegistered. GetCommandLineW returns a pointer into this string, so later
// changes to it would invalidate pointers that callers hold.
std::u16string& CommandLine() {
    static std::u16string line;
    return line;
}

// ---- self registration and exit ----

void OnExit(int status, void*) {
    // Mutexes are dealt with before the exit is published. The status is the full int given to
    // exit, whereas a parent's waitpid sees its low 8 bits: 300 is recorded here as 300 but reaped
    // as 44.
    wce::kernel::AbandonMutexesOf(static_cast<int>(::getpid()), 0);
    wce::kernel::MarkSelfExited(static_cast<DWORD>(status));
}

// A path a program started from a private image may be known by: a file's path off the flash
// volumes (on a removable volume, "\SDMMC\...", or in the object store, "\VxUpdate.exe"). Known so,
// a program is never taken for an installed one; who it is, receivers learn from its image
// (identity.h), not from this path.
bool IsImagePath(std::u16string_view path) {
    // "\SDMMC\a.exe" and "\a.exe" pass; "\ResidentFlash\a.exe" fails because its first of two
    // components is a flash volume. The leading backslash is tested separately because
    // NormalizeDevicePath accepts a path without one.
    wce::DevicePathForm form;
    return !path.empty() && path[0] == u'\\' && wce::NormalizeDevicePath(path, &form) == ERROR_SUCCESS &&
           !form.comps.empty() && !form.folderForm &&
           !(form.comps.size() >= 2 && wce::IsFlashVolumeName(form.comps[0]));
}

// The words of this process's command line as the layer started it (argv).
std::vector<std::string> SelfArguments() {
    // The kernel ends each word with a NUL, so "a\0b\0" gives two words and no empty third. An
    // empty argument in the middle is kept as an empty word.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < all.size()) {
        auto end = all.find('\0', pos);
        if (end == std::string::npos) end = all.size();
        words.push_back(all.substr(pos, end - pos));
        pos = end + 1;
    }
    return words;
}

// Tries three sources in turn: the first word of the command line for a private image, the place
// of the program file under the device root, and last the bare file name.
std::u16string ComputeSelfDevicePath() {
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return u"";
    std::string host(buf, static_cast<std::size_t>(n));
    // The link of a memory file names no file under the root, so the path has to come from the
    // command line. A first word that IsImagePath refuses is ignored and the ordinary steps
    // follow.
    if (host.rfind("/memfd:", 0) == 0) {
        // Started from a private image (StartProgramImage): the first word names the device path.
        std::vector<std::string> words = SelfArguments();
        if (!words.empty() && IsImagePath(wce::FromUtf8(words[0]))) return wce::FromUtf8(words[0]);
    }
    std::u16string dev = wce::DevicePathOf(host);
    if (!dev.empty()) return dev;
    // A program outside the root (a test or a host tool) is known by its file name.
    auto slash = host.find_last_of('/');
    // With no slash, npos + 1 wraps to 0 and the whole string is kept.
    return u"\\" + wce::FromUtf8(host.substr(slash + 1));
}

std::once_flag g_selfOnce;

// Nothing run inside the lambda may call EnsureRegistered again, since call_once would deadlock on
// its own flag. That is why it uses ComputeSelfDevicePath and not SelfDevicePath.
void EnsureRegistered() {
    std::call_once(g_selfOnce, [] {
        // The command line is what follows the program name (all words joined by spaces).
        std::vector<std::string> words = SelfArguments();
        std::string line;
        // Starts at 1 to skip the program name. Spawn passes the whole command line as one word,
        // so for programs started that way the join gives it back unchanged.
        for (std::size_t i = 1; i < words.size(); ++i) line += (i > 1 ? " " : "") + words[i];
        CommandLine() = wce::FromUtf8(line);
        wce::kernel::RegisterSelf(ComputeSelfDevicePath());
        ::on_exit(OnExit, nullptr);
    });
}

// ---- modules ----

struct Module {
    void* dl = nullptr;  // nullptr for the layer itself ("coredll.dll")
    std::u16string devicePath;
    // Loads not yet matched by FreeLibrary; the entry is erased when this reaches zero.
    int refs = 1;
};

// Guards g_modules, g_nextModule and the ordinal table. It is not recursive, so code that may call
// back into the module functions has to run without it.
std::mutex g_modLock;
std::map<std::uintptr_t, Module> g_modules;
// Handles go 0x10000, 0x10010, 0x10020 and are not reused after an unload. They start above the
// fixed values 0x8000 and 0x4000, so they cannot collide with those.
std::uintptr_t g_nextModule = 0x10000;
constexpr std::uintptr_t kCoreModule = 0x8000;
// Built on first use, so a registration made during static initialisation already finds a
// constructed map.
std::map<WORD, FARPROC>& CoreOrdinals() {
    static std::map<WORD, FARPROC> m;
    return m;
}

// Looks for the four-byte ELF signature. A file shorter than that fails the read count and is no
// program.
bool IsProgramFile(const std::string& host) {
    DWORD err = ERROR_SUCCESS;
    int fd = wce::OpenRegularHostFile(host, O_RDONLY | O_CLOEXEC, 0, &err);
    if (fd < 0) return false;
    unsigned char magic[4] = {};
    bool ok = ::read(fd, magic, 4) == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
    ::close(fd);
    return ok;
}

// Starts the host program `exec` as `name` (its first word) with one argument (the command line). A
// thread of this process reaps it and records its exit code, so no zombie is left and waits on the
// process end at once.
DWORD Spawn(const std::string& exec, const std::string& name, const std::string& cmdline, bool detached, int* pidOut,
            std::uint64_t* startOut, std::shared_ptr<ChildExit>* exitOut) {
    std::vector<std::string> args = {name};
    if (!cmdline.empty()) args.push_back(cmdline);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must not grow or change until
    // posix_spawn has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    // A signal mask is inherited across exec, so without this the program would start with
    // whatever signals the calling thread has blocked.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The empty mask takes effect only with POSIX_SPAWN_SETSIGMASK, so both branches carry that
    // flag.
    if (detached) wce::DetachedStart(&attr, POSIX_SPAWN_SETSIGMASK);
    else posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (detached) posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    int rc = ::posix_spawn(&child, exec.c_str(), &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error directly rather than through errno. Failures other than a
    // missing file or denied access are reported as a bad program.
    if (rc != 0) return rc == ENOENT ? ERROR_FILE_NOT_FOUND : rc == EACCES ? ERROR_ACCESS_DENIED : ERROR_BAD_EXE_FORMAT;
    // Read before the reaper starts: a child that has already ended stays a zombie until waitpid,
    // so its pid cannot yet belong to another process.
    std::uint64_t start = wce::kernel::ProcessStartTime(child);
    // Owned jointly by the reaper thread and the process handle, so closing the handle early
    // leaves the thread a valid place to write.
    auto exit = std::make_shared<ChildExit>();
    std::thread([child, start, exit] {
        int st = 0;
        while (::waitpid(child, &st, 0) < 0 && errno == EINTR) {
        }
        DWORD code = 1;
        // A normal exit gives its status, and a signal gives 128 plus its number, so SIGKILL (9)
        // gives 137.
        if (WIFEXITED(st)) code = static_cast<DWORD>(WEXITSTATUS(st));
        else if (WIFSIGNALED(st)) code = 128u + static_cast<DWORD>(WTERMSIG(st));
        // A TerminateProcess has marked it first, with its own code; a signal else is a death.
        wce::kernel::MarkExited(child, start, code, WIFSIGNALED(st));
        // The code is stored before `done`, and waiters are woken last. Waking them earlier could
        // let them look, find the process still running and go back to sleep.
        exit->code.store(code, std::memory_order_relaxed);
        exit->done.store(true, std::memory_order_release);
        wce::kernel::WakeAll();
    }).detach();
    *pidOut = child;
    *startOut = start;
    *exitOut = std::move(exit);
    return ERROR_SUCCESS;
}

// Splits "\path\prog.exe args" or "\"\path with spaces\prog.exe\" args".
void SplitCommand(std::u16string_view line, std::u16string* prog, std::u16string* rest) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == u' ') ++i;
    if (i < line.size() && line[i] == u'"') {
        // The search starts after the opening quote. Without a closing quote the rest of the line
        // is the program; i then ends one past the size, which the bounds tests below allow for.
        auto end = line.find(u'"', i + 1);
        if (end == std::u16string_view::npos) end = line.size();
        *prog = std::u16string(line.substr(i + 1, end - i - 1));
        i = end + 1;
    } else {
        // An unquoted program ends at the first space, so "\a.exe -x 1" splits into "\a.exe" and
        // "-x 1".
        auto end = line.find(u' ', i);
        if (end == std::u16string_view::npos) end = line.size();
        *prog = std::u16string(line.substr(i, end - i));
        i = end;
    }
    while (i < line.size() && line[i] == u' ') ++i;
    *rest = i < line.size() ? std::u16string(line.substr(i)) : std::u16string();
}

// Checks the file, spawns it, enters it in the process table and makes a handle if one is wanted.
// Failures come back as an error code; setting the last error is left to the callers.
DWORD StartProgram(const std::u16string& devicePath, const std::u16string& cmdline, bool detached, HANDLE* process,
                   DWORD* pid) {
    EnsureRegistered();
    std::string host;
    DWORD err = wce::MapPath(devicePath, wce::PathMust::Exist, &host);
    if (err != ERROR_SUCCESS) return err == ERROR_PATH_NOT_FOUND ? ERROR_PATH_NOT_FOUND : err;
    struct stat st {};
    // A folder maps successfully, so it has to be refused here, before the signature check.
    if (::stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (!IsProgramFile(host)) return ERROR_BAD_EXE_FORMAT;
    int child = 0;
    std::uint64_t start = 0;
    std::shared_ptr<ChildExit> exit;
    err = Spawn(host, host, wce::ToUtf8(cmdline), detached, &child, &start, &exit);
    if (err != ERROR_SUCCESS) return err;
    // The table gets the path derived from the host file, with the spelling on disk; the caller's
    // spelling stands in when none can be derived.
    wce::kernel::AddProcess(child, start, wce::DevicePathOf(host).empty() ? devicePath : wce::DevicePathOf(host));
    if (pid) *pid = static_cast<DWORD>(child);
    // Without a handle the child is still reaped, because the reaper thread does not depend on
    // one.
    if (process) *process = wce::AddHandle(std::make_shared<ProcessObj>(child, start, exit));
    return ERROR_SUCCESS;
}

// The value GetCurrentProcess returns. It names the caller without a table entry, so functions
// compare against it before looking a handle up.
constexpr std::uintptr_t kPseudoProcess = static_cast<std::uintptr_t>(-1);

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD creationFlags, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION pi) {
    std::u16string prog, args;
    if (applicationName && *applicationName) {
        // With an application name, the command line is taken whole as arguments. Otherwise the
        // program is split off its front.
        prog = applicationName;
        args = commandLine ? std::u16string(commandLine) : std::u16string();
    } else if (commandLine) {
        SplitCommand(commandLine, &prog, &args);
    }
    if (prog.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE hp = nullptr;
    DWORD pid = 0;
    // A handle is requested only when there is a structure to return it in; otherwise nobody could
    // close it.
    DWORD err = StartProgram(prog, args, (creationFlags & DETACHED_PROCESS) != 0, pi ? &hp : nullptr, &pid);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return FALSE;
    }
    if (pi) {
        pi->hProcess = hp;
        // The device hands out a primary-thread handle; here it waits for the same end as the process.
        pi->hThread = wce::AddHandle(wce::LookupHandle(hp));
        pi->dwProcessId = pid;
        // On Linux the main thread's id equals the process id.
        pi->dwThreadId = pid;
    }
    return TRUE;
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
    if (!info || !info->lpFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A missing or empty verb means "open".
    if (info->lpVerb && *info->lpVerb && !IEquals(info->lpVerb, u"open")) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(31));  // SE_ERR_NOASSOC
        SetLastError(ERROR_NO_ASSOCIATION);
        return FALSE;
    }
    std::u16string file = info->lpFile;
    std::u16string base = BaseName(file);
    // The length test comes first because base.size() - 4 would wrap for a shorter name.
    if (base.size() < 4 || !IEquals(std::u16string_view(base).substr(base.size() - 4), u".exe")) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(31));
        SetLastError(ERROR_NO_ASSOCIATION);
        return FALSE;
    }
    HANDLE hp = nullptr;
    DWORD err = StartProgram(file, info->lpParameters ? std::u16string(info->lpParameters) : std::u16string(), false,
                             (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? &hp : nullptr, nullptr);
    if (err != ERROR_SUCCESS) {
        // In the ShellExecute convention values up to 32 are errors, and 2 means file not found.
        info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(err == ERROR_FILE_NOT_FOUND ? 2 : 0));
        SetLastError(err);
        return FALSE;
    }
    // Any value above 32 reports success; 33 is the smallest.
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(33));
    // Null unless the caller set SEE_MASK_NOCLOSEPROCESS, in which case the caller owns the
    // handle.
    info->hProcess = hp;
    return TRUE;
}

// Access rights and inheritance are ignored. The object gets the start time from the table, so it
// stays bound to this process even if the pid is reused, but it has no ChildExit.
HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
    for (auto& e : wce::kernel::ListProcesses()) {
        if (static_cast<DWORD>(e.pid) == processId) return wce::AddHandle(std::make_shared<ProcessObj>(e.pid, e.startTime));
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    // ExitProcess does not return, so the pseudo handle never reaches the lookup.
    if (reinterpret_cast<std::uintptr_t>(process) == kPseudoProcess) ExitProcess(exitCode);
    auto p = wce::LookupHandleAs<ProcessObj>(process, wce::ObjKind::Process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (p->Ended(nullptr)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The code is recorded before the kill. The other way round, the reaper could record 137 for
    // the signal before the requested code was in the table.
    wce::kernel::MarkExited(p->pid, p->start, exitCode);
    // ESRCH means the process ended by itself after the check above, which counts as success.
    if (::kill(p->pid, SIGKILL) != 0 && errno != ESRCH) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (reinterpret_cast<std::uintptr_t>(process) == kPseudoProcess) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto p = wce::LookupHandleAs<ProcessObj>(process, wce::ObjKind::Process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A program that itself exits with the value of STILL_ACTIVE (259) looks the same as a running
    // one, so waiting on the handle is the sure test.
    DWORD code = STILL_ACTIVE;
    if (!p->Ended(&code)) code = STILL_ACTIVE;
    *exitCode = code;
    return TRUE;
}

DWORD GetProcessId(HANDLE process) {
    if (reinterpret_cast<std::uintptr_t>(process) == kPseudoProcess) return static_cast<DWORD>(::getpid());
    auto p = wce::LookupHandleAs<ProcessObj>(process, wce::ObjKind::Process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(p->pid);
}

void ExitProcess(UINT exitCode) {
    // Registration installs the exit hook. Without it, a process that ends before any other call
    // here would leave no exit code in the table.
    EnsureRegistered();
    wce::ProcessShutdown();
    std::exit(static_cast<int>(exitCode));
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(kPseudoProcess); }
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(-2)); }

// ---- snapshots ----

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    // Process lists are the one kind of snapshot offered; other flags are ignored when
    // TH32CS_SNAPPROCESS is also set.
    if (!(flags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Registers the caller first, so that it can appear in its own list.
    EnsureRegistered();
    auto snap = std::make_shared<SnapshotObj>();
    // The list is copied once, so processes that start or end later do not disturb the walk.
    snap->entries = wce::kernel::ListProcesses();
    HANDLE h = wce::AddHandle(snap);
    // Failure is reported as INVALID_HANDLE_VALUE, not null, as callers of this function expect.
    return h ? h : INVALID_HANDLE_VALUE;
}

// Shared by First and Next. The position lives in the snapshot object, so one snapshot carries one
// walk at a time, and First rewinds it.
static BOOL FillEntry(HANDLE snapshot, PROCESSENTRY32W* entry, bool first) {
    auto snap = wce::LookupHandleAs<SnapshotObj>(snapshot, wce::ObjKind::Snapshot);
    if (!snap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The caller must set dwSize beforehand; a smaller structure is refused before anything is
    // written to it.
    if (!entry || entry->dwSize < sizeof(PROCESSENTRY32W)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (first) snap->next = 0;
    if (snap->next >= snap->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const auto& e = snap->entries[snap->next++];
    // Saved because the memset below would erase the caller's size.
    DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof *entry);
    entry->dwSize = size;
    entry->cntUsage = 1;
    entry->th32ProcessID = static_cast<DWORD>(e.pid);
    entry->cntThreads = 1;
    entry->th32ParentProcessID = static_cast<DWORD>(e.parentPid);
    entry->pcPriClassBase = 3;
    std::u16string name = BaseName(e.exePath);
    // At most 259 units are copied (MAX_PATH is 260), and the zeroed structure supplies the
    // terminator.
    std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::memcpy(entry->szExeFile, name.data(), n * sizeof(WCHAR));
    return TRUE;
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) { return FillEntry(snapshot, entry, true); }
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) { return FillEntry(snapshot, entry, false); }
BOOL CloseToolhelp32Snapshot(HANDLE snapshot) { return CloseHandle(snapshot); }

// ---- modules ----

namespace wce {

void ProcessStartup() { EnsureRegistered(); }

std::u16string SelfDevicePath() {
    EnsureRegistered();
    wce::kernel::ProcessEntry e;
    // The path in the process table is preferred; it is computed afresh when the entry is missing
    // or has no path.
    if (wce::kernel::FindProcess(static_cast<int>(::getpid()), wce::kernel::SelfStartTime(), &e) && !e.exePath.empty())
        return e.exePath;
    return ComputeSelfDevicePath();
}

// ERROR_SUCCESS for a read-only descriptor of a sealed image that holds an ELF file.
static DWORD CheckSealedImage(int image) {
    // All three seals are required, so the content can neither change nor change size after this
    // check. A descriptor that does not support seals makes fcntl fail and is refused.
    constexpr int kSealed = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;
    const int seals = ::fcntl(image, F_GET_SEALS);
    const int mode = ::fcntl(image, F_GETFL);
    if (seals < 0 || (seals & kSealed) != kSealed || mode < 0 || (mode & O_ACCMODE) != O_RDONLY)
        return ERROR_ACCESS_DENIED;
    unsigned char magic[4] = {};
    // pread leaves the file offset alone, which the caller's descriptor may share with others.
    if (::pread(image, magic, 4, 0) != 4 || magic[0] != 0x7F || magic[1] != 'E' || magic[2] != 'L' || magic[3] != 'F')
        return ERROR_BAD_EXE_FORMAT;
    return ERROR_SUCCESS;
}

DWORD StartProgramImage(int image, std::u16string_view devicePath, std::u16string_view cmdLine, HANDLE* process,
                        DWORD* pid) {
    EnsureRegistered();
    // The path becomes the new program's identity in the process table, so flash volume paths and
    // folder forms are refused before anything is started.
    if (!IsImagePath(devicePath)) return ERROR_ACCESS_DENIED;
    if (DWORD err = CheckSealedImage(image); err != ERROR_SUCCESS) return err;
    // The started program opens the image through this process's descriptor while it still has it
    // (the descriptor closes on exec only after the program file is open).
    const std::string exec = "/proc/self/fd/" + std::to_string(image);
    int child = 0;
    std::uint64_t start = 0;
    std::shared_ptr<ChildExit> exit;
    // The device path goes in as the first word, where the child's ComputeSelfDevicePath looks for
    // it.
    DWORD err = Spawn(exec, wce::ToUtf8(devicePath), wce::ToUtf8(cmdLine), false, &child, &start, &exit);
    if (err != ERROR_SUCCESS) return err;
    wce::kernel::AddProcess(child, start, std::u16string(devicePath), true);
    if (pid) *pid = static_cast<DWORD>(child);
    if (process) *process = wce::AddHandle(std::make_shared<ProcessObj>(child, start, exit));
    return ERROR_SUCCESS;
}

HMODULE LoadLibraryImage(int image, std::u16string_view devicePath) {
    if (DWORD err = CheckSealedImage(image); err != ERROR_SUCCESS) {
        SetLastError(err);
        return nullptr;
    }
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols from serving other libraries.
    void* dl = ::dlopen(("/proc/self/fd/" + std::to_string(image)).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(g_modLock);
    for (auto& [h, m] : g_modules)
        if (m.dl == dl) {  // the same image loaded before: one more reference
            // dlopen returns the same pointer for an object already loaded and raises its own
            // count. The extra count is given back, so each entry holds exactly one however high
            // refs goes.
            ++m.refs;
            ::dlclose(dl);
            return reinterpret_cast<HMODULE>(h);
        }
    std::uintptr_t h = g_nextModule;
    g_nextModule += 0x10;
    g_modules[h] = Module{dl, std::u16string(devicePath), 1};
    return reinterpret_cast<HMODULE>(h);
}

void RegisterCoreOrdinal(WORD ordinal, FARPROC fn) {
    std::lock_guard<std::mutex> g(g_modLock);
    // Registering an ordinal again replaces the earlier function.
    CoreOrdinals()[ordinal] = fn;
}

}  // namespace wce

static DWORD CopyOut(const std::u16string& s, LPWSTR buf, DWORD size) {
    if (!buf || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // One unit is kept for the terminator: "abcdef" with size 5 copies "abcd", ends it with a zero
    // and returns 4.
    DWORD n = static_cast<DWORD>(std::min<std::size_t>(s.size(), size - 1));
    std::memcpy(buf, s.data(), n * sizeof(WCHAR));
    buf[n] = 0;
    // Equality counts as truncation too, since a string of exactly `size` units leaves no room for
    // its terminator.
    if (s.size() >= size) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return n;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    if (!module) return CopyOut(wce::SelfDevicePath(), fileName, size);
    std::u16string path;
    {
        std::lock_guard<std::mutex> g(g_modLock);
        auto it = g_modules.find(reinterpret_cast<std::uintptr_t>(module));
        if (it == g_modules.end()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // Copied under the lock, because another thread's FreeLibrary may erase the entry once it
        // is released.
        path = it->second.devicePath;
    }
    return CopyOut(path, fileName, size);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (!moduleName) return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x4000));
    // Folders are ignored, so of several modules with the same file name the one with the lowest
    // handle is found. No reference is added.
    std::u16string want = BaseName(moduleName);
    std::lock_guard<std::mutex> g(g_modLock);
    for (auto& [h, m] : g_modules) {
        if (IEquals(BaseName(m.devicePath), want)) return reinterpret_cast<HMODULE>(h);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

LPWSTR GetCommandLineW() {
    EnsureRegistered();
    // The pointer leads into static storage, so the caller must not free it.
    return CommandLine().data();
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string name = fileName;
    // The layer itself plays this library, so no file is looked up or opened for it.
    if (IEquals(BaseName(name), u"coredll.dll") || IEquals(BaseName(name), u"coredll")) {
        std::lock_guard<std::mutex> g(g_modLock);
        auto& m = g_modules[kCoreModule];
        if (m.devicePath.empty()) {
            m.devicePath = u"\\Windows\\coredll.dll";
            // A new entry starts with one reference by default; clearing it lets the shared
            // increment below give 1 on the first load and 2 on the second. `dl` stays null, which
            // marks the layer.
            m.refs = 0;
        }
        ++m.refs;
        return reinterpret_cast<HMODULE>(kCoreModule);
    }
    // A bare name is looked for in the program's folder, then \Windows, then the root.
    std::vector<std::u16string> candidates;
    if (name.find_first_of(u"\\/") == std::u16string::npos) {
        std::u16string self = wce::SelfDevicePath();
        auto slash = self.find_last_of(u'\\');
        // The substring keeps its final backslash: "\Apps\a.exe" and "x.dll" give "\Apps\x.dll".
        if (slash != std::u16string::npos) candidates.push_back(self.substr(0, slash + 1) + name);
        candidates.push_back(u"\\Windows\\" + name);
        candidates.push_back(u"\\" + name);
    } else {
        candidates.push_back(name);
    }
    for (auto& c : candidates) {
        std::string host;
        // A candidate that cannot be mapped passes the search on, while one that exists but fails
        // to load ends it below.
        if (wce::MapPath(c, wce::PathMust::Exist, &host) != ERROR_SUCCESS) continue;
        std::u16string dev = wce::DevicePathOf(host);
        {
            std::lock_guard<std::mutex> g(g_modLock);
            for (auto& [h, m] : g_modules) {
                // Compares the path derived from the host file, so another spelling of a loaded
                // library finds the same entry.
                if (!dev.empty() && IEquals(m.devicePath, dev)) {
                    ++m.refs;
                    return reinterpret_cast<HMODULE>(h);
                }
            }
        }
        // Runs without g_modLock, because a library's constructors may call back into the module
        // functions and would deadlock on it.
        void* dl = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dl) {
            SetLastError(ERROR_BAD_EXE_FORMAT);
            return nullptr;
        }
        std::lock_guard<std::mutex> g(g_modLock);
        std::uintptr_t h = g_nextModule;
        g_nextModule += 0x10;
        g_modules[h] = Module{dl, dev.empty() ? c : dev, 1};
        return reinterpret_cast<HMODULE>(h);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    void* dl = nullptr;
    {
        std::lock_guard<std::mutex> g(g_modLock);
        auto it = g_modules.find(reinterpret_cast<std::uintptr_t>(module));
        if (it == g_modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The library stays loaded while other references remain.
        if (--it->second.refs > 0) return TRUE;
        dl = it->second.dl;
        g_modules.erase(it);
    }
    // Closed after the lock is released, since the library's destructors may call back in. The
    // layer's own entry has no library to close.
    if (dl) ::dlclose(dl);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
    // Held through dlsym, so a concurrent FreeLibrary cannot take the entry out and close the
    // library during the lookup.
    std::lock_guard<std::mutex> g(g_modLock);
    auto it = g_modules.find(reinterpret_cast<std::uintptr_t>(module));
    if (it == g_modules.end() || !procName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto ordinal = reinterpret_cast<std::uintptr_t>(procName);
    // An ordinal travels in the pointer itself, as a value below 0x10000, and must not be read as
    // a string.
    if (ordinal < 0x10000) {
        // Ordinals resolve for the layer alone, through RegisterCoreOrdinal; for a loaded library
        // they fail as not found.
        if (it->second.dl == nullptr) {
            auto o = CoreOrdinals().find(static_cast<WORD>(ordinal));
            if (o != CoreOrdinals().end()) return o->second;
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // The layer has no symbol table here, so looking it up by name fails.
    if (!it->second.dl) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* sym = ::dlsym(it->second.dl, procName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName) {
    auto ordinal = reinterpret_cast<std::uintptr_t>(procName);
    // Tested before the conversion, which would otherwise read an ordinal as an address. A null
    // name goes this way too and is refused by GetProcAddress.
    if (ordinal < 0x10000) return GetProcAddress(module, reinterpret_cast<const char*>(ordinal));
    std::string narrow = wce::ToUtf8(procName);
    return GetProcAddress(module, narrow.c_str());
}

// ---- COM runtime ----

namespace {
// Counts initialisations separately for each thread.
thread_local int t_comInit = 0;
}

// The first call on a thread gives S_OK and nested ones S_FALSE. Both raise the count, so each
// needs its own CoUninitialize.
HRESULT CoInitializeEx(LPVOID, DWORD) { return t_comInit++ == 0 ? S_OK : S_FALSE; }
void CoUninitialize() {
    // A surplus call is ignored, so the count cannot go negative and the next CoInitializeEx still
    // reports S_OK.
    if (t_comInit > 0) --t_comInit;
}
