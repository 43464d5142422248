// Shared pieces of the window system's tests (see support.h).
#include "platform/windowing/tests/support.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/windowing/client.h"

namespace wmtest {

namespace {
// RecorderProc logs each message its windows get into gLog and then answers through a handler in
// gHandlers. Tests read the log, clear it and set handlers from outside, so both are touched only
// with gMu held.
std::mutex gMu;
std::vector<Seen> gLog;
std::map<UINT, Handler> gHandlers;
// Non-zero only once this process has started the server itself. It stays 0 in a child using its
// parent's server, and that tells ServerEnv whether there is anything to stop.
int gServerPid = 0;

LRESULT CALLBACK RecorderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Handler handler;
    {
        std::lock_guard lk(gMu);
        gLog.push_back({h, m, w, l});
        auto it = gHandlers.find(m);
        // The handler is copied out and called after the lock is dropped. It may call Log or
        // OnMessage, or send a message that re-enters this procedure, and gMu is not recursive, so
        // holding it would deadlock.
        if (it != gHandlers.end()) handler = it->second;
    }
    if (handler) return handler(h, m, w, l);
    return DefWindowProcW(h, m, w, l);
}
}  // namespace

// One server per test process, stopped before the process's device root is removed. Child
// processes (re-executed test binaries) use their parent's server.
class ServerEnv : public ::testing::Environment {
public:
    void TearDown() override {
        if (!gServerPid) return;
        wce::wm::StopServer();
        int status;
        // waitpid gives 0 while the server still runs, so a requested stop gets up to 200 tries of
        // 10 ms, about 2 s, to finish.
        for (int i = 0; i < 200 && ::waitpid(gServerPid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(gServerPid, SIGKILL);
        ::waitpid(gServerPid, &status, 0);
        gServerPid = 0;
    }
};
// Registered during static initialisation, so it is in place before the tests run; GoogleTest owns
// the object and deletes it.
[[maybe_unused]] ::testing::Environment* const gEnv = ::testing::AddGlobalTestEnvironment(new ServerEnv);

// Runs once per suite, but only the first one starts a server. If one is already running,
// gServerPid stays 0 and that server is left alone at the end.
void ServerSuite::SetUpTestSuite() {
    if (gServerPid || wce::wm::ServerRunning()) return;
    std::string err;
    ASSERT_TRUE(wce::wm::StartServer("headless", &err, &gServerPid, {}, 5000, true)) << err;
}

// Empty because the server is kept for the suites that follow; ServerEnv stops it after the last
// one.
void ServerSuite::TearDownTestSuite() {}

std::vector<Seen> Log() {
    std::lock_guard lk(gMu);
    return gLog;
}
void ClearLog() {
    std::lock_guard lk(gMu);
    gLog.clear();
}
// A null hwnd counts the message for all recorded windows.
int Count(UINT msg, HWND hwnd) {
    std::lock_guard lk(gMu);
    int n = 0;
    for (auto& s : gLog)
        if (s.msg == msg && (!hwnd || s.hwnd == hwnd)) ++n;
    return n;
}
bool Has(UINT msg, HWND hwnd) { return Count(msg, hwnd) > 0; }
// Replaces an earlier handler for the same message. The handler's result becomes the window
// procedure's result, and DefWindowProcW is then not called unless the handler does so; an empty
// handler restores the default.
void OnMessage(UINT msg, Handler h) {
    std::lock_guard lk(gMu);
    gHandlers[msg] = std::move(h);
}
void ClearHandlers() {
    std::lock_guard lk(gMu);
    gHandlers.clear();
}

// Messages are recorded from the moment a window is being created, so a handler for WM_CREATE has
// to be set before MakeWindow is called.
void RegisterRecorder(const char16_t* name, UINT style) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

// rc holds edges, while CreateWindowExW takes a size: {10, 20, 50, 60} makes a 40 by 40 window at
// (10, 20).
HWND MakeWindow(const char16_t* cls, const char16_t* title, DWORD style, RECT rc, HWND parent, DWORD exStyle) {
    return CreateWindowExW(exStyle, cls, title, style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, parent,
                           nullptr, nullptr, nullptr);
}

namespace {
// Dispatches messages until pred() holds or ms pass.
bool PumpFor(const std::function<bool()>& pred, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG m;
        bool any = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            // A quit message is dropped, so one left over from earlier code does not end the wait;
            // RunLoop is the one that obeys it.
            if (m.message == WM_QUIT) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // Sleeps only when the queue was empty; after dispatching, pred is asked again at once,
        // since a message may have made it true.
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
}  // namespace

// timeoutMs can only lengthen the wait, never cut it below kWaitLimitMs. Pump passes its time on
// unchanged, as there the time itself is wanted.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    return PumpFor(pred, std::max(timeoutMs, kWaitLimitMs));
}

void Pump(int ms) { PumpFor([] { return false; }, ms); }

// Dispatches nothing, so a condition that needs this thread to handle posted messages has to use
// PumpUntil instead.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, kWaitLimitMs));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Keeps to ms exactly, without WaitUntil's lower bound, so a test can require that something
// happens within a given time. pred is asked at least once, even with ms at 0.
bool WaitAtMost(const std::function<bool()>& pred, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

HWND WaitWindow(const char16_t* title, int timeoutMs) {
    HWND h = nullptr;
    // The predicate stores each result in h, so after a timeout h is the null of the last search.
    WaitUntil([&] { return (h = FindWindowW(nullptr, title)) != nullptr; }, timeoutMs);
    return h;
}

RawClient::~RawClient() {
    if (fd >= 0) ::close(fd);
}

bool RawClient::Connect(bool nonBlocking) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = wce::wm::SocketName();
    std::memcpy(addr.sun_path, name.data(), name.size());
    // The length covers just the name's bytes, without a terminator or the padding of sun_path. In
    // Linux's abstract namespace every counted byte belongs to the name, so a longer length would
    // name another socket.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) != 0) {
        ::close(fd);
        // Reset so that the destructor does not close the same number again, which might by then
        // belong to another file.
        fd = -1;
        return false;
    }
    return true;
}

bool RawClient::Open() {
    if (!Connect()) return false;
    wce::wm::Writer hello;
    hello.U32(static_cast<std::uint32_t>(::getpid()));
    hello.U64(0);
    std::vector<std::uint8_t> reply;
    std::uint32_t s = Write(wce::wm::Hello, hello);
    return s && Reply(s, &reply);
}

// Returns the frame's sequence number, to be passed to Reply, or 0 on failure. A number is used up
// even when the send fails.
std::uint32_t RawClient::Write(std::uint16_t type, const wce::wm::Writer& w) {
    std::uint32_t s = seq++;
    return wce::wm::WriteFrame(fd, type, s, w.buf) ? s : 0;
}

std::uint32_t RawClient::Write(std::uint16_t type, const wce::wm::Writer& w, int passFd) {
    std::uint32_t s = seq++;
    // Header and payload go out in one send together with the descriptor; the header's size field
    // counts the payload alone. A partial send is reported as 0, like an error.
    std::vector<std::uint8_t> all(sizeof(wce::wm::FrameHeader) + w.buf.size());
    const wce::wm::FrameHeader h{static_cast<std::uint32_t>(w.buf.size()), type, 0, s};
    std::memcpy(all.data(), &h, sizeof h);
    if (!w.buf.empty()) std::memcpy(all.data() + sizeof h, w.buf.data(), w.buf.size());
    return wce::wm::SendWithFd(fd, all.data(), all.size(), passFd, MSG_NOSIGNAL) == static_cast<ssize_t>(all.size())
               ? s
               : 0;
}

// Reads until the reply numbered want arrives, discarding other frames on the way. payload must
// not be null. A descriptor stored in fdOut belongs to the caller, who must close it; otherwise
// fdOut holds -1.
bool RawClient::Reply(std::uint32_t want, std::vector<std::uint8_t>* payload, int* fdOut, int timeoutMs) {
    if (fdOut) *fdOut = -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, kWaitLimitMs));
    std::vector<std::uint8_t> in;
    std::vector<int> fds;
    for (;;) {
        while (in.size() >= sizeof(wce::wm::FrameHeader)) {
            wce::wm::FrameHeader h;
            std::memcpy(&h, in.data(), sizeof h);
            // A stream may deliver part of a frame: with h.size 8, nothing is taken until sizeof h
            // + 8 bytes are there, and the rest is awaited below.
            if (in.size() < sizeof h + h.size) break;
            bool mine = h.type == wce::wm::Reply && h.seq == want;
            if (mine) payload->assign(in.begin() + sizeof h, in.begin() + static_cast<std::ptrdiff_t>(sizeof h + h.size));
            in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(sizeof h + h.size));
            if (mine) {
                if (!fds.empty() && fdOut) *fdOut = fds.front();
                // Starts at 1 when the first descriptor went to the caller, else at 0, so those
                // not handed over are closed and do not leak.
                for (std::size_t i = fdOut && !fds.empty() ? 1 : 0; i < fds.size(); ++i) ::close(fds[i]);
                return true;
            }
        }
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
        std::uint8_t buf[65536];
        alignas(cmsghdr) char ctrl[CMSG_SPACE(sizeof(int) * 4)];
        iovec iov{buf, sizeof buf};
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = ctrl;
        mh.msg_controllen = sizeof ctrl;
        ssize_t n = ::recvmsg(fd, &mh, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (n <= 0) break;
        // The descriptor count comes from the length: one int makes cmsg_len equal CMSG_LEN(4),
        // and 4 / 4 gives 1.
        for (cmsghdr* cm = CMSG_FIRSTHDR(&mh); cm; cm = CMSG_NXTHDR(&mh, cm))
            if (cm->cmsg_level == SOL_SOCKET && cm->cmsg_type == SCM_RIGHTS)
                for (std::size_t i = 0; i < (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                    int got;
                    std::memcpy(&got, CMSG_DATA(cm) + i * sizeof(int), sizeof got);
                    fds.push_back(got);
                }
        in.insert(in.end(), buf, buf + n);
    }
    for (int f : fds) ::close(f);
    return false;
}

