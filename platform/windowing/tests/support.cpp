// Shared pieces of the window system's tests (see support.h).
#include "platform/windowing/tests/support.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

namespace wmtest {

namespace {
std::mutex gMu;
std::vector<Seen> gLog;
std::map<UINT, Handler> gHandlers;
int gServerPid = 0;

LRESULT CALLBACK RecorderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Handler handler;
    {
        std::lock_guard lk(gMu);
        gLog.push_back({h, m, w, l});
        auto it = gHandlers.find(m);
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
        for (int i = 0; i < 200 && ::waitpid(gServerPid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(gServerPid, SIGKILL);
        ::waitpid(gServerPid, &status, 0);
        gServerPid = 0;
    }
};
[[maybe_unused]] ::testing::Environment* const gEnv = ::testing::AddGlobalTestEnvironment(new ServerEnv);

void ServerSuite::SetUpTestSuite() {
    if (gServerPid || wce::wm::ServerRunning()) return;
    std::string err;
    ASSERT_TRUE(wce::wm::StartServer("headless", &err, &gServerPid, {}, 5000, true)) << err;
}

void ServerSuite::TearDownTestSuite() {}

std::vector<Seen> Log() {
    std::lock_guard lk(gMu);
    return gLog;
}
void ClearLog() {
    std::lock_guard lk(gMu);
    gLog.clear();
}
int Count(UINT msg, HWND hwnd) {
    std::lock_guard lk(gMu);
    int n = 0;
    for (auto& s : gLog)
        if (s.msg == msg && (!hwnd || s.hwnd == hwnd)) ++n;
    return n;
}
bool Has(UINT msg, HWND hwnd) { return Count(msg, hwnd) > 0; }
void OnMessage(UINT msg, Handler h) {
    std::lock_guard lk(gMu);
    gHandlers[msg] = std::move(h);
}
void ClearHandlers() {
    std::lock_guard lk(gMu);
    gHandlers.clear();
}

void RegisterRecorder(const char16_t* name, UINT style) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

HWND MakeWindow(const char16_t* cls, const char16_t* title, DWORD style, RECT rc, HWND parent, DWORD exStyle) {
    return CreateWindowExW(exStyle, cls, title, style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, parent,
                           nullptr, nullptr, nullptr);
}

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG m;
        bool any = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (m.message == WM_QUIT) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Pump(int ms) { PumpUntil([] { return false; }, ms); }

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

HWND WaitWindow(const char16_t* title, int timeoutMs) {
    HWND h = nullptr;
    WaitUntil([&] { return (h = FindWindowW(nullptr, title)) != nullptr; }, timeoutMs);
    return h;
}

int ServerPid() { return gServerPid; }

int RunDevicectl(const std::vector<std::string>& args, std::string* out) {
    auto quote = [](const std::string& a) {
        std::string q = "'";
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
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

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
