// The audio player's helpers: wait cursor, file test, layout flag, registry readers.
#include "players/audio/Helpers.h"

#include "common/ui/RegHelpers.h"
#include "platform/afx/afxwin.h"
#include "platform/core/debug.h"
#include "platform/core/find.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "players/audio/SonelleDefs.h"

namespace {
HMODULE g_spinres = nullptr;
HCURSOR g_waitCursor = nullptr;
// Holds one cursor only. A second SetWaitCursor(..., 1) without a 0 between would overwrite it
// with the wait cursor itself; the g_waitShown test in ShowWaitCursor prevents that.
HCURSOR g_oldCursor = nullptr;
// Set before the load is tried, so a failed load is not repeated on later calls.
bool g_waitTried = false;
BOOL g_waitShown = FALSE;
BOOL g_compactLayout = FALSE;

// Reads into a local first, so the caller's value changes only on success.
BOOL ReadDword(LPCWSTR key, LPCWSTR name, DWORD* value) {
    if (!value) return FALSE;
    DWORD v = 0;
    if (ReadRegDWORDDef(HKEY_LOCAL_MACHINE, key, name, &v, 0) != ERROR_SUCCESS) return FALSE;
    *value = v;
    return TRUE;
}
}  // namespace

int SetWaitCursor(HWND, int on) {
    if (on == 1) {
        if (!g_waitTried) {
            g_waitTried = true;
            g_spinres = LoadLibraryW(u"\\ResidentFlash\\Spinres.dll");
            if (g_spinres) g_waitCursor = LoadAnimatedCursor(reinterpret_cast<HINSTANCE>(g_spinres), 101, 10, 50);
        }
        // When the load failed g_waitCursor is null, and SetCursor(nullptr) takes the cursor off
        // the screen. The returned previous cursor is kept for the call with 0.
        g_oldCursor = SetCursor(g_waitCursor);
        return 1;
    }
    if (on == 0) {
        SetCursor(g_oldCursor);
        return 1;
    }
    return 0;
}

// Acts only on a change of g_waitShown. Calls are not counted: after two ON calls a single OFF
// restores the old cursor.
void ShowWaitCursor(BOOL on) {
    if (on && !g_waitShown) {
        g_waitShown = TRUE;
        NKDbgPrintfW(u"[Audio] ShowWaitCursor ON\r\n");
        CWnd* main = AfxGetMainWnd();
        SetWaitCursor(main ? main->GetSafeHwnd() : nullptr, 1);
    } else if (!on && g_waitShown) {
        g_waitShown = FALSE;
        NKDbgPrintfW(u"[Audio] ShowWaitCursor OFF\r\n");
        SetWaitCursor(nullptr, 0);
    }
}

BOOL IsWaitCursorShown() { return g_waitShown; }

// The search handle is needed only to learn that something matched, so it is closed at once. A
// directory of that name counts as a match too.
BOOL FileExists(LPCWSTR path) {
    if (!path) return FALSE;
    WIN32_FIND_DATA fd;
    HANDLE h = FindFirstFileW(path, &fd);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(h);
    return TRUE;
}

BOOL IsNipCompactLayout() { return g_compactLayout; }
void SetNipCompactLayout() { g_compactLayout = TRUE; }

BOOL ReadDmbNipSetting(DWORD* value) { return ReadDword(kRegSystem, kRegDmbNip, value); }

namespace sonelle {
BOOL ReadSystemMute(DWORD* value) { return ReadDword(u"Software\\Vantelric", u"Mute", value); }
BOOL ReadMultiVolume(DWORD* value) { return ReadDword(u"Software\\Vantelric\\Setting", u"MultiVolume", value); }
}  // namespace sonelle
