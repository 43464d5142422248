// The program's options of the library and the hooks to its main window.
#include "common/ui/UiConfig.h"

#include "platform/afx/afxwin.h"

namespace hu::ui {
namespace {
Options gOptions;
MainFontHook gFontHook = nullptr;
}  // namespace
PlayerCtrlHook gPlayerHook = nullptr;

// Hands out the live object, so a field changed later takes effect at the next read, as MainWindow
// does with mainWindow.
Options& UiOptions() { return gOptions; }
void SetPlayerCtrlHook(PlayerCtrlHook hook) { gPlayerHook = hook; }
void SetMainFontHook(MainFontHook hook) { gFontHook = hook; }
HFONT MainWindowFont(int index) { return gFontHook ? gFontHook(index) : nullptr; }

namespace {
struct ScreenCaps {
    int dpiY = 0;
    int bpp = 0;
};
const ScreenCaps& Caps() {
    // The lambda runs on the first call only, even if threads race for it; both getters then share
    // the stored values.
    static const ScreenCaps caps = [] {
        ScreenCaps c;
        HDC screen = ::GetDC(nullptr);
        c.dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
        c.bpp = ::GetDeviceCaps(screen, BITSPIXEL);
        ::ReleaseDC(nullptr, screen);
        return c;
    }();
    return caps;
}
}  // namespace

int ScreenDpiY() { return Caps().dpiY; }
int ScreenBpp() { return Caps().bpp; }

// The caller owns the returned font and frees it with DeleteObject.
HFONT MakeFont(LONG height, LONG weight, BYTE pitchAndFamily) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = pitchAndFamily;
    // Copies at most 31 characters, so the last element of the zeroed lfFaceName stays the
    // terminator.
    for (int i = 0; i < LF_FACESIZE - 1 && kFaceName[i]; ++i) lf.lfFaceName[i] = kFaceName[i];
    return ::CreateFontIndirectW(&lf);
}

HWND MainWindow() {
    if (gOptions.mainWindow) return gOptions.mainWindow;
    CWnd* w = AfxGetMainWnd();
    return w ? w->GetSafeHwnd() : nullptr;
}
}  // namespace hu::ui

LRESULT PostPlayerCtrlMsg(WPARAM wParam, LPARAM lParam) {
    // An installed hook replaces the post entirely, and its result goes back to the caller.
    if (hu::ui::gPlayerHook) return hu::ui::gPlayerHook(wParam, lParam);
    // Posting returns before the message is handled; with no main window the command is dropped.
    if (HWND main = hu::ui::MainWindow()) ::PostMessageW(main, WM_PLAYER_CTRL, wParam, lParam);
    return 0;
}
