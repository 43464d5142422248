// The window server's control calls (see control.h).
#include "platform/windowing/control.h"
#include "platform/windowing/server_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/core/detach.h"
#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/windowing/client.h"
#include "platform/windowing/display/display.h"
#include "platform/windowing/overlay.h"

// Starts, finds, stops and drives the window server from another process. Starting has two steps:
// one spawns the server detached and leaves a small file with its pid and start time, the other
// polls the server's socket until it accepts, then removes that file. A plain start runs both in
// turn. Whether a server is up is judged by connecting to its socket, not by the file. Calls to a
// running server put their arguments in a Writer, send one operation through Call and decode the
// reply with a Reader; no reply counts as failure.
extern char** environ;

namespace wce::wm {

using namespace client;

namespace {

// The fallback comes back when there is no reply, so the caller picks one that fits: InjectInput
// passes 0 to read as failure, SetOverlayPlane passes 0xFFFFFFFF to tell silence from the server's
// own 0.
std::uint32_t CallU32(std::uint16_t op, const Writer& w, std::uint32_t fallback) {
    auto r = Call(op, w);
    std::uint32_t v = fallback;
    if (r) Reader(r->data(), r->size()).U32(&v);
    return v;
}

std::string StartingFile() { return wce::SystemDir() + "/winserver.starting"; }

std::string SelfDir() {
    char buf[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, static_cast<std::size_t>(n));
    return p.substr(0, p.rfind('/'));
}

}  // namespace

bool ServerRunning() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = SocketName();
    std::memcpy(addr.sun_path, name.data(), name.size());
    // The length counts just the name's bytes, without a terminator: in an abstract socket name
    // each byte within the length is part of the name, trailing zeros included.
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    // Connecting succeeds once the listening socket's queue takes the connection, so a server too
    // busy to accept yet still counts as running.
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

int ServerPid() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = SocketName();
    std::memcpy(addr.sun_path, name.data(), name.size());
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    int pid = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
        ucred cred{};
        socklen_t clen = sizeof cred;
        // The kernel recorded these credentials when the server began to listen, so no message has
        // to be exchanged to learn the pid.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &clen) == 0) pid = cred.pid;
    }
    ::close(fd);
    return pid;
}

bool StartServer(const std::string& display, std::string* error, int* pidOut, const std::string& serverPath,
                 DWORD timeoutMs, bool endWithCaller) {
    int pid = 0;
    if (!SpawnServer(display, error, &pid, serverPath, endWithCaller)) return false;
    if (!WaitServerUp(pid, error, timeoutMs)) {
        ::kill(pid, SIGKILL);  // one that did not come up is not left behind
        return false;
    }
    // Written on success only; a failed start leaves the caller's value as it was.
    if (pidOut) *pidOut = pid;
    return true;
}

// True means that the process was created, not that it accepts connections: pass the pid to
// WaitServerUp, which also removes the starting file. Unlike in StartServer, pidOut must not be
// null here.
bool SpawnServer(const std::string& display, std::string* error, int* pidOut, const std::string& serverPath,
                 bool endWithCaller) {
    *pidOut = 0;
    if (ServerRunning()) {
        *error = "a window server already runs for this device root";
        return false;
    }
    std::string path = serverPath;
    if (path.empty()) {
        // The environment variable is consulted only when no executable sits beside this program;
        // an explicit serverPath skips both.
        path = SelfDir() + "/winserver";
        if (::access(path.c_str(), X_OK) != 0)
            if (const char* env = std::getenv("WCE_WINSERVER")) path = env;
    }
    if (::access(path.c_str(), X_OK) != 0) {
        *error = "winserver not found at " + path;
        return false;
    }
    wce::DeviceRoot();  // sets DEVICE_ROOT for the server
    std::string log = wce::SystemDir() + "/winserver.log";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in the order they were added, so descriptor 1 is already the log when it is
    // duplicated onto 2.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    wce::DetachedStart(&attr);
    std::string dispArg = display.empty() ? "headless" : display;
    std::string self = std::to_string(::getpid());
    // The child's list ends at the first null. With an empty display and no endWithCaller the
    // server gets `--display headless`; with endWithCaller it also gets `--end-with` and this
    // process's id.
    const char* argv[] = {path.c_str(), "--display", dispArg.c_str(), endWithCaller ? "--end-with" : nullptr,
                          self.c_str(), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), &fa, &attr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) {
        *error = std::string("cannot start winserver: ") + std::strerror(rc);
        return false;
    }
    *pidOut = pid;
    // Named for the programs that connect meanwhile (written whole: a reader sees all or nothing).
    const std::string file = StartingFile(), tmp = file + "." + self + ".tmp";
    // Failing to write this file does not fail the start, as the server is already running. The
    // temporary name carries the caller's pid, so two starting programs do not write to the same
    // one.
    if (FILE* f = std::fopen(tmp.c_str(), "we")) {
        std::fprintf(f, "%d %llu\n", static_cast<int>(pid),
                     static_cast<unsigned long long>(wce::kernel::ProcessStartTime(pid)));
        // Buffered text may reach the disk only at the close, so its result is checked before the
        // rename publishes the file.
        const bool ok = std::fclose(f) == 0;
        if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) std::remove(tmp.c_str());
    }
    return true;
}