bool ClosedByServer(int fd, int guardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        // Only the hang-up is asked for: data waiting to be read does not end the poll.
        pollfd p{fd, POLLRDHUP, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        // An interrupted poll is repeated with the time that is left, so signals do not extend the
        // limit.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // poll reports POLLHUP and POLLERR even though only POLLRDHUP was requested.
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
    }
}

int ServerPid() { return gServerPid; }

bool DeviceWindows(std::vector<wce::wm::WindowRecord>* out) {
    out->clear();
    RawClient c;
    if (!c.Open()) return false;
    const std::uint32_t s = c.Write(wce::wm::List, wce::wm::Writer{});
    std::vector<std::uint8_t> body;
    // A limit only for a server that hangs: a loaded one may take long to answer.
    if (!s || !c.Reply(s, &body, nullptr, kWaitLimitMs)) return false;
    wce::wm::Reader rd(body.data(), body.size());
    return wce::wm::client::ReadWindowList(rd, out);
}

std::string ProgramLog(const std::string& program) {
    auto lower = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    std::string want = lower(program);
    // "Launcher.EXE" becomes "launcher.log", compared without regard to case. A missing directory
    // or file gives an empty string, just as an empty log does.
    if (want.size() > 4 && want.compare(want.size() - 4, 4, ".exe") == 0) want.resize(want.size() - 4);
    want += ".log";
    const std::string dir = wce::SystemDir() + "/log";
    std::string found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (lower(e->d_name) == want) {
                found = dir + "/" + e->d_name;
                break;
            }
        ::closedir(d);
    }
    if (found.empty()) return {};
    std::ifstream in(found, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The failure value cannot be mistaken for a colour, as real results have a zero top byte.
unsigned ScreenColourAt(int x, int y) {
    std::vector<std::uint16_t> px;
    if (x < 0 || x >= 800 || y < 0 || y >= 480 || !wce::wm::ReadScreen(true, &px) || px.size() < 800u * 480u)
        return 0xFFFFFFFFu;
    const std::uint16_t c = px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
    // 5 and 6 bits widened to 8 as the screenshot's PNG widens them.
    const unsigned r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
    // The top bits are repeated below, so full intensity reaches 255: red 31 gives 248 | 7. For
    // example, 0x8410 becomes 0x848284.
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

bool PollUntil(const std::function<bool()>& pred, int timeoutMs, int paceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, kWaitLimitMs));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
    }
    return true;
}

int RunDevicectl(const std::vector<std::string>& args, std::string* out) {
    auto quote = [](const std::string& a) {
        std::string q = "'";
        // Within single quotes the shell takes everything literally except the quote itself, so
        // a'b is passed as 'a'\''b'.
        for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string cmd = quote((std::filesystem::read_symlink("/proc/self/exe").parent_path() / "devicectl").string());
    for (auto& a : args) cmd += " " + quote(a);
    cmd += " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    std::size_t n;
    std::string text;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int st = ::pclose(p);
    if (out) *out = text;
    // -1 stands for a failed popen or an end by signal; a shell that cannot find the program gives
    // 127.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Returns the exit code carried by WM_QUIT, or 3 when the limit passes first, so a program run
// this way should not use 3 itself.
int RunLoop(int limitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    MSG m;
    for (;;) {
        if (std::chrono::steady_clock::now() > end) return 3;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) return static_cast<int>(m.wParam);
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace wmtest
