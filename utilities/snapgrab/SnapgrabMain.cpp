// Snapgrab.exe: the resident screen capture; its hidden window and message loop.
#include "platform/core/process.h"
#include "utilities/snapgrab/SnapgrabWnd.h"

int main() {
    HWND hwnd = snapgrab::CreateSnapgrabWindow(::GetModuleHandleW(nullptr));
    if (!hwnd) return 1;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