bool ServerStarting(int* pid, std::uint64_t* startTime) {
    FILE* f = std::fopen(StartingFile().c_str(), "re");
    if (!f) return false;
    int p = 0;
    unsigned long long st = 0;
    const bool read = std::fscanf(f, "%d %llu", &p, &st) == 2;
    std::fclose(f);
    // The start time is matched along with the pid because the system reuses pids: a leftover file
    // must not pass for a server that is starting. The outputs are set only on true.
    if (!read || p <= 0 || st == 0 || !wce::kernel::ProcessAlive(p, st)) return false;
    *pid = p;
    *startTime = st;
    return true;
}

bool WaitServerUp(int pid, std::string* error, DWORD timeoutMs) {
    // A destructor does the cleanup so that it runs on success, early end and timeout alike. It
    // compares pids first, leaving a file that names another server in place.
    struct Done {
        int pid;
        ~Done() {
            int p = 0;
            unsigned long long st = 0;
            FILE* f = std::fopen(StartingFile().c_str(), "re");
            if (!f) return;
            const bool mine = std::fscanf(f, "%d %llu", &p, &st) == 2 && p == pid;
            std::fclose(f);
            if (mine) std::remove(StartingFile().c_str());
        }
    } done{pid};
    // The server answers within milliseconds: looked for soon at first, then every 2 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto step = std::chrono::microseconds(250);
    // With a timeout of 0 the socket is not even tried and the wait fails at once.
    while (std::chrono::steady_clock::now() < deadline) {
        if (ServerRunning()) return true;
        if (!wce::kernel::ProcessAlive(pid, 0)) break;  // ended (a zombie of ours too)
        std::this_thread::sleep_for(step);
        // The pauses run 250, 500, 1000, then 2000 microseconds from there on.
        step = std::min(step * 2, std::chrono::microseconds(2000));
    }
    *error = "winserver did not come up (see " + wce::SystemDir() + "/winserver.log)";
    return false;
}

bool StopServer() {
    Writer w;
    auto r = Call(Op::Shutdown, w);
    if (!r) return false;
    std::uint32_t ok = 0;
    Reader(r->data(), r->size()).U32(&ok);
    // The server replied but refused; with no reply at all this function sets no error of its own.
    if (!ok) SetLastError(ERROR_ACCESS_DENIED);
    return ok != 0;
}

int CloseAllWindows() {
    Writer w;
    auto r = Call(Op::CloseAll, w);
    if (!r) return -1;
    // 0 is a valid count (no windows to close), so refusal is marked by 0xFFFFFFFF instead.
    std::uint32_t n = 0xFFFFFFFF;
    Reader(r->data(), r->size()).U32(&n);
    if (n == 0xFFFFFFFF) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return static_cast<int>(n);
}

