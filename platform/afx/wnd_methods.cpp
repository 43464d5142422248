// CWnd's helper methods and the default message handlers (each hands the message to the default
// window procedure).
#include "platform/afx/afximpl.h"

// Clears the remove bits before setting the add bits, so a bit named in both ends up set: style
// 0x5 with remove 0x1 and add 0x3 gives 0x7. FALSE means that the style already had the wanted
// value, not that a call failed.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    DWORD style = GetStyle();
    DWORD next = (style & ~remove) | add;
    if (next == style) return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(next));
    // Windows caches frame data, so a changed border or caption shows only after a call with
    // SWP_FRAMECHANGED, which the caller passes in flags. The fixed flags make the zero position
    // and size ignored.
    if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

// Works like ModifyStyle on the extended style word. When no bit changes, flags is ignored too, so
// it cannot be used to force a redraw.
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    DWORD style = GetExStyle();
    DWORD next = (style & ~remove) | add;
    if (next == style) return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(next));
    if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

// A null insertAfter becomes HWND_TOP, so the window is raised unless flags contains SWP_NOZORDER.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // The special positions (&wndTop, &wndTopMost...) are passed as their handle values.
    HWND after = insertAfter ? insertAfter->m_hWnd : HWND_TOP;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}

// Treats the RECT as two adjacent POINTs, left/top and right/bottom, and converts each in place.
// This relies on the field order of RECT.
void CWnd::ClientToScreen(LPRECT rc) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(rc));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(rc) + 1);
}

// Reverse of the conversion above, with the same two-point view of the rectangle; rc is
// overwritten.
void CWnd::ScreenToClient(LPRECT rc) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(rc));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(rc) + 1);
}

// Works out the centred position in screen coordinates throughout, and turns it into parent
// coordinates only at the end for a child window.
void CWnd::CenterWindow(CWnd* alternate) {
    CRect self;
    GetWindowRect(&self);
    HWND center = alternate ? alternate->m_hWnd : nullptr;
    DWORD style = GetStyle();
    // Without an alternate, a child is centred on its parent and any other window on its owner. An
    // unowned top-level window leaves this null.
    if (!center) center = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    CRect area(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    if (center) ::GetWindowRect(center, &area);
    // A hidden window is no useful reference, so its rectangle is replaced by the whole screen.
    if (!center || !::IsWindowVisible(center)) area.SetRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    // An 800 wide area at left 0 and a 300 wide window give x = 250. A window wider than the area
    // gets a negative offset and sticks out on both sides; nothing clamps it.
    int x = area.left + (area.Width() - self.Width()) / 2;
    int y = area.top + (area.Height() - self.Height()) / 2;
    if (style & WS_CHILD) {
        // SetWindowPos takes a child's position relative to the parent's client area, so the
        // screen point must be converted first.
        POINT p{x, y};
        ::ScreenToClient(::GetParent(m_hWnd), &p);
        x = p.x, y = p.y;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::GetWindowText(CString& text) const {
    // The length leaves out the terminating null, while the size given to GetWindowTextW includes
    // it, hence n + 1 below.
    int n = GetWindowTextLength();
    LPTSTR buf = text.GetBuffer(n);
    ::GetWindowTextW(m_hWnd, buf, n + 1);
    text.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    CWnd tmp;
    HWND h = ::GetDlgItem(m_hWnd, id);
    // Emptied before the lookup result is tested, so a missing control gives 0 and an empty string
    // instead of the caller's old text.
    text.Empty();
    if (!h) return 0;
    int n = ::GetWindowTextLengthW(h);
    LPTSTR buf = text.GetBuffer(n);
    ::GetWindowTextW(h, buf, n + 1);
    text.ReleaseBuffer();
    return text.GetLength();
}

// Returns the previous ID, as SetWindowLongW hands back the value it replaced.
int CWnd::SetDlgCtrlID(int id) { return ::SetWindowLongW(m_hWnd, GWL_ID, id); }

void CWnd::CheckDlgButton(int id, UINT check) { ::SendMessageW(::GetDlgItem(m_hWnd, id), BM_SETCHECK, check, 0); }

// The result is a state, not a plain yes or no: a three-state button can also report 2,
// indeterminate.
UINT CWnd::IsDlgButtonChecked(int id) const {
    return static_cast<UINT>(::SendMessageW(::GetDlgItem(m_hWnd, id), BM_GETCHECK, 0, 0));
}

// A null font sends a null handle, which makes the control use the system font. The control does
// not take ownership, so the font must outlive its use there.
void CWnd::SetFont(CFont* font, BOOL redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

// Null means the control has no font set and draws with the system font.
CFont* CWnd::GetFont() const {
    auto h = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    return h ? CFont::FromHandle(h) : nullptr;
}

// Follows ownership, not parenthood: a child window has no owner, so a null handle goes to
// FromHandle.
CWnd* CWnd::GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }

// Climbs through parents while the window is a WS_CHILD and stops at the first that is not. Owners
// are not followed, so a control in an owned dialog yields the dialog.
CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    while (h && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
    return FromHandle(h);
}

// The DC from this call or GetWindowDC must be given back through ReleaseDC on the same window.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
    return ::MessageBoxW(m_hWnd, text, caption ? caption : u"", type);
}

// Does nothing by default. A self-drawing control overrides it and is reached through its parent's
// OnDrawItem.
void CWnd::DrawItem(LPDRAWITEMSTRUCT) {}
void CWnd::MeasureItem(LPMEASUREITEMSTRUCT) {}

// ---- default handlers ----
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These handlers ignore their parameters and call Default() without arguments, so an override that
// passes changed values to the base does not alter what is processed.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
// An override that skips this must validate the update region itself, normally with BeginPaint and
// EndPaint, or WM_PAINT keeps coming.
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
// Passes the drawing on to the child's own object if one is permanently attached to the item's
// handle. Otherwise, or when dis is null, the message gets default processing.
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
    if (CWnd* child = dis ? FromHandlePermanent(dis->hwndItem) : nullptr)
        child->DrawItem(dis);
    else
        Default();
}
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnCancelMode() { Default(); }
// Default processing carries out moving, sizing and closing from the system menu, so an override
// should pass on the commands it does not handle.
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnSettingChange(UINT, LPCTSTR) { Default(); }
void CWnd::OnHotKey(UINT, UINT, UINT) { Default(); }
