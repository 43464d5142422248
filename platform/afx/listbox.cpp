// The "LISTBOX" class: a list of strings (sorted with LBS_SORT) with item data, one selection,
// scrolling by top index, owner drawing (WM_DRAWITEM / WM_MEASUREITEM) and LBN_* notifications.
#include <cstring>
#include <string>
#include <vector>

#include "platform/afx/afxctl.h"
#include "platform/afx/ctlcommon.h"
#include "platform/core/wstr.h"

namespace {
// In a list that keeps strings, data is the caller's extra value. In an owner-drawn list without
// strings, text stays empty and data holds the value passed when the item was added.
struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
};
// State of one list window. cur is -1 when nothing is selected, and top is the first row shown.
// The one itemHeight applies to every row, also with LBS_OWNERDRAWVARIABLE. The font belongs to
// whoever sent WM_SETFONT.
struct ListBox {
    std::vector<Item> items;
    int cur = -1, top = 0, itemHeight = 16;
    HFONT font = nullptr;
    bool focused = false;
};
// Maps each list window to its state; the entry is made in WM_CREATE and dropped in WM_DESTROY.
afx_ctl::StateMap<ListBox> gLists;

DWORD Style(HWND h) { return static_cast<DWORD>(::GetWindowLongW(h, GWL_STYLE)); }
bool OwnerDraw(HWND h) { return (Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool HasStrings(HWND h) { return !OwnerDraw(h) || (Style(h) & LBS_HASSTRINGS); }

// Counts whole rows only: a 40-pixel client area with 16-pixel rows gives 2. The minimum of 1
// keeps the scrolling sums in Select meaningful for a tiny window.
int Visible(HWND h, ListBox* l) {
    RECT rc;
    ::GetClientRect(h, &rc);
    return std::max(1, static_cast<int>((rc.bottom - rc.top) / std::max(1, l->itemHeight)));
}

int Count(ListBox* l) { return static_cast<int>(l->items.size()); }

// Returns the row where the item landed, or LB_ERR. An index of -1 appends; other indexes must lie
// from 0 to the count. For a sorted list with strings the index is ignored.
int Insert(HWND h, ListBox* l, int index, LPARAM lp, bool sorted) {
    Item it;
    if (HasStrings(h)) {
        auto* s = reinterpret_cast<LPCWSTR>(lp);
        it.text = s ? s : u"";
    } else {
        it.data = static_cast<ULONG_PTR>(lp);
    }
    if (sorted && HasStrings(h)) {
        // Walks past entries that compare equal, so a duplicate lands after the existing ones.
        // Case is ignored.
        index = 0;
        while (index < Count(l) && _wcsicmp(l->items[index].text.c_str(), it.text.c_str()) <= 0) ++index;
    } else if (index < 0 || index > Count(l)) {
        if (index != -1) return LB_ERR;
        index = Count(l);
    }
    l->items.insert(l->items.begin() + index, std::move(it));
    // Keeps the selection on the same item: with row 2 selected, an insertion at 1 moves the
    // selection to 3. With no selection, -1 is below any index and stays.
    if (l->cur >= index) ++l->cur;
    ::InvalidateRect(h, nullptr, TRUE);
    return index;
}

// Searches the rows after start, wraps round and tests start itself last. With 5 items and start 2
// the order is 3, 4, 0, 1, 2; with start -1 it begins at 0. An empty list skips the loop, so the
// modulo by zero is not reached. Without exact, a prefix is enough; case is ignored both ways.
int Find(ListBox* l, int start, LPCWSTR s, bool exact) {
    if (!s) return LB_ERR;
    std::u16string key = s;
    int n = Count(l);
    for (int k = 1; k <= n; ++k) {
        int i = (start + k + n) % n;
        const auto& t = l->items[i].text;
        if (exact ? _wcsicmp(t.c_str(), key.c_str()) == 0
                  : t.size() >= key.size() && _wcsicmp(t.substr(0, key.size()).c_str(), key.c_str()) == 0)
            return i;
    }
    return LB_ERR;
}

// Changes the selection and scrolls just far enough to show it; -1 clears it without scrolling. An
// unchanged index returns at once, so it causes neither a repaint nor a notification. Callers pass
// notify for user input only.
void Select(HWND h, ListBox* l, int index, bool notify) {
    if (index == l->cur) return;
    l->cur = index;
    int vis = Visible(h, l);
    if (index >= 0 && index < l->top) l->top = index;
    // Puts the row last in the view: for index 7 with 5 visible rows, top becomes 3 and rows 3 to
    // 7 show.
    if (index >= l->top + vis) l->top = index - vis + 1;
    ::InvalidateRect(h, nullptr, TRUE);
    if (notify && (Style(h) & LBS_NOTIFY)) afx_ctl::Notify(h, LBN_SELCHANGE);
}

void Paint(HWND h, ListBox* l) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(h, &ps);
    if (!dc) return;
    RECT rc;
    ::GetClientRect(h, &rc);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkMode(dc, TRANSPARENT);
    HBRUSH bg = afx_ctl::ParentBrush(h, dc, WM_CTLCOLORLISTBOX, ::GetSysColorBrush(COLOR_WINDOW));
    ::FillRect(dc, &rc, bg);
    if (l->font) ::SelectObject(dc, l->font);
    CDC* cdc = CDC::FromHandle(dc);
    for (int i = l->top; i < Count(l); ++i) {
        RECT ir{rc.left, rc.top + (i - l->top) * l->itemHeight, rc.right, rc.top + (i - l->top + 1) * l->itemHeight};
        // Tests the row's top, so a row cut off by the lower edge is still drawn.
        if (ir.top >= rc.bottom) break;
        // The parent draws the row. SendMessage returns only after it has finished, so the
        // structure can live on the stack.
        if (OwnerDraw(h)) {
            DRAWITEMSTRUCT dis{ODT_LISTBOX, static_cast<UINT>(::GetDlgCtrlID(h)), static_cast<UINT>(i), ODA_DRAWENTIRE,
                               0, h, dc, ir, l->items[i].data};
            // The states are combined: the selected row also carries the focus flag while the list
            // has the focus.
            if (i == l->cur) dis.itemState |= ODS_SELECTED;
            if (i == l->cur && l->focused) dis.itemState |= ODS_FOCUS;
            ::SendMessageW(::GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        if (i == l->cur) cdc->FillSolidRect(&ir, RGB(0, 0, 128));
        ::SetTextColor(dc, i == l->cur ? RGB(255, 255, 255) : RGB(0, 0, 0));
        RECT tr = ir;
        tr.left += 2;
        ::DrawTextW(dc, l->items[i].text.c_str(), static_cast<int>(l->items[i].text.size()), &tr,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::EndPaint(h, &ps);
}
}  // namespace

LRESULT CALLBACK AfxListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // State is created on WM_CREATE alone. Messages that arrive before it or after WM_DESTROY find
    // none and get default handling.
    ListBox* l = msg == WM_CREATE ? gLists.Make(h) : gLists.Get(h);
    if (!l) return ::DefWindowProcW(h, msg, wp, lp);
    // Many list messages carry a row in wp. Reading it as signed turns -1 back into -1, which
    // valid then rejects.
    int index = static_cast<int>(static_cast<INT_PTR>(wp));
    bool valid = index >= 0 && index < Count(l);
    switch (msg) {
        case WM_CREATE:
            if (OwnerDraw(h)) {
                // The parent is asked once, for the whole list. The height starts at 16 and stays
                // so if the parent does not answer; a zero answer is ignored.
                MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(::GetDlgCtrlID(h)), 0, 0, 16, 0};
                ::SendMessageW(::GetParent(h), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
                if (mis.itemHeight > 0) l->itemHeight = static_cast<int>(mis.itemHeight);
            }
            return 0;
        case WM_DESTROY: gLists.Drop(h); return 0;
        case WM_PAINT: Paint(h, l); return 0;
        // Paint fills the whole client area itself, so reporting the background as erased avoids
        // flicker.
        case WM_ERASEBKGND: return 1;
        case WM_SETFONT:
            l->font = reinterpret_cast<HFONT>(wp);
            if (lp) ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(l->font);
        case WM_SETFOCUS:
            // The repaint lets owner-drawn rows gain or lose their focus mark.
            l->focused = true;
            ::InvalidateRect(h, nullptr, FALSE);
            if (Style(h) & LBS_NOTIFY) afx_ctl::Notify(h, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            l->focused = false;
            ::InvalidateRect(h, nullptr, FALSE);
            if (Style(h) & LBS_NOTIFY) afx_ctl::Notify(h, LBN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN: {
            // Focus is taken first, so the parent sees LBN_SETFOCUS before LBN_SELCHANGE.
            if (::GetFocus() != h) ::SetFocus(h);
            // Turns the click's y into a row: y 35 with 16-pixel rows and top 3 gives 3 + 2 = 5. A
            // click below the last item selects nothing.
            int i = l->top + static_cast<SHORT>(HIWORD(lp)) / std::max(1, l->itemHeight);
            if (i >= 0 && i < Count(l)) Select(h, l, i, true);
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            if (Style(h) & LBS_NOTIFY) afx_ctl::Notify(h, LBN_DBLCLK);
            return 0;
        case WM_KEYDOWN:
            if (wp == VK_UP && l->cur > 0) Select(h, l, l->cur - 1, true);
            // With no selection cur is -1, so the first press of Down picks row 0, while Up does
            // nothing.
            if (wp == VK_DOWN && l->cur + 1 < Count(l)) Select(h, l, l->cur + 1, true);
            return 0;
        case LB_ADDSTRING: return Insert(h, l, -1, lp, (Style(h) & LBS_SORT) != 0);
        // An explicit position is honoured even when the list has LBS_SORT.
        case LB_INSERTSTRING: return Insert(h, l, index, lp, false);
        case LB_DELETESTRING:
            if (!valid) return LB_ERR;
            l->items.erase(l->items.begin() + index);
            // Deleting the selected row clears the selection without notifying the parent;
            // deleting a row above it shifts cur so that it stays on the same item.
            if (l->cur == index) l->cur = -1;
            else if (l->cur > index) --l->cur;
            // Keeps top on an existing row, or at 0 once the list is empty.
            l->top = std::max(0, std::min(l->top, Count(l) - 1));
            ::InvalidateRect(h, nullptr, TRUE);
            return Count(l);
        case LB_RESETCONTENT:
            l->items.clear();
            l->cur = -1;
            l->top = 0;
            ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        case LB_GETCOUNT: return Count(l);
        case LB_GETCURSEL: return l->cur;
        case LB_SETCURSEL:
            // -1 is allowed and clears the selection.
            if (index != -1 && !valid) return LB_ERR;
            Select(h, l, index, false);
            return index;
        case LB_GETSEL: return valid ? (index == l->cur) : LB_ERR;
        case LB_SETSEL:
            // Here lp holds the row and wp the on/off flag, so valid, which was computed from wp,
            // does not apply.
            if (lp != -1 && (lp < 0 || lp >= Count(l))) return LB_ERR;
            Select(h, l, wp ? static_cast<int>(lp) : -1, false);
            return 0;
        // The caller's buffer needs one character more than LB_GETTEXTLEN reports, for the
        // terminator. A list without strings copies out the item's data value instead and returns
        // its size in bytes.
        case LB_GETTEXT: {
            if (!valid) return LB_ERR;
            auto* out = reinterpret_cast<LPWSTR>(lp);
            if (!HasStrings(h)) {
                if (out) std::memcpy(out, &l->items[index].data, sizeof(ULONG_PTR));
                return sizeof(ULONG_PTR);
            }
            const auto& t = l->items[index].text;
            if (out) {
                t.copy(out, t.size());
                out[t.size()] = 0;
            }
            return static_cast<LRESULT>(t.size());
        }
        case LB_GETTEXTLEN:
            if (!valid) return LB_ERR;
            return HasStrings(h) ? static_cast<LRESULT>(l->items[index].text.size()) : sizeof(ULONG_PTR);
        case LB_GETITEMDATA: return valid ? static_cast<LRESULT>(l->items[index].data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!valid) return LB_ERR;
            l->items[index].data = static_cast<ULONG_PTR>(lp);
            return 0;
        case LB_GETTOPINDEX: return l->top;
        case LB_SETTOPINDEX:
            // An empty list has no valid row, but setting its top to 0 is still accepted.
            if (!valid && !(index == 0 && Count(l) == 0)) return LB_ERR;
            l->top = index;
            ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        // The rectangle is relative to the scroll position: with top 3 and 16-pixel rows, row 5
        // spans 32 to 48, while row 2 gets -16 to 0, above the visible area.
        case LB_GETITEMRECT: {
            auto* rc = reinterpret_cast<LPRECT>(lp);
            if (!valid || !rc) return LB_ERR;
            RECT c;
            ::GetClientRect(h, &c);
            *rc = RECT{c.left, (index - l->top) * l->itemHeight, c.right, (index - l->top + 1) * l->itemHeight};
            return 0;
        }
        case LB_SETITEMHEIGHT:
            if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
            l->itemHeight = LOWORD(lp);
            ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        case LB_GETITEMHEIGHT: return l->itemHeight;
        case LB_FINDSTRING: return Find(l, index, reinterpret_cast<LPCWSTR>(lp), false);
        case LB_FINDSTRINGEXACT: return Find(l, index, reinterpret_cast<LPCWSTR>(lp), true);
        // Selects by prefix, starting after the given row. The parent is not notified; if nothing
        // matches, the selection stays as it was.
        case LB_SELECTSTRING: {
            int i = Find(l, index, reinterpret_cast<LPCWSTR>(lp), false);
            if (i != LB_ERR) Select(h, l, i, false);
            return i;
        }
        default: break;
    }
    return ::DefWindowProcW(h, msg, wp, lp);
}

IMPLEMENT_DYNAMIC(CListBox, CWnd)

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"LISTBOX", nullptr, style, rect, parent, id);
}

// Asks for the length first to size the buffer. A negative length means a bad index and gives an
// empty string.
void CListBox::GetText(int index, CString& s) const {
    int n = GetTextLen(index);
    if (n < 0) {
        s.Empty();
        return;
    }
    LPTSTR buf = s.GetBuffer(n);
    GetText(index, buf);
    s.ReleaseBuffer(n);
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