bool InjectInput(InjectKind kind, int x, int y, std::uint32_t vk) {
    Writer w;
    w.U32(static_cast<std::uint32_t>(kind));
    w.I32(x);
    w.I32(y);
    w.U32(vk);
    return CallU32(Op::Input, w, 0) != 0;
}

bool ListWindows(std::vector<WindowRecord>* out) {
    out->clear();
    Writer w;
    auto r = Call(Op::List, w);
    if (!r) return false;
    Reader rd(r->data(), r->size());
    return client::ReadWindowList(rd, out);
}

namespace client {
// Depth is worked out here, not sent, and relies on parents coming before their children in the
// list. When a record cannot be read the result is false and `out` keeps those read so far.
bool ReadWindowList(Reader& rd, std::vector<WindowRecord>* out) {
    out->clear();
    std::uint32_t n = 0;
    if (!rd.U32(&n)) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        WinInfo info;
        if (!ReadInfo(rd, &info)) return false;
        // Filled by position: the order must follow WindowRecord's fields, and swapping two of the
        // same type would still compile.
        WindowRecord rec{info.hwnd, info.parent, info.owner, info.style, info.exStyle, info.rect, info.pid,
                         info.tid, info.id, info.z, info.cls, info.title, 0};
        // Searching backwards finds a nearby parent soon. A top-level window gets 0, its child 1,
        // that child's child 2; a parent not in the list leaves 0.
        for (auto it = out->rbegin(); it != out->rend() && rec.parent; ++it)
            if (it->hwnd == rec.parent) {
                rec.depth = it->depth + 1;
                break;
            }
        out->push_back(std::move(rec));
    }
    return true;
}
}  // namespace client

int BroadcastDeviceChange(bool arrival, const std::u16string& deviceName) {
    Writer w;
    w.U32(arrival ? 0x8000 : 0x8004);
    w.Text(deviceName.substr(0, 255));
    // The fallback 0xFFFFFFFF turns into -1 in the cast.
    return static_cast<int>(CallU32(Op::DeviceChange, w, 0xFFFFFFFF));
}

bool SetOverlayPlane(bool enabled, const RECT& dest, std::uint16_t key565) {
    Writer w;
    w.U32(enabled ? 1 : 0);
    w.Rect(dest);
    w.U32(key565);
    // Three outcomes are kept apart: 0xFFFFFFFF for no reply, 0 for refused, anything else for
    // done.
    std::uint32_t ok = CallU32(Op::SetOverlay, w, 0xFFFFFFFF);
    // Off, the server holds none of this program's copied frames (it dropped them as the plane went
    // off, or as another program took it over): this side's copies go too.
    if (!enabled && ok != 0xFFFFFFFF) ForgetOverlayFrameBuffers();
    if (ok == 0) SetLastError(ERROR_ACCESS_DENIED);  // another program owns the plane
    return ok != 0 && ok != 0xFFFFFFFF;
}

bool ReadScreen(bool final, std::vector<std::uint16_t>* pixels) {
    Writer w;
    w.U32(final ? 1 : 0);
    auto r = Call(Op::Frame, w);
    if (!r) return false;
    // The reply is the blob's count and the pixels: copied once, from the reply into the caller's.
    Reader rd(r->data(), r->size());
    std::uint32_t bytes = 0;
    // For 800 x 480 the count must be 768000 and the whole reply 768004 bytes. Checking both
    // before the copy keeps it inside the reply, and `pixels` is untouched on failure.
    if (!rd.U32(&bytes) || bytes != display::kScreenPixels * 2u || r->size() != 4u + bytes) return false;
    pixels->resize(display::kScreenPixels);
    std::memcpy(pixels->data(), r->data() + 4, bytes);
    return true;
}

bool Screenshot(const std::string& hostPath, std::string* error) {
    std::vector<std::uint16_t> px;
    if (!ReadScreen(true, &px)) {
        *error = "no window server runs for this device root";
        return false;
    }
    if (!display::WritePng(hostPath, px.data(), display::kScreenWidth, display::kScreenHeight)) {
        *error = "cannot write " + hostPath;
        return false;
    }
    return true;
}

}  // namespace wce::wm
