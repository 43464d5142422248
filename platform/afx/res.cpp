// String tables, dialog templates and compiled-in bitmaps registered by the program.
#include <map>
#include <mutex>

#include "platform/afx/afximpl.h"
#include "platform/afx/afxres.h"

namespace {
std::mutex gMu;
// Built on first use, since programs may register resources from static initialisers that run
// before this file's own; gMu needs no such care, as std::mutex is constant-initialised.
std::map<UINT, CString>& Strings() {
    static std::map<UINT, CString> m;
    return m;
}
std::map<UINT, AfxDlgTemplate>& Templates() {
    static std::map<UINT, AfxDlgTemplate> m;
    return m;
}
struct BitmapBytes {
    const BYTE* data;
    std::size_t size;
};
std::map<UINT, BitmapBytes>& Bitmaps() {
    static std::map<UINT, BitmapBytes> m;
    return m;
}
constexpr DWORD kResourceNameNotFound = 1814;
}  // namespace

void AfxRegisterString(UINT id, LPCTSTR text) {
    std::lock_guard lk(gMu);
    Strings()[id] = CString(text);
}

BOOL AfxLoadString(UINT id, CString& out) {
    std::lock_guard lk(gMu);
    auto it = Strings().find(id);
    if (it == Strings().end()) {
        out.Empty();
        SetLastError(kResourceNameNotFound);
        return FALSE;
    }
    out = it->second;
    return TRUE;
}

CString AfxLoadString(UINT id) {
    CString s;
    AfxLoadString(id, s);
    return s;
}

// Copies at most max - 1 characters and adds the terminator, returning the count without it:
// "Hello" with max 4 gives "Hel" and 3. An unknown id leaves an empty string and returns 0.
int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int max) {
    if (!buffer || max <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CString s;
    if (!AfxLoadString(id, s)) {
        buffer[0] = 0;
        return 0;
    }
    int n = std::min(s.GetLength(), max - 1);
    for (int i = 0; i < n; ++i) buffer[i] = s[i];
    buffer[n] = 0;
    return n;
}

// Only the pointer and size are stored, so the bytes must outlive their registration.
void AfxRegisterBitmap(UINT id, const BYTE* bmpFile, std::size_t size) {
    std::lock_guard lk(gMu);
    Bitmaps()[id] = BitmapBytes{bmpFile, size};
}

BOOL AfxFindBitmap(UINT id, const BYTE** bmpFile, std::size_t* size) {
    std::lock_guard lk(gMu);
    auto it = Bitmaps().find(id);
    if (it == Bitmaps().end()) return FALSE;
    *bmpFile = it->second.data;
    *size = it->second.size;
    return TRUE;
}

void AfxRegisterDialogTemplate(UINT id, const AfxDlgTemplate& tpl) {
    std::lock_guard lk(gMu);
    Templates()[id] = tpl;
}

const AfxDlgTemplate* AfxFindDialogTemplate(UINT id) {
    std::lock_guard lk(gMu);
    auto it = Templates().find(id);
    // The pointer stays valid after the lock is released because std::map nodes do not move;
    // registering the same id again overwrites the template in place.
    return it == Templates().end() ? nullptr : &it->second;
}

// Adding 4 before dividing by 8 rounds to the nearest pixel: 10 pt gives 64 / 8 = 8 by 134 / 8 =
// 16.
void afx_impl::DialogBaseUnits(int pointSize, int* baseX, int* baseY) {
    // The dialog font's average character: 8 pt is 6 x 13 pixels on the unit's screen; other sizes
    // scale from it.
    if (pointSize <= 0) pointSize = 8;
    *baseX = (6 * pointSize + 4) / 8;
    *baseY = (13 * pointSize + 4) / 8;
}

namespace {
RECT Convert(const AfxDlgTemplate& tpl, int x, int y, int cx, int cy) {
    if (tpl.pixels) return RECT{x, y, x + cx, y + cy};
    int bx, by;
    afx_impl::DialogBaseUnits(tpl.fontPoint, &bx, &by);
    auto px = [&](int v) { return (v * bx + 2) / 4; };
    auto py = [&](int v) { return (v * by + 4) / 8; };
    // The far edges add two rounded lengths, so equal items keep equal sizes wherever they stand.
    // At 8 pt, x 1 and cx 1 give 2 + 2 = 4, whereas converting x + cx at once gives 3.
    return RECT{px(x), py(y), px(x) + px(cx), py(y) + py(cy)};
}
}  // namespace

RECT AfxDialogTemplateRect(const AfxDlgTemplate& tpl) { return Convert(tpl, tpl.x, tpl.y, tpl.cx, tpl.cy); }

RECT AfxDialogItemRect(const AfxDlgTemplate& tpl, const AfxDlgItem& item) {
    return Convert(tpl, item.x, item.y, item.cx, item.cy);
}
