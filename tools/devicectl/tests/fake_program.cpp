// A stand-in program of the device root for devicectl's tests: a window titled with its command line
// ("Launcher" when none) that writes a debug line when it starts, for each port device notice, and
// for each message it gets from WM_USER on, with the sender's process id. With HU_FAKE_STUBBORN set in
// its environment, it closes only when asked (WM_CLOSE) a second time. Titled "UPDATER", it holds the
// storage driver's update lock from its start until its window goes, as the update program does. Its
// process stays on after its window went while the file "fake-hold-end.<title>" of the layer's folder
// is there (a program slow to end).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/devices/ioctl.h"
#include "platform/core/process.h"
#include "platform/core/threads.h"
#include "platform/windowing/winuser.h"

namespace {

bool g_stubborn = false;
bool g_updater = false;

// Takes (1) or gives back (2) the update lock.
void UpdateLock(std::uint8_t how) {
    HANDLE svd = CreateFileW(u"SVD1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD n = 0;
    const bool ok = svd != INVALID_HANDLE_VALUE && DeviceIoControl(svd, IOCTL_SVD_UPDATE_LOCK, &how, 1, nullptr, 0, &n, nullptr);
    if (svd != INVALID_HANDLE_VALUE) CloseHandle(svd);
    NKDbgPrintfW(u"[FAKE] update lock %u: %s\r\n", static_cast<unsigned>(how), ok ? u"done" : u"refused");
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DEVICECHANGE && l) {
        const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT*>(l);
        if (port->dbcp_devicetype == DBT_DEVTYP_PORT)
            NKDbgPrintfW(u"[FAKE] device 0x%X %s\r\n", static_cast<unsigned>(w), port->dbcp_name);
    }
    if (m >= WM_USER)
        NKDbgPrintfW(u"[FAKE] message %u wParam %u sender %u\r\n", m, static_cast<unsigned>(w), wce::GetMessageSenderProcessId());
    if (m == WM_CLOSE && g_stubborn) {
        g_stubborn = false;
        return 0;
    }
    if (m == WM_DESTROY) {
        if (g_updater) UpdateLock(2);
        PostQuitMessage(0);
    }
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

int main() {
    wce::ProcessStartup();
    std::u16string title = GetCommandLineW();
    if (title.empty()) title = u"Launcher";
    g_stubborn = std::getenv("HU_FAKE_STUBBORN") != nullptr;
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"FakeProgram";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, u"FakeProgram", title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    if (!h) return 1;
    g_updater = title == u"UPDATER";
    if (g_updater) UpdateLock(1);
    NKDbgPrintfW(u"[FAKE] up as %s (pid %u)\r\n", title.c_str(), GetCurrentProcessId());
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    const std::string hold = wce::SystemDir() + "/fake-hold-end." + wce::ToUtf8(title);
    if (::access(hold.c_str(), F_OK) == 0) {
        NKDbgPrintfW(u"[FAKE] %s holds its end\r\n", title.c_str());
        while (::access(hold.c_str(), F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    wce::ProcessShutdown();
    return 0;
}
