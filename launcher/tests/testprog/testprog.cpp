// A stand-in program for the launcher's tests, installed under the path of a program the launcher
// starts (e.g. \ResidentFlash\Movara\Movara.exe). It notes how it was started under HKLM
// Software\LauncherTest\<name> (CmdLine, Pid, Starts), shows a small window titled <name> in the
// screen's top right corner, and ends on WM_CLOSE. Installed as the traffic-data checker
// (VxTpegBackup) it runs hidden, as that program does, and answers the launcher's start-up check
// (1424) as one that has just renewed a damaged data partition: it announces the renewal
// (MSG_TPEGBACKUP_DO_FORMAT_COMPLETE to every window) and answers 0.
#include <string>

#include "platform/core/process.h"
#include "platform/core/threads.h"
#include "platform/registry/registry.h"
#include "platform/windowing/winuser.h"

namespace {

constexpr UINT kTpegBackupCrcCheck = 1424;    // WM_TPEGBACKUP_CRC_CHECK
constexpr UINT kTpegBackupFormatDone = 1426;  // MSG_TPEGBACKUP_DO_FORMAT_COMPLETE

bool g_checker = false;  // installed as the traffic-data checker

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kTpegBackupCrcCheck && g_checker) {
        PostMessageW(HWND_BROADCAST, kTpegBackupFormatDone, 0, 0);
        return 0;
    }
    if (m == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc{0, 0, 200, 100};
        FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// The program's own name: its file name without ".exe".
std::u16string OwnName() {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string p = path;
    std::size_t slash = p.find_last_of(u"\\/");
    std::u16string name = slash == std::u16string::npos ? p : p.substr(slash + 1);
    std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

void Note(const std::u16string& name) {
    HKEY key = nullptr;
    std::u16string path = u"Software\\LauncherTest\\" + name;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The command line after the program's own path.
    std::u16string line = GetCommandLineW() ? GetCommandLineW() : u"";
    RegSetValueExW(key, u"CmdLine", 0, REG_SZ, reinterpret_cast<const BYTE*>(line.c_str()),
                   static_cast<DWORD>((line.size() + 1) * sizeof(WCHAR)));
    DWORD pid = GetCurrentProcessId();
    RegSetValueExW(key, u"Pid", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), 4);
    DWORD starts = 0, type = 0, size = 4;
    RegQueryValueExW(key, u"Starts", nullptr, &type, reinterpret_cast<BYTE*>(&starts), &size);
    ++starts;
    RegSetValueExW(key, u"Starts", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&starts), 4);
    RegFlushKey(key);
    RegCloseKey(key);
}

}  // namespace

int main() {
    wce::ProcessStartup();
    const std::u16string name = OwnName();
    // One copy: a second start only brings the first forward.
    if (HWND first = FindWindowW(nullptr, name.c_str())) {
        Note(name);
        SetForegroundWindow(first);
        return 0;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"LauncherTestProgram";
    RegisterClassW(&wc);
    g_checker = name == u"VxTpegBackup";
    HWND h = CreateWindowExW(g_checker ? WS_EX_NOACTIVATE : 0, wc.lpszClassName, name.c_str(),
                             g_checker ? WS_POPUP : WS_POPUP | WS_VISIBLE, 600, 0, 200, 100, nullptr, nullptr, nullptr,
                             nullptr);
    if (!h) return 1;
    Note(name);
    if (!g_checker) SetForegroundWindow(h);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
