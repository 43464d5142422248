// The "BUTTON" class: push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons
// (WM_DRAWITEM to the parent), with BN_CLICKED and, with BS_NOTIFY, BN_SETFOCUS / BN_KILLFOCUS.
#include "platform/afx/afxctl.h"
#include "platform/afx/ctlcommon.h"

namespace {
// Runs a button from one small record per window: AfxButtonProc looks the record up by handle,
// changes it on mouse, key, focus and BM_ messages, and invalidates the window so that Paint draws
// the new state. A mouse release inside the button, a release of the space bar and BM_CLICK end in
// Click, which updates the automatic kinds and then tells the parent. The record lives from
// WM_CREATE to WM_DESTROY, and messages outside that span get default handling. The button's kind
// is not stored but read from the window style when needed.
struct Button {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    // Set from a mouse press until its release or the loss of capture. The space bar sets pushed
    // without it, which is how WM_KILLFOCUS tells the two kinds of press apart.
    bool tracking = false;
    bool focused = false;
    // Borrowed from the sender of WM_SETFONT; the button does not delete it.
    HFONT font = nullptr;
};
afx_ctl::StateMap<Button> gButtons;

UINT Kind(HWND h) { return static_cast<UINT>(::GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK; }

void Paint(HWND h, Button* b) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(h, &ps);
    if (!dc) return;
    RECT rc;
    ::GetClientRect(h, &rc);
    LONG style = ::GetWindowLongW(h, GWL_STYLE);
    UINT kind = static_cast<UINT>(style) & BS_TYPEMASK;
    bool enabled = ::IsWindowEnabled(h);
    if (kind == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(::GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE, 0, h, dc, rc, 0};
        if (b->pushed) dis.itemState |= ODS_SELECTED;
        if (b->focused) dis.itemState |= ODS_FOCUS;
        if (!enabled) dis.itemState |= ODS_DISABLED;
        if (b->check) dis.itemState |= ODS_CHECKED;
        ::SendMessageW(::GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        ::EndPaint(h, &ps);
        return;
    }
    HBRUSH face = ::GetSysColorBrush(COLOR_BTNFACE);
    HBRUSH bg = afx_ctl::ParentBrush(h, dc, WM_CTLCOLORBTN, face);
    ::FillRect(dc, &rc, bg);
    if (b->font) ::SelectObject(dc, b->font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
    WCHAR text[512];
    int n = ::GetWindowTextW(h, text, 512);
    CDC* cdc = CDC::FromHandle(dc);
    bool box = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
    bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
    if (box || radio) {
        // The mark is a square of at most 13 pixels, centred vertically: a client area 20 high
        // gives s = 13 and y = (0 + 20 - 13) / 2 = 3, and one 10 high gives s = 10 and y = 0.
        int s = std::min<int>(13, rc.bottom - rc.top);
        int y = (rc.top + rc.bottom - s) / 2;
        RECT mark{rc.left, y, rc.left + s, y + s};
        cdc->FillSolidRect(&mark, RGB(255, 255, 255));
        cdc->FrameRect(&mark, RGB(0, 0, 0));
        if (b->check) {
            RECT in{mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3};
            cdc->FillSolidRect(&in, RGB(0, 0, 0));
        }
        RECT t{rc.left + s + 4, rc.top, rc.right, rc.bottom};
        ::DrawTextW(dc, text, n, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    } else if (kind == BS_GROUPBOX) {
        cdc->FrameRect(&rc, RGB(128, 128, 128));
        RECT t{rc.left + 6, rc.top, rc.right, rc.top + 16};
        ::DrawTextW(dc, text, n, &t, DT_LEFT | DT_SINGLELINE);
    } else {
        if (b->pushed) cdc->FillSolidRect(&rc, RGB(160, 160, 160));
        // The condition is the whole || expression, so either the focus or the default style gives
        // the black border.
        cdc->FrameRect(&rc, b->focused || kind == BS_DEFPUSHBUTTON ? RGB(0, 0, 0) : RGB(100, 100, 100));
        RECT t = rc;
        ::DrawTextW(dc, text, n, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    ::EndPaint(h, &ps);
}

// A click: automatic check boxes and radio buttons change state, then the parent hears BN_CLICKED.
void Click(HWND h, Button* b) {
    UINT kind = Kind(h);
    // Kinds not named here keep their check state, and the parent changes it with BM_SETCHECK.
    // BS_AUTO3STATE goes 0, 1, 2 and back to 0, as (2 + 1) % 3 is 0.
    if (kind == BS_AUTOCHECKBOX) b->check = b->check ? BST_UNCHECKED : BST_CHECKED;
    else if (kind == BS_AUTO3STATE) b->check = (b->check + 1) % 3;
    else if (kind == BS_AUTORADIOBUTTON) b->check = BST_CHECKED;
    ::InvalidateRect(h, nullptr, FALSE);
    // Sent last, so that a parent reading BM_GETCHECK in its handler gets the new state. The
    // handler may also destroy the button, which frees the record, so b must not be used after
    // this call.
    afx_ctl::Notify(h, BN_CLICKED);
}

bool Inside(HWND h, LPARAM lp) {
    RECT rc;
    ::GetClientRect(h, &rc);
    // The words are signed: while the mouse is captured the pointer can be left of or above the
    // client area, and 0xFFFB must read as -5, not 65531.
    POINT p{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
    return ::PtInRect(&rc, p);
}
}  // namespace

LRESULT CALLBACK AfxButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Button* b = msg == WM_CREATE ? gButtons.Make(h) : gButtons.Get(h);
    if (!b) return ::DefWindowProcW(h, msg, wp, lp);
    bool notifyFocus = (::GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY) != 0;
    switch (msg) {
        case WM_CREATE: return 0;
        case WM_DESTROY: gButtons.Drop(h); return 0;
        case WM_PAINT: Paint(h, b); return 0;
        // Non-zero says the background is done: Paint fills the whole client area, or the parent
        // draws it for BS_OWNERDRAW.
        case WM_ERASEBKGND: return 1;
        case WM_SETFONT:
            b->font = reinterpret_cast<HFONT>(wp);
            if (lp) ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(b->font);
        case WM_SETTEXT: {
            // The default handling stores the text, and Paint reads it back with GetWindowTextW.
            LRESULT r = ::DefWindowProcW(h, msg, wp, lp);
            ::InvalidateRect(h, nullptr, TRUE);
            return r;
        }
        case WM_ENABLE: ::InvalidateRect(h, nullptr, TRUE); return 0;
        // The class has CS_DBLCLKS, so the second press of a quick pair arrives as a double click;
        // handling it as a press lets two fast clicks give two BN_CLICKED.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            b->tracking = b->pushed = true;
            ::SetCapture(h);
            if (::GetFocus() != h) ::SetFocus(h);
            ::InvalidateRect(h, nullptr, FALSE);
            return 0;
        case WM_MOUSEMOVE:
            // Repaints only when the pointer crosses the edge. Dragging out lifts the button but
            // keeps tracking, so dragging back presses it again.
            if (b->tracking && b->pushed != Inside(h, lp)) {
                b->pushed = !b->pushed;
                ::InvalidateRect(h, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP: {
            if (!b->tracking) return 0;
            bool in = Inside(h, lp);
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this procedure;
            // that case then finds no press to cancel.
            b->tracking = b->pushed = false;
            ::ReleaseCapture();
            ::InvalidateRect(h, nullptr, FALSE);
            if (in) Click(h, b);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Another window took the mouse, so the press is dropped, and a later WM_LBUTTONUP
            // makes no click because tracking is off.
            if (b->tracking && reinterpret_cast<HWND>(lp) != h) {
                b->tracking = b->pushed = false;
                ::InvalidateRect(h, nullptr, FALSE);
            }
            return 0;
        case WM_KEYDOWN:
            if (wp == VK_SPACE) {
                b->pushed = true;
                ::InvalidateRect(h, nullptr, FALSE);
                return 0;
            }
            break;
        case WM_KEYUP:
            // Without the test of pushed, a space bar pressed in another window and released here
            // would count as a click.
            if (wp == VK_SPACE && b->pushed) {
                b->pushed = false;
                Click(h, b);
                return 0;
            }
            break;
        case WM_SETFOCUS:
            b->focused = true;
            ::InvalidateRect(h, nullptr, FALSE);
            if (notifyFocus) afx_ctl::Notify(h, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            b->focused = false;
            // A space bar press ends with the focus, since its key-up goes to another window; a
            // mouse press goes on, because the capture still brings its release here.
            b->pushed = b->pushed && b->tracking;
            ::InvalidateRect(h, nullptr, FALSE);
            if (notifyFocus) afx_ctl::Notify(h, BN_KILLFOCUS);
            return 0;
        case BM_GETCHECK: return b->check;
        case BM_SETCHECK:
            // Values above 2 are stored as BST_CHECKED, so check stays within 0 to 2, as the
            // arithmetic in Click expects.
            b->check = static_cast<UINT>(wp) > 2 ? BST_CHECKED : static_cast<UINT>(wp);
            ::InvalidateRect(h, nullptr, FALSE);
            return 0;
        case BM_GETSTATE:
            // The parts use separate bits: a checked button with the focus answers 1 | 8 = 9.
            return b->check | (b->pushed ? BST_PUSHED : 0) | (b->focused ? BST_FOCUS : 0);
        case BM_SETSTATE:
            b->pushed = wp != 0;
            ::InvalidateRect(h, nullptr, FALSE);
            return 0;
        case BM_SETSTYLE: {
            // The low word holds the BS_ bits and is replaced; the WS_ bits in the high word, such
            // as WS_CHILD and WS_VISIBLE, are kept.
            LONG s = ::GetWindowLongW(h, GWL_STYLE);
            ::SetWindowLongW(h, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(s) & 0xFFFF0000u) | (wp & 0xFFFF)));
            if (lp) ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        }
        case BM_CLICK: Click(h, b); return 0;
        default: break;
    }
    return ::DefWindowProcW(h, msg, wp, lp);
}

IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"BUTTON", caption, style, rect, parent, id);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"STATIC", text, style, rect, parent, id);
}
