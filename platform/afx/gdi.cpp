// The drawing wrappers: GDI objects, device contexts, per-thread wrappers for handles made
// elsewhere, and bitmaps loaded by resource id from the program's resource folder.
#include <memory>
#include <vector>

#include "platform/afx/afxres.h"
#include "platform/afx/afxwnd.h"
#include "platform/core/process.h"
#include "platform/imaging/imaging.h"

namespace {
// Owns the wrappers that FromHandle gives out on this thread. It is allocated on first use and
// emptied by AfxDeleteTempGdiObjects.
thread_local std::vector<std::unique_ptr<CObject>>* t_tempGdi = nullptr;

// Makes a new wrapper on each call, without looking for an earlier one: two calls with the same
// handle give different pointers, so compare handles, not wrappers. The list keeps ownership, and
// the caller must neither delete the pointer nor keep it past the next AfxDeleteTempGdiObjects on
// this thread.
template <class T, class H>
T* TempWrap(H h) {
    if (!h) return nullptr;
    if (!t_tempGdi) t_tempGdi = new std::vector<std::unique_ptr<CObject>>;
    auto obj = std::make_unique<T>();
    T* raw = obj.get();
    if constexpr (std::is_base_of_v<CGdiObject, T>)
        raw->m_hObject = reinterpret_cast<HGDIOBJ>(h);
    else
        raw->m_hDC = h;
    t_tempGdi->push_back(std::move(obj));
    return raw;
}

// A wrapper that does not own its handle.
struct TempDC : CDC {
    // This runs before the base destructor, which then finds no DC to delete.
    ~TempDC() override { m_hDC = nullptr; }
};
template <class Base>
struct TempGdi : Base {
    // Clearing the handle before the base destructor runs leaves the GDI object alive for whoever
    // owns it.
    ~TempGdi() override { this->m_hObject = nullptr; }
};

// Tries the given DC, then the screen, and falls back to 96, so the result is always positive. A
// CDC object without a handle counts as no DC.
int ScreenDpi(CDC* dc) {
    int dpi = 0;
    if (dc && dc->m_hDC) {
        dpi = ::GetDeviceCaps(dc->m_hDC, LOGPIXELSY);
    } else if (HDC s = ::GetDC(nullptr)) {
        dpi = ::GetDeviceCaps(s, LOGPIXELSY);
        ::ReleaseDC(nullptr, s);
    }
    return dpi > 0 ? dpi : 96;
}
}  // namespace

// Frees the wrappers of the calling thread only, not the handles behind them. Pointers from
// FromHandle, SelectObject and GetCurrentFont dangle afterwards.
void AfxDeleteTempGdiObjects() {
    if (t_tempGdi) t_tempGdi->clear();
}

// ---- CGdiObject ----
BOOL CGdiObject::Attach(HGDIOBJ h) {
    // Leaving early on null means that a failed create or load, whose null result is passed
    // straight in, keeps the previous object and reports FALSE.
    if (!h) return FALSE;
    DeleteObject();
    m_hObject = h;
    return TRUE;
}
// Ownership passes to the caller, who must now delete the handle.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}
BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}

CFont* CFont::FromHandle(HFONT h) { return TempWrap<TempGdi<CFont>>(h); }
CPen* CPen::FromHandle(HPEN h) { return TempWrap<TempGdi<CPen>>(h); }
CBrush* CBrush::FromHandle(HBRUSH h) { return TempWrap<TempGdi<CBrush>>(h); }
CBitmap* CBitmap::FromHandle(HBITMAP h) { return TempWrap<TempGdi<CBitmap>>(h); }
CRgn* CRgn::FromHandle(HRGN h) { return TempWrap<TempGdi<CRgn>>(h); }

// ---- CFont ----
BOOL CFont::CreateFontIndirect(const LOGFONTW* lf) { return lf && Attach(::CreateFontIndirectW(lf)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCTSTR face) {
    return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                                outPrecision, clipPrecision, quality, pitchAndFamily, face));
}

// The size is in tenths of a point, so 120 asks for 12 points. A null face leaves the name empty
// and the choice of font to the system.
BOOL CFont::CreatePointFont(int pointSize, LPCTSTR face, CDC* dc) {
    LOGFONTW lf{};
    lf.lfHeight = pointSize;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (face) {
        int i = 0;
        // Stops one short of LF_FACESIZE to leave room for the terminator; longer names are cut.
        for (; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
        lf.lfFaceName[i] = 0;
    }
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTW* lf, CDC* dc) {
    if (!lf) return FALSE;
    LOGFONTW copy = *lf;
    // lfHeight holds tenths of a point: pixels = points * dpi / 72, as a character height.
    int dpi = ScreenDpi(dc);
    // The divisor 720 is 72 points per inch times ten, and adding 360 rounds to the nearest pixel.
    // For 80 (8 points) at 96 dpi: 7680 + 360 = 8040, divided by 720 is 11, stored as -11. The
    // minus sign selects character height rather than cell height, and the absolute value accepts
    // input of either sign.
    copy.lfHeight = -static_cast<LONG>((static_cast<long long>(lf->lfHeight < 0 ? -lf->lfHeight : lf->lfHeight) * dpi + 360) / 720);
    return CreateFontIndirect(&copy);
}

// ---- CBitmap ----
CString AfxGetResourceFolder() {
    // Cuts the program's name off its path and appends the folder: \App\prog.exe gives \App\res. A
    // path without a backslash gives \res.
    std::u16string self = wce::SelfDevicePath();
    auto slash = self.find_last_of(u'\\');
    std::u16string dir = slash == std::u16string::npos ? std::u16string() : self.substr(0, slash);
    return CString((dir + u"\\res").c_str());
}

// The instance is ignored. The caller owns the returned bitmap; both LoadBitmap methods hand it to
// Attach, which takes it over.
HBITMAP AfxLoadBitmap(HINSTANCE, LPCTSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CString file;
    // A resource id travels as a pointer whose value fits in 16 bits, so it must be recognised
    // before the pointer is read as text.
    if (IS_INTRESOURCE(name)) {
        const UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
        const BYTE* bytes = nullptr;
        std::size_t size = 0;
        // Bitmaps found by AfxFindBitmap win over files. Otherwise id 130 is looked for as 130.bmp
        // in the resource folder.
        if (AfxFindBitmap(id, &bytes, &size)) return wce::imaging::DIBitmapFromBmp(bytes, size);
        file.Format(u"%s\\%u.bmp", AfxGetResourceFolder().GetString(),
                    static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name)));
    } else {
        // A named resource: a plain file name inside the resource folder, nothing that leaves it.
        CString n(name);
        if (n.IsEmpty() || n.FindOneOf(u"\\/:") >= 0 || n.Find(u"..") >= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        file = AfxGetResourceFolder() + u"\\" + n + u".bmp";
    }
    return ::SHLoadDIBitmap(file);
}

