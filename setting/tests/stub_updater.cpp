// A stand-in for the update program in the settings program's tests. It notes every start under
// HKLM Software\SettingTest\<its file name> (Starts, Pid). Without arguments it behaves as the update
// program does towards the settings program: its window is titled "VxUpdate" and it broadcasts
// 1322 (1, 0) once the window exists and 1322 (0, 0) when it ends. Options: "-nowindow" titles its
// window "StubUpdater" instead; "-post" posts 1525 (0, 0) to the window "Setting" once its window
// exists. It ends on WM_CLOSE.
#include <string>

#include "platform/core/process.h"
#include "platform/core/threads.h"
#include "platform/registry/registry.h"
#include "platform/windowing/winuser.h"
#include "platform/core/version.h"

HU_VERSION_RECORD(u"ProductName", u"StubUpdater", u"ProductVersion", u"9.8.7.6");

namespace {

constexpr UINT kUpdateRunning = 1322;
constexpr UINT kFactoryReset = 1525;

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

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
    std::u16string path = u"Software\\SettingTest\\" + name;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD starts = 0, type = 0, size = 4;
    RegQueryValueExW(key, u"Starts", nullptr, &type, reinterpret_cast<BYTE*>(&starts), &size);
    ++starts;
    RegSetValueExW(key, u"Starts", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&starts), 4);
    DWORD pid = GetCurrentProcessId();
    RegSetValueExW(key, u"Pid", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), 4);
    RegFlushKey(key);
    RegCloseKey(key);
}

}  // namespace

int main() {
    wce::ProcessStartup();
    const std::u16string line = GetCommandLineW() ? GetCommandLineW() : u"";
    const bool noWindow = line.find(u"-nowindow") != std::u16string::npos;
    const bool post = line.find(u"-post") != std::u16string::npos;
    Note(OwnName());
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"SettingStubUpdater";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, wc.lpszClassName, noWindow ? u"StubUpdater" : u"VxUpdate", WS_POPUP, 0, 0, 10, 10,
                             nullptr, nullptr, nullptr, nullptr);
    if (!h) return 1;
    if (!noWindow) PostMessageW(HWND_BROADCAST, kUpdateRunning, 1, 0);
    if (post) PostMessageW(FindWindowW(nullptr, u"Setting"), kFactoryReset, 0, 0);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    if (!noWindow) PostMessageW(HWND_BROADCAST, kUpdateRunning, 0, 0);
    return 0;
}
