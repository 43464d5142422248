// Resources defined in code: string tables, dialog templates and the frame resource, registered by
// the program by id before they are used (usually from static registrars), and the framework's
// standard command ids.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/windowing/winuser.h"

#define ID_APP_ABOUT 0xE140   // 57664
#define ID_APP_EXIT 0xE141
#define AFX_IDS_APP_TITLE 0xE000
#define IDR_MAINFRAME 128
#define AFX_IDW_PANE_FIRST 0xE900
#define IDC_STATIC (-1)
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#endif

// ---- strings ----
// Registers (or replaces) the text of string id.
void AfxRegisterString(UINT id, LPCTSTR text);
// The text of string id; FALSE (ERROR_RESOURCE_NAME_NOT_FOUND) and empty when there is none.
BOOL AfxLoadString(UINT id, CString& out);
CString AfxLoadString(UINT id);
// LoadStringW over the framework's table: copies at most max-1 characters and a NUL; returns the
// number copied (0 when the id is unknown).
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max);

// ---- bitmaps ----
// Registers a .bmp file's bytes compiled into the program as bitmap id; the bytes must stay valid
// (static data). AfxLoadBitmap takes a registered bitmap before the program's resource folder.
// Programs embed their bitmaps with the build helper hu_embed_bitmaps (cmake/embed_bitmaps.cmake).
void AfxRegisterBitmap(UINT id, const BYTE* bmpFile, std::size_t size);
// The registered bytes of bitmap id; FALSE when none was registered.
BOOL AfxFindBitmap(UINT id, const BYTE** bmpFile, std::size_t* size);

// ---- dialog templates ----
// One control of a template; positions in the template's units.
struct AfxDlgItem {
    LPCTSTR className;  // "BUTTON", "EDIT", "LISTBOX", "STATIC" or a registered class
    LPCTSTR text;
    int id;
    int x, y, cx, cy;
    DWORD style;  // WS_CHILD is implied
    DWORD exStyle = 0;
};

struct AfxDlgTemplate {
    int x = 0, y = 0, cx = 0, cy = 0;
    bool pixels = false;  // false: dialog units of the template's font
    DWORD style = WS_POPUP;
    DWORD exStyle = 0;
    LPCTSTR title = u"";
    LPCTSTR fontFace = u"MS Shell Dlg";
    int fontPoint = 8;
    std::vector<AfxDlgItem> items;
    // The window class of the dialog: NULL for the system's dialog class "#32770"; a program may
    // name a class of its own, registered beforehand with the dialog procedure (DefDlgProcW).
    LPCTSTR className = nullptr;
};

// Registers template id (a copy is kept; texts must stay valid, string literals do).
void AfxRegisterDialogTemplate(UINT id, const AfxDlgTemplate& tpl);
const AfxDlgTemplate* AfxFindDialogTemplate(UINT id);
// The template's rectangle in pixels (dialog units converted with the template's font).
RECT AfxDialogTemplateRect(const AfxDlgTemplate& tpl);
RECT AfxDialogItemRect(const AfxDlgTemplate& tpl, const AfxDlgItem& item);

// Registers at start-up: `static AfxResourceInit init{[] { AfxRegisterString(128, u"App"); }};`
struct AfxResourceInit {
    template <class F>
    explicit AfxResourceInit(F f) {
        f();
    }
};