BOOL CBitmap::LoadBitmap(UINT id) { return Attach(AfxLoadBitmap(nullptr, MAKEINTRESOURCEW(id))); }
BOOL CBitmap::LoadBitmap(LPCTSTR name) { return Attach(AfxLoadBitmap(nullptr, name)); }
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// ---- CDC ----
CDC::~CDC() {
    // Only a DC made by CreateCompatibleDC is deleted here; attached and window DCs have m_owned
    // false or are released by their own class.
    if (m_owned && m_hDC) ::DeleteDC(m_hDC);
}
// The DC stays the caller's: with m_owned false the destructor leaves it alone.
BOOL CDC::Attach(HDC h) {
    if (!h) return FALSE;
    m_hDC = h;
    m_owned = false;
    return TRUE;
}
HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = nullptr;
    m_owned = false;
    return h;
}
BOOL CDC::CreateCompatibleDC(CDC* dc) {
    // The new DC is made before the old one is deleted, so a failure leaves this object unchanged
    // and the argument may even be this same object.
    HDC h = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    if (!h) return FALSE;
    if (m_owned && m_hDC) ::DeleteDC(m_hDC);
    m_hDC = h;
    m_owned = true;
    return TRUE;
}
BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    BOOL ok = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    m_owned = false;
    return ok;
}
CDC* CDC::FromHandle(HDC h) { return TempWrap<TempDC>(h); }

CGdiObject* CDC::SelectStockObject(int index) {
    HGDIOBJ old = ::SelectObject(m_hDC, ::GetStockObject(index));
    return TempWrap<TempGdi<CGdiObject>>(old);
}
// Returns the previously selected font as a temporary wrapper, or null if the selection failed.
// Keep it just long enough to select it back, which should happen before the new font is deleted,
// since GDI objects must not be deleted while selected. The pen, brush and bitmap overloads work
// the same way.
CFont* CDC::SelectObject(CFont* f) {
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SelectObject(m_hDC, f ? f->m_hObject : nullptr)));
}
CPen* CDC::SelectObject(CPen* p) {
    return CPen::FromHandle(reinterpret_cast<HPEN>(::SelectObject(m_hDC, p ? p->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* b) {
    return CBrush::FromHandle(reinterpret_cast<HBRUSH>(::SelectObject(m_hDC, b ? b->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* b) {
    return CBitmap::FromHandle(reinterpret_cast<HBITMAP>(::SelectObject(m_hDC, b ? b->m_hObject : nullptr)));
}
CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}

CSize CDC::GetTextExtent(LPCTSTR text, int count) const {
    SIZE s{0, 0};
    ::GetTextExtentPoint32W(m_hDC, text, count, &s);
    return s;
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF colour) {
    HBRUSH b = ::CreateSolidBrush(colour);
    ::FillRect(m_hDC, rc, b);
    ::DeleteObject(b);
}

// Draws four one-pixel strips inside the rectangle. Right and bottom are exclusive, hence the
// minus one: for (0, 0, 10, 5) the last row is 4 and the last column 9.
void CDC::FrameRect(LPCRECT rc, COLORREF colour) {
    CRect r(rc);
    FillSolidRect(r.left, r.top, r.Width(), 1, colour);
    FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, colour);
    FillSolidRect(r.left, r.top, 1, r.Height(), colour);
    FillSolidRect(r.right - 1, r.top, 1, r.Height(), colour);
}

// ---- window DCs ----
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }
// EndPaint must pair with a successful BeginPaint. The handle is then cleared so that the base
// destructor has nothing left to handle.
CPaintDC::~CPaintDC() {
    if (m_hDC) ::EndPaint(m_hWnd, &m_ps);
    m_hDC = nullptr;
}
// A null window gives a DC for the whole screen, as GetDC does with a null handle.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetDC(m_hWnd); }
CClientDC::~CClientDC() {
    if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
    m_hDC = nullptr;
}
// Covers the whole window including its frame and caption, with the origin at the window's corner
// rather than the client area's.
CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetWindowDC(m_hWnd); }
CWindowDC::~CWindowDC() {
    if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
    m_hDC = nullptr;
}
