// A stand-in for a program that holds the video overlay ("Telvisto", "Movara", "Maclinko"), or for
// another window ("Backview", a covering window), for Camvista's tests. Arguments: TITLE [set|never]
// [cover]. It notes each 3034 and 3126 it gets as "TITLE:MSG;" appended to HKLM Software\CamvistaTest
// Seq; with "set" it sets its player's event (Telvisto: EVENT_TDMB_MBE_CLOSED, Movara:
// EVENT_VIDEO_MBE_CLOSED) on 3126, with "never" it creates the event not signalled and never sets it.
// With "cover" its window covers the whole screen on top; otherwise the window is hidden.
#include <string>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/registry/registry.h"
#include "platform/windowing/winuser.h"

namespace {

std::u16string g_title;
bool g_set = false;
HANDLE g_event = nullptr;

void Note(UINT msg) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\CamvistaTest", 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    WCHAR buf[1024] = {};
    DWORD type = 0, size = sizeof buf - 2;
    std::u16string seq;
    if (RegQueryValueExW(key, u"Seq", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS) seq = buf;
    seq += g_title + u":" + (msg == 3034 ? u"3034" : u"3126") + u";";
    RegSetValueExW(key, u"Seq", 0, REG_SZ, reinterpret_cast<const BYTE*>(seq.c_str()), static_cast<DWORD>((seq.size() + 1) * 2));
    RegFlushKey(key);
    RegCloseKey(key);
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == 3034 || m == 3126) {
        Note(m);
        if (m == 3126 && g_set && g_event) SetEvent(g_event);
        return 0;
    }
    if (m == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc{0, 0, 800, 480};
        FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

int main() {
    // The words after the program's own path.
    std::vector<std::u16string> words;
    const std::u16string line = GetCommandLineW() ? GetCommandLineW() : u"";
    for (std::size_t at = 0; at < line.size();) {
        std::size_t end = line.find(u' ', at);
        if (end == std::u16string::npos) end = line.size();
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    if (words.empty()) return 2;
    g_title = words[0];
    const std::u16string mode = words.size() > 1 ? words[1] : u"";
    const bool cover = words.size() > 2 && words[2] == u"cover";
    g_set = mode == u"set";
    const WCHAR* eventName = g_title == u"Telvisto" ? u"EVENT_TDMB_MBE_CLOSED" : g_title == u"Movara" ? u"EVENT_VIDEO_MBE_CLOSED" : nullptr;
    if (eventName && (mode == u"set" || mode == u"never")) g_event = CreateEventW(nullptr, TRUE, FALSE, eventName);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"CamvistaStub";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(cover ? WS_EX_TOPMOST : 0, u"CamvistaStub", g_title.c_str(), WS_POPUP | (cover ? WS_VISIBLE : 0), 0, 0,
                             cover ? 800 : 10, cover ? 480 : 10, nullptr, nullptr, nullptr, nullptr);
    if (!h) return 1;
    if (cover) SetForegroundWindow(h);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (g_event) CloseHandle(g_event);
    return 0;
}
